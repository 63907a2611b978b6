/*
 * Decides which scan pages belong in view and moves the window state along when a question is
 * picked, the pane scrolls or pages disappear. The project is only read; the changes go into the
 * `WindowState` passed in. Picking a student's question asks `assignmentPage` for the target and
 * then updates selection, anchor and scan page together. Scroll reports are checked against
 * `scanNavigationPages` before they count. `repairScanSelection` needs the page list from before
 * the removal, so the caller must take it in advance.
 */
#include "Zervikon/ProjectWindow/LinkStepNavigation.h"

#include "Zervikon/Linking/LinkingValues.h"
#include "Zervikon/Linking/ManualLinkingSets.h"
#include "Zervikon/ProjectWindow/WindowLookups.h"
#include "Zervikon/ProjectWindow/WorkspacePosition.h"
#include "Zervikon/QuestionLayout/StudentQuestionPlacement.h"

#include <algorithm>

namespace zv::LinkStepNavigation {

QList<PageRef> scanNavigationPages(const Project& project, const WindowState& state, const PageRef& page)
{
    return scanNavigationPages(LinkingValues(project), state, page);
}

QList<PageRef> scanNavigationPages(const LinkingValues& linking, const WindowState& state, const PageRef& page)
{
    const Project& project = linking.project();
    if (state.workStep != WorkStep::assignment && state.workStep != WorkStep::linking)
        return WindowLookups::gradingPages(linking, state);
    const QList<QList<PageRef>> sets = linking.groups();
    // Filters the sets instead of listing `keep`, because a `QSet` has no useful order. A page
    // that is in no set drops out.
    const auto flattenedWithin = [&](const QSet<PageRef>& keep) {
        QList<PageRef> result;
        for (const QList<PageRef>& set : sets)
            for (const PageRef& p : set)
                if (keep.contains(p))
                    result.append(p);
        return result;
    };
    // The linking step skips this rule, so several selected pages don't narrow its pane.
    if (state.workStep != WorkStep::linking && state.selectedScanPages.size() > 1)
        return flattenedWithin(state.selectedScanPages);
    if (const Student* owner = WindowLookups::owner(project, page))
        return flattenedWithin(QSet<PageRef>(owner->pages.cbegin(), owner->pages.cend()));
    for (const QList<PageRef>& set : sets)
        if (set.size() > 1 && set.contains(page))
            return set;
    for (const ScanFile& scan : project.scans)
        if (scan.id == page.scanID)
            return scan.pages();
    // Reached when the page's scan is not in the project.
    return {};
}

QuestionPage assignmentPage(const Project& project, const WindowState& state, const Student& student,
                            const QString& number, const QSet<PageRef>& available)
{
    // Keeps pages that are both available and the student's own, in scan order rather than in the
    // order of `student.pages`.
    const QSet<PageRef> own(student.pages.cbegin(), student.pages.cend());
    QList<PageRef> pages;
    for (const PageRef& p : WindowLookups::orderedScanPages(project))
        if (available.contains(p) && own.contains(p))
            pages.append(p);
    const StudentQuestionPlacement placement = studentQuestionPlacement(project, student, pages);
    // A linked range wins; a proposed one is used only when there is no link.
    auto range = placement.linkedRange(number);
    if (!range)
        range = placement.proposedRange(number);
    if (range) {
        // A range without parts has no page to show, yet still asks for navigation, so the caller
        // clears the scan page.
        if (range->parts.isEmpty())
            return {std::nullopt, true};
        return {range->parts.first().page, true};
    }
    // While a reference document is shown the scan page is not in view, so it can't be kept and
    // the student's first page is used.
    if (!state.assignmentReference && state.scanPage && pages.contains(*state.scanPage))
        return {state.scanPage, false};
    return {pages.isEmpty() ? std::nullopt : std::optional(pages.first()), true};
}

void selectQuestion(WindowState& state, const LinkingValues& linking, const AssignmentQuestionRow& row)
{
    const Project& p = linking.project();
    if (const auto* r = std::get_if<ReferenceQuestionRow>(&row)) {
        // Must be read before the next line overwrites the old reference.
        const bool shown = state.assignmentReference == r->kind;
        state.assignmentReference = r->kind;
        state.questionNumber = r->questionNumber;
        if (shown) {
            const auto q = std::find_if(p.questions.cbegin(), p.questions.cend(),
                                        [&](const Question& x) { return x.number == r->questionNumber; });
            const qint64 pages = state.referencePageCounts->pageCount(WindowLookups::referenceData(p, r->kind));
            // The document is already open and has no frame for this question, so its page stays
            // where it is. The question number has been updated by then.
            if (q == p.questions.cend() || !WindowLookups::referencePlacement(p, state, *q, r->kind, pages))
                return;
        }
        state.restoredReferencePages.remove(r->kind);
        WorkspacePosition::restoreReferencePage(state, p, std::nullopt);
        // A fresh id makes each pick a new navigation, even when the same question is picked
        // twice.
        state.referenceLinkNavigationID = QUuid::createUuid();
        return;
    }
    const auto& s = std::get<StudentQuestionRow>(row);
    const auto student = std::find_if(p.students.cbegin(), p.students.cend(), [&](const Student& x) { return x.id == s.studentID; });
    // An unknown student leaves the whole state as it was.
    if (student == p.students.cend())
        return;
    const QList<PageRef> ordered = WindowLookups::orderedScanPages(linking);
    // Computed before any field changes, because `assignmentPage` reads the current reference and
    // scan page. Resetting the reference first would make a hidden scan page look as if it were in
    // view.
    const QuestionPage target =
        assignmentPage(p, state, *student, s.questionNumber, QSet<PageRef>(ordered.cbegin(), ordered.cend()));
    state.assignmentReference.reset();
    state.studentID = s.studentID;
    state.questionNumber = s.questionNumber;
    state.selectedScanPages = target.page ? QSet<PageRef>{*target.page} : QSet<PageRef>();
    state.scanRangeAnchor = target.page;
    // Without navigation the target already equals `scanPage`, so the pane keeps its scroll
    // position.
    if (target.shouldNavigate) {
        state.scanPage = target.page;
        WorkspacePosition::resetScanNavigation(state);
    }
    WorkspacePosition::restoreReferencePage(state, p, std::nullopt);
}

bool followVisibleScanPage(WindowState& state, const LinkingValues& linking, const PageRef& page,
                           const std::optional<PageRef>& target, const QUuid& navigation)
{
    // The report counts only if both its navigation id and its target still match the current
    // state.
    if (!target || navigation != state.scanNavigationID || target != WindowLookups::scanTargetPage(linking, state, {}))
        return false;
    if (!scanNavigationPages(linking, state, *target).contains(page) || WindowLookups::currentPage(linking, state, {}) == page)
        return false;
    // `scanPage` and the navigation id stay untouched: scrolling changes the page in view without
    // starting a navigation.
    state.visibleScanPage = page;
    if ((state.workStep == WorkStep::assignment || state.workStep == WorkStep::linking) &&
        state.selectedScanPages.size() <= 1) {
        state.selectedScanPages = {page};
        state.scanRangeAnchor = page;
    }
    return true;
}

void repairScanSelection(WindowState& state, const Project& project, const QList<PageRef>& before,
                         const std::optional<PageRef>& current)
{
    const QList<PageRef> all = project.allPages();
    const QSet<PageRef> remaining(all.cbegin(), all.cend());
    QSet<PageRef> removed;
    for (const PageRef& p : before)
        if (!remaining.contains(p))
            removed.insert(p);
    if (removed.isEmpty())
        return;
    // Done first, so that the search below sees only the surviving selection.
    state.selectedScanPages.subtract(removed);
    if (current && removed.contains(*current)) {
        // While part of the selection survives, the replacement must come from it.
        const auto qualifies = [&](const PageRef& p) {
            return !removed.contains(p) && (state.selectedScanPages.isEmpty() || state.selectedScanPages.contains(p));
        };
        std::optional<PageRef> replacement;
        const qsizetype from = std::max<qsizetype>(before.indexOf(*current), 0);
        // With pages A B C D, B current and B and C removed, this finds D. If C and D are removed
        // with C current, it finds nothing and the loop below, running back from the end, finds B.
        for (qsizetype i = from; i < before.size() && !replacement; ++i)
            if (qualifies(before[i]))
                replacement = before[i];
        for (qsizetype i = before.size() - 1; i >= 0 && !replacement; --i)
            if (qualifies(before[i]))
                replacement = before[i];
        state.scanPage = replacement;
        // A replacement page never leaves the selection empty.
        if (state.scanPage && state.selectedScanPages.isEmpty())
            state.selectedScanPages = {*state.scanPage};
    } else if (state.scanPage && removed.contains(*state.scanPage)) {
        state.scanPage = current;
    }
    if (state.gradingScanPage && removed.contains(*state.gradingScanPage))
        state.gradingScanPage.reset();
    // Comes after `scanPage` is settled, since it copies the repaired value.
    if (state.visibleScanPage && removed.contains(*state.visibleScanPage))
        state.visibleScanPage = state.scanPage;
    WorkspacePosition::resetScanNavigation(state);
}

void ensureAvailableLinkingDocument(WindowState& state, const Project& project, const PDFViewMap& views)
{
    // Runs first because the test below depends on the selection it leaves.
    WorkspacePosition::restoreSelection(state, project, views);
    if (state.assignmentReference || state.scanPage)
        return;
    // The order gives the solution priority. With neither document present, the state stays as
    // restored.
    for (const InputKind kind : {InputKind::solution, InputKind::exercise}) {
        if (!WindowLookups::referenceData(project, kind))
            continue;
        state.assignmentReference = kind;
        (kind == InputKind::solution ? state.solutionPage : state.exercisePage) = 0;
        state.referenceVisiblePages.remove(kind);
        state.restoredReferencePages.remove(kind);
        state.referenceLinkNavigationID = QUuid::createUuid();
        return;
    }
}

} // namespace zv::LinkStepNavigation
