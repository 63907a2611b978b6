/*
 * Checks how results are written to Excel, from one cell in worksheet XML up to whole exported
 * workbooks. The lower part patches the sheet text in place, refuses writes it cannot do correctly
 * and works out which formulas read a changed cell, since their cached values are then out of
 * date. The upper part exports projects, either by patching the stored workbook or by generating a
 * new one, and reads the bytes back as cells or as an import. Where a spreadsheet program is
 * installed, its computed totals and grades are compared with the results the app calculates.
 * Helpers build a graded class with new points and an imported class that keeps the workbook's own
 * points.
 */
#include "Platform/Zip/ZipArchive.h"
#include "Zervikon/Results/ResultsSummary.h"
#include "Zervikon/Spreadsheet/FormulaInputs_p.h"
#include "Zervikon/Spreadsheet/GeneratedWorkbook.h"
#include "Zervikon/Spreadsheet/ImportWorkbook.h"
#include "Zervikon/Spreadsheet/SheetPatch.h"
#include "Zervikon/Spreadsheet/TemplateGrid.h"
#include "Zervikon/Spreadsheet/WorkbookError.h"
#include "Zervikon/Spreadsheet/WorkbookExport.h"
#include "Zervikon/Spreadsheet/WorkbookPackage.h"
#include "tests/support/SpreadsheetProgram.h"
#include "tests/support/XlsxBuilder.h"

#include <QFile>

#include <cmath>

#include <gtest/gtest.h>

using namespace zv;
using namespace zv::ExcelSupport;

namespace WorkbookExportTest {

// Wraps both the input and the expected rows, so each comparison covers the text around the rows
// too. The dimension stays A1:H20 even when a write lands in row 41, because setCell() leaves it
// alone and extendDimension() is a separate step.
QString sheetOf(const QString& rows)
{
    return QStringLiteral("<worksheet><dimension ref=\"A1:H20\"/><sheetData>") + rows + QStringLiteral("</sheetData></worksheet>");
}

// Returns the message of the refusal, or an empty string when the write went through. The text is
// changed in place, so a refused write must leave it byte for byte as it was, while an accepted
// one stays in xml for the caller.
QString refusal(const QString& reference, const QString& value, bool string, QString& xml)
{
    const QString before = xml;
    try {
        setCell(reference, value, string, xml);
    } catch (const WorkbookError& e) {
        EXPECT_EQ(xml, before) << "a refused write changed the text";
        return e.description();
    }
    return {};
}

QByteArray classWorkbook()
{
    QFile file(QStringLiteral(ZERVIKON_SHARED_DATA "/klas-4b/leerlingen.xlsx"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

// The class as imported from its workbook, graded in the app: points per answer, one answer
// not attempted, a comment and a pupil still to be assigned.
Project gradedClass()
{
    const QByteArray data = classWorkbook();
    const ImportWorkbook inspected = inspectImport(data, QStringLiteral("leerlingen.xlsx"));
    const ImportResult result = inspected.parse(inspected.suggestion->mapping);
    Project p;
    p.questions = result.questions;
    p.workbook = data;
    p.workbookName = QStringLiteral("leerlingen.xlsx");
    p.workbookImportMapping = result.exportMapping;
    p.hasExplicitQuestionCategories = result.exportMapping.has_value(); // as the merge marks a stored mapping
    p.provisionalNorm = 1.0; // the N-term of the workbook's own grade formula
    // The points follow from the positions and always lie between 0 and the maximum. For i = 2, j
    // = 1 and a maximum of 3 this is (2 * 3 + 1) % 4 = 3. Neighbouring pupils thus get different
    // rows, and a swapped row or column shows up.
    for (qsizetype i = 0; i < result.students.size(); ++i) {
        Student s = result.students.at(i);
        s.scores.clear();
        s.notAttempted.reset();
        for (qsizetype j = 0; j < p.questions.size(); ++j)
            s.scores.insert(p.questions.at(j).number, (i * 3 + j) % (p.questions.at(j).maxPoints + 1));
        // The label moves from the scores to the not-attempted set; left in both, the answer would
        // be graded and skipped at once.
        if (i == 1) {
            s.notAttempted = QSet<QString>{p.questions.at(2).number};
            s.scores.remove(p.questions.at(2).number);
        }
        if (i == 2)
            s.generalComment = QStringLiteral("Goed gedaan & netjes <ja>");
        // One page counts as assigned work. A pupil without pages would get the status "Nog toe te
        // wijzen" in the export and with it an extra status column.
        s.pages = {PageRef{}};
        p.students.append(s);
    }
    return p;
}

// The class as the app takes it from its workbook: the merge keeps the mapping and marks the
// categories as set; the pupils keep the workbook's points.
// The class as the import brings it (the template layout); with `asRanges`, as a project that
// holds the suggested ranges as its mapping, so the export patches them.
Project importedClass(bool asRanges = false)
{
    const QByteArray data = classWorkbook();
    const ImportWorkbook inspected = inspectImport(data, QStringLiteral("leerlingen.xlsx"));
    const ImportResult result = inspected.parse(inspected.suggestion->mapping);
    Project p;
    p.questions = result.questions;
    p.students = result.students;
    for (Student& s : p.students)
        s.pages = {PageRef{}};
    p.workbook = data;
    p.workbookName = QStringLiteral("leerlingen.xlsx");
    // The suggestion of this workbook is its template layout, for which the import leaves the
    // export mapping empty. Forcing the suggested ranges in sends the same workbook through the
    // range-based export instead. The std::optional wrapper gives both branches the same type.
    p.workbookImportMapping = asRanges ? std::optional(inspected.suggestion->mapping) : result.exportMapping;
    p.hasExplicitQuestionCategories = p.workbookImportMapping.has_value();
    return p;
}

// Reads a fixed part name, which holds for workbooks whose first sheet is stored as sheet1.xml.
QByteArray firstSheet(const QByteArray& xlsx)
{
    return zip::ZipReader(xlsx).read(QStringLiteral("xl/worksheets/sheet1.xml"), 1 << 25);
}

// One row element of a worksheet's XML as written; empty when there is none.
QByteArray rowElement(const QByteArray& sheet, int row)
{
    // The closing quote in the search text keeps row 3 from matching row 30. The row must have r
    // as its first attribute and its own end tag; the 6 is the length of that tag, so the result
    // includes it.
    const qsizetype from = sheet.indexOf("<row r=\"" + QByteArray::number(row) + '"');
    return from < 0 ? QByteArray() : sheet.mid(from, sheet.indexOf("</row>", from) + 6 - from);
}

// The cells of a worksheet's XML as a reader takes them: the cached values it holds.
QHash<QString, Cell> writtenCells(const QByteArray& sheet) { return parsePart(sheet).cells; }

// The texts of cells of an export's first sheet, as a reader takes them.
void expectTexts(const QByteArray& xlsx, std::initializer_list<std::pair<const char*, const char*>> expected)
{
    // A cell that is absent comes back as a default Cell with empty text, so an expected "" is met
    // by a cleared cell as well as by one that was never written.
    const auto cells = writtenCells(firstSheet(xlsx));
    for (const auto& [ref, value] : expected)
        EXPECT_EQ(cells.value(QString::fromUtf8(ref)).text, QString::fromUtf8(value)) << ref;
}

// Recognises a generated workbook by the defined name it carries in workbook.xml; a patched
// workbook from a user does not have it.
bool isGenerated(const QByteArray& xlsx)
{
    return zip::ZipReader(xlsx).read(QStringLiteral("xl/workbook.xml"), 1 << 20).contains("_ZervikonAssessment");
}

QString number(double v) { return QString::number(v, 'g', 10); }

} // namespace WorkbookExportTest

using namespace WorkbookExportTest;

TEST(SheetPatch, WritesEachKindOfCell)
{
    // Text becomes an inline string with its spaces preserved, a number a bare value. An
    // overwritten cell keeps its style s but loses its type: with t="s" left in place, the new 6
    // would be read as an index into the shared strings. Values are plain text, so an "&amp;" in
    // the input is escaped once more.
    struct Case {
        const char* rows;
        const char* reference;
        const char* value;
        bool string;
        const char* expected;
    } cases[] = {
        {"<row r=\"7\"></row>", "D7", "Goed", true, "<row r=\"7\"><c r=\"D7\" t=\"inlineStr\"><is><t xml:space=\"preserve\">Goed</t></is></c></row>"},
        {"<row r=\"7\"></row>", "D7", "6", false, "<row r=\"7\"><c r=\"D7\"><v>6</v></c></row>"},
        {"<row r=\"7\"><c r=\"D7\" s=\"4\" t=\"s\"><v>12</v></c></row>", "D7", "6", false, "<row r=\"7\"><c r=\"D7\" s=\"4\"><v>6</v></c></row>"},
        {"<row r=\"7\"><c r=\"D7\" s=\"4\"/></row>", "D7", "R", true,
         "<row r=\"7\"><c r=\"D7\" s=\"4\" t=\"inlineStr\"><is><t xml:space=\"preserve\">R</t></is></c></row>"},
        {"<row r=\"5\"/><row r=\"9\"/>", "D7", "6", false, "<row r=\"5\"/><row r=\"7\"><c r=\"D7\"><v>6</v></c></row><row r=\"9\"/>"},
        {"<row r=\"7\" spans=\"1:5\"/>", "D07", "1", false, "<row r=\"7\" spans=\"1:5\"><c r=\"D07\"><v>1</v></c></row>"},
        {"<row r=\"2\"><c r=\"C2\"/><c r=\"F2\"/></row>", "E2", "1", false, "<row r=\"2\"><c r=\"C2\"/><c r=\"E2\"><v>1</v></c><c r=\"F2\"/></row>"},
        {"<row r=\"2\"><c r=\"C2\"/><c r=\"F2\"/></row>", "A2", "1", false, "<row r=\"2\"><c r=\"A2\"><v>1</v></c><c r=\"C2\"/><c r=\"F2\"/></row>"},
        {"<row r=\"2\"><c r=\"C2\"/><c r=\"F2\"/></row>", "G2", "1", false, "<row r=\"2\"><c r=\"C2\"/><c r=\"F2\"/><c r=\"G2\"><v>1</v></c></row>"},
        {"<row r=\"1\"/><row r=\"2\"/><row r=\"4\"/>", "A3", "1", false, "<row r=\"1\"/><row r=\"2\"/><row r=\"3\"><c r=\"A3\"><v>1</v></c></row><row r=\"4\"/>"},
        {"<row r=\"1\"/>", "A9", "a &amp; <b>", true,
         "<row r=\"1\"/><row r=\"9\"><c r=\"A9\" t=\"inlineStr\"><is><t xml:space=\"preserve\">a &amp;amp; &lt;b&gt;</t></is></c></row>"},
    };
    // Comparing the whole sheet also proves the order: E2 has to land between C2 and F2, and row 7
    // between rows 5 and 9, since readers expect rows and cells in ascending order.
    for (const Case& c : cases) {
        QString xml = sheetOf(QString::fromUtf8(c.rows));
        setCell(QString::fromUtf8(c.reference), QString::fromUtf8(c.value), c.string, xml);
        EXPECT_EQ(xml, sheetOf(QString::fromUtf8(c.expected))) << c.reference << " into " << c.rows;
    }
}

TEST(SheetPatch, NewRowsFollowTheRowsAddedBefore)
{
    // The writes come out of order: 41 before 40, then 3. The result must still ascend as 1, 3, 5,
    // 40, 41, and B41 must join the row that the first write created instead of adding a second
    // row 41.
    WorksheetPatch patch(sheetOf(QStringLiteral("<row r=\"1\"/><row r=\"5\"/>")).toUtf8());
    patch.setCell(QStringLiteral("A41"), QStringLiteral("1"), false);
    patch.setCell(QStringLiteral("A40"), QStringLiteral("2"), false);
    patch.setCell(QStringLiteral("A3"), QStringLiteral("3"), false);
    patch.setCell(QStringLiteral("B41"), QStringLiteral("4"), false);
    EXPECT_EQ(patch.text(), sheetOf(QStringLiteral("<row r=\"1\"/><row r=\"3\"><c r=\"A3\"><v>3</v></c></row><row r=\"5\"/>"
                                                   "<row r=\"40\"><c r=\"A40\"><v>2</v></c></row>"
                                                   "<row r=\"41\"><c r=\"A41\"><v>1</v></c><c r=\"B41\"><v>4</v></c></row>"))
                                .toUtf8());
}

TEST(SheetPatch, RefusedWritesLeaveTheTextAsItWas)
{
    // B3 holds an ordinary formula. C3 is a member of a shared formula whose element has no text,
    // so the check has to look for the element and not for its content.
    QString xml = sheetOf(QStringLiteral("<row r=\"3\"><c r=\"B3\"><f>A3*2</f><v>4</v></c><c r=\"C3\"><f t=\"shared\" si=\"0\"/><v>1</v></c></row>"));
    EXPECT_EQ(refusal(QStringLiteral("B3"), QStringLiteral("1"), false, xml), QStringLiteral("Cel B3 bevat een formule en wordt niet overschreven."));
    EXPECT_EQ(refusal(QStringLiteral("C3"), QStringLiteral("1"), false, xml), QStringLiteral("Cel C3 bevat een formule en wordt niet overschreven."));
    EXPECT_EQ(refusal(QStringLiteral("B"), QStringLiteral("1"), false, xml), QStringLiteral("Ongeldige Excel-cel."));
    EXPECT_EQ(refusal(QStringLiteral("B3x"), QStringLiteral("1"), false, xml), QStringLiteral("Ongeldige Excel-cel."));
    // Texts a cell cannot hold would make the part ill-formed.
    for (const QString& bad : {QStringLiteral("Ann\u0001e"), QString(QChar(0xFFFE)), QStringLiteral("x") + QChar(0xD800)})
        EXPECT_FALSE(refusal(QStringLiteral("D3"), bad, true, xml).isEmpty()) << bad.toStdString();
    // Tab, line break and a character outside the basic plane are allowed in XML. The last one is
    // stored as a surrogate pair, unlike the lone half in the list above that is refused.
    EXPECT_TRUE(refusal(QStringLiteral("D3"), QStringLiteral("tab\there\nok \U0001F600"), true, xml).isEmpty());
    QString empty = QStringLiteral("<worksheet><sheetData/></worksheet>");
    EXPECT_EQ(refusal(QStringLiteral("A1"), QStringLiteral("1"), false, empty), QStringLiteral("Het Excel-werkblad bevat geen celgegevens."));
}

TEST(SheetPatch, DimensionWidensButNeverShrinks)
{
    QString xml = sheetOf({});
    // The range starts as A1:H20. Row 25 lies beyond it and widens it to H25, while column 4 lies
    // within A to H and changes nothing.
    extendDimension(xml, 25, 4);
    EXPECT_TRUE(xml.contains(QStringLiteral("<dimension ref=\"A1:H25\"/>")));
    extendDimension(xml, 10, 3);
    EXPECT_TRUE(xml.contains(QStringLiteral("<dimension ref=\"A1:H25\"/>")));
    QString none = QStringLiteral("<worksheet><sheetData></sheetData></worksheet>");
    // A sheet without a dimension element does not get one.
    extendDimension(none, 9, 9);
    EXPECT_EQ(none, QStringLiteral("<worksheet><sheetData></sheetData></worksheet>"));
}

TEST(SheetPatch, MarkupIsReadAsMarkup)
{
    // A comment, an instruction, a section and a quoted '>' hide no row or cell.
    const QString rows = QStringLiteral("<!-- <row r=\"7\"><c r=\"E7\"/></row> --><?note <row r=\"7\"> ?>"
                                        "<row r=\"7\" x=\"a>b\"><c r=\"D7\" s='2'><is><t><![CDATA[<c r=\"E7\"/>]]></t></is></c></row>");
    QString xml = sheetOf(rows);
    // The E7 in the comment and the one inside the text of D7 are not cells, so a real E7 is added
    // after D7. Writing D7 then replaces its text section as a whole but keeps the single-quoted
    // style attribute as written.
    setCell(QStringLiteral("E7"), QStringLiteral("1"), false, xml);
    setCell(QStringLiteral("D7"), QStringLiteral("3"), false, xml);
    EXPECT_EQ(xml, sheetOf(QStringLiteral("<!-- <row r=\"7\"><c r=\"E7\"/></row> --><?note <row r=\"7\"> ?>"
                                          "<row r=\"7\" x=\"a>b\"><c r=\"D7\" s='2'><v>3</v></c><c r=\"E7\"><v>1</v></c></row>")));
    // Ill-formed markup is refused, whatever row is written.
    for (const QString& bad : {sheetOf(QStringLiteral("<row r=\"1\"><c r=\"A1\"><v>1</v></row>")),
                               sheetOf(QStringLiteral("<row r=\"1\"><c r=\"A1\" s=\"1></c></row>")),
                               sheetOf(QStringLiteral("<row r=\"1\"><!-- open </row>")),
                               sheetOf(QStringLiteral("<row r=\"1\"></c></row>")),
                               QStringLiteral("<!DOCTYPE w [<!ENTITY e \"x\">]>") + sheetOf(QStringLiteral("<row r=\"1\"/>"))}) {
        // The write goes through a reference, so the list entry is copied first. B9 lies outside
        // the broken row 1, which shows that the whole text is checked before anything is written
        // and not just the row concerned.
        QString text = bad;
        EXPECT_EQ(refusal(QStringLiteral("B9"), QStringLiteral("1"), false, text), QStringLiteral("Het Excel-bestand bevat ongeldige XML."))
            << bad.toStdString();
    }
}

TEST(SheetPatch, FormulasReadingAWrittenCellLoseTheirCachedValue)
{
    // B1 is written; every formula holds the cached value 7.
    const std::pair<const char*, bool> row2[] = {
        {"SUM(A1:B1)", true},
        {"$B$1*2", true},
        {"A1*2", false},
        {"SUM(B:B)", true},
        {"COUNT(1:1)", true},
        {"Blad1!B1+1", true},
        {"'Blad 2'!B1+1", false},         // another sheet
        {"Punten*2", true},               // a defined name: its cells are not known
        {"INDIRECT(\"B\"&amp;1)", true},
        {"\"B1\"&amp;A1", false},         // B1 inside a text
        {"LOG10(A1)", false},
        {"M2+1", true},                   // a formula further on that reads B1
        {"B1*3", true},
        {"SUM(C3:D3)", false},
    };
    QByteArray rows = "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\" s=\"1\"><v>2</v></c></row><row r=\"2\">";
    QStringList stale, kept;
    for (qsizetype i = 0; i < std::size(row2); ++i) {
        // Formula i stands in column i + 1 of row 2, so the list fills A2 to N2. That matters for
        // the entry M2+1: it sits in L2 and reads M2, one cell to its right, which holds B1*3. A
        // single pass from left to right would miss it.
        const QString ref = columnName(int(i) + 1) + u'2';
        rows += "<c r=\"" + ref.toUtf8() + "\" s=\"3\"><f>" + row2[i].first + "</f><v>7</v></c>";
        (row2[i].second ? stale : kept) << ref;
    }
    // A shared formula's members read one cell each; an array formula's results all go stale, and
    // so does what reads them.
    rows += "</row><row r=\"4\"><c r=\"A4\"><f t=\"shared\" ref=\"A4:C4\" si=\"0\">A1*2</f><v>7</v></c>"
            "<c r=\"B4\"><f t=\"shared\" si=\"0\"/><v>7</v></c><c r=\"C4\"><f t=\"shared\" si=\"0\"/><v>7</v></c></row>"
            "<row r=\"5\"><c r=\"A5\"><f t=\"array\" ref=\"A5:B5\">B1:C1*2</f><v>7</v></c><c r=\"B5\"><v>7</v></c>"
            "<c r=\"C5\"><f>B5+1</f><v>7</v></c><c r=\"D5\"><f>A4+1</f><v>7</v></c></row>";
    // Shared formula: its start A4 reads A1, so B4 reads B1 and goes stale, while C4 reads C1 and
    // keeps its value. Array formula: it reads B1:C1, so both of its cells A5 and B5 go stale, and
    // C5 follows through B5. D5 reads A4, which did not change.
    stale << QStringLiteral("B4") << QStringLiteral("A5") << QStringLiteral("B5") << QStringLiteral("C5");
    kept << QStringLiteral("A4") << QStringLiteral("C4") << QStringLiteral("D5");
    const QByteArray sheet = "<worksheet><sheetData>" + rows + "</sheetData></worksheet>";

    WorksheetPatch patch(sheet);
    // The patch needs the name of its own sheet to tell that Blad1!B1 is the written cell and
    // 'Blad 2'!B1 is not.
    patch.setSheetName(QStringLiteral("Blad1"));
    patch.setCell(QStringLiteral("B1"), QStringLiteral("5"), false);
    const auto cells = writtenCells(patch.text());
    for (const QString& ref : std::as_const(stale))
        EXPECT_EQ(cells.value(ref).text, QString()) << ref.toStdString() << " kept a stale value";
    for (const QString& ref : std::as_const(kept))
        EXPECT_EQ(cells.value(ref).text, QStringLiteral("7")) << ref.toStdString() << " lost its value";
    // An empty value alone could also mean that the cell is gone, so these checks make sure that
    // just the cached value was dropped. The formula must remain, and with it the style.
    for (const QString& ref : {QStringLiteral("A2"), QStringLiteral("B4"), QStringLiteral("A5")})
        EXPECT_TRUE(cells.value(ref).hasFormula) << ref.toStdString();
    EXPECT_EQ(cells.value(QStringLiteral("A2")).style, 3);

    // The same number written again changes nothing a formula reads: every row but the first
    // stays as it was.
    WorksheetPatch same(sheet);
    // B1 already holds 2, and 2.0 is the same number in another spelling. The comparison is
    // therefore by value, and no formula loses its result over it.
    same.setCell(QStringLiteral("B1"), QStringLiteral("2.0"), false);
    const QByteArray text = same.text();
    EXPECT_EQ(text.mid(text.indexOf("<row r=\"2\"")), sheet.mid(sheet.indexOf("<row r=\"2\"")));
}

TEST(FormulaInputs, ReadsTheReferencesAFormulaNames)
{
    // A reference as "sheet!A1:B2" with its "$" signs; whole columns and rows as "D:K" and "5:7".
    const auto describe = [](const FormulaInputs::Inputs& in) {
        QStringList parts;
        if (in.opaque)
            parts << QStringLiteral("opaque");
        for (const FormulaInputs::Reference& r : in.references) {
            // A whole-column reference prints no row and a whole-row reference no column, so B:D
            // does not appear as a range from row 1 to the last row.
            const auto end = [&](int row, int column, bool rowFixed, bool columnFixed) {
                QString out;
                if (!r.wholeRows)
                    out += (columnFixed ? QStringLiteral("$") : QString()) + columnName(column);
                if (!r.wholeColumns)
                    out += (rowFixed ? QStringLiteral("$") : QString()) + QString::number(row);
                return out;
            };
            parts << (r.sheet.isEmpty() ? QString() : r.sheet + u'!') + end(r.firstRow, r.firstColumn, r.firstRowFixed, r.firstColumnFixed) +
                         u':' + end(r.lastRow, r.lastColumn, r.lastRowFixed, r.lastColumnFixed);
        }
        return parts.join(u' ');
    };
    // Names are stored in capitals, while the formula in the list says "Punten": the lookup
    // ignores case.
    FormulaInputs::Names names;
    names.insert(QStringLiteral("PUNTEN"), FormulaInputs::of(QStringLiteral("Toets!B3:C4")));
    // "Opaque" means the formula may read cells that cannot be told from its text, so a writer
    // must treat it as depending on any change. The corners are sorted by row and by column
    // separately: $C3:B$1 becomes B$1:$C3, each part with its own "$". XFE1 and A1048577 lie just
    // past the last column XFD and the last row 1048576, so they are no references.
    const std::pair<const char*, const char*> cases[] = {
        {"SUM(A1:B2)+b7", "A1:B2 B7:B7"},
        {"SUM($C3:B$1)", "B$1:$C3"},                  // ends in order, each keeping its "$"
        {"SUM(B:$D)+COUNT(5:7)", "B:$D 5:7"},
        {"'Blad 2'!B1+'It''s'!A1+Blad1!A1:A2", "Blad 2!B1:B1 It's!A1:A1 Blad1!A1:A2"},
        {"\"B1\"&\"x\"\"C2\"&A1", "A1:A1"},       // references inside texts are text
        {"1.5E+3+.5e2+A1+#REF!", "A1:A1"},
        {"LOG10(A1)*TRUE", "A1:A1"},
        {"Punten*2", "Toets!$B$3:$C$4"},              // a defined name reads its definition
        {"INDIRECT(\"B\"&1)", "opaque"},
        {"_xlfn.OFFSET(A1,1,1)", "opaque A1:A1"},
        {"Sheet1:Sheet3!A1", "opaque Sheet3!A1:A1"},
        {"Tabel1[Kolom]+@A1", "opaque A1:A1"},
        {"onbekend+XFE1", "opaque"},
        {"A1:Punten", "opaque A1:A1 Toets!$B$3:$C$4"}, // a range whose far end is no plain reference
        {"'a:b'!A1", "opaque A1:A1"},
        {"A0+A1048577+B1048576", "opaque B1048576:B1048576"},
    };
    for (const auto& [formula, expected] : cases)
        EXPECT_EQ(describe(FormulaInputs::of(QString::fromUtf8(formula), names)).toStdString(), expected) << formula;
    // A definition is known only through references qualified with a sheet.
    EXPECT_EQ(describe(FormulaInputs::ofDefinition(QStringLiteral("Toets!A1+B2"))).toStdString(), "opaque Toets!A1:A1 B2:B2");
    EXPECT_EQ(describe(FormulaInputs::ofDefinition(QStringLiteral("Toets!A1"))).toStdString(), "Toets!A1:A1");
}

TEST(SheetPatch, RecalculationIsForcedWhateverTheCalculationElement)
{
    // An existing element keeps its other attributes and is switched from manual to automatic
    // calculation. A missing one is inserted where the workbook schema wants it, after the defined
    // names and before extLst, and takes over the namespace prefix of the root.
    const std::pair<const char*, const char*> cases[] = {
        {"<workbook><sheets/><calcPr calcMode=\"manual\"/></workbook>",
         "<workbook><sheets/><calcPr fullCalcOnLoad=\"1\" forceFullCalc=\"1\" calcMode=\"auto\"/></workbook>"},
        {"<workbook><calcPr iterate=\"1\"/></workbook>",
         "<workbook><calcPr iterate=\"1\" fullCalcOnLoad=\"1\" forceFullCalc=\"1\" calcMode=\"auto\"/></workbook>"},
        {"<workbook><calcPr calcId=\"1\"></calcPr></workbook>",
         "<workbook><calcPr calcId=\"1\" fullCalcOnLoad=\"1\" forceFullCalc=\"1\" calcMode=\"auto\"></calcPr></workbook>"},
        {"<workbook><sheets/><definedNames/><extLst/></workbook>",
         "<workbook><sheets/><definedNames/><calcPr fullCalcOnLoad=\"1\"/><extLst/></workbook>"},
        {"<x:workbook><x:sheets/></x:workbook>", "<x:workbook><x:sheets/><x:calcPr fullCalcOnLoad=\"1\"/></x:workbook>"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(forcedRecalculation(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

TEST(WorkbookExport, PatchesTheClassWorkbookAndKeepsEveryOtherMember)
{
    const Project p = gradedClass();
    const QByteArray out = exportWorkbook(p);
    ASSERT_FALSE(isGenerated(out));
    const zip::ZipReader before(*p.workbook), after(out);
    const Grid g = grid(*p.workbook);
    int compared = 0;
    // The workbook part and the sheets are not in this list because the export has to change them:
    // the first gets the recalculation flag, the sheets get the points.
    for (const QString member : {QStringLiteral("[Content_Types].xml"), QStringLiteral("_rels/.rels"),
                                 QStringLiteral("xl/_rels/workbook.xml.rels"), QStringLiteral("xl/styles.xml"),
                                 QStringLiteral("xl/sharedStrings.xml"), QStringLiteral("docProps/app.xml"),
                                 QStringLiteral("docProps/core.xml")}) {
        if (!before.contains(member))
            continue;
        EXPECT_EQ(after.read(member, 1 << 24), before.read(member, 1 << 24)) << member.toStdString();
        ++compared;
    }
    // Members that the workbook does not have are skipped above. This lower bound keeps the loop
    // from passing without having compared anything.
    EXPECT_GE(compared, 4);
    EXPECT_TRUE(after.read(QStringLiteral("xl/workbook.xml"), 1 << 20).contains("fullCalcOnLoad=\"1\""));
    // Re-reading the export gives the project's points.
    const ImportResult again = importWorkbook(out);
    ASSERT_EQ(again.students.size(), p.students.size());
    for (qsizetype i = 0; i < p.students.size(); ++i)
        for (const Question& q : p.questions) {
            // A not-attempted answer has no score, so the points are compared for the other
            // answers only.
            EXPECT_EQ(again.students.at(i).isNotAttempted(q.number), p.students.at(i).isNotAttempted(q.number));
            if (!p.students.at(i).isNotAttempted(q.number))
                EXPECT_EQ(again.students.at(i).scores.value(q.number), p.students.at(i).scores.value(q.number));
        }
    // This comment contains an ampersand and angle brackets, so it survives only if the export
    // escapes it and the import reads it back.
    EXPECT_EQ(again.students.at(2).generalComment, p.students.at(2).generalComment);
    (void)g;
}

TEST(WorkbookExport, LibreOfficeComputesTheProjectsResultsFromBothWorkbooks)
{
    if (!test::hasSpreadsheetProgram())
        GTEST_SKIP() << "soffice is not installed (Debian package libreoffice-calc-nogui)";
    Project p = gradedClass();
    QList<ResultsQuestion> questions;
    for (const Question& q : p.questions)
        questions.append({q.number, q.maxPoints, q.category});
    QList<ResultsStudent> students;
    for (const Student& s : p.students)
        students.append({s.name, s.scores, s.notAttempted.value_or(QSet<QString>())});
    // The app's own calculation is the reference for both sheets; the norm is 1.0, as set in the
    // graded class.
    const ResultsReport report = ResultsSummary::calculate(questions, students, p.provisionalNorm.value_or(0.5));
    const qsizetype q = p.questions.size();

    // The teacher's own workbook: names in A to C, points from D, then Totaal and Cijfer.
    const auto own = test::computedSheet(exportWorkbook(p));
    ASSERT_TRUE(own);
    // The generated workbook: names in C, points from D, then the total and the grade.
    Project generatedOnly = p;
    // Without a stored workbook there is nothing to patch, so the same project comes out as a
    // generated workbook.
    generatedOnly.workbook.reset();
    const auto generated = test::computedSheet(exportWorkbook(generatedOnly));
    ASSERT_TRUE(generated);

    // The two sheets differ in two ways. The name is spread over columns A to C in the teacher's
    // sheet and sits in C alone in the generated one, and the generated sheet grades by the cito
    // method instead of the standard one.
    for (const auto& [rows, nameColumns, cito] : {std::tuple{*own, 3, false}, std::tuple{*generated, 1, true}}) {
        int found = 0;
        for (qsizetype i = 0; i < p.students.size(); ++i) {
            const Student& s = p.students.at(i);
            const ResultsStudentResult& r = report.students.at(i);
            for (const QStringList& row : rows) {
                // A pupil row needs three name columns, q points, a total and a grade, 13 cells
                // for 8 questions. Shorter rows such as titles are passed over.
                if (row.size() < 3 + q + 2)
                    continue;
                QStringList parts;
                // With three name columns this runs over 0 to 2, with one over column 2 alone.
                // Empty parts are left out, so a name without a middle part gets no double space.
                for (int c = 3 - nameColumns; c < 3; ++c)
                    if (!row.at(c).isEmpty())
                        parts << row.at(c);
                if (parts.join(u' ') != s.name)
                    continue;
                ++found;
                for (qsizetype j = 0; j < q; ++j) {
                    const QString& label = p.questions.at(j).number;
                    EXPECT_EQ(row.at(3 + j), s.isNotAttempted(label) ? QStringLiteral("N") : QString::number(s.scores.value(label)))
                        << s.name.toStdString() << " " << label.toStdString();
                }
                // The sheets count an answer marked N as 0 points; the results leave such a pupil
                // without a total, so the grade follows from the same formula.
                qint64 total = 0;
                for (const Question& question : p.questions)
                    total += s.awardedPoints(question.number).value_or(0);
                const auto method = cito ? ProvisionalGradeMethod::cito : ProvisionalGradeMethod::standard;
                // Where the results have no total, the grade is worked out here from the total
                // that counts the N as 0, with the same maximum and norm. The optional is
                // dereferenced on the other path only when a total exists.
                const double grade = r.earnedPoints ? *(cito ? r.citoGrade : r.standardGrade)
                                                    : *ResultsSummary::provisionalGrade(total, r.maxPoints, *p.provisionalNorm, method);
                EXPECT_EQ(row.at(3 + q).toDouble(), double(r.earnedPoints.value_or(total))) << s.name.toStdString();
                EXPECT_NEAR(row.at(4 + q).toDouble(), grade, 1e-9) << s.name.toStdString();
            }
        }
        // Rows that match no name are skipped silently, so this count is what proves that every
        // pupil was found and compared.
        EXPECT_EQ(found, p.students.size());
    }
}

TEST(WorkbookExport, ClassWorkbookKeepsItsCategoryRowAndTakesChangedCategories)
{
    {
        // As the import brings it: the template-layout export leaves the first rows as they are.
        const Project p = importedClass();
        // An unset mapping is what selects the template-layout export; with a mapping set, this
        // block would repeat the range export checked below.
        ASSERT_FALSE(p.workbookImportMapping);
        const QByteArray original = firstSheet(*p.workbook);
        // Rows are compared as bytes and not as parsed cells. A category rewritten as an inline
        // string would show the same text to a reader and still count as a change here.
        const QByteArray unchanged = firstSheet(exportWorkbook(p));
        for (const int row : {1, 2, 3})
            EXPECT_EQ(rowElement(unchanged, row), rowElement(original, row)) << "template, row " << row;
    }
    Project p = importedClass(true);
    ASSERT_TRUE(p.workbookImportMapping);
    ASSERT_EQ(p.workbookImportMapping->categoriesRange, QStringLiteral("D3:K3"));
    const QByteArray original = firstSheet(*p.workbook);
    const QByteArray unchanged = firstSheet(exportWorkbook(p));
    // The title, the maxima and the categories R, T1, T2, I are the project's already.
    for (const int row : {1, 2, 3})
        EXPECT_EQ(rowElement(unchanged, row), rowElement(original, row)) << "ranges, row " << row;

    p.questions[1].category = QStringLiteral("T2"); // 2a, E3
    p.questions[5].category.reset();                // 4b, I3
    const auto cells = writtenCells(firstSheet(exportWorkbook(p)));
    // The fields are text, type, formula flag and style. The changed category becomes an inline
    // string with style 7 kept. The removed one stays as an empty, styled cell, and the untouched
    // D3 is still a shared string whose text is the index 4, because the part is parsed without
    // the string table.
    EXPECT_EQ(cells.value(QStringLiteral("E3")), (Cell{QStringLiteral("T2"), QStringLiteral("inlineStr"), false, 7}));
    EXPECT_EQ(cells.value(QStringLiteral("I3")), (Cell{QString(), QStringLiteral("inlineStr"), false, 7}));
    EXPECT_EQ(cells.value(QStringLiteral("D3")), (Cell{QStringLiteral("4"), QStringLiteral("s"), false, 7}));
}

TEST(WorkbookExport, FormulasReadingChangedPointsLoseTheirStaleCachedValues)
{
    Project p = importedClass();
    ASSERT_EQ(p.students.first().name, QStringLiteral("Sem Bakker"));
    // Question 3 of Sem Bakker (G5) graded again: 3 points instead of 0, so 15 in all.
    p.students.first().scores[QStringLiteral("3")] = 3;
    const auto before = writtenCells(firstSheet(*p.workbook));
    const auto after = writtenCells(firstSheet(exportWorkbook(p)));
    EXPECT_EQ(after.value(QStringLiteral("G5")).text, QStringLiteral("3"));
    // His total and grade, and the averages of question 3, the totals and the grades.
    const QSet<QString> stale{QStringLiteral("L5"), QStringLiteral("M5"), QStringLiteral("G30"), QStringLiteral("L30"),
                              QStringLiteral("M30")};
    int kept = 0;
    // Walks the formulas of the original workbook, so a formula that the export dropped is noticed
    // as well as one whose cached value is wrong.
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (!it->hasFormula)
            continue;
        const Cell written = after.value(it.key());
        EXPECT_TRUE(written.hasFormula) << it.key().toStdString();
        if (stale.contains(it.key())) {
            EXPECT_EQ(written.text, QString()) << it.key().toStdString() << " kept its stale value";
        } else {
            EXPECT_EQ(written.text, it->text) << it.key().toStdString();
            ++kept;
        }
    }
    // Counting guards against a loop that checks too little: total and grade of 23 pupils give 46,
    // plus 1 for the maximum and 7 averages, 54 formulas that must keep their value.
    EXPECT_EQ(kept, 2 * 23 + 1 + 7); // the other pupils, the maximum, the other questions' averages
}

TEST(WorkbookExport, AReaderThatDoesNotRecalculateShowsTheNewResults)
{
    if (!test::hasSpreadsheetProgram())
        GTEST_SKIP() << "soffice is not installed (Debian package libreoffice-calc-nogui)";
    Project p = importedClass();
    p.students.first().scores[QStringLiteral("3")] = 3;
    // With false the program shows the file without a forced recalculation, so a stale cached
    // value would be visible here. Values that the export removed have to be worked out anew.
    const auto shown = test::computedSheet(exportWorkbook(p), false);
    ASSERT_TRUE(shown);
    ASSERT_GE(shown->size(), 30);
    double totals = 0, grades = 0, third = 0;
    for (qsizetype i = 0; i < p.students.size(); ++i) {
        const Student& s = p.students.at(i);
        qint64 total = 0;
        for (const Question& q : std::as_const(p.questions))
            total += s.awardedPoints(q.number).value_or(0);
        // Repeats the grade formula of the sheet with 24 points as the maximum. For 15 points: 1 +
        // 9 * 15 / 24 = 6.625, which rounds to 6.6, the value checked for the first pupil below.
        const double grade = std::round((1 + 9 * double(total) / 24) * 10) / 10;
        // Rows count from 0 here, so index 4 is sheet row 5, where the pupils start. Columns 11
        // and 12 are L and M, the total and the grade.
        const QStringList row = shown->at(4 + i);
        ASSERT_GE(row.size(), 13);
        EXPECT_EQ(row.at(11).toDouble(), double(total)) << s.name.toStdString();
        EXPECT_NEAR(row.at(12).toDouble(), grade, 1e-9) << s.name.toStdString();
        totals += double(total);
        grades += grade;
        third += double(s.scores.value(QStringLiteral("3")));
    }
    EXPECT_EQ(shown->at(4).at(11), QStringLiteral("15"));
    EXPECT_EQ(shown->at(4).at(12), QStringLiteral("6.6"));
    // The averages as shown, with one decimal.
    const double n = double(p.students.size());
    // Index 29 is sheet row 30 with the averages, and column 6 is G, question 3. A value shown
    // with one decimal can differ from the exact average by up to 0.05.
    EXPECT_NEAR(shown->at(29).at(6).toDouble(), third / n, 0.05);
    EXPECT_NEAR(shown->at(29).at(11).toDouble(), totals / n, 0.05);
    EXPECT_NEAR(shown->at(29).at(12).toDouble(), grades / n, 0.05);
}

TEST(WorkbookExport, OtherSheetsLoseOnlyTheCachedValuesThatReadChangedCells)
{
    test::XlsxSheet toets(QStringLiteral("Toets"));
    toets.row(QStringLiteral("A1"), {QStringLiteral("Naam"), QStringLiteral("1"), QStringLiteral("2")});
    toets.row(QStringLiteral("A2"), {QStringLiteral("Max"), QStringLiteral("3"), QStringLiteral("4")});
    toets.row(QStringLiteral("A3"), {QStringLiteral("Jan Jansen"), QStringLiteral("1"), QStringLiteral("2")});
    toets.row(QStringLiteral("A4"), {QStringLiteral("Ada Lovelace"), QStringLiteral("3"), QStringLiteral("1")});
    test::XlsxSheet overview(QStringLiteral("Overzicht"));
    // The cached values fit the sheet as built: B3 * 2 = 2, the name in A3 has 10 characters, and
    // B3:C4 adds up to 1 + 2 + 3 + 1 = 7. A4 reads no other sheet itself but depends on A1, so the
    // staleness must be followed within this sheet too.
    overview.formula(QStringLiteral("A1"), QStringLiteral("Toets!B3*2"), QStringLiteral("2"));
    overview.formula(QStringLiteral("A2"), QStringLiteral("LEN('Toets'!A3)"), QStringLiteral("10"));
    overview.formula(QStringLiteral("A3"), QStringLiteral("SUM(Punten)"), QStringLiteral("7"));
    overview.formula(QStringLiteral("A4"), QStringLiteral("A1+1"), QStringLiteral("3"));
    // Z9 and X1:X9 lie in the changed sheet but outside the written cells. A reference to that
    // sheet must not be enough to drop the value.
    overview.formula(QStringLiteral("A5"), QStringLiteral("Toets!Z9+SUM(Leeg)"), QStringLiteral("0"));
    test::XlsxSheet notes(QStringLiteral("Notities"));
    notes.formula(QStringLiteral("A1"), QStringLiteral("Overzicht!A5+1"), QStringLiteral("1"));
    const QByteArray data = test::XlsxBuilder()
                                .add(toets)
                                .add(overview)
                                .add(notes)
                                .definedName(QStringLiteral("Punten"), QStringLiteral("Toets!$B$3:$C$4"))
                                .definedName(QStringLiteral("Leeg"), QStringLiteral("Toets!$X$1:$X$9"))
                                .build();
    Project p;
    for (const char* number : {"1", "2"}) {
        Question q;
        q.number = QString::fromUtf8(number);
        q.maxPoints = q.number == u"1" ? 3 : 4;
        p.questions.append(q);
    }
    // Compared with the sheet, just the first pupil's first answer differs, 2 instead of 1. B3 is
    // therefore the one cell whose value changes; the three other points are written with the
    // value they had.
    for (const auto& [name, first, second] : {std::tuple{"Jan Jansen", 2, 2}, std::tuple{"Ada Lovelace", 3, 1}}) {
        Student st = Student::create(QString::fromUtf8(name));
        st.scores = {{QStringLiteral("1"), first}, {QStringLiteral("2"), second}};
        st.pages = {PageRef{}};
        p.students.append(st);
    }
    p.workbook = data;
    p.workbookImportMapping = ImportMapping{QStringLiteral("rId1"), QStringLiteral("A3:A4"), QStringLiteral("B1:C1"),
                                            QStringLiteral("B2:C2"), QString()};
    const QByteArray out = exportWorkbook(p);
    ASSERT_FALSE(isGenerated(out));
    const zip::ZipReader before(data), after(out);
    EXPECT_EQ(writtenCells(firstSheet(out)).value(QStringLiteral("B3")).text, QStringLiteral("2"));
    const auto cells = writtenCells(after.read(QStringLiteral("xl/worksheets/sheet2.xml"), 1 << 20));
    // Jan's first answer is read directly, through a name and through another formula.
    for (const char* ref : {"A1", "A3", "A4"})
        EXPECT_EQ(cells.value(QString::fromUtf8(ref)), (Cell{QString(), QString(), true, 0})) << ref;
    EXPECT_EQ(cells.value(QStringLiteral("A2")).text, QStringLiteral("10"));
    EXPECT_EQ(cells.value(QStringLiteral("A5")).text, QStringLiteral("0"));
    // A sheet none of whose formulas reads a change stays as it was.
    EXPECT_EQ(after.read(QStringLiteral("xl/worksheets/sheet3.xml"), 1 << 20), before.read(QStringLiteral("xl/worksheets/sheet3.xml"), 1 << 20));
}

TEST(WorkbookExport, AppendedLinesComeAfterEveryTextOfTheSheet)
{
    // A note far below and right of the class: the category line goes below it and the RTTI
    // columns after it.
    test::XlsxSheet s(QStringLiteral("Toets"));
    s.row(QStringLiteral("A1"), {QStringLiteral("Naam"), QStringLiteral("1"), QStringLiteral("2")});
    s.row(QStringLiteral("A2"), {QStringLiteral("Max"), QStringLiteral("3"), QStringLiteral("4")});
    s.row(QStringLiteral("A3"), {QStringLiteral("Jan Jansen"), QStringLiteral("1"), QStringLiteral("2")});
    s.row(QStringLiteral("A4"), {QStringLiteral("Ada Lovelace"), QStringLiteral("3"), QStringLiteral("1")});
    s.set(QStringLiteral("H40"), QStringLiteral("Gezien door de sectie"));
    Project p;
    for (const auto& [number, category] : {std::pair{"1", "R"}, std::pair{"2", "T1"}}) {
        Question q;
        q.number = QString::fromUtf8(number);
        q.maxPoints = q.number == u"1" ? 3 : 4;
        q.category = QString::fromUtf8(category);
        p.questions.append(q);
    }
    for (const char* name : {"Jan Jansen", "Ada Lovelace"}) {
        Student st = Student::create(QString::fromUtf8(name));
        st.scores = {{QStringLiteral("1"), 2}, {QStringLiteral("2"), 3}};
        st.pages = {PageRef{}};
        p.students.append(st);
    }
    p.workbook = test::XlsxBuilder().add(s).build();
    // The categories range is empty, so the mapping offers no place for the categories of the
    // project and the export has to append a line for them.
    p.workbookImportMapping = ImportMapping{QStringLiteral("rId1"), QStringLiteral("A3:A4"), QStringLiteral("B1:C1"),
                                            QStringLiteral("B2:C2"), QString()};
    const QByteArray out = exportWorkbook(p);
    ASSERT_FALSE(isGenerated(out));
    const auto cells = writtenCells(firstSheet(out));
    EXPECT_EQ(cells.value(QStringLiteral("A41")).text, QStringLiteral("RTTI"));
    EXPECT_EQ(cells.value(QStringLiteral("B41")).text, QStringLiteral("R"));
    EXPECT_EQ(cells.value(QStringLiteral("C41")).text, QStringLiteral("T1"));
    EXPECT_EQ(cells.value(QStringLiteral("I1")).text, QStringLiteral("RTTI R"));
    EXPECT_EQ(cells.value(QStringLiteral("J1")).text, QStringLiteral("RTTI T1"));
    // Column J is T1, which is question 2 alone: 3 of its 4 points.
    EXPECT_EQ(cells.value(QStringLiteral("J3")).text, QStringLiteral("3/4"));
    // Still a shared string, so the note was left alone and not rewritten.
    EXPECT_EQ(cells.value(QStringLiteral("H40")).type, QStringLiteral("s"));
}

TEST(WorkbookExport, RepeatedRosterNamesGiveTheGeneratedWorkbook)
{
    test::XlsxSheet s(QStringLiteral("Toets"));
    s.row(QStringLiteral("A1"), {QStringLiteral("Naam"), QStringLiteral("1"), QStringLiteral("2")});
    s.row(QStringLiteral("A2"), {QStringLiteral("Max"), QStringLiteral("3"), QStringLiteral("4")});
    s.row(QStringLiteral("A3"), {QStringLiteral("Jan Jansen"), QStringLiteral("1"), QStringLiteral("2")});
    s.row(QStringLiteral("A4"), {QStringLiteral("Ada Lovelace"), QStringLiteral("3"), QStringLiteral("1")});
    // The same name as in row 3. With two rows for one name, the points cannot be assigned to a
    // row with certainty, so the export gives up patching and generates a workbook.
    s.row(QStringLiteral("A5"), {QStringLiteral("Jan Jansen"), QStringLiteral("0"), QStringLiteral("0")});
    const QByteArray data = test::XlsxBuilder().add(s).build();
    const ImportMapping mapping{QStringLiteral("rId1"), QStringLiteral("A3:A5"), QStringLiteral("B1:C1"),
                                QStringLiteral("B2:C2"), QString()};
    Project p;
    for (const char* number : {"1", "2"}) {
        Question q;
        q.number = QString::fromUtf8(number);
        q.maxPoints = q.number == u"1" ? 3 : 4;
        p.questions.append(q);
    }
    for (const char* name : {"Jan Jansen", "Ada Lovelace"}) {
        Student st = Student::create(QString::fromUtf8(name));
        st.scores = {{QStringLiteral("1"), 2}, {QStringLiteral("2"), 2}};
        st.pages = {PageRef{}};
        p.students.append(st);
    }
    p.workbook = data;
    p.workbookImportMapping = mapping;
    EXPECT_TRUE(isGenerated(exportWorkbook(p)));
    // Without the repeated row the same workbook is patched.
    test::XlsxSheet once = s;
    // The range A3:A5 still includes this row, but now it holds a label that belongs to no pupil,
    // and such a row does not stand in the way of patching.
    once.set(QStringLiteral("A5"), QStringLiteral("Gemiddelde"));
    p.workbook = test::XlsxBuilder().add(once).build();
    EXPECT_FALSE(isGenerated(exportWorkbook(p)));
}

TEST(WorkbookExport, TemplateExportRefusesANameACellCannotHold)
{
    Project p = gradedClass();
    // U+0001 is not allowed in XML, not even escaped, so a part holding this name could not be
    // read again. The export has to throw instead of returning bytes.
    Student extra = Student::create(QStringLiteral("Nieuwe\u0001Leerling"));
    extra.pages = {PageRef{}};
    p.students.append(extra);
    p.workbookImportMapping.reset(); // the fixed template layout
    try {
        exportWorkbook(p);
        ADD_FAILURE() << "an ill-formed sheet was reported as success";
    } catch (const WorkbookError& e) {
        EXPECT_EQ(e.errorCase(), WorkbookError::Case::invalid);
    }
}

TEST(WorkbookExport, EntryChoosesTheWriter)
{
    Project p = gradedClass();
    Project none = p;
    // The workbook is present but empty, which is not the same as unset; both must lead to the
    // generated workbook.
    none.workbook = QByteArray();
    EXPECT_TRUE(isGenerated(exportWorkbook(none)));
    // A pupil added since the import: the stored layout no longer reproduces the class.
    Project changed = p;
    changed.useGeneratedWorkbookForExport = true;
    Student extra = Student::create(QStringLiteral("Nieuwe Leerling"));
    extra.pages = {PageRef{}};
    changed.students.append(extra);
    EXPECT_TRUE(isGenerated(exportWorkbook(changed)));
    Project recovered = p;
    recovered.useGeneratedWorkbookForExport = true;
    recovered.workbookName = QStringLiteral("Klas 4B.XLSX");
    // The flag asks for a generated workbook, but the layout can still be recovered from the
    // stored file for this unchanged class, so the export patches it after all. The extension in
    // capitals must not prevent that.
    EXPECT_TRUE(recoverWorkbookLayout(recovered, *p.workbook).has_value());
    EXPECT_FALSE(isGenerated(exportWorkbook(recovered)));
    // Only the name changes here, not the bytes: a name that does not end in xlsx is enough to
    // fall back on the generated workbook.
    recovered.workbookName = QStringLiteral("klas.csv");
    EXPECT_TRUE(isGenerated(exportWorkbook(recovered)));
}

TEST(GeneratedWorkbook, PackageAndFormulas)
{
    // Columns count from 1: 26 is Z, 27 is AA and 16384 is XFD, the last one Excel has. 0 is out
    // of range and gives an empty string.
    EXPECT_EQ(GeneratedAssessmentWorkbook::column(27), QStringLiteral("AA"));
    EXPECT_EQ(GeneratedAssessmentWorkbook::column(16384), QStringLiteral("XFD"));
    EXPECT_EQ(GeneratedAssessmentWorkbook::column(0), QString());
    EXPECT_EQ(GeneratedAssessmentWorkbook::realText(24), QStringLiteral("24.0"));
    EXPECT_EQ(GeneratedAssessmentWorkbook::realText(0.75), QStringLiteral("0.75"));
    // The arguments go into the formula as they stand, here the letters P, M and N themselves. A
    // norm of 1 takes the straight line, a higher norm the lowest and a lower norm the highest of
    // three lines; an empty score or a maximum of 0 gives an empty cell.
    EXPECT_EQ(GeneratedAssessmentWorkbook::citoFormula(QStringLiteral("P"), QStringLiteral("M"), QStringLiteral("N")),
              QStringLiteral("IF(OR(P=\"\",M=0),\"\",ROUND(IF(N=1,9*(P/M)+N,IF(N>1,MIN(9*(P/M)+N,1+P*(9/M)*2,10-(M-P)*(9/M)*0.5),"
                             "MAX(9*(P/M)+N,1+P*(9/M)*0.5,10-(M-P)*(9/M)*2))),1))"));
    QList<ResultsQuestion> questions{{QStringLiteral("1"), 4, QStringLiteral("t1")}, {QStringLiteral("2"), 6, QStringLiteral("Kennis")},
                                     {QStringLiteral("3"), 0, QStringLiteral("R")}, {QStringLiteral("4"), 0, QStringLiteral("Kennis")}};
    // The four fixed categories come first, even when no question uses them. Others follow once
    // each: Kennis appears in two questions but once in the list, and t1 is taken as T1.
    EXPECT_EQ(GeneratedAssessmentWorkbook::categoryList(questions),
              (QStringList{QStringLiteral("R"), QStringLiteral("T1"), QStringLiteral("T2"), QStringLiteral("I"), QStringLiteral("Kennis")}));
    Student s = Student::create(QStringLiteral("Ada"));
    const auto parts = GeneratedAssessmentWorkbook::members(QStringLiteral("T"), {s}, questions, 1.0);
    EXPECT_EQ(parts.size(), 7);
    EXPECT_TRUE(parts.value(QStringLiteral("xl/worksheets/sheet2.xml")).contains(QStringLiteral("<dimension ref=\"A1:B15\"/>")));
    const QByteArray xlsx = [&] {
        Project p;
        p.questions = {Question{}};
        p.questions[0].number = QStringLiteral("1");
        p.questions[0].maxPoints = 2;
        p.students = {s};
        return exportGeneratedWorkbook(p);
    }();
    EXPECT_TRUE(isGenerated(xlsx));
    Project twins;
    twins.questions = {Question{}};
    // The two names differ only in outer spaces and in case, which is too little to tell the
    // pupils apart, so the export refuses them.
    twins.students = {Student::create(QStringLiteral(" Anna")), Student::create(QStringLiteral("anna "))};
    EXPECT_THROW(exportGeneratedWorkbook(twins), WorkbookError);
}

TEST(WorkbookExport, TemplateExportFillsNewRowsSummaryColumnsAndClearsUnassessedScores)
{
    Project p = importedClass();
    ASSERT_FALSE(p.workbookImportMapping);
    // With this flag an answer without a score empties its cell. D5 held 3 in the workbook, and
    // that old value must not remain as if it were the current score.
    p.clearUnassessedWorkbookScores = true;
    p.students[0].scores.remove(QStringLiteral("1"));                  // Sem Bakker, D5 held 3
    p.students[0].generalComment = QStringLiteral("Netjes");            // N5
    p.students[2].pages.clear();                                        // Daan Bos: still to be assigned
    // The 24 pupils fill rows 5 to 28, so 29 is the first free row. The name goes into column C as
    // a whole, not split over A to C.
    Student extra = Student::create(QStringLiteral("Nieuwe Leerling")); // into the free row 29
    extra.pages = {PageRef{}};
    for (const Question& q : std::as_const(p.questions))
        extra.scores.insert(q.number, 1);
    p.students.append(extra);
    const QByteArray out = exportWorkbook(p);
    ASSERT_FALSE(isGenerated(out));
    // The summary columns start after the comments in N: four for the categories and then the
    // status in S. The new pupil has 1 point per question, so 2/6 in O29 means two R questions
    // worth 6 points together. O5 is empty because the score of question 1 was removed, and S7
    // marks the third pupil, who has no pages.
    expectTexts(out, {
        {"D5", ""}, {"E5", "1"}, {"N5", "Netjes"}, {"C29", "Nieuwe Leerling"}, {"D29", "1"}, {"K29", "1"},
        {"O4", "RTTI R"}, {"P4", "RTTI T1"}, {"Q4", "RTTI T2"}, {"R4", "RTTI I"}, {"S4", "Toewijzingsstatus"},
        {"O5", ""}, {"P5", "5/8"}, {"O6", "2/6"}, {"O29", "2/6"}, {"S7", "Nog toe te wijzen"}, {"S5", ""},
    });
}

TEST(WorkbookExport, MappedExportWritesAHorizontalRosterAndItsSummaryLines)
{
    // Pupils in columns D to F, questions in rows 2 and 3; a header of the R totals and one of
    // the comments stand between the questions and the pupils.
    test::XlsxSheet s(QStringLiteral("Toets"));
    s.row(QStringLiteral("A1"), {QStringLiteral("Naam"), QString(), QString(), QStringLiteral("Jan Jansen"),
                                 QStringLiteral("Ada Lovelace"), QStringLiteral("Piet Puk")});
    s.row(QStringLiteral("A2"), {QStringLiteral("1"), QStringLiteral("3"), QString(), QStringLiteral("1"), QStringLiteral("3"),
                                 QStringLiteral("2")});
    s.row(QStringLiteral("A3"), {QStringLiteral("2"), QStringLiteral("4"), QString(), QStringLiteral("2"), QStringLiteral("1"),
                                 QStringLiteral("4")});
    // This line already exists in the sheet, so the R results must go into it. T1 has no line yet
    // and gets a new one below the comments.
    s.set(QStringLiteral("A4"), QStringLiteral("RTTI R"));
    s.set(QStringLiteral("A5"), QStringLiteral("Opmerkingen"));
    Project p;
    for (const auto& [number, maximum, category] : {std::tuple{"1", 3, "R"}, std::tuple{"2", 5, "T1"}}) {
        Question q;
        q.number = QString::fromUtf8(number);
        q.maxPoints = maximum; // question 2's maximum changes from 4 to 5
        q.category = QString::fromUtf8(category);
        p.questions.append(q);
    }
    Student jan = Student::create(QStringLiteral("Jan Jansen"));
    jan.scores = {{QStringLiteral("1"), 2}, {QStringLiteral("2"), 3}};
    jan.pages = {PageRef{}};
    Student ada = Student::create(QStringLiteral("Ada Lovelace"));
    ada.scores = {{QStringLiteral("2"), 4}};
    // This answer is in no score list but is marked as not attempted, so its cell gets an N. The
    // third pupil has neither mark nor score, so the points 2 and 4 from the sheet are cleared.
    ada.notAttempted = QSet<QString>{QStringLiteral("1")};
    ada.generalComment = QStringLiteral("Sterk");
    ada.pages = {PageRef{}};
    Student piet = Student::create(QStringLiteral("Piet Puk")); // nothing graded, no scans
    p.students = {jan, ada, piet};
    p.clearUnassessedWorkbookScores = true;
    p.workbook = test::XlsxBuilder().add(s).build();
    // Here the names run along a row and the questions down a column, the reverse of the other
    // mappings; the exporter has to take the direction from the shape of the ranges.
    p.workbookImportMapping = ImportMapping{QStringLiteral("rId1"), QStringLiteral("D1:F1"), QStringLiteral("A2:A3"),
                                            QStringLiteral("B2:B3"), QString()};
    const QByteArray out = exportWorkbook(p);
    ASSERT_FALSE(isGenerated(out));
    // The existing R line gets fractions as numbers, 2 of 3 points as 0.666..., and 0.0 for the
    // answer not attempted. The added T1 line gets texts such as 3/5, with the new maximum 5. The
    // categories take G, the first free column, and row 7 holds the status because rows 4 to 6 are
    // taken.
    expectTexts(out, {
        {"B3", "5"}, {"G1", "RTTI"}, {"G2", "R"}, {"G3", "T1"},
        {"D2", "2"}, {"D3", "3"}, {"E2", "N"}, {"E3", "4"}, {"F2", ""}, {"F3", ""},
        {"D4", "0.6666666666666666"}, {"E4", "0.0"}, {"F4", ""},
        {"A6", "RTTI T1"}, {"D6", "3/5"}, {"E6", "4/5"},
        {"E5", "Sterk"}, {"A7", "Toewijzingsstatus"}, {"F7", "Nog toe te wijzen"}, {"D7", ""},
    });
}

TEST(GeneratedWorkbook, PupilsStillToAssignGetAStatusColumn)
{
    // One question without a category: points in D, total E, grade F (to G), comments H to N,
    // the status in O.
    const QList<ResultsQuestion> questions{{QStringLiteral("1"), 2, std::nullopt}};
    Student waiting = Student::create(QStringLiteral("Ada"));
    const QString sheet = GeneratedAssessmentWorkbook::members(QStringLiteral("T"), {waiting}, questions, 1.0)
                              .value(QStringLiteral("xl/worksheets/sheet1.xml"));
    // Column 15 is O, so the dimension, the column width and the two status cells must all move
    // together when the layout before it grows. The grade in F5 reads the maximum total from E2
    // and the norm from F2, and stays between 1 and 10.
    for (const char* part : {"<dimension ref=\"A1:O9\"/>", "<col min=\"15\" max=\"15\" width=\"25\" customWidth=\"1\"/>",
                             "<c r=\"O4\" s=\"1\" t=\"inlineStr\"><is><t xml:space=\"preserve\">Toewijzingsstatus</t></is></c>",
                             "<c r=\"O5\" s=\"0\" t=\"inlineStr\"><is><t xml:space=\"preserve\">Nog toe te wijzen</t></is></c>",
                             "<c r=\"F5\" s=\"3\"><f>IF(OR(E5=\"\",$E$2=0),\"\",ROUND(MAX(1,MIN(10,E5/$E$2*(10-$F$2)+$F$2)),1))</f></c>"})
        EXPECT_TRUE(sheet.contains(QString::fromUtf8(part))) << part;
    // With a page the pupil counts as assigned. As nobody is left waiting, the status column
    // disappears altogether instead of staying with empty cells.
    waiting.pages = {PageRef{}};
    EXPECT_FALSE(GeneratedAssessmentWorkbook::members(QStringLiteral("T"), {waiting}, questions, 1.0)
                     .value(QStringLiteral("xl/worksheets/sheet1.xml"))
                     .contains(QStringLiteral("Toewijzingsstatus")));
}
