#pragma once
// Drags from the sidebars onto the scan canvas: the app's own drag of an item that names
// something of the project may drop on any page whose scan is loaded, at a unit point of that
// page, through the canvas's drop.
#include "Zervikon/ScanCanvas/ScanCanvas.h"

#include <optional>
#include <utility>

class QDropEvent;
class QMimeData;
class QObject;

namespace zv {

class ScanScrollView;

class ScanCanvasDrops {
public:
    explicit ScanCanvasDrops(ScanScrollView& view) : view_(view) {}

    void setDrop(std::optional<ScanCanvasDrop> drop) { drop_ = std::move(drop); }
    // The item of a drag that may drop here: the app's own drag (a source), the private type and
    // an item that names something of the project; none otherwise.
    static std::optional<AssignmentDragItem> item(const QObject* source, const QMimeData* data,
                                                  const std::optional<ScanCanvasDrop>& drop);
    // The item of a drag over the view (its source from the view's `dragSource` when set).
    std::optional<AssignmentDragItem> item(const QDropEvent& event) const;
    // The page under a viewport point and the unit point on it; none off the pages and on pages
    // without their scan.
    std::optional<std::pair<PageRef, QPointF>> pageAt(QPointF viewportPoint) const;
    // The drop at the event's position; true when the canvas took it.
    bool drop(const QDropEvent& event) const;

private:
    ScanScrollView& view_;
    std::optional<ScanCanvasDrop> drop_;
};

} // namespace zv
