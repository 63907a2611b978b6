/*
 * Stateless helpers that draw with the caller's painter, plus the set-up of the list they are
 * drawn in. The two paint functions save and restore the painter, so a delegate can mix them with
 * its own drawing. A rectangle from dotRect can go straight to paintDot, which centres a dot of
 * the same size in it.
 */
#include "Zervikon/Workflow/SidebarRowPainting.h"

#include "Zervikon/Model/WorkStep.h"

#include <QListView>
#include <QPainter>
#include <QPainterPath>

namespace zv::SidebarRowPainting {

QColor statusColor(LinkStatus status)
{
    switch (status) {
    case LinkStatus::linked: return QColor(52, 199, 89);
    case LinkStatus::notAttempted: return accentInk(WorkStep::linking);
    case LinkStatus::proposed: return QColor(255, 149, 0);
    case LinkStatus::unresolved: return QColor(255, 59, 48);
    }
    return {};
}

// With a right edge at 200, trailing 10 and the dot size of 8, the dot spans x 182 to 190; a
// vertical centre of 20 puts its top at 16.
QRectF dotRect(const QRectF& rect, qreal trailing)
{
    return QRectF(rect.right() - trailing - dotSize, rect.center().y() - dotSize / 2, dotSize, dotSize);
}

void paintDot(QPainter& painter, const QRectF& rect, LinkStatus status, bool selected)
{
    const QRectF dot(rect.center().x() - dotSize / 2, rect.center().y() - dotSize / 2, dotSize, dotSize);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(statusColor(status));
    painter.drawEllipse(dot);
    // The ring's path is pulled in by half its 1-point pen, so the stroke ends exactly at the
    // dot's edge instead of widening it.
    if (status == LinkStatus::notAttempted && selected) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Qt::white, 1));
        painter.drawEllipse(dot.adjusted(0.5, 0.5, -0.5, -0.5));
    }
    painter.restore();
}

void paintBackground(QPainter& painter, const QRectF& row, const QColor& accent, bool selected, bool inBatch)
{
    if (!selected && !inBatch)
        return;
    // Selection wins over batch membership: a row that is both gets the accent unchanged.
    QColor fill = accent;
    if (!selected)
        fill.setAlphaF(0.22);
    QPainterPath path;
    path.addRoundedRect(row.adjusted(rowInset, 0, -rowInset, 0), cornerRadius, cornerRadius);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, fill);
    painter.restore();
}

void prepareList(QListView& list)
{
    list.setSelectionMode(QAbstractItemView::NoSelection);
    list.setFrameShape(QFrame::NoFrame);
    list.setDragEnabled(false);
    // Without tracking, Qt reports mouse moves only while a button is held.
    list.setMouseTracking(true);
    list.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list.setAttribute(Qt::WA_MacShowFocusRect, false);
    // Both steps count for transparency: the base colour is cleared and the viewport stops filling
    // its own background.
    QPalette pal = list.palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    list.setPalette(pal);
    list.viewport()->setAutoFillBackground(false);
}

} // namespace zv::SidebarRowPainting
