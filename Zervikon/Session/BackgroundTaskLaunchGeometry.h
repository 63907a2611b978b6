#pragma once
// The launch animation's geometry: a snapshot of the window cut into 22 vertical slices that fly
// along curved paths into the toolbar's task button, shrinking and fading.
#include <QList>
#include <QPointF>
#include <QRectF>

namespace zv::BackgroundTaskLaunchGeometry {

inline constexpr int sliceCount = 22;
// The overlay is removed this long after the start.
inline constexpr double overlaySeconds = 0.85;

struct Slice {
    QRectF frame;         // in window coordinates
    QRectF contentsRect;  // the part of the snapshot, in unit coordinates
    QPointF start;        // the frame's centre
    QPointF control1;
    QPointF control2;
    QPointF target;
    double beginSeconds = 0;
    double durationSeconds = 0;
};

// The slices of source rectangle `source` flying to `target` (both in window coordinates).
QList<Slice> slices(const QRectF& source, QPointF target);

struct SliceState {
    QPointF position;
    double scale = 1;
    double opacity = 1;
};
// A slice `seconds` after the animation started: before its begin time it shows as it lies,
// afterwards its keyframes under the timing curve, and its final state once done.
SliceState state(const Slice& slice, double seconds);

// A point of the cubic Bézier p0 c1 c2 p3 at parameter t.
QPointF bezier(QPointF p0, QPointF c1, QPointF c2, QPointF p3, double t);

} // namespace zv::BackgroundTaskLaunchGeometry
