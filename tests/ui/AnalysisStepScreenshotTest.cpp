// The analysis step's document and overprint modes over the shared class, light and dark, saved
// into the test output folder. Runs only on the xcb platform (see under-xvfb.sh).
#include "Zervikon/AnalysisStep/AnalysisDocumentPreviewView.h"
#include "Zervikon/AnalysisStep/AnalysisStepPane.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "tests/support/AnalysisFixtures.h"
#include "tests/support/Appearance.h"
#include "tests/support/WindowServices.h"

#include <QApplication>
#include <QGuiApplication>
#include <QTest>
#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;

TEST(XvfbScreenshot, AnalysisDocumentAndOverprintModes)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (run through under-xvfb.sh)";
    const QPalette light = QApplication::palette();
    const QString folder = screenshotFolder();
    MarkingDocument value;
    value.project = analysisClass(QStringLiteral(ZERVIKON_SHARED_DATA "/klas-4b"));
    ASSERT_FALSE(value.project.students.isEmpty());
    value.project.examTitle = QStringLiteral("Toets hoofdstuk 5 t/m 7");

    for (const bool dark : {false, true}) {
        QApplication::setPalette(dark ? darkPalette() : light);
        WindowServices services;
        ProjectDocument document(value);
        ProjectWindowContext context = services.contextFor(document);
        WindowState state;
        state.workStep = WorkStep::analysis;
        state.darkAppearance = dark;
        std::unique_ptr<AnalysisStepPane> pane;
        AnalysisStepCallbacks callbacks;
        callbacks.updateState = [&](const std::function<void(WindowState&)>& change) {
            change(state);
            if (pane)
                pane->refresh();
        };
        for (const AnalysisWorkspaceMode mode : {AnalysisWorkspaceMode::document, AnalysisWorkspaceMode::overprint}) {
            state.analysisMode = mode;
            pane = std::make_unique<AnalysisStepPane>(context, [&]() -> const WindowState& { return state; }, callbacks);
            pane->resize(1180, 820);
            pane->show();
            pane->refresh();
            QTRY_VERIFY_WITH_TIMEOUT(pane->preview()->pagesReady(), 30000);
            QTest::qWait(300);
            const QString name = QStringLiteral("%1/analysis-%2%3.png")
                                     .arg(folder, mode == AnalysisWorkspaceMode::document ? "document" : "overprint",
                                          dark ? "-dark" : "");
            EXPECT_TRUE(pane->grab().toImage().save(name));
            pane.reset();
        }
    }
    QApplication::setPalette(light);
}
