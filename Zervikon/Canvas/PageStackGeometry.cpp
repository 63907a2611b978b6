/*
 * Computes where pages lie in a vertical stack and what a view should show of them, as plain
 * functions without state. build() makes the Stack that the page lookups work on: visibleIndices()
 * yields page indices in ascending order, and pageWindow() and dominantPage() take that list. The
 * zoom and autoscroll functions need only numbers, with scales given as screen points per stack
 * point.
 */
#include "Zervikon/Canvas/PageStackGeometry.h"

#include <cmath>

namespace zv::PageStackGeometry {

std::optional<QRectF> Stack::frame(const PageRef& page) const
{
    const auto it = frames.constFind(page);
    return it == frames.constEnd() ? std::nullopt : std::optional(*it);
}

std::optional<QRectF> Stack::frame(qsizetype index) const
{
    if (index < 0 || index >= pages.size())
        return std::nullopt;
    return frame(pages[index]);
}

Stack build(const QList<PageRef>& pages, const QHash<PageRef, QSizeF>& sizes)
{
    Stack stack;
    qreal y = margin;
    for (const PageRef& page : pages) {
        if (stack.frames.contains(page))
            continue;
        const auto it = sizes.constFind(page);
        if (it == sizes.constEnd())
            continue;
        const qreal w = it->width(), h = it->height();
        if (!std::isfinite(w) || !std::isfinite(h) || !(w > 0) || !(h > 0))
            continue;
        // Scales the height with the width: a 300 by 400 page becomes 600 by 800, so the first one
        // spans y 8 to 808 and the next starts at 826.
        const QRectF frame(margin, y, pageWidth, h * pageWidth / w);
        stack.frames.insert(page, frame);
        stack.pages.append(page);
        y += frame.height() + gap;
    }
    // y stands one gap past the last page, so that gap is swapped for the bottom margin: one page
    // 800 high gives 826 - 18 + 8 = 816.
    stack.size = QSizeF(stackWidth, std::max<qreal>(0, y - gap + margin));
    if (stack.pages.isEmpty())
        stack.size.setHeight(0);
    return stack;
}

QList<qsizetype> visibleIndices(const Stack& stack, const QRectF& visible)
{
    QList<qsizetype> result;
    for (qsizetype i = 0; i < stack.pages.size(); ++i) {
        // A page that only touches the rectangle's edge meets it in an empty area and does not
        // count, so a view lying within a gap has no visible pages.
        const QRectF meet = stack.frames.value(stack.pages[i]).intersected(visible);
        if (!meet.isEmpty())
            result.append(i);
    }
    return result;
}

QList<qsizetype> pageWindow(const Stack& stack, const QList<qsizetype>& visible, const std::optional<PageRef>& target)
{
    const qsizetype count = stack.pages.size();
    if (count == 0)
        return {};
    qsizetype first, last;
    if (!visible.isEmpty()) {
        // Front and back serve as lowest and highest index, so the list must be ascending. With
        // five pages and 0 and 1 visible, the range -1 to 2 is clamped to 0, 1 and 2.
        first = visible.front() - 1;
        last = visible.back() + 1;
    } else {
        const qsizetype t = target ? std::max<qsizetype>(stack.pages.indexOf(*target), 0) : 0;
        first = t - 1;
        last = t + 1;
    }
    QList<qsizetype> window;
    for (qsizetype i = std::max<qsizetype>(first, 0); i <= std::min(last, count - 1); ++i)
        window.append(i);
    return window;
}

std::optional<qsizetype> dominantPage(const Stack& stack, const QList<qsizetype>& visible, const QRectF& visibleRect,
                                      const std::optional<PageRef>& current)
{
    if (visible.isEmpty())
        return std::nullopt;
    const auto shown = [&](qsizetype i) { return stack.frames.value(stack.pages[i]).intersected(visibleRect).height(); };
    qsizetype best = visible.front();
    qreal bestHeight = shown(best);
    for (qsizetype k = 1; k < visible.size(); ++k) {
        const qsizetype i = visible[k];
        const qreal h = shown(i);
        // Only a strictly greater height displaces an earlier page; at equal height the current
        // page wins, which keeps the choice from flipping between two pages shown equally.
        if (h > bestHeight || (h == bestHeight && current && stack.pages[i] == *current)) {
            best = i;
            bestHeight = h;
        }
    }
    return best;
}

qreal fitWidthScale(qreal clipWidth, const QRectF& pageFrame) { return clipWidth / (pageFrame.width() + pageMargin); }
qreal fitHeightScale(qreal clipHeight, const QRectF& pageFrame) { return clipHeight / (pageFrame.height() + pageMargin); }

Limits limits(qreal current, qreal fitWidth)
{
    // For a fit of 1 and a current scale of 1 this gives 0.2 to 4; for a fit of 0.3 and a current
    // scale of 0.3 it gives 0.105 to 1.6.
    return {std::min({current, 0.35 * fitWidth, 0.2}), std::max({current, 4 * fitWidth, 1.6})};
}

QRectF targetRect(const Stack& stack, const PageRef& page, bool useFocus, const QHash<PageRef, QList<QRectF>>& focusRegions)
{
    const auto frame = stack.frame(page);
    if (!frame)
        return QRectF(QPointF(0, 0), stack.size);
    QRectF united;
    if (useFocus) {
        // Regions on every stacked page join the union, not just those of `page`, so the result
        // can span several pages.
        for (auto it = focusRegions.constBegin(); it != focusRegions.constEnd(); ++it) {
            const auto f = stack.frame(it.key());
            if (!f)
                continue;
            for (const QRectF& region : *it) {
                if (region.isNull() || !std::isfinite(region.x()) || !std::isfinite(region.y()) ||
                    !std::isfinite(region.width()) || !std::isfinite(region.height()))
                    continue;
                // Normalizing turns a negative width or height into a positive one before the clip
                // to the unit page. A region wholly outside the page ends up empty and is dropped.
                const QRectF r = region.normalized().intersected(QRectF(0, 0, 1, 1));
                if (r.isEmpty())
                    continue;
                const QRectF mapped(f->x() + r.x() * f->width(), f->y() + r.y() * f->height(), r.width() * f->width(),
                                    r.height() * f->height());
                united = united.isNull() ? mapped : united.united(mapped);
            }
        }
    }
    const QRectF result = united.isNull() ? *frame : united;
    return result.adjusted(-8, -8, 8, 8);
}

bool snapsAfterPinch(qreal start, qreal now, qreal fit)
{
    // Snaps only when zooming out from the fit or above it, with half a percent of slack at the
    // start. With a fit of 1, a pinch from 1.5 to 1.05 snaps, while one ending at 0.9 or starting
    // at 0.9 does not.
    return fit > 0 && start >= 0.995 * fit && now < start - 0.001 && std::abs(now - fit) <= 0.07 * fit;
}

std::optional<qreal> autoscrollStep(bool towardEnd, qreal distanceFromTop, qreal viewportHeight, qreal magnification)
{
    if (!(viewportHeight > 0) || !(magnification > 0))
        return std::nullopt;
    const qreal k = 1 / magnification; // document points per screen point
    const qreal visible = viewportHeight * k;
    // The zone is 28 screen points deep, but at most a third of the viewport, so the top and
    // bottom zones of a small viewport never meet.
    const qreal zone = std::min(visible / 3, 28 * k);
    if (!(zone > 0))
        return std::nullopt;
    qreal d = distanceFromTop * k;
    if (towardEnd)
        d = visible - d;
    // A pointer beyond the edge counts as on it and gets the full step.
    d = std::max<qreal>(d, 0);
    if (d >= zone)
        return std::nullopt;
    // The step grows linearly to 18 screen points at the edge. At magnification 2 in a viewport
    // 600 high, a pointer 14 below the top has d = 7 in a zone of 14, giving 4.5 document points,
    // or 9 on screen.
    const qreal step = (1 - d / zone) * 18 * k;
    return towardEnd ? step : -step;
}

} // namespace zv::PageStackGeometry
