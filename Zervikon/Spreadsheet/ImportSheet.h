#pragma once
#include "Zervikon/Spreadsheet/SheetCells.h"

#include <QMap>
#include <QSet>
#include <QString>

namespace zv::ExcelSupport {

// One worksheet cell as written in the part.
struct Cell {
    QString text;      // the `v` text, or the `t` texts of an inline string
    QString type;      // the `t` attribute as written, "" when absent
    bool hasFormula = false;
    int style = 0;     // the `s` attribute, 0 when absent or not a number
    friend bool operator==(const Cell&, const Cell&) = default;
};

// A formula cell's key: row * 16,385 + column.
inline qint64 formulaKey(int row, int column) { return qint64(row) * 16385 + column; }

// One worksheet as the import sees it: non-empty cell texts by 1-based row, then column.
struct ImportSheet {
    QString id;
    QString title;
    int rowCount = 0;
    int columnCount = 0;
    SheetCells cells;
    QSet<qint64> formulaCells;

    static ImportSheet make(QString id, QString title, SheetCells cells, QSet<qint64> formulaCells);
    static ImportSheet make(QString id, QString title, const QMap<int, QMap<int, QString>>& cells, QSet<qint64> formulaCells)
    {
        return make(std::move(id), std::move(title), SheetCells::fromMap(cells), std::move(formulaCells));
    }
    QString value(int row, int column) const { return cells.value(row, column); }
    bool hasFormula(int row, int column) const { return formulaCells.contains(formulaKey(row, column)); }
};

} // namespace zv::ExcelSupport
