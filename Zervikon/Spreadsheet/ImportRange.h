#pragma once
#include <QString>
#include <QStringView>

#include <optional>

namespace zv::ExcelSupport {

// Worksheet limits.
inline constexpr int maximumColumn = 16384;
inline constexpr int maximumRow = 1048576;

// 1-based column number -> letters (1 = A, 16,384 = XFD); "" outside 1...16,384.
QString columnName(int column);
// Leading upper-case letters -> 1-based column number; 0 when there are none or past XFD.
int columnIndex(QStringView letters);

struct CellPosition {
    int row = 0;
    int column = 0;
    friend bool operator==(const CellPosition&, const CellPosition&) = default;
};

// A closed rectangle of cells, 1-based rows and columns; first <= last always holds.
struct ImportRange {
    int firstRow = 1, lastRow = 1;
    int firstColumn = 1, lastColumn = 1;

    static ImportRange of(int rowFrom, int rowTo, int columnFrom, int columnTo);
    // An A1 cell or range ("B3", "$A$2 : A25", "C5:A1"); none when not valid.
    static std::optional<ImportRange> parse(QStringView text);
    // One A1 cell reference ("$B$12", "a1"); none when not valid.
    static std::optional<CellPosition> cell(QStringView text);

    // "B3" or "B3:D10"; upper-case letters, no "$".
    QString address() const;
    int rowCount() const { return lastRow - firstRow + 1; }
    int columnCount() const { return lastColumn - firstColumn + 1; }
    qint64 cellCount() const { return qint64(rowCount()) * columnCount(); }
    bool isSingleRow() const { return firstRow == lastRow; }
    bool isSingleColumn() const { return firstColumn == lastColumn; }
    bool contains(int row, int column) const
    {
        return row >= firstRow && row <= lastRow && column >= firstColumn && column <= lastColumn;
    }
    bool overlaps(const ImportRange& o) const
    {
        return firstRow <= o.lastRow && o.firstRow <= lastRow && firstColumn <= o.lastColumn && o.firstColumn <= lastColumn;
    }
    friend bool operator==(const ImportRange&, const ImportRange&) = default;
};

// Whether two range texts denote the same cells: both parse to equal ranges, or both are blank.
bool sameRange(QStringView a, QStringView b);

} // namespace zv::ExcelSupport
