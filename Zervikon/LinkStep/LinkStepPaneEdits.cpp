/*
 * Turns the teacher's gestures in the link step into changed projects. A method here checks the
 * selection and work step, has a linking helper compute a new project value, and passes that to
 * `callbacks_.write` under an undo name; selection updates and the sound come after the write.
 * Scan drops run from `drop` through `applyScanAssignment`, while frames on the exercise or
 * solution go to `references_`. A check or helper that fails ends the method before it has
 * written, selected or played anything.
 */
#include "Zervikon/LinkStep/LinkStepPane.h"
#include "Zervikon/LinkStep/LinkStepPane_p.h"

#include "Zervikon/Linking/AssignmentDropGeometry.h"
#include "Zervikon/Linking/AssignmentLinkRemoval.h"
#include "Zervikon/Linking/ProjectFramePlacement.h"
#include "Zervikon/Linking/ProjectLinking.h"
#include "Zervikon/LinkStep/LinkStepLists.h"
#include "Zervikon/LinkStep/QuestionLinkEditing.h"
#include "Zervikon/LinkStep/ReferenceFrames.h"
#include "Zervikon/LinkStep/ReferencePanes.h"
#include "Zervikon/Model/WorkStep.h"
#include "Zervikon/ProjectWindow/WindowLookups.h"
#include "Zervikon/ProjectWindow/WorkspacePosition.h"
#include "Zervikon/Workflow/ScanAssignmentDrop.h"

#include <QAction>
#include <algorithm>

// The link pane's edits: what its drops, frame edits, proposals, removals and menus write through
// the window's document binding.
namespace zv {
using LinkStepPaneInternal::studentByID;

// Applies a change made to a frame on the scan. The edit is worked out against the pages,
// question, owner and range of the rendering it was made in, but on the project as it is now, so
// `holds` has to confirm first that the two still belong together.
void LinkStepPane::editFrame(const ScanSnapshot& snapshot, const QuestionFragmentEdit& edit)
{
    // A callback of an earlier rendering, or of another selection, changes nothing.
    if (!holds(snapshot) || !snapshot.question || !snapshot.owner || !snapshot.range)
        return;
    const auto result = ScanAssignment::editQuestionFrame(
        project(), ScanAssignment::FrameEditContext{snapshot.pages, *snapshot.question, *snapshot.owner, *snapshot.range},
        edit);
    // No result means the edit leads to no change, so no undo step is made for it.
    if (!result)
        return;
    if (callbacks_.write)
        callbacks_.write(result->project, tr("Opgavekader wijzigen"));
    // The result names its own sound. `none` writes in silence, `placed` plays the placing cue,
    // and the remaining case plays the removal cue.
    if (callbacks_.play && result->sound != ScanAssignment::FrameEditResult::Sound::none)
        callbacks_.play(result->sound == ScanAssignment::FrameEditResult::Sound::placed ? GradingSoundCue::markPlaced
                                                                                        : GradingSoundCue::markRemoved);
}

// Widens the released point to a rectangle on that page, using the page's known text, and hands it
// on as a placement with a single part. When no region can be derived, the drop is refused.
bool LinkStepPane::drop(const AssignmentDragItem& item, const PageRef& page, QPointF point)
{
    const Project& p = project();
    const auto rect = ScanAssignment::region(p, state_(), item, page, point, WindowLookups::knownText(p, {page}).value(page));
    if (!rect)
        return false;
    return applyScanAssignment(item, AssignmentDropPlacement<PageRef>(page, {{page, *rect}}));
}

bool LinkStepPane::applyScanAssignment(const AssignmentDragItem& item, const AssignmentDropPlacement<PageRef>& placement)
{
    // A missing callback counts as no run in progress. The answer is passed along, so
    // `ScanAssignment::apply` decides what a run in progress means for this item.
    const bool running = callbacks_.recognitionRunning && callbacks_.recognitionRunning();
    const auto applied = ScanAssignment::apply(project(), state_(), item, placement, running);
    if (!applied)
        return false;
    const QString name = item.kind == AssignmentDragItem::Kind::student ? tr("Leerling toewijzen") : tr("Opgave koppelen");
    if (callbacks_.write)
        callbacks_.write(applied->project, name);
    // The selection moves only after the write, because the student, question and page it names
    // come from the project that was just written.
    if (callbacks_.update)
        callbacks_.update([&](WindowState& s) {
            // The student is taken over in every case, the question only when the result names
            // one. Assigning pages to a student therefore leaves the selected question as it was.
            s.studentID = applied->studentID;
            if (applied->questionNumber)
                s.questionNumber = applied->questionNumber;
            // Collapses the page selection to the one page, with the range anchor on it. The
            // restored and visible pages are cleared so that no earlier position competes with the
            // new target, and the fresh ID marks a new navigation, the value that scan snapshots
            // and `reportVisibleScanPage` carry.
            if (applied->scanPage) {
                s.scanPage = applied->scanPage;
                s.selectedScanPages = {*applied->scanPage};
                s.scanRangeAnchor = applied->scanPage;
                s.restoredScanPage.reset();
                s.visibleScanPage.reset();
                s.scanNavigationID = QUuid::createUuid();
            }
        });
    // The cue belongs to placing a question; a result without a question number stays silent.
    if (applied->questionNumber && callbacks_.play)
        callbacks_.play(GradingSoundCue::markPlaced);
    refresh();
    return true;
}

bool LinkStepPane::breakStudentQuestionLinks(const QUuid& studentID)
{
    // Gives the student's pages when the links may be broken now, and nothing otherwise: outside
    // the link step, during recognition, for an unknown student, or when those pages hold nothing
    // to break. It runs before and after the confirmation, and the page set serves to compare the
    // two moments. Being a set, it ignores page order.
    const auto allowed = [&]() -> std::optional<QSet<PageRef>> {
        if (state_().workStep != WorkStep::linking || (callbacks_.recognitionRunning && callbacks_.recognitionRunning()))
            return std::nullopt;
        const Student* student = studentByID(project(), studentID);
        if (!student)
            return std::nullopt;
        const QSet<PageRef> pages(student->pages.cbegin(), student->pages.cend());
        if (!LinkStepLists::hasStudentQuestionLinks(linking(), *student, pages))
            return std::nullopt;
        return pages;
    };
    const auto before = allowed();
    if (!before)
        return false;
    // Without a confirmation callback the removal goes ahead unasked.
    if (callbacks_.confirmLinkRemoval &&
        !callbacks_.confirmLinkRemoval(
            tr("De opgavekaders, voorstellen en markeringen ‘Niet gemaakt’ van deze leerling worden gewist.")))
        return false;
    // The project may have changed while the confirmation was open.
    const auto after = allowed();
    // If the student had pages A and B when the question was asked and has A, B and C now, the
    // teacher confirmed something else, and nothing is removed.
    if (!after || *after != *before)
        return false;
    const auto changed = LinkStepLists::breakingStudentQuestionLinks(project(), studentID);
    if (!changed)
        return false;
    if (callbacks_.write)
        callbacks_.write(*changed, tr("Koppelingen verbreken"));
    return true;
}

bool LinkStepPane::setReferenceLink(qint64 page, const QUuid& questionID, InputKind kind,
                                    const QList<ReferenceFragment>& parts, GradingSoundCue sound)
{
    return references_->setReferenceLink(page, questionID, kind, parts, sound);
}

bool LinkStepPane::appendReferencePlacement(const AssignmentDropPlacement<int>& placement, const QUuid& questionID,
                                            InputKind kind)
{
    return references_->appendReferencePlacement(placement, questionID, kind);
}

// Tries the reference document first, if one is shown in place of the scans, and then the proposed
// region on the student's pages. When the reference has a proposed frame, the outcome of storing
// it is final, even if that is false.
bool LinkStepPane::acceptProposal()
{
    const Project& p = project();
    const WindowState& state = state_();
    const Question* q = WindowLookups::question(p, state);
    if (state.workStep != WorkStep::linking)
        return false;
    if (state.assignmentReference && q) {
        const InputKind kind = *state.assignmentReference;
        const auto placement =
            WindowLookups::referencePlacement(p, state, *q, kind, QuestionLinkEditing::referencePageCount(p, state, kind));
        // A frame that is already confirmed, or one without parts, is not accepted again; control
        // falls through to the scan proposal.
        if (placement && placement->proposed && !placement->parts.isEmpty())
            return setReferenceLink(placement->parts.first().page, q->id, kind, placement->parts,
                                    GradingSoundCue::markPlaced);
    }
    const auto range = QuestionLinkEditing::activeQuestionProposal(p, state);
    if (!range || !state.studentID || !q)
        return false;
    // The first part supplies the page below, so an empty list has to stop here.
    if (range->parts.isEmpty())
        return false;
    // The parts go into a copy. If `setStudentParts` throws, the copy is dropped and the document
    // keeps its state.
    Project changed = p;
    try {
        ProjectFramePlacement::setStudentParts(range->parts, *state.studentID, q->number, range->parts.first().page,
                                               changed);
    } catch (const std::exception&) {
        return false;
    }
    if (callbacks_.write)
        callbacks_.write(changed, tr("Neem voorstel over"));
    if (callbacks_.play)
        callbacks_.play(GradingSoundCue::markPlaced);
    return true;
}

bool LinkStepPane::rejectProposal()
{
    // The status check matters because `removeCurrentQuestionLink` would just as readily remove a
    // confirmed link or a not-made mark.
    if (state_().workStep != WorkStep::linking ||
        QuestionLinkEditing::currentStatus(project(), state_()) != LinkStatus::proposed)
        return false;
    return removeCurrentQuestionLink();
}

bool LinkStepPane::removeCurrentQuestionLink()
{
    const auto removal = QuestionLinkEditing::removingCurrentLink(project(), state_());
    if (!removal)
        return false;
    if (callbacks_.write)
        callbacks_.write(removal->project, removal->removed == LinkStatus::notAttempted
                                               ? tr("Wis markering ‘Niet gemaakt’")
                                               : tr("Verbreek opgavekoppeling"));
    // After a removal on a reference document, the window's reference page is restored. The
    // project is fetched inside the callback, after the write, so the page is looked up without
    // the removed link.
    if (removal->reference && callbacks_.update)
        callbacks_.update([this, kind = *removal->reference](WindowState& s) {
            WorkspacePosition::restoreReferencePage(s, project(), kind);
        });
    if (removal->sounds() && callbacks_.play)
        callbacks_.play(GradingSoundCue::markRemoved);
    return true;
}

bool LinkStepPane::markCurrentQuestionMissing()
{
    const WindowState& state = state_();
    if (!QuestionLinkEditing::canMarkMissing(project(), state) || !state.studentID || !state.questionNumber)
        return false;
    // Student and question number are copied before the dialog opens, since `state` refers to live
    // window state that may change while it is open.
    const QUuid student = *state.studentID;
    const QString number = *state.questionNumber;
    // Asks whether marking works with removal of a correction ruled out. If it does not, the
    // teacher has to agree first, and the same answer, inverted, later permits
    // `markQuestionMissing` to remove the correction.
    const bool keepsCorrection = canMarkQuestionMissing(project(), number, student, false);
    if (!keepsCorrection && callbacks_.confirm &&
        !callbacks_.confirm(tr("Opgave markeren als niet gemaakt?"),
                            tr("De bestaande correctie van deze opgave wordt verwijderd."),
                            tr("Markeer als niet gemaakt")))
        return true;
    // Read before the mark is written, because the mark itself changes the status. It decides
    // whether a link or proposal disappears, and only then does the removal cue play.
    const auto before = QuestionLinkEditing::currentStatus(project(), state_());
    Project changed = project();
    if (!markQuestionMissing(changed, number, student, !keepsCorrection))
        return false;
    if (callbacks_.write)
        callbacks_.write(changed, tr("Niet gemaakt"));
    if ((before == LinkStatus::linked || before == LinkStatus::proposed) && callbacks_.play)
        callbacks_.play(GradingSoundCue::markRemoved);
    return true;
}

bool LinkStepPane::removeScanGuide(const PageRef& page, std::optional<qint64> partIndex,
                                   const std::optional<ScanQuestionRange>& range)
{
    const WindowState& state = state_();
    const Project& p = project();
    const Question* q = WindowLookups::question(p, state);
    // The index has to fall within the parts and that part has to lie on the given page. With
    // three parts, 0 to 2 pass; an index whose part is on another page is refused, so a different
    // frame is not removed by mistake.
    if (state.workStep != WorkStep::linking || !q || !range || !partIndex || *partIndex < 0 ||
        *partIndex >= range->parts.size() || range->parts[*partIndex].page != page)
        return false;
    Project changed = p;
    // The last remaining part takes the whole question link off the page, since there are no parts
    // left to store.
    if (range->parts.size() == 1) {
        if (!AssignmentLinkRemoval::removeQuestions({page}, changed, q->number))
            return false;
    } else {
        // The owner is the student who holds the page, not the student selected in the window.
        const auto owner = std::find_if(p.students.cbegin(), p.students.cend(),
                                        [&](const Student& s) { return s.pages.contains(page); });
        if (owner == p.students.cend())
            return false;
        QList<ScanFragment> remaining = range->parts;
        remaining.removeAt(*partIndex);
        // The question is cleared from the page only when no other part remains there. With parts
        // on pages 1, 1 and 2, removing the third clears page 2, while removing the first leaves
        // page 1 linked through the second.
        if (std::none_of(remaining.cbegin(), remaining.cend(), [&](const ScanFragment& f) { return f.page == page; }))
            AssignmentLinkRemoval::removeQuestions({page}, changed, q->number);
        // At least two parts existed in this branch, so `remaining` is not empty and `first()` is
        // valid.
        try {
            ProjectFramePlacement::setStudentParts(remaining, owner->id, q->number, remaining.first().page, changed);
        } catch (const std::exception&) {
            return false;
        }
    }
    if (callbacks_.write)
        callbacks_.write(changed, tr("Opgavekader verwijderen"));
    if (callbacks_.play)
        callbacks_.play(GradingSoundCue::markRemoved);
    return true;
}

} // namespace zv
