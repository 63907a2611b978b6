/*
 * Moves a dragged frame sideways so that its centre lines up with a nearby label or, when no label
 * is in reach, with the given column centre; its top never changes. Labels are first captured by
 * horizontal distance in screen points, then ranked by the full distance between centres. The
 * label held before is favoured in both steps, which works only when the caller passes the last
 * targetID back as previousTargetID.
 */
#include "Zervikon/Canvas/ScoreMagnetism.h"

#include <algorithm>
#include <cmath>

namespace zv::ScoreMagnetism {

Snap snap(const QRectF& frame, const QList<Candidate>& candidates, std::optional<qreal> templateCenterX, qreal scale,
          const std::optional<QString>& previousTargetID, bool suppressed, qreal tolerance)
{
    Snap result{frame.topLeft(), std::nullopt, std::nullopt, std::nullopt};
    // The negated comparison also rejects a NaN scale.
    if (suppressed || !(scale > 0) || !std::isfinite(scale))
        return result;

    struct Captured {
        const Candidate* candidate;
        qreal distance;
    };
    const QPointF centre = frame.center();
    QList<Captured> captured;
    for (const Candidate& c : candidates) {
        // The held label keeps its grip longer: with a tolerance of 9 it lets go beyond 12.6
        // screen points.
        const qreal reach = previousTargetID && c.id == *previousTargetID ? 1.4 * tolerance : tolerance;
        if (scale * std::abs(c.frame.center().x() - centre.x()) <= reach)
            captured.append({&c, std::hypot(c.frame.center().x() - centre.x(), c.frame.center().y() - centre.y())});
    }
    std::stable_sort(captured.begin(), captured.end(), [](const Captured& a, const Captured& b) {
        if (a.distance != b.distance)
            return a.distance < b.distance;
        return a.candidate->id < b.candidate->id;
    });

    if (!captured.isEmpty()) {
        const Captured* chosen = &captured.front();
        if (previousTargetID) {
            const auto previous = std::find_if(captured.begin(), captured.end(),
                                               [&](const Captured& c) { return c.candidate->id == *previousTargetID; });
            // A rival must be clearly nearer: with the held label at distance 10, one at 7 loses
            // (6.5 <= 7) and one at 6 wins.
            if (previous != captured.end() && 0.65 * previous->distance <= captured.front().distance)
                chosen = &*previous;
        }
        const QRectF& target = chosen->candidate->frame;
        const qreal x = target.center().x();
        result.centerX = x;
        result.origin = QPointF(x - frame.width() / 2, frame.top());
        result.targetID = chosen->candidate->id;
        // Dividing by the scale makes the guide overshoot both centres by 4 screen points at any
        // zoom.
        result.guide = QList<QPointF>{{x, std::min(target.center().y(), centre.y()) - 4 / scale},
                                      {x, std::max(target.center().y(), centre.y()) + 4 / scale}};
        return result;
    }
    if (templateCenterX && scale * std::abs(*templateCenterX - centre.x()) <= tolerance) {
        result.origin = QPointF(*templateCenterX - frame.width() / 2, frame.top());
        result.centerX = *templateCenterX;
    }
    return result;
}

} // namespace zv::ScoreMagnetism
