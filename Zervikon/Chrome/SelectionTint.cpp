/*
 * Sets a text widget's selection colours through a partial palette, and strokes an outline without
 * changing the caller's painter settings.
 */
#include "Zervikon/Chrome/SelectionTint.h"

#include <QPainter>
#include <QPalette>
#include <QWidget>

namespace zv::SelectionTint {

QPalette ownPalette(const QWidget& textWidget, const QColor& tint)
{
    QColor selection = tint;
    selection.setAlphaF(0.35);
    // Only these two roles are the widget's own: the others keep following its parent.
    QPalette own;
    // Cleared before the roles are set: setColor marks what it sets, and unmarked roles are
    // inherited.
    own.setResolveMask(0);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        own.setColor(group, QPalette::Highlight, selection);
        // Selected text keeps its normal colour, read from the widget's current palette.
        own.setColor(group, QPalette::HighlightedText, textWidget.palette().color(group, QPalette::Text));
    }
    return own;
}

void apply(QWidget* textWidget, const QColor& tint)
{
    if (textWidget)
        textWidget->setPalette(ownPalette(*textWidget, tint));
}

void strokeOutline(QPainter& painter, const QRectF& rect, double radius, double lineWidth, const QColor& color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(color, lineWidth));
    painter.drawRoundedRect(rect, radius, radius);
    painter.restore();
}

} // namespace zv::SelectionTint
