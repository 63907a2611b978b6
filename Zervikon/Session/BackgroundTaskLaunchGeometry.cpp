/*
 * Computes the flight as pure functions of the source rectangle, the target and the time. slices()
 * fixes each slice's path and timing once; state() then turns elapsed seconds into eased progress,
 * which drives the position on the curve, the scale and the opacity together.
 */
#include "Zervikon/Session/BackgroundTaskLaunchGeometry.h"

#include "Zervikon/Chrome/WorkspaceTheme.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace zv::BackgroundTaskLaunchGeometry {

QList<Slice> slices(const QRectF& s, QPointF target)
{
    QList<Slice> out;
    for (int i = 0; i < sliceCount; ++i) {
        Slice slice;
        const double f = double(i) / sliceCount;
        slice.contentsRect = QRectF(f, 0, 1.0 / sliceCount, 1);
        // Half a unit wider than its share, so that neighbours overlap and no seam shows.
        slice.frame = QRectF(s.left() + f * s.width(), s.top(), s.width() / sliceCount + 0.5, s.height());
        slice.start = slice.frame.center();
        slice.target = target;
        slice.control1 = QPointF(slice.start.x() + (target.x() - slice.start.x()) * 0.28, slice.start.y() + s.height() * 0.1);
        // The paths fan out above the target: the offset runs from +22 for slice 0 to -20 for
        // slice 21.
        slice.control2 = QPointF(target.x() - 2.0 * (i - 11), target.y() - 65);
        // Later slices start later and fly longer: slice 21 begins at 0.084 s, lasts 0.664 s and
        // lands at 0.748 s, before the overlay goes at 0.85 s.
        slice.beginSeconds = 0.004 * i;
        slice.durationSeconds = 0.58 + 0.004 * i;
        out.append(slice);
    }
    return out;
}

QPointF bezier(QPointF p0, QPointF c1, QPointF c2, QPointF p3, double t)
{
    const double u = 1 - t;
    return u * u * u * p0 + 3 * u * u * t * c1 + 3 * u * t * t * c2 + t * t * t * p3;
}

namespace {

template <size_t N> double keyframes(const std::array<double, N>& values, const std::array<double, N>& times, double t)
{
    if (t <= times[0])
        return values[0];
    for (size_t k = 1; k < N; ++k) {
        if (t <= times[k]) {
            const double span = times[k] - times[k - 1];
            // Linear within the segment: with scale 1 at 0 and 0.8 at 0.32, t = 0.16 gives 0.9.
            const double local = span > 0 ? (t - times[k - 1]) / span : 1;
            return values[k - 1] + (values[k] - values[k - 1]) * local;
        }
    }
    return values[N - 1];
}

} // namespace

SliceState state(const Slice& slice, double seconds)
{
    // A waiting slice is fully opaque; its opacity drops to the first keyframe, 0.72, when it sets
    // off.
    if (seconds < slice.beginSeconds)
        return {slice.start, 1, 1};
    const double local = std::min(1.0, (seconds - slice.beginSeconds) / slice.durationSeconds);
    const double t = cubicBezier(0.2, 0.65, 0.25, 1.0, local);
    SliceState s;
    s.position = bezier(slice.start, slice.control1, slice.control2, slice.target, t);
    s.scale = keyframes<4>({1, 0.8, 0.16, 0.01}, {0, 0.32, 0.78, 1}, t);
    s.opacity = keyframes<4>({0.72, 0.58, 0.15, 0}, {0, 0.35, 0.82, 1}, t);
    return s;
}

} // namespace zv::BackgroundTaskLaunchGeometry
