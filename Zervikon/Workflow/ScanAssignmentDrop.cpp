/*
 * Decides where a dragged student or question may land on the scan pages, and works out the
 * project that results. region and fullWidth answer for a drag at a given point, onPages turns a
 * placement by page index into one by page, and apply checks that placement and hands it to the
 * student or the question path. editQuestionFrame handles later changes to a question's frame. The
 * given project is never modified: a success returns a changed copy, and nullopt means there is
 * nothing to apply.
 */
#include "Zervikon/Workflow/ScanAssignmentDrop.h"

#include "Zervikon/ExamPaper/ExamPaperAnnotations.h"
#include "Zervikon/Linking/AssignmentLinkRemoval.h"
#include "Zervikon/Linking/BookletSupport.h"
#include "Zervikon/Linking/ProjectFramePlacement.h"
#include "Zervikon/ProjectWindow/WindowLookups.h"
#include "Zervikon/QuestionLayout/StudentQuestionLocations.h"
#include "Zervikon/QuestionLayout/StudentQuestionPlacement.h"
#include "Zervikon/Workflow/WorkflowActions.h"

#include <algorithm>

namespace zv::ScanAssignment {
namespace {

// Returns -1 for an unknown student, which callers test before indexing. The index also fits a
// copy of the project, since copying keeps the order of the students.
qsizetype indexOf(const Project& project, const QUuid& id)
{
    for (qsizetype i = 0; i < project.students.size(); ++i)
        if (project.students[i].id == id)
            return i;
    return -1;
}

// The order comes from the project's scans and not from student.pages: pages stored as p5, p2 come
// back as p2, p5. A page that is not among the ordered scan pages drops out.
QList<PageRef> orderedPagesOf(const Project& project, const Student& student)
{
    const QSet<PageRef> own(student.pages.cbegin(), student.pages.cend());
    QList<PageRef> result;
    for (const PageRef& p : WindowLookups::orderedScanPages(project))
        if (own.contains(p))
            result.append(p);
    return result;
}

// Derived from the whole placement of the student's questions on the ordered pages; nullopt when
// the question has no linked range there.
std::optional<ScanQuestionRange> currentRange(const Project& project, const Student& student, const QString& number)
{
    return studentQuestionPlacement(project, student, orderedPagesOf(project, student)).linkedRange(number);
}

// The name field of the page's header as the scan pane shows it, a loose sheet's front with its
// default frames included, so a drop on the shown frame stores that frame.
std::optional<QRectF> nameHeader(const Project& project, const PageRef& page)
{
    const std::optional<ExamPaperHeader> header = ExamPaperAnnotations::header(page, project);
    // nullopt covers both a page without a header and a header without a name field.
    return header ? header->name : std::nullopt;
}

bool validPlacement(const Project& project, const WindowState& state, const AssignmentDropPlacement<PageRef>& placement)
{
    // Marking accepts a drop in any case; assignment and linking do so only while no
    // assignmentReference is set. Which kind of item fits which step is decided later, in
    // applyQuestion and applyStudent.
    const bool step = state.workStep == WorkStep::marking ||
                      ((state.workStep == WorkStep::assignment || state.workStep == WorkStep::linking) &&
                       !state.assignmentReference);
    // The start page must have a fragment of its own, because applyStudent takes its name region
    // from it.
    if (!step || placement.fragments.isEmpty() || !placement.fragments.contains(placement.start))
        return false;
    const QList<PageRef> all = project.allPages();
    const QSet<PageRef> known(all.cbegin(), all.cend());
    // Every page must still belong to the project, so a placement made for pages that are gone is
    // refused whole.
    return std::all_of(placement.fragments.keyBegin(), placement.fragments.keyEnd(),
                       [&](const PageRef& p) { return known.contains(p); }) &&
           std::all_of(placement.orderedPages.cbegin(), placement.orderedPages.cend(),
                       [&](const PageRef& p) { return known.contains(p); });
}

std::optional<Applied> applyQuestion(const Project& project, const WindowState& state, const AssignmentDragItem& item,
                                     const AssignmentDropPlacement<PageRef>& placement)
{
    // In marking, the question must belong to the student being marked. In every other step only
    // linking will do, so a question dropped in the assignment step is refused here although
    // validPlacement let it through.
    if (state.workStep == WorkStep::marking ? state.studentID != item.studentID : state.workStep != WorkStep::linking)
        return std::nullopt;
    const qsizetype index = indexOf(project, item.studentID);
    const auto question = std::find_if(project.questions.cbegin(), project.questions.cend(),
                                       [&](const Question& q) { return q.number == item.number; });
    if (index < 0 || question == project.questions.cend())
        return std::nullopt;
    const QList<PageRef> pages = orderedPagesOf(project, project.students[index]);
    const QSet<PageRef> own(pages.cbegin(), pages.cend());
    // One page outside the student's own scans refuses the whole drop; the fragments on the other
    // pages are not kept.
    if (!own.contains(placement.start) || !std::all_of(placement.fragments.keyBegin(), placement.fragments.keyEnd(),
                                                       [&](const PageRef& p) { return own.contains(p); }))
        return std::nullopt;
    // Fragments are taken in placement order, and an ordered page without a fragment is skipped.
    QList<ScanFragment> fresh;
    for (const PageRef& p : placement.orderedPages)
        if (const auto rect = placement.fragments.constFind(p); rect != placement.fragments.constEnd())
            fresh.append(ScanFragment{p, *rect});
    const auto range = ScanQuestionRange::fromParts(fresh, pages);
    if (!range || range->parts.isEmpty())
        return std::nullopt;
    const QString number = item.number;
    // Read from the unchanged project, before the copy gets a new page or override that would
    // alter the answer.
    const auto existing = currentRange(project, project.students[index], number);
    const QList<ScanFragment> before = existing ? existing->parts : QList<ScanFragment>();

    Applied result{project, item.studentID, number, std::nullopt};
    // The non-const access detaches the copy's list of students, so the original project keeps its
    // own data.
    Student& student = result.project.students[index];
    // A question without parts is linked for the first time and needs a page and an anchor. One
    // that already has parts keeps both, and the drop only adds to its frame.
    if (before.isEmpty()) {
        const ScanFragment& first = range->parts.first();
        student.questionPages.insert(number, first.page);
        const auto analysis = project.ocr.constFind(first.page);
        std::optional<QRectF> anchor;
        if (analysis != project.ocr.constEnd()) {
            // When the number was not recognised, value() gives an empty rectangle, which
            // intersects nothing, so the fallback below applies. A number found elsewhere on the
            // page, outside the dropped frame, is not used either.
            const auto found = StudentQuestionLocations::find(&*analysis, {number}, 0).value(number);
            if (found.intersects(first.bounds))
                anchor = found;
        }
        // The fallback is the frame's top left corner, at most 0.025 by 0.016 and never larger
        // than the frame: a frame of 0.5 by 0.01 gives an anchor of 0.025 by 0.01.
        if (!anchor)
            anchor = QRectF(first.bounds.topLeft(),
                            QSizeF(std::min(first.bounds.width(), 0.025), std::min(first.bounds.height(), 0.016)));
        if (!student.questionAnchors)
            student.questionAnchors.emplace();
        student.questionAnchors->insert(number, *anchor);
    }
    QuestionBoundaryOverride boundary;
    // The override holds the complete frame, so the earlier parts must be put in again or the
    // insert would lose them: two existing parts and one dropped part make three.
    boundary.parts = before + range->parts;
    if (!student.questionBoundaryOverrides)
        student.questionBoundaryOverrides.emplace();
    student.questionBoundaryOverrides->insert(number, boundary);
    student.clearMissingWork(number);
    // The question is taken off the suppressed list of each page it was just dropped on; other
    // pages and other questions keep their suppression.
    if (result.project.suppressedStudentQuestionPages)
        for (const ScanFragment& part : range->parts)
            if (auto found = result.project.suppressedStudentQuestionPages->find(part.page);
                found != result.project.suppressedStudentQuestionPages->end())
                found->remove(number);
    return result;
}

std::optional<Applied> applyStudent(const Project& project, const WindowState& state, const AssignmentDragItem& item,
                                    const AssignmentDropPlacement<PageRef>& placement, bool recognitionRunning,
                                    QString* failure)
{
    // A name goes on exactly one page, and students are not assigned while recognition is running.
    if (state.workStep != WorkStep::assignment || recognitionRunning || placement.fragments.size() != 1)
        return std::nullopt;
    // The drop hits one page, but the student gets the whole sheet that page belongs to.
    const QSet<PageRef> sheet = BookletSupport::linkingSheet(placement.start, project);
    if (sheet.isEmpty() || !canAssignSheet(project, sheet, item.studentID))
        return std::nullopt;
    // The set has no order, so the pages are collected in project order before they are assigned.
    QList<PageRef> pages;
    for (const PageRef& p : project.allPages())
        if (sheet.contains(p))
            pages.append(p);
    Applied result{project, item.studentID, std::nullopt, placement.start};
    // assignPages works on the copy; when it refuses, the copy is thrown away and the caller may
    // find the reason in failure.
    if (!WorkflowActions::assignPages(result.project, pages, item.studentID, failure))
        return std::nullopt;
    if (!result.project.manualNameRegions)
        result.project.manualNameRegions.emplace();
    // The dropped frame becomes the name region of the start page alone, while the suppression of
    // the name field is lifted on every page of the sheet.
    result.project.manualNameRegions->insert(placement.start, placement.fragments.value(placement.start));
    if (result.project.suppressedExamFields)
        for (const PageRef& p : pages)
            if (auto found = result.project.suppressedExamFields->find(p); found != result.project.suppressedExamFields->end())
                found->remove(ExamPaperField::name);
    return result;
}

} // namespace

// A sheet is blocked when another student has a page, a mark or a placed score on it. Marks and
// scores count even without the page: if student A has a mark on p4, the sheet p3 and p4 cannot go
// to B though neither is among A's pages. The student's own work never blocks.
bool canAssignSheet(const Project& project, const QSet<PageRef>& sheet, const QUuid& studentID)
{
    if (sheet.isEmpty() || indexOf(project, studentID) < 0)
        return false;
    const auto onSheet = [&](const PageRef& p) { return sheet.contains(p); };
    return std::none_of(project.students.cbegin(), project.students.cend(), [&](const Student& s) {
        if (s.id == studentID)
            return false;
        return std::any_of(s.pages.cbegin(), s.pages.cend(), onSheet) ||
               std::any_of(s.marks.cbegin(), s.marks.cend(), [&](const ErrorMark& m) { return onSheet(m.page); }) ||
               (s.scorePlacements && std::any_of(s.scorePlacements->cbegin(), s.scorePlacements->cend(),
                                                 [&](const ScorePlacement& placed) { return onSheet(placed.page); }));
    });
}

// Applies the step and ownership rules of the drop during the drag, so no frame is offered where
// those rules would refuse it. apply tests them again, and adds checks that are not made here,
// such as running recognition.
std::optional<QRectF> region(const Project& project, const WindowState& state, const AssignmentDragItem& item,
                             const PageRef& page, QPointF point, const QList<QRectF>& boxes)
{
    if (item.kind == AssignmentDragItem::Kind::student) {
        if (state.workStep != WorkStep::assignment || indexOf(project, item.studentID) < 0)
            return std::nullopt;
        const QSet<PageRef> sheet = BookletSupport::linkingSheet(page, project);
        if (sheet.isEmpty() || !canAssignSheet(project, sheet, item.studentID))
            return std::nullopt;
        // The existing name field is passed along so that the geometry can offer that frame; a
        // question has no such frame.
        return AssignmentDropGeometry::region(point, boxes, AssignmentDropKind::name, nameHeader(project, page));
    }
    if (item.kind == AssignmentDragItem::Kind::studentQuestion) {
        const bool allowed = state.workStep == WorkStep::linking ||
                             (state.workStep == WorkStep::marking && state.studentID == item.studentID);
        const qsizetype index = indexOf(project, item.studentID);
        if (!allowed || index < 0 || !project.students[index].pages.contains(page))
            return std::nullopt;
        return AssignmentDropGeometry::region(point, boxes, AssignmentDropKind::question);
    }
    return std::nullopt;
}

// False only for a question that already has a range. A student, an unknown student ID and a
// question not yet linked all give true.
bool fullWidth(const Project& project, const WindowState&, const AssignmentDragItem& item)
{
    if (item.kind != AssignmentDragItem::Kind::studentQuestion)
        return true;
    const qsizetype index = indexOf(project, item.studentID);
    if (index < 0)
        return true;
    const Student& student = project.students[index];
    // With neither a page nor an override the question counts as unlinked, and the student's
    // placement need not be built.
    if (!student.questionPages.contains(item.number) &&
        !(student.questionBoundaryOverrides && student.questionBoundaryOverrides->contains(item.number)))
        return true;
    return !currentRange(project, student, item.number).has_value();
}

std::optional<Applied> apply(const Project& project, const WindowState& state, const AssignmentDragItem& item,
                             const AssignmentDropPlacement<PageRef>& placement, bool recognitionRunning,
                             QString* failure)
{
    // Must come first: applyQuestion and applyStudent rely on the start fragment being there and
    // do not test it again.
    if (!validPlacement(project, state, placement))
        return std::nullopt;
    std::optional<Applied> result;
    if (item.kind == AssignmentDragItem::Kind::studentQuestion)
        result = applyQuestion(project, state, item, placement);
    else if (item.kind == AssignmentDragItem::Kind::student)
        result = applyStudent(project, state, item, placement, recognitionRunning, failure);
    return result;
}

std::optional<FrameEditResult> editQuestionFrame(const Project& project, const FrameEditContext& context,
                                                 const QuestionFragmentEdit& edit)
{
    const qsizetype index = indexOf(project, context.owner);
    if (index < 0)
        return std::nullopt;
    // nullopt here means that the edit cannot be applied to these parts.
    const auto parts = applyFragmentEdit(edit, context.range.parts, context.shownPages);
    if (!parts)
        return std::nullopt;
    const auto range = ScanQuestionRange::fromParts(*parts, context.shownPages);
    if (!range || range->parts.isEmpty()) {
        // Nothing of the frame is left: the question is no longer linked on these pages.
        FrameEditResult result{project, FrameEditResult::Sound::removed};
        const QSet<PageRef> pages(context.shownPages.cbegin(), context.shownPages.cend());
        bool changed = AssignmentLinkRemoval::removeQuestions(pages, result.project, context.question);
        Student& student = result.project.students[index];
        // The override is removed as well, even when links were already taken away; left behind,
        // it would still hold the old frame. If neither removal found anything, there is no change
        // to report.
        if (student.questionBoundaryOverrides && student.questionBoundaryOverrides->remove(context.question))
            changed = true;
        if (!changed)
            return std::nullopt;
        return result;
    }
    // An edit that ends where it began gives no result, so the caller does not get an identical
    // project as a change.
    if (range->parts == context.range.parts)
        return std::nullopt;
    QuestionBoundaryOverride boundary;
    boundary.parts = range->parts;
    // A move counts only when it has a destination on another page; shifting a fragment within its
    // page does not.
    const bool moved = std::holds_alternative<FragmentMove>(edit) && std::get<FragmentMove>(edit).destination &&
                       *std::get<FragmentMove>(edit).destination != std::get<FragmentMove>(edit).page;
    const bool fewer = range->parts.size() < context.range.parts.size();
    FrameEditResult result{project, FrameEditResult::Sound::none};
    // A proposed frame, a move to another page or a lost part can change which pages the question
    // is linked to, so the links are rebuilt. Any other edit only needs the new override stored.
    if (context.range.proposed || moved || fewer) {
        // Pages the frame has left: when it covered p2 and p3 and now covers p2, the link on p3 is
        // removed before the new parts are set.
        QSet<PageRef> removing;
        for (const PageRef& p : context.range.fragmentPages)
            if (!range->fragmentPages.contains(p))
                removing.insert(p);
        AssignmentLinkRemoval::removeQuestions(removing, result.project, context.question);
        try {
            ProjectFramePlacement::setStudentParts(range->parts, context.owner, context.question,
                                                   range->parts.first().page, result.project);
        } catch (const std::exception&) {
            // The links may already be partly changed, but only in the copy, which is dropped
            // here.
            return std::nullopt;
        }
        // A lost part takes precedence, so removing one from a proposed frame gives removed;
        // accepting a proposed frame without loss gives placed. A plain move between pages stays
        // at none.
        if (context.range.proposed || fewer)
            result.sound = fewer ? FrameEditResult::Sound::removed : FrameEditResult::Sound::placed;
        return result;
    }
    Student& student = result.project.students[index];
    if (!student.questionBoundaryOverrides)
        student.questionBoundaryOverrides.emplace();
    student.questionBoundaryOverrides->insert(context.question, boundary);
    // Going from one part to two gives placed; resizing a part keeps the count and gives none.
    if (range->parts.size() > context.range.parts.size())
        result.sound = FrameEditResult::Sound::placed;
    return result;
}

// Indexes refer to positions in pages: with pages p4, p5, p6, a start of 1 and order 1, 2 become
// start p5 and order p5, p6. One index out of range, or an ordered page without a fragment,
// refuses the whole placement. A fragment whose index is not in the order is left out.
std::optional<AssignmentDropPlacement<PageRef>> onPages(const AssignmentDropPlacement<int>& placed,
                                                        const QList<PageRef>& pages)
{
    if (placed.start < 0 || placed.start >= pages.size())
        return std::nullopt;
    QMap<PageRef, QRectF> fragments;
    QList<PageRef> ordered;
    for (const int index : placed.orderedPages) {
        if (index < 0 || index >= pages.size() || !placed.fragments.contains(index))
            return std::nullopt;
        fragments.insert(pages[index], placed.fragments.value(index));
        ordered.append(pages[index]);
    }
    return AssignmentDropPlacement<PageRef>(pages[placed.start], fragments, ordered);
}

} // namespace zv::ScanAssignment
