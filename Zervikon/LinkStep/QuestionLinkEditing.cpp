/*
 * Works out what the link step can say and do about the selected question: its status, the project
 * left after its link is taken away, whether it may be marked missing, and which recognised range
 * is on offer. Status comes first, and removal starts from it and picks its branch by it. With a
 * reference document shown, status and removal look at that document alone; otherwise they look at
 * the selected student's pages. The functions read the project and window state as const, so a
 * removal comes back as a changed copy that the caller has to adopt.
 */
#include "Zervikon/LinkStep/QuestionLinkEditing.h"

#include "Zervikon/ProjectWindow/LinkStepNavigation.h"
#include "Zervikon/Linking/AssignmentLinkRemoval.h"
#include "Zervikon/Linking/ProjectLinking.h"
#include "Zervikon/ProjectWindow/WindowLookups.h"
#include "Zervikon/QuestionLayout/StudentQuestionPlacement.h"

#include <algorithm>

namespace zv::QuestionLinkEditing {

// Looks up the count through the window state, so state.referencePageCounts must be set before
// this or any function here that handles a reference document is called.
qint64 referencePageCount(const Project& project, const WindowState& state, InputKind kind)
{
    return state.referencePageCounts->pageCount(WindowLookups::referenceData(project, kind));
}

std::optional<LinkStatus> currentStatus(const Project& project, const WindowState& state)
{
    return currentStatus(LinkingValues(project), state);
}

// The order of the checks decides which status wins: a missing-work mark hides a linked range, and
// a linked range hides a proposed one.
std::optional<LinkStatus> currentStatus(const LinkingValues& linking, const WindowState& state)
{
    const Project& project = linking.project();
    const Question* q = WindowLookups::question(project, state);
    if (state.workStep != WorkStep::linking || !q)
        return std::nullopt;
    // Returns before any student is looked up, so a reference frame has a status even with no
    // student selected.
    if (state.assignmentReference) {
        const InputKind kind = *state.assignmentReference;
        const auto placement =
            WindowLookups::referencePlacement(project, state, *q, kind, referencePageCount(project, state, kind));
        if (!placement)
            return std::nullopt;
        return placement->proposed ? LinkStatus::proposed : LinkStatus::linked;
    }
    const Student* s = WindowLookups::student(project, state);
    if (!s)
        return std::nullopt;
    if (s->isMissingWork(q->number))
        return LinkStatus::notAttempted;
    const StudentQuestionPlacement placement =
        studentQuestionPlacement(project, *s, WindowLookups::gradingPages(linking, state));
    if (placement.linkedRange(q->number))
        return LinkStatus::linked;
    if (placement.proposedRange(q->number))
        return LinkStatus::proposed;
    return std::nullopt;
}

// Status is asked first, so outside the link step, or with nothing linked, proposed or marked, the
// result is empty and no project is copied.
std::optional<Removal> removingCurrentLink(const Project& project, const WindowState& state)
{
    const auto status = currentStatus(project, state);
    const Question* q = WindowLookups::question(project, state);
    if (!status || !q)
        return std::nullopt;
    Removal result{project, *status, std::nullopt};
    const auto index = WindowLookups::studentIndex(project, state);
    // The missing-work status arises only in the scan branch of currentStatus, so no reference
    // document is shown here. Only the mark is cleared and the student's pages are left alone.
    if (*status == LinkStatus::notAttempted && index) {
        result.project.students[*index].clearMissingWork(q->number);
        return result;
    }
    if (state.assignmentReference) {
        const InputKind kind = *state.assignmentReference;
        const qint64 count = referencePageCount(project, state, kind);
        // Gathers each page the question may be tied to: its saved parts, the recognised sections
        // and its reference page. Being a set, it names a page once: parts on 2 and 3, a section
        // on 3 and reference page 2 give just 2 and 3.
        QSet<qint64> pages;
        for (const ReferenceFragment& part : q->savedReferenceParts(kind, count))
            pages.insert(part.page);
        const auto& sections = kind == InputKind::solution ? state.solutionSections : state.exerciseSections;
        for (const ReferenceLocation& location : sections.value(q->number))
            pages.insert(location.pageIndex);
        if (const auto page = q->referencePage(kind))
            pages.insert(*page);
        // A QSet has no dependable order, so the pages are sorted to make the removals run in the
        // same order each time.
        QList<qint64> ordered(pages.cbegin(), pages.cend());
        std::sort(ordered.begin(), ordered.end());
        bool changed = false;
        // Pages outside the document are skipped. The removal call stands left of the || so that
        // it runs for each remaining page; with changed on the left, short-circuiting would stop
        // the removals after the first success.
        for (const qint64 page : ordered)
            if (page >= 0 && page < count)
                changed = AssignmentLinkRemoval::removeReferenceQuestions(page, kind, result.project, q->number) || changed;
        if (!changed)
            return std::nullopt;
        result.reference = kind;
        return result;
    }
    const Student* s = WindowLookups::student(project, state);
    if (!s)
        return std::nullopt;
    // Covers all pages of the student, not just the one in view, so an answer running over several
    // pages is removed as a whole.
    if (!AssignmentLinkRemoval::removeQuestions(QSet<PageRef>(s->pages.cbegin(), s->pages.cend()), result.project,
                                                q->number))
        return std::nullopt;
    return result;
}

bool canMarkMissing(const Project& project, const WindowState& state)
{
    // Both identifiers are tested here because they are dereferenced in the last line; the lookups
    // that follow also refuse identifiers that match nothing in the project.
    if (state.workStep != WorkStep::linking || state.assignmentReference || !state.studentID || !state.questionNumber)
        return false;
    if (!WindowLookups::student(project, state) || !WindowLookups::question(project, state))
        return false;
    return canMarkQuestionMissing(project, *state.questionNumber, *state.studentID, true);
}

std::optional<ScanQuestionRange> activeQuestionProposal(const Project& project, const WindowState& state)
{
    return activeQuestionProposal(LinkingValues(project), state);
}

std::optional<ScanQuestionRange> activeQuestionProposal(const LinkingValues& linking, const WindowState& state)
{
    const Project& project = linking.project();
    // The page in view: the one scrolled to, else the target.
    const std::optional<PageRef> page = WindowLookups::currentPage(linking, state, {});
    // The test of page has to precede its dereference in the selection check. That check wants
    // exactly the page in view to be selected: with none, two or a different page selected there
    // is no active proposal.
    if (state.workStep != WorkStep::linking || state.assignmentReference || !page ||
        state.selectedScanPages != QSet<PageRef>{*page} || !state.questionNumber)
        return std::nullopt;
    const Student* s = WindowLookups::student(project, state);
    // The page in view can belong to someone other than the selected student; comparing the ids
    // keeps one student's proposal from being offered on another's page.
    const Student* owner = WindowLookups::owner(project, page);
    if (!s || !owner || owner->id != s->id || s->isMissingWork(*state.questionNumber))
        return std::nullopt;
    // Uses the navigation pages around the page in view, whereas currentStatus uses the grading
    // pages, so the two answers rest on different page sets.
    const StudentQuestionPlacement placement =
        studentQuestionPlacement(project, *s, LinkStepNavigation::scanNavigationPages(linking, state, *page));
    if (placement.linkedRange(*state.questionNumber))
        return std::nullopt;
    return placement.proposedRange(*state.questionNumber);
}

} // namespace zv::QuestionLinkEditing
