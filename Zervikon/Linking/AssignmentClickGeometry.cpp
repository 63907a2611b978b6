/*
 * Turns clicks and drags on pages into question frames, and repeats a step on a timer for
 * autoscrolling. Page positions are fractions from 0 at the top to 1 at the bottom, and frames
 * span the full width. A click looks for the text line nearest to it and extends the frame from
 * there; a drag is cut into one band per page. The autoscroll is a chain of single delayed calls,
 * in which a generation number tells a current tick from an outdated one.
 */
#include "Zervikon/Linking/AssignmentClickGeometry.h"

#include <cmath>

namespace zv {

namespace AssignmentClickGeometry {

namespace {

bool usableLine(const QRectF& box)
{
    return std::isfinite(box.left()) && std::isfinite(box.top()) && QRectF(0, 0, 1, 1).contains(box) && !box.isEmpty() &&
           box.height() <= 0.12;
}

// A band normalised like a drag on one page; none when it is empty or lies below the page.
std::optional<std::pair<double, double>> band(double a, double b)
{
    // The ends may come in either order: 0.7 and 0.2 give 0.2 to 0.7, while 0.4 and 1.3 give 0.4
    // to 1. Two equal ends give none.
    double hi = std::max(a, b);
    const double lo = std::clamp(std::min(a, b), 0.0, 1.0);
    if (hi < 1) {
        if (!(hi >= 0 && lo < hi))
            return std::nullopt;
    } else {
        if (!(lo < 1))
            return std::nullopt;
        hi = 1;
    }
    return std::pair{lo, hi};
}

} // namespace

QRectF questionFrame(QPointF click, const QList<QRectF>& boxes)
{
    const double x = click.x();
    const double y = click.y();
    QList<QRectF> usable;
    for (const QRectF& box : boxes)
        if (usableLine(box))
            usable.append(box);

    std::optional<QRectF> line;
    double bestScore = 0;
    for (const QRectF& box : usable) {
        const double verticalGap = std::max({0.0, box.top() - y, y - box.bottom()});
        // The reach is wider to the left of a line than to its right: 0.2 against 0.09, with 0.027
        // above and below.
        if (verticalGap > 0.027 || x < box.left() - 0.2 || x > box.right() + 0.09)
            continue;
        const double horizontalGap = std::max({0.0, box.left() - x, x - box.right()});
        // Sideways distance weighs little and adds at most 0.0096. A line level with the click but
        // 0.15 to the side scores 0.0096 and beats one directly below at a gap of 0.01.
        const double score = verticalGap + 0.08 * std::min(horizontalGap, 0.12);
        if (!line || score < bestScore) {
            line = box;
            bestScore = score;
        }
    }

    double top = 0, bottom = 0;
    if (!line) {
        // With no line in reach, the minimum height below sets the frame: a click at 0.5 gives
        // 0.491 to 0.566.
        top = std::clamp(y - 0.009, 0.0, 0.965);
        bottom = top;
    } else {
        top = std::clamp(line->top() - 0.009, 0.0, 0.965);
        QList<QRectF> following;
        // The 0.003 tolerance keeps boxes of the same line that start slightly higher; boxes
        // further up must not influence the bottom.
        for (const QRectF& box : usable)
            if (box.top() >= line->top() - 0.003)
                following.append(box);
        bottom = AssignmentDropGeometry::region(line->center(), following, AssignmentDropKind::question).bottom();
    }
    // At least 0.075 high unless the page ends first: a top of 0.965 leaves 0.035.
    return QRectF(0, top, 1, std::min(std::max(bottom, top + 0.075), 1.0) - top);
}

std::optional<AssignmentDropPlacement<int>> placement(int fromPage, double fromY, int toPage, double toY)
{
    if (fromPage == toPage) {
        const auto b = band(fromY, toY);
        if (!b)
            return std::nullopt;
        return AssignmentDropPlacement<int>(fromPage, {{fromPage, QRectF(0, b->first, 1, b->second - b->first)}});
    }
    // From page 2 at 0.6 to page 4 at 0.3 the bands are 0.6 to 1, the full page 3, and 0 to 0.3.
    // Dragging back gives the same bands, ordered 4, 3, 2.
    const bool down = toPage > fromPage;
    const int step = down ? 1 : -1;
    QMap<int, QRectF> fragments;
    QList<int> ordered;
    for (int page = fromPage;; page += step) {
        double top = 0, bottom = 1;
        if (page == fromPage) {
            // A start on or past the edge keeps a sliver of 0.001, as an empty band would drop the
            // start page from the fragments.
            if (down)
                top = fromY >= 1 ? 0.999 : fromY;
            else
                bottom = fromY <= 0 ? 0.001 : fromY;
        } else if (page == toPage) {
            if (down)
                bottom = toY;
            else
                top = toY;
        }
        // The last page is left out if the drag only touches its near edge.
        if (const auto b = band(top, bottom)) {
            fragments.insert(page, QRectF(0, b->first, 1, b->second - b->first));
            ordered.append(page);
        }
        if (page == toPage)
            break;
    }
    return AssignmentDropPlacement<int>(fromPage, fragments, ordered);
}

// A binary search, so the frames must run from top to bottom in page order. An unavailable frame
// during the search gives no result.
std::optional<int> nearestPage(double y, int count, const std::function<std::optional<QRectF>(int)>& frameAt)
{
    if (count <= 0)
        return std::nullopt;
    int lo = 0, hi = count;
    while (true) {
        const int mid = (lo + hi) / 2;
        const auto frame = frameAt(mid);
        if (!frame)
            return std::nullopt;
        if (y < frame->top()) {
            if (lo >= mid)
                break;
            hi = mid;
        } else if (y > frame->bottom()) {
            lo = mid + 1;
            if (lo >= hi)
                break;
        } else {
            return mid;
        }
    }
    // Here lo is the first page below y: 0 means above all pages, count means below the last.
    if (lo == 0)
        return 0;
    const auto upper = frameAt(lo - 1);
    if (!upper || lo == count)
        return lo - 1;
    const auto lower = frameAt(lo);
    if (!lower)
        return lo - 1;
    // In a gap the nearer page wins and a tie goes to the upper one: between edges 100 and 120, y
    // 110 picks the upper page and 115 the lower.
    return y - upper->bottom() <= lower->top() - y ? lo - 1 : lo;
}

} // namespace AssignmentClickGeometry

QuestionPlacementAutoscroll::QuestionPlacementAutoscroll(Scheduler* scheduler)
    : scheduler_(scheduler ? *scheduler : Scheduler::main())
{
}

QuestionPlacementAutoscroll::~QuestionPlacementAutoscroll() { stop(); }

bool QuestionPlacementAutoscroll::isRunning() const { return running_; }

void QuestionPlacementAutoscroll::start(std::function<void()> step)
{
    // A start while running is ignored, and the earlier step stays in use.
    if (running_)
        return;
    running_ = true;
    step_ = std::move(step);
    ++generation_;
    schedule();
}

void QuestionPlacementAutoscroll::schedule()
{
    const quint64 generation = generation_;
    call_ = scheduler_.after(interval, [this, generation] {
        if (!running_ || generation != generation_)
            return;
        // A copy: the step may stop (or restart) the autoscroll from inside its own tick.
        const std::function<void()> step = step_;
        if (step)
            step();
        // Tested again because the step may have stopped the scroll, or stopped and restarted it;
        // the restart has scheduled its own tick, and another here would make two chains.
        if (running_ && generation == generation_)
            schedule();
    });
}

void QuestionPlacementAutoscroll::stop()
{
    running_ = false;
    // Makes a tick that still arrives after the cancel fail its generation test, even if a new
    // start has set running_ again.
    ++generation_;
    call_.cancel();
    step_ = nullptr;
}

} // namespace zv
