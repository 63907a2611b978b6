// The score menu button beside a workspace heading on a virtual X server: enabled, hovered and
// disabled, light and dark, in the grading step's colours.
#include "Zervikon/Chrome/WorkspaceThemeScope.h"
#include "Zervikon/Model/WorkStep.h"
#include "Zervikon/ScanCanvas/ScoreMenuButton.h"
#include "tests/support/Appearance.h"

#include <QApplication>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

using namespace zv;

// Skips off xcb. Otherwise, for each palette it puts a label and three buttons in a header, themes
// the header once they are in it, shows the window, fakes a hover on the second button and saves a
// grab. The hover is sent only after the window is exposed. The circle is the only appearance
// asserted; the picture is saved without being compared.
TEST(XvfbScreenshot, ScoreMenuButtonStates)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (run through under-xvfb.sh)";
    for (const bool dark : {false, true}) {
        QWidget window;
        window.setAutoFillBackground(true);
        window.setPalette(dark ? test::darkPalette() : test::lightPalette());
        auto* header = new QWidget(&window);
        auto* layout = new QHBoxLayout(header);
        layout->setContentsMargins(12, 8, 12, 8);
        layout->setSpacing(10);
        layout->addWidget(new QLabel("Opgave 2a"));
        layout->addStretch();
        // The buttons start without a parent. Adding them to the header's layout makes the header
        // own them, and the window on the stack deletes them all at the end of the pass.
        auto* plain = new ScoreMenuButton();
        auto* hovered = new ScoreMenuButton();
        auto* disabled = new ScoreMenuButton();
        disabled->setEnabled(false);
        for (ScoreMenuButton* b : {plain, hovered, disabled})
            layout->addWidget(b);
        applyWorkspaceTheme(header, WorkStep::marking);
        header->resize(320, 50);
        window.resize(320, 50);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Sending the event straight to one button leaves the pointer where it is, so the plain
        // button stays unhovered in the same picture.
        QEnterEvent enter(QPointF(17, 17), QPointF(17, 17), QPointF(17, 17));
        QApplication::sendEvent(hovered, &enter);
        QTest::qWait(50);
        EXPECT_TRUE(hovered->showsHoverCircle());
        const QImage shot = window.grab().toImage();
        EXPECT_TRUE(shot.save(test::screenshotFolder() +
                              (dark ? "/score-menu-button-dark.png" : "/score-menu-button-light.png")));
    }
}
