#pragma once
// The geometry of the reference view's page column and the rules of its navigation: pages one
// below the other with page-break margins, the width fit, scale limits, where a focus scrolls to,
// when a pinch snaps back, and the cubic ease-out scroll animation on an injectable clock.
#include "Platform/Timing/Scheduler.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <functional>
#include <optional>

namespace zv {

// Page sizes in displayed points (crop box after rotation), laid out at a scale in view pixels.
struct ReferencePageLayout {
    static constexpr double marginTop = 12, marginBottom = 12, marginLeft = 8, marginRight = 8;
    QList<QSizeF> pages;

    // The widest row (page plus side margins) in points.
    double rowWidth() const;
    double rowWidth(qsizetype index) const;
    // The column's size at a scale, no narrower than `viewportWidth` (pages are centred in it).
    QSizeF contentSize(double scale, double viewportWidth) const;
    // A page's frame in content coordinates; empty for an index out of range.
    QRectF pageFrame(qsizetype index, double scale, double viewportWidth) const;
    // The page whose frame holds the point, or none (between pages, outside).
    std::optional<qsizetype> pageAt(QPointF point, double scale, double viewportWidth) const;
    // The page nearest to a content height (the upper one on a tie); none without pages.
    std::optional<qsizetype> nearestPage(double y, double scale, double viewportWidth) const;
};

namespace ReferenceNavigation {

inline constexpr double maxScale = 4;
inline constexpr double minScaleFloor = 0.05;

// The scale at which a row of `rowWidth` points stays just inside `clipWidth` pixels: the value
// below floor(clipWidth) / rowWidth, at most 4; 0 when the row has no positive finite width.
double widthFitScale(double rowWidth, double clipWidth);
// The page fit: the smaller of the width fit and the height fit of a page.
double pageFitScale(double widthFit, double pageHeight, double clipHeight);

struct ScaleLimits {
    double minimum = minScaleFloor;
    double maximum = maxScale;
    double scale = 1;
};
// The limits and scale for a requested scale; none when it is not a positive finite number.
std::optional<ScaleLimits> limitsFor(double scale);

// Whether a finished pinch snaps back to the width fit `w`: it began at or above 99.5 % of it,
// zoomed out, and ended within 7 % of it.
bool pinchSnaps(double startScale, double currentScale, double w);

// Where a focus centres the view (content coordinates): the remembered viewport's point on the
// page when given (`viewport` in unit page coordinates), else the page's centre horizontally
// and, vertically, the page's middle in page mode, the region's middle when it fits, else the
// region's top 8 pixels below the visible top.
QPointF focusTarget(const QRectF& page, const QRectF& region, double visibleHeight, bool pageMode,
                    std::optional<QPointF> viewport);

// Clipped to the unit square; none for empty, null or infinite results.
std::optional<QRectF> clippedSection(const QRectF& bounds);

} // namespace ReferenceNavigation

// A 0.22 s cubic ease-out between two scroll positions at 60 steps a second.
class ReferenceScrollAnimation {
public:
    static constexpr std::chrono::milliseconds duration{220};
    static constexpr std::chrono::milliseconds tick{16};

    explicit ReferenceScrollAnimation(Scheduler& scheduler) : scheduler_(scheduler) {}
    ~ReferenceScrollAnimation() { stop(); }

    // `step` receives each position; `done` runs once the target is reached (not after stop()).
    void start(QPointF from, QPointF to, std::function<void(QPointF)> step, std::function<void()> done);
    void stop();
    bool isRunning() const { return call_.isPending(); }
    // The eased fraction of the way at time fraction t (0 … 1).
    static double ease(double t);

private:
    void schedule();
    Scheduler& scheduler_;
    ScheduledCall call_;
    std::chrono::milliseconds start_{0};
    QPointF from_, to_;
    std::function<void(QPointF)> step_;
    std::function<void()> done_;
};

} // namespace zv
