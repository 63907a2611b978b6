#pragma once
// The scan canvas: a scrolling stack of one student's pages (page views only for the visible pages
// and one page on either side, the rest as room of the right size), zoom by Ctrl+wheel and pinch,
// fits and viewport memory. `update()` applies one ScanCanvas from the window. Its layers own the
// rest: what each page's paper shows and reports (ScanPageContents), the question guides and header
// drags (ScanGuideLayer), question placement (ScanQuestionPlacement), annotation transfers between
// pages (ScanPageTransfers) and drops from the sidebars (ScanCanvasDrops). The wheel, gestures,
// edge autoscroll, zoom memory and drag events come from the page-stack scroller.
#include "Zervikon/Canvas/PageStackGeometry.h"
#include "Zervikon/Chrome/AnimationClock.h"
#include "Zervikon/Canvas/PageStackScroller.h"
#include "Zervikon/Canvas/PinchZoom.h"
#include "Zervikon/Canvas/ScanAnnotationTransfer.h"
#include "Zervikon/ScanCanvas/ScanCanvas.h"
#include "Zervikon/ScanCanvas/ScanCanvasDrops.h"
#include "Zervikon/ScanCanvas/ScanGuideLayer.h"
#include "Zervikon/ScanCanvas/ScanPageContents.h"
#include "Zervikon/ScanCanvas/ScanPageTransfers.h"
#include "Zervikon/ScanCanvas/ScanQuestionPlacement.h"

#include <QHash>
#include <QPointer>
#include <QScrollArea>
#include <QSet>

#include <functional>
#include <memory>

class QDropEvent;
class QMimeData;
class QTimer;

namespace zv {

class ScanPaperView;
class ScanPreviewRenderer;
class ScanQuestionConnectionsView;

class ScanScrollView : public PageStackScroller<QScrollArea>, private AnimationClock::Client {
public:
    // A focus or fit glides to its place over this time, on a cubic curve.
    static constexpr double focusAnimationDuration = 0.26;

    ScanScrollView(std::optional<PDFPageFitRequest> lastPageFitRequest = std::nullopt,
                   std::optional<QUuid> lastGuidePulse = std::nullopt, QWidget* parent = nullptr);
    ~ScanScrollView() override;

    // What the last update() did.
    struct UpdateReport {
        bool rebuild = false;
        bool navigation = false;
        bool resetInteraction = false;
        bool pulse = false;
        bool fit = false;
        bool refocus = false;
    };
    UpdateReport update(const ScanCanvas& canvas);
    const UpdateReport& lastUpdate() const { return lastUpdate_; }
    // The canvas the last update() applied, as the window built it.
    const ScanCanvas& shownCanvas() const { return shownCanvas_; }

    const PageStackGeometry::Stack& stack() const { return stack_; }
    const QHash<PageRef, ScanPaperView*>& papers() const { return papers_; }
    ScanPaperView* paper(const PageRef& page) const { return papers_.value(page); }
    std::optional<PageRef> visiblePage() const { return visiblePage_; }
    qreal magnification() const { return magnification_; }
    PageStackGeometry::Limits magnificationLimits() const { return limits_; }
    // Sets the magnification keeping `anchor` (viewport coordinates; the middle when none) in place.
    void setMagnification(qreal magnification, std::optional<QPointF> anchor = std::nullopt);
    // Whether a zoom change is still settling (pages stretch their last frame until it settles).
    bool isZoomSettling() const;
    void fitPaper(const PageRef& page, PDFPageFitRequest::Mode mode);
    // A pinch step (native gestures arrive as these phases).
    void pinch(PinchZoom::Phase phase, qreal factor, QPointF windowLocation);
    // A double tap: in to twice the page width around the pointer, or back to the page width.
    void smartMagnify(QPointF windowLocation);
    // A focus or fit gliding to its place, and where it goes (magnification, centre in stack
    // coordinates).
    bool isFocusAnimating() const { return focusAnimation_.has_value(); }
    std::optional<std::pair<qreal, QPointF>> focusAnimationTarget() const;
    // Frames of the glide come from this clock (the window's when none).
    void setAnimationClock(AnimationClock* clock);
    // The middle of the viewport in stack coordinates.
    QPointF viewCentre() const { return visibleStackRect().center(); }

    // The viewport refresh (normally scheduled; public for tests and the benchmark).
    void refreshViewport();
    void scheduleViewportUpdate();
    // Renders asked of the renderer since construction, with their page positions.
    const QList<qsizetype>& renderedPositions() const { return renderedPositions_; }
    // Whether every page to draw ahead has its image in the page cache.
    bool hasDrawnAhead() const;

    // Window and stack coordinates.
    QPointF toStack(QPointF windowPoint) const;
    QPointF toWindow(QPointF stackPoint) const;
    // The canvas's appearance, and whether a page's scan is loaded.
    const QColor& guideInk() const { return guideInk_; }
    bool invertsPDFColors() const { return invertsPDFColors_; }
    bool hasScan(const PageRef& page) const { return sources_.contains(page.scanID); }
    // The question range shown now: the drag preview or the canvas's range.
    const std::optional<ScanQuestionRange>& shownQuestionRange() const { return guides_->shownRange(); }
    // The exam paper's header frames drawn on a page.
    std::optional<ExamPaperHeader> examHeader(const PageRef& page) const { return guides_->header(page); }
    const QHash<qsizetype, QRectF>& placementRegions() const { return placement_->regions(); }
    // The item of a drag that may drop here: the app's own drag (a source), the private type and
    // an item that names something of the project; none otherwise.
    static std::optional<AssignmentDragItem> assignmentItem(const QObject* source, const QMimeData* data,
                                                            const std::optional<ScanCanvasDrop>& drop)
    {
        return ScanCanvasDrops::item(source, data, drop);
    }
    // The source of a drag over the view (the drag manager's); tests replace it.
    std::function<QObject*(const QDropEvent*)> dragSource;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

    // PageStackScroller
    double pageScale() const override { return magnification_; }
    std::optional<QPointF> placementPointer() const override { return placement_->pointer(); }
    // The pages moved under a pointer resting near an edge: the preview reaches it again.
    void placementScrolled(QPointF) override { placement_->follow(); }
    void placementInterrupted() override { stopPlacement(); }
    WorkspacePDFZoom* zoomMemory() const override { return workspaceZoom_; }
    std::optional<double> userZoomFit() const override;
    bool takeWheel(QWheelEvent& event) override;
    void wheelScrolled() override { scheduleViewportUpdate(); }
    void pinchGesture(PinchZoom::Phase phase, qreal delta, QPointF windowLocation) override;
    bool smartZoomGesture(QPointF windowLocation) override;
    bool dragEnters(const QDropEvent& event) override { return drops_->item(event).has_value(); }
    void dragEntered(QDragEnterEvent* event) override;
    std::optional<Qt::DropAction> dragMoves(const QDropEvent& event) override;
    void dragLeaves() override;
    std::optional<Qt::DropAction> drops(const QDropEvent& event) override;

private:
    void rebuildStack(const QHash<PageRef, QSizeF>& sizes);
    void resetPreviewTasks();
    QString imageKey(const PageRef& page, bool inverted) const;
    void configure(ScanPaperView* view, const PageRef& page);
    void redrawQuestionGuide() { guides_->redraw(); }
    void prepare(const PageRef& page);
    void releasePaper(const PageRef& page);
    // Renders the pages to draw ahead that the cache lacks, while no page of the stack renders.
    void drawAhead();
    void cancelDrawAhead();
    // Scales a page image drawn ahead for the screen, off the UI thread, into the page cache.
    void scaleAhead(const PageRef& page, const QString& key, const QImage& image, QSize pixels);
    void layoutStack();
    void layoutViewport();
    void focusPage(const PageRef& page);
    void focusBand(const QRectF& frame, qreal centerY, std::optional<qreal> centerX, std::optional<qreal> scale,
                   bool animated);
    // Moves the view to a magnification and centre: gliding there when asked and the window
    // shows and motion is not reduced, else at once.
    void animateView(qreal magnification, QPointF centre, bool animated);
    // Puts the view at a magnification and centre; `settled` draws the pages anew at that scale.
    void applyView(qreal magnification, QPointF centre, bool settled);
    void stopFocusAnimation();
    void animationFrame(double now) override;
    QRectF visibleStackRect() const;
    void resetInteraction();
    void reportWorkspaceReady(const QList<qsizetype>& visible);
    bool waitingForReadiness() const;
    void rememberViewport();
    std::optional<PageRef> zoomPage() const;

    // Page-view forwarders.
    void beginQuestionGuideEdit(const PageRef& page);
    void finishQuestionGuidePress();
    void stopPlacement() { placement_->stop(); }
    bool commitOpenComment();

    QWidget* stackWidget_;
    ScanQuestionConnectionsView* connections_;
    PageStackGeometry::Stack stack_;
    QHash<PageRef, ScanPaperView*> papers_;
    struct RenderTask {
        std::shared_ptr<bool> cancelled;
        std::function<void()> cancel;
    };
    QHash<PageRef, RenderTask> renderTasks_;
    QList<PageRef> aheadPages_;
    QHash<QUuid, QByteArray> aheadSources_;
    QHash<PageRef, RenderTask> aheadTasks_;
    QSet<PageRef> failedPages_;
    QList<qsizetype> renderedPositions_;
    std::unique_ptr<ScanPreviewRenderer> fallbackRenderer_;

    // Stored canvas inputs.
    bool hasUpdated_ = false;
    QList<PageRef> requestedPages_;
    QHash<QUuid, QByteArray> sources_;
    ScanPageSizeCache* pageSizeCache_ = nullptr;
    std::optional<PageRef> targetPage_;
    std::optional<QUuid> navigationID_;
    QHash<PageRef, QList<QRectF>> focusRegions_;
    std::optional<QString> question_;
    QColor guideInk_;
    bool invertsPDFColors_ = false;
    WorkspacePDFZoom* workspaceZoom_ = nullptr;
    std::optional<WorkspacePDFReadiness> workspaceReady_;
    std::optional<QUuid> reportedReadiness_;
    ScanCanvasCallbacks callbacks_;
    std::optional<PDFPageFitRequest> lastPageFitRequest_;
    std::optional<QUuid> lastGuidePulse_;
    bool usesExplicitQuestionNavigation_ = false;
    UpdateReport lastUpdate_;
    ScanCanvas shownCanvas_;

    // Viewport.
    qreal magnification_ = 1;
    PageStackGeometry::Limits limits_;
    std::optional<PageRef> visiblePage_;
    std::optional<PageRef> boundaryDragPage_;
    bool needsFocus_ = false, followsQuestion_ = false, didDisplay_ = false, tracksUserZoom_ = false;
    bool viewportScheduled_ = false;
    bool draggingOver_ = false;
    std::optional<PDFPageFitRequest::Mode> pendingPageFit_;
    QSize lastViewport_;
    PinchZoom pinch_;
    struct FocusAnimation {
        double start = 0;
        qreal fromMagnification = 1, toMagnification = 1;
        QPointF from, to;
    };
    std::optional<FocusAnimation> focusAnimation_;
    QPointer<AnimationClock> animationClock_;
    QTimer* viewportSave_;
    QTimer* zoomSettle_;

    // The layers over the pages.
    std::unique_ptr<ScanPageContents> contents_;
    std::unique_ptr<ScanGuideLayer> guides_;
    std::unique_ptr<ScanQuestionPlacement> placement_;
    std::unique_ptr<ScanPageTransfers> transfers_;
    std::unique_ptr<ScanCanvasDrops> drops_;
};

} // namespace zv
