#pragma once
// The page viewer of the exercise, solution and analysis panes: the pages one below the other,
// drawn from tiles that the serial scan renderer makes off the UI thread (inverted there for the
// dark appearance), with focus, fits, pinch and an eased scroll on the window's clock, and
// printable outlines. Its layers own the rest: the question guides (ReferenceGuideEditing), the
// question placement (ReferenceQuestionPlacement), the editable correction pages
// (ReferenceCorrectionPapers) and the assignment drops (ReferenceAssignmentDrops). The wheel,
// gestures, edge autoscroll, zoom memory and drag events come from the page-stack scroller.
#include "Platform/Pdf/PdfDocument.h"
#include "Zervikon/Canvas/AssignmentDropTarget.h"
#include "Zervikon/Canvas/PageStackScroller.h"
#include "Zervikon/Canvas/ScanAnnotationTransfer.h"
#include "Zervikon/Canvas/ScanPreviewRenderer.h"
#include "Zervikon/Linking/AssignmentClickGeometry.h"
#include "Zervikon/Model/ScanQuestionRange.h"
#include "Zervikon/ReferenceView/ReferenceAssignmentDrops.h"
#include "Zervikon/ReferenceView/ReferenceCorrectionPapers.h"
#include "Zervikon/ReferenceView/ReferenceGuideEditing.h"
#include "Zervikon/ReferenceView/ReferenceQuestionPlacement.h"
#include "Zervikon/ReferenceView/ReferenceTileCache.h"
#include "Zervikon/ReferenceView/ReferenceViewGeometry.h"
#include "Zervikon/ReferenceView/ReferenceViewInputs.h"

#include <QAbstractScrollArea>
#include <QHash>

#include <memory>

namespace zv {

class ScanPaperView;

class ReferencePDFView : public PageStackScroller<QAbstractScrollArea>, public PDFPreviewTarget {
public:
    // Without a renderer the view makes its own; `scheduler` times deferred steps and animations.
    explicit ReferencePDFView(ScanPreviewRenderer* renderer = nullptr, Scheduler* scheduler = nullptr,
                              QWidget* parent = nullptr);
    ~ReferencePDFView() override;

    // PDFPreviewTarget
    void setCallbacks(std::function<void(qint64)> onVisiblePageChanged,
                      std::function<void(const AssignmentDropPlacement<int>&)> onPlaceQuestion) override;
    void setWorkspaceZoom(std::shared_ptr<WorkspacePDFZoom> zoom) override;
    void configureAssignmentDrop(std::optional<AssignmentDropConfiguration<int>> configuration,
                                 const QByteArray& data) override
    {
        drops_->configure(std::move(configuration), data);
    }
    void setGuideInk(const QColor& ink) override;
    void setPrintableBounds(std::optional<QRectF> bounds) override;
    void setInvertsPDFColors(bool inverts) override;
    void setDocument(const QByteArray& data) override;
    qint64 pageCount() const override { return layout_.pages.size(); }
    void updateGuide(std::optional<ReferenceQuestionGuide> guide) override { guides_->update(std::move(guide)); }
    void updateCorrections(const QMap<qint64, QList<AnalysisCorrectionRegion>>& regions,
                           std::optional<AnalysisCorrectionActions> actions, bool commentBacking) override
    {
        corrections_->update(regions, std::move(actions), commentBacking);
    }
    void goToPage(qint64 index) override;
    void endPointerWork() override;
    void userDidNavigate() override;
    // A guide part is pressed or dragged, or a placement press exists.
    bool hasGuidePress() const override { return placement_->hasPress() || guides_->dragPage().has_value(); }
    void requestFocus(qint64 page, const QList<ReferenceLocation>& sections) override;
    void requestPageFit(PDFPageFitRequest::Mode mode) override;
    void awaitWorkspaceDisplay(std::optional<WorkspacePDFReadiness> readiness, bool hasPage) override;

    // State for the host, tests and benchmarks.
    double scale() const { return scale_; }
    bool setScale(double scale); // within the scale limits; false for a scale that is no positive number
    double widthFitScale() const;
    qint64 currentPage() const;
    QRectF pageFrame(qint64 index) const; // in viewport coordinates; empty when out of range
    // The page under a viewport point (none between pages) and the page nearest to a viewport
    // height (the upper one on a tie; none without pages).
    std::optional<qint64> pageAt(QPointF viewportPoint) const;
    std::optional<qsizetype> nearestPage(double viewportY) const;
    // The document and its appearance, as the layers draw them.
    bool hasDocument() const { return hasDocument_; }
    QSizeF pageSize(qint64 index) const { return layout_.pages[index]; } // in points
    const QColor& guideInk() const { return guideInk_; }
    bool invertsPDFColors() const { return invertsPDFColors_; }
    bool hasPendingFocus() const { return !focusRequest_.isEmpty(); }
    bool isAnimating() const { return animation_.isRunning(); }
    bool isAwaitingWorkspaceDisplay() const;
    const ReferenceTileCache& tiles() const { return tiles_; }
    // Whether the page's tile at the current scale and ink is rendered.
    bool hasTile(qint64 index) const;
    // Whether the page's frame draws a copy of its tile made at the frame's device pixels (tests).
    bool drawsPixelForPixel(qint64 index) const;
    const std::optional<ReferenceQuestionGuide>& guide() const { return guides_->guide(); }
    QList<ScanPaperView*> guidePapers() const { return guides_->papers(); }
    QList<ScanPaperView*> correctionPapers() const { return corrections_->papers(); }
    AssignmentDropTarget<int>& dropTarget() { return drops_->target(); }
    AssignmentDropHost<int> dropHost() const { return drops_->host(); }
    std::optional<AssignmentDropPage<int>> dropPage(QPointF viewportPoint) const { return drops_->page(viewportPoint); }
    std::optional<AssignmentDropPage<int>> dropPage(int index) const { return drops_->page(index); }
    // Synthetic drags (tests): the same path as the platform's drag events.
    Qt::DropAction dragUpdate(const AssignmentDropEvent& event);
    bool dragPerform(const AssignmentDropEvent& event);
    void dragExit() { drops_->exit(); }

    // The frame a click places from the page's text layer (unit page coordinates).
    QRectF automaticQuestionFrame(QPointF viewportPoint, qint64 page) const
    {
        return placement_->automaticFrame(viewportPoint, page);
    }
    std::optional<AssignmentDropPlacement<int>> questionPlacement(qint64 pressPage, QPointF pressUnit,
                                                                  QPointF viewportPoint) const;
    void showQuestionPlacement(const std::optional<AssignmentDropPlacement<int>>& placement)
    {
        placement_->show(placement);
    }
    // Removes the guide part under a viewport point; true when one was removed.
    bool removeGuide(QPointF viewportPoint) { return guides_->remove(viewportPoint); }

    // Guide editing. Page i of the document is `guidePage(i)` for the papers and ranges.
    PageRef guidePage(qint64 index) const { return guides_->page(index); }
    QList<ScanFragment> scanParts(const ReferenceQuestionGuide& guide) const { return guides_->scanParts(guide); }
    ScanPaperView* guidePaper(qint64 page) const { return guides_->paper(page); }
    // The parts as shown: the running edit's preview, else the guide's.
    QList<QuestionFragment<qint64>> shownGuideParts() const { return guides_->shownParts(); }
    std::optional<qint64> guideDragPage() const { return guides_->dragPage(); }
    void beginGuideEdit(qint64 page);
    // One step of an edit: `edit` maps the document's page addresses to an edit of the committed
    // shape; a finished step with a changed shape replaces the guide and reports it by `onEdit`.
    void editGuide(bool finished, const std::function<std::optional<QuestionFragmentEdit>(const QList<PageRef>&)>& edit)
    {
        guides_->edit(finished, edit);
    }
    // A handle drag from a paper (points in window coordinates of the top-level widget).
    void dragGuide(QuestionGuideHandle handle, qint64 partIndex, qint64 page, QPointF windowPoint, QPointF pointer,
                   bool finished)
    {
        guides_->drag(handle, partIndex, page, windowPoint, pointer, finished);
    }

    // A score or comment dragged from the correction paper of `from`; true when the view handles
    // it (a preview over another scan page's paper, or the move at the release).
    bool transferCorrectionAnnotation(const ScanAnnotationTransfer& transfer, const PageRef& from)
    {
        return corrections_->transfer(transfer, from);
    }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

    // PageStackScroller
    double pageScale() const override { return scale_; }
    std::optional<QPointF> placementPointer() const override { return placement_->pointer(); }
    // The pages moved under a pointer resting near an edge: the preview reaches it again.
    void placementScrolled(QPointF viewportPointer) override { placement_->follow(viewportPointer); }
    void placementInterrupted() override { cancelQuestionPlacement(); }
    WorkspacePDFZoom* zoomMemory() const override { return zoom_.get(); }
    std::optional<double> userZoomFit() const override;
    bool takeWheel(QWheelEvent& event) override;
    void pinchGesture(PinchZoom::Phase phase, qreal delta, QPointF windowLocation) override;
    bool smartZoomGesture(QPointF windowLocation) override;
    bool dragEnters(const QDropEvent& event) override;
    void dragEntered(QDragEnterEvent* event) override { dragMoveEvent(event); }
    std::optional<Qt::DropAction> dragMoves(const QDropEvent& event) override;
    void dragLeaves() override { dragExit(); }
    std::optional<Qt::DropAction> drops(const QDropEvent& event) override;

private:
    struct PageFocus {
        qint64 page = 0;
        QRectF bounds;
    };
    double viewportWidth() const { return viewport()->width(); }
    QPointF contentOffset() const;
    void updateScrollBars();
    void relayout(); // overlays, outlines, correction pages after a scroll, zoom or resize
    void requestTiles();
    void applyPendingFocus();
    void fitCurrentPage(PDFPageFitRequest::Mode mode);
    void centerScroll(QPointF contentPoint);
    void scrollTo(QPointF contentOrigin);
    void beginProgrammaticNavigation(qint64 page);
    void reportUserNavigation();
    void scheduleWorkspaceDisplayReport();
    void workspaceReport(const QUuid& id);
    void trackPinch(double delta, bool began, bool ended);
    void pinchEnded();
    void cancelPinch();
    void holdPages();
    void cancelQuestionPlacement();
    void refitWidthIfNeeded();
    qint64 centrePage() const;

    ScanPreviewRenderer* renderer_;
    std::unique_ptr<ScanPreviewRenderer> ownRenderer_;
    Scheduler& scheduler_;
    QByteArray data_;
    bool hasDocument_ = false;
    ReferencePageLayout layout_;
    double scale_ = 1;
    ReferenceTileCache tiles_;
    QHash<qint64, ScanPreviewRenderer::Job> jobs_; // page → running render
    QHash<qint64, int> jobWidths_;
    // A visible page's tile scaled to the device pixels its frame shows, made off the UI thread
    // once per tile and size, so that a frame draws it pixel for pixel instead of scaling it.
    struct ShownTile {
        qint64 tile = 0; // the tile image's cache key
        QSize size;
        QImage image;
    };
    QHash<qint64, ShownTile> shown_;
    QHash<qint64, ShownTile> scaling_; // copies being made (their image empty)
    void drawTile(QPainter& painter, qint64 page, const QRectF& frame, const QImage& tile);

    QList<PageFocus> focusRequest_;
    std::optional<QSize> fittedSize_;
    std::optional<double> fittedWidth_;
    bool temporarilyZoomed_ = false;
    std::optional<double> pinchStartScale_;
    ScheduledCall pendingPinchEnd_;
    ScheduledCall pendingFocus_;
    ScheduledCall pendingUserReport_;
    ScheduledCall pendingRefit_;
    std::optional<QUuid> requestedFit_;
    std::optional<qint64> lastReportedPage_;
    ReferenceScrollAnimation animation_;
    std::shared_ptr<WorkspacePDFZoom> zoom_;

    std::optional<WorkspacePDFReadiness> readiness_;
    bool workspaceHasPage_ = false;
    std::optional<QUuid> scheduledReport_;
    std::optional<QUuid> reportedReadiness_;

    std::function<void(qint64)> onVisiblePageChanged_;

    QColor guideInk_;
    std::optional<QRectF> printableBounds_;
    bool invertsPDFColors_ = false;

    // The layers over the pages.
    std::unique_ptr<ReferenceGuideEditing> guides_;
    std::unique_ptr<ReferenceQuestionPlacement> placement_;
    std::unique_ptr<ReferenceCorrectionPapers> corrections_;
    std::unique_ptr<ReferenceAssignmentDrops> drops_;
    qint64 dragSequence_ = 0;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace zv
