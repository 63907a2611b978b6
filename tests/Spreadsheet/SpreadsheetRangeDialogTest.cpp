// The range dialog over the class workbook, driven by mouse and keyboard, and the merge sheet.
#include "Zervikon/MainWindow/WorkbookMergeConfirmation.h"
#include "Zervikon/Chrome/DisabledReason.h"
#include "Zervikon/Spreadsheet/SpreadsheetCellPreview.h"
#include "Zervikon/Spreadsheet/SpreadsheetRangeDialog.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace zv;
using namespace zv::ExcelSupport;

namespace range_dialog_test {

// A failed open only records a test failure; the function then goes on with the empty bytes that
// an unopened file yields. The picking test below takes the suggestion of this workbook as its
// reference, so a missing file shows up there as well.
ImportWorkbook classWorkbook()
{
    QFile file(QStringLiteral(ZERVIKON_SHARED_DATA "/klas-4b/leerlingen.xlsx"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return inspectImport(file.readAll(), QStringLiteral("leerlingen.xlsx"));
}

// The centre of a cell in the grid's viewport.
QPoint centre(const SpreadsheetPreviewGrid* grid, int row, int column)
{
    return grid->viewportRect({row, column}).center();
}

// Goes through select-all and the Delete key because setText() would not emit textEdited, the
// signal Qt keeps for edits by the user. The whole text goes in one change, which the history
// count in the typing test relies on.
void clearField(QLineEdit* edit)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
}

// The callbacks capture this and write to imported and cancels. Both are declared before the
// dialog, so they exist before it is built and outlive it on destruction. Because of the captured
// pointer, an instance must stay at the address where it was constructed.
struct Dialog {
    std::optional<ImportResult> imported;
    int cancels = 0;
    SpreadsheetRangeDialog dialog;
    explicit Dialog(ImportWorkbook w)
        : dialog(std::move(w), QStringLiteral("leerlingen.xlsx"), QColor(50, 196, 220),
                 [this](const ImportResult& r) { imported = r; }, [this] { ++cancels; })
    {
        dialog.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    }
    SpreadsheetPreviewGrid* grid() const { return dialog.preview()->grid(); }
    // Starts picking with the field's crosshair button and then checks the focus. A user's arrow
    // keys go to the focused widget, so a grid without focus could not extend a range by keyboard.
    void pick(ImportField field)
    {
        QTest::mouseClick(dialog.crosshair(field), Qt::LeftButton);
        QCoreApplication::processEvents(); // the grid takes the focus shortly after
        EXPECT_TRUE(grid()->hasFocus());
    }
};

TEST(SpreadsheetRangeDialog, PicksTheClassWorkbookByMouseAndShiftArrowsAndImports)
{
    const ImportWorkbook workbook = classWorkbook();
    // The reference result comes straight from the suggested mapping and never passes through the
    // dialog, so the comparison at the end sets picked ranges against an independent parse.
    const ImportResult expected = workbook.parse(workbook.suggestion->mapping);
    Dialog d(workbook);
    EXPECT_EQ(d.dialog.sheetPicker()->currentText(), "Toets H5-H7");
    // Emptying the fields removes the suggested ranges from the draft, so whatever is imported
    // later must come from the picks below. It also brings up the disabled import button with its
    // reason.
    for (ImportField f : allImportFields)
        clearField(d.dialog.rangeField(f));
    EXPECT_FALSE(d.dialog.importButton()->isEnabled());
    EXPECT_EQ(disabledReason(d.dialog.importButton()), "Vul een celbereik in voor leerlingen of opgaven.");

    // Names: a click on A5, then Shift+Down to row 28 (the grid scrolls along).
    d.pick(ImportField::names);
    // Rows and columns count from 1 here, so row 5, column 1 is A5.
    QTest::mouseClick(d.grid()->viewport(), Qt::LeftButton, {}, centre(d.grid(), 5, 1));
    EXPECT_EQ(d.dialog.rangeField(ImportField::names)->text(), "A5");
    // The anchor stays at row 5 while the cursor moves down 23 rows: 5 + 23 = 28, which gives
    // A5:A28, the 24 pupils checked after the import.
    for (int i = 0; i < 23; ++i)
        QTest::keyClick(d.grid(), Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(d.dialog.rangeField(ImportField::names)->text(), "A5:A28");
    EXPECT_GT(d.grid()->verticalScrollBar()->value(), 0);
    EXPECT_EQ(d.grid()->accessibleValue(), "A5:A28");
    QTest::keyClick(d.grid(), Qt::Key_Return); // ends picking, does not import
    EXPECT_FALSE(d.dialog.draft().selectingRange());
    EXPECT_FALSE(d.imported);

    // Question numbers, maxima and categories: a drag over D..F, then Shift+Right to K.
    const std::pair<ImportField, int> rows[] = {{ImportField::questions, 4}, {ImportField::maximums, 2}, {ImportField::categories, 3}};
    for (const auto& [field, row] : rows) {
        d.pick(field);
        // Earlier picks leave the grid scrolled down or to the right. Both bars go back to 0 so
        // that the rectangles of D to F in rows 2 to 4 lie inside the viewport when the mouse
        // events are aimed at them.
        d.grid()->horizontalScrollBar()->setValue(0);
        d.grid()->verticalScrollBar()->setValue(0);
        QTest::mousePress(d.grid()->viewport(), Qt::LeftButton, {}, centre(d.grid(), row, 4));
        // The drag passes over column 5 before it reaches column 6, so the range has to follow
        // moves between press and release and not just the end point.
        QTest::mouseMove(d.grid()->viewport(), centre(d.grid(), row, 5));
        QTest::mouseMove(d.grid()->viewport(), centre(d.grid(), row, 6));
        QTest::mouseRelease(d.grid()->viewport(), Qt::LeftButton, {}, centre(d.grid(), row, 6));
        // One arg() call fills both %1 marks: row 4 gives D4:F4.
        EXPECT_EQ(d.dialog.rangeField(field)->text(), QStringLiteral("D%1:F%1").arg(row));
        // The drag ended in column 6 (F); five steps to the right give 6 + 5 = 11, column K, with
        // the anchor still at D.
        for (int i = 0; i < 5; ++i)
            QTest::keyClick(d.grid(), Qt::Key_Right, Qt::ShiftModifier);
        EXPECT_EQ(d.dialog.rangeField(field)->text(), QStringLiteral("D%1:K%1").arg(row));
        QTest::keyClick(d.grid(), Qt::Key_Escape); // ends picking, does not cancel
        EXPECT_EQ(d.cancels, 0);
    }
    // The template proposal names the pupils over A to C; the picked names column is A alone.
    ImportMapping picked = workbook.suggestion->mapping;
    EXPECT_EQ(picked.namesRange, "A5:C28");
    picked.namesRange = QStringLiteral("A5:A28");
    // Comparing the whole mapping also covers the sheet and the three other ranges: apart from the
    // names, the picks must rebuild exactly what the workbook suggested.
    EXPECT_EQ(d.dialog.draft().mapping(), picked);
    EXPECT_TRUE(d.dialog.importButton()->isEnabled());

    QTest::mouseClick(d.dialog.importButton(), Qt::LeftButton);
    ASSERT_TRUE(d.imported);
    // The sizes are asserted, not just expected, because the loops below index into the imported
    // lists.
    ASSERT_EQ(d.imported->students.size(), 24);
    ASSERT_EQ(d.imported->questions.size(), expected.questions.size());
    for (qsizetype i = 0; i < expected.students.size(); ++i) {
        EXPECT_EQ(d.imported->students[i].name, expected.students[i].name);
        EXPECT_EQ(d.imported->students[i].scores, expected.students[i].scores);
    }
    for (qsizetype i = 0; i < expected.questions.size(); ++i) {
        EXPECT_EQ(d.imported->questions[i].number, expected.questions[i].number);
        EXPECT_EQ(d.imported->questions[i].category, expected.questions[i].category);
    }
    EXPECT_TRUE(d.dialog.isVisible()); // the caller closes it
}

TEST(SpreadsheetRangeDialog, TypingUndoAndKeysOfTheSheet)
{
    Dialog d(classWorkbook());
    QLineEdit* names = d.dialog.rangeField(ImportField::names);
    clearField(names);
    QTest::keyClicks(names, "A5:");
    // Clearing the field is one change and the three typed characters are three more, 1 + 3 = 4.
    EXPECT_EQ(d.dialog.draft().history().count(), 4); // one step per change
    EXPECT_EQ(d.dialog.undoAction()->text(), "Herstel Celbereiken");

    // The parse error shows under the preview and goes with the next edit.
    QTest::keyClick(names, Qt::Key_Return);
    EXPECT_FALSE(d.imported);
    EXPECT_EQ(d.dialog.errorLabel()->text(), "Gebruik een geldig celbereik in dit werkblad, bijvoorbeeld A2:A25.");
    EXPECT_TRUE(d.dialog.errorLabel()->isVisible());

    // Undo in the field walks the dialog's history, not the field's own.
    QTest::keyClick(names, Qt::Key_Z, Qt::ControlModifier);
    // One undo takes back the last typed character, the colon, and leaves the earlier steps in
    // place. Redo then brings it back.
    EXPECT_EQ(names->text(), "A5");
    EXPECT_FALSE(d.dialog.errorLabel()->isVisible());
    QTest::keyClick(names, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(names->text(), "A5:");
    EXPECT_EQ(d.dialog.redoAction()->text(), "Opnieuw");

    // Clicking into a field ends picking; Escape ends picking first and cancels after.
    d.pick(ImportField::questions);
    QTest::mouseClick(names, Qt::LeftButton);
    EXPECT_FALSE(d.dialog.draft().selectingRange());
    d.pick(ImportField::questions);
    QTest::keyClick(&d.dialog, Qt::Key_Escape);
    EXPECT_EQ(d.cancels, 0);
    // Ending the selection on the draft makes sure the next Escape meets a dialog that is not
    // picking, so that key has to reach the cancel callback.
    d.dialog.draft().endSelection();
    QTest::keyClick(names, Qt::Key_Escape);
    EXPECT_EQ(d.cancels, 1);

    // Dismissing hides the window and also empties the undo history.
    d.dialog.dismiss();
    EXPECT_EQ(d.dialog.draft().history().count(), 0);
    EXPECT_FALSE(d.dialog.isVisible());
}

TEST(SpreadsheetRangeDialog, EmptySheetAndOtherWorksheets)
{
    ImportWorkbook w = classWorkbook();
    w.sheets.append(ImportSheet::make("rId9", "Leeg", SheetCells{}, {}));
    QMap<int, QMap<int, QString>> rowsOnly;
    w.sheets.append(ImportSheet::make("rId8", "Rijen", rowsOnly, {}));
    // The row count is set by hand because the cell map is empty. This builds the case of a sheet
    // that has rows but no column to show, which must count as empty too.
    w.sheets.last().rowCount = 4; // rows but no columns
    Dialog d(w);
    ASSERT_EQ(d.dialog.sheetPicker()->count(), 3);
    d.pick(ImportField::names);
    d.dialog.sheetPicker()->setCurrentIndex(2);
    // Qt emits activated() for a choice by the user and not for setCurrentIndex(), so the signal
    // is sent by hand. The dialog then drops the preview and ends the picking that was still going
    // on.
    Q_EMIT d.dialog.sheetPicker()->activated(2);
    EXPECT_FALSE(d.dialog.draft().selectingRange());
    EXPECT_EQ(d.dialog.preview(), nullptr);
    for (ImportField f : allImportFields) {
        EXPECT_FALSE(d.dialog.crosshair(f)->isEnabled());
        EXPECT_EQ(d.dialog.crosshair(f)->accessibleDescription(), "Dit werkblad is leeg.");
    }
    EXPECT_EQ(d.dialog.rangeField(ImportField::names)->text(), "");
    EXPECT_EQ(disabledReason(d.dialog.importButton()), "Vul een celbereik in voor leerlingen of opgaven.");
    // Going back to the first sheet must restore its suggested ranges and build a preview again,
    // even though the empty sheet had blanked the fields.
    Q_EMIT d.dialog.sheetPicker()->activated(0);
    ASSERT_NE(d.dialog.preview(), nullptr);
    EXPECT_EQ(d.dialog.rangeField(ImportField::names)->text(), "A5:C28");
}

TEST(SpreadsheetPreviewGrid, DrawsOnlyOnChangeAndKeepsPickingState)
{
    QMap<int, QMap<int, QString>> cells;
    cells[1][1] = "Naam";
    // Two cells are enough for a sheet of 1,000,000 rows by 3 columns; the map is sparse, so the
    // grid has to derive its size from the highest keys and not from the number of entries.
    cells[1'000'000][3] = "laatste";
    SpreadsheetPreviewPane pane(ImportSheet::make("s", "Groot", cells, {}));
    pane.resize(500, 218);
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    SpreadsheetPreviewGrid* grid = pane.grid();
    // Each row takes 23 pixels, so the content is 23,000,000 pixels high and the bar stops one
    // viewport height before that.
    EXPECT_EQ(grid->verticalScrollBar()->maximum(), 1'000'000 * 23 - grid->viewport()->height());
    std::vector<std::pair<ImportRange, int>> reports;
    int ends = 0;
    SpreadsheetCellPreview in{QColor(120, 47, 154), {{0, ImportRange::of(1, 3, 1, 1)}}, 0,
                              [&](const ImportRange& r, int f) { reports.emplace_back(r, f); }, [&] { ++ends; }};
    grid->apply(in);
    // This call empties the counter after the first apply, so the 0 expected below speaks for the
    // second, identical apply alone.
    grid->takeRepaintRequests();
    grid->apply(in);
    EXPECT_EQ(grid->takeRepaintRequests(), 0); // nothing visible changed

    // A click beside the last column starts nothing; Command (Control) keys go to the scroll area.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, QPoint(3 * 102 + 20, 10));
    EXPECT_FALSE(grid->picking().anchor());
    EXPECT_TRUE(reports.empty());
    // Return without a modifier ends picking, but with Control held it must not, so the counter
    // stays 0.
    QTest::keyClick(grid, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(ends, 0);

    // A drag that leaves the viewport downwards scrolls and snaps to the sheet.
    QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, centre(grid, 1, 2));
    const QPoint below(centre(grid, 1, 2).x(), grid->viewport()->height() + 200);
    QTest::mouseMove(grid->viewport(), below);
    EXPECT_TRUE(grid->isAutoscrolling());
    // The steps are called directly instead of waiting for a timer. Each one moves the view 42
    // pixels, and the total of exactly 210 also shows that the mouse move started autoscrolling
    // without yet shifting the view.
    for (int i = 0; i < 5; ++i)
        grid->autoscroll(below, true);
    EXPECT_EQ(grid->verticalScrollBar()->value(), 5 * 42);
    EXPECT_EQ(grid->activeRange()->firstColumn, 2);
    // At 210 pixels the first nine rows (9 * 23 = 207) have left the view, so the end of the range
    // must lie beyond row 9.
    EXPECT_GT(grid->activeRange()->lastRow, 9);
    grid->autoscroll(below, false); // the button was released outside
    EXPECT_FALSE(grid->isAutoscrolling());
    // This release arrives after autoscroll() was already told that the button is up. One drag
    // must give one report, whichever of the two comes first.
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, centre(grid, 9, 2));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].second, 0);
    EXPECT_EQ(grid->highlights().value(0), reports[0].first);

    // Only other highlights changed: anchor and cursor stay; another field clears them.
    in.highlights.insert(1, ImportRange::of(2, 2, 2, 3));
    grid->apply(in);
    EXPECT_TRUE(grid->picking().anchor());
    in.selectionField = 1;
    grid->apply(in);
    EXPECT_FALSE(grid->picking().anchor());
    EXPECT_FALSE(grid->picking().cursor());

    // The last row is reachable and its headings are numbered like any other.
    grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
    // The end of visibleRows() is exclusive: one past the last row, 1,000,000.
    EXPECT_EQ(grid->visibleRows().end, 1'000'001);
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(grid);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->role(), QAccessible::Table);
    EXPECT_EQ(table->text(QAccessible::Name), "Werkbladvoorbeeld");
    // Accessibility children exist for the visible rows times three columns, not for the three
    // million cells of the sheet, so the count depends on the scroll position.
    EXPECT_EQ(table->childCount(), grid->visibleRows().size() * 3);
    QAccessibleInterface* last = table->child(table->childCount() - 1);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->text(QAccessible::Name), "C1000000");
    EXPECT_EQ(last->text(QAccessible::Value), "laatste");
}

TEST(WorkbookMergeConfirmation, ButtonsRunTheWindowsActionsAndLongListsScroll)
{
    QStringList names;
    for (int i = 1; i <= 120; ++i)
        names << QStringLiteral("Leerling met een lange naam %1").arg(i);
    int continued = 0, cancelled = 0;
    {
        WorkbookMergeConfirmation sheet({.hasAdditions = true, .duplicateNames = names}, [&] { ++continued; },
                                        [&] { ++cancelled; }, QColor(50, 196, 220));
        sheet.show();
        ASSERT_NE(sheet.duplicateDetails(), nullptr);
        // 120 names do not fit, so the list stops at 190 pixels and scrolls. The sheet further
        // down with a single duplicate must stay lower than that.
        EXPECT_EQ(sheet.duplicateDetails()->height(), 190);
        EXPECT_EQ(sheet.continueButton()->text(), "Voeg nieuwe regels toe");
        EXPECT_TRUE(sheet.continueButton()->isDefault());
        QTest::keyClick(&sheet, Qt::Key_Return);
        EXPECT_EQ(continued, 1);
        QTest::keyClick(&sheet, Qt::Key_Escape);
        EXPECT_EQ(cancelled, 1);
        EXPECT_TRUE(sheet.isVisible()); // the window closes it
    }
    WorkbookMergeConfirmation few({.hasAdditions = false, .duplicateQuestions = {"1"}, .skippedScoreCount = 1},
                                  [&] { ++continued; }, [&] { ++cancelled; }, QColor(50, 196, 220));
    few.show();
    // Without additions there is nothing to continue with: the button is absent, not merely
    // disabled, and the cancel button becomes a plain OK.
    EXPECT_EQ(few.continueButton(), nullptr);
    EXPECT_EQ(few.cancelButton()->text(), "OK");
    EXPECT_LT(few.duplicateDetails()->height(), 190);
    QTest::mouseClick(few.cancelButton(), Qt::LeftButton);
    // The counters run on from the first sheet, so this is the second cancellation while continued
    // stays at 1.
    EXPECT_EQ(cancelled, 2);
    EXPECT_EQ(continued, 1);
}

} // namespace range_dialog_test
