// Screenshots of the link step's sidebar in a project window of class 4B: the question list with
// the recognition row at its foot, in light and dark appearance. Runs only on xcb.
#include "Zervikon/MainWindow/ProjectMainWindow.h"
#include "Zervikon/LinkStep/LinkStepPane.h"
#include "Zervikon/MainWindow/ContentView.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "Zervikon/Workflow/SidebarRecognitionRow.h"
#include "tests/support/Appearance.h"
#include "tests/support/LinkStepClass.h"
#include "tests/support/WindowServices.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;

// Builds a fresh project window for each palette, light first and then dark, switches it to the
// link step, checks the recognition row and its button text, and saves one image of the sidebar
// and one of the whole window. The images are not compared with a reference, so a change in looks
// alone does not fail the test.
TEST(XvfbScreenshot, LinkRecognitionRow)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (run through under-xvfb.sh)";
    const LinkStepClass klas = linkStepClass();
    ASSERT_FALSE(klas.project.students.isEmpty());
    const QPalette previous = QApplication::palette();
    for (const bool dark : {false, true}) {
        QApplication::setPalette(dark ? darkPalette() : lightPalette());
        // Locals are destroyed in reverse order, so the window goes first, then the document, then
        // the services.
        WindowServices services;
        MarkingDocument value;
        value.project = klas.project;
        ProjectDocument document(value);
        document.setFilePath(QStringLiteral("/tmp/Wiskunde 4B.zervik"));
        ProjectMainWindow window(services.contextFor(document));
        window.resize(1366, 820);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.content()->controller().selectWorkStepNow(WorkStep::linking);
        // Runs the event loop so that pending layout and paint events are handled before the
        // grabs.
        QTest::qWait(300);
        auto* row = window.findChild<SidebarRecognitionRow*>(QStringLiteral("link-recognition-row"));
        // findChild returns null when no child has this type and name, so stop before row is
        // dereferenced.
        ASSERT_TRUE(row);
        EXPECT_TRUE(row->isVisible());
        EXPECT_EQ(row->mainButton()->text(), QStringLiteral("Opgaven herkennen (cloud)"));
        QWidget* sidebar = window.findChild<QWidget*>(QStringLiteral("link-sidebar"));
        ASSERT_TRUE(sidebar);
        const QString suffix = dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png");
        // The first pass writes link-recognition-row-light.png; save returns false if writing
        // fails.
        EXPECT_TRUE(sidebar->grab().save(screenshotFolder() + "/link-recognition-row" + suffix));
        EXPECT_TRUE(window.grab().save(screenshotFolder() + "/link-recognition-row-window" + suffix));
        window.prepareToClose();
    }
    QApplication::setPalette(previous);
}
