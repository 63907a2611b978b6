#pragma once
// The ornaments of the sidebar rows of the assign and link steps: the link status dot and the
// rounded background of a selected row.
#include "Zervikon/ProjectWindow/LinkStatus.h"

#include <QColor>
#include <QRectF>

class QListView;
class QPainter;

namespace zv::SidebarRowPainting {

inline constexpr qreal rowInset = 8;
inline constexpr qreal cornerRadius = 7;
inline constexpr qreal dotSize = 8;

QColor statusColor(LinkStatus status);

// An 8-point dot centred in `rect`; a selected not-made dot gets a white ring inside its edge.
void paintDot(QPainter& painter, const QRectF& rect, LinkStatus status, bool selected);
// The rectangle of the dot at the trailing edge of `rect`, `trailing` points in.
QRectF dotRect(const QRectF& rect, qreal trailing);

// The row's background, inset 8 points left and right: the accent when selected, the accent at
// 22 % when in a batch, else nothing.
void paintBackground(QPainter& painter, const QRectF& row, const QColor& accent, bool selected, bool inBatch);

// A sidebar list whose delegate draws these rows: no selection or frame of its own, scrolled by
// pixel, never sideways, transparent on the sidebar's background. Drags start in the view's own
// mouse handling.
void prepareList(QListView& list);

} // namespace zv::SidebarRowPainting
