#include "Zervikon/ReferenceView/ReferencePDFView.h"

#include "Platform/Accessibility/Motion.h"
#include "Zervikon/Canvas/BandedScrollBars.h"
#include "Zervikon/Canvas/ScanOverlayViews.h"
#include "Zervikon/Canvas/PageStackGeometry.h"
#include "Zervikon/Canvas/ScanPaperView.h"
#include "Zervikon/Linking/AssignmentClickGeometry.h"
#include "Zervikon/PDF/PDFInkInversion.h"
#include "Zervikon/Session/WorkspacePDFZoom.h"

#include <QApplication>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QScrollBar>

#include <cmath>

namespace zv {

namespace {

QRectF unitRect(const QRectF& unit, const QRectF& frame)
{
    return QRectF(frame.left() + unit.left() * frame.width(), frame.top() + unit.top() * frame.height(),
                  unit.width() * frame.width(), unit.height() * frame.height());
}

// Papers may be retired from inside their own callbacks: they go away on a later turn.
void retireReferencePaper(QWidget* paper)
{
    paper->hide();
    paper->deleteLater();
}

template <class Call> ScheduledCall later(Scheduler& scheduler, std::chrono::milliseconds delay,
                                          const std::shared_ptr<int>& alive, Call call)
{
    std::weak_ptr<int> weak = alive;
    return scheduler.after(delay, [weak, call = std::move(call)]() mutable {
        if (!weak.expired())
            call();
    });
}

} // namespace

ReferencePDFView::ReferencePDFView(ScanPreviewRenderer* renderer, Scheduler* scheduler, QWidget* parent)
    : QAbstractScrollArea(parent), renderer_(renderer), scheduler_(scheduler ? *scheduler : Scheduler::main()),
      animation_(scheduler_), placementAutoscroll_(&scheduler_), guideInk_(PDFSupport::correctionInk())
{
    if (!renderer_) {
        ownRenderer_ = std::make_unique<ScanPreviewRenderer>();
        renderer_ = ownRenderer_.get();
    }
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAcceptDrops(false);
    guideOverlay_ = new QWidget(viewport());
    guideOverlay_->setAttribute(Qt::WA_TransparentForMouseEvents);
    guideOverlay_->hide();
    guideConnections_ = new ScanQuestionConnectionsView(guideOverlay_);
    guideConnections_->setAttribute(Qt::WA_TransparentForMouseEvents);
    viewport()->grabGesture(Qt::PinchGesture);
    BandedScrollBars::install(this);
}

ReferencePDFView::~ReferencePDFView()
{
    alive_.reset();
    placementAutoscroll_.stop();
    for (const auto& job : std::as_const(jobs_))
        job.cancel();
}

// --- Inputs ---

void ReferencePDFView::setCallbacks(std::function<void(qint64)> onVisiblePageChanged,
                                    std::function<void(const AssignmentDropPlacement<int>&)> onPlaceQuestion)
{
    onVisiblePageChanged_ = std::move(onVisiblePageChanged);
    const bool hadPlacement = bool(onPlaceQuestion_);
    onPlaceQuestion_ = std::move(onPlaceQuestion);
    if (hadPlacement && !onPlaceQuestion_)
        cancelQuestionPlacement();
}

void ReferencePDFView::setWorkspaceZoom(std::shared_ptr<WorkspacePDFZoom> zoom) { zoom_ = std::move(zoom); }

void ReferencePDFView::configureAssignmentDrop(std::optional<AssignmentDropConfiguration<int>> configuration,
                                               const QByteArray& data)
{
    if (configuration) {
        if (!dropData_) {
            setAcceptDrops(true);
            viewport()->setAcceptDrops(true);
        }
        dropData_ = data;
    } else {
        if (dropData_) {
            setAcceptDrops(false);
            viewport()->setAcceptDrops(false);
        }
        dropData_.reset();
    }
    drop_.setConfiguration(std::move(configuration));
}

void ReferencePDFView::setGuideInk(const QColor& ink)
{
    if (ink.isValid())
        guideInk_ = ink;
}

void ReferencePDFView::setPrintableBounds(std::optional<QRectF> bounds)
{
    if (bounds == printableBounds_)
        return;
    printableBounds_ = bounds;
    viewport()->update();
}

void ReferencePDFView::setInvertsPDFColors(bool inverts)
{
    if (inverts == invertsPDFColors_)
        return;
    invertsPDFColors_ = inverts;
    // Tiles of the other ink stay cached; the pages ask for theirs.
    viewport()->update();
    layoutGuide();
    layoutCorrections(true);
}

void ReferencePDFView::setDocument(const QByteArray& data)
{
    temporarilyZoomed_ = false;
    for (const auto& job : std::as_const(jobs_))
        job.cancel();
    jobs_.clear();
    jobWidths_.clear();
    tiles_.clear();
    data_ = data;
    layout_.pages.clear();
    // Only the page sizes are read here; pages are drawn on the renderer's thread.
    const pdf::Document document = pdf::Document::open(data);
    hasDocument_ = document.isValid() && !document.isLocked() && document.pageCount() > 0;
    if (hasDocument_) {
        const int count = document.pageCount();
        layout_.pages.reserve(count);
        for (int i = 0; i < count; ++i) {
            const std::optional<pdf::Page> page = document.page(i);
            const QSizeF size = page ? page->size() : QSizeF(595, 842);
            layout_.pages.append(size.isEmpty() ? QSizeF(595, 842) : size);
        }
    }
    guide_.reset();
    guidePreview_.reset();
    guideDragPage_.reset();
    guidePointerPaper_ = nullptr;
    cancelQuestionPlacement();
    removeTransferPreview();
    cancelPinch();
    fittedWidth_.reset();
    removeCorrectionPages();
    const double w = widthFitScale();
    if (w > 0)
        setScale(w);
    else
        updateScrollBars();
    layoutGuide();
    viewport()->update();
}

void ReferencePDFView::updateGuide(std::optional<ReferenceQuestionGuide> guide)
{
    const bool differs = bool(guide) != bool(guide_) || (guide && !guide->sameFrame(*guide_));
    if (differs) {
        // Another frame ends an edit in progress.
        guidePreview_.reset();
        guideDragPage_.reset();
        guidePointerPaper_ = nullptr;
        const QList<ScanPaperView*> papers = guidePapers_.values();
        for (ScanPaperView* paper : papers)
            paper->cancelInteraction(true, true);
    }
    guide_ = std::move(guide);
    layoutGuide();
}

void ReferencePDFView::updateCorrections(const QMap<qint64, QList<AnalysisCorrectionRegion>>& regions,
                                         std::optional<AnalysisCorrectionActions> actions, bool commentBacking)
{
    correctionRegions_ = regions;
    correctionActions_ = std::move(actions);
    correctionCommentBacking_ = commentBacking;
    layoutCorrections(true);
}

void ReferencePDFView::goToPage(qint64 index)
{
    const QRectF frame = layout_.pageFrame(index, scale_, viewportWidth());
    if (frame.isEmpty())
        return;
    beginProgrammaticNavigation(index);
    scrollTo(QPointF(horizontalScrollBar()->value(), frame.top() - ReferencePageLayout::marginTop * scale_));
}

void ReferencePDFView::endPointerWork()
{
    commitCorrectionComment();
    cancelQuestionPlacement();
}

// --- Geometry ---

QPointF ReferencePDFView::contentOffset() const
{
    return QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

QRectF ReferencePDFView::pageFrame(qint64 index) const
{
    return layout_.pageFrame(index, scale_, viewportWidth()).translated(-contentOffset());
}

std::optional<qint64> ReferencePDFView::pageAt(QPointF viewportPoint) const
{
    const auto page = layout_.pageAt(viewportPoint + contentOffset(), scale_, viewportWidth());
    if (!page)
        return std::nullopt;
    return qint64(*page);
}

qint64 ReferencePDFView::centrePage() const
{
    const double y = verticalScrollBar()->value() + viewport()->height() / 2.0;
    return layout_.nearestPage(y, scale_, viewportWidth()).value_or(0);
}

qint64 ReferencePDFView::currentPage() const { return centrePage(); }

double ReferencePDFView::widthFitScale() const
{
    if (layout_.pages.isEmpty())
        return 0;
    return ReferenceNavigation::widthFitScale(layout_.rowWidth(centrePage()), viewportWidth());
}

bool ReferencePDFView::setScale(double scale)
{
    const auto limits = ReferenceNavigation::limitsFor(scale);
    if (!limits)
        return false;
    if (limits->scale != scale_) {
        // Keeps the point at the viewport's centre in place.
        const QPointF centre = contentOffset() + QPointF(viewport()->width(), viewport()->height()) / 2;
        const QSizeF before = layout_.contentSize(scale_, viewportWidth());
        const double ratio = limits->scale / scale_;
        scale_ = limits->scale;
        updateScrollBars();
        if (before.height() > 0) {
            const QPointF moved(centre.x() * ratio, centre.y() * ratio);
            horizontalScrollBar()->setValue(int(std::lround(moved.x() - viewport()->width() / 2.0)));
            verticalScrollBar()->setValue(int(std::lround(moved.y() - viewport()->height() / 2.0)));
        }
        rememberUserZoom();
        relayout();
        viewport()->update();
    } else {
        updateScrollBars();
    }
    return true;
}

void ReferencePDFView::updateScrollBars()
{
    const QSizeF content = layout_.contentSize(scale_, viewportWidth());
    const QSize visible = viewport()->size();
    verticalScrollBar()->setPageStep(visible.height());
    verticalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setRange(0, std::max(0, int(std::ceil(content.height())) - visible.height()));
    horizontalScrollBar()->setPageStep(visible.width());
    horizontalScrollBar()->setSingleStep(20);
    horizontalScrollBar()->setRange(0, std::max(0, int(std::ceil(content.width())) - visible.width()));
}

// --- Painting and tiles ---

bool ReferencePDFView::hasTile(qint64 index) const
{
    const QRectF frame = pageFrame(index);
    if (frame.isEmpty())
        return false;
    return tiles_.contains({index, ReferenceTileCache::tileWidth(frame.width() * devicePixelRatioF()), invertsPDFColors_});
}

void ReferencePDFView::requestTiles()
{
    if (!hasDocument_)
        return;
    const QRectF visible = QRectF(viewport()->rect()).adjusted(0, -viewport()->height() / 2.0, 0,
                                                               viewport()->height() / 2.0);
    QSet<qint64> wanted;
    for (qint64 i = 0; i < pageCount(); ++i) {
        const QRectF frame = pageFrame(i);
        if (!frame.intersects(visible))
            continue;
        wanted.insert(i);
        const int width = ReferenceTileCache::tileWidth(frame.width() * devicePixelRatioF());
        const ReferenceTileCache::Key key{i, width, invertsPDFColors_};
        if (tiles_.contains(key))
            continue;
        if (jobs_.contains(i) && jobWidths_.value(i) == width)
            continue;
        if (jobs_.contains(i))
            jobs_.take(i).cancel();
        const QSizeF points = layout_.pages[i];
        const int longer = int(std::lround(width * std::max(points.width(), points.height()) / points.width()));
        std::weak_ptr<int> alive = alive_;
        jobWidths_.insert(i, width);
        jobs_.insert(i, renderer_->render(
                            data_, int(i), this,
                            [this, alive, key](const QImage& image) {
                                if (alive.expired())
                                    return;
                                jobs_.remove(key.page);
                                jobWidths_.remove(key.page);
                                tiles_.insert(key, image);
                                viewport()->update();
                                scheduleWorkspaceDisplayReport();
                            },
                            longer, {}, key.inverted));
    }
    for (auto it = jobs_.begin(); it != jobs_.end();) {
        if (wanted.contains(it.key())) {
            ++it;
            continue;
        }
        it.value().cancel();
        jobWidths_.remove(it.key());
        it = jobs_.erase(it);
    }
}

void ReferencePDFView::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    const QColor background = invertsPDFColors_ ? QColor(24, 24, 26) : QColor(128, 128, 128);
    painter.fillRect(viewport()->rect(), palette().color(QPalette::Mid).isValid() ? background : background);
    if (!hasDocument_)
        return;
    const QColor paper = invertsPDFColors_ ? QColor::fromRgbF(PDFInkInversion::paperShade, PDFInkInversion::paperShade,
                                                              PDFInkInversion::paperShade)
                                           : QColor(Qt::white);
    const QRectF visible = viewport()->rect();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (qint64 i = 0; i < pageCount(); ++i) {
        const QRectF frame = pageFrame(i);
        if (!frame.intersects(visible))
            continue;
        const ReferenceTileCache::Key key{i, ReferenceTileCache::tileWidth(frame.width() * devicePixelRatioF()),
                                          invertsPDFColors_};
        std::optional<QImage> tile = tiles_.find(key);
        if (!tile)
            tile = tiles_.nearest(key);
        if (tile)
            painter.drawImage(frame, *tile);
        else
            painter.fillRect(frame, paper);
        if (printableBounds_) {
            const QRectF area = unitRect(*printableBounds_, frame).adjusted(0.5, 0.5, -0.5, -0.5);
            QColor ink = guideInk_;
            ink.setAlphaF(0.8);
            QPen pen(ink, 1);
            pen.setDashPattern({4, 3});
            painter.save();
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(area);
            painter.restore();
        }
    }
    requestTiles();
}

void ReferencePDFView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
    relayout();
    if (!hasGuidePress()) {
        if (!focusRequest_.isEmpty()) {
            if (fittedSize_ != size())
                pendingFocus_ = later(scheduler_, std::chrono::milliseconds(0), alive_, [this] { applyPendingFocus(); });
        } else {
            refitWidthIfNeeded();
        }
    }
    scheduleWorkspaceDisplayReport();
}

void ReferencePDFView::refitWidthIfNeeded()
{
    const bool widthMode = !zoom_ || zoom_->state().zoom.kind == PDFWorkspaceZoom::Kind::width;
    if (temporarilyZoomed_ || !widthMode || !hasDocument_)
        return;
    if (fittedWidth_ && std::floor(*fittedWidth_) == std::floor(viewportWidth()))
        return;
    if (!fittedWidth_ && scale_ == widthFitScale())
        return;
    fittedWidth_ = viewportWidth();
    pendingRefit_ = later(scheduler_, std::chrono::milliseconds(0), alive_, [this] {
        const bool stillWidth = !zoom_ || zoom_->state().zoom.kind == PDFWorkspaceZoom::Kind::width;
        if (focusRequest_.isEmpty() && !temporarilyZoomed_ && stillWidth)
            fitCurrentPage(PDFPageFitRequest::Mode::width);
    });
}

void ReferencePDFView::scrollContentsBy(int, int)
{
    viewport()->update();
    relayout();
}

void ReferencePDFView::relayout()
{
    layoutGuide();
    layoutCorrections(false);
    if (onPlaceQuestion_ && hasDocument_) {
        // Text of the visible pages, for frames placed by a click (loaded off the UI thread).
        for (qint64 i = 0; i < pageCount(); ++i)
            if (pageFrame(i).intersects(viewport()->rect()))
                if (const auto page = dropPage(int(i)))
                    drop_.rules.text.boxes(*page);
    }
}

// --- Focus, fits, scrolling ---

void ReferencePDFView::requestFocus(qint64 page, const QList<ReferenceLocation>& sections)
{
    cancelPinch();
    beginProgrammaticNavigation(page);
    animation_.stop();
    QMap<qint64, QRectF> united;
    for (const ReferenceLocation& location : sections) {
        const auto clipped = ReferenceNavigation::clippedSection(location.bounds);
        if (!clipped)
            continue;
        auto it = united.find(location.pageIndex);
        if (it == united.end())
            united.insert(location.pageIndex, *clipped);
        else
            *it = it->united(*clipped);
    }
    focusRequest_.clear();
    if (hasDocument_)
        for (auto it = united.cbegin(); it != united.cend(); ++it)
            if (it.key() >= 0 && it.key() < pageCount())
                focusRequest_.append(PageFocus{it.key(), it.value()});
    if (focusRequest_.isEmpty())
        focusRequest_.append(PageFocus{page, QRectF(0, 0, 1, 1)});
    fittedSize_.reset();
    pendingFocus_ = later(scheduler_, std::chrono::milliseconds(0), alive_, [this] { applyPendingFocus(); });
}

void ReferencePDFView::applyPendingFocus()
{
    if (hasGuidePress() || focusRequest_.isEmpty() || fittedSize_ == size())
        return;
    if (!(width() > 20) || !(height() > 20))
        return;
    fittedSize_ = size();
    animation_.stop();
    temporarilyZoomed_ = false;
    const qint64 first = focusRequest_.first().page;
    if (first < 0 || first >= pageCount()) {
        fittedSize_.reset();
        return;
    }
    const double w = ReferenceNavigation::widthFitScale(layout_.rowWidth(first), viewportWidth());
    const double h = ReferenceNavigation::pageFitScale(w, layout_.pages[first].height(), viewport()->height());
    double s = w;
    bool magnified = false;
    if (zoom_) {
        s = zoom_->scale(w, h);
        magnified = zoom_->state().zoom.kind == PDFWorkspaceZoom::Kind::magnified;
    }
    bool ok = setScale(s);
    if (ok && !magnified) {
        const double again = ReferenceNavigation::widthFitScale(layout_.rowWidth(first), viewportWidth());
        if (again < scale_)
            ok = setScale(again);
    }
    if (!ok) {
        fittedSize_.reset();
        return;
    }
    fittedWidth_ = viewportWidth();
    const QRectF pageRect = layout_.pageFrame(first, scale_, viewportWidth());
    QRectF united;
    for (const PageFocus& focus : std::as_const(focusRequest_)) {
        const QRectF r = unitRect(focus.bounds, layout_.pageFrame(focus.page, scale_, viewportWidth()));
        if (r.width() > 0 && r.height() > 0)
            united = united.isNull() ? r : united.united(r);
    }
    if (united.isNull())
        return;
    std::optional<QPointF> remembered;
    if (zoom_ && zoom_->viewport())
        remembered = zoom_->viewport()->center(QString::number(first), pageRect);
    const bool pageMode = zoom_ && zoom_->state().zoom.kind == PDFWorkspaceZoom::Kind::page;
    centerScroll(ReferenceNavigation::focusTarget(pageRect, united, viewport()->height(), pageMode, remembered));
}

void ReferencePDFView::requestPageFit(PDFPageFitRequest::Mode mode)
{
    cancelPinch();
    focusRequest_.clear();
    fittedSize_.reset();
    animation_.stop();
    const QUuid token = QUuid::createUuid();
    requestedFit_ = token;
    later(scheduler_, std::chrono::milliseconds(0), alive_, [this, mode, token] {
        fitCurrentPage(mode);
        if (requestedFit_ == token)
            requestedFit_.reset();
        scheduleWorkspaceDisplayReport();
    });
}

void ReferencePDFView::fitCurrentPage(PDFPageFitRequest::Mode mode)
{
    if (hasGuidePress() || !hasDocument_)
        return;
    const qint64 page = centrePage();
    const QRectF before = layout_.pageFrame(page, scale_, viewportWidth());
    if (before.isEmpty())
        return;
    const QPointF centre = contentOffset() + QPointF(viewport()->width(), viewport()->height()) / 2;
    const bool pageMode = mode == PDFPageFitRequest::Mode::page;
    const double anchorY = pageMode ? before.center().y() : std::clamp(centre.y(), before.top(), before.bottom());
    const QPointF unit(0.5, (anchorY - before.top()) / before.height());
    beginProgrammaticNavigation(page);
    const double w = ReferenceNavigation::widthFitScale(layout_.rowWidth(page), viewportWidth());
    const double h = ReferenceNavigation::pageFitScale(w, layout_.pages[page].height(), viewport()->height());
    temporarilyZoomed_ = pageMode;
    if (!setScale(pageMode ? h : w))
        return;
    const QRectF after = layout_.pageFrame(page, scale_, viewportWidth());
    const QPointF anchor(after.left() + unit.x() * after.width(), after.top() + unit.y() * after.height());
    if (zoom_) {
        zoom_->record(pageMode ? PDFWorkspaceZoom::page() : PDFWorkspaceZoom::width());
        zoom_->recordViewport(PDFWorkspaceView::Viewport::make(QString::number(page), anchor, after));
    }
    fittedWidth_ = viewportWidth();
    centerScroll(anchor);
}

void ReferencePDFView::scrollTo(QPointF origin)
{
    horizontalScrollBar()->setValue(int(std::lround(origin.x())));
    verticalScrollBar()->setValue(int(std::lround(origin.y())));
}

void ReferencePDFView::centerScroll(QPointF contentPoint)
{
    animation_.stop();
    const QPointF wanted = contentPoint - QPointF(viewport()->width(), viewport()->height()) / 2;
    const QPointF target(std::clamp(wanted.x(), 0.0, double(horizontalScrollBar()->maximum())),
                         std::clamp(wanted.y(), 0.0, double(verticalScrollBar()->maximum())));
    const QPointF current = contentOffset();
    const QPointF d = target - current;
    if (std::hypot(d.x(), d.y()) >= 0.5 && !isAwaitingWorkspaceDisplay() && !Motion::reducesMotion()) {
        animation_.start(current, target, [this](QPointF p) { scrollTo(p); },
                         [this] { scheduleWorkspaceDisplayReport(); });
        return;
    }
    scrollTo(target);
    scheduleWorkspaceDisplayReport();
}

void ReferencePDFView::beginProgrammaticNavigation(qint64 page)
{
    pendingUserReport_.cancel();
    if (hasDocument_)
        lastReportedPage_ = page >= 0 && page < pageCount() ? std::optional(page) : std::nullopt;
}

void ReferencePDFView::userDidNavigate()
{
    focusRequest_.clear();
    fittedSize_.reset();
    animation_.stop();
    pendingUserReport_.cancel();
    pendingUserReport_ = later(scheduler_, std::chrono::milliseconds(180), alive_, [this] { reportUserNavigation(); });
    scheduleWorkspaceDisplayReport();
}

void ReferencePDFView::reportUserNavigation()
{
    if (!hasDocument_)
        return;
    const qint64 page = currentPage();
    if (zoom_) {
        const QRectF frame = layout_.pageFrame(page, scale_, viewportWidth());
        const QPointF centre = contentOffset() + QPointF(viewport()->width(), viewport()->height()) / 2;
        zoom_->recordViewport(PDFWorkspaceView::Viewport::make(QString::number(page), centre, frame));
    }
    if (lastReportedPage_ != page) {
        lastReportedPage_ = page;
        if (onVisiblePageChanged_)
            onVisiblePageChanged_(page);
    }
}

void ReferencePDFView::rememberUserZoom()
{
    if (!temporarilyZoomed_ || !zoom_ || !hasDocument_)
        return;
    zoom_->record(scale_, widthFitScale());
}

// --- Pinch ---

void ReferencePDFView::trackPinch(double delta, bool began, bool ended)
{
    if (!pinchStartScale_ || began)
        pinchStartScale_ = scale_;
    temporarilyZoomed_ = true;
    pendingPinchEnd_.cancel();
    if (delta != 0)
        setScale(scale_ * (1 + delta));
    pendingPinchEnd_ = later(scheduler_, std::chrono::milliseconds(ended ? 0 : 140), alive_, [this] { pinchEnded(); });
}

void ReferencePDFView::cancelPinch()
{
    pendingPinchEnd_.cancel();
    pinchStartScale_.reset();
}

void ReferencePDFView::pinchEnded()
{
    const std::optional<double> start = pinchStartScale_;
    cancelPinch();
    if (start && ReferenceNavigation::pinchSnaps(*start, scale_, widthFitScale()))
        fitCurrentPage(PDFPageFitRequest::Mode::width);
}

// --- Readiness ---

bool ReferencePDFView::isAwaitingWorkspaceDisplay() const
{
    return readiness_ && readiness_->id != reportedReadiness_;
}

void ReferencePDFView::awaitWorkspaceDisplay(std::optional<WorkspacePDFReadiness> readiness, bool hasPage)
{
    readiness_ = std::move(readiness);
    workspaceHasPage_ = hasPage;
    scheduleWorkspaceDisplayReport();
}

void ReferencePDFView::scheduleWorkspaceDisplayReport()
{
    if (!readiness_ || !isAwaitingWorkspaceDisplay())
        return;
    if (scheduledReport_ == readiness_->id)
        return;
    const QUuid id = readiness_->id;
    scheduledReport_ = id;
    later(scheduler_, std::chrono::milliseconds(0), alive_, [this, id] { workspaceReport(id); });
}

void ReferencePDFView::workspaceReport(const QUuid& id)
{
    if (scheduledReport_ != id)
        return;
    const auto notReady = [this] { scheduledReport_.reset(); };
    if (!readiness_ || readiness_->id != id || !window() || !isVisible() || size().isEmpty())
        return notReady();
    if (workspaceHasPage_) {
        if (!focusRequest_.isEmpty() && fittedSize_ != size())
            return notReady();
        if (requestedFit_ || animation_.isRunning())
            return notReady();
        const qint64 page = focusRequest_.isEmpty() ? centrePage() : focusRequest_.first().page;
        if (!pageFrame(page).intersects(viewport()->rect()))
            return notReady();
    }
    reportedReadiness_ = id;
    const auto report = readiness_->report;
    scheduledReport_.reset();
    if (report)
        report();
}

// --- Guides and placement ---

QList<ScanPaperView*> ReferencePDFView::guidePapers() const { return guidePapers_.values(); }

QList<ScanFragment> ReferencePDFView::scanParts(const ReferenceQuestionGuide& guide) const
{
    QList<ScanFragment> parts;
    parts.reserve(guide.parts.size());
    for (const auto& part : guide.parts)
        parts.append(ScanFragment{guidePage(part.page), part.bounds});
    return parts;
}

QList<QuestionFragment<qint64>> ReferencePDFView::shownGuideParts() const
{
    if (guidePreview_) {
        QList<QuestionFragment<qint64>> parts;
        for (const ScanFragment& part : guidePreview_->parts)
            parts.append(QuestionFragment<qint64>{part.page.pageIndex, part.bounds});
        return parts;
    }
    return guide_ ? guide_->parts : QList<QuestionFragment<qint64>>();
}

ScanPaperView* ReferencePDFView::makeGuidePaper(qint64 page)
{
    auto* paper = new ScanPaperView(guideOverlay_);
    // The view hands it the presses on its handles; everything else reaches the pages.
    paper->setAttribute(Qt::WA_TransparentForMouseEvents);
    paper->setAttribute(Qt::WA_NoMousePropagation);
    std::weak_ptr<int> alive = alive_;
    PaperViewCallbacks& c = paper->callbacks;
    c.onQuestionGuidePress = [this, alive, page] {
        if (!alive.expired())
            beginGuideEdit(page);
    };
    c.onQuestionGuideRelease = [this, alive] {
        if (alive.expired() || !guideDragPage_)
            return;
        guideDragPage_.reset();
        guidePreview_.reset();
        layoutGuide();
    };
    c.onQuestionGuideAutoscroll = [this, alive](QuestionBoundaryEdge edge, QPointF windowPoint) {
        if (!alive.expired())
            scrollGuide(edge, windowPoint);
    };
    c.onQuestionGuideDrag = [this, alive, page](QuestionGuideHandle handle, qint64 part, QPointF windowPoint,
                                                QPointF pointer, bool finished) {
        if (!alive.expired())
            dragGuide(handle, part, page, windowPoint, pointer, finished);
    };
    c.onResetQuestionWidth = [this, alive, page](qint64 part) {
        if (alive.expired())
            return;
        const PageRef ref = guidePage(page);
        editGuide(true, [ref, part](const QList<PageRef>&) {
            return std::optional<QuestionFragmentEdit>(FragmentResetWidth{ref, part});
        });
    };
    paper->stackUnder(guideConnections_);
    paper->show();
    guidePapers_.insert(page, paper);
    return paper;
}

void ReferencePDFView::layoutGuide()
{
    if (!guide_ || !hasDocument_) {
        guideOverlay_->hide();
        for (ScanPaperView* paper : std::as_const(guidePapers_))
            retireReferencePaper(paper);
        guidePapers_.clear();
        guideConnections_->setConnections({});
        return;
    }
    guideOverlay_->setGeometry(viewport()->rect());
    guideOverlay_->show();
    guideOverlay_->raise();
    guideConnections_->setGeometry(guideOverlay_->rect());
    guideConnections_->setInk(guideInk_);
    const QList<QuestionFragment<qint64>> parts = shownGuideParts();
    const qint64 n = parts.size();
    QMap<qint64, QList<QuestionPageGuide>> byPage;
    for (qint64 i = 0; i < n; ++i)
        byPage[parts[i].page].append(QuestionPageGuide{QuestionGuidePart{i, n}, parts[i].bounds});
    const auto stateFor = [this](qint64 page, const QList<QuestionPageGuide>& guides) {
        PaperViewState state;
        state.showsOnlyQuestionGuide = true;
        state.pageSize = layout_.pages[page];
        state.guideScale = scale_;
        state.activeQuestion = guide_->number;
        state.guideInk = guideInk_;
        state.questionGuides = guides;
        state.isQuestionProposal = guide_->proposed;
        state.allowsQuestionGuideEditing = guide_->isEditable;
        state.usesDarkPaper = invertsPDFColors_;
        return state;
    };
    QSet<qint64> shown;
    for (auto it = byPage.cbegin(); it != byPage.cend(); ++it) {
        const QRectF frame = pageFrame(it.key());
        if (frame.isEmpty())
            continue;
        if (!frame.intersects(guideOverlay_->rect()) && it.key() != guideDragPage_)
            continue;
        shown.insert(it.key());
        ScanPaperView* paper = guidePapers_.value(it.key());
        if (!paper)
            paper = makeGuidePaper(it.key());
        paper->setState(stateFor(it.key(), it.value()));
        paper->setGeometry(frame.toAlignedRect());
        paper->update();
    }
    // A part dragged away from its page leaves that page's paper, empty, for the drag to go on.
    if (guideDragPage_ && !byPage.contains(*guideDragPage_))
        if (ScanPaperView* paper = guidePapers_.value(*guideDragPage_)) {
            shown.insert(*guideDragPage_);
            paper->setState(stateFor(*guideDragPage_, {}));
            paper->update();
        }
    for (auto it = guidePapers_.begin(); it != guidePapers_.end();) {
        if (shown.contains(it.key())) {
            ++it;
            continue;
        }
        retireReferencePaper(it.value());
        it = guidePapers_.erase(it);
    }
    QList<QRectF> frames;
    for (const auto& part : parts) {
        const QRectF frame = pageFrame(part.page);
        if (frame.isEmpty())
            continue;
        if (const auto f = QuestionGuideAppearance::frame(part.bounds, QRectF(QPointF(0, 0), frame.size()), 1))
            frames.append(f->translated(frame.topLeft()));
    }
    guideConnections_->setConnections(questionConnections(frames));
}

void ReferencePDFView::beginGuideEdit(qint64 page)
{
    guideDragPage_ = page;
    // Nothing moves the pages under the pointer.
    focusRequest_.clear();
    fittedSize_.reset();
    animation_.stop();
    pendingUserReport_.cancel();
}

void ReferencePDFView::editGuide(bool finished,
                                 const std::function<std::optional<QuestionFragmentEdit>(const QList<PageRef>&)>& edit)
{
    if (!guide_ || !guide_->isEditable || !hasDocument_)
        return;
    QList<PageRef> pages;
    pages.reserve(pageCount());
    for (qint64 i = 0; i < pageCount(); ++i)
        pages.append(guidePage(i));
    const std::optional<ScanQuestionRange> committed =
        ScanQuestionRange::fromParts(scanParts(*guide_), pages, guide_->proposed);
    if (!committed)
        return;
    if (const std::optional<QuestionFragmentEdit> change = edit(pages))
        if (auto range = committed->applying(*change, pages))
            guidePreview_ = std::move(range);
    if (finished) {
        if (guidePreview_ && !(guidePreview_->parts == committed->parts)) {
            QList<QuestionFragment<qint64>> parts;
            for (const ScanFragment& part : guidePreview_->parts)
                parts.append(QuestionFragment<qint64>{part.page.pageIndex, part.bounds});
            ReferenceQuestionGuide edited = *guide_;
            edited.parts = parts;
            edited.isEditable = true;
            guide_ = edited;
            guidePreview_.reset();
            if (edited.onEdit)
                invokeCallback(edited.onEdit, parts);
        }
        guidePreview_.reset();
    }
    layoutGuide();
}

void ReferencePDFView::dragGuide(QuestionGuideHandle handle, qint64 partIndex, qint64 page, QPointF windowPoint,
                                 QPointF pointer, bool finished)
{
    const QPointF at = guideOverlay_->mapFrom(window(), windowPoint);
    const QPointF current = guideOverlay_->mapFrom(window(), pointer);
    const PageRef from = guidePage(page);
    editGuide(finished, [this, handle, partIndex, at, current, from](const QList<PageRef>& pages) {
        const auto frameForPage = [this](const PageRef& ref) -> std::optional<QRectF> {
            const QRectF frame = pageFrame(ref.pageIndex);
            if (ref.scanID != guideDocumentID_ || frame.isEmpty())
                return std::nullopt;
            return frame; // the overlay covers the viewport from its origin
        };
        return handle.edit(at, current, from, pages, frameForPage, partIndex);
    });
}

bool ReferencePDFView::scrollEdge(bool towardEnd, QPointF p)
{
    if (p.x() < 0 || p.x() > viewport()->width())
        return false;
    const auto step = PageStackGeometry::autoscrollStep(towardEnd, p.y(), viewport()->height(), scale_);
    if (!step)
        return false;
    QScrollBar* bar = verticalScrollBar();
    const int before = bar->value();
    bar->setValue(before + int(std::lround(*step * scale_)));
    return bar->value() != before;
}

bool ReferencePDFView::scrollGuide(QuestionBoundaryEdge edge, QPointF windowPoint)
{
    if (edge != QuestionBoundaryEdge::start && edge != QuestionBoundaryEdge::end)
        return false;
    return scrollEdge(edge == QuestionBoundaryEdge::end, viewport()->mapFrom(window(), windowPoint));
}

bool ReferencePDFView::removeGuide(QPointF viewportPoint)
{
    if (!guide_ || !guide_->isEditable || !guide_->onRemove)
        return false;
    for (auto it = guidePapers_.cbegin(); it != guidePapers_.cend(); ++it) {
        ScanPaperView* paper = it.value();
        const QPointF local = viewportPoint - QPointF(paper->geometry().topLeft());
        if (!paper->rect().contains(local.toPoint()))
            continue;
        PaperViewCallbacks callbacks;
        callbacks.onRemoveGuide = [](std::optional<qint64>, std::optional<ExamPaperField>) { return true; };
        const auto part = PaperView::questionGuideIndex(paper->state(), callbacks, paper->toView(local), true);
        if (part)
            return invokeCallback(guide_->onRemove, *part);
    }
    return false;
}

QRectF ReferencePDFView::automaticQuestionFrame(QPointF viewportPoint, qint64 page) const
{
    const QRectF frame = pageFrame(page);
    const QPointF unit((viewportPoint.x() - frame.left()) / frame.width(),
                       (viewportPoint.y() - frame.top()) / frame.height());
    QList<QRectF> boxes;
    if (const auto dropPageInfo = dropPage(int(page)))
        boxes = const_cast<ReferencePDFView*>(this)->drop_.rules.text.boxes(*dropPageInfo);
    return AssignmentClickGeometry::questionFrame(unit, boxes);
}

std::optional<AssignmentDropPlacement<int>> ReferencePDFView::questionPlacement(qint64 pressPage, QPointF pressUnit,
                                                                                QPointF viewportPoint) const
{
    const QPointF content = viewportPoint + contentOffset();
    std::optional<qsizetype> page = layout_.pageAt(content, scale_, viewportWidth());
    if (!page)
        page = layout_.nearestPage(content.y(), scale_, viewportWidth());
    if (!page)
        return std::nullopt;
    const QRectF frame = layout_.pageFrame(*page, scale_, viewportWidth());
    const double y = std::clamp((content.y() - frame.top()) / frame.height(), 0.0, 1.0);
    return AssignmentClickGeometry::placement(int(pressPage), pressUnit.y(), int(*page), y);
}

void ReferencePDFView::showQuestionPlacement(const std::optional<AssignmentDropPlacement<int>>& placement)
{
    QSet<qint64> shown;
    if (placement) {
        for (auto it = placement->fragments.cbegin(); it != placement->fragments.cend(); ++it) {
            const QRectF frame = pageFrame(it.key());
            if (frame.isEmpty() || !frame.intersects(viewport()->rect()))
                continue;
            shown.insert(it.key());
            ScanPaperView*& paper = placementPreviews_[it.key()];
            if (!paper) {
                paper = new ScanPaperView(viewport());
                paper->setAttribute(Qt::WA_TransparentForMouseEvents);
                paper->show();
            }
            PaperViewState state;
            state.showsOnlyQuestionGuide = true;
            state.isQuestionProposal = true;
            state.pageSize = layout_.pages[it.key()];
            state.guideScale = scale_;
            state.guideInk = guideInk_;
            state.usesDarkPaper = invertsPDFColors_;
            state.questionGuides = {QuestionPageGuide{QuestionGuidePart{0, 1}, it.value()}};
            paper->setState(state);
            paper->setGeometry(frame.toAlignedRect());
            paper->raise();
            paper->update();
        }
    }
    for (auto it = placementPreviews_.begin(); it != placementPreviews_.end();) {
        if (shown.contains(it.key())) {
            ++it;
            continue;
        }
        delete it.value();
        it = placementPreviews_.erase(it);
    }
}

void ReferencePDFView::cancelQuestionPlacement()
{
    placementPress_.reset();
    placementAutoscroll_.stop();
    showQuestionPlacement(std::nullopt);
}

// A tick of the placement autoscroll: the pages move under a pointer resting near an edge.
void ReferencePDFView::trackPlacementScroll()
{
    if (!placementPress_ || !placementPress_->pointer)
        return;
    if (!isActiveWindow()) {
        cancelQuestionPlacement();
        return;
    }
    const QPointF p = viewport()->mapFromGlobal(*placementPress_->pointer);
    if (scrollEdge(false, p) || scrollEdge(true, p))
        showQuestionPlacement(questionPlacement(placementPress_->index, placementPress_->location, p));
}

// --- Pointer ---

ScanPaperView* ReferencePDFView::guidePaperTaking(QPointF p, const QMouseEvent& event) const
{
    if (!guideOverlay_->isVisible())
        return nullptr;
    for (ScanPaperView* paper : guidePapers_) {
        if (!paper->isVisible() || !paper->geometry().contains(p.toPoint()))
            continue;
        if (paper->takesPointer(paper->mapFrom(viewport(), p), PaperPointerEvent::leftDown, event.modifiers()))
            return paper;
    }
    return nullptr;
}

void ReferencePDFView::forwardPointer(ScanPaperView* paper, QMouseEvent* event)
{
    const QPointF local = paper->mapFrom(viewport(), event->position());
    QMouseEvent copy(event->type(), local, event->scenePosition(), event->globalPosition(), event->button(),
                     event->buttons(), event->modifiers(), event->pointingDevice());
    QCoreApplication::sendEvent(paper, &copy);
    event->accept();
}

void ReferencePDFView::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

void ReferencePDFView::mousePressEvent(QMouseEvent* event)
{
    const QPointF p = event->position();
    // A press on a handle of an editable guide goes to its paper, up to the release.
    if (event->button() == Qt::LeftButton && !(event->modifiers() & Qt::ControlModifier))
        if (ScanPaperView* paper = guidePaperTaking(p, *event)) {
            cancelQuestionPlacement();
            guidePointerPaper_ = paper;
            forwardPointer(paper, event);
            return;
        }
    if (event->button() == Qt::LeftButton && onPlaceQuestion_ && hasDocument_) {
        cancelQuestionPlacement();
        const auto page = pageAt(p);
        const bool plain = (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier |
                                                  Qt::MetaModifier)) == 0;
        if (page && plain && isActiveWindow() && event->type() != QEvent::MouseButtonDblClick) {
            userDidNavigate();
            pendingUserReport_.cancel();
            const QRectF frame = pageFrame(*page);
            placementPress_ = PlacementPress{*page, event->globalPosition(),
                                             QPointF((p.x() - frame.left()) / frame.width(),
                                                     (p.y() - frame.top()) / frame.height()),
                                             std::nullopt};
            event->accept();
            return;
        }
    }
    if (event->button() == Qt::RightButton ||
        (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ControlModifier))) {
        if (removeGuide(p)) {
            event->accept();
            return;
        }
        // Secondary clicks are no navigation.
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    if (!hasCorrectionPress() && !hasGuidePress())
        userDidNavigate();
    QAbstractScrollArea::mousePressEvent(event);
}

void ReferencePDFView::mouseMoveEvent(QMouseEvent* event)
{
    if (guidePointerPaper_) {
        forwardPointer(guidePointerPaper_, event);
        return;
    }
    if (!placementPress_) {
        if ((event->buttons() & Qt::LeftButton) && !hasCorrectionPress() && !hasGuidePress())
            userDidNavigate();
        QAbstractScrollArea::mouseMoveEvent(event);
        return;
    }
    const QPointF moved = event->globalPosition() - placementPress_->windowPoint;
    if (placementPress_->pointer || std::hypot(moved.x(), moved.y()) >= 3) {
        placementPress_->pointer = event->globalPosition();
        showQuestionPlacement(questionPlacement(placementPress_->index, placementPress_->location, event->position()));
        std::weak_ptr<int> alive = alive_;
        placementAutoscroll_.start([this, alive] {
            if (!alive.expired())
                trackPlacementScroll();
        });
    }
    event->accept();
}

void ReferencePDFView::mouseReleaseEvent(QMouseEvent* event)
{
    if (guidePointerPaper_) {
        QPointer<ScanPaperView> paper = guidePointerPaper_;
        if (event->buttons() == Qt::NoButton)
            guidePointerPaper_ = nullptr;
        forwardPointer(paper, event);
        return;
    }
    if (!placementPress_) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    const PlacementPress press = *placementPress_;
    cancelQuestionPlacement();
    const QPointF p = event->position();
    const QPointF moved = event->globalPosition() - press.windowPoint;
    if (press.pointer || std::hypot(moved.x(), moved.y()) >= 3) {
        if (const auto placement = questionPlacement(press.index, press.location, p); placement && onPlaceQuestion_)
            onPlaceQuestion_(*placement);
    } else if ((!guide_ || guide_->proposed) && pageFrame(press.index).contains(p) && onPlaceQuestion_) {
        const int index = int(press.index);
        onPlaceQuestion_(AssignmentDropPlacement<int>(index, {{index, automaticQuestionFrame(p, press.index)}}));
    }
    event->accept();
}

void ReferencePDFView::wheelEvent(QWheelEvent* event)
{
    cancelQuestionPlacement();
    if (!hasCorrectionPress() && !hasGuidePress())
        userDidNavigate();
    QAbstractScrollArea::wheelEvent(event);
}

bool ReferencePDFView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        switch (gesture->gestureType()) {
        case Qt::BeginNativeGesture: cancelQuestionPlacement(); trackPinch(0, true, false); return true;
        case Qt::ZoomNativeGesture: cancelQuestionPlacement(); trackPinch(gesture->value(), false, false); return true;
        case Qt::EndNativeGesture: trackPinch(0, false, true); return true;
        case Qt::SmartZoomNativeGesture: cancelQuestionPlacement(); temporarilyZoomed_ = true; return true;
        default: break;
        }
    }
    return QAbstractScrollArea::viewportEvent(event);
}

// --- Correction pages ---

QList<ScanPaperView*> ReferencePDFView::correctionPapers() const
{
    QList<ScanPaperView*> papers;
    for (const auto& page : correctionPages_)
        papers += page.values();
    return papers;
}

bool ReferencePDFView::hasCorrectionPress() const
{
    for (const auto& page : correctionPages_)
        for (ScanPaperView* paper : page)
            if (paper->hasPointerPress())
                return true;
    return false;
}

bool ReferencePDFView::commitCorrectionComment()
{
    for (const auto& page : correctionPages_)
        for (ScanPaperView* paper : page)
            if (paper->isEditingComment()) {
                paper->finishCommentEdit(true);
                return true;
            }
    return false;
}

void ReferencePDFView::removeCorrectionPages()
{
    commitCorrectionComment();
    removeTransferPreview();
    for (const auto& page : correctionPages_)
        for (ScanPaperView* paper : page)
            retireReferencePaper(paper);
    correctionPages_.clear();
}

void ReferencePDFView::layoutCorrections(bool refreshingInk)
{
    if (!hasDocument_ || !correctionActions_ || correctionRegions_.isEmpty()) {
        if (!correctionPages_.isEmpty())
            removeCorrectionPages();
        return;
    }
    QSet<qint64> candidates;
    for (qint64 i = 0; i < pageCount(); ++i)
        if (pageFrame(i).intersects(viewport()->rect()))
            candidates.insert(i);
    candidates.insert(currentPage());
    for (auto it = correctionPages_.cbegin(); it != correctionPages_.cend(); ++it)
        for (ScanPaperView* paper : it.value())
            if (paper->hasPointerPress() || paper->isEditingComment())
                candidates.insert(it.key());

    for (qint64 index : std::as_const(candidates)) {
        const auto regions = correctionRegions_.constFind(index);
        const QRectF frame = pageFrame(index);
        if (regions == correctionRegions_.constEnd() || frame.isEmpty())
            continue;
        const QSizeF size = layout_.pages[index];
        QHash<PageRef, ScanPaperView*>& papers = correctionPages_[index];
        QSet<PageRef> used;
        for (const AnalysisCorrectionRegion& region : *regions) {
            const QRectF paperFrame = unitRect(region.bounds, frame);
            const QSizeF points(size.width() * region.bounds.width(), size.height() * region.bounds.height());
            if (!(paperFrame.width() > 0) || !(paperFrame.height() > 0) || !(points.width() > 0) ||
                !(points.height() > 0))
                continue;
            used.insert(region.page);
            ScanPaperView*& paper = papers[region.page];
            const bool fresh = !paper;
            if (fresh) {
                paper = new ScanPaperView(viewport());
                std::weak_ptr<int> alive = alive_;
                paper->callbacks.onTransferAnnotation = [this, alive, page = region.page](const ScanAnnotationTransfer& t) {
                    return !alive.expired() && transferCorrectionAnnotation(t, page);
                };
                paper->show();
            }
            PaperViewState state = paper->state();
            if (fresh || refreshingInk) {
                state.marks = region.marks;
                state.scores = region.scores;
                state.paperAnnotations = region.paperAnnotations;
                state.previewCommentBacking = correctionCommentBacking_;
                state.usesDarkPaper = invertsPDFColors_;
                PaperViewCallbacks& c = paper->callbacks;
                const AnalysisCorrectionActions& a = *correctionActions_;
                const PageRef page = region.page;
                c.onSaveComment = a.saveComment;
                c.onMoveComment = a.moveComment ? std::function<void(QUuid, QPointF)>([f = a.moveComment, page](QUuid id, QPointF p) { f(id, page, p); }) : nullptr;
                c.onMoveStroke = a.moveStroke;
                c.onSaveScoreComment = a.saveScoreComment ? std::function<void(QString, QString)>([f = a.saveScoreComment, page](QString n, QString t) { f(n, page, t); }) : nullptr;
                c.onAddQuestionComment = a.addQuestionComment ? std::function<void(QString, QPointF, QPointF, QString)>([f = a.addQuestionComment, page](QString n, QPointF p, QPointF q, QString t) { f(n, page, p, q, t); }) : nullptr;
                c.onMoveScoreComment = a.moveScoreComment ? std::function<void(QString, QPointF)>([f = a.moveScoreComment, page](QString n, QPointF p) { f(n, page, p); }) : nullptr;
                c.onMoveScore = a.moveScore ? std::function<void(QString, QPointF, std::optional<double>)>([f = a.moveScore, page](QString n, QPointF p, std::optional<double> r) { f(n, page, p, r); }) : nullptr;
                c.onMovePaperAnnotation = a.movePaperAnnotation ? std::function<void(ExamPaperAnnotationKind, std::optional<QPointF>)>([f = a.movePaperAnnotation, page](ExamPaperAnnotationKind k, std::optional<QPointF> p) { f(k, page, p); }) : nullptr;
                c.onAlignScores = a.alignScores ? std::function<void(QString)>([f = a.alignScores, page](QString n) { f(n, page); }) : nullptr;
                c.commitOpenComment = [this] { return commitCorrectionComment(); };
            }
            state.pageSize = points;
            state.guideScale = paperFrame.width() / points.width();
            state.guideInk = guideInk_;
            paper->setState(state);
            if (paper->geometry() != paperFrame.toAlignedRect())
                paper->setGeometry(paperFrame.toAlignedRect());
            if (fresh || refreshingInk) {
                paper->cancelMissingCommentEditor();
                paper->update();
            }
        }
        for (auto it = papers.begin(); it != papers.end();) {
            if (used.contains(it.key())) {
                ++it;
                continue;
            }
            it.value()->finishCommentEdit(true);
            retireReferencePaper(it.value());
            it = papers.erase(it);
        }
    }
    for (auto it = correctionPages_.begin(); it != correctionPages_.end();) {
        if (candidates.contains(it.key()) && correctionRegions_.contains(it.key())) {
            ++it;
            continue;
        }
        for (ScanPaperView* paper : it.value()) {
            paper->finishCommentEdit(true);
            retireReferencePaper(paper);
        }
        it = correctionPages_.erase(it);
    }
    guideOverlay_->raise();
}

AnnotationTransferPreviewView* ReferencePDFView::transferPreview() const { return transferPreview_; }

void ReferencePDFView::removeTransferPreview()
{
    if (transferPreview_)
        retireReferencePaper(transferPreview_);
    transferPreview_ = nullptr;
}

bool ReferencePDFView::transferCorrectionAnnotation(const ScanAnnotationTransfer& transfer, const PageRef& from)
{
    if (transfer.finished)
        removeTransferPreview();
    if (!hasDocument_ || !correctionActions_)
        return false;
    const QPointF pointer = viewport()->mapFrom(window(), transfer.windowPointer);
    const auto nearest = layout_.nearestPage(pointer.y() + contentOffset().y(), scale_, viewportWidth());
    if (!nearest)
        return false;
    layoutCorrections(false);
    ScanPaperView* target = nullptr;
    PageRef to;
    const auto page = correctionPages_.constFind(qint64(*nearest));
    if (page != correctionPages_.constEnd())
        for (auto it = page->cbegin(); it != page->cend() && !target; ++it)
            if (it.value()->state().bounds().contains(it.value()->viewFromWindow(transfer.windowPointer))) {
                target = it.value();
                to = it.key();
            }
    if (!target || to == from) {
        removeTransferPreview();
        return false;
    }
    const QRectF bounds = target->state().bounds();
    const QPointF origin = target->viewFromWindow(transfer.windowOrigin);
    const QPointF anchor(origin.x() / bounds.width(), origin.y() / bounds.height());
    const QSizeF size = AnnotationTransferPreviewView::sizeFor(transfer.text);
    const QRectF label = PDFSupport::annotationFrame(anchor, size, bounds);
    const QPointF point(label.left() / bounds.width(), label.top() / bounds.height());
    if (transfer.finished) {
        const AnalysisCorrectionActions actions = *correctionActions_;
        switch (transfer.target.kind) {
        case ScanAnnotationTransferTarget::Kind::score:
            if (actions.moveScore)
                actions.moveScore(transfer.target.question, to, point, std::nullopt);
            break;
        case ScanAnnotationTransferTarget::Kind::markComment:
            if (actions.moveComment)
                actions.moveComment(transfer.target.mark, to, point);
            break;
        case ScanAnnotationTransferTarget::Kind::scoreComment:
            if (actions.moveScoreComment)
                actions.moveScoreComment(transfer.target.question, to, point);
            break;
        }
        return true;
    }
    if (transferPreview_ && transferPreview_->parentWidget() != target)
        removeTransferPreview();
    if (!transferPreview_) {
        transferPreview_ = new AnnotationTransferPreviewView(target);
        transferPreview_->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    const double ratio = target->width() / bounds.width();
    transferPreview_->text = transfer.text;
    transferPreview_->paperColor = invertsPDFColors_ ? QColor::fromRgbF(PDFInkInversion::paperShade, PDFInkInversion::paperShade,
                                                                        PDFInkInversion::paperShade)
                                                     : QColor(Qt::white);
    transferPreview_->viewScale = ratio;
    transferPreview_->setGeometry(QRectF(target->toWidget(label.topLeft()), label.size() * ratio).toAlignedRect());
    transferPreview_->show();
    transferPreview_->raise();
    transferPreview_->update();
    if (!scrollEdge(false, pointer))
        scrollEdge(true, pointer);
    return true;
}

// --- Drops ---

std::optional<AssignmentDropPage<int>> ReferencePDFView::dropPage(int index) const
{
    if (!dropData_ || !hasDocument_ || index < 0 || index >= pageCount())
        return std::nullopt;
    const QRectF frame = pageFrame(index);
    if (frame.isEmpty())
        return std::nullopt;
    AssignmentDropPage<int> page;
    page.key = index;
    page.index = index;
    page.frame = frame;
    page.data = *dropData_;
    page.knownText = [] { return std::optional<QList<QRectF>>(); };
    return page;
}

std::optional<AssignmentDropPage<int>> ReferencePDFView::dropPage(QPointF viewportPoint) const
{
    if (!viewport()->rect().contains(viewportPoint.toPoint()))
        return std::nullopt;
    const auto page = pageAt(viewportPoint);
    if (!page)
        return std::nullopt;
    return dropPage(int(*page));
}

AssignmentDropHost<int> ReferencePDFView::dropHost() const
{
    AssignmentDropHost<int> host;
    host.bounds = viewport()->rect();
    for (int i = 0; i < pageCount(); ++i)
        host.pages.append(i);
    host.locate = [this](QPointF p) { return dropPage(p); };
    host.pageInfo = [this](const int& i) { return dropPage(i); };
    return host;
}

Qt::DropAction ReferencePDFView::dragUpdate(const AssignmentDropEvent& event)
{
    const Qt::DropAction operation = drop_.update(event, viewport(), this, dropHost());
    if (operation != Qt::IgnoreAction) {
        focusRequest_.clear();
        fittedSize_.reset();
        animation_.stop();
        pendingUserReport_.cancel();
    }
    return operation;
}

bool ReferencePDFView::dragPerform(const AssignmentDropEvent& event)
{
    const bool ok = drop_.perform(event, dropHost());
    if (ok)
        userDidNavigate();
    return ok;
}

void ReferencePDFView::dragExit() { drop_.exit(); }

void ReferencePDFView::dragEnterEvent(QDragEnterEvent* event)
{
    ++dragSequence_;
    // Drags of other applications have no source in this process and are refused.
    if (!event->source() || !event->mimeData()->hasFormat(QString::fromLatin1(AssignmentLinkDrag::mimeType))) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    dragMoveEvent(event);
}

void ReferencePDFView::dragMoveEvent(QDragMoveEvent* event)
{
    const Qt::DropAction operation =
        dragUpdate(AssignmentDropPreviewRules::event(*event, event->position(), dragSequence_));
    if (operation == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    event->setDropAction(operation);
    event->accept();
}

void ReferencePDFView::dragLeaveEvent(QDragLeaveEvent*) { dragExit(); }

void ReferencePDFView::dropEvent(QDropEvent* event)
{
    if (dragPerform(AssignmentDropPreviewRules::event(*event, event->position(), dragSequence_))) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

} // namespace zv
