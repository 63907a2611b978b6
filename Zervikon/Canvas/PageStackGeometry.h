#pragma once
// The geometry of the page stack of the scan canvas, without a display: page frames in stack
// points (every page 600 wide, 8 around, 18 between pages), the page window around the visible
// pages, the dominant page, fit scales, magnification limits, focus rectangles, the snap back to
// page width after a pinch and the edge autoscroll step.
#include "Zervikon/Model/PageRef.h"

#include <QHash>
#include <QList>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace zv::PageStackGeometry {

inline constexpr qreal pageWidth = 600;
inline constexpr qreal margin = 8;
inline constexpr qreal gap = 18;
inline constexpr qreal stackWidth = pageWidth + 2 * margin;
inline constexpr qreal pageMargin = 16;     // added to a page's size in fit scales
inline constexpr qreal smallestViewport = 20;

struct Stack {
    QList<PageRef> pages;          // stacked, in order
    QHash<PageRef, QRectF> frames; // stack points
    QSizeF size{stackWidth, 0};

    std::optional<QRectF> frame(const PageRef& page) const;
    std::optional<QRectF> frame(qsizetype index) const;
};

// Stacks the pages in order: a repeated page keeps its first place; a page without a finite size
// above 0 is left out.
Stack build(const QList<PageRef>& pages, const QHash<PageRef, QSizeF>& sizes);

// The indices of pages whose frame meets `visible` (stack points) in a non-empty area.
QList<qsizetype> visibleIndices(const Stack& stack, const QRectF& visible);
// The visible pages with one page on either side, or the target page (index 0 when it is none or
// not stacked) with its neighbours; clamped to the pages. Empty without pages.
QList<qsizetype> pageWindow(const Stack& stack, const QList<qsizetype>& visible, const std::optional<PageRef>& target);
// Of the visible pages the one showing the most height; a tie keeps `current`, else the first.
std::optional<qsizetype> dominantPage(const Stack& stack, const QList<qsizetype>& visible, const QRectF& visibleRect,
                                      const std::optional<PageRef>& current);

qreal fitWidthScale(qreal clipWidth, const QRectF& pageFrame);
qreal fitHeightScale(qreal clipHeight, const QRectF& pageFrame);

struct Limits {
    qreal minimum = 0.2;
    qreal maximum = 1.6;
};
// The magnification limits for a fit-width scale; the current magnification always lies inside.
Limits limits(qreal current, qreal fitWidth);

// The stack rectangle to bring into view for a page: the union of the focus regions on stacked
// pages (unit page coordinates) when `useFocus`, else the page frame, grown by 8; the stack's
// bounds for a page without frame.
QRectF targetRect(const Stack& stack, const PageRef& page, bool useFocus, const QHash<PageRef, QList<QRectF>>& focusRegions);

// Whether the end of a pinch that went from `start` to `now` snaps to the fit width `fit`.
bool snapsAfterPinch(qreal start, qreal now, qreal fit);

// One edge autoscroll step in document points (negative: up), for a pointer `distanceFromTop`
// screen points below the top of a viewport `viewportHeight` screen points high at
// `magnification`; `towardEnd` scrolls down near the bottom edge. None outside the edge zone.
std::optional<qreal> autoscrollStep(bool towardEnd, qreal distanceFromTop, qreal viewportHeight, qreal magnification);

} // namespace zv::PageStackGeometry
