// Opens a generated project on a virtual X server and saves screenshots of the window and of the
// open task panel into the test output folder. Runs only on the xcb platform (see under-xvfb.sh).
#include "Platform/Document/DocumentController.h"
#include "Platform/Document/WindowTabHost.h"
#include "Zervikon/App/AppController.h"
#include "Zervikon/MainWindow/ProjectMainWindow.h"
#include "Zervikon/App/ZervikonApplication.h"
#include "Zervikon/Model/ScanFile.h"
#include "Zervikon/Session/BackgroundTasks.h"
#include "tests/support/Fakes.h"
#include "tests/support/ProjectBuilder.h"

#include "tests/support/Appearance.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;

namespace {

// Without the scans file the project simply has no scans, and the test still runs on it.
Project klas4b()
{
    const QStringList pupils{"Sanne Bakker", "Daan de Boer", "Zoë van den Berg", "Chloë de Bruijn", "Émile Dupré",
                             "Mohammed El Amrani", "Levi Janssen", "Eva Öztürk", "Joël Peters", "Daniël Smit",
                             "Noah ten Velde", "Lotte Visser"};
    Project p = classProject(pupils, {"1", "2a", "2b", "3", "4a", "4b", "5", "6"});
    p.className = QString("4B");
    p.examTitle = QString("Toets hoofdstuk 3");
    QFile scans(QStringLiteral(ZERVIKON_SHARED_DATA) + "/klas-4b/scans-a4.pdf");
    if (scans.open(QIODevice::ReadOnly))
        p.scans.append(ScanFile(QUuid::createUuid(), "scans-a4.pdf", scans.readAll()));
    return p;
}

} // namespace

// Opens the project through the shared document controller, puts two made-up running tasks in the
// shared task list, takes three pictures and then clears the shared state again.
TEST(XvfbScreenshot, ProjectWindowAndTaskPanel)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (run through under-xvfb.sh)";
    ScopedPreferences prefs;
    QTemporaryDir dir;
    FakePresenter presenter;
    AppController app(*ZervikonApplication::instance(), &presenter);
    app.launch();

    const QString path = writeProjectFile(dir.filePath("Wiskunde 4B.zervik"), klas4b());
    Document* opened = nullptr;
    // The callback writes to the local `opened`, which the next line waits for while events keep
    // running, so the result may come at once or later.
    DocumentController::shared().openDocument(path, true, [&](const DocumentController::OpenResult& r) { opened = r.document; });
    QTRY_VERIFY_WITH_TIMEOUT(opened != nullptr, 20000);
    auto* window = qobject_cast<ProjectMainWindow*>(opened->windows().first());
    // The project window sits in a tab host, and it is the host that is measured and photographed
    // below.
    WindowTabHost* host = WindowTabHost::hostOf(window);
    ASSERT_TRUE(host);

    BackgroundTasks& tasks = BackgroundTasks::shared();
    const QUuid names = QUuid::createUuid(), feedback = QUuid::createUuid();
    // The number agrees with the text beside it: 19 of 48 is about 0.4, and 3 of 10 below is 0.3.
    // Each task is filed under its own id, which also removes it at the end.
    tasks.update(BackgroundTaskActivity{BackgroundTaskActivity::Kind::names, QString("Pagina 19 van 48"), 0.4, false}, names,
                 opened->displayName(), [] {});
    tasks.update(BackgroundTaskActivity{BackgroundTaskActivity::Kind::feedback, QString("3 van 10"), 0.3, false}, feedback,
                 opened->displayName(), [] {});
    tasks.togglePanel();
    QTest::qWait(1600); // the idle-to-running transition settles

    // The panel is a top-level widget of its own, so a grab of the host does not contain it; it is
    // looked up by object name and grabbed separately.
    QWidget* panel = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == "background-tasks-panel")
            panel = top;
    ASSERT_TRUE(panel);
    // Places the panel over the host's upper right corner, so the picture of the screen shows
    // both. With the host's right edge at 1400 and a panel 300 wide, the panel starts at x = 1076.
    panel->move(host->geometry().right() - panel->width() - 24, host->geometry().top() + 90);
    QTest::qWait(300);

    const QString folder = screenshotFolder();
    const QImage windowShot = host->grab().toImage();
    const QImage panelShot = panel->grab().toImage();
    // `grab()` has a widget paint itself, while window 0 stands for the whole screen as the X
    // server shows it.
    const QImage screenShot = host->screen()->grabWindow(0).toImage();
    ASSERT_FALSE(windowShot.isNull());
    ASSERT_FALSE(panelShot.isNull());
    EXPECT_TRUE(windowShot.save(folder + "/project-window.png"));
    EXPECT_TRUE(panelShot.save(folder + "/tasks-panel.png"));
    EXPECT_TRUE(screenShot.save(folder + "/screen.png"));
    // The picture is in device pixels: at a ratio of 2, a host of 1200 x 800 gives 2400 x 1600.
    EXPECT_EQ(windowShot.size(), host->size() * host->devicePixelRatio());

    // The task list outlives this test, so both tasks are taken out and the second toggle undoes
    // the first.
    tasks.remove(names);
    tasks.remove(feedback);
    tasks.togglePanel();
    // Set before closing, so the fake presenter has its answer ready if it is asked whether to
    // keep the document.
    presenter.keepChoice = DocumentPresenter::KeepChoice::discard;
    DocumentController::shared().closeDocument(*opened);
    // Lets events left by the close run while `app` and `presenter` still exist.
    QTest::qWait(50);
}

