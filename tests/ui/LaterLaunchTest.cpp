// Later launches of the built app against a running one: the running one is this test process
// (so its windows can be looked at) or another launch of the app. Also two apps in separate
// sessions on one project file: the file open elsewhere, and the file changed on disk.
#include "tests/ui/AppFixture.h"

#include "Platform/Document/DocumentLock.h"
#include "Platform/Document/RecoveryStore.h"
#include "Platform/Instance/SingleInstance.h"
#include "Zervikon/App/LaunchRequests.h"
#include "Zervikon/ProjectFile/MarkingDocument.h"
#include "tests/support/IsolatedSession.h"
#include "tests/support/Appearance.h"
#include "tests/support/RealXInput.h"
#include "tests/support/ScratchMount.h"

#include <QAbstractButton>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QMessageBox>
#include <QScopeGuard>
#include <QScreen>
#include <QProcess>
#include <QSignalSpy>
#include <QSysInfo>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace zv;
using namespace zv::test;
using namespace std::chrono_literals;

namespace LaterLaunchTest {

// Starts the app with `files`.
std::unique_ptr<QProcess> launch(const QString& root, const QStringList& files)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(isolatedSession(root));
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

// Runs this process's event loop until `ready` holds or `ms` have passed.
bool holdsWithin(int ms, const std::function<bool()>& ready)
{
    QElapsedTimer clock;
    clock.start();
    while (!ready() && clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(10);
    }
    return ready();
}

QByteArray bytesOnDisk(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs a shell command, as another program on the same file would.
void runOther(const QString& command) { ASSERT_EQ(QProcess::execute("sh", {"-c", command}), 0) << command.toStdString(); }

// What a link in /proc says, as it says it ("pipe:[…]" for a pipe).
QString linkOf(const QString& path)
{
    char target[4096];
    const ssize_t n = ::readlink(QFile::encodeName(path).constData(), target, sizeof target);
    return n > 0 ? QString::fromLocal8Bit(target, n) : QString();
}

// The threads of this process that wait for a document's lock: by their name, or sitting in flock(2).
int lockWaitingThreads()
{
    int n = 0;
    const QString tasks = QStringLiteral("/proc/self/task/");
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QByteArray name = bytesOnDisk(tasks + task + "/comm").trimmed();
        const QByteArray call = bytesOnDisk(tasks + task + "/syscall").split(' ').value(0);
        n += name == "document-lock" || call == QByteArray::number(SYS_flock);
    }
    return n;
}

// The descriptors of this process on the file at `path`.
int descriptorsOn(const QString& path)
{
    int n = 0;
    const QString fds = QStringLiteral("/proc/self/fd/");
    for (const QString& fd : QDir(fds).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        const QString target = linkOf(fds + fd);
        n += target == path || target == path + " (deleted)";
    }
    return n;
}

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
    isolatedSession(dir.path());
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
    again->setProcessEnvironment(isolatedSession(dir.path()));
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

// A launched path with no file, or with a folder, is said to be so, by name; nothing is left
// beside it.
TEST_F(LaterLaunches, ALaunchedFileThatIsMissingOrAFolderIsSaidToBeSo)
{
    isolatedSession(dir.path());
    SingleInstance instance(instanceFolder(dir.path()));
    ASSERT_EQ(instance.claim({}).outcome, SingleInstance::Outcome::primary);
    ASSERT_TRUE(instance.listen());
    app->launch();
    app->serve(instance);
    const QString missing = dir.filePath("weg.zervik");
    const QString folder = dir.filePath("Klas 4b");
    ASSERT_TRUE(QDir().mkpath(folder));
    const auto entries = [&] { return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot); };
    const QStringList before = entries();

    handOver({missing, folder});
    EXPECT_EQ(presenter.openErrors,
              (QStringList{missing + ": Het bestand “weg.zervik” bestaat niet (meer). Misschien is het verplaatst, "
                                     "hernoemd of verwijderd.",
                           folder + ": “Klas 4b” is een map, geen projectbestand."}));
    EXPECT_FALSE(DocumentController::shared().hasDocuments());
    EXPECT_EQ(entries(), before);
}

// The app as the desktop runs it, with its own panels and questions, taking later launches over
// its socket.
class LaterLaunchesBehindStartUpUI : public LaterLaunches {
protected:
    void SetUp() override
    {
        LaterLaunches::SetUp();
        app.reset();
        app = std::make_unique<AppController>(*ZervikonApplication::instance(), nullptr, &alerts, updates);
        isolatedSession(dir.path());
        ASSERT_EQ(instance.claim({}).outcome, SingleInstance::Outcome::primary);
        ASSERT_TRUE(instance.listen());
    }
    // A later launch of `files`, handed over to this app (which takes it on a later turn of its clock).
    void send(const QStringList& files)
    {
        auto later = launch(dir.path(), files);
        ASSERT_TRUE(endsWithin(*later, 3000)) << outputOf(*later);
        EXPECT_EQ(later->exitCode(), 0) << outputOf(*later);
    }
    // What shows in front: the Open panel, or a question.
    static QFileDialog* openPanel()
    {
        auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        return panel && panel->isVisible() && panel->acceptMode() == QFileDialog::AcceptOpen ? panel : nullptr;
    }
    static QMessageBox* question()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        return box && box->isVisible() ? box : nullptr;
    }
    // Clicks the button of `dialog` with `text`, as the teacher does.
    virtual void click(QWidget* dialog, const QString& text)
    {
        if (QAbstractButton* b = buttonOf(dialog, text))
            b->click();
    }
    static QAbstractButton* buttonOf(QWidget* dialog, const QString& text)
    {
        for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
            if (b->text() == text && b->isVisible())
                return b;
        ADD_FAILURE() << "no button " << text.toStdString();
        return nullptr;
    }
    // The file's window shows.
    static bool showsWindowOf(const QString& file)
    {
        Document* d = DocumentController::shared().documentForPath(file);
        if (!d || d->windows().isEmpty())
            return false;
        WindowTabHost* host = WindowTabHost::hostOf(d->windows().first());
        return host && host->isVisible();
    }
    static WindowTabHost* hostOfFile(const QString& file)
    {
        Document* d = DocumentController::shared().documentForPath(file);
        return d && !d->windows().isEmpty() ? WindowTabHost::hostOf(d->windows().first()) : nullptr;
    }
    // Closes the window of `file` with Ctrl+W.
    virtual void closeWithKeys(const QString& file)
    {
        WindowTabHost* host = hostOfFile(file);
        ASSERT_TRUE(host);
        host->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(host, 3000));
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus && focus->window() == host ? focus : host, Qt::Key_W, Qt::ControlModifier);
        settle();
    }

    // With the last window closed the app shows its Open panel; a file launched from the desktop
    // then opens in a window, and the app goes on: the panel closes for it, and a panel that the
    // teacher cancels before the app got to the file does not end the app either.
    void launchWhileTheOpenPanelShows()
    {
        QSignalSpy terminating(ZervikonApplication::instance(), &ZervikonApplication::willTerminate);
        app->launch();
        app->serve(instance);
        const QString first = projectFile("4a.zervik");
        ASSERT_TRUE(open(first));
        clock.scheduler.advance(200ms); // the restore at launch finds a project open

        QString shown = first;
        for (const bool teacherCancelsFirst : {false, true}) {
            SCOPED_TRACE(teacherCancelsFirst ? "the teacher cancels the panel first" : "the app closes the panel");
            const QString launched = projectFile(teacherCancelsFirst ? "4c.zervik" : "4b.zervik");
            bool handed = false, panelStayed = false;
            QTimer poll;
            QObject::connect(&poll, &QTimer::timeout, [&] {
                QFileDialog* panel = openPanel();
                if (!panel || handed)
                    return;
                handed = true;
                send({launched});
                if (!teacherCancelsFirst)
                    clock.scheduler.runDue(); // the app takes the launch
                panelStayed = panel->isVisible();
                if (panelStayed)
                    click(panel, "Annuleer");
            });
            poll.start(20);
            closeWithKeys(shown);
            EXPECT_FALSE(DocumentController::shared().documentForPath(shown));
            clock.scheduler.runDue(); // the Open panel, until it closes
            poll.stop();
            ASSERT_TRUE(handed) << "no Open panel";
            EXPECT_EQ(panelStayed, teacherCancelsFirst);
            settle();
            clock.scheduler.runDue();
            settle();
            EXPECT_TRUE(showsWindowOf(launched));
            EXPECT_EQ(terminating.count(), 0);
            EXPECT_EQ(app->launchRequests().pendingCount(), 0);
            EXPECT_FALSE(openPanel());
            EXPECT_TRUE(instance.acceptsRequests());
            shown = launched;
        }
    }
    // Quits with Ctrl+Q in the window of `file`; returns once the quit's review has ended
    // (`reviewed`).
    virtual void quitWithKeys(const QString& file, const std::function<bool()>& reviewed)
    {
        WindowTabHost* host = hostOfFile(file);
        ASSERT_TRUE(host);
        host->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(host, 3000));
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus && focus->window() == host ? focus : host, Qt::Key_Q, Qt::ControlModifier);
        settle();
        EXPECT_TRUE(reviewed());
    }

    // With an edited project open, Ctrl+Q asks whether to save it; a file launched from the desktop
    // meanwhile is taken at once, also when the teacher answers only after the launch's own
    // patience (10 s) has gone by. Annuleer: the app goes on and opens the file. Niet bewaren: the
    // app quits, and a new run of the app opens the file.
    void launchWhileTheQuitQuestionShows()
    {
        QSignalSpy terminating(ZervikonApplication::instance(), &ZervikonApplication::willTerminate);
        app->newRun = {QStringLiteral(ZERVIKON_APP_BINARY), isolatedSession(dir.path())};
        // What a launcher left open in this process (a pipe it reads, a file), without close-on-exec.
        int launcherPipe[2] = {-1, -1};
        ASSERT_EQ(::pipe(launcherPipe), 0);
        const int launcherFile = ::open(QFile::encodeName(dir.filePath("starter.log")).constData(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(launcherFile, 0);
        const auto closePlanted = qScopeGuard([&] {
            ::close(launcherPipe[0]);
            ::close(launcherPipe[1]);
            ::close(launcherFile);
        });
        const QStringList planted{linkOf(QString("/proc/self/fd/%1").arg(launcherPipe[0])),
                                  linkOf(QString("/proc/self/fd/%1").arg(launcherFile))};
        app->launch();
        app->serve(instance);
        const QString edited = projectFile("4a.zervik");
        ProjectMainWindow* w = open(edited);
        ASSERT_TRUE(w);
        clock.scheduler.advance(200ms); // the restore at launch finds a project open
        MarkingDocument changed = w->document().value();
        changed.project.className = QString("4a gewijzigd");
        w->document().write(changed);

        for (const QString answer : {"Annuleer", "Niet bewaren"}) {
            SCOPED_TRACE(answer.toStdString());
            const QString launched = projectFile(answer == "Annuleer" ? "4b.zervik" : "4c.zervik");
            QString asked, launchOutput;
            bool launchEnded = false, openedBeforeTheAnswer = true;
            QTimer poll;
            QObject::connect(&poll, &QTimer::timeout, [&] {
                QMessageBox* box = question();
                if (!box || !asked.isEmpty())
                    return;
                asked = box->text();
                // The launch ends by itself; before the answer, however long it waits.
                auto later = launch(dir.path(), {launched});
                launchEnded = endsWithin(*later, 15000) && later->exitCode() == 0;
                launchOutput = QString::fromLocal8Bit(later->readAll());
                clock.scheduler.advance(11s);
                openedBeforeTheAnswer = DocumentController::shared().documentForPath(launched) != nullptr;
                click(box, answer);
            });
            poll.start(20);
            quitWithKeys(edited, [&] { return !asked.isEmpty() && !ZervikonApplication::instance()->isTerminating(); });
            poll.stop();
            EXPECT_EQ(asked, "Wil je de wijzigingen in “4a” bewaren?");
            EXPECT_TRUE(launchEnded) << launchOutput.toStdString();
            EXPECT_TRUE(launchOutput.isEmpty()) << launchOutput.toStdString();
            EXPECT_FALSE(openedBeforeTheAnswer);
            clock.scheduler.advance(LaunchRequests::retryInterval);
            settle();
            if (answer == "Annuleer") {
                EXPECT_EQ(terminating.count(), 0);
                EXPECT_TRUE(showsWindowOf(launched));
                EXPECT_TRUE(showsWindowOf(edited));
                EXPECT_EQ(app->launchRequests().pendingCount(), 0);
                EXPECT_TRUE(instance.isListening());
                EXPECT_TRUE(instance.acceptsRequests());
                continue;
            }
            EXPECT_EQ(terminating.count(), 1);
            EXPECT_FALSE(DocumentController::shared().documentForPath(launched));
            EXPECT_FALSE(instance.isPrimary());
            // The new run of the app has the file open: its lock file names it.
            qint64 runner = 0;
            EXPECT_TRUE(holdsWithin(20000, [&] {
                runner = DocumentLock::decode(bytesOnDisk(DocumentLock::lockPathFor(launched))).pid;
                return runner > 0 && runner != QCoreApplication::applicationPid();
            }));
            if (runner <= 0 || runner == QCoreApplication::applicationPid())
                continue;
            EXPECT_EQ(QFileInfo(QString("/proc/%1/exe").arg(runner)).canonicalFilePath(),
                      QFileInfo(QStringLiteral(ZERVIKON_APP_BINARY)).canonicalFilePath());
            // It inherited none of them: only the standard three come from this process.
            const QString fds = QString("/proc/%1/fd").arg(runner);
            for (const QString& fd : QDir(fds).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
                EXPECT_FALSE(planted.contains(linkOf(fds + "/" + fd)))
                    << "descriptor " << fd.toStdString() << ": " << linkOf(fds + "/" + fd).toStdString();
            ::kill(pid_t(runner), SIGKILL);
        }
    }
    SingleInstance instance{instanceFolder(dir.path())};
};

TEST_F(LaterLaunchesBehindStartUpUI, AFileLaunchedWhileTheQuitQuestionShowsIsNotLostWhateverTheAnswer)
{
    launchWhileTheQuitQuestionShows();
}

TEST_F(LaterLaunchesBehindStartUpUI, AFileLaunchedWhileTheOpenPanelShowsOpensAndTheAppGoesOn)
{
    launchWhileTheOpenPanelShows();
}

// The same with the keys and the click from the X server, with and without a window manager.
class XvfbRealInputLaterLaunches : public LaterLaunchesBehindStartUpUI {
protected:
    void SetUp() override
    {
        if (!x.available())
            GTEST_SKIP() << "no real X input: " << x.unavailableReason().toStdString();
        ASSERT_TRUE(x.waitForWindowManager());
        LaterLaunchesBehindStartUpUI::SetUp();
    }
    void click(QWidget* dialog, const QString& text) override
    {
        if (QAbstractButton* b = buttonOf(dialog, text))
            x.click(b);
    }
    void closeWithKeys(const QString& file) override
    {
        WindowTabHost* host = hostOfFile(file);
        ASSERT_TRUE(host);
        ASSERT_TRUE(x.activate(host));
        x.key(Qt::Key_W, Qt::ControlModifier);
        EXPECT_TRUE(x.waitFor([&] { return !DocumentController::shared().documentForPath(file); }));
        settle();
    }
    void quitWithKeys(const QString& file, const std::function<bool()>& reviewed) override
    {
        WindowTabHost* host = hostOfFile(file);
        ASSERT_TRUE(host);
        ASSERT_TRUE(x.activate(host));
        x.key(Qt::Key_Q, Qt::ControlModifier);
        EXPECT_TRUE(x.waitFor(reviewed, 30000));
        settle();
    }
    RealXInput x;
};

TEST_F(XvfbRealInputLaterLaunches, AFileLaunchedWhileTheOpenPanelShowsOpensAndTheAppGoesOn)
{
    launchWhileTheOpenPanelShows();
}

TEST_F(XvfbRealInputLaterLaunches, AFileLaunchedWhileTheQuitQuestionShowsIsNotLostWhateverTheAnswer)
{
    launchWhileTheQuitQuestionShows();
}

// The same behind the other start-up UI: a file launched while the recovery question of a new
// project shows waits for its answer, and then opens in place of the Open panel that follows.
TEST_F(LaterLaunchesBehindStartUpUI, AFileLaunchedDuringTheRecoveryQuestionAtLaunchOpens)
{
    const RecoveryStore store = DocumentController::shared().recoveryStore();
    const QString key = RecoveryStore::keyForUntitled(QUuid::createUuid());
    store.writeRecord(key, std::nullopt);
    writeProjectFile(store.copyPath(key), classProject());
    const QString launched = projectFile("4b.zervik");
    QSignalSpy terminating(ZervikonApplication::instance(), &ZervikonApplication::willTerminate);

    QStringList seen;
    bool panelStayed = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (QMessageBox* box = question(); box && !seen.contains("vraag")) {
            seen << "vraag";
            EXPECT_TRUE(box->text().contains("Naamloos")) << box->text().toStdString();
            send({launched});
            clock.scheduler.runDue(); // the app sees the question in front: the file waits
            EXPECT_FALSE(DocumentController::shared().hasDocuments());
            click(box, "Negeer");
        } else if (QFileDialog* panel = openPanel(); panel && !seen.contains("paneel")) {
            seen << "paneel";
            clock.scheduler.advance(LaunchRequests::retryInterval); // the file's next turn
            panelStayed = panel->isVisible();
            if (panelStayed)
                click(panel, "Annuleer");
        }
    });
    poll.start(20);
    app->launch();
    app->serve(instance);
    clock.scheduler.advance(200ms); // the restore, with its question
    clock.scheduler.runDue();       // the Open panel
    poll.stop();
    settle();
    clock.scheduler.runDue();
    settle();
    EXPECT_EQ(seen, (QStringList{"vraag", "paneel"}));
    EXPECT_FALSE(panelStayed);
    EXPECT_TRUE(showsWindowOf(launched));
    EXPECT_EQ(terminating.count(), 0);
    EXPECT_TRUE(store.untitledCopies().isEmpty());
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

// Two apps in separate sessions (separate runtime folders, as with two logins or a shared drive):
// neither hands over to the other.
class SecondSessions : public AppFixture {
protected:
    static DocumentController& documents() { return DocumentController::shared(); }
    static bool anyWindowShows()
    {
        for (WindowTabHost* host : WindowTabHost::hosts())
            if (host->isVisible())
                return true;
        return false;
    }
    static void renameClass(ProjectMainWindow* w, const QString& name)
    {
        MarkingDocument changed = w->document().value();
        changed.project.className = name;
        w->document().write(changed);
    }
    static QString classNameIn(const QString& path) { return MarkingDocument::fromFile(path).project.className.value_or(QString()); }
    void save(ProjectMainWindow* w)
    {
        menus(w)->action("save")->trigger();
        documents().waitForSave(w->document());
        settle();
    }
    // Save As of `w` (its file "4a") onto `theirs` ("4b"), which someone else has open on this
    // computer: the teacher is asked once, by this user, and the cancelled save leaves both files.
    void expectSaveAsOverAskedAndCancelled(ProjectMainWindow* w, const QString& mine, const QString& theirs)
    {
        const QByteArray theirBytes = bytesOnDisk(theirs);
        presenter.savePath = theirs;
        menus(w)->action("saveAs")->trigger();
        documents().waitForSave(w->document());
        settle();
        ASSERT_EQ(presenter.saveInUseQuestions.size(), 1);
        const auto& [name, use] = presenter.saveInUseQuestions[0];
        EXPECT_EQ(name, "4a");
        EXPECT_EQ(use.name, "4b");
        EXPECT_EQ(use.user, DocumentLock::thisProcess().user);
        EXPECT_EQ(use.host, QSysInfo::machineHostName());
        EXPECT_TRUE(bytesOnDisk(theirs) == theirBytes);
        EXPECT_EQ(w->document().filePath(), mine);
        EXPECT_TRUE(w->document().isEdited());
        EXPECT_TRUE(presenter.saveErrors.isEmpty());
    }
};

TEST_F(SecondSessions, AProjectOpenInTheAppOfAnotherSessionIsAskedAboutBeforeAnyWindowShows)
{
    app->launch();
    const QString file = projectFile("4b.zervik");
    const QString lock = DocumentLock::lockPathFor(file);
    EXPECT_EQ(QFileInfo(lock).fileName(), ".~lock.4b.zervik#");
    auto other = launch(dir.filePath("andere-sessie"), {file});
    ASSERT_TRUE(other->waitForStarted());
    ASSERT_TRUE(holdsWithin(20000, [&] { return DocumentLock::decode(bytesOnDisk(lock)).pid == other->processId(); }))
        << outputOf(*other);
    const QByteArray othersLock = bytesOnDisk(lock);

    // Cancelled: nothing is read and no window comes.
    bool windowDuringQuestion = false;
    presenter.whileInUseQuestionShows = [&] { windowDuringQuestion = anyWindowShows() || documents().hasDocuments(); };
    QSignalSpy reads(&documents(), &DocumentController::readStarted);
    EXPECT_EQ(open(file), nullptr);
    ASSERT_EQ(presenter.inUseQuestions.size(), 1);
    const DocumentPresenter::FileInUse& asked = presenter.inUseQuestions[0];
    EXPECT_EQ(asked.name, "4b");
    EXPECT_EQ(asked.user, DocumentLock::thisProcess().user);
    EXPECT_FALSE(asked.user.isEmpty());
    EXPECT_EQ(asked.host, QSysInfo::machineHostName());
    EXPECT_LE(qAbs(asked.since.secsTo(QDateTime::currentDateTimeUtc())), 120);
    EXPECT_FALSE(windowDuringQuestion);
    EXPECT_EQ(reads.count(), 0);
    EXPECT_FALSE(documents().hasDocuments());
    EXPECT_TRUE(presenter.openErrors.isEmpty());

    // Opened anyway: the other app's lock stays as it is, also when this window closes.
    presenter.inUseChoice = DocumentPresenter::InUseChoice::open;
    ProjectMainWindow* w = open(file);
    ASSERT_TRUE(w);
    EXPECT_EQ(presenter.inUseQuestions.size(), 2);
    EXPECT_FALSE(documents().fileLock(w->document()));
    ASSERT_TRUE(documents().closeDocument(w->document()));
    settle();
    EXPECT_EQ(bytesOnDisk(lock), othersLock);

    // The other app is killed: its lock file stays behind, stale; it asks nothing and is taken over.
    other->kill();
    ASSERT_TRUE(other->waitForFinished());
    ASSERT_TRUE(QFile::exists(lock));
    w = open(file);
    ASSERT_TRUE(w);
    EXPECT_EQ(presenter.inUseQuestions.size(), 2);
    const DocumentLock::Owner mine = DocumentLock::decode(bytesOnDisk(lock));
    EXPECT_EQ(mine.pid, QCoreApplication::applicationPid());
    EXPECT_EQ(mine.host, QSysInfo::machineHostName());

    ASSERT_TRUE(documents().closeDocument(w->document()));
    EXPECT_FALSE(QFile::exists(lock));
}

// The window opened anyway takes the lock once the other app has gone, so that a third app opening
// the project learns that it is open here.
TEST_F(SecondSessions, AWindowOpenedAnywayTakesTheLockOnceTheOtherAppHasGone)
{
    app->launch();
    const QString file = projectFile("4b.zervik");
    const QString lock = DocumentLock::lockPathFor(file);
    auto other = launch(dir.filePath("andere-sessie"), {file});
    ASSERT_TRUE(other->waitForStarted());
    ASSERT_TRUE(holdsWithin(20000, [&] { return DocumentLock::decode(bytesOnDisk(lock)).pid == other->processId(); }))
        << outputOf(*other);
    presenter.inUseChoice = DocumentPresenter::InUseChoice::open;
    ProjectMainWindow* w = open(file);
    ASSERT_TRUE(w);
    EXPECT_EQ(presenter.inUseQuestions.size(), 1);
    clock.scheduler.advance(DocumentController::lockRetryInterval);
    EXPECT_FALSE(documents().fileLock(w->document()));
    EXPECT_EQ(DocumentLock::decode(bytesOnDisk(lock)).pid, other->processId());

    // The other app is killed: its lock file stays behind and nothing in the folder changes, yet the
    // window takes the lock the moment the other app has gone, without waiting for its next try.
    other->kill();
    ASSERT_TRUE(other->waitForFinished());
    ASSERT_TRUE(holdsWithin(5000, [&] { return documents().fileLock(w->document()) != nullptr; }));
    const DocumentLock::Owner mine = DocumentLock::decode(bytesOnDisk(lock));
    EXPECT_EQ(mine.pid, QCoreApplication::applicationPid());
    EXPECT_EQ(mine.host, QSysInfo::machineHostName());
    // What a third app finds: the lock held, and whose it is.
    EXPECT_EQ(QProcess::execute("flock", {"--nonblock", lock, "true"}), 1);

    ASSERT_TRUE(documents().closeDocument(w->document()));
    EXPECT_FALSE(QFile::exists(lock));
}

// Save as onto a project that the app of another session has open asks first; cancelled, nothing
// is written.
TEST_F(SecondSessions, SavingAsOverAProjectOpenInTheAppOfAnotherSessionAsksFirst)
{
    app->launch();
    const QString mine = projectFile("4a.zervik");
    const QString theirs = projectFile("4b.zervik");
    auto other = launch(dir.filePath("andere-sessie"), {theirs});
    ASSERT_TRUE(other->waitForStarted());
    ASSERT_TRUE(holdsWithin(20000, [&] {
        return DocumentLock::decode(bytesOnDisk(DocumentLock::lockPathFor(theirs))).pid == other->processId();
    })) << outputOf(*other);
    ProjectMainWindow* w = open(mine);
    ASSERT_TRUE(w);
    renameClass(w, "4a nieuw");

    expectSaveAsOverAskedAndCancelled(w, mine, theirs);
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(hostOf(w)->isWindowModified());

    // Saved anyway: the window goes on in that file and takes its lock once the other app has gone.
    presenter.saveInUseChoice = DocumentPresenter::SaveInUseChoice::save;
    menus(w)->action("saveAs")->trigger();
    documents().waitForSave(w->document());
    settle();
    EXPECT_EQ(presenter.saveInUseQuestions.size(), 2);
    EXPECT_EQ(classNameIn(theirs), "4a nieuw");
    EXPECT_EQ(w->document().filePath(), theirs);
    EXPECT_FALSE(QFile::exists(DocumentLock::lockPathFor(mine)));
    EXPECT_FALSE(documents().fileLock(w->document()));
    other->kill();
    ASSERT_TRUE(other->waitForFinished());
    EXPECT_TRUE(holdsWithin(5000, [&] { return documents().fileLock(w->document()) != nullptr; }));
    EXPECT_EQ(DocumentLock::decode(bytesOnDisk(DocumentLock::lockPathFor(theirs))).pid, QCoreApplication::applicationPid());
}

// Save as onto a project that another window of this app shows asks as for another app's window;
// cancelled, both windows stay with their own files.
TEST_F(SecondSessions, SavingAsOverAProjectOpenInAnotherWindowOfThisAppAsksFirst)
{
    app->launch();
    const QString mine = projectFile("4a.zervik");
    const QString theirs = projectFile("4b.zervik");
    ProjectMainWindow* w = open(mine);
    ProjectMainWindow* other = open(theirs);
    ASSERT_TRUE(w && other);
    renameClass(w, "4a nieuw");

    expectSaveAsOverAskedAndCancelled(w, mine, theirs);
    EXPECT_EQ(other->document().filePath(), theirs);
}

TEST_F(SecondSessions, TheLockFileGoesWithTheWindowAndAtQuitAndNeverStopsAnOpen)
{
    app->launch();
    const QString file = projectFile("4b.zervik");
    const QString lock = DocumentLock::lockPathFor(file);
    // A symbolic link where the lock file would go (the folder is anyone's): not written through,
    // and the project opens without a lock, as on a read-only folder.
    const QString elsewhere = dir.filePath("elders.txt");
    runOther(QString("printf onaangeroerd > '%1' && ln -s '%1' '%2'").arg(elsewhere, lock));
    ProjectMainWindow* w = open(file);
    ASSERT_TRUE(w);
    clock.scheduler.advance(DocumentController::lockRetryInterval); // the window tries again
    EXPECT_FALSE(documents().fileLock(w->document()));
    EXPECT_EQ(bytesOnDisk(elsewhere), "onaangeroerd");
    EXPECT_TRUE(presenter.inUseQuestions.isEmpty());
    EXPECT_TRUE(presenter.openErrors.isEmpty());
    ASSERT_TRUE(documents().closeDocument(w->document()));
    EXPECT_TRUE(QFileInfo(lock).isSymLink());
    QFile::remove(lock);

    // Saved in another file, the lock moves along; at quit it goes.
    w = open(file);
    ASSERT_TRUE(w);
    EXPECT_TRUE(QFile::exists(lock));
    const QString copy = dir.filePath("4b kopie.zervik");
    presenter.savePath = copy;
    menus(w)->action("saveAs")->trigger();
    documents().waitForSave(w->document());
    EXPECT_EQ(w->document().filePath(), copy);
    EXPECT_FALSE(QFile::exists(lock));
    EXPECT_EQ(DocumentLock::decode(bytesOnDisk(DocumentLock::lockPathFor(copy))).pid, QCoreApplication::applicationPid());
    QSignalSpy terminating(ZervikonApplication::instance(), &ZervikonApplication::willTerminate);
    menus(w)->action("quit")->trigger();
    EXPECT_EQ(terminating.count(), 1);
    EXPECT_FALSE(QFile::exists(DocumentLock::lockPathFor(copy)));
}

// A project on a full disk, where no lock file can be made: the app tries again when there is cause
// (a change of what stands under the lock's name, or now and then), never because of the change its
// own try made in the folder, so it idles while the project is open; with room again, the next try
// takes the lock.
TEST_F(SecondSessions, AProjectOnAFullDiskLeavesTheAppIdleAndTakesItsLockOnceThereIsRoom)
{
    ScratchMount disk(ScratchMount::Kind::tmpfs, 8 << 20);
    if (!disk.isMounted())
        GTEST_SKIP() << disk.skipReason().toStdString();
    app->launch();
    const QString file = writeProjectFile(disk.path() + "/4b.zervik", classProject());
    disk.fill();
    const QString lock = DocumentLock::lockPathFor(file);
    // Every try makes the lock file, cannot write it and removes it again.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // Removals too, so that the kernel does not fold repeated creations into one.
    ASSERT_GE(::inotify_add_watch(watch, QFile::encodeName(disk.path()).constData(), IN_CREATE | IN_DELETE), 0);
    const QByteArray lockName = QFile::encodeName(QFileInfo(lock).fileName());
    const auto tries = [&] {
        int n = 0;
        alignas(inotify_event) char events[65536];
        for (ssize_t got; (got = ::read(watch, events, sizeof events)) > 0;)
            for (char* p = events; p < events + got;) {
                const auto* e = reinterpret_cast<const inotify_event*>(p);
                n += (e->mask & IN_CREATE) && e->len > 0 && QByteArray(e->name) == lockName;
                p += sizeof(inotify_event) + e->len;
            }
        return n;
    };
    ProjectMainWindow* w = open(file);
    ASSERT_TRUE(w);
    EXPECT_TRUE(hostOf(w)->isVisible());
    EXPECT_FALSE(documents().fileLock(w->document()));
    EXPECT_GE(tries(), 1);
    // The next try, now that the folder is watched: it changes the folder, yet the event loop then
    // idles with the window open, without a further try (before, it tried hundreds of times a
    // second on a full core). A bound on the UI thread's CPU time over a stretch of the loop.
    clock.scheduler.advance(DocumentController::lockRetryInterval);
    EXPECT_EQ(tries(), 1);
    const auto cpu = [] {
        timespec t {};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
    };
    const qint64 cpuBefore = cpu();
    QEventLoop loop;
    QTimer::singleShot(400, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_LT(cpu() - cpuBefore, 200);
    EXPECT_EQ(tries(), 0);
    EXPECT_FALSE(QFile::exists(lock));

    // Room is made while the folder keeps changing (someone else saves there every second): the
    // changes leave the lock's name as it stood and try nothing, yet the timed try still comes and
    // takes the lock within its interval of the room.
    ASSERT_TRUE(QFile::remove(disk.path() + "/vulling"));
    const QString others = disk.path() + "/van een ander.txt";
    std::chrono::seconds waited{0};
    while (!documents().fileLock(w->document()) && waited < 2 * DocumentController::lockRetryInterval) {
        if (QFile::exists(others))
            ASSERT_TRUE(QFile::remove(others));
        else
            ASSERT_TRUE(QFile(others).open(QIODevice::WriteOnly));
        settle();
        clock.scheduler.advance(std::chrono::seconds(1));
        ++waited;
        settle();
    }
    ASSERT_TRUE(documents().fileLock(w->document()));
    EXPECT_LE(waited, DocumentController::lockRetryInterval);
    EXPECT_EQ(DocumentLock::decode(bytesOnDisk(lock)).pid, QCoreApplication::applicationPid());
    ASSERT_TRUE(documents().closeDocument(w->document()));
    EXPECT_FALSE(QFile::exists(lock));
    ::close(watch);
}

// A name of 248 bytes and more (the longest a folder takes: 255) has a lock too, found by every
// copy of the app: the other app's lock asks here before anything is read.
TEST_F(SecondSessions, AProjectWithALongNameIsAskedAboutWhenAnotherAppHasItOpen)
{
    app->launch();
    for (const int accents : {120, 123}) {
        const QString name = "a" + QString(accents, QChar(0x00E9));
        SCOPED_TRACE(QFile::encodeName(name).size());
        const QString file = projectFile(name + ".zervik");
        ASSERT_TRUE(QFile::exists(file));
        const QString lock = DocumentLock::lockPathFor(file);
        EXPECT_LE(QFile::encodeName(QFileInfo(lock).fileName()).size(), 255);
        auto other = launch(dir.filePath(QString("andere-sessie-%1").arg(accents)), {file});
        ASSERT_TRUE(other->waitForStarted());
        ASSERT_TRUE(holdsWithin(20000, [&] { return DocumentLock::decode(bytesOnDisk(lock)).pid == other->processId(); }))
            << outputOf(*other);
        presenter.inUseQuestions.clear();
        QSignalSpy reads(&documents(), &DocumentController::readStarted);
        EXPECT_EQ(open(file), nullptr);
        ASSERT_EQ(presenter.inUseQuestions.size(), 1);
        EXPECT_EQ(presenter.inUseQuestions[0].name, name);
        EXPECT_EQ(reads.count(), 0);
        other->kill();
        other->waitForFinished();
    }
}

// "Open toch": the window waits for the lock from the click on, so that once the other app has gone
// it holds the lock while the recovery question shows and while the file is read, and a third app
// opening the project meanwhile finds it held.
TEST_F(SecondSessions, AWindowOpenedAnywayHoldsTheLockFromTheClickOnThroughTheRecoveryQuestionAndTheRead)
{
    app->launch();
    const qint64 me = QCoreApplication::applicationPid();
    presenter.inUseChoice = DocumentPresenter::InUseChoice::open;
    presenter.recoveryChoice = DocumentPresenter::RecoveryChoice::ignore;
    for (const bool duringRecoveryQuestion : {false, true}) {
        SCOPED_TRACE(duringRecoveryQuestion ? "the other app goes while the recovery question shows"
                                            : "the other app goes while the file is read");
        const QString file = projectFile(duringRecoveryQuestion ? "4c.zervik" : "4b.zervik");
        const QString lock = DocumentLock::lockPathFor(file);
        if (duringRecoveryQuestion) {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            f.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime);
            const RecoveryStore store = documents().recoveryStore();
            const QString key = RecoveryStore::keyForPath(file);
            store.writeRecord(key, Document::standardizedPath(file));
            writeProjectFile(store.copyPath(key), classProject());
        }
        auto other = launch(dir.filePath(QString("andere-sessie-%1").arg(duringRecoveryQuestion)), {file});
        ASSERT_TRUE(other->waitForStarted());
        ASSERT_TRUE(holdsWithin(20000, [&] { return DocumentLock::decode(bytesOnDisk(lock)).pid == other->processId(); }))
            << outputOf(*other);
        int moments = 0;
        bool heldHere = false, thirdAppFindsItHeld = false;
        const auto otherGoes = [&] {
            ++moments;
            other->kill();
            other->waitForFinished();
            heldHere = holdsWithin(5000, [&] { return DocumentLock::decode(bytesOnDisk(lock)).pid == me; });
            thirdAppFindsItHeld = QProcess::execute("flock", {"--nonblock", lock, "true"}) == 1;
        };
        QMetaObject::Connection reading;
        if (duringRecoveryQuestion)
            presenter.whileRecoveryQuestionShows = otherGoes;
        else
            reading = QObject::connect(&documents(), &DocumentController::readStarted, otherGoes);
        presenter.recoveryOffers.clear();
        ProjectMainWindow* w = open(file);
        QObject::disconnect(reading);
        presenter.whileRecoveryQuestionShows = {};
        ASSERT_TRUE(w);
        EXPECT_EQ(moments, 1);
        EXPECT_EQ(presenter.recoveryOffers.size(), duringRecoveryQuestion ? 1 : 0);
        EXPECT_TRUE(heldHere);
        EXPECT_TRUE(thirdAppFindsItHeld);
        settle();
        EXPECT_TRUE(documents().fileLock(w->document()));
        EXPECT_EQ(DocumentLock::decode(bytesOnDisk(lock)).pid, me);
        ASSERT_TRUE(documents().closeDocument(w->document()));
        EXPECT_FALSE(QFile::exists(lock));
    }
}

// Closing a window opened anyway ends its wait for the lock at once: no thread stays waiting and no
// descriptor stays on the other app's lock file, which stays as the other app left it.
TEST_F(SecondSessions, ClosingAWindowOpenedAnywayEndsItsWaitForTheLock)
{
    app->launch();
    const QString file = projectFile("4b.zervik");
    const QString lock = DocumentLock::lockPathFor(file);
    auto other = launch(dir.filePath("andere-sessie"), {file});
    ASSERT_TRUE(other->waitForStarted());
    ASSERT_TRUE(holdsWithin(20000, [&] { return DocumentLock::decode(bytesOnDisk(lock)).pid == other->processId(); }))
        << outputOf(*other);
    const QByteArray othersLock = bytesOnDisk(lock);
    ASSERT_TRUE(holdsWithin(5000, [&] { return lockWaitingThreads() == 0 && descriptorsOn(lock) == 0; }));
    presenter.inUseChoice = DocumentPresenter::InUseChoice::open;
    for (int cycle = 1; cycle <= 3; ++cycle) {
        SCOPED_TRACE(cycle);
        ProjectMainWindow* w = open(file);
        ASSERT_TRUE(w);
        EXPECT_TRUE(holdsWithin(5000, [&] { return lockWaitingThreads() == 1 && descriptorsOn(lock) == 1; }))
            << lockWaitingThreads() << " waiting, " << descriptorsOn(lock) << " on the lock file";
        menus(w)->action("close")->trigger();
        settle();
        EXPECT_FALSE(documents().hasDocuments());
        // Woken by the close (about a millisecond), not by the wait's own look once a second.
        EXPECT_TRUE(holdsWithin(500, [&] { return lockWaitingThreads() == 0 && descriptorsOn(lock) == 0; }))
            << lockWaitingThreads() << " waiting, " << descriptorsOn(lock) << " on the lock file";
    }
    EXPECT_EQ(bytesOnDisk(lock), othersLock);
    other->kill();
    ASSERT_TRUE(other->waitForFinished());
    settle();
    EXPECT_EQ(bytesOnDisk(lock), othersLock);
}

TEST_F(SecondSessions, ASaveOverAFileThatAnotherProgramChangedAsksAndNeverWritesOverItUnasked)
{
    documents().setAutosaveDelay(std::chrono::minutes(2));
    app->launch();
    Project theirs = classProject();
    theirs.className = QString("4b van de collega");
    const QString theirFile = writeProjectFile(dir.filePath("collega.zervik"), theirs);
    const QString file = dir.filePath("4b.zervik");
    const QString later = QDateTime::currentDateTime().addSecs(3600).toString("yyyy-MM-dd HH:mm:ss");
    // How another program changes the file: saved through a temporary file and a rename (as the
    // other app saves), written over in place, or only touched.
    const std::pair<const char*, QString> ways[] = {
        {"renamed over it", QString("cp '%1' '%2.tmp' && mv '%2.tmp' '%2'").arg(theirFile, file)},
        {"written in place", QString("cp '%1' '%2'").arg(theirFile, file)},
        {"touched", QString("touch -m -d '%1' '%2'").arg(later, file)},
    };
    for (const auto& [way, command] : ways) {
        SCOPED_TRACE(way);
        writeProjectFile(file, classProject());
        ProjectMainWindow* w = open(file);
        ASSERT_TRUE(w);
        renameClass(w, "4a");
        runOther(command);
        const QByteArray onDisk = bytesOnDisk(file);
        presenter.changedFileQuestions.clear();
        presenter.changedFileChoice = DocumentPresenter::ChangedFileChoice::cancel;
        save(w);
        EXPECT_EQ(presenter.changedFileQuestions, QStringList{"4b"});
        EXPECT_TRUE(bytesOnDisk(file) == onDisk);
        EXPECT_TRUE(w->document().isEdited());
        EXPECT_TRUE(hostOf(w)->isWindowModified());
        // Saving on close asks the same; cancelled, the window stays.
        presenter.saveChoices = {DocumentPresenter::SaveChoice::save};
        EXPECT_FALSE(documents().closeDocument(w->document()));
        EXPECT_EQ(presenter.changedFileQuestions.size(), 2);
        EXPECT_TRUE(bytesOnDisk(file) == onDisk);
        // The autosave keeps its copy apart and leaves the file alone.
        clock.scheduler.advance(std::chrono::minutes(2));
        documents().waitForBackgroundSave(w->document());
        EXPECT_TRUE(QFile::exists(documents().recoveryStore().copyPath(RecoveryStore::keyForPath(file))));
        EXPECT_TRUE(bytesOnDisk(file) == onDisk);
        EXPECT_TRUE(w->document().isEdited());
        presenter.saveChoices = {DocumentPresenter::SaveChoice::discard};
        ASSERT_TRUE(documents().closeDocument(w->document()));
        settle();
    }

    // Written over when the teacher says so; the app's own saves after that ask nothing.
    writeProjectFile(file, classProject());
    ProjectMainWindow* w = open(file);
    ASSERT_TRUE(w);
    renameClass(w, "4a");
    runOther(ways[0].second);
    presenter.changedFileQuestions.clear();
    presenter.changedFileChoice = DocumentPresenter::ChangedFileChoice::overwrite;
    save(w);
    EXPECT_EQ(presenter.changedFileQuestions.size(), 1);
    EXPECT_EQ(classNameIn(file), "4a");
    EXPECT_FALSE(w->document().isEdited());
    for (const QString& name : {"4a!", "4a!!"}) {
        renameClass(w, name);
        save(w);
        EXPECT_EQ(classNameIn(file), name);
    }
    EXPECT_EQ(presenter.changedFileQuestions.size(), 1);

    // Saved elsewhere: the other's file stays as it is; the document goes on in its new file.
    runOther(ways[0].second);
    renameClass(w, "4a eigen");
    const QString mine = dir.filePath("4b eigen.zervik");
    presenter.savePath = mine;
    presenter.changedFileChoice = DocumentPresenter::ChangedFileChoice::saveElsewhere;
    save(w);
    EXPECT_EQ(presenter.changedFileQuestions.size(), 2);
    EXPECT_EQ(presenter.savePanels, 1);
    EXPECT_TRUE(bytesOnDisk(file) == bytesOnDisk(theirFile));
    EXPECT_EQ(classNameIn(mine), "4a eigen");
    EXPECT_EQ(w->document().filePath(), mine);
    EXPECT_FALSE(w->document().isEdited());
    renameClass(w, "4a eigen!");
    save(w);
    EXPECT_EQ(presenter.changedFileQuestions.size(), 2);
    EXPECT_EQ(classNameIn(mine), "4a eigen!");
}

// The app's message about a launched file that is not there and about a launched folder, over the
// window of an open project, from real later launches: light and dark. Runs only on the xcb platform.
TEST(XvfbScreenshot, TheMessagesAboutALaunchedFileThatIsMissingOrAFolder)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (run through under-xvfb.sh)";
    ScopedPreferences prefs;
    ScopedAppData appData;
    ScopedMainScheduler clock;
    QTemporaryDir dir;
    DocumentController::shared().setReadsInBackground(false);
    DocumentController::shared().setAutosaveDelay(std::chrono::milliseconds(0));
    DocumentController::shared().setRecoveryFolder(dir.filePath("Herstel"));
    isolatedSession(dir.path());
    SingleInstance instance(instanceFolder(dir.path()));
    ASSERT_EQ(instance.claim({}).outcome, SingleInstance::Outcome::primary);
    ASSERT_TRUE(instance.listen());
    auto app = std::make_unique<AppController>(*ZervikonApplication::instance());
    app->launch();
    app->serve(instance);
    Project p = classProject();
    p.className = QString("4B");
    const QString project = writeProjectFile(dir.filePath("Wiskunde 4B.zervik"), p);
    Document* opened = nullptr;
    DocumentController::shared().openDocument(project, true, [&](const DocumentController::OpenResult& r) { opened = r.document; });
    ASSERT_TRUE(opened);
    WindowTabHost* host = WindowTabHost::hostOf(opened->windows().first());
    ASSERT_TRUE(host);
    host->resize(1180, 760);
    clock.scheduler.advance(200ms);
    const QString folder = dir.filePath("Toetsweek 4B");
    ASSERT_TRUE(QDir().mkpath(folder));

    // Photographs the message that comes up, with the window behind it, and closes it.
    QString shot, seen, seenInformative;
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || shot.isEmpty())
            return;
        const QString name = std::exchange(shot, QString());
        seen = box->text();
        seenInformative = box->informativeText();
        QTest::qWait(500);
        const QRect area = host->frameGeometry().united(box->frameGeometry());
        const QImage image = host->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
        EXPECT_TRUE(image.save(screenshotFolder() + "/" + name));
        box->button(QMessageBox::Ok)->click();
    });
    poll.start();
    const QPalette original = QApplication::palette();
    const struct {
        QString path, name, text, informative;
    } launches[] = {
        {dir.filePath("Wiskunde 4C.zervik"), "launched-file-missing", "Het document “Wiskunde 4C.zervik” kan niet worden geopend.",
         "Het bestand “Wiskunde 4C.zervik” bestaat niet (meer). Misschien is het verplaatst, hernoemd of verwijderd."},
        {folder, "launched-folder", "Het document “Toetsweek 4B” kan niet worden geopend.",
         "“Toetsweek 4B” is een map, geen projectbestand."},
    };
    for (const bool dark : {false, true}) {
        QApplication::setPalette(dark ? darkPalette() : lightPalette());
        QTest::qWait(300);
        for (const auto& l : launches) {
            SCOPED_TRACE(l.name.toStdString());
            shot = l.name + (dark ? "-dark.png" : "-light.png");
            seen.clear();
            auto later = launch(dir.path(), {l.path});
            ASSERT_TRUE(endsWithin(*later, 3000)) << outputOf(*later);
            EXPECT_EQ(later->exitCode(), 0) << outputOf(*later);
            ASSERT_TRUE(holdsWithin(5000, [&] {
                clock.scheduler.runDue();
                return !seen.isEmpty();
            }));
            EXPECT_EQ(seen, l.text);
            EXPECT_EQ(seenInformative, l.informative);
        }
    }
    poll.stop();
    QApplication::setPalette(original);
    for (Document* d : DocumentController::shared().documents())
        DocumentController::shared().closeDocument(*d);
    QTest::qWait(50);
    app.reset();
}

// The two questions in a real window of this app, with the app of another session holding the
// second project open: light and dark. Runs only on the xcb platform.
TEST(XvfbScreenshot, TheQuestionsAboutAProjectOpenElsewhereAndAFileChangedOnDisk)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (run through under-xvfb.sh)";
    ScopedPreferences prefs;
    ScopedAppData appData;
    ScopedMainScheduler clock;
    QTemporaryDir dir;
    DocumentController::shared().setReadsInBackground(false);
    DocumentController::shared().setAutosaveDelay(std::chrono::milliseconds(0));
    DocumentController::shared().setRecoveryFolder(dir.filePath("Herstel"));
    auto app = std::make_unique<AppController>(*ZervikonApplication::instance());
    app->launch();
    Project p = classProject();
    p.className = QString("4B");
    const QString mine = writeProjectFile(dir.filePath("Wiskunde 4B.zervik"), p);
    p.className = QString("4C");
    const QString held = writeProjectFile(dir.filePath("Wiskunde 4C.zervik"), p);
    auto other = launch(dir.filePath("andere-sessie"), {held});
    ASSERT_TRUE(other->waitForStarted());
    ASSERT_TRUE(holdsWithin(20000, [&] {
        return DocumentLock::decode(bytesOnDisk(DocumentLock::lockPathFor(held))).pid == other->processId();
    })) << outputOf(*other);
    // A lock file written by someone else, whose user name turns the text after it around; held.
    p.className = QString("4D");
    const QString turned = writeProjectFile(dir.filePath("Wiskunde 4D.zervik"), p);
    {
        QFile lock(DocumentLock::lockPathFor(turned));
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
        lock.write(QString("user=an\u202Ena de Vries\nhost=lokaal-12\npid=1\ntime=2025-03-04T13:05:00Z\n").toUtf8());
    }
    QProcess holder;
    holder.start("flock", {DocumentLock::lockPathFor(turned), "sleep", "600"});
    ASSERT_TRUE(holder.waitForStarted());
    ASSERT_TRUE(holdsWithin(5000, [&] { return QProcess::execute("flock", {"--nonblock", DocumentLock::lockPathFor(turned), "true"}) == 1; }));
    // A lock file whose lines are of an app on this computer that has gone, held by someone who could
    // not rewrite them: nobody is named.
    p.className = QString("4E");
    const QString unnamed = writeProjectFile(dir.filePath("Wiskunde 4E.zervik"), p);
    QProcess gone;
    gone.start("true");
    ASSERT_TRUE(gone.waitForFinished());
    {
        QFile lock(DocumentLock::lockPathFor(unnamed));
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
        lock.write(QString("user=anna\nhost=%1\npid=%2\ntime=2025-03-04T13:05:00Z\n")
                       .arg(QSysInfo::machineHostName())
                       .arg(gone.processId())
                       .toUtf8());
    }
    QProcess unnamedHolder;
    unnamedHolder.start("flock", {DocumentLock::lockPathFor(unnamed), "sleep", "600"});
    ASSERT_TRUE(unnamedHolder.waitForStarted());
    ASSERT_TRUE(holdsWithin(5000, [&] { return QProcess::execute("flock", {"--nonblock", DocumentLock::lockPathFor(unnamed), "true"}) == 1; }));

    Document* opened = nullptr;
    DocumentController::shared().openDocument(mine, true, [&](const DocumentController::OpenResult& r) { opened = r.document; });
    ASSERT_TRUE(opened);
    auto* window = qobject_cast<ProjectMainWindow*>(opened->windows().first());
    WindowTabHost* host = WindowTabHost::hostOf(window);
    ASSERT_TRUE(host);
    host->resize(1180, 760);
    QTest::qWait(300);

    // Photographs the question that comes up, over the window, and cancels it. A save panel is
    // given `saveTarget` and Qt's own question whether to replace it is answered yes.
    QString shot;
    QString seen;
    QString seenInformative;
    QString saveTarget;
    std::function<void()> replace = [&replace] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box && qobject_cast<QFileDialog*>(box->parentWidget()))
            box->button(QMessageBox::Yes)->click();
        else
            QTimer::singleShot(50, replace);
    };
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            panel && panel->isVisible() && panel->acceptMode() == QFileDialog::AcceptSave && !saveTarget.isEmpty()) {
            panel->selectFile(std::exchange(saveTarget, QString()));
            QTimer::singleShot(50, replace);
            QMetaObject::invokeMethod(panel, "accept");
            return;
        }
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || shot.isEmpty())
            return;
        const QString name = std::exchange(shot, QString());
        seen = box->text();
        seenInformative = box->informativeText();
        QTest::qWait(500);
        const QRect area = host->frameGeometry().united(box->frameGeometry());
        const QImage image = host->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
        EXPECT_TRUE(image.save(screenshotFolder() + "/" + name));
        for (QAbstractButton* b : box->buttons())
            if (b->text() == "Annuleer")
                b->click();
    });
    poll.start();
    const QPalette original = QApplication::palette();
    for (const bool dark : {false, true}) {
        QApplication::setPalette(dark ? darkPalette() : lightPalette());
        QTest::qWait(300);
        const QString look = dark ? "dark" : "light";

        shot = "project-open-elsewhere-" + look + ".png";
        Document* second = nullptr;
        DocumentController::shared().openDocument(held, true, [&](const DocumentController::OpenResult& r) { second = r.document; });
        EXPECT_EQ(seen, "Het project “Wiskunde 4C” is al geopend in een ander Zervikon-venster.");
        EXPECT_FALSE(second);

        MarkingDocument changed = window->document().value();
        changed.project.className = QString("4B ") + look;
        window->document().write(changed);
        runOther(QString("cp '%1' '%2'").arg(held, mine));
        const QByteArray theirs = bytesOnDisk(mine);
        shot = "project-file-changed-" + look + ".png";
        AppMenus::of(*host)->action("save")->trigger();
        DocumentController::shared().waitForSave(window->document());
        EXPECT_EQ(seen, "Het bestand “Wiskunde 4B.zervik” is gewijzigd door een ander programma.");
        EXPECT_TRUE(bytesOnDisk(mine) == theirs);
        EXPECT_TRUE(window->document().isEdited());

        // Saved as the project that the other app has open: asked over the window, cancelled.
        const QByteArray others = bytesOnDisk(held);
        shot = "project-save-over-open-elsewhere-" + look + ".png";
        saveTarget = held;
        seen.clear();
        AppMenus::of(*host)->action("saveAs")->trigger();
        DocumentController::shared().waitForSave(window->document());
        EXPECT_EQ(seen, "Het project “Wiskunde 4C” is al geopend in een ander Zervikon-venster.");
        EXPECT_TRUE(seenInformative.endsWith("Sluit het project eerst daar, of bewaar onder een andere naam."))
            << seenInformative.toStdString();
        EXPECT_TRUE(bytesOnDisk(held) == others);
        EXPECT_EQ(window->document().filePath(), mine);

        // Who has it open reads as written, without turning the sentence around.
        shot = "project-open-elsewhere-turned-name-" + look + ".png";
        DocumentController::shared().openDocument(turned, true, [&](const DocumentController::OpenResult& r) { second = r.document; });
        EXPECT_FALSE(second);
        EXPECT_TRUE(seenInformative.startsWith("Het is geopend door anna de Vries op lokaal-12 sinds 4 maart 2025 om "))
            << seenInformative.toStdString();
        EXPECT_EQ(seen, "Het project “Wiskunde 4D” is al geopend op een andere computer.");

        // Nobody named: the project may be open elsewhere.
        shot = "project-open-elsewhere-unnamed-" + look + ".png";
        DocumentController::shared().openDocument(unnamed, true, [&](const DocumentController::OpenResult& r) { second = r.document; });
        EXPECT_FALSE(second);
        EXPECT_EQ(seen, "Het project “Wiskunde 4E” is mogelijk al ergens anders geopend.");
        EXPECT_TRUE(seenInformative.startsWith("Zervikon kan niet nagaan wie het heeft geopend. ")) << seenInformative.toStdString();
    }
    poll.stop();
    holder.kill();
    holder.waitForFinished();
    unnamedHolder.kill();
    unnamedHolder.waitForFinished();
    QApplication::setPalette(original);
    other->kill();
    other->waitForFinished();
    for (Document* d : DocumentController::shared().documents()) {
        d->undoStack().setClean();
        DocumentController::shared().closeDocument(*d);
    }
    QTest::qWait(50);
    app.reset();
}
