#pragma once
// What each page's paper on the scan canvas shows of the canvas and how it reports back: the
// marks, review marks, scores and paper annotations of its page (the canvas's lists split by page)
// with the curl numbers, and the paper's callbacks for marks, comments, scores and annotations,
// which call the canvas's callbacks with the page.
#include "Zervikon/ScanCanvas/ScanCanvas.h"

#include <QHash>

namespace zv {

class ScanScrollView;
struct PaperViewCallbacks;
struct PaperViewState;

class ScanPageContents {
public:
    // The callbacks are the view's (those of its last update).
    ScanPageContents(ScanScrollView& view, const ScanCanvasCallbacks& callbacks) : view_(view), callbacks_(callbacks) {}

    void take(const ScanCanvas& canvas);
    void apply(PaperViewState& state, const PageRef& page) const;
    void wire(PaperViewCallbacks& callbacks, const PageRef& page) const;

private:
    ScanScrollView& view_;
    const ScanCanvasCallbacks& callbacks_;
    QHash<PageRef, QList<ErrorMark>> marks_, reviewMarks_;
    QHash<PageRef, QList<ScanScoreLabel>> scores_;
    QHash<PageRef, QList<ExamPaperAnnotation>> paperAnnotations_;
    QHash<QUuid, qint64> curlNumbers_;
};

} // namespace zv
