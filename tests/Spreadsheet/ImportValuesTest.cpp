/*
 * Checks how selected cell ranges of a sheet become students, questions and scores. Small sheets
 * are built in memory and paired with a mapping of A1-style ranges for names, question numbers,
 * maximum points and RTTI categories, which importValues reads together. The label and point
 * parsers, the roster reader and the score layout are also tested directly. Invalid selections are
 * matched by their exact Dutch sentence.
 */
#include "Zervikon/Spreadsheet/ImportValues.h"
#include "Zervikon/Spreadsheet/WorkbookError.h"

#include <gtest/gtest.h>

namespace import_values_test {

using namespace zv;
using namespace zv::ExcelSupport;

// A sheet from rows of texts starting at A1; "" leaves a cell empty.
ImportSheet sheetOf(const QList<QStringList>& rows, const QSet<qint64>& formulas = {})
{
    // The maps are sparse and count from 1: rows[0][0] becomes cells[1][1], which is A1. Empty
    // texts get no entry at all.
    QMap<int, QMap<int, QString>> cells;
    for (qsizetype r = 0; r < rows.size(); ++r)
        for (qsizetype c = 0; c < rows[r].size(); ++c)
            if (!rows[r][c].isEmpty())
                cells[int(r) + 1][int(c) + 1] = rows[r][c];
    return ImportSheet::make(QStringLiteral("rId1"), QStringLiteral("Blad"), cells, formulas);
}

// An empty range means that part is not selected. The sheet id is the one sheetOf gives its
// sheets.
ImportMapping mapping(const char* names, const char* numbers, const char* maxima, const char* categories = "")
{
    return ImportMapping{QStringLiteral("rId1"), QString::fromUtf8(names), QString::fromUtf8(numbers), QString::fromUtf8(maxima),
                         QString::fromUtf8(categories)};
}

// Returns an empty text when the import succeeds, so a case that should be refused but is not
// shows up as a mismatch.
QString refusalOf(const ImportSheet& sheet, const ImportMapping& m)
{
    try {
        importValues(sheet, m);
    } catch (const WorkbookError& e) {
        return e.description();
    }
    return {};
}

TEST(ImportValues, LabelsAndPoints)
{
    // The leading word, spaces, capitals and a closing dot all drop out, leaving "3a"; dots and
    // hyphens inside a number, as in "1.1" and "2a-i", stay.
    for (const char* label : {"Opgave 3a", "vraag 3A", "Q3a.", "q.3 a", "3 A"})
        EXPECT_EQ(questionNumber(QString::fromUtf8(label)), QStringLiteral("3a")) << label;
    EXPECT_EQ(questionNumber(u"1.1"), QStringLiteral("1.1"));
    EXPECT_EQ(questionNumber(u"2a-i"), QStringLiteral("2a-i"));
    for (const char* none : {"-", "Gemiddelde", "Totaal", "", "a\nb"})
        EXPECT_FALSE(questionNumber(QString::fromUtf8(none))) << none;

    // Whole numbers from 0 pass, with comma or dot before a zero fraction. "-0" is 0, but "-1,0"
    // has no value, nor have hexadecimal, infinite or overflowing texts.
    const std::pair<const char*, std::optional<qint64>> cases[] = {
        {"3", 3}, {"+3", 3}, {"3,0", 3}, {"3.0", 3}, {"0", 0}, {"-0", 0}, {"2,5", {}}, {"-1", {}},
        {"-1,0", {}}, {"1e400", {}}, {"nan", {}}, {"inf", {}}, {"0x10", {}}, {"", {}}};
    for (const auto& [text, value] : cases)
        EXPECT_EQ(points(QString::fromUtf8(text)), value) << text;
}

TEST(ImportValues, RosterNamesAndOrder)
{
    const ImportSheet sheet = sheetOf({
        {"Achternaam", "Tussenvoegsel", "Voornaam", "Nr"},
        {"Vries", "de", "Jan", ""},
        {"Bakker", "", "Piet", ""},
        {"", "", "", ""},
        {"Gemiddelde", "", "", ""},
    });
    // The reader still returns an entry for each of the four rows, including the blank one and the
    // average; importValues then leaves those two out, so two students remain.
    const auto entries = rosterEntries(sheet, *ImportRange::parse(u"A2:C5"), false);
    ASSERT_EQ(entries.size(), 4);
    // The headers decide the order, not the columns: "Vries", "de", "Jan" becomes "Jan de Vries".
    // An empty middle part leaves no double space.
    EXPECT_EQ(entries[0].name, QStringLiteral("Jan de Vries"));
    EXPECT_EQ(entries[1].name, QStringLiteral("Piet Bakker"));
    const auto result = importValues(sheet, mapping("A2:C5", "", ""));
    ASSERT_EQ(result.students.size(), 2);

    // Without headers the columns join in order; a student number beside a name is dropped.
    const ImportSheet plain = sheetOf({{"12", "Jan Jansen"}, {"13", "Ada Lovelace"}});
    EXPECT_EQ(importValues(plain, mapping("A1:B2", "", "")).students[0].name, QStringLiteral("Jan Jansen"));
    // A number is dropped only beside a name; alone in the range it is refused, with its row in
    // the message.
    EXPECT_EQ(refusalOf(plain, mapping("A1:A2", "", "")), QStringLiteral("Rij 1 bevat geen geldige leerlingnaam."));

    // A names row after a name header runs along the row.
    const ImportSheet across = sheetOf({{"Naam", "Ada", "Bea", "Cor"}});
    // The header in A1 lies outside the range and still turns it into three names; without it the
    // same cells join into one.
    EXPECT_EQ(importValues(across, mapping("B1:D1", "", "")).students.size(), 3);
    const ImportSheet joined = sheetOf({{"", "Ada", "Bea", "Cor"}});
    EXPECT_EQ(importValues(joined, mapping("B1:D1", "", "")).students[0].name, QStringLiteral("Ada Bea Cor"));
}

TEST(ImportValues, ScoresOnlyInAScoreGrid)
{
    // Rows 3 and 4 hold the scores. Ada's 5 exceeds the maximum of 4 and her "n" marks 2a as not
    // attempted. Bea's 1.5 is not whole, and her 4 in D4 is marked as a formula, so it is left out
    // although it fits the maximum.
    const ImportSheet sheet = sheetOf({
        {"", "1", "2a", "3"},
        {"Max", "3", "2", "4"},
        {"Ada de Wit", "3", "n", "5"},
        {"Bea Bos", "2,0", "1.5", "4"},
    }, {formulaKey(4, 4)});
    const auto result = importValues(sheet, mapping("A3:A4", "B1:D1", "B2:D2"));
    ASSERT_EQ(result.students.size(), 2);
    EXPECT_EQ(result.students[0].scores, (QMap<QString, qint64>{{"1", 3}}));
    EXPECT_EQ(result.students[0].notAttempted, (QSet<QString>{"2a"}));
    EXPECT_EQ(result.students[1].scores, (QMap<QString, qint64>{{"1", 2}}));
    EXPECT_EQ(result.questions.size(), 3);
    // Question numbers and maxima must cover the same columns: B to K twice forms a grid, B to K
    // with C to L does not. With names along a row, the two must share rows instead.
    EXPECT_TRUE(scoreLayout(mapping("A3:A30", "B1:K1", "B2:K2")));
    EXPECT_FALSE(scoreLayout(mapping("A3:A30", "B1:K1", "C2:L2")));
    EXPECT_TRUE(scoreLayout(mapping("C1:H1", "A2:A10", "B2:B10"))->horizontal);
    // Without a score grid names and questions import, without scores.
    EXPECT_TRUE(importValues(sheet, mapping("A3:A4", "B1:C1", "C2:D2")).students[0].scores.isEmpty());
}

TEST(ImportValues, Refusals)
{
    // Each mapping below picks cells from this sheet that break one rule. The sheet ends at row 4,
    // so A3:A9 falls outside it.
    const ImportSheet sheet = sheetOf({
        {"Naam", "1", "1", "x", ""},
        {"", "3", "2", "2", "-1"},
        {"Ada de Wit", "R", "t 1", "Q", ""},
        {"ada de wit", "", "", "", ""},
    });
    // The order of the checks shows in the sentences: B1:C1 holds "1" twice, yet overlap and
    // unequal counts are reported before the duplicate. E1 and E3 are both empty, so that pair is
    // skipped and no question is left. Names that differ only in capitals count as the same.
    const std::pair<ImportMapping, const char*> cases[] = {
        {mapping("A3:A9", "", ""), "Gebruik een geldig celbereik in dit werkblad, bijvoorbeeld A2:A25."},
        {mapping("", "", "", "B3:C3"), "Selecteer ook de opgavenummers en de maximale punten voor RTTI."},
        {mapping("A3", "B1:C1", ""), "Selecteer zowel de opgavenummers als de maximale punten."},
        {mapping("A1:B3", "B1:C1", "B2:C2"), "De geselecteerde celbereiken mogen niet overlappen."},
        {mapping("", "B1:C1", "B2:D2"), "Selecteer twee rijen of kolommen met evenveel opgavenummers als puntenmaxima."},
        {mapping("", "B1:C1", "B2:C2", "B3"), "Het RTTI-bereik moet evenveel cellen bevatten als het bereik met opgavenummers."},
        {mapping("", "D1", "D2", "D3"), "Gebruik in het RTTI-bereik alleen R, T1, T2 of I."},
        {mapping("", "B1:C1", "B2:C2"), "De opgavenummers moeten uniek zijn."},
        {mapping("", "D1:E1", "D2:E2"), "Elke opgave heeft een nummer en een geheel aantal punten vanaf 0 nodig."},
        {mapping("", "E1", "E3"), "Geen opgaven in het geselecteerde bereik gevonden."},
        {mapping("A3:A4", "", ""), "De leerlingnamen in het Excel-bestand moeten uniek zijn."},
        {mapping("A2", "", ""), "Geen leerlingnamen in het geselecteerde bereik gevonden."},
        {mapping(" ", "", ""), "Selecteer leerlingnamen of opgaven om te importeren."},
    };
    for (const auto& [m, sentence] : cases)
        EXPECT_EQ(refusalOf(sheet, m), QString::fromUtf8(sentence)) << qPrintable(m.namesRange + u'|' + m.questionsRange);
    const auto q = importValues(sheet, mapping("", "B1", "B2", "B3"));
    EXPECT_EQ(q.questions[0].category, QStringLiteral("R"));
    // "t 1" is normalised to "T1". C1 is accepted here because its duplicate in B1 is not
    // selected.
    EXPECT_EQ(importValues(sheet, mapping("", "C1", "C2", "C3")).questions[0].category, QStringLiteral("T1"));
}

} // namespace import_values_test
