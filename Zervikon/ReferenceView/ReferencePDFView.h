#pragma once
// The page viewer of the exercise, solution and analysis panes: the pages one below the other,
// drawn from tiles that the serial scan renderer makes off the UI thread (inverted there for the
// dark appearance), with focus, fits, pinch and an eased scroll on the window's clock; question
// guides and placement, printable outlines, editable correction pages, and assignment drops. The
// wheel, gestures, edge autoscroll, zoom memory and drag events come from the page-stack scroller.
#include "Platform/Pdf/PdfDocument.h"
#include "Zervikon/Canvas/AssignmentDropTarget.h"
#include "Zervikon/Canvas/PageStackScroller.h"
#include "Zervikon/Canvas/ScanAnnotationTransfer.h"
#include "Zervikon/Canvas/ScanPreviewRenderer.h"
#include "Zervikon/Linking/AssignmentClickGeometry.h"
#include "Zervikon/Model/ScanQuestionRange.h"
#include "Zervikon/ReferenceView/ReferenceTileCache.h"
#include "Zervikon/ReferenceView/ReferenceViewGeometry.h"
#include "Zervikon/ReferenceView/ReferenceViewInputs.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QPointer>

#include <memory>

namespace zv {

class AnnotationTransferPreviewView;
class ScanPaperView;
class ScanQuestionConnectionsView;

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
                                 const QByteArray& data) override;
    void setGuideInk(const QColor& ink) override;
    void setPrintableBounds(std::optional<QRectF> bounds) override;
    void setInvertsPDFColors(bool inverts) override;
    void setDocument(const QByteArray& data) override;
    qint64 pageCount() const override { return layout_.pages.size(); }
    void updateGuide(std::optional<ReferenceQuestionGuide> guide) override;
    void updateCorrections(const QMap<qint64, QList<AnalysisCorrectionRegion>>& regions,
                           std::optional<AnalysisCorrectionActions> actions, bool commentBacking) override;
    void goToPage(qint64 index) override;
    void endPointerWork() override;
    void userDidNavigate() override;
    // A guide part is pressed or dragged, or a placement press exists.
    bool hasGuidePress() const override { return placementPress_.has_value() || guideDragPage_.has_value(); }
    void requestFocus(qint64 page, const QList<ReferenceLocation>& sections) override;
    void requestPageFit(PDFPageFitRequest::Mode mode) override;
    void awaitWorkspaceDisplay(std::optional<WorkspacePDFReadiness> readiness, bool hasPage) override;

    // State for the host, tests and benchmarks.
    double scale() const { return scale_; }
    bool setScale(double scale); // within the scale limits; false for a scale that is no positive number
    double widthFitScale() const;
    qint64 currentPage() const;
    QRectF pageFrame(qint64 index) const; // in viewport coordinates; empty when out of range
    bool hasPendingFocus() const { return !focusRequest_.isEmpty(); }
    bool isAnimating() const { return animation_.isRunning(); }
    bool isAwaitingWorkspaceDisplay() const;
    const ReferenceTileCache& tiles() const { return tiles_; }
    // Whether the page's tile at the current scale and ink is rendered.
    bool hasTile(qint64 index) const;
    const std::optional<ReferenceQuestionGuide>& guide() const { return guide_; }
    QList<ScanPaperView*> guidePapers() const;
    QList<ScanPaperView*> correctionPapers() const;
    AssignmentDropTarget<int>& dropTarget() { return drop_; }
    AssignmentDropHost<int> dropHost() const;
    std::optional<AssignmentDropPage<int>> dropPage(QPointF viewportPoint) const;
    std::optional<AssignmentDropPage<int>> dropPage(int index) const;
    // Synthetic drags (tests): the same path as the platform's drag events.
    Qt::DropAction dragUpdate(const AssignmentDropEvent& event);
    bool dragPerform(const AssignmentDropEvent& event);
    void dragExit();

    // The frame a click places from the page's text layer (unit page coordinates).
    QRectF automaticQuestionFrame(QPointF viewportPoint, qint64 page) const;
    std::optional<AssignmentDropPlacement<int>> questionPlacement(qint64 pressPage, QPointF pressUnit,
                                                                  QPointF viewportPoint) const;
    void showQuestionPlacement(const std::optional<AssignmentDropPlacement<int>>& placement);
    // Removes the guide part under a viewport point; true when one was removed.
    bool removeGuide(QPointF viewportPoint);

    // Guide editing. Page i of the document is `guidePage(i)` for the papers and ranges.
    PageRef guidePage(qint64 index) const { return PageRef{guideDocumentID_, index}; }
    QList<ScanFragment> scanParts(const ReferenceQuestionGuide& guide) const;
    ScanPaperView* guidePaper(qint64 page) const { return guidePapers_.value(page); }
    // The parts as shown: the running edit's preview, else the guide's.
    QList<QuestionFragment<qint64>> shownGuideParts() const;
    std::optional<qint64> guideDragPage() const { return guideDragPage_; }
    void beginGuideEdit(qint64 page);
    // One step of an edit: `edit` maps the document's page addresses to an edit of the committed
    // shape; a finished step with a changed shape replaces the guide and reports it by `onEdit`.
    void editGuide(bool finished, const std::function<std::optional<QuestionFragmentEdit>(const QList<PageRef>&)>& edit);
    // A handle drag from a paper (points in window coordinates of the top-level widget).
    void dragGuide(QuestionGuideHandle handle, qint64 partIndex, qint64 page, QPointF windowPoint, QPointF pointer,
                   bool finished);

    // A score or comment dragged from the correction paper of `from`; true when the view handles
    // it (a preview over another scan page's paper, or the move at the release).
    bool transferCorrectionAnnotation(const ScanAnnotationTransfer& transfer, const PageRef& from);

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
    std::optional<QPointF> placementPointer() const override;
    void placementScrolled(QPointF viewportPointer) override;
    void placementInterrupted() override { cancelQuestionPlacement(); }
    WorkspacePDFZoom* zoomMemory() const override { return zoom_.get(); }
    std::optional<double> userZoomFit() const override;
    bool takeWheel(QWheelEvent& event) override;
    void pinchGesture(PinchZoom::Phase phase, qreal delta, QPointF windowLocation) override;
    bool smartZoomGesture() override;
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
    struct PlacementPress {
        qint64 index = 0;
        QPointF windowPoint;
        QPointF location; // unit
        std::optional<QPointF> pointer;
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
    void layoutGuide();
    void layoutCorrections(bool refreshingInk);
    void removeCorrectionPages();
    bool commitCorrectionComment();
    bool hasCorrectionPress() const;
    void cancelQuestionPlacement();
    ScanPaperView* makeGuidePaper(qint64 page);
    ScanPaperView* guidePaperTaking(QPointF viewportPoint, const QMouseEvent& event) const;
    void forwardPointer(ScanPaperView* paper, QMouseEvent* event);
    void refitWidthIfNeeded();
    std::optional<qint64> pageAt(QPointF viewportPoint) const;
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
    std::function<void(const AssignmentDropPlacement<int>&)> onPlaceQuestion_;
    std::optional<PlacementPress> placementPress_;
    QHash<qint64, ScanPaperView*> placementPreviews_;

    QColor guideInk_;
    std::optional<QRectF> printableBounds_;
    bool invertsPDFColors_ = false;
    std::optional<ReferenceQuestionGuide> guide_;
    QWidget* guideOverlay_;
    ScanQuestionConnectionsView* guideConnections_;
    QHash<qint64, ScanPaperView*> guidePapers_;
    const QUuid guideDocumentID_ = QUuid::createUuid();
    std::optional<ScanQuestionRange> guidePreview_;
    std::optional<qint64> guideDragPage_;
    QPointer<ScanPaperView> guidePointerPaper_; // takes the pointer from a press on its handle

    QMap<qint64, QList<AnalysisCorrectionRegion>> correctionRegions_;
    std::optional<AnalysisCorrectionActions> correctionActions_;
    bool correctionCommentBacking_ = false;
    QHash<qint64, QHash<PageRef, ScanPaperView*>> correctionPages_;

    AssignmentDropTarget<int> drop_;
    std::optional<QByteArray> dropData_;
    qint64 dragSequence_ = 0;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace zv
