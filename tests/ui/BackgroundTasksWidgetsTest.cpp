/*
 * Checks how running background work is shown to the teacher: the rows of the tasks panel, what it
 * says when nothing runs, and the animation that flies into the toolbar button. The panel tests
 * change only a BackgroundTasks object of their own, directly or through a tracked download, and
 * read the result back from the panel that watches it. The animation test runs in the app fixture
 * with the shared task list and a clock moved by hand, so its times are exact. The checks run on
 * any platform; the pictures are saved only under xcb.
 */
#include "tests/ui/AppFixture.h"

#include "Platform/Accessibility/Motion.h"
#include "Zervikon/MainWindow/ContentView.h"
#include "Zervikon/Session/BackgroundTaskLaunchAnimation.h"
#include "Zervikon/Session/BackgroundTasks.h"
#include "Zervikon/Session/BackgroundTasksPanel.h"
#include "Zervikon/Chrome/DisabledReason.h"
#include "Platform/Preferences/Preferences.h"
#include "Zervikon/Recognition/QwenModelStore.h"
#include "tests/support/Appearance.h"
#include "tests/support/QwenModelFixtures.h"

#include <QGuiApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace zv;
using namespace zv::test;
using namespace std::chrono_literals;
using Kind = BackgroundTaskActivity::Kind;

TEST(BackgroundTasksPanelWidget, RowsStopButtonsAndTheEmptyState)
{
    BackgroundTasks tasks;
    CloudBatchRunner runner;
    BackgroundTasksPanel panel(tasks, &runner);
    EXPECT_TRUE(panel.showsEmptyState());
    EXPECT_EQ(panel.emptyTitle(), "Geen actieve achtergrondtaken");

    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid();
    int stops = 0;
    // The first task passes a stop action and the second doesn't, which decides below whether a
    // row offers its stop button.
    tasks.update(BackgroundTaskActivity{Kind::names, QString("Pagina 3 van 12"), 0.25, false}, a, "klas 4b", [&] { ++stops; });
    tasks.update(BackgroundTaskActivity{Kind::spreadsheet, std::nullopt, std::nullopt, false}, b, "klas 4b");
    EXPECT_FALSE(panel.showsEmptyState());
    ASSERT_EQ(panel.rowCount(), 2);
    BackgroundTaskRow* row = panel.row(a);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->shown().percent, BackgroundTasksPanelModel::wholePercent(0.25));
    // The panel is never shown in this test, so isVisible() would be false for any button.
    // isVisibleTo() asks whether it would be visible once its row is.
    EXPECT_FALSE(panel.row(b)->stopButton()->isVisibleTo(panel.row(b)));
    static_cast<QAbstractButton*>(row->stopButton())->click();
    EXPECT_EQ(stops, 1);

    // The same id with the last flag set marks the task as stopping. The detail is still "Pagina 3
    // van 12", yet the row has to replace it with the stopping line and disable its button, so a
    // second stop can't be asked for.
    tasks.update(BackgroundTaskActivity{Kind::names, QString("Pagina 3 van 12"), 0.25, true}, a, "klas 4b", [&] { ++stops; });
    EXPECT_EQ(panel.row(a), row); // the row stays in place while it updates
    EXPECT_EQ(row->shown().line, QString("Herkenning stoppen…"));
    EXPECT_FALSE(row->stopButton()->isEnabled());
    EXPECT_EQ(disabledReason(row->stopButton()), QString("De taak wordt al gestopt."));

    // Removing a task is used for the one that leaves no message; completing the other as
    // cancelled empties the list and decides the title of the empty state.
    tasks.remove(b);
    tasks.complete(a, BackgroundTaskOutcome::cancelled);
    EXPECT_TRUE(panel.showsEmptyState());
    EXPECT_EQ(panel.emptyTitle(), "Achtergrondtaak gestopt");
    EXPECT_EQ(panel.emptySymbol(), "stop.circle");
}

// A task's project is named by its file, which anyone can name: the row shows the name on its one
// line as it reads, plain, with no line break, tab or turn of direction, and its detail likewise.
TEST(BackgroundTasksPanelWidget, AProjectsNameReadsPlainlyOnItsLine)
{
    const struct {
        const char* what;
        QString raw, shown;
    } cases[] = {
        {"HTML tags", "<b>VET<font color=red size=7>ROOD", "<b>VET<font color=red size=7>ROOD"},
        {"a right-to-left override", QString::fromUtf8("klas \u202E4B toets"), "klas 4B toets"},
        {"a line break and a tab", "klas\n4B\ttoets", "klas4Btoets"},
    };
    BackgroundTasks tasks;
    CloudBatchRunner runner;
    BackgroundTasksPanel panel(tasks, &runner);
    panel.resize(400, 265);
    panel.show();
    QList<QUuid> ids;
    for (const auto& c : cases) {
        ids << QUuid::createUuid();
        // The raw name goes in twice, inside the detail and as the project name, because the row
        // shows both and each has to be cleaned.
        tasks.update(BackgroundTaskActivity{Kind::names, "Pagina 3 van 12 in " + c.raw, 0.25, false}, ids.last(), c.raw);
    }
    QApplication::processEvents();
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].what);
        BackgroundTaskRow* row = panel.row(ids[i]);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->shown().projectName, cases[i].shown);
        EXPECT_EQ(row->shown().line, "Pagina 3 van 12 in " + cases[i].shown);
        QStringList texts;
        // A QLabel guesses its format by default and would render a name with tags as rich text,
        // so any label that contains the name has to be set to plain text. Empty labels are
        // skipped.
        for (QLabel* label : row->findChildren<QLabel*>()) {
            if (label->text().isEmpty())
                continue;
            texts << label->text();
            if (label->text().contains(cases[i].shown))
                EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
        }
        // One label has to hold exactly the cleaned name; the loop after it makes sure that no
        // other label still carries the raw characters.
        EXPECT_TRUE(texts.contains(cases[i].shown)) << texts.join(" | ").toStdString();
        for (const QString& t : texts)
            EXPECT_FALSE(t.contains('\n') || t.contains('\t') || t.contains(QChar(0x202E))) << t.toStdString();
    }
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        QTest::qWait(200);
        EXPECT_TRUE(panel.grab().save(screenshotFolder() + "/background-tasks-names.png"));
    }
}

// A model download that cannot reach its host fails with the reason in the panel, where the
// teacher looks after the toolbar button turned to its warning, not only in the settings.
TEST(BackgroundTasksPanelWidget, AFailedModelDownloadSaysWhy)
{
    QTemporaryDir folder;
    const SmallQwenModel model = SmallQwenModel::make();
    Preferences defaults;
    QwenModelStore::Configuration configuration = localStoreConfiguration(folder.path(), model, &defaults);
    // A host nobody listens on.
    configuration.download.source.host = QStringLiteral("127.0.0.1");
    // Port 1 on the loopback address makes the connection fail without leaving the machine, and a
    // single attempt keeps retries from using up the wait below.
    configuration.download.source.port = 1;
    configuration.download.attempts = 1;
    QwenModelStore store(configuration);
    BackgroundTasks tasks;
    CloudBatchRunner runner;
    BackgroundTasksPanel panel(tasks, &runner);
    // Tracking begins before the download, so the task list sees it from its start to its failure.
    tasks.trackQwenModelDownload(&store);
    store.startDownload();
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.state().kind == QwenModelStore::State::Kind::failed; }, 20000));
    QApplication::processEvents();
    EXPECT_TRUE(panel.showsEmptyState());
    EXPECT_EQ(panel.emptyTitle(), "Achtergrondtaak niet volledig afgerond");
    auto* reason = panel.findChild<QLabel*>("background-tasks-outcome-detail");
    ASSERT_TRUE(reason);
    EXPECT_TRUE(reason->isVisibleTo(&panel));
    // The expected text is built from the store's own message, so the test doesn't depend on the
    // wording of a network error. The check after it rules out a match on the bare prefix with an
    // empty reason.
    EXPECT_EQ(reason->text(), "Qwen downloaden: " + store.state().message);
    EXPECT_FALSE(store.state().message.isEmpty());
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        panel.resize(360, 280);
        panel.show();
        QTest::qWait(100);
        EXPECT_TRUE(panel.grab().save(screenshotFolder() + "/background-tasks-failed-download.png"));
    }

    // The next task clears it.
    tasks.update(BackgroundTaskActivity{Kind::names, std::nullopt, std::nullopt, false}, QUuid::createUuid(), "klas 4b");
    EXPECT_FALSE(tasks.lastOutcomeDetail());
}

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class LaunchAnimation : public AppFixture {};

TEST_F(LaunchAnimation, FliesIntoTheButtonUnlessMotionIsReduced)
{
    app->launch();
    ProjectMainWindow* w = open(projectFile("a.zervik"));
    ASSERT_TRUE(w);
    settle();
    ASSERT_TRUE(BackgroundTaskLaunchAnimation::anchor(w));
    // Attached after the window has opened and settled, so the counts start at zero. It watches
    // the shared list, since animate() is given only the window.
    QSignalSpy launches(&BackgroundTasks::shared(), &BackgroundTasks::launchPulseChanged);
    BackgroundTaskLaunchAnimation::animate(w);
    BackgroundTaskLaunchAnimation::animate(w);
    EXPECT_EQ(launches.count(), 2);
    EXPECT_EQ(BackgroundTaskLaunchAnimation::runningOverlays(), 2);
    // Pins the length of a flight: both overlays still exist at 849 ms and are gone at 849 + 1 =
    // 850 ms. Two calls in a row give two overlays, so a flight doesn't replace the one before it.
    clock.scheduler.advance(849ms);
    EXPECT_EQ(BackgroundTaskLaunchAnimation::runningOverlays(), 2);
    clock.scheduler.advance(1ms);
    EXPECT_EQ(BackgroundTaskLaunchAnimation::runningOverlays(), 0);

    prefs.preferences.setValue(Motion::reduceMotionKey, true);
    // With reduced motion the launch is still announced, so the count goes to 3, but no overlay is
    // made. A null window after that does neither, and the count stays at 3.
    BackgroundTaskLaunchAnimation::animate(w);
    EXPECT_EQ(launches.count(), 3);
    EXPECT_EQ(BackgroundTaskLaunchAnimation::runningOverlays(), 0);
    BackgroundTaskLaunchAnimation::animate(nullptr);
    EXPECT_EQ(launches.count(), 3);
}
