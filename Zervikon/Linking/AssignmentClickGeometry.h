#pragma once
// Question frames from clicks and drags on a page, the page under a vertical position, and the
// edge autoscroll timer of placement drags.
#include "Zervikon/Linking/AssignmentDropGeometry.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace zv {

namespace AssignmentClickGeometry {

// The full-width frame of the answer at a click, from the page's text-line boxes in line order.
QRectF questionFrame(QPointF click, const QList<QRectF>& boxes);

// Full-width bands from page `fromPage` at `fromY` to page `toPage` at `toY`, over every page in
// between; none when the band would have no height.
std::optional<AssignmentDropPlacement<int>> placement(int fromPage, double fromY, int toPage, double toY);

// The page at or nearest to a vertical position (view coordinates, y down through the pages);
// the upper page on a tie; none for no pages or a missing frame.
std::optional<int> nearestPage(double y, int count, const std::function<std::optional<QRectF>(int)>& frameAt);

} // namespace AssignmentClickGeometry

// A 1/60 s repeating timer on the UI thread for edge autoscroll during a drag.
class QuestionPlacementAutoscroll {
public:
    QuestionPlacementAutoscroll();
    ~QuestionPlacementAutoscroll();
    QuestionPlacementAutoscroll(const QuestionPlacementAutoscroll&) = delete;
    QuestionPlacementAutoscroll& operator=(const QuestionPlacementAutoscroll&) = delete;

    // Starts ticking with `step`, unless a timer already runs (it keeps its first step).
    void start(std::function<void()> step);
    void stop();
    bool isRunning() const;

private:
    std::unique_ptr<QTimer> timer_;
    QMetaObject::Connection connection_;
};

} // namespace zv
