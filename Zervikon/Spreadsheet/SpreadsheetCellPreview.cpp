/*
 * Draws a worksheet as a scrollable grid with row and column headings, and lets the user pick a
 * cell range for one import field at a time. The owner passes its state to apply; mouse and arrow
 * keys then feed picking_, and a finished range goes through commit, which stores it as the
 * field's highlight, announces it and calls onSelect_. Cells count from 1 and are laid out in
 * document coordinates, which the scroll bar values shift to the viewport. The pane draws its
 * headings from the grid's origin and visible spans, and repaints them on the scrolled signal.
 */
#include "Zervikon/Spreadsheet/SpreadsheetCellPreview.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCursor>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include <cmath>
#include <memory>
#include <vector>

namespace zv {

using CellPreview::Cell;
using ExcelSupport::ImportRange;
namespace M = CellPreview;

namespace {

// Scales the alpha the colour already has instead of replacing it, so calls stack: with an opaque
// text colour, separator gives 0.16 and the grid lines in paintEvent 0.16 * 0.38, about 0.06.
QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(c.alphaF() * alpha);
    return c;
}

QColor secondaryInk(const QPalette& p) { return withAlpha(p.color(QPalette::WindowText), 0.55); }
QColor separator(const QPalette& p) { return withAlpha(p.color(QPalette::WindowText), 0.16); }

// One visible cell to assistive technology: its letters and row as label, its text as value.
class CellAccessible final : public QAccessibleInterface {
public:
    CellAccessible(SpreadsheetPreviewGrid* grid, Cell cell) : grid_(grid), cell_(cell) {}
    bool isValid() const override { return grid_; }
    // A cell has no QObject through which Qt could find its element, which is why GridAccessible
    // registers the element and keeps its id.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return grid_ ? grid_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return grid_ ? QAccessible::queryAccessibleInterface(grid_) : nullptr; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        if (!grid_)
            return {};
        if (t == QAccessible::Name)
            return ExcelSupport::columnName(cell_.column) + QString::number(cell_.row);
        if (t == QAccessible::Value)
            return grid_->sheet().value(cell_.row, cell_.column);
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        if (!grid_)
            return {};
        // Only the part inside the viewport is reported, in screen coordinates, so a half-scrolled
        // cell does not reach over the headings.
        const QRect r = grid_->viewportRect(cell_).intersected(grid_->viewport()->rect());
        return QRect(grid_->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return QAccessible::Cell; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.readOnly = true;
        return s;
    }

private:
    // Turns null when the grid is destroyed, so an element that outlives it answers with empty
    // values instead of reaching into a dead widget.
    QPointer<SpreadsheetPreviewGrid> grid_;
    Cell cell_;
};

// The grid as a table of its visible cells; the cells are made on request.
class GridAccessible final : public QAccessibleWidget {
public:
    explicit GridAccessible(SpreadsheetPreviewGrid* grid) : QAccessibleWidget(grid, QAccessible::Table) {}
    ~GridAccessible() override { release(); }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return QStringLiteral("Werkbladvoorbeeld");
        if (t == QAccessible::Value)
            return grid()->accessibleValue();
        return QAccessibleWidget::text(t);
    }
    int childCount() const override
    {
        if (!grid()->window()->isVisible())
            return 0;
        return grid()->visibleRows().size() * grid()->visibleColumns().size();
    }
    QAccessibleInterface* child(int index) const override
    {
        const auto rows = grid()->visibleRows();
        const auto columns = grid()->visibleColumns();
        if (index < 0 || index >= childCount() || columns.size() <= 0)
            return nullptr;
        // Children are numbered row by row over the visible cells. With rows from 5 and four
        // columns from 2, index 6 gives row 5 + 1 = 6 and column 2 + 2 = 4.
        const Cell cell{rows.first + index / columns.size(), columns.first + index % columns.size()};
        // The column takes the low 16 bits and the row the bits above: row 3, column 2 gives 3 *
        // 65536 + 2 = 196610. Keys stay distinct as long as columns are below 65536.
        const quint64 key = (quint64(cell.row) << 16) | quint64(cell.column);
        for (const auto& [k, id] : cells_)
            if (k == key)
                return QAccessible::accessibleInterface(id);
        auto* made = new CellAccessible(const_cast<SpreadsheetPreviewGrid*>(grid()), cell);
        // Registering hands the element to Qt's accessibility cache, so release() removes it by id
        // and it must not be deleted directly.
        cells_.push_back({key, QAccessible::registerAccessibleInterface(made)});
        return made;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        // child(i) makes elements that do not exist yet, so this search, like the one in childAt,
        // can register an element for every visible cell.
        for (int i = 0, n = childCount(); i < n; ++i)
            if (this->child(i) == child)
                return i;
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        for (int i = 0, n = childCount(); i < n; ++i)
            if (child(i)->rect().contains(x, y))
                return child(i);
        return nullptr;
    }
    // Forgets the cell elements (the visible cells changed).
    void release() const
    {
        for (const auto& [k, id] : cells_)
            QAccessible::deleteAccessibleInterface(id);
        cells_.clear();
    }

private:
    const SpreadsheetPreviewGrid* grid() const { return static_cast<const SpreadsheetPreviewGrid*>(widget()); }
    // Mutable because child() is const in Qt's interface and yet has to remember what it made.
    mutable std::vector<std::pair<quint64, QAccessible::Id>> cells_;
};

// Qt asks with the class name of the object, and the exact match is what makes the static_cast
// valid. Renaming the class or its namespace means changing this string too; null leaves the
// object to other factories.
QAccessibleInterface* gridAccessibleFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("zv::SpreadsheetPreviewGrid") && object && object->isWidgetType())
        return new GridAccessible(static_cast<SpreadsheetPreviewGrid*>(object));
    return nullptr;
}

void releaseCellElements(SpreadsheetPreviewGrid* grid)
{
    // Without assistive technology there are no elements to drop, and the query below would create
    // an interface for nothing.
    if (!QAccessible::isActive())
        return;
    if (auto* a = dynamic_cast<GridAccessible*>(QAccessible::queryAccessibleInterface(grid)))
        a->release();
}

} // namespace

// picking_ takes its limits from sheet_ and not from the moved-from parameter, so sheet_ has to be
// declared before picking_ in the class.
SpreadsheetPreviewGrid::SpreadsheetPreviewGrid(ExcelSupport::ImportSheet sheet, QWidget* parent)
    : QAbstractScrollArea(parent), sheet_(std::move(sheet)), picking_(sheet_.rowCount, sheet_.columnCount)
{
    // A static initialiser runs once per process, so further grids do not install the factory
    // again.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(gridAccessibleFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    font_ = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Cell text is 11/13 of the application's font size, but at least 7 points: 13 gives 11, while
    // 8 would give 6.8 and becomes 7. A font sized in pixels reports -1 and also ends up at 7.
    font_.setPointSizeF(std::max(7.0, QFont().pointSizeF() * 11.0 / 13.0));
    font_.setWeight(QFont::Normal);
    accent_ = palette().color(QPalette::Highlight);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    horizontalScrollBar()->setSingleStep(int(M::columnWidth));
    verticalScrollBar()->setSingleStep(int(M::rowHeight));
    viewport()->setAutoFillBackground(false);
    // Promises Qt that paintEvent covers each exposed pixel, which it does by filling the dirty
    // area first. Dropping that fill would leave old pixels behind.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(QStringLiteral("Werkbladvoorbeeld"));
    updateScrollRanges();
}

SpreadsheetPreviewGrid::~SpreadsheetPreviewGrid()
{
    stopAutoscroll();
}

void SpreadsheetPreviewGrid::apply(const SpreadsheetCellPreview& inputs)
{
    const bool fieldUnchanged = selectionField_ == inputs.selectionField;
    // Compared before the members are overwritten below. New callbacks alone cause no repaint,
    // since they change nothing visible.
    if (!(fieldUnchanged && highlights_ == inputs.highlights && accent_ == inputs.accent))
        redraw();
    accent_ = inputs.accent;
    // Replaces the whole map, including ranges that commit added itself, so a picked range stays
    // visible only if the owner includes it in the highlights it passes next.
    highlights_ = inputs.highlights;
    selectionField_ = inputs.selectionField;
    onSelect_ = inputs.onSelect;
    onEndSelection_ = inputs.onEndSelection;
    // Applying the same field again, for instance from within onSelect_, must not reset the
    // picking state or stop an autoscroll in progress.
    if (fieldUnchanged)
        return;
    picking_.reset();
    stopAutoscroll();
    if (selectionField_) {
        viewport()->setCursor(Qt::CrossCursor);
        setFocusPolicy(Qt::StrongFocus);
        const int field = *selectionField_;
        // Focus is taken once control is back in the event loop. The field may have changed or
        // been cleared by then, hence the second test; with `this` as context the call is dropped
        // if the grid is destroyed first.
        QTimer::singleShot(0, this, [this, field] {
            if (selectionField_ == field)
                setFocus(Qt::OtherFocusReason);
        });
    } else {
        viewport()->unsetCursor();
        setFocusPolicy(Qt::NoFocus);
    }
}

std::optional<ImportRange> SpreadsheetPreviewGrid::activeRange() const
{
    // A drag in progress takes precedence over the field's stored highlight, so the old range is
    // not drawn while a new one is being made.
    if (picking_.dragRange())
        return picking_.dragRange();
    if (selectionField_) {
        const auto it = highlights_.constFind(*selectionField_);
        if (it != highlights_.constEnd())
            return *it;
    }
    return std::nullopt;
}

QPointF SpreadsheetPreviewGrid::origin() const
{
    // The document point shown at the viewport's top left corner; adding it to a viewport position
    // gives a document position.
    return QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

QRectF SpreadsheetPreviewGrid::bounds() const
{
    return QRectF(origin(), QSizeF(viewport()->size()));
}

QRect SpreadsheetPreviewGrid::viewportRect(const Cell& cell) const
{
    // toAlignedRect rounds outwards, so the result covers the whole cell even when its edges are
    // fractional.
    return M::cellRect(cell).translated(-origin()).toAlignedRect();
}

// Returns the number of redraw() calls since the previous call and starts counting from zero
// again.
int SpreadsheetPreviewGrid::takeRepaintRequests()
{
    return std::exchange(repaintRequests_, 0);
}

void SpreadsheetPreviewGrid::redraw()
{
    ++repaintRequests_;
    viewport()->update();
}

void SpreadsheetPreviewGrid::updateScrollRanges()
{
    const QSize view = viewport()->size();
    const double width = sheet_.columnCount * M::columnWidth;
    const double height = sheet_.rowCount * M::rowHeight;
    // The range is what does not fit: a document 900 wide in a view of 400 scrolls from 0 to 500.
    // ceil keeps a last partial pixel reachable, and a document that fits gets the range 0 to 0.
    horizontalScrollBar()->setRange(0, std::max(0, int(std::ceil(width)) - view.width()));
    horizontalScrollBar()->setPageStep(std::max(1, view.width()));
    verticalScrollBar()->setRange(0, std::max(0, int(std::ceil(height)) - view.height()));
    verticalScrollBar()->setPageStep(std::max(1, view.height()));
}

void SpreadsheetPreviewGrid::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollRanges();
}

void SpreadsheetPreviewGrid::scrollContentsBy(int, int)
{
    // The elements stand for the cells visible before the scroll, so they are dropped and made
    // anew on request.
    releaseCellElements(this);
    redraw();
    Q_EMIT scrolled();
}

void SpreadsheetPreviewGrid::scrollTo(const QPointF& o)
{
    // A scroll bar limits the value to its range, so callers may pass an origin beyond the edges,
    // as autoscroll does.
    horizontalScrollBar()->setValue(int(std::round(o.x())));
    verticalScrollBar()->setValue(int(std::round(o.y())));
}

void SpreadsheetPreviewGrid::drawText(QPainter& p, const QString& text, const QRectF& rect, Qt::Alignment alignment,
                                      const QColor& ink) const
{
    if (text.isEmpty())
        return;
    // Widths are measured with font_, so the painter must already carry the same font, or the
    // shortened text would not fit the box. The pane sets cellFont() for this reason before it
    // draws headings through this method.
    const QFontMetricsF metrics(font_);
    const double h = std::ceil(metrics.ascent() + metrics.descent() + metrics.leading());
    // A box one line high, centred in rect: for a rect 20 high and a line of 14 it runs from 3 to
    // 17.
    const QRectF box(rect.left(), rect.center().y() - h / 2, rect.width(), h);
    QString line = text;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    p.setPen(ink);
    p.drawText(box, int(alignment | Qt::AlignVCenter) | Qt::TextSingleLine,
               metrics.elidedText(line, Qt::ElideRight, box.width()));
}

void SpreadsheetPreviewGrid::paintEvent(QPaintEvent* event)
{
    QPainter p(viewport());
    const QPointF o = origin();
    // From here on everything is drawn in document coordinates, and the exposed area is shifted
    // the same way so that only the rows and columns it touches are visited.
    p.translate(-o);
    const QRectF dirty = QRectF(event->rect()).translated(o);
    const QPalette& pal = palette();
    p.fillRect(dirty, pal.color(QPalette::Base));
    const M::Span rows = M::visibleRows(dirty, sheet_.rowCount);
    const M::Span columns = M::visibleColumns(dirty, sheet_.columnCount);

    // Highlights of the other fields. The selected field's own is left out because activeRange()
    // supplies it, or the drag that replaces it.
    QList<ImportRange> others;
    for (auto it = highlights_.constBegin(); it != highlights_.constEnd(); ++it)
        if (!selectionField_ || it.key() != *selectionField_)
            others.append(*it);
    const std::optional<ImportRange> active = activeRange();

    const QColor band = pal.color(QPalette::AlternateBase);
    const QColor activeFill = withAlpha(accent_, 0.3);
    const QColor otherFill = withAlpha(accent_, 0.17);
    const QColor lines = withAlpha(separator(pal), 0.38);
    const QColor ink = pal.color(QPalette::Text);
    p.setFont(font_);
    for (int r = rows.first; r < rows.end; ++r) {
        // Even rows are banded. Row numbers start at 1, so the top of row r is (r - 1) row heights
        // down.
        if (r % 2 == 0)
            p.fillRect(QRectF(dirty.left(), (r - 1) * M::rowHeight, dirty.width(), M::rowHeight), band);
        for (int c = columns.first; c < columns.end; ++c) {
            const QRectF cell = M::cellRect({r, c});
            // A cell gets one fill at most, the active one first, so overlapping highlights of
            // other fields do not add up to a darker colour. Lines and text follow, as they have
            // to lie on top of the fills.
            if (active && active->contains(r, c))
                p.fillRect(cell, activeFill);
            else if (std::any_of(others.cbegin(), others.cend(), [&](const ImportRange& o) { return o.contains(r, c); }))
                p.fillRect(cell, otherFill);
            p.fillRect(QRectF(cell.right() - 0.5, cell.top(), 0.5, M::rowHeight), lines);
            p.fillRect(QRectF(cell.left(), cell.bottom() - 0.5, M::columnWidth, 0.5), lines);
            drawText(p, sheet_.value(r, c), cell.adjusted(M::cellInset, 0, -M::cellInset, 0), Qt::AlignLeft, ink);
        }
    }
    // Drawn after the loop, otherwise the fills of neighbouring cells would cover parts of the
    // outline.
    if (active) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(accent_, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRect(M::outlineRect(*active));
    }
}

void SpreadsheetPreviewGrid::mousePressEvent(QMouseEvent* event)
{
    // With false as last argument cellAt may return no cell; the press then goes to the base
    // class, as it does without a selected field or with another button.
    const auto cell = selectionField_ && event->button() == Qt::LeftButton
        ? M::cellAt(documentPoint(event->position()), sheet_.rowCount, sheet_.columnCount, false)
        : std::nullopt;
    if (!cell) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    picking_.press(*cell, event->modifiers().testFlag(Qt::ShiftModifier));
    redraw();
    event->accept();
}

void SpreadsheetPreviewGrid::mouseMoveEvent(QMouseEvent* event)
{
    if (!picking_.dragRange()) {
        QAbstractScrollArea::mouseMoveEvent(event);
        return;
    }
    const QPointF pos = event->position();
    // The argument true asks for a cell even when the pointer is outside the grid, and the result
    // is dereferenced unchecked. That relies on a drag having begun with a press on a real cell,
    // so that the sheet is not empty.
    if (picking_.dragTo(*M::cellAt(documentPoint(pos), sheet_.rowCount, sheet_.columnCount, true)))
        redraw();
    if (QRectF(viewport()->rect()).contains(pos)) {
        stopAutoscroll();
    } else if (!scrollTimer_) {
        // A pointer held still outside the viewport sends no move events, so a timer keeps the
        // scrolling going. The null test above keeps it to one timer, however many moves arrive
        // outside.
        scrollTimer_ = new QTimer(this);
        scrollTimer_->setInterval(M::autoscrollIntervalMs);
        connect(scrollTimer_, &QTimer::timeout, this, &SpreadsheetPreviewGrid::continueAutoscroll);
        scrollTimer_->start();
    }
    event->accept();
}

void SpreadsheetPreviewGrid::mouseReleaseEvent(QMouseEvent* event)
{
    stopAutoscroll();
    event->accept();
    if (!picking_.dragRange())
        return;
    const auto range = picking_.release(*M::cellAt(documentPoint(event->position()), sheet_.rowCount, sheet_.columnCount, true));
    if (range)
        commit(*range);
    // Also needed when release() gives no range, to remove the drag's last drawing.
    redraw();
}

void SpreadsheetPreviewGrid::stopAutoscroll()
{
    if (!scrollTimer_)
        return;
    scrollTimer_->stop();
    // autoscroll can stop the timer from within the timer's own timeout signal, where deleting the
    // sender at once would be invalid. The cleared pointer makes repeated calls harmless and lets
    // the next drag create a new timer.
    scrollTimer_->deleteLater();
    scrollTimer_ = nullptr;
}

void SpreadsheetPreviewGrid::continueAutoscroll()
{
    // There is no mouse event to read here, so the pointer and the button are polled. If the
    // button is no longer down, autoscroll ends the timer.
    autoscroll(viewport()->mapFromGlobal(QCursor::pos()), QGuiApplication::mouseButtons().testFlag(Qt::LeftButton));
}

void SpreadsheetPreviewGrid::autoscroll(const QPointF& pointer, bool buttonDown)
{
    if (!picking_.dragRange() || !window()->isVisible() || !buttonDown) {
        stopAutoscroll();
        return;
    }
    const QRectF view(viewport()->rect());
    if (view.contains(pointer)) {
        stopAutoscroll();
        return;
    }
    const double dx = M::autoscrollStep(pointer.x(), view.left(), view.right());
    const double dy = M::autoscrollStep(pointer.y(), view.top(), view.bottom());
    scrollTo(origin() + QPointF(dx, dy));
    // The range grows to the cell at the edge of the view, not to the one under the far pointer.
    // In a view 300 wide a pointer at x = 340 becomes 299.5, half a pixel inside. std::max covers
    // an empty viewport, where the upper limit would fall below the lower one and std::clamp would
    // be undefined.
    const QPointF limited(std::clamp(pointer.x(), view.left(), std::max(view.left(), view.right() - 0.5)),
                          std::clamp(pointer.y(), view.top(), std::max(view.top(), view.bottom() - 0.5)));
    if (picking_.dragTo(*M::cellAt(documentPoint(limited), sheet_.rowCount, sheet_.columnCount, true)))
        redraw();
}

void SpreadsheetPreviewGrid::commit(const ImportRange& range)
{
    if (!selectionField_)
        return;
    // Copied because the callback at the end may lead to apply, which can change or clear
    // selectionField_.
    const int field = *selectionField_;
    // Stored before onSelect_ runs, so the grid already shows the range even if the owner does not
    // call apply in response.
    highlights_.insert(field, range);
    accessibleValue_ = range.address();
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent change(this, accessibleValue_);
        QAccessible::updateAccessibility(&change);
    }
    redraw();
    if (onSelect_) {
        // The callback may call apply, which assigns a new onSelect_; running a copy keeps the
        // function alive until it returns.
        const auto callback = onSelect_;
        callback(range, field);
    }
}

void SpreadsheetPreviewGrid::keyPressEvent(QKeyEvent* event)
{
    if (!selectionField_ || event->modifiers().testFlag(Qt::ControlModifier)) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    std::optional<M::Arrow> arrow;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        event->accept();
        if (onEndSelection_) {
            // Enter and Escape end the selection alike, and neither takes back a committed range.
            // The copy serves the same purpose as in commit.
            const auto callback = onEndSelection_;
            callback();
        }
        return;
    case Qt::Key_Left: arrow = M::Arrow::left; break;
    case Qt::Key_Right: arrow = M::Arrow::right; break;
    case Qt::Key_Down: arrow = M::Arrow::down; break;
    case Qt::Key_Up: arrow = M::Arrow::up; break;
    default: QAbstractScrollArea::keyPressEvent(event); return;
    }
    event->accept();
    // The key counts as handled even on an empty sheet, but there is no cell to move to.
    if (sheet_.rowCount < 1 || sheet_.columnCount < 1)
        return;
    const auto it = highlights_.constFind(*selectionField_);
    const std::optional<ImportRange> highlight = it != highlights_.constEnd() ? std::optional(*it) : std::nullopt;
    const M::Span rows = visibleRows(), columns = visibleColumns();
    // Where the selection can start when the field has no range yet. The minimum keeps it on an
    // existing cell if a visible span begins beyond the last row or column.
    const Cell firstVisible{std::min(rows.first, sheet_.rowCount), std::min(columns.first, sheet_.columnCount)};
    const ImportRange range = picking_.arrow(*arrow, event->modifiers().testFlag(Qt::ShiftModifier), highlight, firstVisible);
    // Read before commit, whose callback may call apply with another field and so reset picking_.
    const Cell cursor = *picking_.cursor();
    commit(range);
    scrollTo(M::originShowing(M::cellRect(cursor), bounds()));
}

void SpreadsheetPreviewGrid::hideEvent(QHideEvent* event)
{
    // A hidden grid must not go on scrolling from the timer.
    stopAutoscroll();
    QAbstractScrollArea::hideEvent(event);
}

void SpreadsheetPreviewGrid::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
        redraw();
    QAbstractScrollArea::changeEvent(event);
}

SpreadsheetPreviewPane::SpreadsheetPreviewPane(ExcelSupport::ImportSheet sheet, QWidget* parent)
    : QWidget(parent), grid_(new SpreadsheetPreviewGrid(std::move(sheet), this))
{
    // The grid repaints itself when scrolled; the pane only has to refresh its two heading strips,
    // the column names on top and the row numbers at the left.
    connect(grid_, &SpreadsheetPreviewGrid::scrolled, this, [this] {
        update(QRect(0, 0, width(), int(M::headerHeight)));
        update(QRect(0, int(M::headerHeight), int(M::headingWidth), std::max(height() - int(M::headerHeight), 0)));
    });
}

void SpreadsheetPreviewPane::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The grid sits below and to the right of the headings. A pane smaller than those gives it a
    // size of zero, not a negative one.
    grid_->setGeometry(int(M::headingWidth), int(M::headerHeight), std::max(width() - int(M::headingWidth), 0),
                       std::max(height() - int(M::headerHeight), 0));
    update();
}

void SpreadsheetPreviewPane::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    const QPalette& pal = palette();
    p.fillRect(rect(), pal.color(QPalette::Button));
    p.setFont(grid_->cellFont());
    const QPointF o = grid_->origin();
    const QSize g = grid_->size();
    const QColor ink = secondaryInk(pal);
    const QRectF columnStrip(M::headingWidth, 0, g.width(), M::headerHeight);
    if (QRectF(event->rect()).intersects(columnStrip)) {
        p.save();
        // The first and last visible columns may be partly scrolled out, and the clip keeps their
        // names off the corner. The restore lifts it again, as the row strip and the separators
        // lie outside it.
        p.setClipRect(columnStrip);
        const M::Span columns = grid_->visibleColumns();
        for (int c = columns.first; c < columns.end; ++c)
            grid_->drawText(p, ExcelSupport::columnName(c),
                            QRectF(M::headingWidth + (c - 1) * M::columnWidth - o.x(), 0, M::columnWidth, M::headerHeight),
                            Qt::AlignHCenter, ink);
        p.restore();
    }
    const QRectF rowStrip(0, M::headerHeight, M::headingWidth, g.height());
    if (QRectF(event->rect()).intersects(rowStrip)) {
        p.save();
        p.setClipRect(rowStrip);
        const M::Span rows = grid_->visibleRows();
        for (int r = rows.first; r < rows.end; ++r)
            grid_->drawText(p, QString::number(r),
                            QRectF(0, M::headerHeight + (r - 1) * M::rowHeight - o.y(), M::rowNumberWidth, M::rowHeight),
                            Qt::AlignRight, ink);
        p.restore();
    }
    // The separators take the last pixel of each heading strip, just before the grid begins, and
    // are drawn last so that no heading text covers them.
    p.fillRect(QRectF(0, M::headerHeight - 1, width(), 1), separator(pal));
    p.fillRect(QRectF(M::headingWidth - 1, 0, 1, height()), separator(pal));
}

} // namespace zv
