/*
 * Shows a stack of scan pages in a scroll area, zooms and scrolls it, and keeps a paper widget for
 * the pages near the viewport. `update` takes the whole wanted state, works out what changed and
 * marks a rebuild, focus or fit as pending; `layoutViewport` turns the pending ones into a
 * magnification and centre, which `applyView` puts on screen. Layout changes, scrolling and
 * finished renders end in `scheduleViewportUpdate`, whose deferred `refreshViewport` creates and
 * releases papers, starts renders, reports the page in view and readiness, and last draws pages
 * ahead. `stack_` holds unscaled page frames, so positions are multiplied by `magnification_` for
 * widgets and divided by it on the way back. The flags `needsFocus_`, `followsQuestion_` and
 * `boundaryDragPage_` decide whether the code or the user is steering the view.
 */
#include "Zervikon/ScanCanvas/ScanScrollView.h"

#include "Zervikon/Canvas/BandedScrollBars.h"
#include "Zervikon/Canvas/PaperViewLayers.h"
#include "Zervikon/Canvas/ScanOverlayViews.h"
#include "Zervikon/Canvas/ScanPageSizeCache.h"
#include "Zervikon/Canvas/ScanPaperView.h"
#include "Zervikon/Canvas/ScanPreviewRenderer.h"
#include "Zervikon/Linking/AssignmentClickGeometry.h"
#include "Zervikon/Canvas/WorkspacePDFZoom.h"
#include "Zervikon/Chrome/WorkspaceTheme.h"
#include "Platform/Accessibility/Motion.h"

#include <QDragEnterEvent>
#include <QFutureWatcher>
#include <QMimeData>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <atomic>
#include <cmath>

namespace zv {

namespace G = PageStackGeometry;

namespace {
// Every zoom step restarts this wait, so pages are drawn sharply again only after the zoom has
// rested this long.
constexpr int zoomSettleMs = 180;
constexpr qreal paperShade = 0.075;

// Compares only whether both are set. A canvas that hands over fresh callables with each update
// therefore does not reset the interaction; one that starts or stops offering an action does.
bool sameCallbackPresence(const auto& a, const auto& b) { return bool(a) == bool(b); }
} // namespace

// The last fit request and guide pulse are passed in so that a new view does not carry out again a
// request that was already handled before it existed.
ScanScrollView::ScanScrollView(std::optional<PDFPageFitRequest> lastPageFitRequest, std::optional<QUuid> lastGuidePulse,
                               QWidget* parent)
    : PageStackScroller(nullptr, parent), stackWidget_(new QWidget), lastPageFitRequest_(lastPageFitRequest),
      lastGuidePulse_(lastGuidePulse), viewportSave_(new QTimer(this)), zoomSettle_(new QTimer(this))
{
    setObjectName(QStringLiteral("scan-canvas"));
    // `layoutStack` sizes the stack widget from the magnification; a resizable widget would be
    // stretched to the viewport instead.
    setWidgetResizable(false);
    setAlignment(Qt::AlignCenter);
    setFrameShape(QFrame::NoFrame);
    setWidget(stackWidget_);
    stackWidget_->resize(0, 0);
    // The order matters: the guide layer takes the connections view and the placement takes the
    // guide layer, so each must exist before the next is made.
    connections_ = new ScanQuestionConnectionsView(stackWidget_);
    contents_ = std::make_unique<ScanPageContents>(*this, callbacks_);
    guides_ = std::make_unique<ScanGuideLayer>(*this, connections_, callbacks_);
    placement_ = std::make_unique<ScanQuestionPlacement>(*this, callbacks_, *guides_);
    transfers_ = std::make_unique<ScanPageTransfers>(*this, callbacks_);
    drops_ = std::make_unique<ScanCanvasDrops>(*this);
    setAcceptDrops(true);
    viewport()->setAutoFillBackground(true);
    setBackgroundRole(QPalette::Dark);
    // Single shot and restarted by each scroll, so the position is saved once, after the scrolling
    // has paused.
    viewportSave_->setSingleShot(true);
    viewportSave_->setInterval(180);
    connect(viewportSave_, &QTimer::timeout, this, [this] { rememberViewport(); });
    zoomSettle_->setSingleShot(true);
    zoomSettle_->setInterval(zoomSettleMs);
    connect(zoomSettle_, &QTimer::timeout, this, [this] {
        // Papers leave their stretched state first; the viewport update that follows then works
        // with papers that may draw at the new size.
        for (ScanPaperView* view : std::as_const(papers_))
            view->setZoomSettling(false);
        scheduleViewportUpdate();
    });
    grabGesture(Qt::PinchGesture);
    BandedScrollBars::install(this);
}

ScanScrollView::~ScanScrollView()
{
    if (animationClock_)
        animationClock_->stop(this);
    resetPreviewTasks();
    cancelDrawAhead();
}

// ---------------------------------------------------------------------------------------------
// The bridge

ScanScrollView::UpdateReport ScanScrollView::update(const ScanCanvas& canvas)
{
    // The steps compare the incoming canvas with the stored members and then overwrite them, so
    // their order is part of the logic: a member replaced too early would make its own change
    // invisible to a later step.
    UpdateReport report;
    // 1. Readiness, cache, zoom, drops.
    workspaceReady_ = canvas.workspaceReady;
    pageSizeCache_ = canvas.pageSizeCache;
    // Kept because the navigation and focus steps below still need to know whether the zoom object
    // was exchanged.
    WorkspacePDFZoom* oldZoom = workspaceZoom_;
    workspaceZoom_ = canvas.workspaceZoom;
    drops_->setDrop(canvas.assignmentDrop);

    // 2. Rebuild and navigation.
    report.rebuild = !hasUpdated_ || canvas.sources.keys() != sources_.keys() || canvas.pages != requestedPages_;
    // Runs only when the scan IDs and pages are equal. Data pointer and size are compared first,
    // because shared byte arrays are then known to be equal without reading them; the full
    // comparison is left for separate copies.
    if (!report.rebuild)
        for (auto it = canvas.sources.constBegin(); it != canvas.sources.constEnd(); ++it)
            if (const QByteArray old = sources_.value(it.key());
                !(it->constData() == old.constData() && it->size() == old.size()) && *it != old) {
                report.rebuild = true;
                break;
            }
    // A first update without pages or sources has nothing to lay out. It still counts as a
    // navigation, since no navigation ID has been stored yet.
    if (!hasUpdated_ && canvas.pages.isEmpty() && canvas.sources.isEmpty())
        report.rebuild = false;
    report.navigation = report.rebuild || !navigationID_ || *navigationID_ != canvas.navigationID ||
                        !targetPage_ || *targetPage_ != canvas.index || oldZoom != canvas.workspaceZoom;
    // A navigation ends what belonged to the old place: the delayed save would otherwise store a
    // position after the view has moved on, and a waiting fit or half-finished pinch would act on
    // the new page.
    if (report.navigation) {
        viewportSave_->stop();
        pendingPageFit_.reset();
        pinch_ = {};
        tracksUserZoom_ = false;
    }
    if (report.rebuild) {
        sources_ = canvas.sources;
        requestedPages_ = canvas.pages;
        QHash<PageRef, QSizeF> sizes;
        if (pageSizeCache_) {
            QPointer<ScanScrollView> self(this);
            // The sizes known now are returned at once and the callback follows when measuring is
            // done. By then the view or its cache may be gone, hence the guarded pointer and the
            // second check.
            sizes = pageSizeCache_->sizes(canvas.pages, canvas.sources, [self] {
                if (!self || !self->pageSizeCache_)
                    return;
                // Measured sizes came in: lay out anew where they differ from the placeholders.
                const auto measured = self->pageSizeCache_->sizes(self->requestedPages_, self->sources_);
                const G::Stack next = G::build(self->requestedPages_, measured);
                // A rebuild throws away all papers and their renders, so it is skipped when the
                // measured sizes give the same frames as the placeholders did.
                if (next.frames != self->stack_.frames) {
                    self->rebuildStack(measured);
                    self->needsFocus_ = self->needsFocus_ || !self->didDisplay_;
                    // An empty last size gets `layoutViewport` past its check for an unchanged
                    // viewport; without it the new frames would not be focused when the pane kept
                    // its size.
                    self->lastViewport_ = QSize();
                    self->layoutViewport();
                    self->scheduleViewportUpdate();
                }
            });
        } else {
            // Without a cache nothing is measured: pages with a source get the placeholder size,
            // and pages without one get no size at all.
            for (const PageRef& page : canvas.pages)
                if (canvas.sources.contains(page.scanID))
                    sizes.insert(page, ScanPageSizeCache::placeholderSize);
        }
        rebuildStack(sizes);
    }
    hasUpdated_ = true;

    // 3. Appearance.
    if (canvas.invertsPDFColors != invertsPDFColors_) {
        invertsPDFColors_ = canvas.invertsPDFColors;
        // The colour of the role the viewport fills its background with.
        QPalette p = viewport()->palette();
        p.setColor(viewport()->backgroundRole(), invertsPDFColors_ ? QColor::fromRgbF(paperShade, paperShade, paperShade)
                                                                    : palette().color(QPalette::Dark));
        viewport()->setPalette(p);
        // Renders under way have the old colours. They are cancelled before the papers change, and
        // the failed pages are forgotten so that they are tried again in the new colours.
        resetPreviewTasks();
        // A paper whose image is not cached in the new colours gets an empty one, which is what
        // makes `prepare` ask for a render; an old image left in place would count as finished.
        for (auto it = papers_.constBegin(); it != papers_.constEnd(); ++it) {
            const QImage* cached = pageSizeCache_ ? pageSizeCache_->image(imageKey(it.key(), invertsPDFColors_))
                                                  : nullptr;
            (*it)->setImage(cached ? *cached : QImage());
        }
    }

    // 4. Question change and reset.
    const bool questionChanged = question_ != canvas.activeQuestion;
    // Compares with `question_` and `callbacks_` as they were before this update; both are
    // replaced further down, so this has to come first.
    report.resetInteraction = questionChanged || report.navigation ||
                              !sameCallbackPresence(callbacks_.onEditExamHeader, canvas.callbacks.onEditExamHeader) ||
                              !sameCallbackPresence(callbacks_.onSaveComment, canvas.callbacks.onSaveComment);
    // 5. Pulse.
    report.pulse = !report.resetInteraction && canvas.guidePulse && canvas.guidePulse != lastGuidePulse_;
    // Stored even when a reset suppressed the pulse, so a suppressed pulse does not go off at the
    // next update.
    lastGuidePulse_ = canvas.guidePulse;
    // 6. Reset.
    if (report.resetInteraction)
        resetInteraction();
    // 7. Focus.
    bool refocus = false;
    // Without explicit navigation the view also moves for a new question, or when focus regions
    // arrive late for a question it is still following. It does not move for late regions during a
    // guide drag or once the user has taken over.
    if (!canvas.usesExplicitQuestionNavigation)
        refocus = questionChanged || (!boundaryDragPage_ && followsQuestion_ && focusRegions_.isEmpty() &&
                                      !canvas.focusRegions.isEmpty());
    if (didDisplay_ && oldZoom == canvas.workspaceZoom && canvas.workspaceZoom && !canvas.focusRegions.isEmpty() &&
        (report.navigation || questionChanged))
        canvas.workspaceZoom->navigate();
    if (report.navigation || refocus) {
        needsFocus_ = followsQuestion_ = true;
        report.refocus = true;
    } else if (canvas.usesExplicitQuestionNavigation && questionChanged) {
        // With explicit navigation a new question leaves the view where it is. Following ends too,
        // or the next resize would jump to the new question's regions.
        needsFocus_ = followsQuestion_ = false;
    }
    usesExplicitQuestionNavigation_ = canvas.usesExplicitQuestionNavigation;
    // 8. Fit request.
    if (canvas.pageFitRequest && canvas.pageFitRequest != lastPageFitRequest_) {
        // Each request is taken once, by comparison with the last one. It only becomes pending
        // here, because the fit needs the final stack and a usable viewport size; `layoutViewport`
        // carries it out.
        lastPageFitRequest_ = canvas.pageFitRequest;
        pendingPageFit_ = canvas.pageFitRequest->mode;
        report.fit = true;
    }
    // 9. Inputs.
    targetPage_ = canvas.index;
    navigationID_ = canvas.navigationID;
    focusRegions_ = canvas.focusRegions;
    guides_->setRange(canvas.questionRange);
    contents_->take(canvas);
    guides_->setHeaders(canvas.examHeaders);
    placement_->setKnownText(canvas.knownOCR);
    question_ = canvas.activeQuestion;
    if (canvas.guideInk != guideInk_)
        connections_->setInk(canvas.guideInk);
    guideInk_ = canvas.guideInk;
    callbacks_ = canvas.callbacks;
    // Work drawn ahead goes on through updates that leave the list and the scan IDs alone; a
    // change of either cancels it and `drawAhead` starts over.
    if (canvas.drawAhead != aheadPages_ || canvas.drawAheadSources.keys() != aheadSources_.keys()) {
        cancelDrawAhead();
        aheadPages_ = canvas.drawAhead;
        aheadSources_ = canvas.drawAheadSources;
    }
    // 10. Page views.
    for (auto it = papers_.constBegin(); it != papers_.constEnd(); ++it) {
        // Runs after the inputs above are stored, since `configure` reads them from the members
        // and helpers. The pulse comes after it, so it plays on the paper's new state.
        configure(*it, it.key());
        if (report.pulse)
            (*it)->pulseQuestionGuide();
    }
    // 11. Lines and viewport.
    redrawQuestionGuide();
    if (needsFocus_ || pendingPageFit_)
        layoutViewport();
    scheduleViewportUpdate();
    lastUpdate_ = report;
    shownCanvas_ = canvas;
    return report;
}

void ScanScrollView::resetInteraction()
{
    // Ends every press, drag and open editor in the view, so that none of them finishes against a
    // question or page that is no longer current.
    stopPlacement();
    guides_->cancelDrag();
    boundaryDragPage_.reset();
    for (ScanPaperView* view : std::as_const(papers_)) {
        view->cancelInteraction(true, true);
        view->clearQuestionGuidePulse();
        view->finishCommentEdit(true);
    }
}

// ---------------------------------------------------------------------------------------------
// The stack

void ScanScrollView::rebuildStack(const QHash<PageRef, QSizeF>& sizes)
{
    // Renders go before the papers they would deliver to. The papers are hidden at once but
    // deleted later, because a rebuild can be reached from code that one of them is still running.
    resetPreviewTasks();
    for (ScanPaperView* view : std::as_const(papers_)) {
        view->cancelInteraction(true, true);
        view->finishCommentEdit(true);
        view->hide();
        view->deleteLater();
    }
    papers_.clear();
    // Forgotten so that the next refresh reports the page in view again, even if it is the same
    // page as before.
    visiblePage_.reset();
    stack_ = G::build(requestedPages_, sizes);
    layoutStack();
}

void ScanScrollView::resetPreviewTasks()
{
    for (const RenderTask& task : std::as_const(renderTasks_))
        task.cancel();
    renderTasks_.clear();
    // A failed page is not rendered again while it is listed here, so clearing the list is what
    // allows a new attempt.
    failedPages_.clear();
    cancelDrawAhead();
}

void ScanScrollView::cancelDrawAhead()
{
    for (const RenderTask& task : std::as_const(aheadTasks_))
        task.cancel();
    aheadTasks_.clear();
}

void ScanScrollView::scaleAhead(const PageRef& page, const QString& key, const QImage& image, QSize pixels)
{
    // Atomic because it is set on this thread and read by the worker that scales the image.
    auto cancelled = std::make_shared<std::atomic_bool>(false);
    // The page holds its place in `aheadTasks_` while its copy is being made; `hasDrawnAhead`
    // counts it as unfinished until then.
    aheadTasks_.insert(page, RenderTask{nullptr, [cancelled] { cancelled->store(true); }});
    QPointer<ScanScrollView> self(this);
    auto* watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [self, watcher, page, key, cancelled] {
        watcher->deleteLater();
        // A cancelled job leaves `aheadTasks_` alone: whoever cancelled it has removed the entry,
        // and the page may already have a newer one.
        if (!self || cancelled->load())
            return;
        self->aheadTasks_.remove(page);
        if (self->pageSizeCache_ && !watcher->result().isNull())
            self->pageSizeCache_->storeScreenCopy(key, watcher->result());
    });
    // The image is captured by value. Its pixels are shared, not copied, and stay alive for the
    // worker even if the cache drops its own image meanwhile.
    watcher->setFuture(PaperViewLayers::drawOffThread([image, pixels, cancelled] {
        return cancelled->load() ? QImage() : image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }));
}

bool ScanScrollView::hasDrawnAhead() const
{
    if (!pageSizeCache_)
        return aheadPages_.isEmpty();
    // A page without a source counts as done, since `drawAhead` skips it and would otherwise keep
    // the answer false for good. Any other page needs its image among the recent ones and no task
    // still running.
    return std::all_of(aheadPages_.cbegin(), aheadPages_.cend(), [this](const PageRef& page) {
        const QString key = imageKey(page, invertsPDFColors_);
        return !aheadSources_.contains(page.scanID) ||
               (pageSizeCache_->recentImages().contains(key) && !aheadTasks_.contains(page));
    });
}

void ScanScrollView::drawAhead()
{
    // Waits until the stack's own renders are done and readiness is reported, so pages that are
    // not shown yet do not delay those that are. `refreshViewport` calls this again after each
    // pass.
    if (!pageSizeCache_ || aheadPages_.isEmpty() || !renderTasks_.isEmpty() || waitingForReadiness())
        return;
    const bool inverted = invertsPDFColors_;
    QPointer<ScanScrollView> self(this);
    for (const PageRef& page : std::as_const(aheadPages_)) {
        const auto source = aheadSources_.constFind(page.scanID);
        // A page that already has a paper is rendered by `prepare`, and one with a task is under
        // way.
        if (source == aheadSources_.constEnd() || aheadTasks_.contains(page) || papers_.contains(page))
            continue;
        const QString key = imageKey(page, inverted);
        // The page's view will have about the width the stack's pages have now, at the page's width
        // fitted (the step opens an answer at the page width).
        const QSizeF points =
            pageSizeCache_->scans().value(page.scanID).sizes.value(page.pageIndex, ScanPageSizeCache::placeholderSize);
        const G::Stack alone = G::build({page}, {{page, points}});
        const QRectF frame = alone.frames.value(page);
        const qreal dpr = devicePixelRatioF();
        const qreal fit = frame.isEmpty() ? 0 : G::fitWidthScale(viewport()->width(), frame);
        // Rounds twice, as a widget does: first to whole logical pixels, then to device pixels. A
        // frame 595 wide at fit 1.5 and ratio 2 gives 892.5, then 893, then 1786; rounding once
        // would give 1785, a copy one pixel off the paper's size.
        const QSize screen(qRound(qRound(frame.width() * fit) * dpr), qRound(qRound(frame.height() * fit) * dpr));
        // The full image is there already, so at most the copy at screen size is still to be made.
        if (const QImage* cached = pageSizeCache_->image(key)) {
            if (!screen.isEmpty() && pageSizeCache_->screenCopy(key, screen).isNull())
                scaleAhead(page, key, *cached, screen);
            continue;
        }
        QImage original;
        if (inverted)
            if (const QImage* plain = pageSizeCache_->image(imageKey(page, false)))
                original = *plain;
        const QSize pixels = ScanPreviewRenderer::renderedPixels(
            pageSizeCache_->scans().value(page.scanID).sizes.value(page.pageIndex, ScanPageSizeCache::placeholderSize));
        // Four bytes per pixel: 1000 by 1400 pixels reserve 5,600,000 bytes. The width is widened
        // before multiplying, so large pages do not overflow an int, and negative sides of an
        // invalid size become 0 instead of multiplying to a positive number. The reservation is
        // shared because either the result or a cancel gives it back.
        auto room = std::make_shared<ScanPageSizeCache::Room>(
            pageSizeCache_->makeRoom(qsizetype(std::max(pixels.width(), 0)) * std::max(pixels.height(), 0) * 4));
        // The same request as the page's own render: a page view asking for it meanwhile joins it.
        const ScanPreviewRenderer::Job job = pageSizeCache_->renderer().render(
            *source, int(page.pageIndex), this,
            [self, page, key, inverted, room, screen](const QImage& image) {
                // Given back before any early return, so a cancelled or failed render does not
                // keep its reservation, and before the image itself is stored.
                room->reset();
                // Removing the entry doubles as the test for a cancel: if it is already gone, the
                // result is no longer wanted. A result in the colours from before a switch is
                // dropped as well.
                if (!self || !self->aheadTasks_.remove(page) || inverted != self->invertsPDFColors_ || image.isNull())
                    return;
                if (!self->pageSizeCache_)
                    return;
                self->pageSizeCache_->storeImage(key, image);
                if (!screen.isEmpty())
                    self->scaleAhead(page, key, image, screen);
            },
            ScanPreviewRenderer::defaultMaxDimension, original, inverted);
        aheadTasks_.insert(page, RenderTask{nullptr, [job, room] {
                                                job.cancel();
                                                room->reset();
                                            }});
    }
}

QString ScanScrollView::imageKey(const PageRef& page, bool inverted) const
{
    // The cache's key is used whenever there is one, so that lookups and stores agree. The
    // fallback joins scan ID, page index and colours, ending for example in ":2:true" for the
    // third page inverted.
    if (pageSizeCache_)
        return pageSizeCache_->imageKey(page, inverted);
    return page.scanID.toString(QUuid::WithoutBraces) + QLatin1Char(':') + QString::number(page.pageIndex) +
           QLatin1Char(':') + (inverted ? QLatin1String("true") : QLatin1String("false"));
}

void ScanScrollView::layoutStack()
{
    const qreal m = magnification_;
    // The widget takes the size of the whole scaled stack, which also sets how far the scroll bars
    // reach. Existing papers are only moved and resized here; none is created or drawn.
    stackWidget_->resize(qRound(stack_.size.width() * m), qRound(stack_.size.height() * m));
    for (auto it = papers_.constBegin(); it != papers_.constEnd(); ++it) {
        const QRectF f = stack_.frames.value(it.key());
        (*it)->setGeometry(QRectF(f.topLeft() * m, f.size() * m).toRect());
    }
    // The lines cover the whole stack and must lie above the papers; a transfer preview goes above
    // the lines in turn.
    connections_->setGeometry(stackWidget_->rect());
    connections_->raise();
    if (AnnotationTransferPreviewView* preview = transferPreview())
        preview->raise();
}

void ScanScrollView::configure(ScanPaperView* view, const PageRef& page)
{
    // Starts from the paper's current state and changes only what the canvas decides, so a press
    // in progress and other state of the paper's own carry over.
    PaperViewState state = view->state();
    contents_->apply(state, page);
    state.examHeader = guides_->header(page);
    state.activeQuestion = question_;
    state.guideInk = guideInk_;
    state.usesDarkPaper = invertsPDFColors_;
    state.placementGuideRegion = placement_->region(stack_.pages.indexOf(page));
    // Kept at 0.1 or more, so guides divided by the scale stay bounded: a magnification of 0.05 is
    // passed on as 0.1. `prepare`, `applyView` and `setMagnification` use the same limit.
    state.guideScale = std::max<qreal>(magnification_, 0.1);
    // A page without a frame keeps the page size it had rather than getting an empty one.
    const QSizeF size = stack_.frames.value(page).size();
    if (!size.isEmpty())
        state.pageSize = size;
    view->setState(std::move(state));

    QPointer<ScanScrollView> self(this);
    // Built from nothing each time and exchanged as a whole, so an action the canvas no longer
    // offers disappears instead of keeping its old callback.
    PaperViewCallbacks c;
    contents_->wire(c, page);
    placement_->wire(c, page);
    transfers_->wire(c, page);
    guides_->wire(c, page);
    c.onQuestionGuidePress = [self, page] {
        if (self)
            self->beginQuestionGuideEdit(page);
    };
    c.onQuestionGuideRelease = [self] {
        if (self)
            self->finishQuestionGuidePress();
    };
    c.onQuestionGuideAutoscroll = [self](QuestionBoundaryEdge edge, QPointF p) {
        if (self)
            self->scrollGuide(edge, p);
    };
    c.commitOpenComment = [self] { return self && self->commitOpenComment(); };
    // The canvas stopped placing questions during a placement press. The press is cancelled while
    // the paper still has its old callbacks, before the new set without a placement replaces them.
    if (view->state().press && view->state().press->placesQuestion && !c.onPlaceQuestion)
        view->cancelInteraction(true, false);
    view->callbacks = std::move(c);
    guides_->configure(view, page);
    view->cancelMissingCommentEditor();
    view->QWidget::update();
}

// ---------------------------------------------------------------------------------------------
// Viewport

QRectF ScanScrollView::visibleStackRect() const
{
    // A scrolled stack widget has a negative position. At position (-200, -600), magnification 2
    // and a viewport of 800 by 600, the visible part is 400 by 300 at (100, 300). A stack smaller
    // than the viewport is centred, which makes the origin negative.
    const QPointF origin = -QPointF(stackWidget_->pos());
    const QRectF shown(origin, QSizeF(viewport()->size()));
    return QRectF(shown.topLeft() / magnification_, shown.size() / magnification_);
}

QPointF ScanScrollView::toStack(QPointF windowPoint) const
{
    // Only the window's origin is mapped in whole pixels; the point is added afterwards and keeps
    // its fractions. `toWindow` is the exact reverse.
    const QPointF local = QPointF(stackWidget_->mapFrom(window(), QPoint(0, 0))) + windowPoint;
    return local / magnification_;
}

QPointF ScanScrollView::toWindow(QPointF stackPoint) const
{
    return QPointF(stackWidget_->mapTo(window(), QPoint(0, 0))) + stackPoint * magnification_;
}

void ScanScrollView::scheduleViewportUpdate()
{
    // Many changes in one turn of the event loop, such as scroll bars moving during a layout, are
    // answered by a single refresh.
    if (viewportScheduled_)
        return;
    viewportScheduled_ = true;
    QPointer<ScanScrollView> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        // Cleared before the refresh runs, because the refresh may itself ask for another one.
        self->viewportScheduled_ = false;
        self->refreshViewport();
    });
}

bool ScanScrollView::waitingForReadiness() const
{
    // True while the current readiness request has not been answered. A request with a new ID
    // starts the waiting again, one with the reported ID does not.
    return workspaceReady_ && (!reportedReadiness_ || *reportedReadiness_ != workspaceReady_->id);
}

void ScanScrollView::refreshViewport()
{
    // An empty stack has nothing to wait for, so readiness is reported at once.
    if (stack_.pages.isEmpty()) {
        reportWorkspaceReady({});
        return;
    }
    const QRectF visibleRect = visibleStackRect();
    const QList<qsizetype> visible = G::visibleIndices(stack_, visibleRect);
    const QList<qsizetype> window = G::pageWindow(stack_, visible, targetPage_);
    const std::optional<qsizetype> dominant = G::dominantPage(stack_, visible, visibleRect, visiblePage_);
    const bool waiting = waitingForReadiness();
    // Until readiness is reported only the visible pages count: renders of other pages are
    // cancelled and the rest of the window is left for later, so the pane can be revealed as early
    // as possible.
    if (waiting) {
        for (auto it = renderTasks_.begin(); it != renderTasks_.end();) {
            if (!visible.contains(stack_.pages.indexOf(it.key()))) {
                it->cancel();
                it = renderTasks_.erase(it);
            } else {
                ++it;
            }
        }
        if (dominant)
            prepare(stack_.pages[*dominant]);
        for (qsizetype i : visible)
            prepare(stack_.pages[i]);
    } else {
        // The dominant page is asked for first so that its render is first in line; the second
        // call for it in the loop finds the task and does nothing.
        if (dominant)
            prepare(stack_.pages[*dominant]);
        for (qsizetype i : window)
            prepare(stack_.pages[i]);
    }
    QSet<PageRef> inWindow;
    for (qsizetype i : window)
        inWindow.insert(stack_.pages[i]);
    // Goes over a copy of the keys, as `releasePaper` takes entries out of `papers_`. A paper
    // outside the window stays while a guide is dragged from it or it holds a press, since its
    // widget receives the rest of that press.
    for (const PageRef& page : papers_.keys()) {
        ScanPaperView* view = papers_.value(page);
        if (inWindow.contains(page) || page == boundaryDragPage_ || view->hasPointerPress())
            continue;
        releasePaper(page);
    }
    bool pressed = false;
    for (ScanPaperView* view : std::as_const(papers_))
        pressed = pressed || view->hasPointerPress();
    // The page in view counts once the view stands where its navigation put it: not before the
    // focus is applied, nor while it glides there over the pages on its way (after a rebuild it
    // starts from wherever the old layout left the scroll bars).
    if (!needsFocus_ && !focusAnimation_ && !boundaryDragPage_ && dominant && !draggingOver_ && !pressed) {
        const PageRef page = stack_.pages[*dominant];
        if (visiblePage_ != page) {
            // Stored before the callback, so a refresh caused by the callback does not report the
            // same page twice.
            visiblePage_ = page;
            if (callbacks_.onVisiblePageChanged)
                invokeCallback(callbacks_.onVisiblePageChanged, page);
        }
    }
    reportWorkspaceReady(visible);
    // This pass prepared only the visible pages. Now that readiness has been reported, another
    // pass fills the rest of the window.
    if (waiting && !waitingForReadiness())
        scheduleViewportUpdate();
    drawAhead();
}

void ScanScrollView::releasePaper(const PageRef& page)
{
    // Taking a missing entry gives an empty task, hence the check for a cancel function before it
    // is called.
    if (auto task = renderTasks_.take(page); task.cancel)
        task.cancel();
    ScanPaperView* view = papers_.take(page);
    if (!view)
        return;
    view->cancelInteraction(true, true);
    view->finishCommentEdit(true);
    view->hide();
    view->deleteLater();
}

void ScanScrollView::prepare(const PageRef& page)
{
    // Safe to call repeatedly: it creates the paper when missing and then starts a render only if
    // the paper has no image, none is under way and none has failed. Pages outside the stack or
    // without a source are ignored.
    const auto frame = stack_.frame(page);
    if (!frame || !sources_.contains(page.scanID))
        return;
    ScanPaperView* view = papers_.value(page);
    if (view) {
        PaperViewState state = view->state();
        if (state.guideScale != std::max<qreal>(magnification_, 0.1)) {
            state.guideScale = std::max<qreal>(magnification_, 0.1);
            view->setState(std::move(state));
        }
    } else {
        view = new ScanPaperView(stackWidget_);
        view->setDrawsFirstFramesAhead();
        view->setAccessibleName(QStringLiteral("Leerlingwerk, scanpagina ") + QString::number(page.pageIndex + 1));
        // A finished screen copy may be the last thing readiness waits for, so the check runs
        // again; at other times no refresh is needed.
        view->screenImageReady = [this] {
            if (waitingForReadiness())
                scheduleViewportUpdate();
        };
        papers_.insert(page, view);
        const qreal m = magnification_;
        view->setGeometry(QRectF(frame->topLeft() * m, frame->size() * m).toRect());
        // A paper that appears in the middle of a zoom starts in the same state as the others and
        // settles together with them.
        view->setZoomSettling(isZoomSettling());
        configure(view, page);
        view->show();
        // A new child widget comes up on top of its siblings, so the connection lines are lifted
        // above it again.
        connections_->raise();
    }
    if (!view->image().isNull() || renderTasks_.contains(page) || failedPages_.contains(page))
        return;
    const QString key = imageKey(page, invertsPDFColors_);
    if (pageSizeCache_)
        if (const QImage* cached = pageSizeCache_->image(key)) {
            view->setImage(*cached, pageSizeCache_->screenCopy(key, view->screenPixels()));
            return;
        }
    QImage original;
    if (invertsPDFColors_ && pageSizeCache_)
        if (const QImage* plain = pageSizeCache_->image(imageKey(page, false)))
            original = *plain;
    ScanPreviewRenderer* renderer = nullptr;
    if (pageSizeCache_) {
        renderer = &pageSizeCache_->renderer();
    } else {
        if (!fallbackRenderer_)
            fallbackRenderer_ = std::make_unique<ScanPreviewRenderer>();
        renderer = fallbackRenderer_.get();
    }
    // A page of the stack goes before the pages drawn ahead (the renderer takes one at a time):
    // they are asked again once the stack's renders are done. The page's own one it joins.
    for (auto it = aheadTasks_.begin(); it != aheadTasks_.end();) {
        if (it.key() == page) {
            ++it;
            continue;
        }
        it->cancel();
        it = aheadTasks_.erase(it);
    }
    // The flag covers a result that still arrives after its job was cancelled; without it, an old
    // render could remove the entry of a newer task for the same page.
    auto cancelled = std::make_shared<bool>(false);
    const bool inverted = invertsPDFColors_;
    QPointer<ScanScrollView> self(this);
    renderedPositions_.append(stack_.pages.indexOf(page));
    // The cache makes room for the image before it is rendered, not after.
    auto room = std::make_shared<ScanPageSizeCache::Room>();
    if (pageSizeCache_) {
        const QSize pixels = ScanPreviewRenderer::renderedPixels(
            pageSizeCache_->scans().value(page.scanID).sizes.value(page.pageIndex, ScanPageSizeCache::placeholderSize));
        *room = pageSizeCache_->makeRoom(qsizetype(std::max(pixels.width(), 0)) * std::max(pixels.height(), 0) * 4);
    }
    const ScanPreviewRenderer::Job job = renderer->render(
        sources_.value(page.scanID), int(page.pageIndex), this,
        [self, page, cancelled, inverted, key, room](const QImage& image) {
            // Released first, so the early returns below cannot keep the space reserved.
            room->reset();
            if (!self || *cancelled)
                return;
            if (inverted != self->invertsPDFColors_)
                return;
            ScanPaperView* view = self->papers_.value(page);
            if (!view)
                return;
            self->renderTasks_.remove(page);
            if (image.isNull()) {
                // Remembered so that refreshes do not render the page over and over; it also stops
                // the page from holding up readiness.
                self->failedPages_.insert(page);
            } else {
                if (self->pageSizeCache_)
                    self->pageSizeCache_->storeImage(key, image);
                view->setImage(image);
            }
            // While waiting, each image may be the one that completes the visible pages.
            // Afterwards a refresh is worth it only when the last render is done, as that lets
            // `drawAhead` begin.
            if (self->waitingForReadiness() || self->renderTasks_.isEmpty())
                self->scheduleViewportUpdate();
        },
        ScanPreviewRenderer::defaultMaxDimension, original, inverted);
    renderTasks_.insert(page, RenderTask{cancelled, [cancelled, job, room] {
                                             *cancelled = true;
                                             job.cancel();
                                             room->reset();
                                         }});
}

void ScanScrollView::reportWorkspaceReady(const QList<qsizetype>& visible)
{
    if (!waitingForReadiness() || !window())
        return;
    if (!stack_.pages.isEmpty()) {
        // The view must have its final place first: focus and fit carried out, and a layout done
        // for the current viewport size. Otherwise the pages checked below might not be the ones
        // the user will see.
        if (needsFocus_ || pendingPageFit_ || lastViewport_.width() <= G::smallestViewport ||
            lastViewport_.height() <= G::smallestViewport || lastViewport_ != viewport()->size())
            return;
        for (qsizetype i : visible) {
            const PageRef& page = stack_.pages[i];
            ScanPaperView* view = papers_.value(page);
            // A page that could not be rendered does not block the report, or the pane would never
            // be revealed.
            if (failedPages_.contains(page))
                continue;
            if (!view || view->image().isNull())
                return;
            // The page shows its image once the copy at its size is there.
            if (!view->drawsImage()) {
                // Asks for one copy at a time: when it is ready, `screenImageReady` schedules a
                // refresh, which comes back here and goes on to the next page.
                view->prepareScreenImage();
                return;
            }
        }
    }
    // Recorded before the repaint and the report, so anything they set off finds the request
    // answered and cannot report it twice.
    reportedReadiness_ = workspaceReady_->id;
    // What is reported ready is on screen before the cover lifts.
    viewport()->repaint();
    if (workspaceReady_->report)
        workspaceReady_->report();
}

std::optional<PageRef> ScanScrollView::zoomPage() const
{
    // Falls back from the page in view to the target page and then to the first. The frame checks
    // matter because the target may name a page that is not in the stack.
    if (visiblePage_ && stack_.frames.contains(*visiblePage_))
        return visiblePage_;
    if (targetPage_ && stack_.frames.contains(*targetPage_))
        return targetPage_;
    if (!stack_.pages.isEmpty())
        return stack_.pages.front();
    return std::nullopt;
}

std::optional<double> ScanScrollView::userZoomFit() const
{
    if (!tracksUserZoom_)
        return std::nullopt;
    const auto page = zoomPage();
    if (!page)
        return std::nullopt;
    return G::fitWidthScale(viewport()->width(), stack_.frames.value(*page));
}

void ScanScrollView::rememberViewport()
{
    // With a focus pending the scroll bars do not yet show a chosen place, so it is not worth
    // remembering.
    if (needsFocus_ || !workspaceZoom_)
        return;
    const std::optional<PageRef> page = visiblePage_ ? visiblePage_ : targetPage_;
    if (!page || !stack_.frames.contains(*page))
        return;
    PageStackScroller::rememberViewport(page->workspacePageKey(), visibleStackRect().center(),
                                        stack_.frames.value(*page));
}

void ScanScrollView::scrollContentsBy(int dx, int dy)
{
    QScrollArea::scrollContentsBy(dx, dy);
    rememberUserZoom();
    scheduleViewportUpdate();
    // Movement while the view follows a question comes from the code, so it is not saved. Wheel
    // and pinch clear `followsQuestion_` before they scroll, which is how a user's scrolling gets
    // saved.
    if (followsQuestion_ || needsFocus_ || !workspaceZoom_)
        return;
    viewportSave_->start();
}

// ---------------------------------------------------------------------------------------------
// Layout, fit and zoom

void ScanScrollView::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    layoutViewport();
}

void ScanScrollView::layoutViewport()
{
    // The target page if the stack has it, otherwise the first page; an empty stack has nothing to
    // lay out.
    const std::optional<PageRef> page =
        targetPage_ && stack_.frames.contains(*targetPage_)
            ? targetPage_
            : (stack_.pages.isEmpty() ? std::nullopt : std::optional(stack_.pages.front()));
    if (!page)
        return;
    const QSize clip = viewport()->size();
    if (clip.width() <= G::smallestViewport || clip.height() <= G::smallestViewport)
        return;
    // Skipped while a guide is dragged, as moving the pages would pull them from under the
    // pointer; a pending fit then waits for `finishQuestionGuidePress`. Also skipped when the size
    // is unchanged and nothing is pending.
    if (!boundaryDragPage_ && !(clip == lastViewport_ && !needsFocus_ && !pendingPageFit_)) {
        lastViewport_ = clip;
        limits_ = G::limits(magnification_, G::fitWidthScale(clip.width(), stack_.frames.value(*page)));
        // A requested fit goes before the focus, and `fitPaper` clears the focus as well. A plain
        // resize focuses again only while the question is still followed.
        if (pendingPageFit_)
            fitPaper(visiblePage_ && stack_.frames.contains(*visiblePage_) ? *visiblePage_ : *page, *pendingPageFit_);
        else if (needsFocus_ || followsQuestion_)
            focusPage(*page);
    }
    scheduleViewportUpdate();
}

void ScanScrollView::focusPage(const PageRef& page)
{
    const QRectF frame = stack_.frames.value(page);
    const QRectF target = G::targetRect(stack_, page, followsQuestion_ || !needsFocus_, focusRegions_);
    const qreal fitW = G::fitWidthScale(viewport()->width(), frame);
    const qreal fitH = G::fitHeightScale(viewport()->height(), frame);
    qreal scale = fitW;
    // The workspace's zoom decides when there is one. Its scale is clamped, since it may have been
    // chosen for a pane of another size.
    if (workspaceZoom_)
        scale = std::clamp(qreal(workspaceZoom_->scale(fitW, fitH)), limits_.minimum, limits_.maximum);
    const bool pageFit = workspaceZoom_ && workspaceZoom_->state().zoom == PDFWorkspaceZoom::page();
    // Puts the target's top at the viewport's top, unless the target is short enough to centre.
    // With a height of 600 at scale 1.5, half the view is 200 units: a target from 300 to 1100
    // centres on min(500, 700) = 500, one from 300 to 340 on min(500, 320) = 320.
    qreal centerY = pageFit ? frame.center().y()
                            : std::min(target.top() + viewport()->height() / scale / 2, target.center().y());
    std::optional<qreal> centerX;
    // A remembered position for this page takes precedence over the target computed above.
    if (workspaceZoom_ && workspaceZoom_->viewport())
        if (const auto c = workspaceZoom_->viewport()->center(page.workspacePageKey(), frame)) {
            centerX = c->x();
            centerY = c->y();
        }
    // Only a navigation in a view already shown glides, and not while the pane is being revealed.
    const bool animated = didDisplay_ && needsFocus_ && !waitingForReadiness();
    // Cleared only now, because the target and the choice to glide were both made from its old
    // value.
    needsFocus_ = false;
    didDisplay_ = true;
    prepare(page);
    focusBand(frame, centerY, centerX, workspaceZoom_ ? std::optional(scale) : std::nullopt, animated);
}

void ScanScrollView::focusBand(const QRectF& frame, qreal centerY, std::optional<qreal> centerX, std::optional<qreal> scale,
                               bool animated)
{
    // Expresses the zoom as the width of stack that should fill the viewport. At 900 pixels and
    // scale 1.5 the band is 600 wide and the magnification comes back as 1.5; without a scale the
    // page plus its margin fills the width.
    const qreal bandWidth = scale ? viewport()->width() / *scale : frame.width() + G::pageMargin;
    const qreal m = std::clamp(viewport()->width() / bandWidth, limits_.minimum, limits_.maximum);
    animateView(m, QPointF(centerX.value_or(frame.center().x()), centerY), animated);
}

void ScanScrollView::setAnimationClock(AnimationClock* clock)
{
    if (animationClock_ && animationClock_ != clock)
        animationClock_->stop(this);
    animationClock_ = clock;
    // A glide in progress goes on with the new clock; without this its frames would stop halfway.
    if (focusAnimation_ && clock)
        clock->start(this);
}

std::optional<std::pair<qreal, QPointF>> ScanScrollView::focusAnimationTarget() const
{
    if (!focusAnimation_)
        return std::nullopt;
    return std::pair(focusAnimation_->toMagnification, focusAnimation_->to);
}

void ScanScrollView::animateView(qreal m, QPointF centre, bool animated)
{
    m = std::clamp(m, limits_.minimum, limits_.maximum);
    QWidget* shown = window();
    // The clock is fetched only when a glide is really wanted. The condition below relies on this:
    // it reaches `animationClock_` only when `animated` and `shown` hold, so the pointer is set
    // there.
    if (animated && shown && !animationClock_)
        animationClock_ = &AnimationClock::of(this);
    // A window that draws no frames (inactive, minimised) jumps: a glide would wait until it is back.
    if (!animated || !shown || !shown->isVisible() || Motion::reducesMotion() || !animationClock_->windowAllowsFrames()) {
        stopFocusAnimation();
        applyView(m, centre, true);
        return;
    }
    // Starts from the present magnification and centre, so a glide that replaces a running one
    // carries on from where the pages are.
    focusAnimation_ = FocusAnimation{animationClock_->now(), magnification_, m, viewCentre(), centre};
    animationClock_->start(this);
}

void ScanScrollView::stopFocusAnimation()
{
    focusAnimation_.reset();
    if (animationClock_)
        animationClock_->stop(this);
}

void ScanScrollView::animationFrame(double now)
{
    if (!focusAnimation_) {
        stopFocusAnimation();
        return;
    }
    // A copy, because `stopFocusAnimation` clears the original before the end values are used.
    const FocusAnimation a = *focusAnimation_;
    const double progress = (now - a.start) / focusAnimationDuration;
    if (progress >= 1) {
        stopFocusAnimation();
        applyView(a.toMagnification, a.to, true);
        return;
    }
    const double k = cubicBezier(0.2, 0.82, 0.25, 1.0, progress);
    // Magnification and centre move by the same eased fraction. The last step does not pass here:
    // it applies the exact end values as settled.
    applyView(a.fromMagnification + (a.toMagnification - a.fromMagnification) * k, a.from + (a.to - a.from) * k, false);
}

void ScanScrollView::applyView(qreal m, QPointF centre, bool settled)
{
    magnification_ = m;
    if (!settled) {
        // Between frames of a glide the pages stretch their last image; they draw anew once it ends.
        zoomSettle_->start();
        for (ScanPaperView* view : std::as_const(papers_))
            view->setZoomSettling(true);
    }
    // Comes before the scroll bars are set, since their range follows from the widget's size and a
    // value beyond the old range would be cut off.
    layoutStack();
    if (settled) {
        for (ScanPaperView* view : std::as_const(papers_))
            configure(view, papers_.key(view));
    } else {
        // Between frames only the guide scale is refreshed; the full `configure`, which also
        // rebuilds the callbacks, waits for the settled step.
        for (auto it = papers_.constBegin(); it != papers_.constEnd(); ++it) {
            PaperViewState state = (*it)->state();
            state.guideScale = std::max<qreal>(m, 0.1);
            (*it)->setState(std::move(state));
        }
    }
    redrawQuestionGuide();
    // Turns the centre into a left edge: centre 300 at magnification 2 in a viewport 800 wide
    // gives 600 - 400 = 200.
    horizontalScrollBar()->setValue(qRound(centre.x() * m - viewport()->width() / 2.0));
    verticalScrollBar()->setValue(qRound(centre.y() * m - viewport()->height() / 2.0));
    scheduleViewportUpdate();
}

void ScanScrollView::fitPaper(const PageRef& page, PDFPageFitRequest::Mode mode)
{
    const auto frame = stack_.frame(page);
    if (!frame)
        return;
    // The visible part and whether anything was shown are read before the lines below change the
    // state they depend on.
    const QRectF visible = visibleStackRect();
    const bool hadDisplayed = didDisplay_;
    pendingPageFit_.reset();
    needsFocus_ = followsQuestion_ = tracksUserZoom_ = false;
    didDisplay_ = true;
    prepare(page);
    if (mode == PDFPageFitRequest::Mode::page) {
        const qreal scale = std::min(G::fitHeightScale(viewport()->height(), *frame),
                                     G::fitWidthScale(viewport()->width(), *frame));
        // Lets a whole page be shown even when that is smaller than the usual minimum; `focusBand`
        // would otherwise clamp the scale back up.
        limits_.minimum = std::min(limits_.minimum, scale);
        rememberFit(mode, page.workspacePageKey(), frame->center(), *frame);
        focusBand(*frame, frame->center().y(), std::nullopt, scale, hadDisplayed);
        return;
    }
    // Fitting the width keeps the reader's height on the page if it is in view, and goes to its
    // middle if it is not.
    const qreal centerY = visible.intersects(*frame) ? visible.center().y() : frame->center().y();
    rememberFit(PDFPageFitRequest::Mode::width, page.workspacePageKey(), QPointF(frame->center().x(), centerY), *frame);
    focusBand(*frame, centerY, std::nullopt, std::nullopt, hadDisplayed);
}

bool ScanScrollView::isZoomSettling() const { return zoomSettle_->isActive(); }

void ScanScrollView::setMagnification(qreal m, std::optional<QPointF> anchor)
{
    m = std::clamp(m, limits_.minimum, limits_.maximum);
    // Written as a negation so that NaN is refused too. An unchanged value leaves a running glide
    // alone.
    if (!(m > 0) || m == magnification_)
        return;
    stopFocusAnimation();
    const QPointF at = anchor.value_or(QPointF(viewport()->width() / 2.0, viewport()->height() / 2.0));
    // Taken with the old magnification, to be put back under the same viewport point. With the
    // stack at -200 and the anchor at 400, magnification 1 gives point 600; at 1.5 the scroll
    // value becomes 900 - 400 = 500.
    const QPointF stackPoint = (at - QPointF(stackWidget_->pos())) / magnification_;
    magnification_ = m;
    // The pages stretch their last frame until the zoom settles; nothing is drawn anew meanwhile.
    zoomSettle_->start();
    for (ScanPaperView* view : std::as_const(papers_))
        view->setZoomSettling(true);
    layoutStack();
    horizontalScrollBar()->setValue(qRound(stackPoint.x() * m - at.x()));
    verticalScrollBar()->setValue(qRound(stackPoint.y() * m - at.y()));
    for (auto it = papers_.constBegin(); it != papers_.constEnd(); ++it) {
        PaperViewState state = (*it)->state();
        state.guideScale = std::max<qreal>(m, 0.1);
        (*it)->setState(std::move(state));
    }
    redrawQuestionGuide();
    scheduleViewportUpdate();
}

// Ctrl+wheel zooms around the pointer; any other turn scrolls the pages.
bool ScanScrollView::takeWheel(QWheelEvent& event)
{
    // Any turn of the wheel means the user steers now: following ends and a glide stops, also when
    // the event is left to ordinary scrolling.
    followsQuestion_ = false;
    stopFocusAnimation();
    if (!(event.modifiers() & Qt::ControlModifier))
        return false;
    // A wheel notch is 120 units and zooms by a factor of 1.1, so two notches give 1.21. Finer
    // devices send parts of a notch and zoom by the matching fraction.
    const qreal steps = event.angleDelta().y() / 120.0;
    if (steps != 0) {
        // Set before the magnification changes, because the scroll bars moving inside that call
        // already run `rememberUserZoom`.
        tracksUserZoom_ = workspaceZoom_ != nullptr;
        setMagnification(magnification_ * std::pow(1.1, steps), viewport()->mapFrom(this, event.position()));
        rememberUserZoom();
    }
    return true;
}

void ScanScrollView::pinch(PinchZoom::Phase phase, qreal factor, QPointF windowLocation)
{
    followsQuestion_ = false;
    stopFocusAnimation();
    tracksUserZoom_ = workspaceZoom_ != nullptr;
    pinch_.step(phase, magnification_, windowLocation);
    // The phases that end or cancel a pinch change no magnification; a factor of 0 or less is
    // ignored.
    if (phase != PinchZoom::Phase::cancelled && factor > 0 && phase != PinchZoom::Phase::ended) {
        const QPointF local = viewport()->mapFrom(window(), windowLocation.toPoint());
        setMagnification(magnification_ * factor, local);
    }
    rememberUserZoom();
    if (phase == PinchZoom::Phase::ended) {
        const auto page = zoomPage();
        const qreal fit = page ? G::fitWidthScale(viewport()->width(), stack_.frames.value(*page)) : 0;
        // At the end the pinch may snap to the page width. That is recorded as the width zoom
        // rather than as a zoom of the user's own, so tracking stops first.
        if (const auto snap = pinch_.finish(magnification_, fit)) {
            tracksUserZoom_ = false;
            if (workspaceZoom_)
                workspaceZoom_->record(PDFWorkspaceZoom::width());
            const QPointF at = snap->anchor ? QPointF(viewport()->mapFrom(window(), snap->anchor->toPoint()))
                                            : QPointF(viewport()->width() / 2.0, viewport()->height() / 2.0);
            // The point under the pinch stays where it is while the pages glide to the width.
            const QPointF stackPoint = (at - QPointF(stackWidget_->pos())) / magnification_;
            const QPointF middle(viewport()->width() / 2.0, viewport()->height() / 2.0);
            // Finds the centre that keeps the pinched point in place. With the point 300 at pixel
            // 200, the middle at 400 and fit 2, the centre is 300 + 200 / 2 = 400; the left edge
            // is then 200, and pixel 200 shows 300 again.
            animateView(fit, stackPoint + (middle - at) / fit, true);
        }
    }
    scheduleViewportUpdate();
}

void ScanScrollView::pinchGesture(PinchZoom::Phase phase, qreal delta, QPointF windowLocation)
{
    // The gesture reports a change relative to the current size: a delta of 0.1 becomes the factor
    // 1.1.
    pinch(phase, 1 + delta, windowLocation);
}

void ScanScrollView::smartMagnify(QPointF windowLocation)
{
    const auto page = zoomPage();
    if (!page || !stack_.frames.contains(*page))
        return;
    if (workspaceZoom_) {
        followsQuestion_ = false;
        tracksUserZoom_ = true;
    }
    stopFocusAnimation();
    // In to twice the page width around the pointer; from any other zoom back to the width.
    const qreal fit = G::fitWidthScale(viewport()->width(), stack_.frames.value(*page));
    // Within 2 percent of the width counts as being there: at fit 1.5 a magnification from 1.47 to
    // 1.53 goes to 3, or to the maximum if that is lower. Anything else goes to 1.5.
    const qreal target = std::abs(magnification_ - fit) <= 0.02 * fit ? std::min(2 * fit, limits_.maximum) : fit;
    const QPointF at = viewport()->mapFrom(window(), windowLocation.toPoint());
    const QPointF stackPoint = (at - QPointF(stackWidget_->pos())) / magnification_;
    const QPointF middle(viewport()->width() / 2.0, viewport()->height() / 2.0);
    animateView(target, stackPoint + (middle - at) / target, true);
    rememberUserZoom();
    scheduleViewportUpdate();
}

bool ScanScrollView::smartZoomGesture(QPointF windowLocation)
{
    smartMagnify(windowLocation);
    return true;
}

bool ScanScrollView::event(QEvent* event) { return QScrollArea::event(event); }

// ---------------------------------------------------------------------------------------------
// Guide presses and the open comment

void ScanScrollView::beginQuestionGuideEdit(const PageRef& page)
{
    // While this is set the page's paper is not released, the viewport is not laid out anew and
    // the page in view is not reported.
    boundaryDragPage_ = page;
    needsFocus_ = followsQuestion_ = false;
    stopFocusAnimation();
}

void ScanScrollView::finishQuestionGuidePress()
{
    stopPlacement();
    // Cleared before `layoutViewport`, which does nothing while a guide is being dragged; a fit
    // requested during the drag is carried out here.
    boundaryDragPage_.reset();
    guides_->endDrag();
    if (pendingPageFit_)
        layoutViewport();
    scheduleViewportUpdate();
}

bool ScanScrollView::commitOpenComment() { return ScanPaperView::commitOpenComments(widget(), false); }

// ---------------------------------------------------------------------------------------------
// Drops from the sidebars

void ScanScrollView::dragEntered(QDragEnterEvent*)
{
    // Holds back the report of the page in view, so scrolling during the drag does not change the
    // current page. The view also stops moving by itself, which would shift the page under the
    // pointer.
    draggingOver_ = true;
    needsFocus_ = followsQuestion_ = false;
    stopFocusAnimation();
}

// The proposed action over a page, none elsewhere or for a drag that cannot drop here.
std::optional<Qt::DropAction> ScanScrollView::dragMoves(const QDropEvent& event)
{
    if (!drops_->item(event) || !drops_->pageAt(viewport()->mapFrom(this, event.position().toPoint())))
        return std::nullopt;
    return event.proposedAction();
}

void ScanScrollView::dragLeaves()
{
    draggingOver_ = false;
    // Catches up with the page report that was held back during the drag.
    scheduleViewportUpdate();
}

std::optional<Qt::DropAction> ScanScrollView::drops(const QDropEvent& event)
{
    // Cleared whether or not the drop is taken, because no leave event follows a drop.
    draggingOver_ = false;
    if (drops_->drop(event))
        return event.proposedAction();
    scheduleViewportUpdate();
    return std::nullopt;
}

} // namespace zv
