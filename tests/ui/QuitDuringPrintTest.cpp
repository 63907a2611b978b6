// Ctrl+Q in one project window while the other prints its class: the quit asks first whether to
// wait for the print or to stop it, and lets go of nothing before it is certain. Called off, every
// project's lock, the one-instance socket and the recovery copy stay as they were, and the print
// goes on; waited for or stopped, the app quits once the job has ended and cleaned up, with no lock
// left. A window that stays open calls a quit off in the same way.
#include "tests/ui/RoadFixture.h"

#include "Platform/Document/DocumentLock.h"
#include "Platform/Document/RecoveryStore.h"
#include "Platform/Instance/SingleInstance.h"
#include "Platform/Pdf/PdfRaster.h"
#include "Zervikon/AnalysisStep/AnalysisStepPane.h"
#include "Zervikon/App/LaunchRequests.h"
#include "Zervikon/App/ZervikonLaunchDelegate.h"
#include "Zervikon/Session/ProjectSession.h"
#include "Zervikon/MainWindow/MessageBoxAlerts.h"
#include "Zervikon/PDF/NativePDFPrinter.h"
#include "tests/support/IsolatedSession.h"
#include "tests/support/PrintToFilePanel.h"
#include "tests/support/RealXInput.h"
#include "tests/support/ScratchMount.h"

#include <QCloseEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QProgressBar>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace zv::test {
namespace QuitDuringPrintTest {

QByteArray bytesIn(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// What the app of another session finds when it opens `file`: a lock file that names this process,
// whose flock someone holds (then it asks before it opens the project).
bool heldHere(const QString& file)
{
    const QString lock = DocumentLock::lockPathFor(file);
    return DocumentLock::decode(bytesIn(lock)).pid == QCoreApplication::applicationPid() &&
           QProcess::execute("flock", {"--nonblock", lock, "true"}) == 1;
}

// A window that keeps itself open.
struct StubbornWindow final : QWidget {
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

class QuitDuringPrint : public RoadFixture {
protected:
    void SetUp() override
    {
        RoadFixture::SetUp();
        isolatedSession(dir.path());
        ASSERT_EQ(instance.claim({}).outcome, SingleInstance::Outcome::primary);
        ASSERT_TRUE(instance.listen());
        // The autosave writes recovery copies a second after a change.
        DocumentController::shared().setAutosaveDelay(1s);
    }
    // The app with two project windows: the class "Wiskunde 4B" of `pages` scan pages in its
    // analysis step, and "4a", from whose window the teacher quits; "4a" has a change that is in
    // its recovery copy.
    bool openBoth(int pages)
    {
        app->launch();
        app->serve(instance);
        printed = projectFile("Wiskunde 4B.zervik", generatedClassWithBlankScan(24, 12, pages));
        other = projectFile("4a.zervik");
        printing = open(printed);
        quitting = open(other);
        if (!printing || !quitting)
            return false;
        clock.scheduler.advance(200ms); // the restore at launch finds the projects open
        MarkingDocument changed = quitting->document().value();
        changed.project.className = QString("4a gewijzigd");
        quitting->document().write(changed);
        clock.scheduler.advance(1s);
        DocumentController::shared().waitForBackgroundSave(quitting->document());
        recoveryCopy = DocumentController::shared().recoveryStore().copyPath(RecoveryStore::keyForPath(other));
        if (!QFile::exists(recoveryCopy))
            return false;
        if (!activate(hostOf(printing)) || !trigger(printing, "step.analysis") ||
            !waitUntil([&] { return printing->content()->workStep() == WorkStep::analysis; }, 3000))
            return false;
        pane = printing->content()->workspace()->findChild<AnalysisStepPane*>();
        return pane && waitUntil([&] { return pane->printButton()->isEnabled(); }, 10000);
    }
    virtual bool activate(QWidget* window)
    {
        window->activateWindow();
        return QTest::qWaitForWindowActive(window, 3000);
    }
    // Prints the class over an old PDF ("klas.pdf" in `folder`, else in `out`) with the print
    // button; true once its progress panel shows.
    bool startPrint(const QString& folder = {})
    {
        target = (folder.isEmpty() ? out.path() : folder) + "/klas.pdf";
        QFile old(target);
        if (!old.open(QIODevice::WriteOnly) || old.write("%PDF-1.4 oud") <= 0)
            return false;
        old.close();
        oldBytes = bytesIn(target);
        printPanel.path = target;
        alerts.choose = [](const WindowAlert&) { return std::optional<int>(0); };
        answerNextAlert(QStringLiteral("Exporteer toch"));
        pane->printButton()->click();
        const bool asked = waitUntil([&] { return printPanel.shown > 0; }, 20000);
        stopAnswering();
        alerts.choose = {};
        return asked && waitUntil([&] { return (progress = progressPanel()) != nullptr; }, 5000);
    }
    static QDialog* progressPanel()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("printProgressPanel") && w->isVisible())
                return qobject_cast<QDialog*>(w);
        return nullptr;
    }
    int pagesDone() const
    {
        const auto* bar = progress ? progress->findChild<QProgressBar*>() : nullptr;
        return bar ? bar->value() : -1;
    }
    // Ctrl+Q in the window of "4a", as the menu bar takes the key.
    void quitWithKeys()
    {
        ASSERT_TRUE(quitting);
        WindowTabHost* host = hostOf(quitting);
        ASSERT_TRUE(activate(host));
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus && focus->window() == host ? focus : host, Qt::Key_Q, Qt::ControlModifier);
    }
    // Nothing of the quit has happened: both windows, both locks, the socket taking launches, the
    // change in "4a" and its recovery copy, and no question about saving.
    void expectNothingLetGo()
    {
        EXPECT_EQ(terminating.count(), 0);
        EXPECT_TRUE(heldHere(printed));
        EXPECT_TRUE(heldHere(other));
        EXPECT_TRUE(instance.isListening());
        EXPECT_TRUE(instance.acceptsRequests && instance.acceptsRequests());
        EXPECT_FALSE(app->launchDelegate().projects().isQuitting());
        EXPECT_TRUE(QFile::exists(recoveryCopy));
        EXPECT_TRUE(presenter.saveQuestions.isEmpty()) << presenter.saveQuestions.join(", ").toStdString();
        DocumentController& documents = DocumentController::shared();
        EXPECT_TRUE(documents.documentForPath(printed) && documents.documentForPath(other));
        ASSERT_TRUE(quitting) << "the window of “4a” has closed";
        EXPECT_TRUE(hostOf(quitting) && hostOf(quitting)->isVisible());
        EXPECT_TRUE(quitting->document().isEdited());
    }
    // A launch of `file` in the same session: handed to this app, which opens it.
    void expectALaunchOpens(const QString& file)
    {
        QProcess later;
        later.setProcessEnvironment(isolatedSession(dir.path()));
        later.setProcessChannelMode(QProcess::MergedChannels);
        later.start(QStringLiteral(ZERVIKON_APP_BINARY), {file});
        QElapsedTimer clockOnTheWall;
        clockOnTheWall.start();
        while (later.state() != QProcess::NotRunning && clockOnTheWall.elapsed() < 15000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            later.waitForFinished(5);
        }
        EXPECT_EQ(later.state(), QProcess::NotRunning);
        EXPECT_EQ(later.exitCode(), 0) << later.readAll().toStdString();
        EXPECT_TRUE(waitUntil([&] { return DocumentController::shared().documentForPath(file) != nullptr; }, 5000));
    }
    // At the quit: the print has ended and cleaned up, and no lock is left once it has quit.
    void expectQuitAfterThePrint()
    {
        EXPECT_EQ(terminating.count(), 1);
        EXPECT_EQ(jobsAtQuit, 0) << "the app quit while the print ran";
        EXPECT_EQ(entriesAtQuit, entriesOf(out.path()));
        EXPECT_FALSE(QFile::exists(DocumentLock::lockPathFor(printed)));
        EXPECT_FALSE(QFile::exists(DocumentLock::lockPathFor(other)));
        EXPECT_FALSE(instance.isListening());
    }
    void watchTheQuit()
    {
        QObject::connect(ZervikonApplication::instance(), &ZervikonApplication::willTerminate, &watch, [this] {
            jobsAtQuit = NativePDFPrinter::runningJobs();
            entriesAtQuit = entriesOf(out.path());
            bytesAtQuit = bytesIn(target);
        });
    }
    QString askedTitle() const { return alerts.lastAlert ? alerts.lastAlert->title : QString(); }

    SingleInstance instance{dir.path() + "/run/" + QString::fromLatin1(instanceFolderName)};
    PrintToFilePanel printPanel;
    QTemporaryDir out;
    QSignalSpy terminating{ZervikonApplication::instance(), &ZervikonApplication::willTerminate};
    QObject watch;
    QString printed, other, recoveryCopy, target;
    QByteArray oldBytes;
    QPointer<ProjectMainWindow> printing;
    QPointer<ProjectMainWindow> quitting;
    QPointer<AnalysisStepPane> pane;
    QPointer<QDialog> progress;
    int jobsAtQuit = -1;
    QStringList entriesAtQuit;
    QByteArray bytesAtQuit;
};

const WindowAlert theQuestion{
    QStringLiteral("“Wiskunde 4B” wordt nog afgedrukt."),
    QStringLiteral("Als je wacht, stopt Zervikon zodra het afdrukken klaar is. Als je het afdrukken stopt, wordt er "
                   "niets afgedrukt."),
    {WindowAlertButton{QStringLiteral("Wacht op het afdrukken"), WindowAlertButton::Role::normal, true, {}, true},
     WindowAlertButton{QStringLiteral("Stop het afdrukken"), WindowAlertButton::Role::destructive, true, {}, false},
     WindowAlertButton{QStringLiteral("Annuleer"), WindowAlertButton::Role::cancel, true, {}, false}},
};

// Ctrl+Q while the class prints: asked first, before anything is recorded, reviewed or let go.
// "Annuleer" keeps everything: another session's app would be asked before it opened either
// project, a launch in this session opens its file here, and the print goes on.
TEST_F(QuitDuringPrint, CalledOffItLetsGoOfNothingAndThePrintGoesOn)
{
    ASSERT_TRUE(openBoth(12));
    presenter.saveChoices = {DocumentPresenter::SaveChoice::discard};
    ASSERT_TRUE(startPrint());
    alerts.choose = [](const WindowAlert&) { return std::optional<int>(2); };
    quitWithKeys();
    EXPECT_EQ(alerts.lastAlert, std::optional(theQuestion));
    expectNothingLetGo();
    settle();
    expectNothingLetGo();

    // The window's own close while it prints asks in the same way; waited for, the window closes
    // once the print is whole.
    alerts.choose = [](const WindowAlert&) { return std::optional<int>(0); };
    alerts.lastAlert.reset();
    ASSERT_TRUE(printing && hostOf(printing)) << "the printing window has closed";
    hostOf(printing)->close();
    EXPECT_EQ(askedTitle(), theQuestion.title);
    EXPECT_EQ(alerts.lastAlert ? alerts.lastAlert->message : QString(),
              "Als je wacht, sluit het venster zodra het afdrukken klaar is. Als je het afdrukken stopt, wordt er "
              "niets afgedrukt.");
    EXPECT_TRUE(printing && hostOf(printing) && hostOf(printing)->isVisible());
    EXPECT_TRUE(heldHere(printed));
    expectALaunchOpens(projectFile("4c.zervik"));
    ASSERT_TRUE(waitUntil([] { return NativePDFPrinter::runningJobs() == 0; }, 120000));
    EXPECT_TRUE(waitUntil([&] { return !DocumentController::shared().documentForPath(printed); }, 5000));
    EXPECT_EQ(pdf::RasterDocument(bytesIn(target)).pageCount(), 12);
    EXPECT_EQ(entriesOf(out.path()), QStringList{"klas.pdf"});
    EXPECT_FALSE(QFile::exists(DocumentLock::lockPathFor(printed)));
    EXPECT_EQ(terminating.count(), 0);
    EXPECT_TRUE(heldHere(other));
}

// "Wacht op het afdrukken": the app goes on as before until the print is whole, then quits (the
// change in "4a" is asked about then), and no lock is left.
TEST_F(QuitDuringPrint, WaitedForItQuitsOnceThePrintIsWhole)
{
    ASSERT_TRUE(openBoth(12));
    presenter.saveChoices = {DocumentPresenter::SaveChoice::discard};
    ASSERT_TRUE(startPrint());
    watchTheQuit();
    alerts.choose = [](const WindowAlert&) { return std::optional<int>(0); };
    quitWithKeys();
    EXPECT_EQ(askedTitle(), theQuestion.title);
    expectNothingLetGo();
    ASSERT_TRUE(waitUntil([&] { return terminating.count() > 0; }, 120000));
    settle();
    expectQuitAfterThePrint();
    EXPECT_EQ(pdf::RasterDocument(bytesAtQuit).pageCount(), 12);
    EXPECT_EQ(presenter.saveQuestions, QStringList{"4a"});
}

// A print that fails while the quit waits for it is told, and calls the quit off: the teacher reads
// why, in the app as it was.
TEST_F(QuitDuringPrint, APrintThatFailsWhileTheQuitWaitsIsToldAndCallsTheQuitOff)
{
    ScratchMount disk(ScratchMount::Kind::tmpfs, 16 << 20);
    if (!disk.isMounted())
        GTEST_SKIP() << disk.skipReason().toStdString();
    ASSERT_TRUE(openBoth(12));
    presenter.saveChoices = {DocumentPresenter::SaveChoice::discard};
    disk.fill(1200 * 1024); // room for about half of the print
    ASSERT_TRUE(startPrint(disk.path()));
    alerts.choose = [](const WindowAlert&) { return std::optional<int>(0); };
    quitWithKeys();
    EXPECT_EQ(askedTitle(), theQuestion.title);
    ASSERT_TRUE(waitUntil([] { return NativePDFPrinter::runningJobs() == 0; }, 120000));
    settle();
    settle();
    EXPECT_EQ(alerts.presented.value(alerts.presented.size() - 1).toStdString(),
              "Actie niet uitgevoerd|Er is niet genoeg ruimte op de schijf om “klas.pdf” te bewaren.");
    expectNothingLetGo();
    EXPECT_EQ(bytesIn(target), oldBytes);
}

// A window that keeps itself open calls the quit off after the review: every lock, the socket and
// the record stay, and a launch in this session opens its file.
TEST_F(QuitDuringPrint, AWindowThatStaysOpenCallsTheQuitOffWithEveryLockKept)
{
    app->launch();
    app->serve(instance);
    printed = projectFile("Wiskunde 4B.zervik");
    other = projectFile("4a.zervik");
    ASSERT_TRUE(open(printed));
    quitting = open(other);
    ASSERT_TRUE(quitting);
    clock.scheduler.advance(200ms);
    StubbornWindow stubborn;
    stubborn.show();
    menus(quitting)->action("quit")->trigger();
    settle();
    EXPECT_EQ(terminating.count(), 0);
    EXPECT_TRUE(heldHere(printed));
    EXPECT_TRUE(heldHere(other));
    EXPECT_TRUE(instance.isListening());
    EXPECT_TRUE(instance.acceptsRequests && instance.acceptsRequests());
    EXPECT_FALSE(app->launchDelegate().projects().isQuitting());
    EXPECT_EQ(prefs.preferences.stringListValue(ProjectSession::openProjectPathsKey), (QStringList{printed, other}));
    expectALaunchOpens(projectFile("4c.zervik"));
    stubborn.hide();
}

// The same with the key and the clicks from the X server, with and without a window manager:
// "Stop het afdrukken" in the app's own question stops the print, which leaves the old PDF as it
// was and nothing beside it, and the app quits once the job has cleaned up.
class XvfbRealInputQuitDuringPrint : public QuitDuringPrint {
protected:
    void SetUp() override
    {
        if (!x.available())
            GTEST_SKIP() << "no real X input: " << x.unavailableReason().toStdString();
        ASSERT_TRUE(x.waitForWindowManager());
        QuitDuringPrint::SetUp();
    }
    bool activate(QWidget* window) override { return x.activate(window); }
    static QMessageBox* question()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        return box && box->isVisible() && box->objectName() == QLatin1String("window-alert") ? box : nullptr;
    }
    static QAbstractButton* buttonOf(QMessageBox* box, const QString& text)
    {
        for (QAbstractButton* b : box->buttons())
            if (b->text() == text)
                return b;
        return nullptr;
    }
    RealXInput x;
    MessageBoxAlerts boxes;
};

TEST_F(XvfbRealInputQuitDuringPrint, StoppedItQuitsOnceTheJobHasCleanedUp)
{
    ASSERT_TRUE(openBoth(48));
    presenter.saveChoices = {DocumentPresenter::SaveChoice::discard};
    hostOf(quitting)->resize(1000, 700);
    hostOf(printing)->resize(1100, 760);
    ASSERT_TRUE(startPrint());
    alerts.shows = &boxes;
    watchTheQuit();
    ASSERT_TRUE(activate(hostOf(quitting)));
    x.key(Qt::Key_Q, Qt::ControlModifier);
    QMessageBox* box = nullptr;
    ASSERT_TRUE(x.waitFor([&] { return (box = question()) != nullptr; }, 10000)) << "no question";
    EXPECT_EQ(box->parentWidget(), progress.data());
    EXPECT_EQ(box->text(), theQuestion.title);
    EXPECT_EQ(box->informativeText(), theQuestion.message);
    expectNothingLetGo();

    // The question over the print's panel, as the teacher sees it.
    x.settle(300);
    WindowTabHost* host = hostOf(printing);
    const QRect area = host->frameGeometry().united(box->frameGeometry());
    EXPECT_TRUE(host->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                    .save(screenshotFolder() + "/quit-during-print-question.png"));
    const int pagesAtTheAnswer = pagesDone();
    EXPECT_LT(pagesAtTheAnswer, 48);

    QAbstractButton* stop = buttonOf(box, QStringLiteral("Stop het afdrukken"));
    ASSERT_TRUE(stop);
    x.click(stop);
    ASSERT_TRUE(x.waitFor([&] { return terminating.count() > 0; }, 60000));
    settle();
    expectQuitAfterThePrint();
    EXPECT_EQ(bytesAtQuit, oldBytes);
    EXPECT_EQ(entriesAtQuit, QStringList{"klas.pdf"});
    EXPECT_EQ(presenter.saveQuestions, QStringList{"4a"});
}

// The quit's key pressed in the printing window itself, where the print's window-modal progress
// panel has the focus and keeps the key from the menu bar: asked as from the other window, and
// "Annuleer" leaves the print going to its end with every lock kept.
TEST_F(XvfbRealInputQuitDuringPrint, TheQuitKeyInThePrintsPanelAsksToo)
{
    ASSERT_TRUE(openBoth(12));
    ASSERT_TRUE(startPrint());
    alerts.shows = &boxes;
    const QKeySequence quitKey = menus(printing)->action("quit")->shortcut();
    ASSERT_EQ(quitKey.count(), 1);
    ASSERT_TRUE(activate(progress));
    ASSERT_TRUE(QApplication::focusWidget() && QApplication::focusWidget()->window() == progress.data());
    ASSERT_EQ(NativePDFPrinter::runningJobs(), 1);
    x.key(quitKey[0].key(), quitKey[0].keyboardModifiers());
    QMessageBox* box = nullptr;
    ASSERT_TRUE(x.waitFor([&] { return (box = question()) != nullptr; }, 10000)) << "no question";
    EXPECT_EQ(box->parentWidget(), progress.data());
    EXPECT_EQ(box->text(), theQuestion.title);
    EXPECT_EQ(NativePDFPrinter::runningJobs(), 1);

    QAbstractButton* cancel = buttonOf(box, QStringLiteral("Annuleer"));
    ASSERT_TRUE(cancel);
    x.click(cancel);
    ASSERT_TRUE(x.waitFor([&] { return question() == nullptr; }, 5000));
    expectNothingLetGo();
    ASSERT_TRUE(x.waitFor([] { return NativePDFPrinter::runningJobs() == 0; }, 120000));
    settle();
    expectNothingLetGo();
    EXPECT_EQ(pdf::RasterDocument(bytesIn(target)).pageCount(), 12);
    EXPECT_EQ(entriesOf(out.path()), QStringList{"klas.pdf"});
}

} // namespace QuitDuringPrintTest
} // namespace zv::test
