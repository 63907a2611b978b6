#pragma once
// The app's symbol images (own SVGs in the resources), drawn in one colour.
#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

class QPainter;
class QRectF;

namespace zv::Symbols {

// A symbol name ("checkmark.circle") as a resource path; empty when the app has no such symbol.
QString resourcePath(const QString& name);
// The symbol at `size` (device-independent pixels) in `color`.
QPixmap pixmap(const QString& name, int size, const QColor& color, qreal devicePixelRatio = 1);
// Draws the symbol fitted into `rect`, keeping its aspect ratio.
void draw(QPainter& painter, const QString& name, const QRectF& rect, const QColor& color);
QIcon icon(const QString& name, const QColor& color);
// The application icon.
QIcon appIcon();

} // namespace zv::Symbols
