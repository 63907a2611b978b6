/*
 * Exercises the list of running background tasks and the pieces that display it: the toolbar
 * button's glyph, transition and pulse, the panel's rows and empty states, and the slices that fly
 * to the button at launch. Tasks are keyed by id: update adds or changes a row, complete ends it
 * with an outcome, and remove drops it without one. The display helpers are called directly with
 * plain values and times, and the pulse runs on a manually advanced clock, so no test waits for
 * real time.
 */
#include "Zervikon/Chrome/WorkspaceTheme.h"
#include "Zervikon/Recognition/QwenModelStore.h"
#include "Zervikon/Session/BackgroundTaskLaunchGeometry.h"
#include "Zervikon/Session/BackgroundTasks.h"
#include "Zervikon/Session/BackgroundTasksPresentation.h"
#include "Zervikon/Model/ZervikonPreferences.h"
#include "tests/support/Fakes.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;
using namespace std::chrono_literals;

namespace {

using ActivityKind = BackgroundTaskActivity::Kind;

// Gives each test its own task list, connected to its own preferences and a fake sound sink that
// records what was played.
class Tasks : public ::testing::Test {
protected:
    Tasks()
    {
        // Connected once: tests that change a preference later expect the next completion to
        // follow it without another call.
        tasks.setPreferences(&prefs);
        tasks.setSoundSink(&sounds);
    }
    // The detail text stays empty here; a missing fraction stands for a task whose progress is
    // unknown.
    static BackgroundTaskActivity activity(ActivityKind kind, std::optional<double> fraction = std::nullopt, bool stopping = false)
    {
        return {kind, std::nullopt, fraction, stopping};
    }
    // Members are destroyed in reverse order, so prefs and sounds, whose addresses tasks was
    // given, must be declared before it.
    Preferences prefs;
    FakeSoundSink sounds;
    BackgroundTasks tasks;
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
};

} // namespace

TEST_F(Tasks, NewTaskClearsTheOutcomeAndEqualUpdatesStaySilent)
{
    tasks.update(activity(ActivityKind::names), a, "klas 4b");
    tasks.complete(a, BackgroundTaskOutcome::failed);
    ASSERT_EQ(tasks.lastOutcome(), BackgroundTaskOutcome::failed);
    // The id of a finished task can be used again; this counts as a new task, and the failure
    // shown before disappears.
    tasks.update(activity(ActivityKind::names), a, "klas 4b");
    tasks.update(activity(ActivityKind::spreadsheet), b, "klas 4b");
    EXPECT_FALSE(tasks.lastOutcome());
    EXPECT_EQ(tasks.entries().last().id, b);

    // The spy is created after the rows exist, so its count covers just the updates that follow.
    QSignalSpy changes(&tasks, &BackgroundTasks::entriesChanged);
    int stops = 0;
    tasks.update(activity(ActivityKind::names), a, "klas 4b", [&] { ++stops; });
    EXPECT_EQ(changes.count(), 1); // canStop changed
    tasks.update(activity(ActivityKind::names), a, "klas 4b", [&] { stops += 10; });
    EXPECT_EQ(changes.count(), 1); // equal row: no notification, but the new stop action counts
    tasks.stop(a);
    // Exactly 10 shows that the latest action ran alone: the replaced one would have given 1, and
    // both together 11.
    EXPECT_EQ(stops, 10);
    // An update without a stop action removes the earlier one, so the row can no longer be stopped
    // and the call below does nothing.
    tasks.update(activity(ActivityKind::names), a, "klas 4b");
    EXPECT_FALSE(tasks.entries().first().canStop);
    tasks.stop(a);
    EXPECT_EQ(stops, 10);
}

TEST_F(Tasks, CompletesOnceAndPlaysGlassOnlyForSuccessWithSoundsOn)
{
    QSignalSpy pulses(&tasks, &BackgroundTasks::completionPulseChanged);
    tasks.update(activity(ActivityKind::feedback), a, "klas 4b");
    tasks.complete(a, BackgroundTaskOutcome::success);
    // The second completion is ignored: one pulse, and the outcome remains success.
    tasks.complete(a, BackgroundTaskOutcome::failed);
    EXPECT_EQ(pulses.count(), 1);
    EXPECT_EQ(tasks.lastOutcome(), BackgroundTaskOutcome::success);
    EXPECT_EQ(sounds.played, QStringList{"Glass"});

    tasks.update(activity(ActivityKind::feedback), b, "klas 4b");
    tasks.remove(b);
    tasks.complete(b, BackgroundTaskOutcome::success); // removed first: nothing
    EXPECT_EQ(pulses.count(), 1);

    prefs.setValue(ZervikonPreferences::gradingSoundsKey, false);
    // With sounds off these three completions still pulse, but add nothing to the played list.
    for (auto outcome : {BackgroundTaskOutcome::success, BackgroundTaskOutcome::partial, BackgroundTaskOutcome::cancelled}) {
        tasks.update(activity(ActivityKind::names), a, "x");
        tasks.complete(a, outcome);
    }
    prefs.setValue(ZervikonPreferences::gradingSoundsKey, QStringLiteral("ja")); // not a Boolean: the default (on)
    tasks.update(activity(ActivityKind::names), a, "x");
    tasks.complete(a, BackgroundTaskOutcome::partial);
    tasks.update(activity(ActivityKind::names), a, "x");
    tasks.complete(a, BackgroundTaskOutcome::success);
    // One Glass comes from the first success and one from the last; the partial outcome in between
    // is silent although sounds are on.
    EXPECT_EQ(sounds.played, (QStringList{"Glass", "Glass"}));
    // One pulse from the first task, three with sounds off and two after that make 6; the removed
    // task adds none.
    EXPECT_EQ(pulses.count(), 6);
}

TEST_F(Tasks, OverallFraction)
{
    EXPECT_FALSE(tasks.fraction());
    tasks.update(activity(ActivityKind::names, 0.2), a, "x");
    tasks.update(activity(ActivityKind::questions, 0.6), b, "x");
    // The overall value is the plain mean: (0.2 + 0.6) / 2 = 0.4.
    EXPECT_DOUBLE_EQ(*tasks.fraction(), 0.4);
    // A producer counting past its total (a cloud batch with more outcomes than images) counts
    // as done, in the mean and in its row.
    tasks.update(activity(ActivityKind::questions, 2.0), b, "x");
    // The 2.0 counts as 1.0, so the mean is (0.2 + 1.0) / 2 = 0.6; without the limit it would be
    // 1.1.
    EXPECT_DOUBLE_EQ(*tasks.fraction(), 0.6);
    const auto row = BackgroundTasksPanelModel::row(tasks.entries()[1], QLocale(QLocale::Dutch, QLocale::Netherlands));
    EXPECT_EQ(row.fraction, 1.0);
    EXPECT_EQ(row.percent, "100%");
    tasks.update(activity(ActivityKind::spreadsheet), QUuid::createUuid(), "x");
    // One task with unknown progress makes the overall fraction unknown, even though the two
    // others still have one.
    EXPECT_FALSE(tasks.fraction());
}

TEST_F(Tasks, AStoppingTaskIsNotStoppedAgain)
{
    int stops = 0;
    tasks.update(activity(ActivityKind::questions, 0.5, true), a, "x", [&] { ++stops; });
    tasks.stop(a);
    // An unknown id is ignored as well.
    tasks.stop(QUuid::createUuid());
    EXPECT_EQ(stops, 0);
}

TEST_F(Tasks, PanelTogglesTheSameWindow)
{
    tasks.togglePanel();
    BackgroundTasks::Panel* first = tasks.panel();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    tasks.togglePanel();
    // Closing hides the panel without destroying it; the pointer kept in first is used again below
    // and relies on that.
    EXPECT_FALSE(first->isVisible());
    tasks.togglePanel();
    EXPECT_EQ(tasks.panel(), first);
    EXPECT_TRUE(first->isVisible());
}

TEST_F(Tasks, ModelDownloadShowsAsATask)
{
    QwenModelStore store;
    store.setState(QwenModelStore::State::installed());
    // Tracking starts while the model is already installed, which must not look like a download
    // that has just finished.
    tasks.trackQwenModelDownload(&store);
    EXPECT_TRUE(tasks.entries().isEmpty()); // no download row: nothing to complete
    EXPECT_FALSE(tasks.lastOutcome());

    // The row appears as a result of the store's state change; the test itself makes no update
    // call.
    store.setState(QwenModelStore::State::downloading(0.3));
    ASSERT_EQ(tasks.entries().size(), 1);
    EXPECT_EQ(tasks.entries()[0].projectName, "Qwen3-VL 4B");
    EXPECT_EQ(tasks.entries()[0].activity.fraction, 0.3);
    EXPECT_TRUE(tasks.entries()[0].canStop);
    // Going back from downloading to not installed is read as a cancelled download, whereas a
    // failed state gives the failed outcome.
    store.setState(QwenModelStore::State::notInstalled());
    EXPECT_TRUE(tasks.entries().isEmpty());
    EXPECT_EQ(tasks.lastOutcome(), BackgroundTaskOutcome::cancelled);

    store.setState(QwenModelStore::State::downloading(0.9));
    store.setState(QwenModelStore::State::failed("netwerk"));
    EXPECT_EQ(tasks.lastOutcome(), BackgroundTaskOutcome::failed);
}

TEST(BackgroundTasksButton, GlyphAndAccessibility)
{
    using namespace BackgroundTasksButton;
    const QLocale nl(QLocale::Dutch, QLocale::Netherlands);
    EXPECT_EQ(glyph(false, std::nullopt, std::nullopt).symbol, "checkmark.circle");
    EXPECT_EQ(accessibilityStatus(false, std::nullopt, nl), "Geen actieve achtergrondtaken");
    // While something runs, a known fraction gives a ring and an unknown one a spinner.
    EXPECT_EQ(glyph(true, 0.25, std::nullopt), (Glyph{GlyphKind::ring, 0.25, {}, {}}));
    EXPECT_EQ(accessibilityStatus(true, 0.25, nl), "25%");
    EXPECT_EQ(glyph(true, std::nullopt, std::nullopt).kind, GlyphKind::spinner);
    EXPECT_EQ(accessibilityStatus(true, std::nullopt, nl), "Achtergrondtaken actief");
    // Once nothing runs, the last outcome chooses the glyph, and no outcome gives the check mark.
    EXPECT_EQ(glyph(false, std::nullopt, BackgroundTaskOutcome::partial).symbol, "exclamationmark.circle");
    EXPECT_EQ(glyph(false, std::nullopt, BackgroundTaskOutcome::failed).identity, "warning");
    EXPECT_EQ(glyph(false, std::nullopt, BackgroundTaskOutcome::cancelled).symbol, "stop.circle");
    EXPECT_EQ(identity(true), "running");
}

TEST(BackgroundTasksButton, TransitionEndsAtRest)
{
    using namespace BackgroundTasksButton;
    const auto start = entering(transitionProgress(0, false), false);
    EXPECT_DOUBLE_EQ(start.angle, 360);
    EXPECT_DOUBLE_EQ(start.scale, 0.08);
    EXPECT_DOUBLE_EQ(start.opacity, 0);
    const auto end = entering(transitionProgress(1.3, false), false);
    // The full-motion curve is merely close to its end after 1.3 s, hence the tolerances.
    EXPECT_NEAR(end.angle, 0, 0.5);
    EXPECT_NEAR(end.scale, 1, 0.002);
    // Leaving turns on in the same direction as entering: the angle runs from 360 to 0 on the way
    // in and ends near -360 on the way out.
    EXPECT_NEAR(leaving(transitionProgress(1.3, false), false).angle, -360, 0.5);
    // Reduced motion: a fade of 0.15 s, no turn.
    EXPECT_EQ(entering(transitionProgress(0.05, true), true).angle, 0);
    // The fade must be complete at the moment it is reported finished, or the last frame would be
    // left partly transparent.
    EXPECT_TRUE(transitionFinished(0.15, true));
    EXPECT_DOUBLE_EQ(entering(transitionProgress(0.15, true), true).opacity, 1);
}

TEST(BackgroundTasksButton, PulseRuns)
{
    ManualScheduler clock;
    BackgroundTasksButton::Pulse pulse(clock);
    pulse.run(false, false, false, true); // first show, no outcome yet
    EXPECT_FALSE(pulse.showsPulse());
    pulse.run(false, true, false, true); // a completion
    EXPECT_TRUE(pulse.showsPulse());
    clock.advance(360ms);
    EXPECT_GT(pulse.phase(), 0.5);
    EXPECT_GT(pulse.ringScale(false), 1.3);
    // With reduced motion the ring keeps its size, whatever the phase.
    EXPECT_EQ(pulse.ringScale(true), 1.0);
    // A new completion cancels the old run: the ring stays until the new run's wait ends.
    pulse.run(false, true, false, true);
    clock.advance(400ms);
    // The first run began 360 + 400 = 760 ms ago and a run lasts at most 740 ms, so a ring that
    // still shows belongs to the second run.
    EXPECT_TRUE(pulse.showsPulse());
    clock.advance(340ms);
    EXPECT_FALSE(pulse.showsPulse());
    pulse.run(true, false, true, false); // a launch, reduced motion: 0.4 s fade
    clock.advance(400ms);
    EXPECT_DOUBLE_EQ(pulse.phase(), 1.0);
    clock.advance(340ms);
    EXPECT_FALSE(pulse.showsPulse());
}

TEST(BackgroundTasksPanelModel, EmptyStatesRowsAndRecentBatches)
{
    using namespace BackgroundTasksPanelModel;
    EXPECT_EQ(emptyState(std::nullopt), (EmptyState{"Geen actieve achtergrondtaken", "checkmark.circle"}));
    EXPECT_EQ(emptyState(BackgroundTaskOutcome::success).title, "Geen actieve achtergrondtaken");
    EXPECT_EQ(emptyState(BackgroundTaskOutcome::partial), (EmptyState{"Achtergrondtaak niet volledig afgerond", "exclamationmark.circle"}));
    EXPECT_EQ(emptyState(BackgroundTaskOutcome::cancelled), (EmptyState{"Achtergrondtaak gestopt", "stop.circle"}));

    QList<CloudBatchRunner::Job> jobs;
    for (int i = 0; i < 7; ++i)
        jobs.append({.id = QUuid::createUuid(), .approvalDigest = QString::number(i),
                     .status = CloudBatchRunner::Status::completed});
    // The running job is the newest one, yet it must not appear among the recent batches.
    jobs.append({.id = QUuid::createUuid(), .approvalDigest = "loopt", .status = CloudBatchRunner::Status::running});
    QStringList titles;
    for (const auto& j : recentBatches(jobs))
        titles << j.approvalDigest;
    // Newest first and at most five: of the finished jobs 0 to 6, the two oldest drop out.
    EXPECT_EQ(titles, (QStringList{"6", "5", "4", "3", "2"}));

    const QLocale nl(QLocale::Dutch, QLocale::Netherlands);
    BackgroundTasks::Entry e{QUuid::createUuid(), "klas 4b", {ActivityKind::names, QString("3 van 10"), 0.333, false}, true};
    Row r = row(e, nl);
    EXPECT_EQ(r.title, "Namen herkennen");
    EXPECT_EQ(r.symbol, "person.2");
    EXPECT_EQ(r.line, QString("3 van 10"));
    EXPECT_EQ(r.percent, "33%");
    EXPECT_TRUE(r.showsStop && r.stopEnabled);
    EXPECT_EQ(r.stopHelp, "Stop");
    // Stopping replaces the detail text in the row, although the detail is still set. The button
    // stays visible but disabled, and its help gives way to a reason.
    e.activity.isStopping = true;
    e.activity.kind = ActivityKind::feedback;
    r = row(e, nl);
    EXPECT_EQ(r.line, QString("Herkenning stoppen…"));
    EXPECT_FALSE(r.stopEnabled);
    EXPECT_EQ(r.stopHelp, "");
    EXPECT_EQ(r.stopDisabledReason, QString("De taak wordt al gestopt."));
    // Without a stop action the button is hidden altogether, even while the task is stopping.
    e.canStop = false;
    EXPECT_FALSE(row(e, nl).showsStop);
}

TEST(BackgroundTaskLaunchGeometry, SlicesFlyIntoTheButton)
{
    using namespace BackgroundTaskLaunchGeometry;
    const QRectF source(0, 0, 1100, 700);
    const QPointF target(1050, 30);
    const auto s = slices(source, target);
    ASSERT_EQ(s.size(), 22);
    // Each slice is 1100 / 22 = 50 wide plus 0.5, so it overlaps its right neighbour slightly and
    // no gap shows between them.
    EXPECT_DOUBLE_EQ(s[0].frame.width(), 1100.0 / 22 + 0.5);
    EXPECT_DOUBLE_EQ(s[21].frame.left(), 21.0 / 22 * 1100);
    EXPECT_DOUBLE_EQ(s[21].beginSeconds, 0.084);
    // The last slice starts 0.084 s late and arrives at 0.748 s, which leaves it 0.664 s of
    // flight.
    EXPECT_NEAR(s[21].beginSeconds + s[21].durationSeconds, 0.748, 1e-9);
    // The second control point fans out around the middle index 11: slice 3 gets x = 1050 + 16 =
    // 1066 and y = -35, above the target.
    EXPECT_EQ(s[3].control2, QPointF(1050 - 2.0 * (3 - 11), 30 - 65));
    // Before its begin a slice lies as it is; at its end it has arrived, tiny and invisible.
    const auto before = state(s[21], 0.05);
    EXPECT_EQ(before.position, s[21].start);
    EXPECT_EQ(before.opacity, 1);
    // 0.8 s lies past the slice's end at 0.748 s, so this also checks that the state holds there
    // and does not overshoot.
    const auto done = state(s[21], 0.8);
    EXPECT_NEAR(done.position.x(), target.x(), 1e-6);
    EXPECT_NEAR(done.position.y(), target.y(), 1e-6);
    EXPECT_NEAR(done.scale, 0.01, 1e-9);
    EXPECT_NEAR(done.opacity, 0, 1e-9);
    // Opacity drops from 1 to 0.72 as soon as a slice begins; the first one does so at time 0.
    EXPECT_DOUBLE_EQ(state(s[0], 0).opacity, 0.72);
    // The curve eases out: halfway through the time, about 91% of the way is done.
    EXPECT_NEAR(cubicBezier(0.2, 0.65, 0.25, 1.0, 0.5), 0.91, 0.01);
}
