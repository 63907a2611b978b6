#pragma once
// Placing a question's frame on the reference pages: a press on a page starts it, a drag of three
// points or more shows the frame from the press to the pointer as guide-only papers over the pages
// on show, and the release reports that frame; a click on a page without a committed frame reports
// the frame around the page's text there (the text of the pages on show is loaded ahead).
#include "Zervikon/Linking/AssignmentDropGeometry.h"

#include <QHash>
#include <QPointF>
#include <QRectF>

#include <functional>
#include <optional>

namespace zv {

class ReferencePDFView;
class ScanPaperView;

class ReferenceQuestionPlacement {
public:
    explicit ReferenceQuestionPlacement(ReferencePDFView& view) : view_(view) {}

    // Placements go to `onPlace`; without it the view places nothing.
    void setCallback(std::function<void(const AssignmentDropPlacement<int>&)> onPlace);
    bool isOn() const { return bool(onPlace_); }
    // Loads the text of the pages on show, for the frames of clicks.
    void loadVisibleText();
    // The frame a click places from the page's text layer (unit page coordinates).
    QRectF automaticFrame(QPointF viewportPoint, qint64 page) const;

    bool hasPress() const { return press_.has_value(); }
    // A press at a viewport point of `page` (`globalPoint` on the screen).
    void press(qint64 page, QPointF globalPoint, QPointF viewportPoint);
    // The pointer moved with the press down; true once it drags (the preview follows the pointer).
    bool move(QPointF globalPoint, QPointF viewportPoint);
    // The release: the press ends and its placement, if any, is reported.
    void release(QPointF globalPoint, QPointF viewportPoint);
    // Drops the press and hides the preview.
    void cancel();
    // The dragging pointer in viewport coordinates; none without a drag.
    std::optional<QPointF> pointer() const;
    // The pages moved under a resting pointer: the preview reaches it again.
    void follow(QPointF viewportPointer);
    void show(const std::optional<AssignmentDropPlacement<int>>& placement);

private:
    struct Press {
        qint64 index = 0;
        QPointF windowPoint;
        QPointF location; // unit
        std::optional<QPointF> pointer;
    };

    ReferencePDFView& view_;
    std::function<void(const AssignmentDropPlacement<int>&)> onPlace_;
    std::optional<Press> press_;
    QHash<qint64, ScanPaperView*> previews_;
};

} // namespace zv
