// The grading sidebar on a virtual X server, light and dark, after the selection moved up to the
// first answer of a pupil further up the list (as the arrow keys do): the answer and its pupil's
// heading both in view.
#include <QMenu>

#include "Platform/Accessibility/Motion.h"
#include "Zervikon/GradingStep/GradingStepPane.h"
#include "tests/support/Appearance.h"
#include "tests/support/GradingStepFixtures.h"
#include "tests/support/GradingStepHarness.h"

#include <QApplication>
#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;

TEST(XvfbScreenshot, GradingSidebarReveal)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (run through under-xvfb.sh)";
    const QPalette previous = QApplication::palette();
    for (const bool dark : {false, true}) {
        QApplication::setPalette(dark ? darkPalette() : lightPalette());
        GradingStepHarness h(klas4bForGrading(QStringLiteral(ZERVIKON_SHARED_DATA) + "/klas-4b"), QSize(900, 640));
        h.pane->sidebar()->list()->scrollToBottom();
        const Student pupil = h.document.project().students[9];
        h.update([&](WindowState& s) {
            s.studentID = pupil.id;
            s.questionNumber = QStringLiteral("1");
        });
        h.services.clock.runDue();
        QTest::qWait(100);
        const QImage shot = h.pane->sidebar()->grab().toImage();
        EXPECT_TRUE(shot.save(screenshotFolder() + (dark ? "/grading-sidebar-reveal-dark.png"
                                                         : "/grading-sidebar-reveal-light.png")));
    }
    QApplication::setPalette(previous);
}
