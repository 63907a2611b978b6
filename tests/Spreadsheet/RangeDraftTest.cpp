// The range dialog's state and rules, and the preview grid's picking, without widgets.
#include "Zervikon/Spreadsheet/CellPreviewGeometry.h"
#include "Zervikon/Spreadsheet/SpreadsheetRangeDraft.h"

#include <gtest/gtest.h>

using namespace zv;
using namespace zv::ExcelSupport;

namespace range_draft_test {

// A sheet from rows of texts, row 1 first.
ImportSheet sheetOf(const QString& id, const QString& title, const QList<QStringList>& rows)
{
    // Turns the zero-based list positions into rows and columns counted from 1. Empty texts are
    // skipped, so a list of blanks creates no row at all.
    QMap<int, QMap<int, QString>> cells;
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c)
            if (!rows[r][c].isEmpty())
                cells[r + 1][c + 1] = rows[r][c];
    return ImportSheet::make(id, title, cells, {});
}

ImportMapping mappingOf(const QString& sheet, const QString& names, const QString& questions = {},
                        const QString& maximums = {}, const QString& categories = {})
{
    return ImportMapping{sheet, names, questions, maximums, categories};
}

// "Klas": question labels in row 1, maxima in row 2, two pupils below. "Leeg": nothing.
ImportWorkbook classWorkbook()
{
    ImportWorkbook w;
    w.sheets.append(sheetOf(QStringLiteral("rId1"), QStringLiteral("Leeg"), {}));
    w.sheets.append(sheetOf(QStringLiteral("rId2"), QStringLiteral("Klas"),
                            {{"Naam", "1", "2"}, {"Max", "3", "4"}, {"Ann", "1", "2"}, {"Bob", "2", "3"}}));
    // The two members have separate roles: suggestion decides the sheet the draft opens on, while
    // suggestions fills in the ranges for each sheet. Sheet rId1 has no entry and therefore starts
    // with empty ranges.
    w.suggestion = ImportSuggestion{mappingOf("rId2", "A3:A4", "B1:C1", "B2:C2"), ImportConfidence::review};
    w.suggestions.insert("rId2", *w.suggestion);
    return w;
}

TEST(RangeDraft, OpensOnTheProposedSheetAndKeepsDraftsPerSheet)
{
    SpreadsheetRangeDraft d(classWorkbook());
    EXPECT_EQ(d.sheetID(), "rId2");
    EXPECT_EQ(d.mapping(), classWorkbook().suggestion->mapping);
    // The edit must survive the visit to the other sheet. On return the names read A3, not the
    // proposed A3:A4.
    d.setRange(ImportField::names, "A3");
    d.chooseSheet("rId1");
    EXPECT_EQ(d.mapping(), mappingOf("rId1", ""));
    EXPECT_FALSE(d.hasCells());
    d.chooseSheet("rId2");
    EXPECT_EQ(d.range(ImportField::names), "A3");

    // Without a proposal for the whole workbook the draft opens on the first sheet, but the
    // proposal stored for rId2 still applies once that sheet is chosen.
    ImportWorkbook unproposed = classWorkbook();
    unproposed.suggestion.reset();
    SpreadsheetRangeDraft first(unproposed);
    EXPECT_EQ(first.sheetID(), "rId1");
    first.chooseSheet("rId2");
    EXPECT_EQ(first.mapping().namesRange, "A3:A4"); // the sheet's own proposal

    SpreadsheetRangeDraft none(ImportWorkbook{});
    EXPECT_EQ(none.sheetID(), "");
    EXPECT_EQ(none.importDisabledReason(), "Kies eerst een werkblad.");
}

TEST(RangeDraft, ImportReadinessReasons)
{
    const QString both = "Vul voor opgaven zowel het bereik van de nummers als dat van de maximumpunten in.";
    const QString rtti = "Vul ook de opgavenummers en maximumpunten in voor RTTI.";
    const QString empty = "Vul een celbereik in voor leerlingen of opgaven.";
    struct Case {
        QString names, questions, maximums, categories;
        std::optional<QString> reason;
    };
    // Each row gives names, questions, maximums, categories and the expected reason, where nullopt
    // means the import is allowed. Numbers and maximums go together, categories need both, and
    // whitespace counts as empty.
    const QList<Case> cases{
        {"A3:A4", "", "", "", std::nullopt},
        {"", "B1:C1", "B2:C2", "", std::nullopt},
        {"A3:A4", "B1:C1", "", "", both},
        {"", "", "B2:C2", "", both},
        {"", "", "", "B5:C5", rtti},
        {"A3:A4", "", "", "B5:C5", rtti},
        {"", "", "", "", empty},
        {" \n", "\t", " ", "", empty},
        {"A5:", "", "", "", std::nullopt}, // only emptiness counts here
    };
    for (const Case& c : cases) {
        SpreadsheetRangeDraft d(classWorkbook());
        // The draft opens with the proposed ranges, so all four fields are overwritten; a field
        // left alone would keep its proposal and change the outcome.
        d.setRange(ImportField::names, c.names);
        d.setRange(ImportField::questions, c.questions);
        d.setRange(ImportField::maximums, c.maximums);
        d.setRange(ImportField::categories, c.categories);
        EXPECT_EQ(d.importDisabledReason(), c.reason) << qPrintable(c.names + "|" + c.questions + "|" + c.maximums);
    }
}

TEST(RangeDraft, HighlightsOnlyForTextsThatParse)
{
    // Lower case, dollar signs and swapped corners all lead to the same range A3:A4, while the
    // field keeps the text as it was typed.
    for (const char* text : {"a3:a4", "$A$3:$A$4", "A4:A3"}) {
        SpreadsheetRangeDraft d(classWorkbook());
        d.setRange(ImportField::names, text);
        EXPECT_EQ(d.highlights().value(0), ImportRange::of(3, 4, 1, 1)) << text;
        EXPECT_EQ(d.range(ImportField::names), text); // kept as typed
    }
    // A text that does not parse removes the highlight of its own field, key 0. The questions, key
    // 1, stay highlighted.
    for (const char* text : {"A5:", ":", "A5:A30:B2", ""}) {
        SpreadsheetRangeDraft d(classWorkbook());
        d.setRange(ImportField::names, text);
        EXPECT_FALSE(d.highlights().contains(0)) << text;
        EXPECT_TRUE(d.highlights().contains(1));
    }
}

TEST(RangeDraft, HistoryActsOnTheSheetOfTheChange)
{
    SpreadsheetRangeDraft d(classWorkbook());
    d.setRange(ImportField::names, "A3");
    d.setRange(ImportField::names, "A3"); // unchanged: no step
    EXPECT_EQ(d.history().count(), 1);
    EXPECT_EQ(d.history().undoText(), "Celbereiken");
    // Undo and redo run while rId1 is shown. They change the names of rId2, where the edit was
    // made, and do not switch the shown sheet.
    d.chooseSheet("rId1");
    d.history().undo();
    EXPECT_EQ(d.range(ImportField::names), "");
    EXPECT_EQ(d.range(ImportField::names, QString("rId2")), "A3:A4");
    EXPECT_EQ(d.history().redoText(), "Celbereiken");
    d.history().redo();
    d.chooseSheet("rId2");
    EXPECT_EQ(d.range(ImportField::names), "A3");
    d.clearHistory();
    EXPECT_EQ(d.history().count(), 0);
}

TEST(RangeDraft, FailedImportShowsItsMessageUntilARangeChanges)
{
    SpreadsheetRangeDraft d(classWorkbook());
    // An open-ended range passes the readiness check, which looks at emptiness alone, and fails
    // here. The call then returns no result and leaves its message in validationError.
    d.setRange(ImportField::names, "A3:");
    EXPECT_FALSE(d.importResult());
    EXPECT_EQ(d.validationError(), "Gebruik een geldig celbereik in dit werkblad, bijvoorbeeld A2:A25.");
    EXPECT_EQ(d.sheetID(), "rId2");
    d.setRange(ImportField::names, "A3:"); // the same text changes nothing
    EXPECT_TRUE(d.validationError());
    d.setRange(ImportField::names, "A3:A4");
    EXPECT_FALSE(d.validationError());
    const auto result = d.importResult();
    ASSERT_TRUE(result);
    ASSERT_EQ(result->students.size(), 2);
    EXPECT_EQ(result->students[1].name, "Bob");
    ASSERT_EQ(result->questions.size(), 2);
    EXPECT_EQ(result->questions[1].maxPoints, 4);

    // The sheet ends at row 4, so a well-formed range can fail too. Choosing another sheet
    // afterwards clears the message.
    d.setRange(ImportField::names, "A3:A9"); // beyond the sheet
    EXPECT_FALSE(d.importResult());
    d.chooseSheet("rId1");
    EXPECT_FALSE(d.validationError());
}

TEST(RangeDraft, SelectionModeAndGridReports)
{
    SpreadsheetRangeDraft d(classWorkbook());
    const ImportRange b1c1 = ImportRange::of(1, 1, 2, 3);
    // The last argument is the field's number, with 3 for categories. A report counts when its
    // sheet is the shown one and its field is the one being picked; otherwise it changes nothing
    // and adds no undo step.
    d.gridSelected("rId2", b1c1, 3); // no field picked
    EXPECT_EQ(d.history().count(), 0);

    d.toggleSelection(ImportField::categories);
    d.gridSelected("rId1", b1c1, 3); // another sheet
    d.gridSelected("rId2", b1c1, 4); // no such field
    d.gridSelected("rId2", b1c1, 0); // not the picked field
    EXPECT_EQ(d.history().count(), 0);
    d.gridSelected("rId2", b1c1, 3);
    EXPECT_EQ(d.range(ImportField::categories), "B1:C1");
    // A single cell is written as C4, not C4:C4. Each accepted report is one undo step, and
    // picking stays on, so a new selection replaces the last.
    d.gridSelected("rId2", ImportRange::of(4, 4, 3, 3), 3);
    EXPECT_EQ(d.range(ImportField::categories), "C4");
    EXPECT_EQ(d.history().count(), 2);
    EXPECT_EQ(d.selectingRange(), ImportField::categories);

    d.toggleSelection(ImportField::names); // moves to the names field
    EXPECT_EQ(d.selectingRange(), ImportField::names);
    d.toggleSelection(ImportField::names); // and ends there
    EXPECT_FALSE(d.selectingRange());
    d.toggleSelection(ImportField::names);
    d.setFocusedRange(ImportField::questions); // typing ends picking
    EXPECT_FALSE(d.selectingRange());
    // Starting to pick takes the focus away from the questions field, so a field is either typed
    // in or picked, and changing the sheet ends picking.
    d.toggleSelection(ImportField::names);
    EXPECT_FALSE(d.focusedRange());
    d.chooseSheet("rId1");
    EXPECT_FALSE(d.selectingRange());
}

TEST(CellPreview, VisibleCellsAndLocating)
{
    using namespace CellPreview;
    // Rows and columns count from 1 and end is exclusive. Offset 24 is already in row 2, which
    // covers 23 to 46.
    EXPECT_EQ(visibleSpan(0, 230, rowHeight, 100).first, 1);
    EXPECT_EQ(visibleSpan(0, 230, rowHeight, 100).end, 11); // 230 / 23 rows exactly
    EXPECT_EQ(visibleSpan(24, 46, rowHeight, 100).first, 2);
    EXPECT_TRUE(visibleSpan(0, 500, columnWidth, 0).isEmpty());
    const Span beyond = visibleSpan(5000, 6000, columnWidth, 3); // scrolled past the last column
    EXPECT_TRUE(beyond.isEmpty());
    EXPECT_EQ(beyond.first, 4);
    // The span of 195 covers 8.5 row heights but touches ten rows, 956,522 to 956,531, as the
    // first and last are partly visible.
    const Span million = visibleSpan(22'000'000, 22'000'195, rowHeight, 1'048'576);
    EXPECT_EQ(million.size(), 10);

    EXPECT_FALSE(cellAt({3 * columnWidth + 1, 5}, 10, 3, false)); // beside the last column
    EXPECT_FALSE(cellAt({-1, 5}, 10, 3, false));
    // With the last argument true, a point outside goes to the nearest cell: height 500 would be
    // row 22 and becomes row 10. With false it gives no cell.
    EXPECT_EQ(cellAt({3 * columnWidth + 1, 500}, 10, 3, true), (CellPreview::Cell{10, 3}));
    EXPECT_EQ(cellAt({-40, -3}, 10, 3, true), (CellPreview::Cell{1, 1}));
    // A border belongs to the cell after it, so x at columnWidth is column 2.
    EXPECT_EQ(cellAt({columnWidth, rowHeight - 0.1}, 10, 3, false), (CellPreview::Cell{1, 2}));

    // The step is zero inside the view. Outside, these values fit a third of the distance, kept
    // between 4 and 42: 30 gives 10, 60 gives 20, 3 is raised to 4 and 800 is cut to 42.
    EXPECT_EQ(autoscrollStep(50, 0, 100), 0);
    EXPECT_EQ(autoscrollStep(103, 0, 100), 4);
    EXPECT_EQ(autoscrollStep(130, 0, 100), 10);
    EXPECT_EQ(autoscrollStep(900, 0, 100), 42);
    EXPECT_EQ(autoscrollStep(-60, 0, 100), -20);
    // Scrolls just far enough: row 20 ends at 460, so a view 100 high starts at 360.
    EXPECT_EQ(originShowing(cellRect({20, 1}), QRectF(0, 0, 300, 100)), QPointF(0, 20 * rowHeight - 100));
    EXPECT_EQ(originShowing(cellRect({1, 1}), QRectF(50, 200, 300, 100)), QPointF(0, 0));
}

TEST(CellPreview, PickingByPressDragAndArrows)
{
    using namespace CellPreview;
    Picking p(10, 5);
    // The first arrow without a cursor or range starts at the first visible cell.
    EXPECT_EQ(p.arrow(Arrow::right, false, std::nullopt, CellPreview::Cell{3, 2}), ImportRange::of(3, 3, 3, 3));
    // At the sheet's edge the cell stays and the range is reported again.
    Picking edge(10, 5);
    EXPECT_EQ(edge.arrow(Arrow::up, false, std::nullopt, CellPreview::Cell{1, 1}), ImportRange::of(1, 1, 1, 1));
    // The picked field's range gives the start cell; Shift extends from there.
    Picking fromRange(10, 5);
    // The start cell is B4, the top left of the given range, so the old end at B6 is dropped. The
    // next calls pass no range and go on from the remembered cell: B4:C5, then C4 without Shift.
    EXPECT_EQ(fromRange.arrow(Arrow::down, true, ImportRange::of(4, 6, 2, 2), CellPreview::Cell{1, 1}), ImportRange::of(4, 5, 2, 2));
    EXPECT_EQ(fromRange.arrow(Arrow::right, true, std::nullopt, CellPreview::Cell{1, 1}), ImportRange::of(4, 5, 2, 3));
    EXPECT_EQ(fromRange.arrow(Arrow::up, false, std::nullopt, CellPreview::Cell{1, 1}), ImportRange::of(4, 4, 3, 3));

    Picking drag(10, 5);
    drag.press({2, 2}, true); // Shift without an anchor: one cell
    EXPECT_EQ(drag.dragRange(), ImportRange::of(2, 2, 2, 2));
    // dragTo reports whether the range changed, so repeating the same cell gives false. release
    // returns the range once and ends the drag, but keeps the anchor.
    EXPECT_TRUE(drag.dragTo({4, 3}));
    EXPECT_FALSE(drag.dragTo({4, 3}));
    EXPECT_EQ(drag.release({4, 3}), ImportRange::of(2, 4, 2, 3));
    EXPECT_FALSE(drag.dragRange());
    EXPECT_FALSE(drag.release({4, 3}));
    // The anchor is still B2, and the new cell lies above it. The corners are put in order, giving
    // B1:E2.
    drag.press({1, 5}, true); // Shift-click extends from the kept anchor
    EXPECT_EQ(drag.release({1, 5}), ImportRange::of(1, 2, 2, 5));
    drag.reset();
    EXPECT_FALSE(drag.anchor());
    EXPECT_FALSE(drag.dragTo({3, 3}));
}

} // namespace range_draft_test
