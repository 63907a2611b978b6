// Screenshots of the workspace chrome on a virtual X server: the toolbar of each work step in
// light and dark appearance on a 1366-point wide window, and a blocked-step screen.
#include "Zervikon/Chrome/WorkspaceSelection.h"
#include "tests/support/Fakes.h"
#include "tests/support/ProjectBuilder.h"
#include "tests/ui/ChromeHarness.h"

#include "tests/support/Appearance.h"

#include <QDir>
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;

namespace ChromeScreenshotTest {

// Lists and scans, two of five sets assigned, no reference PDFs, nothing graded.
WorkspaceReadiness halfwayReadiness()
{
    Project p = classProject({"Sanne Bakker", "Daan de Boer"}, {"1", "2a", "2b"});
    p.scans.append(scanWithPages(10));
    // The 6 matches the two pupils times the three exercise labels above.
    return WorkspaceReadiness::of(p, {2, 5}, {0, 6});
}

TEST(XvfbScreenshot, ChromeToolbarInEveryStep)
{
    // Checked before preferences or widgets are created. GTEST_SKIP returns from the test body at
    // once.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (run through under-xvfb.sh)";
    ScopedPreferences prefs;
    const QString folder = screenshotFolder();
    for (bool dark : {false, true}) {
        for (WorkStep step : allWorkSteps) {
            // Declared before the harness, which keeps a reference to it, and so destroyed after
            // it.
            WorkspaceSelection selection;
            // Puts the selection on the wanted step; the harness reads toolbarStep() in its
            // constructor, so this has to come first.
            selection.cancel(step);
            ChromeHarness harness(selection, prefs.preferences, halfwayReadiness());
            harness.setPalette(dark ? darkPalette() : lightPalette());
                        harness.setTitlesShown(true);
            // The toolbar's colours depend on whether its window is active. Forcing that state
            // keeps the picture independent of how the X server hands out activation.
            harness.toolbar->overrideWindowActivity(true);
            harness.resize(1366, 150);
            harness.show();
            QApplication::setActiveWindow(&harness);
            // Runs the event loop so the window is laid out and painted before the grab.
            QTest::qWait(120);
            const QImage shot = harness.grab().toImage();
            // A null grab ends the test here, while a failed save is recorded and the loop goes on
            // with the next step.
            ASSERT_FALSE(shot.isNull());
            EXPECT_TRUE(shot.save(QStringLiteral("%1/chrome-toolbar-%2-%3.png")
                                      .arg(folder, rawValueString(step), dark ? "dark" : "light")));
        }
    }
    // Icons only, and the inactive (unsaturated) look.
    prefs.preferences.setValue(QStringLiteral("SaturatedToolbarColors"), false);
    WorkspaceSelection selection;
    selection.cancel(WorkStep::marking);
    // The preference was written before this harness exists, so its toolbar starts with it.
    // setTitlesShown is not called either, which leaves the toolbar at the label style it begins
    // with.
    ChromeHarness harness(selection, prefs.preferences, halfwayReadiness());
    harness.setPalette(lightPalette());
    harness.resize(1366, 120);
    harness.show();
    QApplication::setActiveWindow(&harness);
    QTest::qWait(120);
    EXPECT_TRUE(harness.grab().toImage().save(folder + "/chrome-toolbar-marking-icons-unsaturated.png"));
}

TEST(XvfbScreenshot, ChromeBlockedStepScreen)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (run through under-xvfb.sh)";
    ScopedPreferences prefs;
    const QString folder = screenshotFolder();
    for (bool dark : {false, true}) {
        WorkspaceSelection selection;
        selection.cancel(WorkStep::linking);
        ChromeHarness harness(selection, prefs.preferences, halfwayReadiness());
        harness.setPalette(dark ? darkPalette() : lightPalette());
        harness.toolbar->overrideWindowActivity(true);
        // Tall enough for the body, unlike the toolbar pictures at 150 points high.
        harness.resize(1366, 768);
        harness.show();
        QApplication::setActiveWindow(&harness);
        QTest::qWait(150);
        EXPECT_TRUE(harness.grab().toImage().save(
            QStringLiteral("%1/chrome-blocked-linking-%2.png").arg(folder, dark ? "dark" : "light")));
    }
    // A narrow workspace stacks the panels.
    WorkspaceSelection selection;
    selection.cancel(WorkStep::marking);
    // A new harness rather than a resized one: the step and the light palette differ from the last
    // pass of the loop.
    ChromeHarness harness(selection, prefs.preferences, halfwayReadiness());
    harness.setPalette(lightPalette());
    harness.resize(480, 700);
    harness.show();
    QTest::qWait(150);
    EXPECT_TRUE(harness.grab().toImage().save(folder + "/chrome-blocked-marking-narrow.png"));
}

} // namespace ChromeScreenshotTest
