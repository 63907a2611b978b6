// Screenshots of a project window of the 4B class in the discussion step: the test and its worked
// solutions side by side for the selected question, the question list in the sidebar, in light
// and dark appearance. Runs only on the xcb platform.
#include "Platform/Document/DocumentController.h"
#include "Platform/Document/WindowTabHost.h"
#include "Zervikon/App/AppController.h"
#include "Zervikon/MainWindow/ProjectMainWindow.h"
#include "Zervikon/App/ZervikonApplication.h"
#include "Zervikon/MainWindow/ContentView.h"
#include "tests/support/Appearance.h"
#include "tests/support/ClassProject.h"
#include "tests/support/Fakes.h"
#include "tests/support/ProjectBuilder.h"

#include <QApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;

TEST(XvfbScreenshot, DiscussionStepOfTheClass)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (run through under-xvfb.sh)";
    ScopedPreferences prefs;
    QTemporaryDir dir;
    FakePresenter presenter;
    // The app holds a pointer to the presenter, so it is declared later and destroyed earlier. The
    // temporary folder outlives both.
    AppController app(*ZervikonApplication::instance(), &presenter);
    app.launch();
    const Project project = classProjectFromData(QStringLiteral(ZERVIKON_SHARED_DATA) + "/klas-4b");
    ASSERT_FALSE(project.students.isEmpty());
    const QString path = writeProjectFile(dir.filePath("Wiskunde 4B.zervik"), project);
    Document* opened = nullptr;
    // The result arrives through a callback that writes to a local, so the wait below has to run
    // the event loop until the pointer is set, for at most 20 seconds.
    DocumentController::shared().openDocument(path, true, [&](const DocumentController::OpenResult& r) { opened = r.document; });
    QTRY_VERIFY_WITH_TIMEOUT(opened != nullptr, 20000);
    auto* window = qobject_cast<ProjectMainWindow*>(opened->windows().first());
    WindowTabHost* host = WindowTabHost::hostOf(window);
    ASSERT_TRUE(host);
    // The project window sits inside a tab host, so the host is the window to resize and, later,
    // to photograph.
    host->resize(1280, 800);
    // The application palette is shared by the whole process; it is kept here and put back after
    // the loop, so later tests do not run in the dark one.
    const QPalette original = QApplication::palette();

    for (const bool dark : {false, true}) {
        QApplication::setPalette(dark ? darkPalette() : lightPalette());
        ProjectWindowController& controller = window->content()->controller();
        controller.update([](WindowState& s) { s.questionNumber = QString("2b"); });
        controller.selectWorkStepNow(WorkStep::discussion);
        // Real time, not a test clock: the step's panes have to be mounted and painted on the X
        // server before the shot.
        QTest::qWait(1500);
        ASSERT_FALSE(controller.isBlocked());
        ASSERT_TRUE(window->content()->discussionWorkspace());
        // The area includes the window frame. The shot is cut from the screen itself, so it shows
        // what the server displays there and not a fresh rendering of the widget.
        const QRect area = host->frameGeometry();
        const QImage shot = host->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
        ASSERT_FALSE(shot.isNull());
        EXPECT_TRUE(shot.save(screenshotFolder() + (dark ? "/discussion-step-dark.png" : "/discussion-step-light.png")));
    }
    QApplication::setPalette(original);
    // Set before the document closes, so the presenter has its answer ready if the close asks
    // about keeping the file.
    presenter.keepChoice = DocumentPresenter::KeepChoice::discard;
    DocumentController::shared().closeDocument(*opened);
    QTest::qWait(50);
}
