#pragma once
// Question frames from clicks and drags on a page, the page under a vertical position, and the
// edge autoscroll timer of placement drags.
#include "Platform/Timing/Scheduler.h"
#include "Zervikon/Linking/AssignmentDropGeometry.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <functional>
#include <memory>
#include <optional>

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

// A 1/60 s repeating tick on the UI thread for edge autoscroll during a drag, on the given
// scheduler (the event loop's by default).
class QuestionPlacementAutoscroll {
public:
    static constexpr std::chrono::milliseconds interval{16};

    explicit QuestionPlacementAutoscroll(Scheduler* scheduler = nullptr);
    ~QuestionPlacementAutoscroll();
    QuestionPlacementAutoscroll(const QuestionPlacementAutoscroll&) = delete;
    QuestionPlacementAutoscroll& operator=(const QuestionPlacementAutoscroll&) = delete;

    // Starts ticking with `step`, unless a timer already runs (it keeps its first step).
    void start(std::function<void()> step);
    void stop();
    bool isRunning() const;

private:
    void schedule();
    Scheduler& scheduler_;
    ScheduledCall call_;
    std::function<void()> step_;
    bool running_ = false;
    quint64 generation_ = 0;
};

} // namespace zv
