/*
 * Fills the solution and exercise panes and turns gestures on them into project changes. Showing a
 * pane gathers page, guide, zoom and drop handlers into one set of inputs; the handlers keep the
 * document bytes or question they were built for and compare them with the current project and
 * state before acting. Placements by drawing or dropping end in the same linking routine, which
 * writes the project first, then plays the sound, then updates the window state. Callbacks are
 * optional and tested at the moment of use.
 */
#include "Zervikon/LinkStep/ReferencePanes.h"

#include "Zervikon/Canvas/AssignmentDragSession.h"
#include "Zervikon/Canvas/AssignmentLinkDrag.h"
#include "Zervikon/Canvas/WorkspacePDFZoom.h"
#include "Zervikon/LinkStep/LinkStepPanes.h"
#include "Zervikon/LinkStep/QuestionLinkEditing.h"
#include "Zervikon/LinkStep/ReferenceFrames.h"
#include "Zervikon/Model/WorkStep.h"
#include "Zervikon/ProjectWindow/WindowLookups.h"
#include "Zervikon/ProjectWindow/WorkspacePosition.h"
#include "Zervikon/ReferenceView/ReferencePDFView.h"
#include "Zervikon/Session/ProjectDocument.h"

#include <QObject>
#include <algorithm>

namespace zv {

QList<ActionMenuItem> fitMenuItems(bool enabled, const std::function<void(PDFPageFitRequest::Mode)>& fit,
                                   const std::optional<QString>& widthHelp)
{
    ActionMenuItem width;
    width.title = QObject::tr("Passend maken");
    width.symbol = QStringLiteral("arrow.left.and.right");
    width.enabled = enabled;
    // A disabled item explains itself with the select-a-page text, whatever widthHelp holds; an
    // enabled one shows widthHelp, which may be none.
    width.help = enabled ? widthHelp : std::optional(QObject::tr("Selecteer eerst een pagina."));
    width.perform = [fit] { fit(PDFPageFitRequest::Mode::width); };
    ActionMenuItem page;
    page.title = QObject::tr("Toon hele pagina");
    page.symbol = QStringLiteral("doc");
    page.enabled = enabled;
    if (!enabled)
        page.help = QObject::tr("Selecteer eerst een pagina.");
    page.perform = [fit] { fit(PDFPageFitRequest::Mode::page); };
    return {width, page};
}

ReferencePanes::ReferencePanes(ProjectDocument& document, std::function<const WindowState&()> state,
                               std::shared_ptr<WorkspacePDFZooms> zooms, AssignmentDragSession& session,
                               ReferencePaneCallbacks callbacks)
    : document_(document), state_(std::move(state)), zooms_(std::move(zooms)), session_(session),
      callbacks_(std::move(callbacks))
{
}

ReferencePanes::~ReferencePanes() = default;

const Project& ReferencePanes::project() const { return document_.project(); }

// The memory is looked up by step, by a name built from the kind and by the identity of the
// document's bytes, so solution and exercise have separate names within a step.
std::shared_ptr<WorkspacePDFZoom> ReferencePanes::zoom(InputKind kind, const QByteArray& data)
{
    const WorkStep step = state_().workStep;
    return WindowLookups::sharedViewerZoom(zooms_, document_, step, QStringLiteral("reference.") + rawValueString(kind),
                                           zooms_->documentIdentity(data),
                                           step == WorkStep::assignment || step == WorkStep::linking);
}

// The handlers capture this object, so it has to outlive their use by the view. They are set once
// here, while present can run again and again.
void ReferencePanes::attach(LinkStepReferenceView& view)
{
    for (InputKind kind : {InputKind::solution, InputKind::exercise})
        view.pane(kind)->importFiles = [this](InputKind k) {
            if (callbacks_.importFiles)
                callbacks_.importFiles(k);
        };
    // Index 0 is the solution, 1 the exercise and everything else both; present maps the state
    // back to the same numbers, so the two mappings must change together.
    view.picked = [this](int index) {
        if (callbacks_.update)
            callbacks_.update([index](WindowState& s) {
                s.referenceTab = index == 0 ? ReferenceTab::solution
                                 : index == 1 ? ReferenceTab::exercise
                                              : ReferenceTab::both;
            });
        // Comes after the update, so that a redraw started from here reads the new tab.
        if (callbacks_.changed)
            callbacks_.changed();
    };
    // Choosing the tab that shows fits the documents to their width.
    view.reselected = [this](int) { fit(PDFPageFitRequest::Mode::width); };
}

void ReferencePanes::present(LinkStepReferenceView& view)
{
    const WindowState& state = state_();
    const int tab = state.referenceTab == ReferenceTab::solution ? 0 : state.referenceTab == ReferenceTab::exercise ? 1 : 2;
    // Tab 2 makes both true, tab 0 only the solution, tab 1 only the exercise.
    const bool withSolution = tab != 1, withExercise = tab != 0;
    const Project& p = project();
    // Only documents on the chosen tab count: on the solution tab with 0 solution pages and 12
    // exercise pages, the fit actions are disabled.
    const bool anyPages =
        (withSolution && QuestionLinkEditing::referencePageCount(p, state, InputKind::solution) > 0) ||
        (withExercise && QuestionLinkEditing::referencePageCount(p, state, InputKind::exercise) > 0);
    view.present(tab, anyPages, fitItems(anyPages), accent(state.workStep));
    view.setSplitFraction(state.referenceSplitFraction);
    // The pane of a hidden document is not refreshed here. The false marks the view beside the
    // scans, where the guide's remove handler refuses to act.
    if (withSolution)
        show(*view.pane(InputKind::solution), false);
    if (withExercise)
        show(*view.pane(InputKind::exercise), false);
}

void ReferencePanes::fit(PDFPageFitRequest::Mode mode)
{
    // The request stays in fit_ after the redraw, and every later show hands on the same one until
    // fit is called again.
    fit_ = PDFPageFitRequest(mode);
    if (callbacks_.changed)
        callbacks_.changed();
}

QList<ActionMenuItem> ReferencePanes::fitItems(bool enabled)
{
    return fitMenuItems(enabled, [this](PDFPageFitRequest::Mode mode) { fit(mode); });
}

// Works from the state as it is now, but the handlers it installs run later, when selection, step
// or document may differ. They therefore fetch state and project anew and use their captured
// values only for comparison.
void ReferencePanes::show(LinkStepDocumentPane& pane, bool inPlace)
{
    const Project& p = project();
    const WindowState& state = state_();
    const InputKind kind = pane.kind();
    const std::optional<QByteArray> data = WindowLookups::referenceData(p, kind);
    const qint64 count = QuestionLinkEditing::referencePageCount(p, state, kind);
    const WorkspacePDFPane fadePane = kind == InputKind::solution ? WorkspacePDFPane::solution : WorkspacePDFPane::exercise;
    // Besides choosing the placeholder, this guarantees at least one page below, which the clamp
    // to count - 1 relies on.
    if (!data || count < 1) {
        pane.showPlaceholder(callbacks_.importUnavailable ? callbacks_.importUnavailable(kind) : std::nullopt);
        if (callbacks_.reportPlaceholder)
            callbacks_.reportPlaceholder(fadePane);
        return;
    }
    PDFPreviewInputs in;
    in.data = *data;
    // Wraps the step fade's request in the form the preview expects: the id is passed on, the pane
    // argument is ignored, and an empty report function is tolerated.
    if (const std::optional<WorkspacePDFReadiness> ready = callbacks_.readiness ? callbacks_.readiness(fadePane) : std::nullopt)
        in.fadeReadiness = WorkspaceFadeReadiness{ready->id, [report = ready->report](WorkspacePDFPane) {
                                                      if (report)
                                                          report();
                                                  }};
    const qint64 requested = kind == InputKind::solution ? state.solutionPage : state.exercisePage;
    const auto restored = state.restoredReferencePages.constFind(kind);
    // A remembered page outside the document is ignored: with 5 pages, a restored index of 7 gives
    // way to the requested page.
    const bool validRestore =
        restored != state.restoredReferencePages.constEnd() && *restored >= 0 && *restored < count;
    // Indices start at 0. With 5 pages and no valid restored page, a requested 9 becomes 4 and a
    // requested -1 becomes 0.
    in.index = std::clamp<qint64>(validRestore ? *restored : requested, 0, count - 1);
    // True only if the restored page wins and differs from the request: restored 3 with requested
    // 1 gives true, restored 1 with requested 1 gives false.
    in.restoresPageOnly = validRestore && in.index != requested;
    in.focusID = state.questionNumber;
    const Question* q = WindowLookups::question(p, state);
    // Without a selected question there is neither a guide nor drawing of a new frame, but drops
    // stay possible, since they take their question from the dragged item.
    if (q)
        if (const auto placement = WindowLookups::referencePlacement(p, state, *q, kind, count)) {
            // A snapshot of the frame as displayed. Removal and editing receive it along with the
            // current project, so they know which parts the user was acting on.
            ReferenceFrames::Guide built{q->id, q->number, kind, placement->parts, placement->proposed,
                                         q->referencePage(kind)};
            ReferenceQuestionGuide guide;
            guide.number = q->number;
            guide.parts = placement->parts;
            guide.proposed = placement->proposed;
            guide.isEditable = state.workStep != WorkStep::discussion;
            // Parts are removed only in the assign and link steps; elsewhere the guide has no remove control.
            const bool removes = state.workStep == WorkStep::assignment || state.workStep == WorkStep::linking;
            guide.onRemove = !removes ? std::function<bool(qint64)>() : [this, built, inPlace, bytes = *data](qint64 index) {
                const WindowState& now = state_();
                // Refuses when another document or question has been selected since the guide was
                // built, or when the bytes differ. A document that is gone also counts as
                // different, because an empty optional never equals the captured bytes.
                if (!inPlace || now.assignmentReference != built.kind || now.questionNumber != built.number ||
                    WindowLookups::referenceData(project(), built.kind) != bytes)
                    return false;
                // The page count is asked for again instead of captured, so it belongs to the
                // project being changed.
                const auto change = ReferenceFrames::removingPart(
                    project(), built, index, QuestionLinkEditing::referencePageCount(project(), now, built.kind));
                if (!change)
                    return false;
                if (callbacks_.write)
                    callbacks_.write(change->project, QObject::tr("Opgavekader verwijderen"));
                if (callbacks_.play)
                    callbacks_.play(GradingSoundCue::markRemoved);
                // Must follow the write, because the function reads project() and should see it
                // without the removed part. No kind is passed as the one to preserve.
                if (callbacks_.update)
                    callbacks_.update([this](WindowState& s) { WorkspacePosition::restoreReferencePage(s, project(), std::nullopt); });
                return true;
            };
            guide.onEdit = [this, built, bytes = *data](const QList<ReferenceFragment>& parts) {
                const WindowState& now = state_();
                // The same staleness test as for removal, but without the inPlace condition: a
                // frame can also be edited beside the scans.
                if (now.questionNumber != built.number || WindowLookups::referenceData(project(), built.kind) != bytes)
                    return;
                // Edits are accepted when the comparison pane shows, or in the link step for the
                // document chosen there.
                if (!ReferenceFrames::showsComparisonPane(now) &&
                    (now.workStep != WorkStep::linking || now.assignmentReference != built.kind))
                    return;
                const auto change = ReferenceFrames::editing(
                    project(), built, parts, QuestionLinkEditing::referencePageCount(project(), now, built.kind));
                if (!change)
                    return;
                if (callbacks_.write)
                    callbacks_.write(change->project, QObject::tr("Opgavekader wijzigen"));
                // The edit itself decides whether there is a sound; none leaves the change silent.
                if (change->sound && callbacks_.play)
                    callbacks_.play(*change->sound);
                // Only an edit of a proposed frame restores the page; editing a frame that was not
                // proposed leaves the window state alone. The kind passed along is the edited
                // document's.
                if (built.proposed && callbacks_.update)
                    callbacks_.update([this, kind = built.kind](WindowState& s) {
                        WorkspacePosition::restoreReferencePage(s, project(), kind);
                    });
            };
            in.guide = guide;
        }
    // In place, the document follows the link step's own navigation counter; beside the scans it
    // follows the one of the scans.
    in.navigationID = inPlace ? state.referenceLinkNavigationID : state.scanNavigationID;
    in.usesExplicitQuestionNavigation = inPlace;
    in.fitRequest = kind == InputKind::solution ? state.solutionFitRequest : state.exerciseFitRequest;
    in.pageFitRequest = fit_;
    in.workspaceZoom = zoom(kind, *data);
    in.invertsPDFColors = WindowLookups::invertsPDFColors(state);
    in.guideInk = accentInk(state.workStep);
    in.refocusWhenLocationChanges = true;
    in.workspacePane = fadePane;
    in.onVisiblePageChanged = [this, kind, count](qint64 page) {
        // Skips reports outside the document and repeats of the stored page, so scrolling within a
        // page causes no state updates. The default -1 never equals a page that passed the range
        // test, so the first report is stored.
        if (page < 0 || page >= count || !callbacks_.update || state_().referenceVisiblePages.value(kind, -1) == page)
            return;
        callbacks_.update([kind, page](WindowState& s) { s.referenceVisiblePages.insert(kind, page); });
    };
    // The result points into the project's own question list, so callers look it up for each event
    // and use it within that call instead of keeping it. Null means the item yields no number for
    // this kind or no question has that number.
    const auto questionAt = [this, kind](const AssignmentDragItem& item) -> const Question* {
        const auto number = ReferenceFrames::questionNumber(project(), item, kind);
        if (!number)
            return nullptr;
        for (const Question& x : project().questions)
            if (x.number == *number)
                return &x;
        return nullptr;
    };
    // Drawing a frame is bound to the question selected now; if the selection or the document
    // changes before the gesture ends, the placement is dropped.
    if (q)
        in.onPlaceQuestion = [this, kind, bytes = *data, number = q->number](const AssignmentDropPlacement<int>& placed) {
            const WindowState& now = state_();
            const Project& current = project();
            if (now.questionNumber != number || WindowLookups::referenceData(current, kind) != bytes)
                return;
            const Question* question = WindowLookups::question(current, now);
            const qint64 pages = QuestionLinkEditing::referencePageCount(current, now, kind);
            if (question && ReferenceFrames::canPlace(current, now, kind, *question, pages))
                appendReferencePlacement(placed, question->id, kind);
        };
    // Other steps leave assignmentDrop unset, so their panes get no drop handling from here.
    if (state.workStep == WorkStep::linking || state.workStep == WorkStep::marking) {
        AssignmentDropConfiguration<int> drop;
        drop.session = &session_;
        drop.guideInk = accentInk(state.workStep);
        drop.belongs = [this](const AssignmentDragItem& item) { return AssignmentLinkDrag::belongsTo(item, project()); };
        // Runs while an item is over a page; none means that this question cannot be placed there.
        drop.region = [this, kind, questionAt](const AssignmentDragItem& item, const int& page, QPointF at,
                                               const QList<QRectF>& boxes) -> std::optional<QRectF> {
            const Question* question = questionAt(item);
            const qint64 pages = QuestionLinkEditing::referencePageCount(project(), state_(), kind);
            if (!question || pages < 1 || !ReferenceFrames::canPlace(project(), state_(), kind, *question, pages))
                return std::nullopt;
            return ReferenceFrames::dropRegion(state_(), kind, *question, page, at, boxes);
        };
        drop.apply = [this, kind, questionAt, step = state.workStep, bytes = *data](const AssignmentDragItem& item,
                                                                                const AssignmentDropPlacement<int>& placed) {
            // Repeats the checks at release, because the step, document or project can change
            // between the preview of a region and the drop. False tells the drag that nothing was
            // stored.
            if (state_().workStep != step || WindowLookups::referenceData(project(), kind) != bytes)
                return false;
            const Question* question = questionAt(item);
            const qint64 pages = QuestionLinkEditing::referencePageCount(project(), state_(), kind);
            if (!question || !ReferenceFrames::canPlace(project(), state_(), kind, *question, pages))
                return false;
            return appendReferencePlacement(placed, question->id, kind);
        };
        drop.fullWidth = [this, kind](const AssignmentDragItem& item) {
            return ReferenceFrames::fullWidth(project(), state_(), item, kind,
                                              QuestionLinkEditing::referencePageCount(project(), state_(), kind));
        };
        in.assignmentDrop = drop;
    }
    pane.showDocument(in);
}

// The changed project is computed before any callback runs, so a refused link returns false
// without a write, a sound or a state change.
bool ReferencePanes::setReferenceLink(qint64 page, const QUuid& questionID, InputKind kind,
                                    const QList<ReferenceFragment>& parts, GradingSoundCue sound)
{
    const Project& p = project();
    const auto changed = ReferenceFrames::linking(p, page, questionID, kind, parts,
                                                  QuestionLinkEditing::referencePageCount(p, state_(), kind));
    if (!changed)
        return false;
    if (callbacks_.write)
        callbacks_.write(*changed, QObject::tr("Opgavekader plaatsen"));
    if (callbacks_.play)
        callbacks_.play(sound);
    // Runs after the write so that the page is restored from the project with the new frame. Only
    // the link step names this kind as the one to preserve; elsewhere none is.
    if (callbacks_.update) {
        const std::optional<InputKind> preserving =
            state_().workStep == WorkStep::linking ? std::optional(kind) : std::nullopt;
        callbacks_.update([this, preserving](WindowState& s) {
            WorkspacePosition::restoreReferencePage(s, project(), preserving);
        });
    }
    return true;
}

bool ReferencePanes::appendReferencePlacement(const AssignmentDropPlacement<int>& placement, const QUuid& questionID,
                                            InputKind kind)
{
    const Project& p = project();
    // Computed before the selection moves, so a placement that yields no frame leaves the selected
    // question as it was.
    const auto frame =
        ReferenceFrames::appended(p, placement, questionID, kind, QuestionLinkEditing::referencePageCount(p, state_(), kind));
    if (!frame)
        return false;
    const auto q = std::find_if(p.questions.cbegin(), p.questions.cend(), [&](const Question& x) { return x.id == questionID; });
    // Selects the question that received the frame: dropping question 4 while 2 is selected makes
    // 4 current. This precedes the linking, whose page restoration then works with the new
    // selection.
    if (q != p.questions.cend() && callbacks_.update)
        callbacks_.update([number = q->number](WindowState& s) { s.questionNumber = number; });
    return setReferenceLink(frame->page, questionID, kind, frame->parts, GradingSoundCue::markPlaced);
}

} // namespace zv
