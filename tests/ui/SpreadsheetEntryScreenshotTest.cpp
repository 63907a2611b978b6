// The workbook import over a project window: the merge confirmation for the class workbook and the
// range dialog for an unsure proposal, light and dark. Runs only on the xcb platform.
#include "Zervikon/MainWindow/ProjectMainWindow.h"
#include "Zervikon/MainWindow/ContentView.h"
#include "Zervikon/MainWindow/SpreadsheetEntry.h"
#include "Zervikon/MainWindow/WidgetWindowPresenter.h"
#include "Zervikon/MainWindow/WorkbookMergeConfirmation.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "Zervikon/Spreadsheet/SpreadsheetRangeDialog.h"
#include "tests/support/Appearance.h"
#include "tests/support/Fakes.h"
#include "tests/support/ProjectBuilder.h"
#include "tests/support/WindowServices.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>
#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;

namespace SpreadsheetEntryScreenshotTest {

// Starts an import through the window's entry, polls until the presenter shows a sheet, then
// photographs window and sheet together from the screen. Each pass cancels the merge confirmation
// before it opens the unsure file, so the second poll does not pick up the first sheet. Cancelling
// both also lets the pass end by checking that the undo stack is still empty.
QDialog* importedSheet(ContentView& content, const QString& path)
{
    content.spreadsheetEntry().inspect(path);
    QDialog* sheet = nullptr;
    // The assignment inside the condition keeps the latest answer and ends the loop once a sheet
    // appears. After 100 rounds of 20 ms plus reading time the result is null, which the callers'
    // assertions catch after their cast.
    for (int i = 0; i < 100 && !(sheet = content.presenter().shownSheet()); ++i) {
        content.spreadsheetEntry().waitForReading();
        QTest::qWait(20);
    }
    return sheet;
}

// The sheet is a window of its own, so grabbing the project window's widget would miss it; the
// screen is grabbed over the union of both frames instead. The wait gives both time to paint. A
// null grab or a failed save returns false.
bool saveOver(QWidget& window, QWidget& sheet, const QString& file)
{
    QTest::qWait(400);
    const QRect area = window.frameGeometry().united(sheet.frameGeometry());
    const QImage shot = window.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
    return !shot.isNull() && shot.save(screenshotFolder() + "/" + file);
}

} // namespace SpreadsheetEntryScreenshotTest

using namespace SpreadsheetEntryScreenshotTest;

TEST(XvfbScreenshot, WorkbookImportOverTheProjectWindow)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (run through under-xvfb.sh)";
    QTemporaryDir folder;
    const QString unsure = folder.filePath("cijfers.csv");
    QFile csv(unsure);
    ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
    csv.write("Naam;1;2;3\nMaximum;3;3;4\nLeerling 1;1;2;3\nLeerling 2;2;0;4\nLeerling 3;3;1;2\n");
    // Closing flushes the buffered text, so the import reads the complete file.
    csv.close();
    const QPalette original = QApplication::palette();
    for (const bool dark : {false, true}) {
        // Set on the application rather than on one window, so the sheets take the palette too.
        // The original is put back after the loop because the palette is shared by the whole
        // process.
        QApplication::setPalette(dark ? darkPalette() : lightPalette());
        const QString suffix = dark ? "-dark.png" : "-light.png";
        WindowServices services;
        MarkingDocument value;
        // Sem Bakker is also in the class workbook, and that duplicate is what brings up the
        // confirmation.
        value.project.students = {student("Sem Bakker"), student("Lotte de Jong")};
        ProjectDocument document(value);
        ProjectMainWindow window(services.contextFor(document));
        window.resize(1100, 740);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

        auto* merge = qobject_cast<WorkbookMergeConfirmation*>(
            importedSheet(*window.content(), QStringLiteral(ZERVIKON_SHARED_DATA "/klas-4b/leerlingen.xlsx")));
        ASSERT_TRUE(merge);
        EXPECT_TRUE(saveOver(window, *merge, "workbook-import-confirmation" + suffix));
        merge->cancelButton()->click();
        QTest::qWait(100);

        auto* range = qobject_cast<SpreadsheetRangeDialog*>(importedSheet(*window.content(), unsure));
        ASSERT_TRUE(range);
        EXPECT_TRUE(saveOver(window, *range, "workbook-import-range-dialog" + suffix));
        range->cancelButton()->click();
        QTest::qWait(100);
        EXPECT_EQ(document.undoStack().count(), 0);
        window.prepareToClose();
    }
    QApplication::setPalette(original);
}
