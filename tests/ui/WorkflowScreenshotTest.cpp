// Screenshots of the A3 overprint options sheet (valid and refused calibration) and of a scan
// view marked as a PDF drop target, in light and dark palettes.
#include "Zervikon/Workflow/OverprintOptionsSheet.h"
#include "Zervikon/Workflow/PDFDropTarget.h"

#include "tests/support/Appearance.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;

namespace WorkflowScreenshotTest {

// Shows the sheet for one calibration, lets it paint, and writes the grab under the given name in
// the screenshot folder; the callbacks are empty because nothing is clicked.
void shootSheet(bool dark, const OverprintCalibration& start, const QString& name)
{
    // The sheet is handed this local instead of the const parameter; declared first, it outlives
    // the sheet.
    OverprintCalibration calibration = start;
    OverprintSummary summary;
    summary.sheetCount = 6;
    summary.sideCount = 12;
    summary.hasOtherPages = true;
    OverprintOptionsSheet sheet(calibration, summary, [] {}, [](OverprintScope) {});
    // Pinned so that text formatted through the widget's locale does not vary with the machine:
    // Dutch writes 1.5 as 1,5.
    sheet.setLocale(QLocale(QStringLiteral("nl_NL")));
    sheet.setPalette(dark ? darkPalette() : lightPalette());
    sheet.setAutoFillBackground(true);
    sheet.show();
    // Runs the event loop so that pending layout and paint events are handled before the grab.
    QTest::qWait(100);
    sheet.grab().save(QDir(screenshotFolder()).filePath(name));
}

void shootDrop(bool dark, const QString& name)
{
    QWidget view;
    view.setPalette(dark ? darkPalette() : lightPalette());
    view.setAutoFillBackground(true);
    view.resize(420, 300);
    auto* layout = new QVBoxLayout(&view);
    auto* hint = new QLabel(QStringLiteral("Sleep hier de scans van de klas naartoe"), &view);
    hint->setAlignment(Qt::AlignCenter);
    layout->addWidget(hint);
    // Declared after the view, so it is destroyed while the view still exists.
    PDFDropTarget target(&view, true, [](PDFDropOutcome) {});
    view.show();
    QTest::qWait(50);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/scans.pdf"))});
    // The event keeps only a pointer to the mime data, which must therefore outlive it. No leave
    // or drop follows, so the grab catches the view in mid-drag.
    QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &enter);
    QTest::qWait(50);
    view.grab().save(QDir(screenshotFolder()).filePath(name));
}

} // namespace WorkflowScreenshotTest

TEST(XvfbScreenshot, OverprintOptionsAndDropTarget)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (run through under-xvfb.sh)";
    using namespace WorkflowScreenshotTest;
    // Three shots per palette, six files in all; the first is overprint-options-light.png.
    for (const bool dark : {false, true}) {
        const QString suffix = dark ? QStringLiteral("dark") : QStringLiteral("light");
        shootSheet(dark, {1.5, -0.25, 0, 2}, QStringLiteral("overprint-options-%1.png").arg(suffix));
        shootSheet(dark, {60, 0, 0, 0}, QStringLiteral("overprint-options-refused-%1.png").arg(suffix));
        shootDrop(dark, QStringLiteral("pdf-drop-target-%1.png").arg(suffix));
    }
}
