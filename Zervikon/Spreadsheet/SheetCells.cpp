/*
 * Fills the compact table from loose cells and turns it back into nested maps. The builder gathers
 * positions and pooled texts in add, and take sorts them when needed, settles repeated positions
 * and writes the arrays that the views read.
 */
#include "Zervikon/Spreadsheet/SheetCells.h"

namespace zv::ExcelSupport {

void SheetCells::Builder::add(int row, int column, const QString& text)
{
    if (text.isEmpty())
        return;
    auto known = known_.constFind(text);
    if (known == known_.constEnd()) {
        known = known_.insert(text, qint32(texts_.size()));
        texts_.append(text);
    }
    // Cells that arrive in reading order keep the flag, which spares take the sort.
    if (!placed_.isEmpty()) {
        const Placed& last = placed_.last();
        if (row < last.row || (row == last.row && column <= last.column))
            sorted_ = false;
    }
    placed_.append({row, column, *known});
}

SheetCells SheetCells::Builder::take()
{
    // The lookup goes together with texts_ below: its indexes would be wrong for the new pool when
    // the builder is used again.
    known_ = {};
    if (!sorted_) {
        // Stable, so that of two cells at one position the later stays last.
        std::stable_sort(placed_.begin(), placed_.end(), [](const Placed& a, const Placed& b) {
            return a.row != b.row ? a.row < b.row : a.column < b.column;
        });
    }
    SheetCells out;
    out.columns_.reserve(placed_.size());
    out.textIndices_.reserve(placed_.size());
    for (qsizetype i = 0; i < placed_.size(); ++i) {
        const Placed& p = placed_.at(i);
        if (i + 1 < placed_.size() && placed_.at(i + 1).row == p.row && placed_.at(i + 1).column == p.column)
            continue; // a later cell at the same position wins
        // A row is entered at its first kept cell, so no row without cells arises. Cells (2,3),
        // (2,3) and (4,1) give rows 2 and 4 starting at 0 and 1, with columns 3 and 1.
        if (out.rows_.isEmpty() || out.rows_.last().row != p.row)
            out.rows_.append({p.row, out.columns_.size()});
        out.columns_.append(p.column);
        out.textIndices_.append(p.text);
        out.lastColumn_ = std::max(out.lastColumn_, p.column);
    }
    placed_ = {};
    out.texts_ = std::move(texts_);
    texts_ = {};
    out.rows_.squeeze();
    out.texts_.squeeze();
    return out;
}

SheetCells SheetCells::fromMap(const QMap<int, QMap<int, QString>>& cells)
{
    Builder b;
    for (auto row = cells.cbegin(); row != cells.cend(); ++row)
        for (auto cell = row->cbegin(); cell != row->cend(); ++cell)
            b.add(row.key(), cell.key(), *cell);
    return b.take();
}

QMap<int, QString> SheetCells::Row::toMap() const
{
    QMap<int, QString> out;
    // Keys come in ascending order, so the end is the right hint and each insertion is cheap.
    for (auto it = cbegin(); it != cend(); ++it)
        out.insert(out.cend(), it.key(), it.value());
    return out;
}

QMap<int, QMap<int, QString>> SheetCells::toMap() const
{
    QMap<int, QMap<int, QString>> out;
    for (auto it = cbegin(); it != cend(); ++it)
        out.insert(out.cend(), it.key(), it.value().toMap());
    return out;
}

} // namespace zv::ExcelSupport
