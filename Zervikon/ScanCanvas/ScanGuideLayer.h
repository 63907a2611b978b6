#pragma once
// The question's frame and the exam header fields on the scan canvas: the guides each page's
// paper shows (the running handle drag's preview, else the canvas's range), the dashed lines
// between the parts across the pages, handle drags previewed and committed as one edit, header
// field drags, and the removal of a guide, all reported through the canvas's callbacks.
#include "Zervikon/Canvas/QuestionGuideDrag.h"
#include "Zervikon/ScanCanvas/ScanCanvas.h"

#include <QHash>

#include <optional>

namespace zv {

class ScanPaperView;
class ScanQuestionConnectionsView;
class ScanScrollView;
struct PaperViewCallbacks;

class ScanGuideLayer {
public:
    // The lines go into `connections` (over the page stack); edits go to `callbacks` (the view's).
    ScanGuideLayer(ScanScrollView& view, ScanQuestionConnectionsView* connections,
                   const ScanCanvasCallbacks& callbacks);

    // The canvas's range and headers.
    void setRange(std::optional<ScanQuestionRange> range) { range_ = std::move(range); }
    const std::optional<ScanQuestionRange>& range() const { return range_; }
    void setHeaders(QHash<PageRef, ExamPaperHeader> headers) { headers_ = std::move(headers); }
    std::optional<ExamPaperHeader> header(const PageRef& page) const;
    // The range shown now: the drag preview or the canvas's range.
    const std::optional<ScanQuestionRange>& shownRange() const { return drag_.preview() ? drag_.preview() : range_; }

    // The guides of a page on its paper.
    void configure(ScanPaperView* view, const PageRef& page) const;
    // Every paper's guides and the lines between the parts.
    void redraw();
    // A press on a guide ends: a shown preview goes (the canvas's range shows again).
    void endDrag();
    void cancelDrag() { drag_.reset(); }
    // The paper's callbacks for handle and header drags, width resets and removals.
    void wire(PaperViewCallbacks& callbacks, const PageRef& page);

private:
    void drag(QuestionGuideHandle handle, qint64 part, const PageRef& from, QPointF windowPoint, QPointF pointer,
              bool finished);
    std::optional<QRectF> dragHeader(ExamPaperField field, QuestionGuideHandle handle, QRectF region,
                                     const PageRef& page, QPointF windowPoint, bool finished);

    ScanScrollView& view_;
    ScanQuestionConnectionsView* connections_;
    const ScanCanvasCallbacks& callbacks_;
    std::optional<ScanQuestionRange> range_;
    QuestionGuideDrag drag_;
    QHash<PageRef, ExamPaperHeader> headers_;
};

} // namespace zv
