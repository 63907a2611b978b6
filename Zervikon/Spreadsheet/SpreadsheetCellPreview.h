#pragma once
// The worksheet preview grid of the range dialog: column letters across the top, row numbers down
// the left, cells of one fixed size, the fields' ranges tinted in the accent. While a field is being
// picked the grid is a range picker (drag, Shift-click, arrows with and without Shift). Only the
// visible cells are drawn, so a sheet of a million rows costs no more than its visible part.
#include "Zervikon/Spreadsheet/CellPreviewGeometry.h"
#include "Zervikon/Spreadsheet/ImportSheet.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QMap>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QTimer;

namespace zv {

// The inputs the dialog passes on every change.
struct SpreadsheetCellPreview {
    QColor accent;
    QMap<int, ExcelSupport::ImportRange> highlights; // by field number
    std::optional<int> selectionField;              // the field being picked
    std::function<void(const ExcelSupport::ImportRange&, int)> onSelect;
    std::function<void()> onEndSelection;
};

// The cells, in a scroll area whose viewport draws what is visible.
class SpreadsheetPreviewGrid final : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit SpreadsheetPreviewGrid(ExcelSupport::ImportSheet sheet, QWidget* parent = nullptr);
    ~SpreadsheetPreviewGrid() override;

    void apply(const SpreadsheetCellPreview& inputs);

    const ExcelSupport::ImportSheet& sheet() const { return sheet_; }
    const QFont& cellFont() const { return font_; }
    const QColor& accent() const { return accent_; }
    const QMap<int, ExcelSupport::ImportRange>& highlights() const { return highlights_; }
    const std::optional<int>& selectionField() const { return selectionField_; }
    const CellPreview::Picking& picking() const { return picking_; }
    // The range drawn as active: the drag, else the picked field's highlight.
    std::optional<ExcelSupport::ImportRange> activeRange() const;
    // The visible part of the sheet in document coordinates.
    QRectF bounds() const;
    CellPreview::Span visibleRows() const { return CellPreview::visibleRows(bounds(), sheet_.rowCount); }
    CellPreview::Span visibleColumns() const { return CellPreview::visibleColumns(bounds(), sheet_.columnCount); }
    // Where a cell lies in viewport coordinates.
    QRect viewportRect(const CellPreview::Cell& cell) const;
    bool isAutoscrolling() const { return scrollTimer_ != nullptr; }
    // One autoscroll tick for a pointer at `pointer` (viewport coordinates).
    void autoscroll(const QPointF& pointer, bool buttonDown);
    QString accessibleValue() const { return accessibleValue_; }
    // Repaints requested since the last call (a test reads whether an update redrew).
    int takeRepaintRequests();

Q_SIGNALS:
    void scrolled();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QPointF origin() const;
    QPointF documentPoint(const QPointF& viewportPoint) const { return viewportPoint + origin(); }
    void updateScrollRanges();
    void scrollTo(const QPointF& origin);
    void commit(const ExcelSupport::ImportRange& range);
    void stopAutoscroll();
    void continueAutoscroll();
    void redraw();
    void drawText(QPainter& p, const QString& text, const QRectF& rect, Qt::Alignment alignment, const QColor& ink) const;

    ExcelSupport::ImportSheet sheet_;
    QFont font_;
    QColor accent_;
    QMap<int, ExcelSupport::ImportRange> highlights_;
    std::optional<int> selectionField_;
    std::function<void(const ExcelSupport::ImportRange&, int)> onSelect_;
    std::function<void()> onEndSelection_;
    CellPreview::Picking picking_;
    QTimer* scrollTimer_ = nullptr;
    QString accessibleValue_;
    int repaintRequests_ = 0;
    friend class SpreadsheetPreviewPane;
};

// The heading strips around the grid.
class SpreadsheetPreviewPane final : public QWidget {
    Q_OBJECT
public:
    explicit SpreadsheetPreviewPane(ExcelSupport::ImportSheet sheet, QWidget* parent = nullptr);
    SpreadsheetPreviewGrid* grid() const { return grid_; }
    void apply(const SpreadsheetCellPreview& inputs) { grid_->apply(inputs); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    SpreadsheetPreviewGrid* grid_;
};

} // namespace zv
