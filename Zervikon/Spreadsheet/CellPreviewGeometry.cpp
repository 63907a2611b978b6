/*
 * Converts between document points and 1-based cells by plain arithmetic on a fixed column width
 * and row height, and turns presses, drags and arrow keys into ranges. The free functions hold no
 * state; Picking does. A press opens a drag, further moves reshape it and a release hands over its
 * range, while an arrow key yields a range at once.
 */
#include "Zervikon/Spreadsheet/CellPreviewGeometry.h"

#include <algorithm>
#include <cmath>

namespace zv::CellPreview {

using ExcelSupport::ImportRange;

Span visibleSpan(double min, double max, double size, int count)
{
    // A negative count would give std::clamp a lower bound above its upper one, which is
    // undefined.
    count = std::max(count, 0);
    // With size 23, min 30 and max 70 give first 2 and end 5, so rows 2 to 4. A view past the last
    // row ends as an empty span at count + 1.
    const double first = std::clamp(std::floor(min / size) + 1, 1.0, double(count) + 1);
    const double end = std::min(std::ceil(max / size) + 1, double(count) + 1);
    return Span{int(first), int(std::max(first, end))};
}

QRectF cellRect(const Cell& cell)
{
    return QRectF((cell.column - 1) * columnWidth, (cell.row - 1) * rowHeight, columnWidth, rowHeight);
}

std::optional<Cell> cellAt(const QPointF& p, int rowCount, int columnCount, bool clamped)
{
    const double column = std::floor(p.x() / columnWidth) + 1;
    const double row = std::floor(p.y() / rowHeight) + 1;
    if (clamped) {
        if (rowCount < 1 || columnCount < 1)
            return Cell{};
        return Cell{int(std::min(std::max(row, 1.0), double(rowCount))), int(std::min(std::max(column, 1.0), double(columnCount)))};
    }
    // Compared as doubles before the conversion, so a far-off point cannot overflow int.
    if (row < 1 || row > rowCount || column < 1 || column > columnCount)
        return std::nullopt;
    return Cell{int(row), int(column)};
}

ImportRange spanning(const Cell& a, const Cell& b)
{
    return ImportRange::of(std::min(a.row, b.row), std::max(a.row, b.row), std::min(a.column, b.column),
                           std::max(a.column, b.column));
}

QRectF outlineRect(const ImportRange& range)
{
    const QRectF r = cellRect({range.firstRow, range.firstColumn}).united(cellRect({range.lastRow, range.lastColumn}));
    return r.adjusted(0.75, 0.75, -0.75, -0.75);
}

Cell moved(const Cell& cell, Arrow arrow, int rowCount, int columnCount)
{
    Cell out = cell;
    switch (arrow) {
    case Arrow::left: --out.column; break;
    case Arrow::right: ++out.column; break;
    case Arrow::down: ++out.row; break;
    case Arrow::up: --out.row; break;
    }
    out.row = std::min(std::max(out.row, 1), std::max(rowCount, 1));
    out.column = std::min(std::max(out.column, 1), std::max(columnCount, 1));
    return out;
}

double autoscrollStep(double position, double min, double max)
{
    // 30 points beyond the edge give a step of 10; 3 give 1, raised to 4, and 300 give 100, cut to
    // 42.
    if (position < min)
        return -std::min(std::max((min - position) / 3, 4.0), 42.0);
    if (position > max)
        return std::min(std::max((position - max) / 3, 4.0), 42.0);
    return 0;
}

QPointF originShowing(const QRectF& cell, const QRectF& bounds)
{
    // A cell that starts before the view sets the origin; otherwise the view moves just far enough
    // to show the cell's far edge. A cell ending at 306 in a view from 0 to 300 gives 6.
    const double x = cell.left() < bounds.left() ? cell.left() : std::max(bounds.left(), cell.right() - bounds.width());
    const double y = cell.top() < bounds.top() ? cell.top() : std::max(bounds.top(), cell.bottom() - bounds.height());
    return {x, y};
}

void Picking::press(const Cell& cell, bool shift)
{
    if (!(shift && anchor_))
        anchor_ = cell;
    dragTo(cell);
}

bool Picking::dragTo(const Cell& cell)
{
    if (!anchor_)
        return false;
    cursor_ = cell;
    const ImportRange range = spanning(*anchor_, cell);
    if (drag_ == range)
        return false;
    drag_ = range;
    return true;
}

std::optional<ImportRange> Picking::release(const Cell& cell)
{
    if (!drag_)
        return std::nullopt;
    // The release cell counts even if no move reported it. Anchor and cursor stay, so Shift can
    // extend from them later.
    dragTo(cell);
    const ImportRange range = *drag_;
    drag_.reset();
    return range;
}

ImportRange Picking::arrow(Arrow arrow, bool shift, const std::optional<ImportRange>& highlight, const Cell& firstVisible)
{
    const Cell start = cursor_ ? *cursor_ : highlight ? Cell{highlight->firstRow, highlight->firstColumn} : firstVisible;
    const Cell next = moved(start, arrow, rows_, columns_);
    // Without Shift the range is just the cell moved to. Shift with no anchor yet anchors at the
    // start, so a step down from row 1 covers rows 1 and 2.
    if (!(shift && anchor_))
        anchor_ = shift ? start : next;
    cursor_ = next;
    return spanning(*anchor_, next);
}

void Picking::reset()
{
    anchor_.reset();
    cursor_.reset();
    drag_.reset();
}

} // namespace zv::CellPreview
