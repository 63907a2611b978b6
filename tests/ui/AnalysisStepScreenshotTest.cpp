// The analysis step's document and overprint modes of a project window over the shared class,
// light and dark, saved into the test output folder: the A4 preview in the project's green ink,
// zoomed in, and the overprint with its empty state. Runs only on the xcb platform (see
// under-xvfb.sh).
#include "tests/support/AnalysisFixtures.h"
#include "tests/support/AnalysisWindow.h"
#include "tests/support/Appearance.h"

#include <QApplication>
#include <QGuiApplication>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;

TEST(XvfbScreenshot, AnalysisDocumentAndOverprintModes)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (run through under-xvfb.sh)";
    const QPalette light = QApplication::palette();
    const QString folder = screenshotFolder();
    Project project = analysisClass(QStringLiteral(ZERVIKON_SHARED_DATA "/klas-4b"));
    ASSERT_FALSE(project.students.isEmpty());
    project.examTitle = QStringLiteral("Toets hoofdstuk 5 t/m 7");
    project.exportOptions = ProjectExportOptions(QStringLiteral("00A000"), ExamPaperFooterLanguage::dutch);

    for (const bool dark : {false, true}) {
        QApplication::setPalette(dark ? darkPalette() : light);
        const QString suffix = dark ? QStringLiteral("-dark") : QString();
        const auto save = [&](AnalysisWindow& w, const QString& name) {
            QTest::qWait(300);
            EXPECT_TRUE(w.window.grab().toImage().save(QStringLiteral("%1/analysis-%2%3.png").arg(folder, name, suffix)));
        };
        for (const AnalysisWorkspaceMode mode : {AnalysisWorkspaceMode::document, AnalysisWorkspaceMode::overprint}) {
            AnalysisWindow w(project, mode, QSize(1280, 820));
            w.controller().update([dark](WindowState& s) { s.darkAppearance = dark; });
            ASSERT_TRUE(w.waitForPreview());
            const bool document = mode == AnalysisWorkspaceMode::document;
            save(w, document ? QStringLiteral("document") : QStringLiteral("overprint"));
            if (document) {
                // Zoomed in on the first question with the wheel.
                QWidget* viewport = w.viewer()->viewport();
                const QPointF at = QRectF(viewport->rect()).center();
                for (int i = 0; i < 4; ++i) {
                    QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                                      Qt::ControlModifier, Qt::NoScrollPhase, false);
                    QApplication::sendEvent(viewport, &wheel);
                }
                ASSERT_TRUE(w.waitForPreview());
                save(w, QStringLiteral("document-zoomed"));
            }
        }
        Project a4Only = analysisClass(QStringLiteral(ZERVIKON_SHARED_DATA "/klas-4b"), false);
        AnalysisWindow empty(a4Only, AnalysisWorkspaceMode::overprint, QSize(1280, 820));
        empty.controller().update([dark](WindowState& s) { s.darkAppearance = dark; });
        save(empty, QStringLiteral("overprint-empty"));
    }
    QApplication::setPalette(light);
}
