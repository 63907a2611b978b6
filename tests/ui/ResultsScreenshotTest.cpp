// The results page of the shared class and the class-summary template window, light and dark,
// saved into the test output folder. Runs only on the xcb platform (see under-xvfb.sh).
#include "Platform/Document/WindowSystem.h"
#include "Zervikon/ResultsView/ResultsView.h"
#include "Zervikon/ResultsView/TokenTemplateWindow.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "Zervikon/Session/ProjectExportSettings.h"
#include "tests/support/ClassResults.h"
#include "tests/support/Fakes.h"

#include "tests/support/Appearance.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QTest>
#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;

namespace ResultsScreenshotTest {

} // namespace ResultsScreenshotTest

using namespace ResultsScreenshotTest;

// Shows a graded class in a ResultsView at a wide and a narrow size, then opens the summary
// template window, saving three pictures per appearance. The document, view and template window
// are set up anew for each pass, while the preferences, clock and alerts serve both.
TEST(XvfbScreenshot, ResultsViewAndTemplateWindow)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (run through under-xvfb.sh)";
    ScopedPreferences prefs;
    ScopedMainScheduler clock;
    FakeAlerts alerts;
    // Serves twice: as the palette of the light pass and as the one put back at the end.
    const QPalette light = QApplication::palette();
    const QString folder = screenshotFolder();

    for (const bool dark : {false, true}) {
        QApplication::setPalette(dark ? darkPalette() : light);
        MarkingDocument value;
        value.project = gradedClassFromTruth(QStringLiteral(ZERVIKON_SHARED_DATA "/klas-4b/truth.json"));
        // The index needs a class of at least four students.
        value.project.students[3].scores.remove("2b"); // one answer still to grade
        ProjectDocument document(value);
        // The document and services are declared before the view and so outlive it. Export does
        // nothing and copying only reports success, so the clipboard stays untouched. The fixed
        // Dutch locale keeps number formatting independent of the machine: 7.5 reads 7,5.
        ResultsView view(ResultsViewContext{.document = document,
                                            .preferences = prefs.preferences,
                                            .alerts = alerts,
                                            .clock = clock.scheduler,
                                            .exportExcel = [] {},
                                            .copyText = [](const QString&) { return true; },
                                            .locale = QLocale(QLocale::Dutch, QLocale::Netherlands)});
        view.resize(1320, 2100);
        view.show();
        QTest::qWait(300);
        const QImage shot = view.grab().toImage();
        ASSERT_FALSE(shot.isNull());
        EXPECT_TRUE(shot.save(folder + (dark ? "/results-view-dark.png" : "/results-view.png")));
        // The same view is resized, not rebuilt, so the narrow picture shows it laid out again;
        // the wait lets that happen before the grab.
        view.resize(820, 1400);
        QTest::qWait(200);
        EXPECT_TRUE(view.grab().toImage().save(folder + (dark ? "/results-view-narrow-dark.png" : "/results-view-narrow.png")));

        FakeWindowSystem windows;
        ProjectExportSettings projectExport(windows, clock.scheduler);
        TokenTemplateWindow& window = TokenTemplateWindow::show(TokenTemplateKind::summary, projectExport);
        QTest::qWait(300);
        EXPECT_TRUE(window.grab().toImage().save(folder + (dark ? "/template-window-dark.png" : "/template-window.png")));
        // The window came back as a reference and is not deleted here. It is closed while the
        // settings and window system it was opened with still exist.
        window.close();
    }
    QApplication::setPalette(light);
}
