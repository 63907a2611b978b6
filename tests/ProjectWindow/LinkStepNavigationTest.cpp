/*
 * Checks which scan page the link step shows and how the window state recovers when that page is
 * gone. scanNavigationPages gives the pages that can be browsed and assignmentPage the page for a
 * question; both results are checked directly. repairScanSelection and
 * ensureAvailableLinkingDocument change the WindowState they are given, so those tests look at its
 * fields afterwards.
 */
#include "Zervikon/ProjectWindow/LinkStepNavigation.h"
#include "tests/support/WindowFixtures.h"

#include <gtest/gtest.h>

using namespace zv;

TEST(LinkStepNavigation, ScanPaneShowsTheOwnersPagesElseTheSetElseTheFile)
{
    test::WindowClass c = test::windowClass();
    WindowState state;
    state.workStep = WorkStep::linking;
    // Anna's pages in set order, although stored as 1, 0.
    EXPECT_EQ(LinkStepNavigation::scanNavigationPages(c.project, state, c.page(1)), (QList<PageRef>{c.page(0), c.page(1)}));
    // The unassigned set [4, 5].
    EXPECT_EQ(LinkStepNavigation::scanNavigationPages(c.project, state, c.page(5)), (QList<PageRef>{c.page(4), c.page(5)}));
    // Several selected pages count only in the assign step.
    state.selectedScanPages = {c.page(2), c.page(5)};
    EXPECT_EQ(LinkStepNavigation::scanNavigationPages(c.project, state, c.page(5)).size(), 2);
    state.workStep = WorkStep::assignment;
    // The selection is a set without an order, so the page order of the result has to come from
    // the project.
    EXPECT_EQ(LinkStepNavigation::scanNavigationPages(c.project, state, c.page(5)), (QList<PageRef>{c.page(2), c.page(5)}));
    // A page of no file shows nothing.
    state.selectedScanPages.clear();
    // The random id belongs to no scan, so there is no owner, set or file to fall back on.
    EXPECT_TRUE(LinkStepNavigation::scanNavigationPages(c.project, state, PageRef{QUuid::createUuid(), 0}).isEmpty());
}

TEST(LinkStepNavigation, AQuestionWithoutRegionKeepsThePageInView)
{
    test::WindowClass c = test::windowClass();
    WindowState state;
    state.workStep = WorkStep::linking;
    const QList<PageRef> all = c.project.allPages();
    // Both iterators must come from one list, which is why the pages are first kept in a variable.
    const QSet<PageRef> available(all.cbegin(), all.cend());
    const Student& anna = c.pupil(test::WindowClass::anna);
    // Question 1 is linked on page 1: the pane goes there.
    auto target = LinkStepNavigation::assignmentPage(c.project, state, anna, "1", available);
    // The link on page 1 decides, not Anna's first page, which is page 0.
    EXPECT_EQ(target.page, c.page(1));
    EXPECT_TRUE(target.shouldNavigate);
    // Nothing linked: the page in view stays when it is Anna's, else her first page.
    state.scanPage = c.page(1);
    target = LinkStepNavigation::assignmentPage(c.project, state, anna, "2a", available);
    EXPECT_EQ(target.page, c.page(1));
    // The page is already in view, so navigating again would move the pane for nothing.
    EXPECT_FALSE(target.shouldNavigate);
    state.scanPage = c.page(4);
    target = LinkStepNavigation::assignmentPage(c.project, state, anna, "2a", available);
    // Page 4 isn't Anna's, so the pane falls back on page 0, the first in set order although page
    // 1 is stored before it.
    EXPECT_EQ(target.page, c.page(0));
    EXPECT_TRUE(target.shouldNavigate);
}

TEST(LinkStepNavigation, RemovedPagesAreReplacedByTheNearestRemainingPage)
{
    // An expected value without a page means that no page remains.
    const struct {
        const char* name;
        QList<qint64> removed;
        qint64 current;
        QList<qint64> selected;
        std::optional<qint64> expected;
    } cases[] = {
        {"next page of the old list", {2}, 2, {}, 3},
        {"restricted to the remaining selection", {2}, 2, {2, 5}, 5},
        {"the nearest earlier one at the end", {5}, 5, {}, 4},
        {"nothing left", {0, 1, 2, 3, 4, 5}, 3, {}, std::nullopt},
    };
    for (const auto& row : cases) {
        test::WindowClass c = test::windowClass();
        // Must be taken before the removal: the old list is where the place of the removed page
        // can still be found, and with it its nearest neighbour.
        const QList<PageRef> before = c.project.allPages();
        WindowState state;
        state.workStep = WorkStep::linking;
        state.scanPage = c.page(row.current);
        for (const qint64 s : row.selected)
            state.selectedScanPages.insert(c.page(s));
        // Without a selection of its own, a row selects the current page. In the row with 2 and 5
        // selected, 5 remains and wins, although page 3 is nearer.
        if (row.selected.isEmpty())
            state.selectedScanPages = {c.page(row.current)};
        state.visibleScanPage = c.page(row.current);
        QSet<qint64> gone(row.removed.cbegin(), row.removed.cend());
        ScanFile& scan = c.project.scans.first();
        // Removing marks the index and doesn't renumber the rest, so page 3 keeps its index when
        // page 2 goes.
        scan.removedPageIndices = gone;
        // Kept to see that the repair gives a new id, also when no page is left.
        const QUuid navigation = state.scanNavigationID;
        LinkStepNavigation::repairScanSelection(state, c.project, before, c.page(row.current));
        const std::optional<PageRef> expected =
            row.expected ? std::optional(c.page(*row.expected)) : std::nullopt;
        EXPECT_EQ(state.scanPage, expected) << row.name;
        EXPECT_FALSE(state.visibleScanPage) << row.name << ": the view navigates again";
        EXPECT_NE(state.scanNavigationID, navigation) << row.name;
        for (const qint64 r : row.removed)
            EXPECT_FALSE(state.selectedScanPages.contains(c.page(r))) << row.name;
        if (expected) {
            EXPECT_TRUE(state.selectedScanPages.contains(*expected)) << row.name;
        }
    }
}

TEST(LinkStepNavigation, WithoutScanPagesTheSolutionIsShownElseTheExercise)
{
    test::WindowClass c = test::windowClass();
    // The pupils' pages must go as well, since they refer to the scans cleared here.
    c.project.scans.clear();
    for (Student& s : c.project.students)
        s.setPages({});
    c.project.exercise = QByteArray("%PDF-1.4 exercise");
    WindowState state;
    state.workStep = WorkStep::linking;
    LinkStepNavigation::ensureAvailableLinkingDocument(state, c.project, {});
    EXPECT_EQ(state.assignmentReference, InputKind::exercise);
    c.project.solution = QByteArray("%PDF-1.4 solution");
    // Cleared so that the second call starts without a chosen document, as the first did. Now both
    // documents exist, and the solution wins from its first page.
    state.assignmentReference.reset();
    LinkStepNavigation::ensureAvailableLinkingDocument(state, c.project, {});
    EXPECT_EQ(state.assignmentReference, InputKind::solution);
    EXPECT_EQ(state.solutionPage, 0);
}
