/*
 * Tests the reading of xlsx packages from the smallest piece up: column letters and cell
 * references, worksheet paths, single XML parts, and then whole packages. Most whole packages are
 * built in memory with XlsxBuilder, where member() puts given bytes under a path so that one part
 * can be spoiled. failureOf() runs the complete read and turns a WorkbookError into a value, so a
 * refusal is compared by its case: tooLarge for excess, invalid for damage. The last test reads a
 * workbook from the shared data folder. Rows and columns count from 1, with the row first.
 */
#include "Zervikon/Spreadsheet/ImportRange.h"
#include "Zervikon/Spreadsheet/WorkbookPackage.h"
#include "tests/support/XlsxBuilder.h"

#include <QFile>

#include <gtest/gtest.h>

namespace workbook_package_test {

using namespace zv;
using namespace zv::ExcelSupport;
using C = WorkbookError::Case;

// An empty result means that the read succeeded. Another exception type is not caught here and
// fails the calling test, so it cannot pass for an orderly refusal.
std::optional<C> failureOf(const QByteArray& data)
{
    try {
        readWorksheets(data);
    } catch (const WorkbookError& e) {
        return e.errorCase();
    }
    return std::nullopt;
}

TEST(WorkbookPackage, ColumnLettersAndCellReferences)
{
    // The rows sit on both sides of each edge: 26 is the last single letter and 27 the first pair.
    // XFD is 24 * 676 + 6 * 26 + 4 = 16384, the last column; 16385 and 0 have no name and give an
    // empty string.
    const std::pair<int, const char*> names[] = {{1, "A"}, {26, "Z"}, {27, "AA"}, {28, "AB"}, {16384, "XFD"}, {16385, ""}, {0, ""}};
    for (const auto& [n, letters] : names) {
        EXPECT_EQ(columnName(n), QString::fromUtf8(letters)) << n;
        // The way back is skipped for the nameless numbers: an empty string gives index 0, which
        // could never equal 16385.
        if (*letters)
            EXPECT_EQ(columnIndex(QString::fromUtf8(letters)), n);
    }
    EXPECT_EQ(columnIndex(u"AB12"), 28);
    EXPECT_EQ(columnIndex(u"XFE"), 0);
    EXPECT_EQ(columnIndex(u""), 0);
    EXPECT_EQ(columnIndex(u"a1"), 0);

    for (const char* ok : {"a1", "$A$1", "A$1", "  A1 "})
        EXPECT_EQ(ImportRange::cell(QString::fromUtf8(ok)), (CellPosition{1, 1})) << ok;
    // Among the refusals are a row with a leading zero, a row or column left out, a doubled dollar
    // sign, a blank inside, and the first column and row past the sheet's edge.
    for (const char* bad : {"A01", "A0", "1A", "A", "1", "$", "A$$1", "AB-3", "XFE1", "A1048577", "A 1"})
        EXPECT_FALSE(ImportRange::cell(QString::fromUtf8(bad))) << bad;
    EXPECT_EQ(ImportRange::cell(u"$XFD$1048576"), (CellPosition{1048576, 16384}));

    // Corners are put in order, a range of one cell is written as that cell, and blanks around
    // either corner are dropped.
    EXPECT_EQ(ImportRange::parse(u"C5:A1")->address(), QStringLiteral("A1:C5"));
    EXPECT_EQ(ImportRange::parse(u"B3:B3")->address(), QStringLiteral("B3"));
    EXPECT_EQ(ImportRange::parse(u" A2 : A25 ")->address(), QStringLiteral("A2:A25"));
    for (const char* bad : {"A1:B2:C3", "A1:", ":B2", ""})
        EXPECT_FALSE(ImportRange::parse(QString::fromUtf8(bad))) << bad;
    EXPECT_TRUE(sameRange(u"$a$2:A25", u"A2:A25"));
    EXPECT_TRUE(sameRange(u"  ", u""));
    // Text that is no range equals nothing, not even itself, while two blank texts do count as the
    // same.
    EXPECT_FALSE(sameRange(u"zz", u"zz"));
}

TEST(WorkbookPackage, WorksheetPaths)
{
    // A leading slash counts from the root of the package; without it the target is relative to
    // the xl folder.
    EXPECT_EQ(worksheetPath(QStringLiteral("/xl/worksheets/sheet1.xml")), QStringLiteral("xl/worksheets/sheet1.xml"));
    EXPECT_EQ(worksheetPath(QStringLiteral("worksheets/sheet1.xml")), QStringLiteral("xl/worksheets/sheet1.xml"));
    for (const char* bad : {"../worksheets/sheet1.xml", "worksheets/sheet 1.xml", "chartsheets/sheet1.xml", "worksheets/s*.xml"})
        EXPECT_FALSE(worksheetPath(QString::fromUtf8(bad))) << bad;
}

TEST(WorkbookPackage, PartsAreReadAsWritten)
{
    const PartReader r = parsePart(QByteArrayLiteral(
        R"(<worksheet xmlns:x="x"><dimension ref="A1:K40"/><sheetData>)"
        R"(<row><c t="n"><v>5</v><f>X</f></c><c r="B1" t="b" s="3"><v>1</v></c><c r="C1" t="e"><v>#DIV/0!</v></c>)"
        R"(<c r="D1"><f>SUM(A1)</f></c><c r="E1" t="inlineStr"><is><t>in</t><t>line</t></is></c><x:c r="F1"><x:v>9</x:v></x:c></row>)"
        R"(</sheetData><autoFilter ref="A4:K40"/><mergeCells><mergeCell ref="B2:C3"/></mergeCells></worksheet>)"));
    // Six cells are written and four kept: the first has no r attribute and the last carries a
    // namespace prefix.
    EXPECT_EQ(r.cells.size(), 4);
    EXPECT_EQ(r.cells.value(QStringLiteral("B1")), (Cell{QStringLiteral("1"), QStringLiteral("b"), false, 3}));
    EXPECT_EQ(r.cells.value(QStringLiteral("C1")).text, QStringLiteral("#DIV/0!"));
    EXPECT_TRUE(r.cells.value(QStringLiteral("D1")).hasFormula);
    EXPECT_EQ(r.cells.value(QStringLiteral("E1")).text, QStringLiteral("inline"));
    EXPECT_EQ(r.dimension, QStringLiteral("A1:K40"));
    EXPECT_EQ(r.rosterEnd, 40);
    EXPECT_EQ(r.mergedRanges, QList<ImportRange>{ImportRange::of(2, 3, 2, 3)});
    const ImportSheet sheet = importSheet(QStringLiteral("rId1"), QStringLiteral("T"), r, {});
    // D1 has a formula but no stored result, so the formula is reported while its value reads as
    // empty.
    EXPECT_TRUE(sheet.hasFormula(1, 4));
    EXPECT_EQ(sheet.value(1, 4), QString());
    // The width follows the furthest kept cell, E1, and not the dimension, which runs to K.
    EXPECT_EQ(sheet.columnCount, 5);

    // A4:K4 has no row below its heading row and A3:K40 starts a row too early, so neither marks
    // the end of a roster as A4:K40 does above.
    for (const char* filter : {"A4:K4", "A3:K40"})
        EXPECT_FALSE(parsePart(QStringLiteral(R"(<w><autoFilter ref="%1"/></w>)").arg(QString::fromUtf8(filter)).toUtf8()).rosterEnd);

    // A sheet needs both a name and a relationship id, which leaves one of the three.
    const PartReader wb = parsePart(QByteArrayLiteral(
        R"(<workbook><sheets><sheet name="A" r:id="rId1"/><sheet name="B"/><sheet r:id="rId3"/></sheets>)"
        R"(<definedNames><definedName name="_ZervikonAssessment">x</definedName></definedNames></workbook>)"));
    EXPECT_EQ(wb.sheets.size(), 1);
    EXPECT_TRUE(wb.isGeneratedAssessment);
    const PartReader rels = parsePart(QByteArrayLiteral(
        R"(<Relationships><Relationship Id="rId1" Target="worksheets/a.xml"/><Relationship Id="rId2" Target="http://x" TargetMode="External"/></Relationships>)"));
    EXPECT_EQ(rels.relationships.keys(), QStringList{QStringLiteral("rId1")});
}

TEST(WorkbookPackage, ReadsSheetsWithSharedStringsAndWithout)
{
    test::XlsxSheet first(QStringLiteral("Eerste"));
    first.set(QStringLiteral("A1"), QStringLiteral("Naam")).set(QStringLiteral("B1"), QStringLiteral("12")).formula(QStringLiteral("C1"), QStringLiteral("B1*2"));
    test::XlsxSheet second(QStringLiteral("Tweede"));
    second.inlineText(QStringLiteral("A2"), QStringLiteral("los"));
    const Worksheets read = readWorksheets(test::XlsxBuilder().add(first).add(second).build());
    ASSERT_EQ(read.sheets.size(), 2);
    EXPECT_EQ(read.sheets[0].title, QStringLiteral("Eerste"));
    EXPECT_EQ(read.sheets[0].value(1, 1), QStringLiteral("Naam"));
    EXPECT_EQ(read.sheets[0].value(1, 2), QStringLiteral("12"));
    EXPECT_TRUE(read.sheets[0].hasFormula(1, 3));
    EXPECT_EQ(read.sheets[1].value(2, 1), QStringLiteral("los"));
    EXPECT_FALSE(read.templateMapping);

    // Without the table of shared strings a text cell reads as empty and the package is still
    // accepted. The 12 survives because it does not depend on that table.
    const Worksheets bare = readWorksheets(test::XlsxBuilder().add(first).withoutSharedStrings().build());
    EXPECT_EQ(bare.sheets[0].value(1, 1), QString());
    EXPECT_EQ(bare.sheets[0].value(1, 2), QStringLiteral("12"));
}

TEST(WorkbookPackage, HostilePackagesFailCleanly)
{
    test::XlsxSheet sheet;
    sheet.set(QStringLiteral("A1"), QStringLiteral("x"));
    const QByteArray good = test::XlsxBuilder().add(sheet).build();
    // The unspoiled package must pass first, or the refusals below would prove nothing about the
    // part that was changed.
    ASSERT_FALSE(failureOf(good));

    // A member that inflates far past the part limit from a few kilobytes.
    const QByteArray bomb = test::XlsxBuilder().add(sheet).member(QStringLiteral("xl/worksheets/sheet1.xml"),
        QByteArray("<worksheet><sheetData>") + QByteArray(30 * 1024 * 1024, ' ') + "</sheetData></worksheet>").build();
    // Under 204,800 bytes packed against 31,457,280 blanks unpacked: the limit has to act on the
    // inflated size. The XML itself is well formed.
    ASSERT_LT(bomb.size(), 200 * 1024);
    EXPECT_EQ(failureOf(bomb), C::tooLarge);

    // The entity b expands to just 4 * 10 = 40 characters, so size is not what gets this package
    // refused.
    const QByteArray doctype = test::XlsxBuilder().add(sheet).member(QStringLiteral("xl/workbook.xml"),
        R"(<?xml version="1.0"?><!DOCTYPE w [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;">]><workbook><sheets><sheet name="&b;" r:id="rId1"/></sheets></workbook>)").build();
    EXPECT_EQ(failureOf(doctype), C::invalid);

    EXPECT_EQ(failureOf(test::withEncryptionFlags(good)), C::invalid);
    EXPECT_EQ(failureOf(good.left(good.size() / 2)), C::invalid);
    // A zip file keeps its directory at the end, so even ten lost bytes damage the record that
    // leads to it.
    EXPECT_EQ(failureOf(good.left(good.size() - 10)), C::invalid);
    EXPECT_EQ(failureOf(QByteArray("PK\x03\x04 not really a workbook")), C::invalid);
    EXPECT_EQ(failureOf(QByteArray()), C::invalid);

    const QByteArray brokenXml = test::XlsxBuilder().add(sheet).member(QStringLiteral("xl/worksheets/sheet1.xml"), "<worksheet><sheetData>").build();
    EXPECT_EQ(failureOf(brokenXml), C::invalid);

    // 65 listed sheets are too many, whatever they are.
    QString many;
    for (int i = 0; i < 65; ++i)
        many += QStringLiteral(R"(<sheet name="S%1" r:id="rId%1"/>)").arg(i);
    // The package holds one real sheet, so the count must be judged before the ids are looked up;
    // an id without a relationship would give invalid, as below.
    EXPECT_EQ(failureOf(test::XlsxBuilder().add(sheet).member(QStringLiteral("xl/workbook.xml"),
                  (QStringLiteral("<workbook><sheets>") + many + QStringLiteral("</sheets></workbook>")).toUtf8()).build()),
              C::tooLarge);
    EXPECT_EQ(failureOf(test::XlsxBuilder().add(sheet).member(QStringLiteral("xl/workbook.xml"),
                  R"(<workbook><sheets><sheet name="a" r:id="rId1"/><sheet name="b" r:id="rId1"/></sheets></workbook>)").build()),
              C::invalid);
    EXPECT_EQ(failureOf(test::XlsxBuilder().add(sheet).member(QStringLiteral("xl/_rels/workbook.xml.rels"), "<Relationships/>").build()),
              C::invalid);

    // More cells than the import takes.
    QByteArray distinct = "<worksheet><sheetData>";
    // 2501 rows of 100 make 250,100 cells. Each has its own address, so none can replace another
    // in the map of cells.
    for (int r = 1; r <= 2501; ++r) {
        distinct += "<row>";
        for (int c = 1; c <= 100; ++c)
            distinct += "<c r=\"" + columnName(c).toLatin1() + QByteArray::number(r) + "\"/>";
        distinct += "</row>";
    }
    distinct += "</sheetData></worksheet>";
    EXPECT_EQ(failureOf(test::XlsxBuilder().add(sheet).member(QStringLiteral("xl/worksheets/sheet1.xml"), distinct).build()), C::tooLarge);
}

TEST(WorkbookPackage, ReadsTheClassWorkbook)
{
    // The folder comes from a macro that must be a string literal, since it is joined to the path
    // at compile time.
    QFile file(QStringLiteral(ZERVIKON_SHARED_DATA "/klas-4b/leerlingen.xlsx"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const Worksheets read = readWorksheets(file.readAll());
    ASSERT_EQ(read.sheets.size(), 1);
    const ImportSheet& s = read.sheets.first();
    EXPECT_EQ(s.title, QStringLiteral("Toets H5-H7"));
    EXPECT_EQ(s.value(4, 1), QStringLiteral("Naam"));
    EXPECT_EQ(s.value(5, 1), QStringLiteral("Sem Bakker"));
    // L2 holds a formula together with its stored result, so both the value and the formula are
    // reported.
    EXPECT_EQ(s.value(2, 12), QStringLiteral("24"));
    EXPECT_TRUE(s.hasFormula(2, 12));
    EXPECT_EQ(s.value(13, 11), QString());
}

} // namespace workbook_package_test
