// Screenshots of the assign step's sidebar foot in a project window of the 4B class with one set
// still unassigned: the recognition row ("Namen herkennen" with its chevron), ready and waiting
// for a running recognition, in light and dark appearance. Runs only on the xcb platform.
#include "Platform/Tasks/WorkPool.h"
#include "Zervikon/MainWindow/ProjectMainWindow.h"
#include "Zervikon/MainWindow/ContentView.h"
#include "Zervikon/MainWindow/WindowBackgroundWork.h"
#include "Zervikon/AssignStep/AssignStepPane.h"
#include "Zervikon/Workflow/SidebarRecognitionRow.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "tests/support/Appearance.h"
#include "tests/support/ClassProject.h"
#include "tests/support/WindowPresenterFakes.h"
#include "tests/support/WindowServices.h"

#include <QAbstractButton>
#include <QApplication>
#include <QThreadPool>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;

// Builds a real project window once per palette, takes the pages away from the first student, and
// grabs the recognition row's parent widget before and after the row's button is clicked. A gated
// work service, put in place before the click, holds the recognition open for the second picture.
// The gate is then released and the run stopped before the window closes.
TEST(XvfbScreenshot, RecognitionRowOfTheAssignStep)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (run through under-xvfb.sh)";
    WindowServices services;
    MarkingDocument d;
    d.project = classProjectFromData(QStringLiteral(ZERVIKON_SHARED_DATA) + "/klas-4b");
    ASSERT_FALSE(d.project.students.isEmpty());
    d.project.students[0].setPages({});
    ProjectDocument document(d);
    document.setFilePath(QString("/tmp/klas-4b-herkenning.zervik"));
    const QPalette original = QApplication::palette();
    for (const bool dark : {false, true}) {
        QApplication::setPalette(dark ? darkPalette() : lightPalette());
        ProjectMainWindow window(services.contextFor(document));
        window.resize(1280, 800);
        window.show();
        // Ten rounds, because work run by the clock can post events and handling those can
        // schedule more clock work; a single round could stop halfway.
        const auto settle = [&] {
            for (int i = 0; i < 10; ++i) {
                services.clock.runDue();
                QApplication::processEvents();
            }
        };
        settle();
        ContentView& content = *window.content();
        // The test keeps its own shared pointer so that it can open the gate later, after the
        // controller has been given the service.
        auto service = std::make_shared<GatedLocalWork>();
        content.controller().work().setLocalWorkService(service);
        SidebarRecognitionRow* row = window.findChild<AssignStepPane*>() ? window.findChild<AssignStepPane*>()->recognitionRow() : nullptr;
        ASSERT_TRUE(row && row->isVisible());
        QWidget* foot = row->parentWidget();
        const QString suffix = dark ? "-dark.png" : "-light.png";
        EXPECT_TRUE(foot->grab().save(screenshotFolder() + "/recognition-row-ready" + suffix));
        row->mainButton()->click();
        settle();
        ASSERT_TRUE(content.controller().work().recognition().isRunning());
        EXPECT_TRUE(foot->grab().save(screenshotFolder() + "/recognition-row-running" + suffix));
        // waitForDone blocks this thread, so the gate opens first: a job still held there would
        // keep the pool from finishing. The settle after it handles what finished jobs posted,
        // while the window still exists.
        service->release();
        content.controller().work().recognition().stop();
        WorkPool::shared().waitForDone();
        settle();
        window.prepareToClose();
    }
    QApplication::setPalette(original);
}
