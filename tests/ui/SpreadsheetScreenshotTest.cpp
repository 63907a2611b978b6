// The range dialog over the class workbook (a field being picked) and the merge confirmation,
// light and dark, saved into the test output folder. Runs only on the xcb platform.
#include "Zervikon/MainWindow/WorkbookMergeConfirmation.h"
#include "Zervikon/Spreadsheet/SpreadsheetCellPreview.h"
#include "Zervikon/Spreadsheet/SpreadsheetRangeDialog.h"
#include "Zervikon/Model/WorkStep.h"
#include "tests/support/Appearance.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;

// Each round sets the palette first and builds its widgets after it, so the same four pictures
// come out light and then dark, told apart by the file suffix. No picture is compared with a
// stored one: the test asks that each window gets exposed and that each image can be written.
TEST(XvfbScreenshot, SpreadsheetRangeDialogAndMergeConfirmation)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (run through under-xvfb.sh)";
    QFile file(QStringLiteral(ZERVIKON_SHARED_DATA "/klas-4b/leerlingen.xlsx"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Read once, outside the loop: both rounds show the same workbook, and the merge sheets take
    // their pupil names from it.
    const ExcelSupport::ImportWorkbook workbook = ExcelSupport::inspectImport(file.readAll(), "leerlingen.xlsx");
    const QPalette light = QApplication::palette();
    const QString folder = screenshotFolder();
    const QColor assign = controlTint(WorkStep::assignment);
    for (const bool dark : {false, true}) {
        QApplication::setPalette(dark ? darkPalette() : light);
        const QString suffix = dark ? "-dark.png" : ".png";

        SpreadsheetRangeDialog dialog(workbook, "leerlingen.xlsx", assign, {}, {});
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        QTest::mouseClick(dialog.crosshair(ImportField::questions), Qt::LeftButton);
        QTest::qWait(100);
        EXPECT_TRUE(dialog.grab().toImage().save(folder + "/spreadsheet-range-dialog" + suffix));

        // A failed import: the message under the preview.
        dialog.draft().endSelection();
        // The draft is set directly, without the field's own widgets; the import is then clicked
        // so that the dialog itself has to show its message.
        dialog.draft().setRange(ImportField::names, "A5:");
        QTest::mouseClick(dialog.importButton(), Qt::LeftButton);
        QTest::qWait(100);
        EXPECT_TRUE(dialog.grab().toImage().save(folder + "/spreadsheet-range-dialog-error" + suffix));

        QStringList names;
        for (const auto& s : workbook.parse(workbook.suggestion->mapping).students)
            names << s.name;
        // At most six names are listed; mid() gives fewer when the workbook holds fewer.
        WorkbookMergeConfirmation sheet({.hasAdditions = true, .duplicateNames = names.mid(0, 6), .duplicateQuestions = {"2a", "4b"},
                                         .skippedScoreCount = 3},
                                        {}, {}, assign);
        sheet.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
        QTest::qWait(50);
        EXPECT_TRUE(sheet.grab().toImage().save(folder + "/workbook-merge-confirmation" + suffix));
        // Fields left out keep their default values, so this sheet has one skipped score to tell
        // of and no names or questions.
        WorkbookMergeConfirmation nothingNew({.skippedScoreCount = 1}, {}, {}, assign);
        nothingNew.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&nothingNew));
        QTest::qWait(50);
        EXPECT_TRUE(nothingNew.grab().toImage().save(folder + "/workbook-merge-nothing-new" + suffix));
    }
    // The palette belongs to the whole application, so the one found at the start is put back for
    // tests that run later.
    QApplication::setPalette(light);
}
