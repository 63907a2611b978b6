#pragma once
// The pinch gesture of the scan canvas as phases, so its snapping rule runs without a device: the
// magnification and pointer at the start are kept until the gesture ends, and an end that zoomed
// out to near the fit width snaps to it.
#include "Zervikon/Canvas/PageStackGeometry.h"

#include <QPointF>

#include <optional>

namespace zv {

struct PinchZoom {
    enum class Phase { began, changed, ended, cancelled };

    std::optional<qreal> startScale;
    std::optional<QPointF> anchor; // window coordinates

    // Before the magnification of a step is applied.
    void step(Phase phase, qreal current, QPointF windowLocation)
    {
        if (phase == Phase::cancelled) {
            startScale.reset();
            anchor.reset();
            return;
        }
        if (!startScale || phase == Phase::began)
            startScale = current;
        if (phase != Phase::ended || !anchor)
            anchor = windowLocation;
    }

    struct Snap {
        std::optional<QPointF> anchor; // none: around the middle of the view
    };
    // At the end of a gesture: forgets the start; a snap to the fit width `fit` when the pinch
    // zoomed out from at least the fit width to within 7 % of it.
    std::optional<Snap> finish(qreal now, qreal fit)
    {
        const std::optional<qreal> start = startScale;
        const std::optional<QPointF> at = anchor;
        startScale.reset();
        anchor.reset();
        if (!start || !PageStackGeometry::snapsAfterPinch(*start, now, fit))
            return std::nullopt;
        return Snap{at};
    }
};

} // namespace zv
