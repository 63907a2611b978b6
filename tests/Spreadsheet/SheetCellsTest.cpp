/*
 * Checks a sparse table of cell texts that is filled through a builder and then read like a map of
 * rows, each a map of columns. Cells may be added in any order; take hands over the finished
 * table, sorted by row and column. Gaps hold no entries, so lookups and iteration skip them.
 */
#include "Zervikon/Spreadsheet/SheetCells.h"

#include <gtest/gtest.h>

namespace sheet_cells_test {

using namespace zv::ExcelSupport;

TEST(SheetCells, BuildsRowsFromCellsInAnyOrder)
{
    SheetCells::Builder b;
    b.add(7, 2, QStringLiteral("x"));
    b.add(2, 3, QStringLiteral("b"));
    b.add(2, 1, QStringLiteral("a"));
    b.add(7, 2, QStringLiteral("later")); // the later text at one position stays
    b.add(5, 4, QString());               // empty cells are left out
    b.add(2, 1, QStringLiteral("a"));
    const SheetCells cells = b.take();
    EXPECT_EQ(cells.toMap(), (QMap<int, QMap<int, QString>>{{2, {{1, "a"}, {3, "b"}}}, {7, {{2, "later"}}}}));
    // size counts rows and cellCount counts cells. The empty text at row 5, column 4 adds neither
    // a row nor a column, so lastColumn stays 3.
    EXPECT_EQ(cells.size(), 2);
    EXPECT_EQ(cells.cellCount(), 3);
    EXPECT_EQ(cells.lastKey(), 7);
    EXPECT_EQ(cells.lastColumn(), 3);
    EXPECT_FALSE(cells.contains(5));
    EXPECT_EQ(cells.value(2, 3), QStringLiteral("b"));
    EXPECT_EQ(cells.value(2, 2), QString());
    EXPECT_EQ(cells.value(3, 1), QString());
    EXPECT_TRUE(cells.value(3).isEmpty());
}

TEST(SheetCells, ReadsLikeAMapOfRows)
{
    const QMap<int, QMap<int, QString>> table{{1, {{1, "Naam"}, {4, "1"}, {5, "2"}}}, {3, {{2, "Ada"}}}, {9, {{1, "z"}}}};
    const SheetCells cells = SheetCells::fromMap(table);
    // Both bounds skip missing rows: after 1 comes 3, and from 4 on comes 9.
    EXPECT_EQ(cells.upperBound(1).key(), 3);
    EXPECT_EQ(cells.lowerBound(3).key(), 3);
    EXPECT_EQ(cells.lowerBound(4).key(), 9);
    EXPECT_EQ(cells.upperBound(9), cells.cend());
    EXPECT_EQ(cells.constFind(2), cells.cend());
    const auto first = cells.constFind(1);
    EXPECT_EQ(first->size(), 3);
    EXPECT_EQ(first->firstKey(), 1);
    EXPECT_EQ(first->lastKey(), 5);
    EXPECT_EQ(first->upperBound(1).key(), 4);
    EXPECT_EQ(first->lowerBound(2).key(), 4);
    EXPECT_EQ(*first->constFind(5), QStringLiteral("2"));
    EXPECT_EQ(first->constFind(3), first->cend());
    QStringList texts;
    for (const auto& row : cells)
        for (const QString& text : row)
            texts << text;
    EXPECT_EQ(texts, (QStringList{"Naam", "1", "2", "Ada", "z"}));
    // The row iterators also work with standard algorithms; of the three texts in row 1, the two
    // digits have length 1.
    EXPECT_EQ(std::count_if(first->cbegin(), first->cend(), [](const QString& t) { return t.size() == 1; }), 2);
    EXPECT_EQ(SheetCells::fromMap(table), cells);
    EXPECT_TRUE(SheetCells().isEmpty());
}

} // namespace sheet_cells_test
