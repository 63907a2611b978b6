// Screenshots of a whole project window of the 4B class in the assign, grading and analysis
// steps, in light and dark appearance. Runs only on the xcb platform.
#include "Zervikon/MainWindow/ProjectMainWindow.h"
#include "Zervikon/MainWindow/ContentView.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "tests/support/AnalysisFixtures.h"
#include "tests/support/Appearance.h"
#include "tests/support/WindowServices.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;

TEST(XvfbScreenshot, MountedStepsOfTheClassInTheWindow)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (run through under-xvfb.sh)";
    const QPalette previous = QApplication::palette();
    for (const bool dark : {false, true}) {
        QApplication::setPalette(dark ? darkPalette() : lightPalette());
        WindowServices services;
        MarkingDocument value;
        value.project = analysisClass(QStringLiteral(ZERVIKON_SHARED_DATA) + "/klas-4b", false);
        ASSERT_FALSE(value.project.students.isEmpty());
        ProjectDocument document(value);
        document.setFilePath(QStringLiteral("/tmp/Wiskunde 4B.zervik"));
        ProjectMainWindow window(services.contextFor(document));
        window.resize(1366, 820);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ProjectWindowController& controller = window.content()->controller();
        using Mode = AnalysisWorkspaceMode;
        const struct {
            WorkStep step;
            Mode mode;
            const char* name;
        } steps[] = {{WorkStep::assignment, Mode::statistics, "assign"},
                     {WorkStep::marking, Mode::statistics, "grading"},
                     {WorkStep::analysis, Mode::document, "analysis"},
                     {WorkStep::analysis, Mode::statistics, "analysis-statistics"}};
        for (const auto& s : steps) {
            controller.update([&](WindowState& st) { st.analysisMode = s.mode; });
            controller.selectWorkStepNow(s.step);
            if (s.step == WorkStep::marking) {
                const Student& pupil = document.project().students.first();
                const QUuid id = pupil.id;
                const QString question = document.project().questions.first().number;
                controller.update([&](WindowState& st) {
                    st.studentID = id;
                    st.questionNumber = question;
                });
            }
            QTest::qWait(1200);
            services.clock.advance(std::chrono::milliseconds(600));
            QTest::qWait(200);
            const QImage shot = window.grab().toImage();
            EXPECT_TRUE(shot.save(screenshotFolder() + QStringLiteral("/mounted-%1-%2.png")
                                                           .arg(QLatin1String(s.name), dark ? "dark" : "light")));
        }
        window.prepareToClose();
    }
    QApplication::setPalette(previous);
}
