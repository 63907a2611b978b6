/*
 * Resolves a drag from the sidebars in two independent halves: which item it carries, and which
 * page and unit point lie under it. A drop needs both, and hands them to the canvas's callback,
 * whose answer becomes the result.
 */
#include "Zervikon/ScanCanvas/ScanCanvasDrops.h"

#include "Zervikon/Canvas/PaperView.h"
#include "Zervikon/ScanCanvas/ScanScrollView.h"

#include <QDropEvent>
#include <QMimeData>

namespace zv {

std::optional<AssignmentDragItem> ScanCanvasDrops::item(const QObject* source, const QMimeData* data,
                                                        const std::optional<ScanCanvasDrop>& drop)
{
    // An unset `names` rejects the drag as well, since calling an empty std::function would throw.
    if (!drop || !ScanScrollView::isAssignmentDrag(source, data))
        return std::nullopt;
    const auto item = AssignmentLinkDrag::decode(data->data(AssignmentLinkDrag::mimeType));
    if (!item || !drop->names || !drop->names(*item))
        return std::nullopt;
    return item;
}

std::optional<AssignmentDragItem> ScanCanvasDrops::item(const QDropEvent& event) const
{
    return item(view_.dragSource ? view_.dragSource(&event) : event.source(), event.mimeData(), drop_);
}

std::optional<std::pair<PageRef, QPointF>> ScanCanvasDrops::pageAt(QPointF viewportPoint) const
{
    if (!QRectF(view_.viewport()->rect()).contains(viewportPoint))
        return std::nullopt;
    const PageStackGeometry::Stack& stack = view_.stack();
    // With the widget at (-100, -40) and magnification 2, viewport point (300, 160) becomes (200,
    // 100) on the stack; a frame at (50, 20) sized 600 by 800 then gives unit point (0.25, 0.1).
    const QPointF p = (viewportPoint - QPointF(view_.widget()->pos())) / view_.magnification();
    for (const PageRef& page : stack.pages) {
        const QRectF f = stack.frames.value(page);
        if (f.contains(p) && view_.hasScan(page))
            return std::pair(page, QPointF((p.x() - f.left()) / f.width(), (p.y() - f.top()) / f.height()));
    }
    return std::nullopt;
}

bool ScanCanvasDrops::drop(const QDropEvent& event) const
{
    const auto item = this->item(event);
    const auto at = pageAt(view_.viewport()->mapFrom(&view_, event.position().toPoint()));
    // An item is found only when `drop_` is set, so testing `item` first makes the dereference
    // valid.
    return item && at && drop_->drop && invokeCallback(drop_->drop, *item, at->first, at->second);
}

} // namespace zv
