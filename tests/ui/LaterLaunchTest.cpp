// Later launches of the built app against a running one: the running one is this test process
// (so its windows can be looked at) or another launch of the app.
#include "tests/ui/AppFixture.h"

#include "Platform/Instance/SingleInstance.h"
#include "Zervikon/App/LaunchRequests.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

using namespace zv;
using namespace zv::test;
using namespace std::chrono_literals;

namespace LaterLaunchTest {

// The app's environment: offscreen, with its runtime, settings and data folders in `root`.
QProcessEnvironment isolated(const QString& root)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_RUNTIME_DIR", root + "/run");
    env.insert("HOME", root + "/home");
    env.insert("XDG_CONFIG_HOME", root + "/home/.config");
    env.insert("XDG_DATA_HOME", root + "/home/.local/share");
    env.insert("XDG_CACHE_HOME", root + "/home/.cache");
    QDir().mkpath(root + "/run");
    QFile::setPermissions(root + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QDir().mkpath(root + "/home");
    return env;
}

// Starts the app with `files`.
std::unique_ptr<QProcess> launch(const QString& root, const QStringList& files)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(isolated(root));
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->start(QStringLiteral(ZERVIKON_APP_BINARY), files);
    return process;
}

// Runs this process's event loop until the launch has ended or `ms` have passed.
bool endsWithin(QProcess& process, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (process.state() != QProcess::NotRunning && clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        process.waitForFinished(5);
    }
    return process.state() == QProcess::NotRunning;
}

std::string outputOf(QProcess& process) { return process.readAll().toStdString(); }

// The folder of the instance lock and socket for an app run in `root`.
QString instanceFolder(const QString& root) { return root + "/run/" + QString::fromLatin1(instanceFolderName); }

} // namespace LaterLaunchTest

using namespace LaterLaunchTest;

class LaterLaunches : public AppFixture {
protected:
    // A launch that hands over at once, as the first launch of `files` after the running app.
    void handOver(const QStringList& files)
    {
        auto later = launch(dir.path(), files);
        ASSERT_TRUE(endsWithin(*later, 3000)) << outputOf(*later);
        EXPECT_EQ(later->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(later->exitCode(), 0) << outputOf(*later);
        clock.scheduler.runDue();
        settle();
    }
    static int visibleHosts()
    {
        int n = 0;
        for (WindowTabHost* host : WindowTabHost::hosts())
            n += host->isVisible();
        return n;
    }
};

TEST_F(LaterLaunches, HandTheirFilesToTheRunningAppWhichKeepsOneWindowPerFile)
{
    isolated(dir.path());
    SingleInstance instance(instanceFolder(dir.path()));
    ASSERT_EQ(instance.claim({}).outcome, SingleInstance::Outcome::primary);
    ASSERT_TRUE(instance.listen());
    app->launch();
    app->serve(instance);
    const QString file = projectFile("4b.zervik");

    handOver({file});
    DocumentController& documents = DocumentController::shared();
    ASSERT_EQ(documents.documents().size(), 1);
    EXPECT_EQ(documents.documents().first()->filePath(), file);
    EXPECT_EQ(documents.documents().first()->windows().size(), 1);
    EXPECT_EQ(visibleHosts(), 1);

    // The same file again, by a relative path from another folder: it only comes to the front.
    auto again = std::make_unique<QProcess>();
    again->setProcessEnvironment(isolated(dir.path()));
    again->setWorkingDirectory(dir.path());
    again->start(QStringLiteral(ZERVIKON_APP_BINARY), {"4b.zervik"});
    ASSERT_TRUE(endsWithin(*again, 3000)) << outputOf(*again);
    EXPECT_EQ(again->exitCode(), 0) << outputOf(*again);
    clock.scheduler.runDue();
    settle();
    EXPECT_EQ(documents.documents().size(), 1);
    EXPECT_EQ(documents.documents().first()->windows().size(), 1);
    EXPECT_EQ(visibleHosts(), 1);
    EXPECT_TRUE(presenter.openErrors.isEmpty()) << presenter.openErrors.join('\n').toStdString();

    // Without a file the running app shows its Open panel.
    EXPECT_EQ(presenter.openPanels, 0);
    handOver({});
    EXPECT_EQ(presenter.openPanels, 1);
    ASSERT_TRUE(instance.acceptsRequests);
    EXPECT_TRUE(instance.acceptsRequests());
}

TEST(LaterLaunchesOfTheApp, TwoAtOnceEndAsOneAndACrashedAppsSocketIsTakenOver)
{
    QTemporaryDir root;
    const QString socket = SingleInstance(instanceFolder(root.path())).socketPath();
    auto first = launch(root.path(), {});
    auto second = launch(root.path(), {});
    ASSERT_TRUE(first->waitForStarted() && second->waitForStarted());
    QElapsedTimer clock;
    clock.start();
    while (first->state() != QProcess::NotRunning && second->state() != QProcess::NotRunning && clock.elapsed() < 5000)
        first->waitForFinished(10) || second->waitForFinished(10);
    QProcess* ended = first->state() == QProcess::NotRunning ? first.get() : second.get();
    QProcess* running = ended == first.get() ? second.get() : first.get();
    ASSERT_EQ(ended->state(), QProcess::NotRunning) << "both still run";
    EXPECT_EQ(ended->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(ended->exitCode(), 0) << outputOf(*ended);
    EXPECT_FALSE(running->waitForFinished(300)) << outputOf(*running);

    // The running app is killed: its socket file stays behind, its lock goes with it.
    running->kill();
    ASSERT_TRUE(running->waitForFinished());
    ASSERT_TRUE(QFileInfo::exists(socket));

    auto next = launch(root.path(), {});
    ASSERT_TRUE(next->waitForStarted());
    // The next launch runs and listens on the socket it took over.
    std::optional<LaunchMessage::Reply> reply;
    for (int i = 0; i < 100 && !reply && next->state() == QProcess::Running; ++i) {
        reply = SingleInstance::send(socket, *LaunchMessage::encodeRequest({}), 200ms);
        if (!reply)
            QThread::msleep(50);
    }
    EXPECT_EQ(reply, LaunchMessage::Reply::accepted) << outputOf(*next);
    auto handing = launch(root.path(), {root.filePath("ontbreekt.zervik")});
    EXPECT_TRUE(handing->waitForFinished(3000));
    EXPECT_EQ(handing->exitCode(), 0) << outputOf(*handing);
    EXPECT_EQ(next->state(), QProcess::Running);
    next->kill();
    next->waitForFinished();
}
