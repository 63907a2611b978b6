/*
 * Turns presses, drags and clicks on the reference pages into question placements. press() stores
 * the start, move() previews a drag from it, and release() ends it and reports a frame. move(),
 * release() and follow() dereference press_ without a test, so they need an active press. Previews
 * are created, updated and deleted in show(), which cancel() calls with no placement to clear
 * them.
 */
#include "Zervikon/ReferenceView/ReferenceQuestionPlacement.h"

#include "Zervikon/Canvas/ScanPaperView.h"
#include "Zervikon/Linking/AssignmentClickGeometry.h"
#include "Zervikon/ReferenceView/ReferencePDFView.h"

#include <QSet>

#include <cmath>

namespace zv {

void ReferenceQuestionPlacement::setCallback(std::function<void(const AssignmentDropPlacement<int>&)> onPlace)
{
    onPlace_ = std::move(onPlace);
}

void ReferenceQuestionPlacement::loadVisibleText()
{
    // Text of the visible pages, for frames placed by a click (loaded off the UI thread).
    for (qint64 i = 0; i < view_.pageCount(); ++i)
        if (view_.pageFrame(i).intersects(view_.viewport()->rect()))
            if (const auto page = view_.dropPage(int(i)))
                view_.dropTarget().rules.text.boxes(*page);
}

// Divides by the frame's size, so the page must have a non-empty frame. A point 200 pixels into a
// page 800 pixels wide gives x = 0.25.
QRectF ReferenceQuestionPlacement::automaticFrame(QPointF viewportPoint, qint64 page) const
{
    const QRectF frame = view_.pageFrame(page);
    const QPointF unit((viewportPoint.x() - frame.left()) / frame.width(),
                       (viewportPoint.y() - frame.top()) / frame.height());
    // Stays empty when the page has no drop page, and questionFrame() then works from the point
    // alone.
    QList<QRectF> boxes;
    if (const auto dropPageInfo = view_.dropPage(int(page)))
        boxes = view_.dropTarget().rules.text.boxes(*dropPageInfo);
    return AssignmentClickGeometry::questionFrame(unit, boxes);
}

void ReferenceQuestionPlacement::press(qint64 page, QPointF globalPoint, QPointF p)
{
    const QRectF frame = view_.pageFrame(page);
    // The start is kept as a fraction of the page, so it still marks the same spot after the view
    // scrolls or zooms.
    press_ = Press{page, globalPoint,
                   QPointF((p.x() - frame.left()) / frame.width(), (p.y() - frame.top()) / frame.height()),
                   std::nullopt};
}

bool ReferenceQuestionPlacement::move(QPointF globalPoint, QPointF viewportPoint)
{
    const QPointF moved = globalPoint - press_->windowPoint;
    // A move of (2, 2) is about 2.8 long and still a click; (3, 0) starts the drag. Once pointer
    // is set the drag goes on, even if the pointer returns to its start.
    if (!(press_->pointer || std::hypot(moved.x(), moved.y()) >= 3))
        return false;
    press_->pointer = globalPoint;
    show(view_.questionPlacement(press_->index, press_->location, viewportPoint));
    return true;
}

void ReferenceQuestionPlacement::release(QPointF globalPoint, QPointF p)
{
    // Copied because cancel() resets press_; the preview is also gone before the callback runs.
    const Press press = *press_;
    cancel();
    const QPointF moved = globalPoint - press.windowPoint;
    // The distance is tested again because the release point can be the first one far enough away.
    // A drag that gives no placement reports nothing and does not fall back to a click.
    if (press.pointer || std::hypot(moved.x(), moved.y()) >= 3) {
        if (const auto placement = view_.questionPlacement(press.index, press.location, p); placement && onPlace_)
            onPlace_(*placement);
    } else if ((!view_.guide() || view_.guide()->proposed) && view_.pageFrame(press.index).contains(p) && onPlace_) {
        // The contains() test above fails for an empty frame, so automaticFrame() does not divide
        // by zero here.
        const int index = int(press.index);
        onPlace_(AssignmentDropPlacement<int>(index, {{index, automaticFrame(p, press.index)}}));
    }
}

void ReferenceQuestionPlacement::cancel()
{
    press_.reset();
    show(std::nullopt);
}

std::optional<QPointF> ReferenceQuestionPlacement::pointer() const
{
    if (!press_ || !press_->pointer)
        return std::nullopt;
    return view_.viewport()->mapFromGlobal(*press_->pointer);
}

void ReferenceQuestionPlacement::follow(QPointF p)
{
    show(view_.questionPlacement(press_->index, press_->location, p));
}

void ReferenceQuestionPlacement::show(const std::optional<AssignmentDropPlacement<int>>& placement)
{
    QSet<qint64> shown;
    if (placement) {
        for (auto it = placement->fragments.cbegin(); it != placement->fragments.cend(); ++it) {
            const QRectF frame = view_.pageFrame(it.key());
            if (frame.isEmpty() || !frame.intersects(view_.viewport()->rect()))
                continue;
            shown.insert(it.key());
            // A reference to the hash slot: a missing key gets a null entry, and the new paper is
            // stored straight into it.
            ScanPaperView*& paper = previews_[it.key()];
            if (!paper) {
                paper = new ScanPaperView(view_.viewport());
                // Lets the mouse events of the running drag reach the viewport beneath the paper.
                paper->setAttribute(Qt::WA_TransparentForMouseEvents);
                paper->show();
            }
            PaperViewState state;
            state.showsOnlyQuestionGuide = true;
            state.isQuestionProposal = true;
            state.pageSize = view_.pageSize(it.key());
            state.guideScale = view_.scale();
            state.guideInk = view_.guideInk();
            state.usesDarkPaper = view_.invertsPDFColors();
            state.questionGuides = {QuestionPageGuide{QuestionGuidePart{0, 1}, it.value()}};
            paper->setState(state);
            paper->setGeometry(frame.toAlignedRect());
            paper->raise();
            paper->update();
        }
    }
    // Removes papers of pages not drawn in this pass; without a placement that is all of them.
    // erase() returns the next iterator, so only the kept branch advances.
    for (auto it = previews_.begin(); it != previews_.end();) {
        if (shown.contains(it.key())) {
            ++it;
            continue;
        }
        delete it.value();
        it = previews_.erase(it);
    }
}

} // namespace zv
