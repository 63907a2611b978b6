#pragma once
// Where a dragged score label snaps: into the column of another label of the page, else into the
// page's score column. Coordinates are the paper view's; `scale` turns its distances into screen
// points.
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>

namespace zv::ScoreMagnetism {

struct Candidate {
    QString id; // the label's question number
    QRectF frame;
};

struct Snap {
    QPointF origin;                      // where the dragged frame's origin goes
    std::optional<qreal> centerX;        // the column snapped to
    std::optional<QString> targetID;     // the label snapped to
    std::optional<QList<QPointF>> guide; // the vertical line to draw, for a snap to a label
};

inline constexpr qreal defaultTolerance = 9;

Snap snap(const QRectF& frame, const QList<Candidate>& candidates, std::optional<qreal> templateCenterX, qreal scale,
          const std::optional<QString>& previousTargetID, bool suppressed, qreal tolerance = defaultTolerance);

} // namespace zv::ScoreMagnetism
