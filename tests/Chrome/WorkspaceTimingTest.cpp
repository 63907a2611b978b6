// The timed state machines of the chrome on a manual clock: the delayed step commit, the toolbar
// rows, the covered step transition and the completion card's fade.
#include "Zervikon/Chrome/MarkingCompletionEffect.h"
#include "Zervikon/Chrome/WorkspaceSelection.h"
#include "Zervikon/Chrome/WorkspaceToolbarRows.h"
#include "Zervikon/Chrome/WorkspaceTransition.h"
#include "tests/support/Fakes.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;
using namespace std::chrono_literals;

namespace WorkspaceTimingTest {

TEST(WorkspaceSelection, DelayedCommitAndReplacedPicks)
{
    // Time stands still until the test advances it, so a deadline can be checked to the
    // millisecond: one step short of it, then on it.
    ManualScheduler clock;
    WorkspaceSelection selection(clock);
    QList<WorkStep> applied;
    auto apply = [&](WorkStep s) { applied << s; };

    selection.afterToolbarEvent(WorkStep::linking, false, apply);
    // The toolbar shows the pick at once, while the step itself is applied only after the delay.
    EXPECT_EQ(selection.toolbarStep(), WorkStep::linking);
    clock.advance(100ms);
    selection.afterToolbarEvent(WorkStep::marking, false, apply);
    EXPECT_EQ(selection.toolbarStep(), WorkStep::marking);
    // The second pick restarts the 250 ms. The first commit would have come due 150 ms into this
    // advance, so the empty list also proves that it was dropped.
    clock.advance(249ms);
    EXPECT_TRUE(applied.isEmpty());
    clock.advance(1ms);
    EXPECT_EQ(applied, QList<WorkStep>{WorkStep::marking});
    EXPECT_FALSE(selection.hasPendingCommit());

    // Picking back the mounted step drops the commit.
    selection.afterToolbarEvent(WorkStep::analysis, false, apply);
    // Cancel does two things: it drops the waiting commit and sets the toolbar back to the given
    // step.
    selection.cancel(WorkStep::marking);
    clock.advance(1s);
    EXPECT_EQ(applied.size(), 1);
    EXPECT_EQ(selection.toolbarStep(), WorkStep::marking);

    // cancel to the step already shown notifies nobody.
    QSignalSpy spy(&selection, &WorkspaceSelection::toolbarStepChanged);
    selection.cancel(WorkStep::marking);
    EXPECT_EQ(spy.count(), 0);
}

TEST(WorkspaceSelection, ReduceMotionCommitsOnTheNextTurnAndReleaseDropsIt)
{
    ManualScheduler clock;
    QList<WorkStep> applied;
    {
        WorkspaceSelection selection(clock);
        selection.afterToolbarEvent(WorkStep::discussion, true, [&](WorkStep s) { applied << s; });
        EXPECT_TRUE(applied.isEmpty()); // never inside the call
        // No time passes here. The commit is already due but still goes through the scheduler, so
        // the caller finishes its own work before the step changes.
        clock.runDue();
        EXPECT_EQ(applied, QList<WorkStep>{WorkStep::discussion});
    }
    {
        auto selection = std::make_unique<WorkspaceSelection>(clock);
        selection->afterToolbarEvent(WorkStep::linking, false, [&](WorkStep s) { applied << s; });
        // The scheduler outlives the selection, so destroying the selection has to withdraw its
        // commit; otherwise the callback would run a second second later and the list would grow.
        selection.reset();
        clock.advance(1s);
        EXPECT_EQ(applied.size(), 1);
    }
}

TEST(WorkspaceToolbarRows, RetiredRowsKeepTheirWidthUntilReleased)
{
    ManualScheduler clock;
    int changes = 0;
    WorkspaceToolbarRows rows(WorkStep::assignment, clock, [&] { ++changes; });
    // The measurement belongs to the row visible at this moment, so it must come before the next
    // step change.
    rows.measuredVisibleWidth(120);
    const QUuid first = rows.visibleRow().id;

    rows.stepChanged(WorkStep::linking, false);
    rows.measuredVisibleWidth(40);
    clock.advance(100ms);
    rows.stepChanged(WorkStep::marking, false);
    clock.advance(100ms);
    // Each change retires the visible row and adds a new one, so three changes leave four rows,
    // with assignment present twice.
    rows.stepChanged(WorkStep::assignment, false);
    EXPECT_EQ(rows.rows().size(), 4);
    EXPECT_DOUBLE_EQ(rows.width(80), 120); // the widest retired row holds the space
    // The release is due 300 ms after the latest change, not after each row's own retirement. The
    // first row therefore stays for 500 ms in all.
    clock.advance(299ms);
    EXPECT_EQ(rows.rows().size(), 4);
    clock.advance(1ms);
    ASSERT_EQ(rows.rows().size(), 1);
    EXPECT_EQ(rows.visibleRow().step, WorkStep::assignment);
    EXPECT_NE(rows.visibleRow().id, first); // made anew
    // With the 120 wide row gone, the given width is used as it is.
    EXPECT_DOUBLE_EQ(rows.width(80), 80);
    EXPECT_FALSE(rows.hasPendingRelease());
    EXPECT_GT(changes, 0);
}

TEST(WorkspaceToolbarRows, ReduceMotionAndScreenChanges)
{
    ManualScheduler clock;
    WorkspaceToolbarRows rows(WorkStep::assignment, clock);
    // With reduced motion the old row is dropped within the call and no release is scheduled.
    rows.stepChanged(WorkStep::linking, true);
    EXPECT_EQ(rows.rows().size(), 1);
    EXPECT_FALSE(rows.hasPendingRelease());

    rows.stepChanged(WorkStep::marking, false);
    rows.stepChanged(WorkStep::analysis, false);
    // Turning the setting on midway must also clear rows retired earlier, keeping only the newest.
    rows.reduceMotionTurnedOn();
    EXPECT_EQ(rows.rows().size(), 1);
    EXPECT_EQ(rows.visibleRow().step, WorkStep::analysis);

    // A row that never measured above 0 reserves nothing.
    rows.stepChanged(WorkStep::discussion, false);
    EXPECT_DOUBLE_EQ(rows.width(20), 20);
    // Hiding ends the wait for the release as well, which is why no timer is left at the end of
    // the test.
    rows.hidden();
    EXPECT_EQ(rows.rows().size(), 1);
    rows.shown(WorkStep::linking);
    EXPECT_EQ(rows.visibleRow().step, WorkStep::linking);
    EXPECT_EQ(clock.pendingCount(), 0);
}

// A cover that records what the transition asks of it.
struct FakeSurface final : WorkspaceFadeSurface {
    double opacity = 0;
    // Starts at -1 so that an immediate change, reported as 0 ms, can be told apart from no call
    // at all.
    std::chrono::milliseconds lastDuration{-1};
    std::optional<WorkStep> loading;
    bool loadingShown = false;
    void animateOpacity(double target, std::chrono::milliseconds duration) override
    {
        // The target is taken over at once, so opacity here means the value asked for and not a
        // point in an animation.
        opacity = target;
        lastDuration = duration;
    }
    void showLoading(std::optional<WorkStep> step, qint64) override
    {
        loading = step;
        loadingShown = step.has_value();
    }
    void updateBackground() override {}
};

struct TransitionHarness {
    // Selection and transition hold on to this clock, so it is declared first: it is built before
    // them and destroyed after them.
    ManualScheduler clock;
    WorkspaceSelection selection{clock};
    WorkspaceTransition transition{clock};
    FakeSurface surface;
    WorkStep mounted = WorkStep::assignment;
    TransitionHarness() { transition.setSurface(&surface); }

    // The window's pick, as the project window makes it.
    void pick(WorkStep step, bool blocked = false)
    {
        // The mounted step changes only inside the commit callback, so until the clock has
        // advanced 250 ms the harness still has the old step mounted.
        pickWorkspaceStep(transition, selection, step, mounted, blocked, false, [this](WorkStep s) { mounted = s; });
    }
    // The mounted step's cover update: readiness and the stated panes.
    std::optional<WorkspaceFadeReadiness> mount(const WorkspacePDFPanes& panes)
    {
        // Readiness is empty while the mounted step is not the requested one. The overlay update
        // then gets no id, just as in an ordinary update without a transition.
        auto readiness = transition.readiness(mounted, panes, selection);
        transition.overlayUpdated(readiness ? std::optional(readiness->id) : std::nullopt, panes, selection,
                                  [] { return true; });
        return readiness;
    }
};

TEST(WorkspaceTransition, RevealsWhenEveryPaneReportedAfterLayout)
{
    TransitionHarness h;
    // The cover is opaque straight from the pick, before the step is swapped behind it.
    h.pick(WorkStep::marking);
    EXPECT_DOUBLE_EQ(h.surface.opacity, 1);
    EXPECT_EQ(h.surface.loading, WorkStep::marking);
    // Before the commit the mounted step differs: no readiness.
    EXPECT_FALSE(h.transition.readiness(h.mounted, {WorkspacePDFPane::scan}, h.selection));
    h.clock.advance(250ms);
    ASSERT_EQ(h.mounted, WorkStep::marking);
    const WorkspacePDFPanes panes{WorkspacePDFPane::scan, WorkspacePDFPane::solution};
    auto readiness = h.mount(panes);
    ASSERT_TRUE(readiness);
    // A report before the layout pass counts.
    WorkspacePaneReporter scan, solution;
    EXPECT_TRUE(scan.reportIfNew(readiness->forPane(WorkspacePDFPane::scan)));
    EXPECT_FALSE(scan.reportIfNew(readiness->forPane(WorkspacePDFPane::scan))); // once per id
    // One of two panes has reported, so a completed layout pass alone does not reveal.
    h.clock.runDue();                                                           // layout pass
    EXPECT_TRUE(h.transition.request().has_value());
    EXPECT_DOUBLE_EQ(h.surface.opacity, 1);
    readiness->forPane(WorkspacePDFPane::exercise).report(); // outside the set: ignored
    EXPECT_TRUE(h.transition.request().has_value());
    // This is the last missing condition, so the reveal happens within the report itself and needs
    // no further turn of the clock.
    solution.reportIfNew(readiness->forPane(WorkspacePDFPane::solution));
    EXPECT_FALSE(h.transition.request().has_value());
    EXPECT_DOUBLE_EQ(h.surface.opacity, 0);
    EXPECT_EQ(h.surface.lastDuration, 200ms);
}

TEST(WorkspaceTransition, NoPanesRevealAfterTheLayoutPassAndBlockedShowsNoLoadingScreen)
{
    TransitionHarness h;
    h.pick(WorkStep::analysis, true);
    EXPECT_FALSE(h.surface.loadingShown);
    h.clock.advance(250ms);
    // An empty pane set has nothing to wait for, yet the reveal still holds until the layout pass,
    // so the new step is not shown before it is laid out.
    h.mount({});
    EXPECT_TRUE(h.transition.request().has_value());
    h.clock.runDue();
    EXPECT_FALSE(h.transition.request().has_value());
}

TEST(WorkspaceTransition, ReplacedRequestsPickBackAndTimeout)
{
    TransitionHarness h;
    h.pick(WorkStep::linking);
    h.clock.advance(100ms);
    h.pick(WorkStep::assignment); // back to the mounted step before the commit
    EXPECT_FALSE(h.transition.request().has_value());
    EXPECT_EQ(h.surface.lastDuration, 200ms);
    EXPECT_EQ(h.selection.toolbarStep(), WorkStep::assignment);
    // Long enough for the dropped commit to have fired, had it survived the pick back.
    h.clock.advance(1s);
    EXPECT_EQ(h.mounted, WorkStep::assignment);

    // B then C: B's time-out and reports are ignored.
    h.pick(WorkStep::linking);
    // Kept to tell the requests apart: each pick makes a new id, and late timers or reports are
    // matched against it.
    const QUuid b = h.transition.request()->id;
    h.clock.advance(4s);
    h.pick(WorkStep::discussion);
    EXPECT_NE(h.transition.request()->id, b);
    // This is 5.5 s after the first pick and 1.5 s after the second, so only the older request's
    // limit of 5 s has passed.
    h.clock.advance(1500ms); // B's time-out passes
    ASSERT_TRUE(h.transition.request().has_value());
    EXPECT_EQ(h.transition.request()->step, WorkStep::discussion);
    h.mount({WorkspacePDFPane::exercise});
    h.clock.runDue();
    // The pane never reports: the time-out reveals 5 s after the pick.
    h.clock.advance(3499ms);
    // 1500 + 3499 = 4999 ms since the second pick. Neither the commit nor the mount restarts the
    // count.
    EXPECT_TRUE(h.transition.request().has_value());
    h.clock.advance(1ms);
    EXPECT_FALSE(h.transition.request().has_value());
    EXPECT_DOUBLE_EQ(h.surface.opacity, 0);
}

TEST(WorkspaceTransition, ChangedPaneSetsAndTheToolbarsStep)
{
    TransitionHarness h;
    h.pick(WorkStep::marking);
    h.clock.advance(250ms);
    auto first = h.mount({WorkspacePDFPane::scan, WorkspacePDFPane::solution});
    // The scan report and the layout pass below are both in, so only the solution pane still holds
    // the cover.
    first->report(WorkspacePDFPane::scan);
    h.clock.runDue();
    // The reference tab changes: the old readiness's panes differ, reports for them are dropped.
    auto second = h.mount({WorkspacePDFPane::scan, WorkspacePDFPane::exercise});
    first->report(WorkspacePDFPane::solution);
    // The scan pane is in both sets, so its earlier report carries over and it need not report
    // again.
    EXPECT_TRUE(h.transition.request()->ready.contains(WorkspacePDFPane::scan));
    // The new set resets the layout state, because the finished pass belonged to the previous
    // panes.
    EXPECT_FALSE(h.transition.request()->laidOut);
    second->report(WorkspacePDFPane::exercise);
    EXPECT_TRUE(h.transition.request().has_value()); // a new layout pass must complete
    // A newer pick is under way in the toolbar: no reveal.
    h.selection.setToolbarStep(WorkStep::analysis);
    h.clock.runDue();
    EXPECT_TRUE(h.transition.request().has_value());
}

TEST(WorkspaceTransition, ReduceMotionOrNoSurfaceShowsNoCover)
{
    TransitionHarness h;
    h.transition.prepare(WorkStep::linking, false, true);
    EXPECT_FALSE(h.transition.request().has_value());
    EXPECT_DOUBLE_EQ(h.surface.opacity, 0);
    // The cover is told to be clear without a fade; a value still at -1 would mean that it was
    // never told.
    EXPECT_EQ(h.surface.lastDuration, 0ms);
    h.transition.setSurface(nullptr);
    h.transition.prepare(WorkStep::linking, false, false);
    EXPECT_FALSE(h.transition.request().has_value());
    // A timer left behind here could later act on a transition that never started.
    EXPECT_EQ(h.clock.pendingCount(), 0);
}

TEST(WorkspaceLoadingScreen, TextsAndSeeds)
{
    EXPECT_EQ(WorkspaceLoadingScreen::title(WorkStep::marking), "Zervikon");
    EXPECT_EQ(WorkspaceLoadingScreen::subtitle(WorkStep::assignment, 7), "Een goed begin. En een nette stapel.");
    EXPECT_EQ(WorkspaceLoadingScreen::symbol(WorkStep::discussion), "person.3");
    // In C++ the remainder of a negative number can be negative, and the lowest qint64 has no
    // positive counterpart. These seeds test the edges of turning any number into a choice of
    // text.
    for (qint64 seed : {std::numeric_limits<qint64>::min(), qint64(-1), qint64(0), std::numeric_limits<qint64>::max()})
        for (WorkStep s : allWorkSteps)
            EXPECT_FALSE(WorkspaceLoadingScreen::subtitle(s, seed).isEmpty());
}

// The card fades in over a sixth of a second, stands, and has faded out at 2.6 s; backdrop and
// texts share this one value.
TEST(MarkingCompletionEffect, OpacityOverTheCardsLifeAndTitles)
{
    using namespace MarkingCompletionEffect;
    // The fade-in rises by 6 per second, so 0.08 s gives 0.48 and 0.1 s gives 0.6, and it is held
    // at 1 once full. Times before the start and after the end give 0. With reduced motion the
    // value is 1 at both times tried, even long after the normal end.
    const struct {
        double seconds;
        bool reduceMotion;
        double opacity;
    } cases[] = {{-1, false, 0},  {0, false, 0},    {0.08, false, 0.48}, {0.1, false, 0.6}, {1, false, 1},
                 {2.5, false, 0.4}, {2.6, false, 0}, {9, false, 0},      {0, true, 1},      {9, true, 1}};
    for (const auto& c : cases)
        EXPECT_NEAR(opacity(c.seconds, c.reduceMotion), c.opacity, 1e-9) << c.seconds << " s, " << c.reduceMotion;
    EXPECT_EQ(title(Kind::assignment), "Alles toegewezen");
    EXPECT_EQ(title(Kind::analysis), "Alle opmerkingen bevestigd");
    EXPECT_EQ(title(Kind::grading), "Alles nagekeken");
}

} // namespace WorkspaceTimingTest
