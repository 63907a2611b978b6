/*
 * Computes page frames, scales and focus points for the reference column, and runs the scroll
 * animation. The layout functions share one model: each row is a page plus its margins, all
 * multiplied by the scale, and pageAt() and nearestPage() search the frames pageFrame() gives. The
 * navigation functions keep no state. The animation reschedules itself tick by tick until its
 * duration has passed or stop() is called.
 */
#include "Zervikon/ReferenceView/ReferenceViewGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zv {

double ReferencePageLayout::rowWidth(qsizetype index) const
{
    if (index < 0 || index >= pages.size())
        return 0;
    return pages[index].width() + marginLeft + marginRight;
}

double ReferencePageLayout::rowWidth() const
{
    double widest = 0;
    for (qsizetype i = 0; i < pages.size(); ++i)
        widest = std::max(widest, rowWidth(i));
    return widest;
}

QSizeF ReferencePageLayout::contentSize(double scale, double viewportWidth) const
{
    double height = 0;
    for (const QSizeF& page : pages)
        height += (page.height() + marginTop + marginBottom) * scale;
    return QSizeF(std::max(rowWidth() * scale, viewportWidth), height);
}

// For a first page of 600 by 800 at scale 0.5 in a viewport 400 wide, the row needs 308 pixels, so
// the content is 400 wide and the frame is (50, 6, 300, 400).
QRectF ReferencePageLayout::pageFrame(qsizetype index, double scale, double viewportWidth) const
{
    if (index < 0 || index >= pages.size())
        return {};
    double top = 0;
    for (qsizetype i = 0; i < index; ++i)
        top += (pages[i].height() + marginTop + marginBottom) * scale;
    const double width = contentSize(scale, viewportWidth).width();
    const QSizeF size = pages[index] * scale;
    return QRectF((width - size.width()) / 2, top + marginTop * scale, size.width(), size.height());
}

std::optional<qsizetype> ReferencePageLayout::pageAt(QPointF point, double scale, double viewportWidth) const
{
    for (qsizetype i = 0; i < pages.size(); ++i)
        if (pageFrame(i, scale, viewportWidth).contains(point))
            return i;
    return std::nullopt;
}

std::optional<qsizetype> ReferencePageLayout::nearestPage(double y, double scale, double viewportWidth) const
{
    std::optional<qsizetype> best;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (qsizetype i = 0; i < pages.size(); ++i) {
        const QRectF f = pageFrame(i, scale, viewportWidth);
        // The distance is 0 within the page's height; the strict comparison below then keeps the
        // upper page on a tie.
        const double d = y < f.top() ? f.top() - y : (y > f.bottom() ? y - f.bottom() : 0);
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

namespace ReferenceNavigation {

double widthFitScale(double rowWidth, double clipWidth)
{
    if (!(rowWidth > 0) || !std::isfinite(rowWidth))
        return 0;
    // Whole pixels only: a clip of 616.9 and a row of 616 give 1, which nextafter() lowers to the
    // value just below 1. A clip under one pixel gives 0.
    const double x = std::floor(clipWidth) / rowWidth;
    if (!(x > 0))
        return 0;
    return std::min(std::nextafter(x, 0.0), maxScale);
}

double pageFitScale(double widthFit, double pageHeight, double clipHeight)
{
    if (!(pageHeight > 0))
        return widthFit;
    // The margins are taken off unscaled, 24 pixels at any scale. A clip of 424 and a page height
    // of 800 give 0.5.
    const double h = (clipHeight - ReferencePageLayout::marginTop - ReferencePageLayout::marginBottom) / pageHeight;
    return h > 0 && h < widthFit ? h : widthFit;
}

std::optional<ScaleLimits> limitsFor(double scale)
{
    if (!(scale > 0) || !std::isfinite(scale))
        return std::nullopt;
    ScaleLimits limits;
    // A request below the floor lowers the minimum with it, so 0.02 stays reachable; a request of
    // 10 is cut to 4.
    limits.minimum = std::min(scale, minScaleFloor);
    limits.maximum = maxScale;
    limits.scale = std::min(limits.maximum, scale);
    return limits;
}

bool pinchSnaps(double startScale, double currentScale, double w)
{
    // With w = 1, a pinch from 1.2 to 0.95 snaps and one to 0.9 does not. The w > 0 test rules out
    // the 0 that widthFitScale() returns for an unusable width.
    return w > 0 && startScale >= 0.995 * w && currentScale < startScale && std::abs(currentScale - w) <= 0.07 * w;
}

QPointF focusTarget(const QRectF& page, const QRectF& region, double visibleHeight, bool pageMode,
                    std::optional<QPointF> viewport)
{
    if (viewport)
        return QPointF(page.left() + viewport->x() * page.width(), page.top() + viewport->y() * page.height());
    if (pageMode)
        return page.center();
    if (region.height() <= visibleHeight)
        return QPointF(page.center().x(), region.center().y());
    // The result is the centre of the view: a region top of 500 and a visible height of 400 give
    // 692, so the view starts at 492.
    return QPointF(page.center().x(), region.top() + visibleHeight / 2 - 8);
}

std::optional<QRectF> clippedSection(const QRectF& bounds)
{
    if (!std::isfinite(bounds.x()) || !std::isfinite(bounds.y()) || !std::isfinite(bounds.width()) ||
        !std::isfinite(bounds.height()))
        return std::nullopt;
    // normalized() turns a negative size around first, so x 0.8 with width -0.3 becomes x 0.5 with
    // width 0.3.
    const QRectF clipped = bounds.normalized().intersected(QRectF(0, 0, 1, 1));
    if (!(clipped.width() > 0) || !(clipped.height() > 0))
        return std::nullopt;
    return clipped;
}

} // namespace ReferenceNavigation

double ReferenceScrollAnimation::ease(double t)
{
    t = std::clamp(t, 0.0, 1.0);
    return 1 - std::pow(1 - t, 3);
}

void ReferenceScrollAnimation::start(QPointF from, QPointF to, std::function<void(QPointF)> step,
                                     std::function<void()> done)
{
    // Ends a running animation without calling its done callback, so two never run together.
    stop();
    from_ = from;
    to_ = to;
    step_ = std::move(step);
    done_ = std::move(done);
    start_ = scheduler_.now();
    schedule();
}

void ReferenceScrollAnimation::stop()
{
    call_.cancel();
    call_ = {};
}

void ReferenceScrollAnimation::schedule()
{
    // The callback captures this, so the pending call must not outlive the object; the destructor
    // cancels it.
    call_ = scheduler_.after(tick, [this] {
        // Progress follows the clock, not the number of ticks, so a late tick jumps ahead. After
        // 110 ms t is 0.5 and the eased fraction 0.875.
        const double t = std::min(double((scheduler_.now() - start_).count()) / double(duration.count()), 1.0);
        const double e = ease(t);
        if (step_)
            step_(from_ + (to_ - from_) * e);
        if (t >= 1) {
            // Cleared before done() runs, because done() may start a new animation whose handle
            // must survive. done_ is copied for the same reason: start() replaces it.
            call_ = {};
            if (auto done = done_)
                done();
            return;
        }
        schedule();
    });
}

} // namespace zv
