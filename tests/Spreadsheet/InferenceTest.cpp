/*
 * Checks how pupils, questions, maximum points and categories are recognised in a sheet and then
 * imported. The tests build up from single texts, through name lists and question blocks in small
 * sheets, to complete mapping proposals and whole files. The sheets held in memory go straight to
 * the inference functions. The file tests pass bytes and a file name to inspectImport and give the
 * proposed mapping to parse, which shows that a proposal can also be imported.
 */
#include "Zervikon/Spreadsheet/HeaderVocabulary.h"
#include "Zervikon/Spreadsheet/ImportWorkbook.h"
#include "Zervikon/Spreadsheet/MappingInference.h"
#include "Zervikon/Spreadsheet/QuestionInference.h"
#include "Zervikon/Spreadsheet/RosterInference.h"
#include "Zervikon/Spreadsheet/WorkbookPackage.h"
#include "tests/support/XlsxBuilder.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace inference_test {

using namespace zv;
using namespace zv::ExcelSupport;

// A sheet from cells named by reference.
ImportSheet sheetOf(const QList<std::pair<const char*, const char*>>& cells, const QList<const char*>& formulas = {})
{
    // Maps row to column to text, so cells may be listed in any order and a repeated reference
    // keeps its last text. Each reference is dereferenced unchecked and must name a valid cell.
    QMap<int, QMap<int, QString>> table;
    for (const auto& [ref, text] : cells) {
        const auto p = *ImportRange::cell(QString::fromUtf8(ref));
        table[p.row][p.column] = QString::fromUtf8(text);
    }
    QSet<qint64> f;
    for (const char* ref : formulas) {
        const auto p = *ImportRange::cell(QString::fromUtf8(ref));
        f.insert(formulaKey(p.row, p.column));
    }
    return ImportSheet::make(QStringLiteral("rId1"), QStringLiteral("Blad"), table, f);
}

// Stays optional, so it compares directly with inference results that can be empty. Dereferencing
// it requires a text that parses.
std::optional<ImportRange> range(const char* text) { return ImportRange::parse(QString::fromUtf8(text)); }

TEST(Inference, TextTests)
{
    // Capitals, accents, punctuation and outer spaces are folded away, while inner spaces stay.
    // Punctuation alone folds to the empty string.
    EXPECT_EQ(heading(u" Naam leerling: "), QStringLiteral("naam leerling"));
    EXPECT_EQ(heading(u"Max. punten"), QStringLiteral("max punten"));
    EXPECT_EQ(heading(u"Élève"), QStringLiteral("eleve"));
    EXPECT_EQ(heading(u" - "), QString());
    // The hyphen in p-waarde may be a space, but the Dutch word for standard deviation must be
    // written as one word to match.
    for (const char16_t* yes : {u"Gemiddelde", u" gem. ", u"Standaardafwijking", u"p-waarde", u"P waarde", u"Rit-waarde", u"p value"})
        EXPECT_TRUE(isStatisticsRowName(yes)) << QString::fromUtf16(yes).toStdString();
    EXPECT_FALSE(isStatisticsRowName(u"Standaard afwijking"));
    EXPECT_FALSE(isStatisticsRowName(u"Totaal"));
    // A name needs at least two words and is judged by its shape, so even Question number passes.
    // The last text writes its accent as a separate combining character.
    for (const char16_t* yes : {u"Jan de Vries", u"Anne-Marie O\u2019Neill", u"J. Jansen", u"Question number", u"Zoe\u0308 Bos"})
        EXPECT_TRUE(isLikelyName(yes)) << QString::fromUtf16(yes).toStdString();
    for (const char16_t* no : {u"Jansen", u"Vries, Jan", u"Jan 2", u"Naam leerling", u"Totaal aantal punten", u"Gemiddelde score"})
        EXPECT_FALSE(isLikelyName(no)) << QString::fromUtf16(no).toStdString();
    // The question word or letter must be set off from the number by a space or full stop, so
    // vraag3 is refused, as is a bare number.
    for (const char16_t* yes : {u"Vraag 3", u"opgave 12b.", u"Q 4", u"v.2a", u"item 7"})
        EXPECT_TRUE(isExplicitQuestionLabel(yes)) << QString::fromUtf16(yes).toStdString();
    for (const char16_t* no : {u"3", u"2a", u"vraag3"})
        EXPECT_FALSE(isExplicitQuestionLabel(no));

    const Cell plain, styled{QString(), QString(), false, 1};
    EXPECT_EQ(summaryHeaderRank(1, 1, plain, {}, {plain}), 0);
    // ImportRange::of takes both rows first and then both columns: of(1, 2, 1, 3) is A1:C2 and
    // of(1, 10, 1, 10) is A1:J10.
    EXPECT_EQ(summaryHeaderRank(1, 1, plain, {ImportRange::of(1, 2, 1, 3)}, {}), 206);
    EXPECT_EQ(summaryHeaderRank(1, 1, styled, {ImportRange::of(1, 10, 1, 10)}, QList<Cell>(45, styled)), 282);
}

TEST(Inference, Rosters)
{
    const ImportSheet s = sheetOf({{"A1", "Naam"}, {"A2", "Max"}, {"A3", "Jan Jansen"}, {"A5", "Piet Bakker"},
                                   {"A6", "Gemiddelde"}, {"A7", "Kees Smit"}, {"B1", "Ada Bos"}, {"C1", "Bea Wit"},
                                   {"D1", "Cor"}});
    // The search skips the maximum row, bridges the empty A4 and ends at the statistics row in A6.
    // The name in A7 stays out, as reaching it would take the statistics row into the roster.
    EXPECT_EQ(inferredNames(s, 1, 1, 1), range("A3:A5"));
    // A second name header below the first ends the search before a name is reached.
    EXPECT_FALSE(inferredNames(sheetOf({{"A1", "Naam"}, {"A2", "Naam"}, {"A3", "Jan Jansen"}}), 1, 1, 1));
    // A number before the first name is passed over, but one after it closes the list: A2 is
    // skipped, A3 taken, and A4 ends the range before A5.
    EXPECT_EQ(inferredNames(sheetOf({{"A2", "12"}, {"A3", "Jan Jansen"}, {"A4", "12"}, {"A5", "Kees Smit"}}), 1, 1, 1), range("A3"));
    EXPECT_EQ(inferredHorizontalNames(s, 1, 1), range("B1:C1"));
    EXPECT_FALSE(inferredHorizontalNames(s, 1, 4));

    // Without a header, three names may have one empty row between them, and the range covers that
    // row too. Two names with two empty rows between them are not enough.
    EXPECT_EQ(fallbackNames(sheetOf({{"B3", "Ada Bos"}, {"B4", "Bea Wit"}, {"B6", "Cor Dam"}}), std::nullopt)->range, *range("B3:B6"));
    EXPECT_FALSE(fallbackNames(sheetOf({{"B3", "Ada Bos"}, {"B6", "Cor Dam"}}), std::nullopt));
    const auto tie = fallbackNames(sheetOf({{"A1", "Ada Bos"}, {"A2", "Bea Wit"}, {"C1", "Cor Dam"}, {"C2", "Dik Ek"}}), std::nullopt);
    EXPECT_EQ(tie->range, *range("A1:A2"));
    EXPECT_FALSE(tie->reliable);
    // The names start directly under the question block and have sequence numbers beside them.
    // With this support two names are reliable, unlike in the tie above.
    const QuestionRanges across{*range("C1:E1"), *range("C2:E2")};
    const auto numbered = fallbackNames(sheetOf({{"A3", "1"}, {"B3", "Ada Bos"}, {"A4", "2"}, {"B4", "Bea Wit"}}), across);
    EXPECT_TRUE(numbered->reliable);
}

TEST(Inference, QuestionBlocks)
{
    const ImportSheet vertical = sheetOf({{"A4", "1"}, {"B4", "2"}, {"A5", "2a"}, {"B5", "3"}, {"A6", "2b"}, {"B6", "1"},
                                          {"A8", "Totaal"}, {"A9", "3"}, {"B9", "1"}});
    const auto v = verticalQuestions(vertical, 2, 1, 2);
    ASSERT_TRUE(v);
    // Both ranges start right below the header row 2 passed in, although the first label is in row
    // 4. They end before the empty row 7 and the total, so the 3 in A9 is no question.
    EXPECT_EQ(v->numbers, *range("A3:A6"));
    EXPECT_EQ(v->maximums, *range("B3:B6"));
    // A maximum must be a whole number, so 2,5 refuses the block.
    EXPECT_FALSE(verticalQuestions(sheetOf({{"A3", "1"}, {"B3", "2,5"}}), 2, 1, 2));

    // Column F is empty in both rows, and the range spans this gap between questions 3 and 4.
    QList<std::pair<const char*, const char*>> cells{{"B4", "Max"}, {"B5", "Vraag"}, {"C5", "1"}, {"D5", "2"}, {"E5", "3"},
                                                     {"G5", "4"}, {"C4", "2"}, {"D4", "3"}, {"E4", "1"}, {"G4", "2"}};
    const auto h = horizontalQuestions(sheetOf(cells), 5, 4, 2);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->numbers, *range("C5:G5"));
    // F4 now holds a text while F5 has no label, and the block is refused.
    cells.append(std::pair<const char*, const char*>{"F4", "x"});
    EXPECT_FALSE(horizontalQuestions(sheetOf(cells), 5, 4, 2));
    // Row 5 opens with a person's name, so its 1 and 2 do not count as question numbers, although
    // they run up from 1.
    EXPECT_FALSE(horizontalQuestions(sheetOf({{"B5", "Jan de Vries"}, {"C5", "1"}, {"D5", "2"}, {"C4", "1"}, {"D4", "1"}}), 5, 4, 2));

    // Gives every labelled position a maximum and builds the ranges from positions alone, so
    // differences in the result come from the labels, the preference or the trust flag.
    const auto runs = [](const QMap<int, QString>& labels, int preference, bool trusts) {
        QSet<int> maxima;
        for (auto it = labels.cbegin(); it != labels.cend(); ++it)
            maxima.insert(it.key());
        return structuralPairs(labels, maxima, preference, trusts, [](int a, int b) {
            return QuestionRanges{ImportRange::of(1, 1, a, b), ImportRange::of(2, 2, a, b)};
        });
    };
    const QMap<int, QString> oneToFour{{1, "1"}, {2, "2"}, {3, "3"}, {4, "4"}};
    // Four plain labels score 48 with preference 0 and 52 with preference 4. They are reliable
    // with the trust flag and not without it.
    EXPECT_EQ(runs(oneToFour, 4, true).first().strength, 52);
    EXPECT_TRUE(runs(oneToFour, 4, true).first().reliable);
    EXPECT_EQ(runs(oneToFour, 0, false).first().strength, 48);
    EXPECT_FALSE(runs(oneToFour, 0, false).first().reliable);
    // Lettered parts weigh more: three labels reach 54, above the 48 of four plain ones, and are
    // reliable without the trust flag.
    const auto parts = runs({{1, "1a"}, {2, "1b"}, {3, "2"}}, 0, false);
    EXPECT_EQ(parts.first().strength, 24 + 14 + 16);
    EXPECT_TRUE(parts.first().reliable);
    // A run may not repeat a label and must start at question 1, so both of these give an empty
    // list.
    EXPECT_TRUE(runs({{1, "1"}, {2, "1"}, {3, "2"}}, 0, false).isEmpty());
    EXPECT_TRUE(runs({{1, "3"}, {2, "4"}}, 0, false).isEmpty());

    // Row 4 repeats the 2 and cannot hold the labels, while row 5 counts from 1 to 4. The values
    // decide, so the maximums may lie above the numbers.
    const auto rows = structuralQuestions(sheetOf({{"B4", "2"}, {"C4", "3"}, {"D4", "2"}, {"E4", "4"}, {"B5", "1"},
                                                   {"C5", "2"}, {"D5", "3"}, {"E5", "4"}}), {4, 5});
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->ranges.numbers, *range("B5:E5"));
    EXPECT_EQ(rows->ranges.maximums, *range("B4:E4"));
    EXPECT_EQ(rows->strength, 52);
    EXPECT_TRUE(rows->reliable);
    // The same four labels read downwards score 50 instead of 52 and are not reliable.
    const auto column = structuralQuestions(sheetOf({{"A2", "1"}, {"A3", "2"}, {"A4", "3"}, {"A5", "4"}, {"B2", "3"},
                                                     {"B3", "2"}, {"B4", "5"}, {"B5", "1"}}), {2, 3, 4, 5});
    ASSERT_TRUE(column);
    EXPECT_EQ(column->ranges.numbers, *range("A2:A5"));
    EXPECT_EQ(column->strength, 50);
    EXPECT_FALSE(column->reliable);
}

// Both variants hold three questions and two pupils. The one with categories has no scores, as the
// ranges are found without them.
ImportSheet gradeSheet(bool categoriesAbove)
{
    QList<std::pair<const char*, const char*>> cells{{"A1", "Naam"}, {"B1", "1"}, {"C1", "2"}, {"D1", "3"}, {"A2", "Max"},
                                                     {"B2", "2"}, {"C2", "3"}, {"D2", "1"}, {"A3", "Jan de Vries"},
                                                     {"B3", "1"}, {"A4", "Ada Bos"}, {"B4", "2"}};
    if (categoriesAbove) {
        // Shift everything one row down and put the letters in row 1.
        QList<std::pair<const char*, const char*>> shifted{{"B1", "R"}, {"C1", "T1"}, {"D1", "I"}, {"A2", "Naam"},
                                                           {"B2", "1"}, {"C2", "2"}, {"D2", "3"}, {"A3", "Max"},
                                                           {"B3", "2"}, {"C3", "3"}, {"D3", "1"}, {"A4", "Jan de Vries"},
                                                           {"A5", "Ada Bos"}};
        return sheetOf(shifted);
    }
    return sheetOf(cells);
}

TEST(Inference, MappingProposals)
{
    // The mapping lists sheet, names, questions, maximums and categories in that order. An empty
    // text means that a range is absent, which does not lower the confidence here.
    const auto plain = inferMapping(gradeSheet(false));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->mapping, (ImportMapping{"rId1", "A3:A4", "B1:D1", "B2:D2", ""}));
    EXPECT_EQ(plain->confidence, ImportConfidence::high);

    const auto categorised = inferMapping(gradeSheet(true));
    EXPECT_EQ(categorised->mapping, (ImportMapping{"rId1", "A4:A5", "B2:D2", "B3:D3", "B1:D1"}));

    EXPECT_EQ(inferredCategories(sheetOf({{"B1", "R"}, {"C1", "I"}, {"B2", "T1"}, {"C2", "T2"}, {"B3", "1"}, {"C3", "2"},
                                          {"B4", "1"}, {"C4", "1"}}),
                                 *range("B3:C3"), *range("B4:C4"), std::nullopt),
              std::nullopt); // two rows with equal letters and no header
    EXPECT_EQ(inferredCategories(sheetOf({{"A4", "RTTI"}, {"B2", "1"}, {"C2", "2"}, {"B3", "1"}, {"C3", "1"},
                                          {"B4", "T1"}, {"C4", "T2"}}),
                                 *range("B2:C2"), *range("B3:C3"), std::nullopt),
              range("B4:C4"));

    const auto onlyNames = inferMapping(sheetOf({{"B2", "Ada Bos"}, {"B3", "Bea Wit"}}));
    EXPECT_EQ(onlyNames->mapping, (ImportMapping{"rId1", "B2:B3", "", "", ""}));
    EXPECT_EQ(onlyNames->confidence, ImportConfidence::review);
    EXPECT_FALSE(inferMapping(sheetOf({})));
    EXPECT_FALSE(inferMapping(sheetOf({{"A1", "12"}})));

    // A one-word student makes the proposal one to review.
    ImportSheet single = gradeSheet(false);
    auto table = single.cells.toMap();
    table[4][1] = QStringLiteral("Ada");
    single.cells = SheetCells::fromMap(table);
    EXPECT_EQ(inferMapping(single)->confidence, ImportConfidence::review);
}

TEST(Inference, InspectionAndParsing)
{
    EXPECT_THROW(inspectImport(QByteArray(maximumImportBytes + 1, 'a'), QStringLiteral("groot.txt")), WorkbookError);
    // The bytes are the same for each name, so the extension decides. The message is checked too,
    // hence the catch; ADD_FAILURE is reached when nothing was thrown.
    for (const char* name : {"klas.xls", "klas.xlsm", "klas.ods", "klas"}) {
        try {
            inspectImport("a;b", QString::fromUtf8(name));
            ADD_FAILURE() << name;
        } catch (const WorkbookError& e) {
            EXPECT_EQ(e.description(), QStringLiteral("Kies een Excel-bestand (.xlsx) of een CSV-bestand."));
        }
    }
    const ImportWorkbook csv = inspectImport("Naam;1;2\nMax;2;3\nJan de Vries;1;2\nAda Bos;2;3\n", QStringLiteral("toets.csv"));
    EXPECT_EQ(csv.sheets.first().title, QStringLiteral("toets"));
    EXPECT_FALSE(csv.sourceWorkbook);
    ASSERT_TRUE(csv.suggestion);
    EXPECT_EQ(csv.suggestion->confidence, ImportConfidence::high);
    const ImportResult fromCsv = csv.parse(csv.suggestion->mapping);
    EXPECT_EQ(fromCsv.students.size(), 2);
    EXPECT_FALSE(fromCsv.templateData);

    // Two sheets, only the second with a proposal.
    test::XlsxSheet empty(QStringLiteral("Leeg")), grades(QStringLiteral("Cijfers"));
    empty.set(QStringLiteral("A1"), QStringLiteral("12"));
    grades.row(QStringLiteral("A1"), {"Naam", "1", "2"}).row(QStringLiteral("A2"), {"Max", "2", "3"})
        .row(QStringLiteral("A3"), {"Jan de Vries", "1", "2"}).row(QStringLiteral("A4"), {"Ada Bos", "2", "3"});
    const QByteArray bytes = test::XlsxBuilder().add(empty).add(grades).build();
    const ImportWorkbook w = inspectImport(bytes, QStringLiteral("klas.xlsx"));
    ASSERT_TRUE(w.suggestion);
    EXPECT_EQ(w.suggestion->mapping.sheetID, QStringLiteral("rId2"));
    EXPECT_FALSE(w.suggestionFor(QStringLiteral("rId1")));
    const ImportResult stored = w.parse(w.suggestion->mapping);
    EXPECT_EQ(stored.templateData, bytes);
    EXPECT_EQ(stored.exportMapping, w.suggestion->mapping);
    EXPECT_EQ(stored.students[1].scores, (QMap<QString, qint64>{{"1", 2}, {"2", 3}}));
    // The mapping is checked again when parsing: question numbers without maximums throw, and so
    // does a sheet id the workbook does not have.
    ImportMapping noMaxima = w.suggestion->mapping;
    noMaxima.maximumsRange.clear();
    EXPECT_THROW(w.parse(noMaxima), WorkbookError);
    ImportMapping otherSheet = w.suggestion->mapping;
    otherSheet.sheetID = QStringLiteral("rId9");
    EXPECT_THROW(w.parse(otherSheet), WorkbookError);

    // Two complete confident proposals: the first, to review.
    const ImportWorkbook both = inspectImport(test::XlsxBuilder().add(grades).add(grades).build(), QStringLiteral("k.xlsx"));
    EXPECT_EQ(both.suggestion->mapping.sheetID, QStringLiteral("rId1"));
    EXPECT_EQ(both.suggestion->confidence, ImportConfidence::review);
}

// ZERVIKON_SHARED_DATA must be a string literal, as it is joined to the path at compile time. The
// open is checked with EXPECT_TRUE because GoogleTest's ASSERT macros do not compile in a function
// that returns a value.
QJsonObject truth()
{
    QFile file(QStringLiteral(ZERVIKON_SHARED_DATA "/klas-4b/truth.json"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QJsonDocument::fromJson(file.readAll()).object();
}

TEST(Inference, ClassWorkbookAndCsvMatchTheTruth)
{
    const QJsonObject t = truth();
    const QJsonArray questions = t["test"].toObject()["questions"].toArray();
    const QJsonArray pupils = t["pupils"].toArray();
    const QJsonObject book = t["workbook"].toObject();
    for (const char* name : {"leerlingen.xlsx", "leerlingen.csv"}) {
        SCOPED_TRACE(name);
        QFile file(QStringLiteral(ZERVIKON_SHARED_DATA "/klas-4b/") + QString::fromUtf8(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray data = file.readAll();
        const ImportWorkbook w = inspectImport(data, QString::fromUtf8(name));
        ASSERT_TRUE(w.suggestion);
        const ImportMapping& m = w.suggestion->mapping;
        EXPECT_EQ(w.suggestion->confidence, ImportConfidence::high);
        // Selects the expectations that differ per file. With pupils in rows 5 to 30, for example,
        // the names range would be A5:C30 for the workbook and A5:A30 for the CSV file.
        const bool xlsx = QString::fromUtf8(name).endsWith(u"xlsx");
        // The workbook is in the fixed template layout, whose names span columns A to C.
        EXPECT_EQ(m.namesRange, QStringLiteral("A%1:%2%3")
                                    .arg(book["first_pupil_row"].toInt())
                                    .arg(xlsx ? QStringLiteral("C") : QStringLiteral("A"))
                                    .arg(book["last_pupil_row"].toInt()));
        EXPECT_EQ(m.questionsRange, QStringLiteral("D4:K4"));
        EXPECT_EQ(m.maximumsRange, QStringLiteral("D2:K2"));
        EXPECT_EQ(m.categoriesRange, QStringLiteral("D3:K3"));
        const ImportResult r = w.parse(m);
        // Asserted before the loop, since a shorter list would be indexed past its end.
        ASSERT_EQ(r.questions.size(), questions.size());
        for (qsizetype i = 0; i < questions.size(); ++i) {
            const QJsonObject q = questions[i].toObject();
            EXPECT_EQ(r.questions[i].number, q["label"].toString());
            EXPECT_EQ(r.questions[i].maxPoints, q["max_points"].toInt());
            EXPECT_EQ(r.questions[i].category, q["category"].toString());
        }
        ASSERT_EQ(r.students.size(), pupils.size());
        QSet<QString> emptyCells;
        for (const auto& e : book["empty_score_cells"].toArray())
            emptyCells.insert(e.toObject()["pupil_id"].toString() + u'/' + e.toObject()["question"].toString());
        for (qsizetype i = 0; i < pupils.size(); ++i) {
            const QJsonObject p = pupils[i].toObject();
            EXPECT_EQ(r.students[i].name, p["name"].toString());
            const QJsonObject pts = p["points"].toObject();
            for (auto it = pts.begin(); it != pts.end(); ++it) {
                // A blank cell must leave no entry instead of counting as 0 points. For the other
                // cells the default of -1 makes a missing score fail even where 0 is expected.
                if (emptyCells.contains(p["id"].toString() + u'/' + it.key()))
                    EXPECT_FALSE(r.students[i].scores.contains(it.key()));
                else
                    EXPECT_EQ(r.students[i].scores.value(it.key(), -1), it.value().toInt()) << qPrintable(p["name"].toString());
            }
        }
        EXPECT_EQ(r.templateData.has_value(), xlsx);
        // The N-term of the workbook's norm cell; a CSV file brings none.
        EXPECT_EQ(r.norm, xlsx ? std::optional<double>(book["norm"].toDouble()) : std::nullopt);
    }
}

// One shared string shown by many cells is read as the text of every cell: the import's text
// budget refuses a small file that would make it fold half a billion characters, and lets a
// workbook with as much text as the budget allows through (its long texts are no headers or names).
TEST(Inference, ASharedStringFloodIsRefusedWithinTheTextBudget)
{
    // 24,000 cells of 20,000 characters come to 480 million. Checking the error case keeps another
    // refusal from passing for this one.
    try {
        inspectImport(zv::test::sharedStringFlood(24000, 20000), QStringLiteral("vloed.xlsx"));
        ADD_FAILURE() << "the flood was read";
    } catch (const WorkbookError& e) {
        EXPECT_EQ(e.errorCase(), WorkbookError::Case::tooLarge);
        EXPECT_EQ(e.description(), "Het werkblad is te groot om veilig te importeren.");
    }
    // The division rounds down, so the cells together hold no more than maximumImportText.
    const int within = int(maximumImportText / 20000);
    const ImportWorkbook read = inspectImport(zv::test::sharedStringFlood(within, 20000), QStringLiteral("vloed.xlsx"));
    ASSERT_EQ(read.sheets.size(), 1);
    EXPECT_EQ(read.sheets[0].value(2, 1).size(), 20000);
}

} // namespace inference_test
