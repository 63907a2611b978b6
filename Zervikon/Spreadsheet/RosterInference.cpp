/*
 * Finds where names stand in a sheet, either next to a header cell that is already known or, in
 * fallbackNames, without one. The functions only read what they are given and share no state; a
 * nullopt means that nothing fitting was found. The searches along a row and without a header
 * accept likely names that are no formula, whereas the block below a header takes every text with
 * a letter until a row ends it.
 */
#include "Zervikon/Spreadsheet/RosterInference.h"

#include "Zervikon/Spreadsheet/CellText.h"
#include "Zervikon/Spreadsheet/HeaderVocabulary.h"
#include "Zervikon/Spreadsheet/ImportValues.h"

#include <QMap>

#include <algorithm>

namespace zv::ExcelSupport {

// A merged cell outranks every unmerged one, since an unmerged one reaches at most 20 + 30 = 50
// and a merged one starts at 202. A styled header merged over 3 cells with 12 styled cells below
// it gets 20 + 203 + 12 = 235.
int summaryHeaderRank(int row, int column, const Cell& cell, const QList<ImportRange>& merges,
                      const QList<Cell>& studentCells)
{
    qint64 area = 1;
    bool merged = false;
    for (const ImportRange& m : merges) {
        if (!m.contains(row, column))
            continue;
        // Where several merges hold the cell, the largest counts.
        area = merged ? std::max(area, m.cellCount()) : m.cellCount();
        merged = true;
    }
    const auto styled = std::count_if(studentCells.cbegin(), studentCells.cend(), [](const Cell& c) { return c.style > 0; });
    int rank = cell.style > 0 ? 20 : 0;
    if (area > 1)
        rank += 200 + int(std::min<qint64>(area, 32));
    return rank + int(std::min<qsizetype>(styled, 30));
}

std::optional<ImportRange> inferredNames(const ImportSheet& sheet, int after, int firstColumn, int lastColumn)
{
    std::optional<int> first, last;
    for (auto row = sheet.cells.upperBound(after); row != sheet.cells.cend(); ++row) {
        QStringList parts;
        for (int c = firstColumn; c <= lastColumn; ++c) {
            const QString t = trimmedText(row->value(c));
            if (!t.isEmpty())
                parts << t;
        }
        const QString text = trimmedText(parts.join(u' '));
        const QString h = heading(text);
        // Such a row above the first name is passed over, but below a name it closes the block.
        if (isStatisticsHeading(h) || footerHeadings().contains(h)) {
            if (!first)
                continue;
            break;
        }
        if (!first && maximumHeaders().contains(h))
            continue;
        // A second name header starts another table. Met before any name, it leaves the result
        // empty.
        if (nameHeaders().contains(h) || firstNameHeaders().contains(h))
            break;
        // Blank rows do not end the block: names in rows 5, 6 and 8 give rows 5 to 8. Blank rows
        // after the last name stay out, because only a name moves the end.
        if (text.isEmpty())
            continue;
        if (hasLetter(text)) {
            if (!first)
                first = row.key();
            last = row.key();
            continue;
        }
        if (!first)
            continue;
        break;
    }
    if (!first)
        return std::nullopt;
    return ImportRange::of(*first, *last, firstColumn, lastColumn);
}

std::optional<ImportRange> inferredHorizontalNames(const ImportSheet& sheet, int row, int after)
{
    const int start = after + 1;
    if (start > sheet.columnCount)
        return std::nullopt;
    // An end before the start stands for an empty run.
    int end = start - 1;
    for (int c = start; c <= sheet.columnCount; ++c) {
        if (!isLikelyName(trimmedText(sheet.value(row, c))) || sheet.hasFormula(row, c))
            break;
        end = c;
    }
    if (end < start)
        return std::nullopt;
    return ImportRange::of(row, row, start, end);
}

std::optional<FallbackNames> fallbackNames(const ImportSheet& sheet, const std::optional<QuestionRanges>& questions)
{
    // The question block counts as horizontal when labels and maxima are single rows over the same
    // columns, more than one. Names are then sought only below both rows and left of the block:
    // with labels in D2:H2 and maxima in D3:H3, from row 4 on and in columns 1 to 3.
    const bool horizontal = questions && questions->numbers.isSingleRow() && questions->maximums.isSingleRow() &&
                            questions->numbers.firstColumn == questions->maximums.firstColumn &&
                            questions->numbers.lastColumn == questions->maximums.lastColumn &&
                            questions->numbers.columnCount() > 1;
    const int firstRow = horizontal ? std::max(questions->numbers.firstRow, questions->maximums.firstRow) + 1 : 1;
    const int columnLimit = horizontal ? questions->numbers.firstColumn - 1 : sheet.columnCount;
    if (columnLimit < 1)
        return std::nullopt;
    QMap<int, QList<int>> rowsByColumn;
    for (auto row = sheet.cells.lowerBound(firstRow); row != sheet.cells.cend(); ++row)
        for (auto cell = row->cbegin(); cell != row->cend() && cell.key() <= columnLimit; ++cell)
            if (!sheet.hasFormula(row.key(), cell.key()) && isLikelyName(*cell))
                rowsByColumn[cell.key()].append(row.key());
    struct Candidate {
        ImportRange range;
        int count = 0;
        int withIDs = 0;
    };
    QList<Candidate> candidates;
    for (auto it = rowsByColumn.cbegin(); it != rowsByColumn.cend(); ++it) {
        const QList<int>& rows = *it;
        if (rows.size() < 2)
            continue;
        const int first = rows.first(), last = rows.last();
        // At most one row in the span may lack a name. Rows 4, 5 and 7 pass (3 names, difference
        // 3); rows 4, 5 and 8 do not (3 is less than 4).
        if (rows.size() < last - first)
            continue;
        int withIDs = 0;
        for (const int r : rows) {
            const auto& cells = sheet.cells[r];
            for (auto c = cells.cbegin(); c != cells.cend() && c.key() < it.key(); ++c)
                if (!sheet.hasFormula(r, c.key()) && points(*c)) {
                    ++withIDs;
                    // One number to the left is enough, so each row counts once.
                    break;
                }
        }
        candidates.append({ImportRange::of(first, last, it.key(), it.key()), int(rows.size()), withIDs});
    }
    if (candidates.isEmpty())
        return std::nullopt;
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        if (a.count != b.count)
            return a.count > b.count;
        if (a.withIDs != b.withIDs)
            return a.withIDs > b.withIDs;
        return a.range.firstColumn < b.range.firstColumn;
    });
    const Candidate& best = candidates.first();
    const bool rival = std::any_of(candidates.cbegin() + 1, candidates.cend(), [&](const Candidate& c) {
        // A column that comes within one of the best on both counts makes the choice doubtful, as
        // with a first-name column beside a surname column of equal length.
        return c.count + 1 >= best.count && c.withIDs + 1 >= best.withIDs;
    });
    // At least half of the names need a number to their left.
    const bool reliable = horizontal && !rival && best.count <= 2 * best.withIDs;
    return FallbackNames{best.range, reliable};
}

} // namespace zv::ExcelSupport
