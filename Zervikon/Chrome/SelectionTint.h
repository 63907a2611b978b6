#pragma once
// Text selection and caret of the workspace's own text fields in the step's tint.
#include <QColor>
#include <QPalette>

class QWidget;
class QPainter;
class QRectF;

namespace zv::SelectionTint {

// Selected text on the tint at 35 %; the other palette roles keep following the parent.
void apply(QWidget* textWidget, const QColor& tint);
// The palette `apply` gives the widget: only the selection roles are its own.
QPalette ownPalette(const QWidget& textWidget, const QColor& tint);
// The focus outline drawn over an edited field: `rect` stroked in `color`.
void strokeOutline(QPainter& painter, const QRectF& rect, double radius, double lineWidth, const QColor& color);

} // namespace zv::SelectionTint
