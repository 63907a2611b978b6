/*
 * Turns a click or a drag on a scan page into a placement of the question, given as regions keyed
 * by page position in the stack. During a drag, place() remembers the start and the pointer, shows
 * the regions on the papers and starts autoscroll; follow() repeats the calculation for the
 * remembered pointer. The release clears all of this through stop() and then reports the
 * placement. A plain click skips the drag state and reports one frame.
 */
#include "Zervikon/ScanCanvas/ScanQuestionPlacement.h"

#include "Zervikon/Canvas/ScanPaperView.h"
#include "Zervikon/Linking/AssignmentClickGeometry.h"
#include "Zervikon/ScanCanvas/ScanGuideLayer.h"
#include "Zervikon/ScanCanvas/ScanScrollView.h"

#include <QPointer>

namespace zv {

ScanQuestionPlacement::ScanQuestionPlacement(ScanScrollView& view, const ScanCanvasCallbacks& callbacks,
                                             const ScanGuideLayer& guides)
    : view_(view), callbacks_(callbacks), guides_(guides)
{
}

std::optional<QRectF> ScanQuestionPlacement::region(qsizetype position) const
{
    const auto region = regions_.constFind(position);
    return region == regions_.constEnd() ? std::nullopt : std::optional(*region);
}

// The start is a page position with a height as a fraction of that page; the pointer is a window
// point. It is turned into the same kind of fraction: 1200 in the stack, on a page with top 1000
// and height 800, gives 0.25. A pointer in the gap above that page, at 990, gives a value just
// below zero.
std::optional<AssignmentDropPlacement<int>> ScanQuestionPlacement::placement(qsizetype from, qreal y,
                                                                             QPointF pointer) const
{
    const QPointF q = view_.toStack(pointer);
    const PageStackGeometry::Stack& stack = view_.stack();
    const auto target = AssignmentClickGeometry::nearestPage(q.y(), int(stack.pages.size()),
                                                             [&stack](int i) { return stack.frame(qsizetype(i)); });
    if (!target)
        return std::nullopt;
    const QRectF f = *stack.frame(qsizetype(*target));
    return AssignmentClickGeometry::placement(int(from), y, *target, (q.y() - f.top()) / f.height());
}

void ScanQuestionPlacement::show(const std::optional<AssignmentDropPlacement<int>>& placement)
{
    regions_.clear();
    if (placement)
        for (auto it = placement->fragments.constBegin(); it != placement->fragments.constEnd(); ++it)
            regions_.insert(it.key(), *it);
    const QHash<PageRef, ScanPaperView*>& papers = view_.papers();
    for (auto it = papers.constBegin(); it != papers.constEnd(); ++it) {
        PaperViewState state = (*it)->state();
        const std::optional<QRectF> next = region(view_.stack().pages.indexOf(it.key()));
        // This runs at each drag step, so papers whose region did not change are not given a new
        // state.
        if (state.placementGuideRegion != next) {
            state.placementGuideRegion = next;
            (*it)->setState(std::move(state));
        }
    }
}

void ScanQuestionPlacement::stop()
{
    view_.stopPlacementAutoscroll();
    drag_.reset();
    // Without shown regions there is nothing to clear, and the pass over the papers is skipped.
    if (!regions_.isEmpty())
        show(std::nullopt);
}

void ScanQuestionPlacement::place(const PageRef& page, QPointF start, std::optional<QPointF> pointer, bool finished)
{
    const qsizetype index = view_.stack().pages.indexOf(page);
    if (index < 0 || !callbacks_.onPlaceQuestion)
        return;
    if (pointer) {
        const auto placement = this->placement(index, start.y(), *pointer);
        if (finished) {
            // The drag ends before the callback runs, so a handler that updates the canvas finds
            // no running drag or leftover regions. The placement was worked out beforehand and is
            // not affected.
            stop();
            if (placement)
                invokeCallback(callbacks_.onPlaceQuestion, *placement);
            return;
        }
        // The pointer is kept as a window point, because the same point lies over other content
        // once the view has scrolled.
        drag_ = Drag{index, start.y(), *pointer};
        show(placement);
        view_.startPlacementAutoscroll();
        return;
    }
    const std::optional<ScanQuestionRange>& range = guides_.range();
    // No pointer means a click. It places a question when there is no range yet or just a proposed
    // one; a range that is no longer a proposal is left alone.
    if (!finished || (range && !range->proposed))
        return;
    const QRectF frame = AssignmentClickGeometry::questionFrame(start, knownText_.value(page));
    invokeCallback(callbacks_.onPlaceQuestion, AssignmentDropPlacement<int>(int(index), {{int(index), frame}}));
}

std::optional<QPointF> ScanQuestionPlacement::pointer() const
{
    if (!drag_)
        return std::nullopt;
    // Gives the pointer in viewport coordinates. With the viewport at (200, 80) in the window, the
    // window's origin maps to (-200, -80), so a pointer at (500, 300) becomes (300, 220).
    return QPointF(view_.viewport()->mapFrom(view_.window(), QPoint(0, 0))) + drag_->pointer;
}

// Needs a running drag, which pointer() tells by returning a value.
void ScanQuestionPlacement::follow()
{
    show(placement(drag_->index, drag_->y, drag_->pointer));
}

void ScanQuestionPlacement::wire(PaperViewCallbacks& c, const PageRef& page)
{
    if (!callbacks_.onPlaceQuestion)
        return;
    QPointer<ScanScrollView> self(&view_);
    c.onPlaceQuestion = [self, layer = this, page](QPointF start, std::optional<QPointF> pointer, bool finished) {
        if (self)
            layer->place(page, start, pointer, finished);
    };
}

} // namespace zv
