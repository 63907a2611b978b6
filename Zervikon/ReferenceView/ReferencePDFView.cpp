/*
 * Shows a PDF as a scrolling stack of pages, painted from cached images that arrive later from a
 * renderer, and keeps the guides, correction papers and question placement aligned with them. Page
 * frames are computed afresh from `layout_`, `scale_` and the scroll bars, so a change to these
 * must be followed by a repaint and `relayout`. Focus requests, fits and page jumps go through
 * `beginProgrammaticNavigation`, while the user's own moves go through `userDidNavigate`, which
 * drops a pending focus and reports the page after a pause. Deferred work holds a weak reference
 * to `alive_` and does nothing once the view is gone.
 */
#include "Zervikon/ReferenceView/ReferencePDFView.h"

#include "Platform/Accessibility/Motion.h"
#include "Zervikon/Canvas/BandedScrollBars.h"
#include "Zervikon/Canvas/ScanOverlayViews.h"
#include "Zervikon/Canvas/ScanPaperView.h"
#include "Zervikon/Linking/AssignmentClickGeometry.h"
#include "Zervikon/PDF/PDFInkInversion.h"
#include "Zervikon/Canvas/WorkspacePDFZoom.h"
#include "Platform/Tasks/WorkPool.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QThreadPool>

#include <cmath>

namespace zv {

namespace {

// Maps a rectangle in page units, 0 to 1, into a frame. The unit rectangle (0.25, 0.5, 0.5, 0.25)
// in a 400 by 800 frame at (10, 20) becomes 200 by 200 at (110, 420).
QRectF unitRect(const QRectF& unit, const QRectF& frame)
{
    return QRectF(frame.left() + unit.left() * frame.width(), frame.top() + unit.top() * frame.height(),
                  unit.width() * frame.width(), unit.height() * frame.height());
}

// Runs the call after the delay unless the token has expired by then. Callers that need to cancel
// the call keep the returned handle.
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
    : PageStackScroller(scheduler, parent), renderer_(renderer), scheduler_(scheduler ? *scheduler : Scheduler::main()),
      animation_(scheduler_), guideInk_(PDFSupport::correctionInk())
{
    // From here on `renderer_` is never null, so `requestTiles` uses it without a test.
    if (!renderer_) {
        ownRenderer_ = std::make_unique<ScanPreviewRenderer>();
        renderer_ = ownRenderer_.get();
    }
    setFrameShape(QFrame::NoFrame);
    // A bar that came and went with the content's height would change the viewport's width, and
    // with it the width fit that decides that height.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Qt no longer clears the background, so `paintEvent` has to fill the whole viewport before it
    // draws or returns.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAcceptDrops(false);
    // The guides come before the correction papers, which are given the guides' overlay to stay
    // below.
    guides_ = std::make_unique<ReferenceGuideEditing>(*this);
    placement_ = std::make_unique<ReferenceQuestionPlacement>(*this);
    corrections_ = std::make_unique<ReferenceCorrectionPapers>(*this, guides_->overlay());
    drops_ = std::make_unique<ReferenceAssignmentDrops>(*this);
    viewport()->grabGesture(Qt::PinchGesture);
    BandedScrollBars::install(this);
}

ReferencePDFView::~ReferencePDFView()
{
    // Expired first, so a callback reached during the rest of the destruction returns without
    // touching the view.
    alive_.reset();
    stopPlacementAutoscroll();
    for (const auto& job : std::as_const(jobs_))
        job.cancel();
}

// --- Inputs ---

void ReferencePDFView::setCallbacks(std::function<void(qint64)> onVisiblePageChanged,
                                    std::function<void(const AssignmentDropPlacement<int>&)> onPlaceQuestion)
{
    onVisiblePageChanged_ = std::move(onVisiblePageChanged);
    // If the new callback switches placement off, a press in progress is cancelled here along with
    // its autoscroll.
    const bool hadPlacement = placement_->isOn();
    placement_->setCallback(std::move(onPlaceQuestion));
    if (hadPlacement && !placement_->isOn())
        cancelQuestionPlacement();
}

void ReferencePDFView::setWorkspaceZoom(std::shared_ptr<WorkspacePDFZoom> zoom) { zoom_ = std::move(zoom); }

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
    // The papers hold their own copy of the dark setting, so a repaint of the viewport alone would
    // leave them in the old colours.
    guides_->layout();
    corrections_->layout(true);
}

void ReferencePDFView::setDocument(const QByteArray& data)
{
    temporarilyZoomed_ = false;
    // The tile keys hold a page, a width and the ink but nothing of the document, so the jobs and
    // images of the old one must go before the new pages are asked for. Clearing `scaling_` also
    // makes scaled copies still on their way unwelcome.
    for (const auto& job : std::as_const(jobs_))
        job.cancel();
    jobs_.clear();
    jobWidths_.clear();
    tiles_.clear();
    shown_.clear();
    scaling_.clear();
    data_ = data;
    layout_.pages.clear();
    // Only the page sizes are read here; pages are drawn on the renderer's thread.
    const pdf::Document document = pdf::Document::open(data);
    // A locked or empty document counts as none: `layout_.pages` stays empty and only the
    // background is painted.
    hasDocument_ = document.isValid() && !document.isLocked() && document.pageCount() > 0;
    if (hasDocument_) {
        const int count = document.pageCount();
        layout_.pages.reserve(count);
        for (int i = 0; i < count; ++i) {
            const std::optional<pdf::Page> page = document.page(i);
            // A page that cannot be read or has no area still gets an entry. This keeps list
            // positions equal to page indexes, and later divisions by its width or height never
            // meet zero.
            const QSizeF size = page ? page->size() : QSizeF(595, 842);
            layout_.pages.append(size.isEmpty() ? QSizeF(595, 842) : size);
        }
    }
    guides_->clear();
    cancelQuestionPlacement();
    removeTransferPreview();
    cancelPinch();
    // Forgotten so that the next resize compares with the new document's fit, not with the width
    // fitted for the old one.
    fittedWidth_.reset();
    corrections_->remove();
    // Without pages the fit is 0; then only the scroll ranges are brought in line with the empty
    // content.
    const double w = widthFitScale();
    if (w > 0)
        setScale(w);
    else
        updateScrollBars();
    // `setScale` lays out only when the scale changes, so this call covers a new document that
    // fits at the scale already in use.
    guides_->layout();
    viewport()->update();
}

void ReferencePDFView::goToPage(qint64 index)
{
    const QRectF frame = layout_.pageFrame(index, scale_, viewportWidth());
    if (frame.isEmpty())
        return;
    // Noted before the scroll, so that arriving at this page is not announced later as the user's
    // doing.
    beginProgrammaticNavigation(index);
    scrollTo(QPointF(horizontalScrollBar()->value(), frame.top() - ReferencePageLayout::marginTop * scale_));
}

void ReferencePDFView::endPointerWork()
{
    corrections_->commitComment();
    cancelQuestionPlacement();
}

// --- Geometry ---

QPointF ReferencePDFView::contentOffset() const
{
    return QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

// In viewport coordinates, while `layout_.pageFrame` is in content coordinates: with the bar at
// 300, a page that starts at 1000 has its top at 700. An empty frame stays empty, so callers test
// for that.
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

std::optional<qsizetype> ReferencePDFView::nearestPage(double viewportY) const
{
    return layout_.nearestPage(viewportY + contentOffset().y(), scale_, viewportWidth());
}

// Gives 0 for an empty document too, so callers check `hasDocument_` before they use it as an
// index.
qint64 ReferencePDFView::centrePage() const
{
    const double y = verticalScrollBar()->value() + viewport()->height() / 2.0;
    return layout_.nearestPage(y, scale_, viewportWidth()).value_or(0);
}

qint64 ReferencePDFView::currentPage() const { return centrePage(); }

// Fits the row of the page at the centre, so in a document with mixed page sizes the result
// depends on where the view stands.
double ReferencePDFView::widthFitScale() const
{
    if (layout_.pages.isEmpty())
        return 0;
    return ReferenceNavigation::widthFitScale(layout_.rowWidth(centrePage()), viewportWidth());
}

// Returns false, with nothing changed, for a scale that yields no limits. The scale taken may
// differ from the one asked for, so callers read `scale_` afterwards.
bool ReferencePDFView::setScale(double scale)
{
    const auto limits = ReferenceNavigation::limitsFor(scale);
    if (!limits)
        return false;
    if (limits->scale != scale_) {
        // Keeps the point at the viewport's centre in place.
        const QPointF centre = contentOffset() + QPointF(viewport()->width(), viewport()->height()) / 2;
        const QSizeF before = layout_.contentSize(scale_, viewportWidth());
        // With a viewport 800 high and the bar at 1000 the centre lies at 1400; going from scale 1
        // to 1.5 moves it to 2100, so the bar goes to 1700.
        const double ratio = limits->scale / scale_;
        scale_ = limits->scale;
        // The ranges must grow first, or the bars would clamp the new positions to the old content
        // size.
        updateScrollBars();
        if (before.height() > 0) {
            const QPointF moved(centre.x() * ratio, centre.y() * ratio);
            horizontalScrollBar()->setValue(int(std::lround(moved.x() - viewport()->width() / 2.0)));
            verticalScrollBar()->setValue(int(std::lround(moved.y() - viewport()->height() / 2.0)));
        }
        rememberUserZoom();
        // Called directly because a bar whose value stays the same triggers no `scrollContentsBy`,
        // yet the page frames have changed.
        relayout();
        viewport()->update();
    } else {
        // The scale is the same, but the pages behind it may be new, as after `setDocument`.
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
    // Rounded up so the last fraction of a pixel can be reached: content 1000.2 high in a viewport
    // of 600 gives a range of 0 to 401. Content that fits gives 0 to 0.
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

bool ReferencePDFView::drawsPixelForPixel(qint64 index) const
{
    const QRectF frame = pageFrame(index);
    const qreal dpr = devicePixelRatioF();
    const QSize pixels(int(std::lround(frame.width() * dpr)), int(std::lround(frame.height() * dpr)));
    const auto copy = shown_.constFind(index);
    return copy != shown_.cend() && copy->size == pixels;
}

// Asks for the missing tiles of the pages in and near view and drops the work for the others. At
// most one job runs per page.
void ReferencePDFView::requestTiles()
{
    if (!hasDocument_)
        return;
    // Half a viewport more above and below, so short scrolls find their pages ready: a height of
    // 800 covers -400 to 1200.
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
        // A job of the right width is left to finish even if the ink has changed since. Its
        // arrival repaints, and that paint asks for the ink then wanted.
        if (jobs_.contains(i) && jobWidths_.value(i) == width)
            continue;
        if (jobs_.contains(i))
            jobs_.take(i).cancel();
        const QSizeF points = layout_.pages[i];
        // The renderer is given the longer side. A page of 600 by 800 at width 300 asks for 400, a
        // page of 800 by 600 for 300.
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
                                // Stored under the key it was requested with, so a tile overtaken
                                // by an ink change does not pass for one of the current ink.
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
    // Full-size copies are kept only for pages near the view. A scaling result for a page dropped
    // here finds no entry and is ignored.
    shown_.removeIf([&](const auto& entry) { return !wanted.contains(entry.key()); });
    scaling_.removeIf([&](const auto& entry) { return !wanted.contains(entry.key()); });
}

// Draws a tile that already has the frame's pixel size as it is, else a copy scaled to that size,
// else the tile stretched for now while such a copy is made.
void ReferencePDFView::drawTile(QPainter& painter, qint64 page, const QRectF& frame, const QImage& tile)
{
    const qreal dpr = devicePixelRatioF();
    // Sizes are compared in device pixels: a frame of 612.4 by 792.6 at a ratio of 1.5 needs 919
    // by 1189.
    const QSize pixels(int(std::lround(frame.width() * dpr)), int(std::lround(frame.height() * dpr)));
    const auto drawExact = [&](QImage image) {
        image.setDevicePixelRatio(dpr);
        // The origin is moved onto a whole device pixel, or the image would be resampled and
        // blurred. At a ratio of 1.5 a left edge of 10.5 is 15.75 pixels, and is drawn at 16.
        painter.drawImage(QPointF(std::round(frame.left() * dpr) / dpr, std::round(frame.top() * dpr) / dpr), image);
    };
    if (tile.size() == pixels)
        return drawExact(tile);
    const auto copy = shown_.constFind(page);
    if (copy != shown_.cend() && copy->tile == tile.cacheKey() && copy->size == pixels)
        return drawExact(copy->image);
    painter.drawImage(frame, tile);
    // Scaled once, off the UI thread; the frames after it draw the copy.
    const auto made = scaling_.constFind(page);
    // The same tile and size are already being scaled; without this test each paint in the
    // meantime would start another task.
    if (made != scaling_.cend() && made->tile == tile.cacheKey() && made->size == pixels)
        return;
    scaling_.insert(page, ShownTile{tile.cacheKey(), pixels, {}});
    std::weak_ptr<int> alive = alive_;
    WorkPool::shared().start([this, alive, page, tile, pixels] {
        ShownTile scaled{tile.cacheKey(), pixels, tile.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)};
        // The worker uses only the values it captured. The token is tested back on the UI thread,
        // where the view is also destroyed, so the view cannot vanish between the test and the
        // use.
        QMetaObject::invokeMethod(qApp, [this, alive, page, scaled = std::move(scaled)] {
            if (alive.expired())
                return;
            const auto asked = scaling_.constFind(page);
            // A newer tile or another zoom has replaced the request meanwhile, and a copy for that
            // one is on its way.
            if (asked == scaling_.cend() || asked->tile != scaled.tile || asked->size != scaled.size)
                return;
            scaling_.remove(page);
            shown_.insert(page, scaled);
            viewport()->update();
        }, Qt::QueuedConnection);
    });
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
        // After a zoom, a tile of another width stands in until the right one arrives; blank paper
        // shows only when the cache offers nothing for the page.
        if (!tile)
            tile = tiles_.nearest(key);
        if (tile)
            drawTile(painter, i, frame, *tile);
        else
            painter.fillRect(frame, paper);
        if (printableBounds_) {
            // Half a unit inwards on each side, so that the pen, one unit wide and centred on the
            // line, stays inside the area.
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
    // Asking from the paint means that whatever repaints also fetches what it lacks. An arriving
    // tile repaints in turn, and this settles once the wanted tiles are cached.
    requestTiles();
}

void ReferencePDFView::resizeEvent(QResizeEvent* event)
{
    PageStackScroller::resizeEvent(event);
    updateScrollBars();
    relayout();
    // While a guide handle is held the scale stays put, as a refit would move the page under the
    // pointer.
    if (!hasGuidePress()) {
        if (!focusRequest_.isEmpty()) {
            // A focus request that still stands is applied again for the new size and takes
            // precedence over the plain width fit.
            if (fittedSize_ != size())
                pendingFocus_ = later(scheduler_, std::chrono::milliseconds(0), alive_, [this] { applyPendingFocus(); });
        } else {
            refitWidthIfNeeded();
        }
    }
    scheduleWorkspaceDisplayReport();
}

// Follows a changed viewport width while the zoom is in width mode; without a shared zoom that
// mode is assumed.
void ReferencePDFView::refitWidthIfNeeded()
{
    const bool widthMode = !zoom_ || zoom_->state().zoom.kind == PDFWorkspaceZoom::Kind::width;
    if (temporarilyZoomed_ || !widthMode || !hasDocument_)
        return;
    // Compared in whole units: a change from 800.2 to 800.9 is ignored, one from 800.9 to 801
    // refits.
    if (fittedWidth_ && std::floor(*fittedWidth_) == std::floor(viewportWidth()))
        return;
    if (!fittedWidth_ && scale_ == widthFitScale())
        return;
    // Recorded before the fit has run, so further resizes at this width do not queue it again.
    fittedWidth_ = viewportWidth();
    pendingRefit_ = later(scheduler_, std::chrono::milliseconds(0), alive_, [this] {
        // Tested again because a focus request, a pinch or another zoom mode may have come in
        // before this turn.
        const bool stillWidth = !zoom_ || zoom_->state().zoom.kind == PDFWorkspaceZoom::Kind::width;
        if (focusRequest_.isEmpty() && !temporarilyZoomed_ && stillWidth)
            fitCurrentPage(PDFPageFitRequest::Mode::width);
    });
}

// Nothing is shifted on screen: the frames follow from the scroll bars, so the pages are repainted
// and the papers moved.
void ReferencePDFView::scrollContentsBy(int, int)
{
    viewport()->update();
    relayout();
}

void ReferencePDFView::relayout()
{
    guides_->layout();
    corrections_->layout(false);
    if (placement_->isOn() && hasDocument_)
        placement_->loadVisibleText();
}

// --- Focus, fits, scrolling ---

void ReferencePDFView::requestFocus(qint64 page, const QList<ReferenceLocation>& sections)
{
    cancelPinch();
    beginProgrammaticNavigation(page);
    animation_.stop();
    // Several sections on one page become one rectangle. The map also sorts by page, so with
    // sections on pages 5 and 3 the request starts with page 3, whose row sets the scale.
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
    // With no usable section the whole page becomes the target.
    if (focusRequest_.isEmpty())
        focusRequest_.append(PageFocus{page, QRectF(0, 0, 1, 1)});
    // Reset so that the request is carried out although the size of the view is unchanged.
    fittedSize_.reset();
    pendingFocus_ = later(scheduler_, std::chrono::milliseconds(0), alive_, [this] { applyPendingFocus(); });
}

// Carries out the request once per size of the view. The request itself stays, so a later resize
// focuses again until the user navigates.
void ReferencePDFView::applyPendingFocus()
{
    if (hasGuidePress() || focusRequest_.isEmpty() || fittedSize_ == size())
        return;
    // A view not yet laid out has no useful fit; `resizeEvent` tries again once it has a real
    // size.
    if (!(width() > 20) || !(height() > 20))
        return;
    fittedSize_ = size();
    animation_.stop();
    temporarilyZoomed_ = false;
    const qint64 first = focusRequest_.first().page;
    if (first < 0 || first >= pageCount()) {
        // Forgetting the size lets a later resize try again.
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
        // The width fit is read again at the new scale and taken only if smaller, so the row does
        // not stay too wide. A magnified zoom is meant to exceed the width and is left alone.
        const double again = ReferenceNavigation::widthFitScale(layout_.rowWidth(first), viewportWidth());
        if (again < scale_)
            ok = setScale(again);
    }
    if (!ok) {
        fittedSize_.reset();
        return;
    }
    // Tells `refitWidthIfNeeded` that this width is dealt with, so that it does not fit over the
    // focus.
    fittedWidth_ = viewportWidth();
    const QRectF pageRect = layout_.pageFrame(first, scale_, viewportWidth());
    // Joined in content coordinates, so sections on neighbouring pages form one target across the
    // gap.
    QRectF united;
    for (const PageFocus& focus : std::as_const(focusRequest_)) {
        const QRectF r = unitRect(focus.bounds, layout_.pageFrame(focus.page, scale_, viewportWidth()));
        if (r.width() > 0 && r.height() > 0)
            united = united.isNull() ? r : united.united(r);
    }
    if (united.isNull())
        return;
    // The remembered centre in unit page coordinates: focusTarget places it on the page.
    std::optional<QPointF> remembered;
    if (zoom_ && zoom_->viewport())
        remembered = zoom_->viewport()->center(QString::number(first), QRectF(0, 0, 1, 1));
    const bool pageMode = zoom_ && zoom_->state().zoom.kind == PDFWorkspaceZoom::Kind::page;
    centerScroll(ReferenceNavigation::focusTarget(pageRect, united, viewport()->height(), pageMode, remembered));
}

void ReferencePDFView::requestPageFit(PDFPageFitRequest::Mode mode)
{
    cancelPinch();
    // A focus call already queued finds the list empty and returns, so it cannot undo this fit.
    focusRequest_.clear();
    fittedSize_.reset();
    animation_.stop();
    // While the token is set, `workspaceReport` holds back. If a second request comes before the
    // first has run, the first finds another token and leaves it for the second to clear.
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
    // A page fit centres the page; a width fit keeps the height now at the centre. For a page from
    // 1000 to 1800 and a centre at 1200 that is 0.25 of the page. A centre in the gap below, at
    // 1810, counts as the bottom edge, 1.0.
    const double anchorY = pageMode ? before.center().y() : std::clamp(centre.y(), before.top(), before.bottom());
    const QPointF unit(0.5, (anchorY - before.top()) / before.height());
    beginProgrammaticNavigation(page);
    const double w = ReferenceNavigation::widthFitScale(layout_.rowWidth(page), viewportWidth());
    const double h = ReferenceNavigation::pageFitScale(w, layout_.pages[page].height(), viewport()->height());
    // A page fit counts as temporary, which stops later resizes from going back to the width fit.
    temporarilyZoomed_ = pageMode;
    if (!setScale(pageMode ? h : w))
        return;
    const QRectF after = layout_.pageFrame(page, scale_, viewportWidth());
    const QPointF anchor(after.left() + unit.x() * after.width(), after.top() + unit.y() * after.height());
    rememberFit(mode, QString::number(page), anchor, after);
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
    // Limited to what the bars can reach, so the distance tested below is the real one and the
    // animation does not run on against an end.
    const QPointF target(std::clamp(wanted.x(), 0.0, double(horizontalScrollBar()->maximum())),
                         std::clamp(wanted.y(), 0.0, double(verticalScrollBar()->maximum())));
    const QPointF current = contentOffset();
    const QPointF d = target - current;
    // Skips the animation for less than half a pixel, for reduced motion, and while someone waits
    // for the first display. The report follows the movement either way, as a running animation
    // counts as not ready.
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
    // The page counts as already reported: after a jump to page 4, scrolling within it stays
    // silent and reaching page 5 is announced. A page outside the document clears the record, so
    // the next report goes out.
    if (hasDocument_)
        lastReportedPage_ = page >= 0 && page < pageCount() ? std::optional(page) : std::nullopt;
}

// Ends whatever the program had planned for the position. Each call restarts the 180 ms, so a
// continuous scroll is reported once, after it rests.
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
        // The position is remembered even when the page is the same, as the user may have moved
        // within it.
        rememberViewport(QString::number(page), centre, frame);
    }
    if (lastReportedPage_ != page) {
        // Recorded before the callback, which may itself navigate and set another page.
        lastReportedPage_ = page;
        if (onVisiblePageChanged_)
            onVisiblePageChanged_(page);
    }
}

std::optional<double> ReferencePDFView::userZoomFit() const
{
    if (!temporarilyZoomed_ || !hasDocument_)
        return std::nullopt;
    return widthFitScale();
}

// --- Pinch ---

void ReferencePDFView::trackPinch(double delta, bool began, bool ended)
{
    // The scale from before the gesture is kept through its steps, since `pinchEnded` compares it
    // with the final one to decide on a snap to the width.
    if (!pinchStartScale_ || began)
        pinchStartScale_ = scale_;
    temporarilyZoomed_ = true;
    pendingPinchEnd_.cancel();
    // The delta is relative to the current scale: 0.05 at 1.2 gives 1.26.
    if (delta != 0)
        setScale(scale_ * (1 + delta));
    // Each step pushes the end back, so a gesture that never sends its end is closed 140 ms after
    // the last step.
    pendingPinchEnd_ = later(scheduler_, std::chrono::milliseconds(ended ? 0 : 140), alive_, [this] { pinchEnded(); });
}

void ReferencePDFView::cancelPinch()
{
    pendingPinchEnd_.cancel();
    pinchStartScale_.reset();
}

void ReferencePDFView::pinchEnded()
{
    // Read before `cancelPinch` clears it.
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
    // One report per request is queued at a time, however many tiles, scrolls and resizes ask for
    // it.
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
    // Frees the slot so that the next event, such as an arriving tile or a finished scroll, can
    // schedule another attempt.
    const auto notReady = [this] { scheduledReport_.reset(); };
    if (!readiness_ || readiness_->id != id || !window() || !isVisible() || size().isEmpty())
        return notReady();
    // Without a page to show, a visible view with a size is enough.
    if (workspaceHasPage_) {
        if (!focusRequest_.isEmpty() && fittedSize_ != size())
            return notReady();
        if (requestedFit_ || animation_.isRunning())
            return notReady();
        const qint64 page = focusRequest_.isEmpty() ? centrePage() : focusRequest_.first().page;
        if (!pageFrame(page).intersects(viewport()->rect()))
            return notReady();
        // Every page in sight shows its rendering (a tile arriving asks again).
        for (qint64 i = 0; i < pageCount(); ++i) {
            const QRectF frame = pageFrame(i);
            if (!frame.intersects(viewport()->rect()))
                continue;
            const ReferenceTileCache::Key key{i, ReferenceTileCache::tileWidth(frame.width() * devicePixelRatioF()),
                                              invertsPDFColors_};
            // A tile of another width will do here, since the page then shows its content, if less
            // sharply.
            if (!tiles_.find(key) && !tiles_.nearest(key)) {
                requestTiles();
                return notReady();
            }
        }
    }
    // Marked before the repaint and the callback, so nothing they trigger schedules the same
    // report again.
    reportedReadiness_ = id;
    // Paints at once instead of queuing, so the pages are drawn before the callback hears of it.
    viewport()->repaint();
    // Copied because the callback may call `awaitWorkspaceDisplay` and replace `readiness_` while
    // it runs.
    const auto report = readiness_->report;
    scheduledReport_.reset();
    if (report)
        report();
}

// --- Guides and placement ---

void ReferencePDFView::beginGuideEdit(qint64 page)
{
    guides_->beginDrag(page);
    holdPages();
}

// Nothing moves the pages under the pointer.
void ReferencePDFView::holdPages()
{
    focusRequest_.clear();
    fittedSize_.reset();
    animation_.stop();
    pendingUserReport_.cancel();
}

std::optional<AssignmentDropPlacement<int>> ReferencePDFView::questionPlacement(qint64 pressPage, QPointF pressUnit,
                                                                                QPointF viewportPoint) const
{
    const QPointF content = viewportPoint + contentOffset();
    std::optional<qsizetype> page = layout_.pageAt(content, scale_, viewportWidth());
    // Between or beside pages the nearest one by height is taken, and the position is limited to
    // it: at 1900, a page from 1000 to 1800 gives 1.125, which becomes 1.
    if (!page)
        page = layout_.nearestPage(content.y(), scale_, viewportWidth());
    if (!page)
        return std::nullopt;
    const QRectF frame = layout_.pageFrame(*page, scale_, viewportWidth());
    const double y = std::clamp((content.y() - frame.top()) / frame.height(), 0.0, 1.0);
    return AssignmentClickGeometry::placement(int(pressPage), pressUnit.y(), int(*page), y);
}

void ReferencePDFView::cancelQuestionPlacement()
{
    stopPlacementAutoscroll();
    placement_->cancel();
}

// --- Pointer ---

void ReferencePDFView::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

// Offers the press in order to a guide handle, to question placement, to the removal of a part and
// at last to the base class. Double clicks arrive here as well.
void ReferencePDFView::mousePressEvent(QMouseEvent* event)
{
    const QPointF p = event->position();
    // A press on a handle of an editable guide goes to its paper, up to the release.
    if (event->button() == Qt::LeftButton && !(event->modifiers() & Qt::ControlModifier))
        if (ScanPaperView* paper = guides_->paperTaking(p, *event)) {
            cancelQuestionPlacement();
            guides_->takePointer(paper, event);
            return;
        }
    if (event->button() == Qt::LeftButton && placement_->isOn() && hasDocument_) {
        // A placement still open ends even if this press turns out unable to start a new one.
        cancelQuestionPlacement();
        const auto page = pageAt(p);
        const bool plain = (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier |
                                                  Qt::MetaModifier)) == 0;
        if (page && plain && isActiveWindow() && event->type() != QEvent::MouseButtonDblClick) {
            userDidNavigate();
            // Drops the report that `userDidNavigate` has just scheduled, so no page change is
            // announced while the button is held.
            pendingUserReport_.cancel();
            placement_->press(*page, event->globalPosition(), p);
            event->accept();
            return;
        }
    }
    if (event->button() == Qt::RightButton ||
        (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ControlModifier))) {
        // Ctrl with the left button counts as a secondary click, which is why the handle test
        // above leaves it out.
        if (removeGuide(p)) {
            event->accept();
            return;
        }
        // Secondary clicks are no navigation.
        PageStackScroller::mousePressEvent(event);
        return;
    }
    // A press that belongs to a correction paper or a guide must not discard the focus request or
    // start a page report.
    if (!corrections_->hasPress() && !hasGuidePress())
        userDidNavigate();
    PageStackScroller::mousePressEvent(event);
}

void ReferencePDFView::mouseMoveEvent(QMouseEvent* event)
{
    if (guides_->forwardMove(event))
        return;
    if (!placement_->hasPress()) {
        // Dragging with the left button counts as navigation, and each move puts the page report
        // off again.
        if ((event->buttons() & Qt::LeftButton) && !corrections_->hasPress() && !hasGuidePress())
            userDidNavigate();
        PageStackScroller::mouseMoveEvent(event);
        return;
    }
    if (placement_->move(event->globalPosition(), event->position()))
        startPlacementAutoscroll();
    event->accept();
}

void ReferencePDFView::mouseReleaseEvent(QMouseEvent* event)
{
    if (guides_->forwardRelease(event))
        return;
    if (!placement_->hasPress()) {
        PageStackScroller::mouseReleaseEvent(event);
        return;
    }
    // Stopped first, so the pages stand still while the release point is worked out.
    stopPlacementAutoscroll();
    placement_->release(event->globalPosition(), event->position());
    event->accept();
}

// A wheel turn scrolls the pages and ends a placement in progress; with Ctrl it zooms around the
// pointer (as a pinch does), and the zoom is remembered relative to the width fit.
bool ReferencePDFView::takeWheel(QWheelEvent& event)
{
    cancelQuestionPlacement();
    if (!corrections_->hasPress() && !hasGuidePress())
        userDidNavigate();
    // Returning false leaves the plain scrolling to the base class.
    if (!(event.modifiers() & Qt::ControlModifier))
        return false;
    // One notch of a usual wheel is 120, and each notch is a factor of 1.1: a delta of 240
    // multiplies the scale by 1.21.
    const double steps = event.angleDelta().y() / 120.0;
    if (steps == 0 || !hasDocument_)
        return true;
    cancelPinch();
    animation_.stop();
    const QPointF pointer = event.position();
    const QPointF under = contentOffset() + pointer;
    const double before = scale_;
    temporarilyZoomed_ = true;
    // `setScale` has kept the centre in place; this moves the point under the pointer back
    // instead. With the pointer at 300 and the bar at 700 the point is 1000, which at a ratio of
    // 1.1 becomes 1100, so the bar goes to 800. At a zoom limit the scale is unchanged and nothing
    // moves.
    if (setScale(scale_ * std::pow(1.1, steps)) && scale_ != before)
        scrollTo(under * (scale_ / before) - pointer);
    return true;
}

void ReferencePDFView::pinchGesture(PinchZoom::Phase phase, qreal delta, QPointF)
{
    if (phase != PinchZoom::Phase::ended)
        cancelQuestionPlacement();
    trackPinch(delta, phase == PinchZoom::Phase::began, phase == PinchZoom::Phase::ended);
}

bool ReferencePDFView::smartZoomGesture(QPointF)
{
    cancelQuestionPlacement();
    // Marks the coming scale as temporary so that a resize does not refit it to the width.
    temporarilyZoomed_ = true;
    return true;
}

// --- Drops ---

Qt::DropAction ReferencePDFView::dragUpdate(const AssignmentDropEvent& event)
{
    const Qt::DropAction operation = drops_->update(event);
    // Once a drag has a target here, a pending focus or animation must not move the pages beneath
    // it.
    if (operation != Qt::IgnoreAction)
        holdPages();
    return operation;
}

bool ReferencePDFView::dragPerform(const AssignmentDropEvent& event)
{
    const bool ok = drops_->perform(event);
    if (ok)
        userDidNavigate();
    return ok;
}

bool ReferencePDFView::dragEnters(const QDropEvent& event)
{
    // Moves and the drop carry this number, so the events of one drag can be told from those of
    // the next.
    ++dragSequence_;
    return isAssignmentDrag(event.source(), event.mimeData());
}

std::optional<Qt::DropAction> ReferencePDFView::dragMoves(const QDropEvent& event)
{
    const Qt::DropAction operation =
        dragUpdate(AssignmentDropPreviewRules::event(event, event.position(), dragSequence_));
    return operation == Qt::IgnoreAction ? std::nullopt : std::optional(operation);
}

std::optional<Qt::DropAction> ReferencePDFView::drops(const QDropEvent& event)
{
    if (dragPerform(AssignmentDropPreviewRules::event(event, event.position(), dragSequence_)))
        return Qt::CopyAction;
    return std::nullopt;
}

} // namespace zv
