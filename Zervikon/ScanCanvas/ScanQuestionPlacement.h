#pragma once
// Placing a question's frame on the scan canvas: a drag from a page shows the frame from the
// press to the pointer on the papers it crosses (with the placement autoscroll) and the release
// reports it; a click on a page without a committed frame reports the frame around the text known
// there. Placements go through the canvas's `onPlaceQuestion`.
#include "Zervikon/ScanCanvas/ScanCanvas.h"

#include <QHash>

#include <optional>

namespace zv {

class ScanGuideLayer;
class ScanScrollView;
struct PaperViewCallbacks;

class ScanQuestionPlacement {
public:
    // A click's frame is not placed over the committed frame of `guides`.
    ScanQuestionPlacement(ScanScrollView& view, const ScanCanvasCallbacks& callbacks, const ScanGuideLayer& guides);

    // The recognised text of the pages (unit rectangles), for the frames of clicks.
    void setKnownText(QHash<PageRef, QList<QRectF>> text) { knownText_ = std::move(text); }
    // The previewed frames by stack position.
    const QHash<qsizetype, QRectF>& regions() const { return regions_; }
    std::optional<QRectF> region(qsizetype position) const;

    // A paper's placement press: a drag to `pointer` (window coordinates) or, without one, a click
    // at `start` (unit page coordinates); `finished` at the release.
    void place(const PageRef& page, QPointF start, std::optional<QPointF> pointer, bool finished);
    // Ends a placement drag and hides its preview.
    void stop();
    // The dragging pointer in viewport coordinates; none without a drag.
    std::optional<QPointF> pointer() const;
    // The pages moved under a resting pointer: the preview reaches it again.
    void follow();
    // The paper's callback for placement presses (none while the canvas places nothing).
    void wire(PaperViewCallbacks& callbacks, const PageRef& page);

private:
    std::optional<AssignmentDropPlacement<int>> placement(qsizetype from, qreal y, QPointF pointer) const;
    void show(const std::optional<AssignmentDropPlacement<int>>& placement);

    // A drag in progress: the press page's position, its unit height and the pointer.
    struct Drag {
        qsizetype index = 0;
        qreal y = 0;
        QPointF pointer; // window coordinates
    };

    ScanScrollView& view_;
    const ScanCanvasCallbacks& callbacks_;
    const ScanGuideLayer& guides_;
    QHash<PageRef, QList<QRectF>> knownText_;
    std::optional<Drag> drag_;
    QHash<qsizetype, QRectF> regions_;
};

} // namespace zv
