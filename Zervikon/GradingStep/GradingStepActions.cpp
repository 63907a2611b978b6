/*
 * Carries out the grading step's actions. Edits are made on a copy of the project, which write()
 * then hands to the document, so a refused edit leaves the document as it was. Selection, badge
 * events and failure messages go through update_ into the window state instead. The free functions
 * derive proposals, figures and menu items from the project and window state without changing
 * either. Score badges flip along two paths: an action announces its own flip and writes as
 * animated, while observeBadge() finds the remaining changes by comparing snapshots.
 */
#include "Zervikon/GradingStep/GradingStepActions.h"

#include "Zervikon/Canvas/AssignmentDragSession.h"
#include "Zervikon/Cloud/CloudAssessmentError.h"
#include "Zervikon/CloudReview/CloudAssessmentResults.h"
#include "Zervikon/CloudReview/CloudBatchProposalCommands.h"
#include "Zervikon/CloudReview/CloudFrameProposalChecks.h"
#include "Zervikon/ProjectFile/ProjectCorrectionLayers.h"
#include "Zervikon/Grading/CorrectionEdits.h"
#include "Zervikon/Workflow/ScanAssignmentDrop.h"
#include "Zervikon/Linking/ProjectQuestionRanges.h"
#include "Zervikon/QuestionLayout/StudentQuestionPlacement.h"
#include "Zervikon/ProjectWindow/WindowLookups.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "Platform/Preferences/Preferences.h"

#include <QCoreApplication>
#include <algorithm>

namespace zv {

QString cloudAssessmentModeTitle(CloudAssessmentMode mode)
{
    switch (mode) {
    case CloudAssessmentMode::grading:
        return QStringLiteral("Automatisch zervikon");
    case CloudAssessmentMode::secondCorrector:
        return QStringLiteral("Tweede corrector");
    case CloudAssessmentMode::linking:
        return QStringLiteral("Opgaven herkennen");
    }
    // Reached only by a value outside the enumerators; the switch has no default, so a compiler
    // can warn when a new mode lacks a title.
    return {};
}

namespace GradingStep {

// The result points into the student's own proposals, so it must not be kept across a change to
// the project. Null stands for every reason to show nothing: not marking, no student or question
// selected, or no proposal for this question.
const AutomaticGradingProposal* activeAutomaticProposal(const Project& project, const WindowState& state)
{
    if (!WindowLookups::marking(state))
        return nullptr;
    const Student* student = WindowLookups::student(project, state);
    const Question* question = WindowLookups::question(project, state);
    if (!student || !question || !student->automaticGradingProposals)
        return nullptr;
    const auto it = student->automaticGradingProposals->constFind(question->number);
    return it == student->automaticGradingProposals->constEnd() ? nullptr : &*it;
}

std::optional<SecondCorrection> activeSecondCorrection(const Project& project, const WindowState& state)
{
    // Computes the linking values for this one call; a caller that already has them should use the
    // overload below.
    return activeSecondCorrection(LinkingValues(project), state);
}

std::optional<SecondCorrection> activeSecondCorrection(const LinkingValues& linking, const WindowState& state)
{
    const Project& project = linking.project();
    if (!WindowLookups::marking(state))
        return std::nullopt;
    const Student* student = WindowLookups::student(project, state);
    const Question* question = WindowLookups::question(project, state);
    if (!student || !question)
        return std::nullopt;
    // A review counts only for the answer it was made on. If it was made for a maximum of 4 and
    // the question now gives 5, it is not offered.
    std::optional<SecondCorrection> review = student->secondCorrection(question->number);
    if (!review || review->maximum != question->maxPoints)
        return std::nullopt;
    // The linked scan parts must equal those stored with the review, so moving or relinking the
    // question's frame also hides it.
    const std::optional<ScanQuestionRange> range = linking.ranges(*student).linkedRange(question->number);
    if (!range || range->parts != review->parts)
        return std::nullopt;
    return review;
}

bool hasAnyAutomaticProposal(const Project& project)
{
    // An empty collection counts the same as an absent one.
    return std::any_of(project.students.cbegin(), project.students.cend(), [](const Student& s) {
        return s.automaticGradingProposals && !s.automaticGradingProposals->isEmpty();
    });
}

ProposalApplication applyingAllProposals(const Project& project)
{
    // Starts from the given project with nothing stale; proposals are then applied on top of each
    // other, while the loop keeps reading the students of the untouched original.
    ProposalApplication result{project, 0};
    // Shared by all apply calls in this run.
    CloudProposalSourceFacts facts;
    for (const Student& student : project.students) {
        if (!student.automaticGradingProposals)
            continue;
        QStringList numbers = student.automaticGradingProposals->keys();
        // Sorting fixes the order in which proposals are applied. It is text order, so "10" comes
        // before "2".
        std::sort(numbers.begin(), numbers.end());
        for (const QString& number : numbers) {
            // Each proposal gets its own copy, because apply may throw after changing part of it.
            // The copy replaces the result only on success, so one bad proposal cannot spoil the
            // earlier ones.
            Project attempt = result.project;
            try {
                if (CloudBatchProposalCommands::apply(student.id, number, attempt, &facts))
                    result.project = std::move(attempt);
            } catch (const CloudAssessmentError&) {
                // Only a thrown error counts as stale; when apply returns false the proposal is
                // passed over without being counted.
                ++result.stale;
            }
        }
    }
    return result;
}

AutomaticGradingFigures automaticGradingFigures(const Project& project, const WindowState& state, bool hasCloudClient)
{
    return automaticGradingFigures(LinkingValues(project), state, hasCloudClient);
}

AutomaticGradingFigures automaticGradingFigures(const LinkingValues& values, const WindowState& state,
                                                bool hasCloudClient)
{
    const Project& project = values.project();
    AutomaticGradingFigures f;
    const ProgressCounts linking = WindowLookups::linkingProgress(values, state);
    // Requires at least one item to link and all of them linked: 12 of 12 is available, 11 of 12
    // is not, and neither is 0 of 0, although its counts are equal.
    f.available = hasCloudClient && linking.total >= 1 && linking.completed == linking.total;
    // all starts true and is disproved by one student, any starts false and is proved by one.
    // participating keeps a project without scanned students from passing as fully graded.
    bool any = false, all = true, participating = false;
    for (const Student& s : project.students) {
        // Students without scan pages are left out, so an absentee does not keep the class from
        // being fully graded.
        if (s.pages.isEmpty())
            continue;
        participating = true;
        if (!s.isFullyGraded(project.questions))
            all = false;
        // One awarded score anywhere settles this, so the search stops for later students; the
        // isFullyGraded check above still runs for each of them.
        if (!any)
            any = std::any_of(project.questions.cbegin(), project.questions.cend(),
                              [&](const Question& q) { return s.awardedPoints(q.number).has_value(); });
    }
    f.anyGraded = participating && any;
    f.allGraded = participating && all;
    // With two scanned students, one fully graded and one untouched, anyGraded is true, allGraded
    // false and the main mode stays grading. Once both are finished it becomes the second
    // corrector.
    f.mainMode = f.allGraded ? CloudAssessmentMode::secondCorrector : CloudAssessmentMode::grading;
    if (!hasCloudClient)
        f.disabledReason = GradingStepTexts::cloudUnavailable;
    return f;
}

} // namespace GradingStep

namespace ScoreMenu {

// A shown page is enough, since the fit items need no answer; otherwise both a student and a
// question must be selected.
bool enabled(const ScoreMenuInputs& in) { return in.pageShown || (in.hasQuestion && in.hasStudent); }

QList<ActionMenuItem> items(const ScoreMenuInputs& in, const ScoreMenuActions& a)
{
    const QString enter = QStringLiteral("\r");
    QList<ActionMenuItem> items;
    // Builds one menu item; the actions are stored by value, so the items do not depend on the
    // caller's ScoreMenuActions staying alive.
    const auto item = [](QString title, QString key, bool enabled, std::optional<QString> help, QString symbol,
                         std::function<void()> perform) {
        ActionMenuItem i;
        i.title = std::move(title);
        i.keyEquivalent = std::move(key);
        i.enabled = enabled;
        i.help = std::move(help);
        i.symbol = std::move(symbol);
        i.perform = std::move(perform);
        return i;
    };
    // Accept and reject share one callback and differ only in its argument. The callback is tested
    // before the call because calling an empty std::function throws.
    if (in.hasProposal) {
        items << item(QStringLiteral("Zervikvoorstel overnemen"), enter, true, std::nullopt,
                      QStringLiteral("checkmark.circle"), [r = a.resolveProposal] { if (r) r(true); });
        items << item(QStringLiteral("Zervikvoorstel verwerpen"), QStringLiteral("c"), true, std::nullopt,
                      QStringLiteral("xmark.circle"), [r = a.resolveProposal] { if (r) r(false); });
    }
    // While a second correction is open, Enter and C confirm or reject it. The items for the
    // maximum and for resetting, which use the same keys, are therefore left out further down.
    if (in.hasSecondCorrection) {
        items << item(QStringLiteral("Tweede correctie bevestigen"), enter, true, std::nullopt,
                      QStringLiteral("checkmark.circle"), [r = a.resolveSecondCorrection] { if (r) r(true); });
        items << item(QStringLiteral("Tweede correctie verwerpen"), QStringLiteral("c"), true, std::nullopt,
                      QStringLiteral("xmark.circle"), [r = a.resolveSecondCorrection] { if (r) r(false); });
    }
    items << item(QStringLiteral("Alle zervikvoorstellen overnemen"), QString(), in.anyProposal, std::nullopt,
                  QStringLiteral("checkmark.circle"), a.applyAllProposals);
    // Awarding the maximum is offered only in the deductive method.
    if (!in.hasSecondCorrection && in.method == GradingMethod::deductive) {
        QString help;
        // The order of the tests decides which obstacle is named first. With a student selected, a
        // frame present, a page shown that can be marked and still no maximum to award, the text
        // says that the answer already has a score.
        if (in.canAwardMaximum)
            help = QStringLiteral("Druk op Enter om de maximumscore toe te kennen");
        else if (in.hasStudent && in.missingWork)
            help = QStringLiteral("Plaats eerst een kader voor deze opgave.");
        else if (!in.pageShown)
            help = QStringLiteral("Open een pagina met het werk voor deze opgave.");
        else if (in.canMarkShownPage)
            help = QStringLiteral("Deze opgave heeft al een score.");
        else
            help = QStringLiteral("Open een pagina met het werk voor deze opgave.");
        items << item(QStringLiteral("Maximum geven"), enter, in.canAwardMaximum, help,
                      QStringLiteral("checkmark.circle"), a.confirmAnswer);
    }
    {
        QString help;
        // The later texts each explain a refusal: nothing selected, then already marked as not
        // attempted, and otherwise a correction that has to be reset first.
        if (in.canSetNotAttempted)
            help = QStringLiteral("Druk op N om de vraag als niet gemaakt te markeren");
        else if (!in.hasStudent || !in.hasQuestion)
            help = QStringLiteral("Selecteer eerst een leerling en opgave.");
        else if (in.notAttempted)
            help = QStringLiteral("Deze opgave is al als niet gemaakt gemarkeerd.");
        else
            help = QStringLiteral("Reset eerst de correctie van deze opgave.");
        items << item(QStringLiteral("Niet gemaakt"), QStringLiteral("n"), in.canSetNotAttempted, help,
                      QStringLiteral("minus.circle"), a.markNotAttempted);
    }
    if (!in.hasSecondCorrection)
        items << item(QStringLiteral("Correctie resetten"), QStringLiteral("c"), in.canResetCorrection,
                      in.canResetCorrection
                          ? QStringLiteral("Druk op C om de score en alle markeringen van deze opgave te wissen")
                          : QStringLiteral("Er zijn geen correcties om te resetten."),
                      QStringLiteral("arrow.counterclockwise"), a.resetCorrection);
    {
        QString help;
        // The horizontal test only picks the explanation; whether the item is enabled depends on
        // canDuplicateComment alone.
        if (in.canDuplicateComment)
            help = QStringLiteral("Kopieer de vorige opmerking bij deze opgave naar de laatste markering.");
        else if (in.horizontal)
            help = QStringLiteral("Plaats eerst een opmerking bij deze opgave en selecteer een correctie met een "
                                  "markering zonder opmerking.");
        else
            help = QStringLiteral("Schakel over op horizontaal zervikon om een opmerking te dupliceren.");
        items << item(QStringLiteral("Laatst geplaatste opmerking dupliceren"), QStringLiteral("d"),
                      in.canDuplicateComment, help, QStringLiteral("plus.square.on.square"), a.duplicateComment);
    }
    // The scan pane's fit items.
    const std::optional<QString> noPage =
        in.pageShown ? std::nullopt : std::optional(QStringLiteral("Selecteer eerst een pagina."));
    // Both fit items share one callback: false fits the page width, true shows the whole page.
    ActionMenuItem width = item(QStringLiteral("Passend maken"), QString(), in.pageShown,
                                in.pageShown ? std::optional(QStringLiteral("Maak de scan passend op paginabreedte"))
                                             : noPage,
                                QStringLiteral("arrow.left.and.right"), [f = a.fit] { if (f) f(false); });
    width.startsNewGroup = true;
    items << width;
    items << item(QStringLiteral("Toon hele pagina"), QString(), in.pageShown, noPage, QStringLiteral("doc"),
                  [f = a.fit] { if (f) f(true); });
    return items;
}

} // namespace ScoreMenu

// The callbacks are copied into the items and the two cloud ones are called without a test, so the
// caller must pass startIndividual and openBatch that are not empty.
QList<ActionMenuItem> automaticGradingMenuItems(const GradingStep::AutomaticGradingFigures& figures, bool anyProposal,
                                                bool hasAnswer, std::function<void()> applyAll,
                                                std::function<void(CloudAssessmentMode)> startIndividual,
                                                std::function<void(CloudAssessmentMode)> openBatch)
{
    QList<ActionMenuItem> items;
    const auto item = [](QString title, bool enabled, std::optional<QString> help, QString symbol,
                         std::function<void()> perform) {
        ActionMenuItem i;
        i.title = std::move(title);
        i.enabled = enabled;
        // The help text explains why an item is disabled, so an enabled item drops it.
        i.help = enabled ? std::nullopt : help;
        i.symbol = std::move(symbol);
        i.perform = std::move(perform);
        return i;
    };
    using M = CloudAssessmentMode;
    items << item(QStringLiteral("Alle zervikvoorstellen overnemen"), anyProposal, std::nullopt,
                  QStringLiteral("checkmark.circle"), applyAll);
    ActionMenuItem single = item(QStringLiteral("Huidige opgave automatisch zervikon…"), hasAnswer, std::nullopt,
                                 QStringLiteral("sparkles"), [startIndividual] { startIndividual(M::grading); });
    single.startsNewGroup = true;
    items << single;
    items << item(QStringLiteral("Huidige opgave tweede corrector…"), hasAnswer, std::nullopt,
                  QStringLiteral("checkmark.bubble"), [startIndividual] { startIndividual(M::secondCorrector); });
    // Both batch items follow the grading figures: grading stays open until everything is graded,
    // and the second corrector needs at least one graded answer. With a class half done, both are
    // enabled.
    items << item(QStringLiteral("Automatisch zervikon"), !figures.allGraded,
                  QStringLiteral("Alle opgaven zijn nagekeken."), QStringLiteral("sparkles"),
                  [openBatch] { openBatch(M::grading); });
    items << item(QStringLiteral("Tweede corrector"), figures.anyGraded, QStringLiteral("Kijk eerst een opgave na."),
                  QStringLiteral("checkmark.bubble"), [openBatch] { openBatch(M::secondCorrector); });
    return items;
}

GradingStepActions::GradingStepActions(const ProjectWindowContext& context, StateProvider state, StateUpdater update)
    : context_(context), state_(std::move(state)), update_(std::move(update)), sounds_(context.sounds, context.preferences),
      dragSession_(std::make_unique<AssignmentDragSession>())
{
}

// Defined here, where AssignmentDragSession is a complete type, as deleting the session requires.
GradingStepActions::~GradingStepActions() = default;

void GradingStepActions::startDrag(const AssignmentDragItem& item, const QString& title, QObject* source)
{
    dragSession_->start(item, title, source);
}

const Project& GradingStepActions::project() const { return context_.document.project(); }

const LinkingValues& GradingStepActions::linking() const { return context_.document.derived().linking(); }

// Returns whether the document's revision moved, so a write that the document takes as no change
// gives false. The rest of the document value is carried over; only the project is replaced.
bool GradingStepActions::write(const Project& changed, const QString& actionName, bool animated)
{
    MarkingDocument value = context_.document.value();
    value.project = changed;
    const quint64 before = context_.document.revision();
    // Raised only for the duration of the document's write. If observeBadge() runs within that
    // call, it sees the flag and does not add a second flip to the one the action announced.
    writingAnimated_ = animated;
    context_.document.write(value, actionName);
    writingAnimated_ = false;
    return context_.document.revision() != before;
}

void GradingStepActions::fail(const QString& message)
{
    update_([&](WindowState& s) { s.failure = message; });
}

std::optional<QUuid> GradingStepActions::placeMark(const PageRef& page, QPointF point)
{
    const WindowState& state = state_();
    const Project& current = project();
    if (!WindowLookups::canMarkOn(linking(), state, page) || !state.questionNumber)
        return std::nullopt;
    // Page coordinates run from 0 to 1 with both edges included. The test is written as a negation
    // so that a NaN coordinate, which fails every comparison, is refused too.
    if (!(point.x() >= 0 && point.x() <= 1 && point.y() >= 0 && point.y() <= 1))
        return std::nullopt;
    const std::optional<qsizetype> index = WindowLookups::studentIndex(current, state);
    const Question* question = WindowLookups::question(current, state);
    if (!index || !question)
        return std::nullopt;
    // An answer marked not attempted takes no marks, without a word.
    if (current.students[*index].isNotAttempted(question->number))
        return std::nullopt;
    const GradingMethod method = WindowLookups::activeGradingMethod(current, state);
    // The label is taken before the edit, because the flip effect needs the old score to turn away
    // from.
    const QString before = GradingHeader::scoreLabel(&current.students[*index], question);
    Project changed = current;
    const std::optional<QUuid> mark = CorrectionEdits::placeMark(changed, *index, *question, page, point, method);
    // No mark means the edit was refused; the changed copy is dropped and the user gets the
    // warning sound and the badge effect instead.
    if (!mark) {
        reportScoreLimit();
        return std::nullopt;
    }
    // Only a hint: a mark outside the question's frame is still placed.
    reportMarkOutsideQuestion(point, page);
    // Works on the changed copy, so what it records goes into the same write as the mark.
    ProjectCorrectionLayers::rememberUnframedScore(linking(), page, question->number, changed.students[*index]);
    // Announced before the write, since the canvas may draw the mark as soon as the document
    // changes, and a mark drawn without an announcement stays silent.
    sounds_.expectPlacement(*mark);
    // The event goes first, so the badge does not also flip for the unanimated change.
    animateGradingScore(GradingScoreEffect{GradingScoreEffect::Flip{before, method == GradingMethod::additive}},
                        current.students[*index].id, question->id);
    if (!write(changed, GradingStepTexts::placeMark, true))
        return std::nullopt;
    return mark;
}

bool GradingStepActions::removeMark(const QUuid& markID)
{
    const Project& current = project();
    const std::optional<CorrectionEdits::MarkLocation> at = CorrectionEdits::locateMark(current, markID);
    if (!at)
        return false;
    const Student& s = current.students[at->student];
    // A copy, because the mark is still needed after write() has replaced the project that s
    // refers into.
    const ErrorMark mark = *std::find_if(s.marks.cbegin(), s.marks.cend(), [&](const ErrorMark& m) { return m.id == markID; });
    // The question may be gone from the project: then no score rule applies and no badge flips.
    const std::optional<Question> question = at->question ? std::optional(*at->question) : std::nullopt;
    const QString before = GradingHeader::scoreLabel(&s, at->question);
    const QUuid studentID = s.id;
    Project changed = current;
    if (!CorrectionEdits::removeMark(changed, at->student, markID, at->question)) {
        reportScoreLimit();
        return false;
    }
    const QString after = GradingHeader::scoreLabel(&changed.students[at->student], at->question);
    // A removal that leaves the score label the same gives no flip. The flag is true for a removed
    // deduction, just as placeMark() sets it for an added mark in the additive method: both raise
    // the score.
    if (question && after != before)
        animateGradingScore(
            GradingScoreEffect{GradingScoreEffect::Flip{before, mark.kindOnPaper() == CorrectionMarkKind::deduction}},
            studentID, question->id);
    if (!write(changed, GradingStepTexts::removeMark, true))
        return false;
    // Matches the placement sound, which is tied to a drawn glyph; a mark without one disappears
    // silently.
    if (mark.drawsCorrectionGlyph())
        sounds_.play(GradingSoundCue::markRemoved);
    return true;
}

bool GradingStepActions::dropOnScan(const AssignmentDragItem& item, const PageRef& page, QPointF point)
{
    const Project& current = project();
    // The known text on this page is passed along for working out the region that the dropped
    // point stands for.
    const QList<QRectF> boxes = WindowLookups::knownText(current, {page}).value(page);
    const std::optional<QRectF> rect = ScanAssignment::region(current, state_(), item, page, point, boxes);
    // Without a region nothing is placed; otherwise the drop becomes a placement with a single
    // part on this page.
    return rect && placeQuestion(item, AssignmentDropPlacement<PageRef>(page, {{page, *rect}}));
}

bool GradingStepActions::placeQuestion(const AssignmentDragItem& item, const AssignmentDropPlacement<PageRef>& placement)
{
    const Project& current = project();
    const WindowState& state = state_();
    // Refuses drags that are not a student's answer or that belong to another project, whose
    // identifiers mean nothing here.
    if (!WindowLookups::marking(state) || item.kind != AssignmentDragItem::Kind::studentQuestion ||
        !AssignmentLinkDrag::belongsTo(item, current))
        return false;
    const std::optional<ScanAssignment::Applied> applied = ScanAssignment::apply(current, state, item, placement, false);
    if (!applied)
        return false;
    write(applied->project, GradingStepTexts::linkQuestion);
    // Follows the write, so the selection moves to an answer that is already in the document. The
    // question is changed only when the result names one.
    update_([&](WindowState& s) {
        s.studentID = applied->studentID;
        if (applied->questionNumber)
            s.questionNumber = applied->questionNumber;
    });
    sounds_.play(GradingSoundCue::markPlaced);
    return true;
}

bool GradingStepActions::editQuestionFrame(const ScanAssignment::FrameEditContext& frame, const QuestionFragmentEdit& edit)
{
    if (!WindowLookups::marking(state_()))
        return false;
    const auto result = ScanAssignment::editQuestionFrame(project(), frame, edit);
    // An edit that leaves the revision as it was counts as not done and makes no sound.
    if (!result || !write(result->project, GradingStepTexts::editFrame))
        return false;
    if (result->sound != ScanAssignment::FrameEditResult::Sound::none)
        sounds_.play(result->sound == ScanAssignment::FrameEditResult::Sound::placed ? GradingSoundCue::markPlaced
                                                                                    : GradingSoundCue::markRemoved);
    return true;
}

ScanCanvasDrop GradingStepActions::canvasDrop()
{
    // Both callbacks capture this object, so the returned drop must not be used after it is
    // destroyed. The first only judges the item; whether the window is marking is checked on the
    // drop itself, in placeQuestion().
    return ScanCanvasDrop{
        [this](const AssignmentDragItem& item) {
            return item.kind == AssignmentDragItem::Kind::studentQuestion &&
                   AssignmentLinkDrag::belongsTo(item, project());
        },
        [this](const AssignmentDragItem& item, PageRef page, QPointF point) { return dropOnScan(item, page, point); }};
}

void GradingStepActions::animateGradingScore(const GradingScoreEffect& effect, const QUuid& student,
                                             const QUuid& question)
{
    const WindowState& state = state_();
    if (!WindowLookups::marking(state))
        return;
    // The badge shows the selected answer only, so an effect for another student or question is
    // dropped.
    const Question* selected = WindowLookups::question(project(), state);
    if (state.studentID != student || !selected || selected->id != question)
        return;
    // The fresh identifier keeps two equal effects in a row apart, such as hitting the score limit
    // twice.
    const GradingBadgeEvent event{QUuid::createUuid(), GradingBadgeSelection{student, question}, effect};
    update_([&](WindowState& s) { s.gradingBadgeEvent = event; });
}

// Used by both placeMark() and removeMark() when the edit is refused. The document is not touched;
// the effect is only shown.
void GradingStepActions::reportScoreLimit()
{
    const WindowState& state = state_();
    const std::optional<qsizetype> index = WindowLookups::studentIndex(project(), state);
    const Question* question = WindowLookups::question(project(), state);
    if (!index || !question)
        return;
    sounds_.play(GradingSoundCue::warning);
    animateGradingScore(GradingScoreEffect{GradingScoreEffect::ScoreLimit{}}, project().students[*index].id,
                        question->id);
}

void GradingStepActions::reportMarkOutsideQuestion(QPointF point, const PageRef& page)
{
    const WindowState& state = state_();
    const Student* student = WindowLookups::student(project(), state);
    if (!student || !state.questionNumber || WindowLookups::assigning(state))
        return;
    const std::optional<ScanQuestionRange> range =
        linking().ranges(*student, WindowLookups::gradingPages(linking(), state)).linkedRange(*state.questionNumber);
    if (!range)
        return;
    bool onPage = false;
    // A question can span several parts. One part containing the point ends the check, so the
    // pulse comes only after every part on this page has missed it.
    for (const ScanFragment& part : range->parts) {
        if (part.page != page)
            continue;
        if (part.bounds.contains(point))
            return;
        onPage = true;
    }
    // With parts on pages 1 and 2, a mark beside the part on page 2 pulses the guide, but a mark
    // on page 3 does not, as there is no frame there to point at.
    if (onPage)
        update_([](WindowState& s) { s.questionGuidePulse = QUuid::createUuid(); });
}

void GradingStepActions::observeBadge()
{
    const GradingBadgeSnapshot now = GradingHeader::snapshot(project(), state_());
    // The first call has nothing to compare with and only records. An animated write skips the
    // comparison but still reaches the last line, so its change is absorbed and not flipped later.
    if (lastSnapshot_ && now != *lastSnapshot_ && !writingAnimated_) {
        if (now.selection == lastSnapshot_->selection) {
            if (const std::optional<GradingScoreEffect> flip = now.flipForUnanimatedChange(*lastSnapshot_)) {
                const GradingBadgeEvent event{QUuid::createUuid(), now.selection, *flip};
                update_([&](WindowState& s) { s.gradingBadgeEvent = event; });
            }
        } else if (state_().gradingBadgeEvent) {
            // Another answer is selected now, so an event left from the previous one is cleared
            // and not shown on the new badge.
            update_([](WindowState& s) { s.gradingBadgeEvent.reset(); });
        }
    }
    // Taken again instead of storing now, because update_ may have changed the state in between.
    lastSnapshot_ = GradingHeader::snapshot(project(), state_());
}

void GradingStepActions::applyAllAutomaticProposals()
{
    const GradingStep::ProposalApplication applied = GradingStep::applyingAllProposals(project());
    // All proposals go into one write under one action name. If 3 of 10 throw and the other 7
    // apply, those 7 are written and the message reports 3.
    write(applied.project, GradingStepTexts::applyProposals);
    if (applied.stale > 0)
        fail(QCoreApplication::translate("GradingStep", GradingStepTexts::staleProposals.toUtf8().constData())
                 .arg(applied.stale));
}

// False means there was nothing to resolve. A proposal that fails to apply still returns true,
// because the request was handled by showing the error.
bool GradingStepActions::resolveAutomaticProposal(bool accept)
{
    const WindowState& state = state_();
    const Project& current = project();
    const std::optional<qsizetype> index = WindowLookups::studentIndex(current, state);
    const Question* question = WindowLookups::question(current, state);
    if (!index || !question)
        return false;
    const Student& student = current.students[*index];
    if (!student.automaticGradingProposals || !student.automaticGradingProposals->contains(question->number))
        return false;
    Project changed = current;
    if (accept) {
        try {
            CloudBatchProposalCommands::apply(student.id, question->number, changed);
        } catch (const CloudAssessmentError& error) {
            // Returning here discards the copy, so the document keeps the proposal and no sound is
            // played.
            fail(error.description());
            return true;
        }
    } else {
        Student& s = changed.students[*index];
        s.automaticGradingProposals->remove(question->number);
        // Removing the last proposal clears the optional too, so the student is back to having
        // none instead of an empty collection.
        if (s.automaticGradingProposals->isEmpty())
            s.automaticGradingProposals.reset();
    }
    write(changed, GradingStepTexts::resolveProposal);
    sounds_.play(accept ? GradingSoundCue::markPlaced : GradingSoundCue::markRemoved);
    return true;
}

// Follows the same convention as resolveAutomaticProposal(): false only when there is no review to
// act on, true once the request has been dealt with, even if it failed.
bool GradingStepActions::resolveSecondCorrection(bool accept)
{
    const WindowState& state = state_();
    const Project& current = project();
    if (!WindowLookups::marking(state))
        return false;
    const Student* student = WindowLookups::student(current, state);
    const Question* question = WindowLookups::question(current, state);
    if (!student || !question || !student->secondCorrection(question->number))
        return false;
    Project changed = current;
    try {
        // When nothing was resolved, the request ends without a write or a sound.
        if (!CloudAssessmentResults::resolveReview(accept, student->id, *question, changed))
            return true;
    } catch (const CloudAssessmentError& error) {
        fail(error.description());
        return true;
    }
    write(changed, GradingStepTexts::resolveReview);
    sounds_.play(accept ? GradingSoundCue::markPlaced : GradingSoundCue::markRemoved);
    return true;
}

void GradingStepActions::openCloudBatch(CloudAssessmentMode mode)
{
    if (!hasCloudClient()) {
        // No dialog without a client: an empty window-modal sheet would block the window.
        cloudSelection_.reset();
        fail(GradingStepTexts::cloudUnavailable);
        return;
    }
    // The mode is recorded before the callback runs, so code called from there already finds it;
    // without a callback only the selection changes.
    cloudSelection_ = mode;
    if (cloudEntry_.openBatch)
        cloudEntry_.openBatch(mode);
}

void GradingStepActions::startIndividualCloudAssessment(CloudAssessmentMode mode)
{
    // A missing client and a missing callback give the same message, and unlike openCloudBatch()
    // this leaves the batch selection alone.
    if (!hasCloudClient() || !cloudEntry_.startIndividual) {
        fail(GradingStepTexts::cloudUnavailable);
        return;
    }
    cloudEntry_.startIndividual(mode);
}

} // namespace zv
