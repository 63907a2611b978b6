#pragma once
// Text selection and caret of the workspace's own text fields in the step's tint.
#include <QColor>

class QWidget;
class QPainter;
class QRectF;

namespace zv::SelectionTint {

// Selected text on the tint at 35 %; the other palette roles keep following the parent.
void apply(QWidget* textWidget, const QColor& tint);
// The focus outline drawn over an edited field: `rect` stroked in `color`.
void strokeOutline(QPainter& painter, const QRectF& rect, double radius, double lineWidth, const QColor& color);

} // namespace zv::SelectionTint
