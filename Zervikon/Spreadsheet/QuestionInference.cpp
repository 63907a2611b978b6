/*
 * Finds blocks of question labels with their maximum points, returned as two ranges that cover the
 * same rows or columns. verticalQuestions and horizontalQuestions start from a heading position
 * passed in by the caller. structuralQuestions needs no headings: it indexes the cells by row and
 * by column, lets structuralPairs score runs of labels beside points, and keeps the strongest.
 */
#include "Zervikon/Spreadsheet/QuestionInference.h"

#include "Zervikon/Model/Records.h"
#include "Zervikon/Spreadsheet/CellText.h"
#include "Zervikon/Spreadsheet/HeaderVocabulary.h"
#include "Zervikon/Spreadsheet/ImportValues.h"

#include <algorithm>

namespace zv::ExcelSupport {

// Expects trimmed text. Passing does not guarantee that questionNumber yields a label, so
// structuralQuestions asks for both.
bool passesLabelTest(const QString& trimmed)
{
    return questionLabelPattern().match(trimmed).hasMatch() || Question::isNumberingLabel(trimmed);
}

// Reads down from the heading row until a statistics or footer row, or the first row that is not a
// question. With after = 4, questions in rows 5, 6 and 8 and a footer in row 9, the range is 5 to
// 8: the blank row 7 is included, trailing blanks would not be.
std::optional<QuestionRanges> verticalQuestions(const ImportSheet& sheet, int after, int numberColumn, int maximumColumn)
{
    std::optional<int> last;
    for (auto row = sheet.cells.upperBound(after); row != sheet.cells.cend(); ++row) {
        const int r = row.key();
        const QString n = trimmedText(row->value(numberColumn));
        const QString m = trimmedText(row->value(maximumColumn));
        if (isStatisticsRowName(n) || footerHeadings().contains(heading(n)))
            break;
        if (n.isEmpty() && m.isEmpty())
            continue;
        // A formula or an invalid pair ends the block but keeps the rows above it, whereas
        // horizontalQuestions rejects the whole row.
        if (!questionNumber(n) || !points(m) || sheet.hasFormula(r, numberColumn) || sheet.hasFormula(r, maximumColumn))
            break;
        last = r;
    }
    if (!last)
        return std::nullopt;
    return QuestionRanges{ImportRange::of(after + 1, *last, numberColumn, numberColumn),
                          ImportRange::of(after + 1, *last, maximumColumn, maximumColumn)};
}

std::optional<QuestionRanges> horizontalQuestions(const ImportSheet& sheet, int numberRow, int maximumRow, int after)
{
    const QString header = trimmedText(sheet.value(numberRow, after));
    const bool questionHeader = questionHeaders().contains(heading(header));
    // A person's name in front of the row suggests a student's data, so the row is refused unless
    // that text is also a question heading.
    if (isLikelyName(header) && !questionHeader)
        return std::nullopt;
    const SheetCells::Row row = sheet.cells.value(numberRow);
    // A question heading loosens the test: whatever questionNumber accepts then counts as a label.
    const auto isQuestionText = [&](const QString& v) {
        return passesLabelTest(v) || (questionHeader && questionNumber(v));
    };
    QList<int> questionColumns;
    for (auto it = row.upperBound(after); it != row.cend(); ++it)
        if (isQuestionText(trimmedText(*it)))
            questionColumns << it.key();
    if (questionColumns.isEmpty())
        return std::nullopt;
    // A lone label is weak evidence. Without a question heading it must be an explicit question
    // label, or share its row with a name heading.
    if (questionColumns.size() == 1 && !questionHeader &&
        !isExplicitQuestionLabel(trimmedText(row.value(questionColumns.first())))) {
        const bool nameHeaderInRow = std::any_of(row.cbegin(), row.cend(),
                                                 [](const QString& t) { return nameHeaders().contains(heading(t)); });
        if (!nameHeaderInRow)
            return std::nullopt;
    }
    // One label without valid points, or with a formula in either row, rejects the whole block.
    for (const int c : std::as_const(questionColumns))
        if (!points(trimmedText(sheet.value(maximumRow, c))) || sheet.hasFormula(maximumRow, c) ||
            sheet.hasFormula(numberRow, c))
            return std::nullopt;
    const int first = questionColumns.first(), last = questionColumns.last();
    // The range covers every column from first to last, so a column between labels must be blank
    // in both rows. Labels in C, D and F with E blank give C to F; other text in E gives none.
    for (int c = first; c <= last; ++c) {
        const QString n = trimmedText(sheet.value(numberRow, c));
        if (isQuestionText(n))
            continue;
        if (n.isEmpty() && trimmedText(sheet.value(maximumRow, c)).isEmpty())
            continue;
        return std::nullopt;
    }
    return QuestionRanges{ImportRange::of(numberRow, numberRow, first, last),
                          ImportRange::of(maximumRow, maximumRow, first, last)};
}

// Works on positions along one line, columns or rows alike; the ranges callback turns a first and
// last position into the two ranges.
QList<StructuralQuestions> structuralPairs(const QMap<int, QString>& labels, const QSet<int>& maximums, int preference,
                                           bool trustsNumericSequence,
                                           const std::function<QuestionRanges(int, int)>& ranges)
{
    QList<int> positions;
    for (auto it = labels.cbegin(); it != labels.cend(); ++it)
        if (maximums.contains(it.key()))
            positions << it.key();
    QList<StructuralQuestions> out;
    qsizetype i = 0;
    while (i < positions.size()) {
        // Extends a run while positions are consecutive: 3, 4, 5 and 8 give the run 3 to 5, and
        // the single 8 is dropped.
        qsizetype j = i;
        while (j + 1 < positions.size() && positions[j + 1] == positions[j] + 1)
            ++j;
        const int first = positions[i], last = positions[j];
        const int k = int(j - i + 1);
        i = j + 1;
        if (k < 2)
            continue;
        QStringList texts;
        QSet<QString> keys;
        for (int p = first; p <= last; ++p) {
            texts << labels.value(p);
            keys.insert(foldedKey(labels.value(p)));
        }
        // Labels must be unique after folding; one repeat discards the whole run.
        if (keys.size() != texts.size())
            continue;
        // Leading numbers must start at 1 and then repeat or rise by one: "1a", "1b", "2" is
        // sequential, "1", "3" is not. A label without leading digits breaks the sequence for
        // good.
        bool sequential = true;
        std::optional<qint64> previous;
        int nonNumeric = 0;
        for (const QString& t : std::as_const(texts)) {
            qsizetype n = 0;
            while (n < t.size() && t[n].isDigit())
                ++n;
            const auto leading = n > 0 ? decimalInteger(QStringView(t).left(n)) : std::nullopt;
            if (!leading)
                sequential = false;
            else if (!previous)
                sequential = sequential && *leading == 1;
            else
                sequential = sequential && (*leading == *previous || *leading == *previous + 1);
            previous = leading;
            if (!points(t))
                ++nonNumeric;
        }
        // Plain numbers out of order, such as 5, 7, 6, could just as well be scores, so a run
        // needs a proper sequence or at least two labels that are not points.
        if (!(nonNumeric > 1 || sequential))
            continue;
        // Labels 1 to 5 with preference 4 score 4 + 40 + 0 + 16 = 60. The caps stop very long runs
        // from gaining more.
        const int strength = preference + 8 * std::min(k, 30) + 7 * std::min(nonNumeric, 12) + (sequential ? 16 : 0);
        const bool reliable = sequential && (nonNumeric > 1 || trustsNumericSequence);
        out.append({ranges(first, last), strength, reliable});
    }
    return out;
}

std::optional<StructuralQuestions> structuralQuestions(const ImportSheet& sheet, const QList<int>& rows)
{
    // Each cell is indexed both ways, so structuralPairs can serve rows and columns. Formula cells
    // are left out, and a plain number may count as both label and points.
    QMap<int, QMap<int, QString>> rowLabels, columnLabels;
    QMap<int, QSet<int>> rowNumbers, columnNumbers;
    QMap<int, int> nameColumn;
    for (const int j : rows) {
        const SheetCells::Row cells = sheet.cells.value(j);
        for (auto it = cells.cbegin(); it != cells.cend(); ++it) {
            const int n = it.key();
            if (sheet.hasFormula(j, n))
                continue;
            const QString v = trimmedText(*it);
            if (passesLabelTest(v))
                if (const auto number = questionNumber(v)) {
                    rowLabels[j].insert(n, *number);
                    columnLabels[n].insert(j, *number);
                }
            // Larger numbers, such as the year 2024, are not taken as maximum points.
            if (const auto p = points(v); p && *p <= 1000) {
                rowNumbers[j].insert(n);
                columnNumbers[n].insert(j);
            }
            if (isLikelyName(v) && !maximumHeaders().contains(heading(v)))
                nameColumn[j] = nameColumn.contains(j) ? std::min(nameColumn[j], n) : n;
        }
    }
    QList<StructuralQuestions> candidates;
    for (const int k : rows) {
        if (!rowLabels.contains(k))
            continue;
        for (const int m : {k - 2, k - 1, k + 1, k + 2}) {
            if (!rowNumbers.contains(m))
                continue;
            // The leftmost likely name in either row, or the largest int when there is none, so
            // the test below then passes. With a name in column 2, a block starting in column 4 is
            // dropped as probable student data.
            const int g = std::min(nameColumn.value(k, std::numeric_limits<int>::max()),
                                   nameColumn.value(m, std::numeric_limits<int>::max()));
            const bool above = m < k;
            // Maxima above the labels earn 4 extra points, and only there is a plain 1, 2, 3
            // trusted as reliable.
            const auto found = structuralPairs(rowLabels[k], rowNumbers[m], above ? 4 : 0, above, [&](int a, int b) {
                return QuestionRanges{ImportRange::of(k, k, a, b), ImportRange::of(m, m, a, b)};
            });
            for (const StructuralQuestions& c : found)
                if (c.ranges.numbers.firstColumn <= g)
                    candidates.append(c);
        }
    }
    for (auto it = columnLabels.cbegin(); it != columnLabels.cend(); ++it) {
        const int k = it.key();
        // Columns are paired only with a direct neighbour, with a small preference for maxima to
        // the right. A purely numeric sequence is not reliable here.
        for (const int m : {k - 1, k + 1}) {
            if (!columnNumbers.contains(m))
                continue;
            candidates += structuralPairs(*it, columnNumbers[m], k < m ? 2 : 0, false, [&](int a, int b) {
                return QuestionRanges{ImportRange::of(a, b, k, k), ImportRange::of(a, b, m, m)};
            });
        }
    }
    if (candidates.isEmpty())
        return std::nullopt;
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const StructuralQuestions& a, const StructuralQuestions& b) { return a.strength > b.strength; });
    StructuralQuestions best = candidates.first();
    // Reliable also requires a clear lead: 60 against 55 is enough, 60 against 56 is not. On equal
    // strength the stable sort keeps the candidate found first, so rows go before columns.
    best.reliable = best.reliable && (candidates.size() == 1 || best.strength >= candidates[1].strength + 5);
    return best;
}

} // namespace zv::ExcelSupport
