#pragma once
// The frame of the current question over the reference pages: a guide-only paper on every page
// that carries a part (those on show and the page of a running drag), the dashed lines between
// the parts, handle drags previewed and committed through the guide's `onEdit`, and the removal of
// a part. The papers let the pointer through; the view hands them the presses on their handles.
#include "Zervikon/Canvas/QuestionGuideDrag.h"
#include "Zervikon/ReferenceView/ReferenceViewInputs.h"

#include <QHash>
#include <QPointer>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class QMouseEvent;
class QWidget;

namespace zv {

class ReferencePDFView;
class ScanPaperView;
class ScanQuestionConnectionsView;

class ReferenceGuideEditing {
public:
    // The overlay of the papers goes onto the view's viewport, hidden until there is a guide.
    explicit ReferenceGuideEditing(ReferencePDFView& view);

    const std::optional<ReferenceQuestionGuide>& guide() const { return guide_; }
    // Another frame ends an edit in progress.
    void update(std::optional<ReferenceQuestionGuide> guide);
    // A new document: no guide and no edit (the papers go at the next layout).
    void clear();
    void layout();
    // The overlay above the view's other papers.
    QWidget* overlay() const { return overlay_; }

    // Page i of the document is `page(i)` for the papers and ranges.
    PageRef page(qint64 index) const { return PageRef{documentID_, index}; }
    QList<ScanFragment> scanParts(const ReferenceQuestionGuide& guide) const;
    QList<ScanPaperView*> papers() const { return papers_.values(); }
    ScanPaperView* paper(qint64 page) const { return papers_.value(page); }
    // The parts as shown: the running drag's preview, else the guide's.
    QList<QuestionFragment<qint64>> shownParts() const;
    std::optional<qint64> dragPage() const { return dragPage_; }
    void beginDrag(qint64 page) { dragPage_ = page; }
    void edit(bool finished, const std::function<std::optional<QuestionFragmentEdit>(const QList<PageRef>&)>& edit);
    void drag(QuestionGuideHandle handle, qint64 partIndex, qint64 page, QPointF windowPoint, QPointF pointer,
              bool finished);
    // Removes the part under a viewport point; true when one was removed.
    bool remove(QPointF viewportPoint);

    // The paper whose handle takes a left press at a viewport point; it keeps the pointer up to
    // the release (`takePointer`), the moves and the release going to it.
    ScanPaperView* paperTaking(QPointF viewportPoint, const QMouseEvent& event) const;
    void takePointer(ScanPaperView* paper, QMouseEvent* event);
    bool forwardMove(QMouseEvent* event);
    bool forwardRelease(QMouseEvent* event);

private:
    ScanPaperView* makePaper(qint64 page);
    void forward(ScanPaperView* paper, QMouseEvent* event);

    ReferencePDFView& view_;
    std::optional<ReferenceQuestionGuide> guide_;
    QWidget* overlay_;
    ScanQuestionConnectionsView* connections_;
    QHash<qint64, ScanPaperView*> papers_;
    const QUuid documentID_ = QUuid::createUuid();
    QuestionGuideDrag drag_;
    std::optional<qint64> dragPage_;
    QPointer<ScanPaperView> pointerPaper_; // takes the pointer from a press on its handle
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace zv
