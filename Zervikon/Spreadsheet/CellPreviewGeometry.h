#pragma once
// The worksheet preview grid's fixed metrics, the cells a rectangle shows, and the range picking of
// the grid (anchor, moving corner, drag range) as plain values.
#include "Zervikon/Spreadsheet/ImportRange.h"

#include <QPointF>
#include <QRectF>
#include <optional>

namespace zv::CellPreview {

inline constexpr double columnWidth = 102;
inline constexpr double rowHeight = 23;
inline constexpr double headingWidth = 49;
inline constexpr double headerHeight = 23;
inline constexpr double rowNumberWidth = 41;
inline constexpr double cellInset = 6;
inline constexpr int autoscrollIntervalMs = 33;

// A 1-based cell.
struct Cell {
    int row = 1;
    int column = 1;
    friend bool operator==(const Cell&, const Cell&) = default;
};

// Half-open run of row or column numbers.
struct Span {
    int first = 1;
    int end = 1;
    bool isEmpty() const { return end <= first; }
    int size() const { return end - first; }
};

// The rows (or columns) of `count` that meet the interval min ... max of document coordinates,
// with `size` per row (or column).
Span visibleSpan(double min, double max, double size, int count);
inline Span visibleRows(const QRectF& r, int rowCount) { return visibleSpan(r.top(), r.bottom(), rowHeight, rowCount); }
inline Span visibleColumns(const QRectF& r, int columnCount) { return visibleSpan(r.left(), r.right(), columnWidth, columnCount); }

QRectF cellRect(const Cell& cell);
// The cell under a document point: clamped to the sheet, or none outside it.
std::optional<Cell> cellAt(const QPointF& p, int rowCount, int columnCount, bool clamped);
// The rectangle spanned by two corners.
ExcelSupport::ImportRange spanning(const Cell& a, const Cell& b);
// The bounding rectangle of a range, inset for the 1.5-point outline.
QRectF outlineRect(const ExcelSupport::ImportRange& range);

enum class Arrow { left, right, down, up };
// One step in the arrow's direction, kept inside the sheet.
Cell moved(const Cell& cell, Arrow arrow, int rowCount, int columnCount);

// One autoscroll tick along one axis: a third of the distance beyond the edge, 4 ... 42 points.
double autoscrollStep(double position, double min, double max);
// The visible origin after bringing `cell` into view of `bounds` (both in document coordinates).
QPointF originShowing(const QRectF& cell, const QRectF& bounds);

// The range picking of the grid: anchor, moving corner and the range of a drag in progress.
class Picking {
public:
    Picking(int rowCount, int columnCount) : rows_(rowCount), columns_(columnCount) {}

    const std::optional<Cell>& anchor() const { return anchor_; }
    const std::optional<Cell>& cursor() const { return cursor_; }
    const std::optional<ExcelSupport::ImportRange>& dragRange() const { return drag_; }

    // A press on a cell: a new anchor unless Shift extends from the existing one; starts a drag.
    void press(const Cell& cell, bool shift);
    // Extends the drag to a cell; false when the range stayed the same.
    bool dragTo(const Cell& cell);
    // Ends the drag at a cell and gives the range to commit; none when no drag was under way.
    std::optional<ExcelSupport::ImportRange> release(const Cell& cell);
    // An arrow press: the range to commit. `highlight` is the picked field's range, `firstVisible`
    // the top-left visible cell.
    ExcelSupport::ImportRange arrow(Arrow arrow, bool shift, const std::optional<ExcelSupport::ImportRange>& highlight,
                                    const Cell& firstVisible);
    // A change of the picked field forgets everything.
    void reset();

private:
    int rows_;
    int columns_;
    std::optional<Cell> anchor_;
    std::optional<Cell> cursor_;
    std::optional<ExcelSupport::ImportRange> drag_;
};

} // namespace zv::CellPreview
