/*
 * Decides where a question's frame may go on a reference document and computes the project that
 * results from placing, editing or removing it. A drop is resolved to a question number and a
 * region, then appended joins its rectangles to the saved parts and linking stores a frame in a
 * project copy. Later changes start from a Guide, a snapshot of the frame, which removingPart and
 * editing compare with the current project. Pages are zero-based and checked against a page count
 * passed in by the caller. An empty optional means refused or unchanged, so the caller keeps the
 * project it has.
 */
#include "Zervikon/LinkStep/ReferenceFrames.h"

#include "Zervikon/Linking/AssignmentLinkRemoval.h"
#include "Zervikon/ProjectWindow/WindowLookups.h"

#include <algorithm>

namespace zv::ReferenceFrames {
namespace {

// Gives an index instead of a pointer because callers use the same position in both the project
// and its copy. Returns -1 when no question has the id.
qsizetype referenceQuestionIndex(const Project& project, const QUuid& id)
{
    for (qsizetype i = 0; i < project.questions.size(); ++i)
        if (project.questions[i].id == id)
            return i;
    return -1;
}

// The pointer leads into the given project's list, so it is valid only while that project lives
// and its questions are not altered. With duplicate numbers the first match wins.
const Question* referenceQuestionNamed(const Project& project, const QString& number)
{
    for (const Question& q : project.questions)
        if (q.number == number)
            return &q;
    return nullptr;
}

// Takes pages out of the question's suppressed set for this document. With no set stored there is
// nothing to lift, and none is created.
void liftReferenceSuppression(Question& question, InputKind kind, const QList<qint64>& pages)
{
    auto& suppressed = kind == InputKind::solution ? question.suppressedSolutionPages : question.suppressedExercisePages;
    if (!suppressed)
        return;
    for (const qint64 page : pages)
        suppressed->remove(page);
}

} // namespace

bool showsComparisonPane(const WindowState& state)
{
    switch (state.workStep) {
    case WorkStep::marking: return state.markingPDFSplit;
    // In the link step a chosen reference document takes the place of the scans, so even with the
    // split switched on there is no pane beside them.
    case WorkStep::linking: return state.linkingPDFSplit && !state.assignmentReference;
    default: return false;
    }
}

// A student's question fits either document, so kind is not compared for it; a reference question
// is accepted only on the document it came from.
std::optional<QString> questionNumber(const Project& project, const AssignmentDragItem& item, InputKind kind)
{
    if (item.kind == AssignmentDragItem::Kind::studentQuestion) {
        for (const Student& s : project.students)
            if (s.id == item.studentID)
                return item.number;
        return std::nullopt;
    }
    if (item.kind == AssignmentDragItem::Kind::referenceQuestion && item.referenceKind == kind)
        return item.number;
    return std::nullopt;
}

bool canPlace(const Project& project, const WindowState& state, InputKind kind, const Question& question,
              qint64 pageCount)
{
    switch (state.workStep) {
    case WorkStep::linking:
        return state.assignmentReference == kind || showsComparisonPane(state);
    case WorkStep::marking:
        // Any placement found blocks the drop, whether it is saved or merely proposed.
        return !WindowLookups::referencePlacement(project, state, question, kind, pageCount);
    default: return false;
    }
}

QRectF dropRegion(const WindowState& state, InputKind kind, const Question& question, qint64 page, QPointF at,
                  const QList<QRectF>& boxes)
{
    if (!question.referencePage(kind)) {
        // The grown bounds serve only the hit test; the original bounds are returned. For a
        // heading at x 0.10 to 0.40 and y 0.20 to 0.25, the hit area is x 0.075 to 0.425 and y
        // 0.185 to 0.265, so a drop at (0.08, 0.19) still takes the heading. The first match wins.
        const auto& sections = kind == InputKind::solution ? state.solutionSections : state.exerciseSections;
        for (const ReferenceLocation& location : sections.value(question.number))
            if (location.pageIndex == page && location.bounds.adjusted(-0.025, -0.015, 0.025, 0.015).contains(at))
                return location.bounds;
    }
    return AssignmentDropGeometry::region(at, boxes, AssignmentDropKind::question);
}

bool fullWidth(const Project& project, const WindowState& state, const AssignmentDragItem& item, InputKind kind,
               qint64 pageCount)
{
    const auto number = questionNumber(project, item, kind);
    const Question* q = number ? referenceQuestionNamed(project, *number) : nullptr;
    if (!q)
        return true;
    const auto placement = WindowLookups::referencePlacement(project, state, *q, kind, pageCount);
    // False only for a saved placement; a proposed one, or none at all, gives full width.
    return !(placement && !placement->proposed);
}

std::optional<Frame> appended(const Project& project, const AssignmentDropPlacement<int>& placement,
                              const QUuid& questionID, InputKind kind, qint64 pageCount)
{
    if (!placement.fragments.contains(placement.start))
        return std::nullopt;
    // Checks each page of the placement, including those without a rectangle, so one page outside
    // the document refuses the whole drop.
    for (const int page : placement.orderedPages)
        if (page < 0 || page >= pageCount)
            return std::nullopt;
    const qsizetype index = referenceQuestionIndex(project, questionID);
    if (index < 0)
        return std::nullopt;
    const QList<ReferenceFragment> existing = project.questions[index].savedReferenceParts(kind, pageCount);
    QList<ReferenceFragment> added;
    // Follows orderedPages so that the new parts are in the placement's page order. Pages without
    // a rectangle are passed over, as are parts that clipping leaves empty.
    for (const int page : placement.orderedPages)
        if (placement.fragments.contains(page))
            if (const auto part = ReferenceFragment{page, placement.fragments.value(page)}.clippedToPage())
                added.append(*part);
    if (added.isEmpty())
        return std::nullopt;
    Frame frame;
    // Existing parts keep the lead. With a saved part on page 4 and a drop on page 2, the
    // reference page is 4 and the parts run 4, 2; only a question without saved parts takes its
    // page from the drop.
    frame.page = existing.isEmpty() ? added.first().page : existing.first().page;
    frame.parts = existing + added;
    return frame;
}

std::optional<Project> linking(const Project& project, qint64 page, const QUuid& questionID, InputKind kind,
                               const QList<ReferenceFragment>& parts, qint64 pageCount)
{
    const qsizetype index = referenceQuestionIndex(project, questionID);
    if (index < 0 || page < 0 || page >= pageCount)
        return std::nullopt;
    // A part outside the document or with nothing left after clipping is dropped by itself; the
    // link is refused only when no part remains.
    QList<ReferenceFragment> kept;
    for (const ReferenceFragment& part : parts)
        if (part.page >= 0 && part.page < pageCount)
            if (const auto clipped = part.clippedToPage())
                kept.append(*clipped);
    if (kept.isEmpty())
        return std::nullopt;
    Project changed = project;
    Question& q = changed.questions[index];
    q.setReferencePage(page, kind);
    q.setReferenceParts(kept, kind, Question::ReferenceFrameOrigin::manual);
    // The reference page is listed separately because it need not hold any of the kept parts, yet
    // its suppression has to be lifted too.
    QList<qint64> pages{page};
    for (const ReferenceFragment& part : kept)
        pages.append(part.page);
    liftReferenceSuppression(q, kind, pages);
    return changed;
}

std::optional<Change> removingPart(const Project& project, const Guide& guide, qint64 index, qint64 pageCount)
{
    if (index < 0 || index >= guide.parts.size())
        return std::nullopt;
    const qint64 page = guide.parts[index].page;
    const qsizetype q = referenceQuestionIndex(project, guide.questionID);
    Change change{project, GradingSoundCue::markRemoved};
    // With other parts left, the frame is rewritten without this one. A single part, or a question
    // no longer in the project, goes on to the removal by page and number below.
    if (guide.parts.size() > 1 && q >= 0) {
        QList<ReferenceFragment> remaining = guide.parts;
        remaining.removeAt(index);
        Question& question = change.project.questions[q];
        const bool stillOnPage = std::any_of(remaining.cbegin(), remaining.cend(),
                                             [&](const ReferenceFragment& f) { return f.page == page; });
        const auto referencePage = question.referencePage(guide.kind);
        // The reference page moves only when the removed part was the last on its page. A saved
        // frame then moves it if it pointed at that page: parts on 2 and 3 with reference page 2,
        // minus the first, give page 3. A proposal sets it only where none exists yet.
        if (!stillOnPage && (guide.proposed ? !referencePage : referencePage == page))
            question.setReferencePage(remaining.first().page, guide.kind);
        // Storing the rest as manual turns a proposal into a saved frame, even though the user
        // only removed a part of it.
        question.setReferenceParts(remaining, guide.kind, Question::ReferenceFrameOrigin::manual);
        if (change.project.questions[q] == project.questions[q])
            return std::nullopt;
        return change;
    }
    if (page < 0 || page >= pageCount ||
        !AssignmentLinkRemoval::removeReferenceQuestions(page, guide.kind, change.project, guide.number))
        return std::nullopt;
    return change;
}

std::optional<Change> editing(const Project& project, const Guide& guide, const QList<ReferenceFragment>& parts,
                              qint64 pageCount)
{
    const qsizetype index = referenceQuestionIndex(project, guide.questionID);
    // Guards against a stale guide: if the reference page has changed since the guide was built,
    // its parts may no longer describe the stored frame, and writing them back would overwrite the
    // newer one.
    if (index < 0 || project.questions[index].referencePage(guide.kind) != guide.referencePage)
        return std::nullopt;
    // Compares the number of parts only, so moving or resizing a part of a saved frame makes no
    // sound.
    const auto countSound = [&]() -> std::optional<GradingSoundCue> {
        if (parts.size() > guide.parts.size())
            return GradingSoundCue::markPlaced;
        if (parts.size() < guide.parts.size())
            return GradingSoundCue::markRemoved;
        return std::nullopt;
    };
    // Confirming a proposal goes through linking, which clips the parts and sets the reference
    // page. Equal counts count as placed here: going from 2 parts to 2 sounds markPlaced, from 2
    // to 1 markRemoved.
    if (guide.proposed && !parts.isEmpty()) {
        auto linked = linking(project, parts.first().page, guide.questionID, guide.kind, parts, pageCount);
        if (!linked)
            return std::nullopt;
        return Change{*linked, parts.size() < guide.parts.size() ? GradingSoundCue::markRemoved
                                                                  : GradingSoundCue::markPlaced};
    }
    Change change{project, countSound()};
    Question& q = change.project.questions[index];
    // Leaves the reference page alone while the first part stays on its page, since that page may
    // differ from the first part's. An empty list does not touch it either.
    if (!parts.isEmpty() && (guide.parts.isEmpty() || parts.first().page != guide.parts.first().page))
        q.setReferencePage(parts.first().page, guide.kind);
    q.setReferenceParts(parts, guide.kind, Question::ReferenceFrameOrigin::manual);
    // Collects only pages the guide had no part on, so suppression is lifted where the edit
    // brought the frame in; going from pages 1, 2 to 2, 3 lifts page 3 alone.
    QList<qint64> fresh;
    for (const ReferenceFragment& part : parts)
        if (std::none_of(guide.parts.cbegin(), guide.parts.cend(),
                         [&](const ReferenceFragment& old) { return old.page == part.page; }))
            fresh.append(part.page);
    liftReferenceSuppression(q, guide.kind, fresh);
    // Compares the whole question, so an edit that ends where it began yields no change and no
    // sound.
    if (change.project.questions[index] == project.questions[index])
        return std::nullopt;
    return change;
}

} // namespace zv::ReferenceFrames
