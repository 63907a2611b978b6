// The actions' shared plumbing and the correction editing of the grade step: confirmation, not
// attempted, resets and the grading method.
#include "Zervikon/Workflow/WorkflowActions.h"

#include "Zervikon/ProjectFile/ProjectCorrectionLayers.h"
#include "Zervikon/Grading/GradingRules.h"
#include "Zervikon/ProjectWindow/WindowLookups.h"
#include "Zervikon/Session/BackgroundTasks.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "Zervikon/Workflow/WorkflowActions_p.h"

#include <QDateTime>
#include <QThreadPool>
#include <cmath>

namespace zv {

// Exactly 50 and -50 pass. The finiteness test is needed because NaN compares false with
// everything and would slip through the range test.
bool isValidCalibration(const OverprintCalibration& c)
{
    for (double v : {c.frontX, c.frontY, c.backX, c.backY})
        if (!std::isfinite(v) || std::abs(v) > 50)
            return false;
    return true;
}

WorkflowActions::WorkflowActions(ProjectDocument& document, WindowState& state, WorkflowPresenter& presenter,
                                 BackgroundTasks& tasks, WorkflowWindow window)
    : document_(document), state_(state), presenter_(presenter), tasks_(tasks), window_(std::move(window)),
      receiver_(std::make_unique<QObject>()), pending_(std::make_shared<Pending>())
{
}

// All work is asked to stop before the wait, so the tasks wind down together instead of one after
// another. The wait blocks the calling thread, and the members are destroyed only after it.
WorkflowActions::~WorkflowActions()
{
    // Work still running stops at its next check and finds its receiver gone.
    for (const auto& stop : pending_->stops)
        stop->request_stop();
    pending_->pool.waitForDone();
}

// Requests no stop, so the work runs to its end. Results queued for the receiver still need the
// event loop to arrive.
void WorkflowActions::waitForBackgroundWork() { pending_->pool.waitForDone(); }

const Project& WorkflowActions::project() const { return document_.project(); }

const LinkingValues& WorkflowActions::linking() const { return document_.derived().linking(); }

// Starts from the document's current value and replaces only the project, so the other parts of
// the value are kept.
void WorkflowActions::write(const Project& changed, const QString& actionName)
{
    MarkingDocument value = document_.value();
    value.project = changed;
    document_.write(value, actionName);
}

void WorkflowActions::setFailure(const QString& text)
{
    state_.failure = text;
    window_.stateChanged();
}

// The window's clock goes first when it is set. Otherwise Unix milliseconds are converted:
// 978307260000 ms is 978307260 s, which gives 60, a minute past the reference date.
Timestamp WorkflowActions::now() const
{
    if (window_.now)
        return window_.now();
    // Seconds since 2001-01-01 00:00 UTC, the project file's reference date.
    return Timestamp{double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - 978307200.0};
}

// Does nothing unless the window is marking and still has this student and question selected, so
// an effect can't show on another answer's badge. Each event gets a fresh id, which tells two
// equal effects in a row apart.
void WorkflowActions::animateGradingScore(const GradingScoreEffect& effect, const QUuid& student,
                                          const QString& question)
{
    if (!WindowLookups::marking(state_) || state_.studentID != student || state_.questionNumber != question)
        return;
    const Question* q = WindowLookups::question(project(), state_);
    state_.gradingBadgeEvent = GradingBadgeEvent{QUuid::createUuid(),
                                                 GradingBadgeSelection{student, q ? std::optional(q->id) : std::nullopt},
                                                 effect};
    window_.stateChanged();
}

// Feedback for a refused score: a sound and a badge effect, with nothing written to the project.
void WorkflowActions::reportScoreLimit()
{
    const Student* s = WindowLookups::student(project(), state_);
    const Question* q = WindowLookups::question(project(), state_);
    if (!s || !q)
        return;
    presenter_.playSound(GradingSoundCue::warning);
    animateGradingScore({GradingScoreEffect::ScoreLimit{}}, s->id, q->number);
}

// --- Correction editing -------------------------------------------------------------------------

bool WorkflowActions::confirmAnswer()
{
    const Project& current = project();
    const std::optional<PageRef> page = window_.currentPage();
    if (WindowLookups::activeGradingMethod(current, state_) != GradingMethod::deductive || !page ||
        !WindowLookups::canMarkOn(linking(), state_, *page))
        return false;
    const auto index = WindowLookups::studentIndex(current, state_);
    const Question* question = WindowLookups::question(current, state_);
    if (!index || !question)
        return false;
    Student student = current.students[*index];
    const QString number = question->number;
    // An answer that already has a score is left alone, unless it is marked not attempted:
    // confirming then replaces that mark.
    if (student.isMissingWork(number) || (student.scores.contains(number) && !student.isNotAttempted(number)))
        return false;
    QList<ErrorMark> marks;
    for (const ErrorMark& m : student.marks)
        if (m.questionID == number)
            marks.append(m);
    const qint64 maximum = question->maxPoints;
    // The marks already placed on this question are checked together with the full score before
    // anything changes; a refusal gives the limit warning and leaves the project as it was.
    if (!GradingRules::accepts(maximum, marks, maximum)) {
        reportScoreLimit();
        return false;
    }
    const GradingMethod method = WindowLookups::activeGradingMethod(current, state_);
    // Must come before the score is set below, while the copied student still has the old state.
    ProjectCorrectionLayers::rememberUnframedScore(linking(), *page, number, student);
    if (student.notAttempted)
        student.notAttempted->remove(number);
    student.scores[number] = maximum;
    student.rememberGradingMethod(method, number);
    Project changed = current;
    changed.students[*index] = student;
    write(changed);
    presenter_.playSound(GradingSoundCue::markPlaced);
    // A question worth 0 points is confirmed with the sound alone, as there is nothing to count up
    // to.
    if (maximum > 0)
        animateGradingScore({GradingScoreEffect::CountUp{maximum}}, student.id, number);
    return true;
}

// The counterpart of `confirmAnswer`: it sets the not-attempted mark and removes the score, where
// confirming does the reverse. Either way an answer ends up with one of the two.
void WorkflowActions::markNotAttempted()
{
    const Project& current = project();
    if (!WindowLookups::canSetNotAttempted(current, state_))
        return;
    const auto index = WindowLookups::studentIndex(current, state_);
    const Question* question = WindowLookups::question(current, state_);
    if (!index || !question)
        return;
    Student student = current.students[*index];
    const QString number = question->number;
    // A page is optional here, unlike in `confirmAnswer`; without one only this step is skipped.
    if (const auto page = window_.currentPage())
        ProjectCorrectionLayers::rememberUnframedScore(linking(), *page, number, student);
    // The set is optional and has to exist before the number can be inserted.
    if (!student.notAttempted)
        student.notAttempted.emplace();
    student.notAttempted->insert(number);
    student.scores.remove(number);
    student.rememberGradingMethod(WindowLookups::activeGradingMethod(current, state_), number);
    Project changed = current;
    changed.students[*index] = student;
    write(changed);
    presenter_.playSound(GradingSoundCue::markPlaced);
    animateGradingScore({GradingScoreEffect::WhitePulse{}}, student.id, number);
}

bool WorkflowActions::canResetCorrection() const
{
    if (!WindowLookups::marking(state_))
        return false;
    const Student* s = WindowLookups::student(project(), state_);
    const Question* q = WindowLookups::question(project(), state_);
    return s && q && s->hasCorrection(q->number);
}

void WorkflowActions::resetCorrection()
{
    if (!canResetCorrection())
        return;
    // Neither pointer can be null here: `canResetCorrection` has just made the same lookups on the
    // same project and state.
    const Student* s = WindowLookups::student(project(), state_);
    const Question* q = WindowLookups::question(project(), state_);
    resetSidebarCorrections(GradingCorrectionReset::answer(s->id, q->number));
}

void WorkflowActions::resetSidebarCorrections(const GradingCorrectionReset& scope)
{
    if (!WindowLookups::marking(state_))
        return;
    const Project& current = project();
    const Student* s = WindowLookups::student(current, state_);
    const Question* q = WindowLookups::question(current, state_);
    // Copies from before the reset, because the test for the badge effect at the end needs the
    // corrections as they were.
    const std::optional<Student> selected = s ? std::optional(*s) : std::nullopt;
    const std::optional<QString> number = q ? std::optional(q->number) : std::nullopt;
    Project changed = current;
    // When the reset changes nothing, nothing is written and no undo step arises.
    if (!changed.resetCorrections(scope))
        return;
    write(changed);
    if (scope.scopeCase() == GradingCorrectionReset::Case::answer)
        presenter_.playSound(GradingSoundCue::markRemoved);
    // A scope without a student or question covers every one, so a reset of one whole student also
    // pulses the badge of whichever question is selected. The pulse is left out if the selected
    // answer had no correction to lose.
    if (selected && number && (!scope.studentID() || *scope.studentID() == selected->id) &&
        (!scope.questionNumber() || *scope.questionNumber() == *number) && selected->hasCorrection(*number))
        animateGradingScore({GradingScoreEffect::WhitePulse{}}, selected->id, *number);
}

void WorkflowActions::switchGradingMethod(GradingMethod method)
{
    if (!WindowLookups::marking(state_))
        return;
    const Project& current = project();
    const Student* s = WindowLookups::student(current, state_);
    const Question* q = WindowLookups::question(current, state_);
    if (!s || !q)
        return;
    // Kept from before the change: the pulse at the end depends on whether the answer showed a
    // glyph under the old method.
    const Student before = *s;
    const QString number = q->number;
    Project changed = current;
    // A refused change ends here, before the write, so it leaves no undo step.
    if (!changed.changeGradingMethod(method, before.id, number, state_.preferences.defaultGradingMethod))
        return;
    write(changed);
    if (before.hasGradingGlyph(number))
        animateGradingScore({GradingScoreEffect::WhitePulse{}}, before.id, number);
}

} // namespace zv
