/*
 * Reads workbooks with the fixed layout in two ways, as a bare grid of questions, norm and pupil
 * rows and as a complete import result, and checks that both agree on what counts as a question, a
 * pupil or the norm. Most sheets start from one small base sheet that a case changes in a few
 * cells and turns into xlsx bytes in memory; the class workbook on disk adds a realistic sheet
 * with summary columns. Inspecting the same bytes must also propose the matching ranges, and
 * parsing with those ranges must give the same norm. Further cases cover refusals, size limits and
 * a project that fills in categories from its stored workbook.
 */
#include "Zervikon/ProjectFile/MarkingDocument.h"
#include "Zervikon/Spreadsheet/ImportWorkbook.h"
#include "Zervikon/Spreadsheet/TemplateGrid.h"
#include "tests/support/XlsxBuilder.h"

#include <QFile>

#include <tuple>

#include <gtest/gtest.h>

namespace template_grid_test {

using namespace zv;
using namespace zv::ExcelSupport;
using test::XlsxBuilder;
using test::XlsxSheet;

// The fixed layout: maxima in row 2, categories in row 3, labels in row 4 from D, pupils from row 5.
XlsxSheet templateSheet()
{
    XlsxSheet s(QStringLiteral("Toets"));
    s.row(QStringLiteral("A4"), {QStringLiteral("Naam")});
    s.row(QStringLiteral("D4"), {QStringLiteral("1"), QStringLiteral("2a"), QStringLiteral("2b")});
    s.row(QStringLiteral("D2"), {QStringLiteral("3"), QStringLiteral("2"), QStringLiteral("4")});
    s.row(QStringLiteral("D3"), {QStringLiteral("R"), QStringLiteral("T1"), QStringLiteral("I")});
    // The name is spread over A to C and the points start in D. Against the maxima 3, 2 and 4, the
    // 3 is valid, "n" means not attempted and the 5 is over its maximum.
    s.row(QStringLiteral("A5"), {QStringLiteral("Nan"), QStringLiteral("de"), QStringLiteral("Vries"), QStringLiteral("3"), QStringLiteral("n"), QStringLiteral("5")});
    // The 7 in A is a number and must not end up in the name, and -1 is no valid score. "Inf" here
    // and "Nan" above look like floating-point values but are parts of names.
    s.row(QStringLiteral("A6"), {QStringLiteral("7"), QStringLiteral(""), QStringLiteral("Inf Bos"), QStringLiteral("-1"), QStringLiteral("2"), QStringLiteral("4")});
    // Row 7 stays empty, so the layout has a free pupil row between the last name and the line
    // with averages.
    s.row(QStringLiteral("A8"), {QStringLiteral("Gemiddelde")});
    return s;
}

// A file that cannot be opened gives empty bytes without recording a failure, so callers must
// assert that the result is not empty before using it.
QByteArray classWorkbook()
{
    QFile file(QStringLiteral(ZERVIKON_SHARED_DATA "/klas-4b/leerlingen.xlsx"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(TemplateGrid, ImportsTheFixedLayout)
{
    XlsxSheet s = templateSheet();
    s.set(QStringLiteral("M1"), QStringLiteral("Norm")).set(QStringLiteral("M2"), QStringLiteral("1.5"));
    s.set(QStringLiteral("H4"), QStringLiteral("Opmerkingen")).set(QStringLiteral("H5"), QStringLiteral(" ziek "));
    const QByteArray data = XlsxBuilder().add(s).build();
    const Grid g = grid(data);
    ASSERT_EQ(g.questions.size(), 3);
    EXPECT_EQ(g.normCell(), QStringLiteral("M2"));
    EXPECT_EQ(g.writableNormCell(), QStringLiteral("M2"));
    const ImportResult r = importWorkbook(data);
    EXPECT_EQ(r.norm, 1.5);
    ASSERT_EQ(r.students.size(), 2);
    // Only finite decimal numerals are dropped from names.
    EXPECT_EQ(r.students[0].name, QStringLiteral("Nan de Vries"));
    EXPECT_EQ(r.students[1].name, QStringLiteral("Inf Bos"));
    // Only question 1 keeps a score: "n" in E5 moves 2a to the not-attempted set, and 5 in F5
    // exceeds the maximum 4, so 2b gets no entry at all.
    EXPECT_EQ(r.students[0].scores, (QMap<QString, qint64>{{"1", 3}}));
    EXPECT_EQ(r.students[0].notAttempted, (QSet<QString>{"2a"}));
    EXPECT_EQ(r.students[1].scores, (QMap<QString, qint64>{{"2a", 2}, {"2b", 4}}));
    // The comment keeps its outer spaces; it is not trimmed like a label.
    EXPECT_EQ(r.students[0].generalComment, QStringLiteral(" ziek "));
    EXPECT_EQ(r.questions[1].category, QStringLiteral("T1"));
    EXPECT_EQ(r.templateData, data);

    // The same sheet is proposed with its template mapping and imported through it.
    const ImportWorkbook w = inspectImport(data, QStringLiteral("Klas 3A.XLSX"));
    ASSERT_TRUE(w.templateMapping);
    EXPECT_EQ(*w.templateMapping, (ImportMapping{QStringLiteral("rId1"), QStringLiteral("A5:C6"), QStringLiteral("D4:F4"),
                                                 QStringLiteral("D2:F2"), QStringLiteral("D3:F3")}));
    EXPECT_EQ(w.suggestion->confidence, ImportConfidence::high);
    EXPECT_EQ(w.parse(*w.templateMapping).norm, 1.5);
    // Ranges that differ from the template are read as plain ranges and kept as the export
    // mapping. Starting the names at row 6 leaves one of the two pupils.
    ImportMapping moved = *w.templateMapping;
    moved.namesRange = QStringLiteral("A6:C6");
    const ImportResult viaValues = w.parse(moved);
    EXPECT_EQ(viaValues.students.size(), 1);
    EXPECT_EQ(viaValues.exportMapping, moved);
}

// The class's own workbook: after the questions come "Totaal" (a sum in row 2), "Cijfer" (the N-term
// 1 in M2, under "Normering" and above "N-term") and "Opmerkingen". Those summary columns are no
// questions, so M2 is the norm cell and the sheet is a template with its norm.
TEST(TemplateGrid, TheClassWorkbookIsATemplateWithItsNorm)
{
    const QByteArray data = classWorkbook();
    ASSERT_FALSE(data.isEmpty());
    const Grid g = grid(data);
    QStringList columns;
    for (const GridQuestion& q : g.questions)
        columns << q.column;
    EXPECT_EQ(columns, (QStringList{"D", "E", "F", "G", "H", "I", "J", "K"}));
    EXPECT_EQ(g.normCell(), QStringLiteral("M2"));
    EXPECT_EQ(g.writableNormCell(), QStringLiteral("M2"));
    EXPECT_EQ(importWorkbook(data).norm, 1.0);

    const ImportWorkbook w = inspectImport(data, QStringLiteral("leerlingen.xlsx"));
    ASSERT_TRUE(w.templateMapping);
    // The sheet ID is copied from the result itself, so this comparison checks the four ranges and
    // not the ID.
    EXPECT_EQ(*w.templateMapping, (ImportMapping{w.templateMapping->sheetID, QStringLiteral("A5:C28"), QStringLiteral("D4:K4"),
                                                 QStringLiteral("D2:K2"), QStringLiteral("D3:K3")}));
    ASSERT_TRUE(w.suggestion);
    EXPECT_EQ(w.suggestion->confidence, ImportConfidence::high);
    const ImportResult r = w.parse(w.suggestion->mapping);
    EXPECT_EQ(r.norm, 1.0);
    // D to K are 8 columns and rows 5 to 28 are 24 pupils.
    EXPECT_EQ(r.questions.size(), 8);
    EXPECT_EQ(r.students.size(), 24);

    // A total or grade header stays out of the questions in any template sheet.
    XlsxSheet s = templateSheet();
    // G2 is a formula with the cached value 3 + 2 + 4 = 9, while H2 below holds a plain 1. Both
    // look like a usable maximum under a row 4 label, so the header text is what must keep these
    // columns out.
    s.set(QStringLiteral("G4"), QStringLiteral("Totaal")).formula(QStringLiteral("G2"), QStringLiteral("SUM(D2:F2)"), QStringLiteral("9"));
    s.set(QStringLiteral("H4"), QStringLiteral("Cijfer")).set(QStringLiteral("H2"), QStringLiteral("1"));
    const Grid summed = grid(XlsxBuilder().add(s).build());
    EXPECT_EQ(summed.questions.size(), 3);
}

// The first sheet is read into the template grid only when it shows a question column and a name
// or norm header; each header alone keeps the template mapping, neither gives none.
TEST(TemplateGrid, TemplateMappingNeedsANameOrNormHeader)
{
    XlsxSheet inlineName = templateSheet();
    inlineName.inlineText(QStringLiteral("A4"), QStringLiteral("Naam"));
    XlsxSheet withNorm = templateSheet();
    withNorm.set(QStringLiteral("A4"), QStringLiteral("Groep"));
    // The header is in capitals to show that the norm header is matched without regard to case.
    withNorm.set(QStringLiteral("M1"), QStringLiteral("NORM")).set(QStringLiteral("M2"), QStringLiteral("1.2"));
    XlsxSheet plain = templateSheet();
    plain.set(QStringLiteral("A4"), QStringLiteral("Groep"));
    const std::tuple<const char*, XlsxSheet, bool> cases[] = {
        {"name header", templateSheet(), true},
        {"name header as an inline string", inlineName, true},
        {"norm header", withNorm, true},
        {"neither", plain, false},
    };
    for (const auto& [name, sheet, mapped] : cases) {
        const ImportWorkbook w = inspectImport(XlsxBuilder().add(sheet).build(), QStringLiteral("toets.xlsx"));
        EXPECT_EQ(w.templateMapping.has_value(), mapped) << name;
        ASSERT_EQ(w.sheets.size(), 1) << name;
        // The cells must be readable in all four cases, also when no template mapping is proposed:
        // the user can then still choose ranges by hand. Row 5, column 1 is A5.
        EXPECT_EQ(w.sheets[0].value(5, 1), QStringLiteral("Nan")) << name;
    }
}

// Keeps apart where the norm is and whether it may be written. With the formula 1+0 in M2,
// normCell() still gives M2 but writableNormCell() gives nothing; with M2 absent, both give M2.
TEST(TemplateGrid, LayoutRules)
{
    struct Case {
        const char* what;
        std::function<void(XlsxSheet&)> change;
        std::function<void(const Grid&)> check;
    } cases[] = {
        {"labels past Z are not read", [](XlsxSheet& s) { s.set("AA4", "9").set("AA2", "1"); },
         [](const Grid& g) { EXPECT_EQ(g.questions.size(), 3); }},
        {"a maximum of 3.0 drops the question", [](XlsxSheet& s) { s.set("E2", "3.0"); },
         [](const Grid& g) { EXPECT_EQ(g.questions.size(), 2); }},
        {"a norm formula is no norm", [](XlsxSheet& s) { s.set("M1", "Norm").formula("M2", "1+0", "1"); },
         [](const Grid& g) { EXPECT_EQ(g.normCell(), QStringLiteral("M2")); EXPECT_FALSE(g.writableNormCell()); }},
        {"an absent norm cell is writable", [](XlsxSheet& s) { s.set("M1", "Normering"); },
         [](const Grid& g) { EXPECT_EQ(g.writableNormCell(), QStringLiteral("M2")); }},
        {"text in the norm cell is not writable", [](XlsxSheet& s) { s.set("M1", "Norm").set("M2", "hoog"); },
         [](const Grid& g) { EXPECT_FALSE(g.writableNormCell()); }},
        {"two comment headers of equal rank", [](XlsxSheet& s) { s.set("H4", "Opmerkingen").set("J2", "opmerking"); },
         [](const Grid& g) { EXPECT_EQ(g.commentColumns().size(), 2); }},
        {"a styled comment header wins", [](XlsxSheet& s) { s.set("H4", "Opmerkingen", 2).set("J2", "opmerking"); },
         [](const Grid& g) { EXPECT_EQ(g.commentColumns(), QSet<QString>{"H"}); }},
        {"statistics rows are not pupil rows", [](XlsxSheet&) {},
         [](const Grid& g) { EXPECT_FALSE(g.studentRows().contains(8)); EXPECT_EQ(g.rowsForNewStudents(), (QList<int>{5, 6, 7})); }},
    };
    // Each case starts from a fresh base sheet, so changes do not add up. The trace puts the
    // description of the case in the failure message, since the checks themselves do not say which
    // one ran.
    for (const auto& c : cases) {
        XlsxSheet s = templateSheet();
        c.change(s);
        SCOPED_TRACE(c.what);
        c.check(grid(XlsxBuilder().add(s).build()));
    }

    // Gives the message of the refusal, or an empty string when the import succeeds, so an
    // unexpected success fails the comparison with the expected text.
    const auto refusal = [](const XlsxSheet& s) {
        try {
            importWorkbook(XlsxBuilder().add(s).build());
        } catch (const WorkbookError& e) {
            return e.description();
        }
        return QString();
    };
    XlsxSheet twice = templateSheet();
    // Differs from the name in row 5 by case and by the diaeresis only; uniqueness ignores both.
    twice.set(QStringLiteral("A7"), QStringLiteral("NAN DE VRIËS"));
    EXPECT_EQ(refusal(twice), QStringLiteral("De leerlingnamen in het Excel-bestand moeten uniek zijn."));
    XlsxSheet dup = templateSheet();
    // D4 already holds the label 1, so the second column repeats it.
    dup.set(QStringLiteral("E4"), QStringLiteral("1"));
    EXPECT_EQ(refusal(dup), QStringLiteral("De vraagnummers in Excel zijn niet uniek."));
    XlsxSheet none(QStringLiteral("Leeg"));
    none.set(QStringLiteral("A1"), QStringLiteral("x"));
    EXPECT_EQ(refusal(none),
              QStringLiteral("Geen vragen gevonden. Verwacht vraagnummers op rij 4 en maximale punten op rij 2, vanaf kolom D."));
}

TEST(TemplateGrid, GeneratedWorkbookTakesTheStandardNorm)
{
    // Seven questions put the calculated norm ("Norm (ber.)") in column M.
    XlsxSheet s(QStringLiteral("Punten"));
    // Columns 4 to 10 are D to J, which puts the total in K, the standard norm in L and the
    // calculated norm in M.
    for (int i = 0; i < 7; ++i) {
        const QString column = columnName(4 + i);
        s.set(column + u'4', QString::number(i + 1)).set(column + u'2', QStringLiteral("2"));
    }
    s.set(QStringLiteral("K1"), QStringLiteral("Totaal")).formula(QStringLiteral("K2"), QStringLiteral("SUM(D2:J2)"));
    s.set(QStringLiteral("L1"), QStringLiteral("Norm (std.)")).set(QStringLiteral("L2"), QStringLiteral("1.3"));
    // The two norms differ on purpose, 1.3 against a cached 1, so the result shows which column
    // was read. M2 is the norm cell of the fixed layout, but here L2 has to win.
    s.set(QStringLiteral("M1"), QStringLiteral("Norm (ber.)")).formula(QStringLiteral("M2"), QStringLiteral("2-1"), QStringLiteral("1"));
    s.set(QStringLiteral("A5"), QStringLiteral("1")).set(QStringLiteral("C5"), QStringLiteral("Ada de Wit"));
    s.after(QStringLiteral(R"(<autoFilter ref="A4:S5"/>)"));
    const QByteArray data = XlsxBuilder().add(s).definedName(QStringLiteral("_ZervikonAssessment")).build();
    const Grid g = grid(data);
    // The roster ends at row 5, the last row of the filter range A4:S5.
    EXPECT_EQ(g.rosterEnd, 5);
    EXPECT_EQ(g.normCell(), QStringLiteral("L2"));
    const ImportResult r = importWorkbook(data);
    EXPECT_EQ(r.norm, 1.3);
    ASSERT_EQ(r.students.size(), 1);
    EXPECT_EQ(r.students[0].name, QStringLiteral("Ada de Wit"));
}

TEST(TemplateGrid, StoredWorkbookIsReadWithLimits)
{
    // Over the file limit: no template data, and no attempt to read it.
    EXPECT_THROW(importWorkbook(QByteArray(maximumImportBytes + 1, 'P')), WorkbookError);
    // 26 MiB of spaces compress to very little, so this package is small as a file and large once
    // unpacked. The limit therefore has to apply to the unpacked size of a member.
    const QByteArray bomb = XlsxBuilder().add(templateSheet()).member(QStringLiteral("xl/sharedStrings.xml"),
        QByteArray("<sst>") + QByteArray(26 * 1024 * 1024, ' ') + "</sst>").build();
    try {
        importWorkbook(bomb);
        FAIL();
    } catch (const WorkbookError& e) {
        EXPECT_EQ(e.errorCase(), WorkbookError::Case::tooLarge);
    }
}

TEST(TemplateGrid, OpeningAProjectTakesCategoriesFromItsWorkbook)
{
    const QByteArray workbook = classWorkbook();
    ASSERT_FALSE(workbook.isEmpty());
    const ImportResult stored = importWorkbook(workbook);
    QStringList numbers;
    for (const auto& q : stored.questions)
        numbers << q.number;
    EXPECT_EQ(numbers, (QStringList{"1", "2a", "2b", "3", "4a", "4b", "5", "6"}));
    EXPECT_EQ(stored.students.size(), 24);

    MarkingDocument doc;
    doc.project.workbook = workbook;
    // The question is stored without a category, so the T1 found after writing and reading the
    // document can only come from the workbook, where it is matched by the label 2a.
    Question q1;
    q1.id = QUuid::createUuid();
    q1.number = QStringLiteral("2a");
    q1.maxPoints = 3;
    doc.project.questions = {q1};
    const MarkingDocument reread = MarkingDocument::fromData(doc.fileContents());
    EXPECT_EQ(reread.project.questions.first().category, QStringLiteral("T1"));
}

} // namespace template_grid_test
