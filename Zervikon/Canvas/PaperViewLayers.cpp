/*
 * Keeps one finished image of the page view and draws it again only when its inputs change. Each
 * paint sums up the state in an element key and a guide key and compares them, along with the
 * image generation, to those stored beside the frame. On a mismatch composeFrame runs either at
 * once or as a task of the drawing queue; a future watcher then stores the result with the keys it
 * was started for. A dragged element is left out of the frame and painted over it, so moving it
 * leaves the frame valid.
 */
#include "Zervikon/Canvas/PaperViewLayers.h"

#include "Zervikon/Canvas/PaperViewPainting.h"

#include "Platform/Tasks/WorkPool.h"
#include <QCoreApplication>
#include <QFutureWatcher>
#include <QPainter>
#include <QPromise>
#include <QThreadPool>

#include <condition_variable>
#include <deque>
#include <mutex>

namespace zv {

namespace PaperViewLayersFile {

void drawPageImage(QPainter& p, const QImage& image, QSize pixels, qreal dpr, const QRectF& bounds)
{
    p.save();
    // At the exact size the image goes pixel for pixel: with the transform dropped and the frame's
    // ratio on the copy, 1200 pixels at ratio 2 cover 600 logical units, which are 1200 device
    // pixels again. Any other size is stretched over the page bounds without smoothing.
    if (image.size() == pixels) {
        p.resetTransform();
        QImage exact = image;
        exact.setDevicePixelRatio(dpr);
        p.drawImage(QPointF(0, 0), exact);
    } else {
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        p.drawImage(bounds, image);
    }
    p.restore();
}

// Maps page units to logical units: 1200 pixels at ratio 2 for a page 300 wide give 1200 / 2 / 300
// = 2. The target's own ratio then makes that 4 device pixels per unit. The page size must not be
// zero.
void scaleToView(QPainter& p, QSize pixels, qreal dpr, const PaperViewState& state)
{
    p.scale(pixels.width() / dpr / state.pageSize.width(), pixels.height() / dpr / state.pageSize.height());
}

// The frame: paper and image (canvas mode), the elements but a dragged one, then the guides.
QImage composeFrame(QSize pixels, qreal dpr, const PaperViewState& state, const PaperViewCallbacks& callbacks,
                    const QImage& image, const std::optional<PaperAnnotation>& live, QImage reuse = {})
{
    const PaperViewState::Mode mode = state.mode();
    const bool opaque = mode == PaperViewState::Mode::canvas;
    // The old buffer serves again only at the same size and with the right kind of pixels: no
    // alpha channel in canvas mode, one in the other modes.
    QImage frame = reuse.size() == pixels && reuse.hasAlphaChannel() != opaque
                       ? std::move(reuse)
                       : QImage(pixels, opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(dpr);
    // Neither a new nor a reused buffer starts out blank. Canvas mode covers it with paper below;
    // the other modes must clear it, or old drawing would show through.
    if (!opaque)
        frame.fill(Qt::transparent);
    QPainter p(&frame);
    // Each layer in page coordinates, with the painter's state of its own.
    const auto inView = [&](auto&& draw) {
        p.save();
        scaleToView(p, pixels, dpr, state);
        draw();
        p.restore();
    };
    if (opaque)
        inView([&] {
            p.fillRect(state.bounds(), state.paperColor());
            if (state.hasImage && !image.isNull())
                drawPageImage(p, image, pixels, dpr, state.bounds());
        });
    inView([&] { PaperViewPainting::paintElements(p, state, callbacks, PaperViewPainting::PaintedElements::allButLive, live); });
    // In canvas mode without an image the frame stays plain paper, as paintElements returns early
    // in that case too.
    if (mode == PaperViewState::Mode::guideOnly || mode == PaperViewState::Mode::correctionOverlay || state.hasImage)
        inView([&] { PaperViewPainting::paintGuides(p, state, callbacks); });
    // The painter has to let go of the image before the image is handed out.
    p.end();
    return frame;
}

} // namespace PaperViewLayersFile

using namespace PaperViewLayersFile;

PaperViewLayers::~PaperViewLayers()
{
    // The watcher's handler captures `this`, so it must be disconnected before the members go. A
    // task already queued runs on with its own copies, and its result is dropped.
    cancelPending();
    releaseOffThread(std::move(frame_));
}

namespace PaperViewLayersFile {

// The drawing tasks, at most `threads` at a time on Qt's global pool.
class DrawingQueue {
public:
    static constexpr int threads = 2;

    static DrawingQueue& instance()
    {
        // Built once, on first use, and never deleted, so the drains that capture `this` keep a
        // valid object.
        static DrawingQueue* queue = [] {
            auto* q = new DrawingQueue;
            QThreadPool* pool = QThreadPool::globalInstance();
            // Makes room for the drawing tasks on top of the pool's own number: a pool of 8
            // threads becomes one of 10.
            pool->setMaxThreadCount(pool->maxThreadCount() + threads);
            // Tasks draw text: they finish while the application and its fonts still exist.
            qAddPostRoutine([] { DrawingQueue::instance().waitForDone(); });
            return q;
        }();
        return *queue;
    }

    // `running_` counts the drains started and not yet finished. Of three quick pushes the first
    // two start a drain each and the third only queues its task. That task cannot be stranded,
    // because a drain gives up only after seeing an empty queue under this same lock.
    void push(std::function<void()> task)
    {
        {
            std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(task));
            if (running_ >= threads)
                return;
            ++running_;
        }
        QThreadPool::globalInstance()->start([this] { drain(); });
    }

    void waitForDone()
    {
        std::unique_lock lock(mutex_);
        // Both conditions count: a task taken off the queue may still be running, and then only
        // `running_` tells.
        idle_.wait(lock, [this] { return running_ == 0 && tasks_.empty(); });
    }

private:
    void drain()
    {
        for (;;) {
            // Declared inside the loop so that a finished task and the images it captured are
            // released before the next one is taken, and outside the lock.
            std::function<void()> task;
            {
                std::lock_guard lock(mutex_);
                if (tasks_.empty()) {
                    // The count drops under the same lock that found the queue empty. A push
                    // arriving just after sees the lower count and starts a new drain.
                    --running_;
                    idle_.notify_all();
                    return;
                }
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            task();
        }
    }

    std::mutex mutex_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> tasks_;
    int running_ = 0;
};

} // namespace PaperViewLayersFile

QFuture<QImage> PaperViewLayers::drawOffThread(std::function<QImage()> work)
{
    // std::function needs a copyable callable and QPromise can only be moved, hence the shared
    // pointer. The task does not look for cancellation: once queued, the work is done to the end.
    auto promise = std::make_shared<QPromise<QImage>>();
    QFuture<QImage> future = promise->future();
    promise->start();
    DrawingQueue::instance().push([promise, work = std::move(work)] {
        promise->addResult(work());
        promise->finish();
    });
    return future;
}

void PaperViewLayers::releaseOffThread(QImage image)
{
    // Only a sole owner is worth a task. With another copy alive, dropping this one merely lowers
    // a reference count. The empty task owns the image, which goes when the task is destroyed.
    if (!image.isNull() && image.isDetached())
        WorkPool::shared().start([image = std::move(image)] {});
}

void PaperViewLayers::deferElements(QObject* context, std::function<void()> arrived)
{
    // Held by a QPointer: once the context is destroyed it reads as null, and frames are drawn at
    // once again.
    deferContext_ = context;
    arrived_ = std::move(arrived);
}

// Forgets the drawing under way without stopping it. Disconnecting keeps its result from reaching
// `frame_`, and the watcher may already be gone if its parent, the context, was destroyed.
void PaperViewLayers::cancelPending()
{
    pending_.reset();
    if (watcher_) {
        watcher_->disconnect();
        watcher_->deleteLater();
    }
    watcher_ = nullptr;
}

void PaperViewLayers::startPending(Pending pending, qreal dpr, const PaperViewState& state,
                                   const PaperViewCallbacks& callbacks, const QImage& image)
{
    cancelPending();
    // Copied before `pending` is moved from, as the task needs its pixels and live element.
    const ElementKey key = pending.elements;
    pending_ = std::move(pending);
    auto* watcher = new QFutureWatcher<QImage>(deferContext_);
    watcher_ = watcher;
    QObject::connect(watcher, &QFutureWatcher<QImage>::finished, watcher, [this, watcher] {
        watcher->deleteLater();
        // Ignores a watcher that is no longer the current one, whose frame belongs to an older
        // request.
        if (watcher_.data() != static_cast<QFutureWatcherBase*>(watcher) || !pending_)
            return;
        watcher_ = nullptr;
        releaseOffThread(std::exchange(frame_, watcher->result()));
        // The stored keys are those the drawing started with, not the present state. If an element
        // changed meanwhile, the next paint sees the difference and draws again at once, the size
        // and image being right.
        elementKey_ = std::move(pending_->elements);
        guideKey_ = std::move(pending_->guides);
        frameImageGeneration_ = pending_->imageGeneration;
        pending_.reset();
        ++frameComposes_;
        // Runs last, so that a repaint it causes finds the new frame and nothing pending.
        if (arrived_)
            arrived_();
    });
    // The drawing reads only values: the state, the image and the presence of the callbacks.
    watcher->setFuture(drawOffThread([key, dpr, state, callbacks, image]() {
        return composeFrame(key.pixels, dpr, state, callbacks, image, key.live);
    }));
}

// A field added to the key must be compared here as well, or a change of it would leave the old
// frame on screen. `live` makes the frame be drawn anew when a drag starts and when it ends, but
// not in between.
bool PaperViewLayers::ElementKey::operator==(const ElementKey& o) const
{
    return pixels == o.pixels && marks == o.marks && reviewMarks == o.reviewMarks && scores == o.scores &&
           paperAnnotations == o.paperAnnotations && examHeader == o.examHeader && headerPreview == o.headerPreview &&
           headerPreviewField == o.headerPreviewField && activeQuestion == o.activeQuestion && ink == o.ink &&
           curlNumbers == o.curlNumbers && guideScale == o.guideScale && darkPaper == o.darkPaper &&
           hasImage == o.hasImage && headerHandles == o.headerHandles && overlay == o.overlay && backing == o.backing &&
           placement == o.placement && edited == o.edited && live == o.live && pageSize == o.pageSize;
}

std::optional<PaperAnnotation> PaperViewLayers::liveElement(const PaperViewState& state)
{
    // A press without an origin is no drag yet, and its element stays in the frame.
    if (state.press && state.press->origin && state.press->annotation)
        return state.press->annotation;
    return std::nullopt;
}

// Collects what the element drawing depends on. The position of a dragged element is left out on
// purpose of the cache: with it, each step of a drag would compose a whole frame.
PaperViewLayers::ElementKey PaperViewLayers::elementKey(QSize pixels, const PaperViewState& state,
                                                        const PaperViewCallbacks& callbacks)
{
    ElementKey key;
    key.pixels = pixels;
    key.marks = state.marks;
    key.reviewMarks = state.reviewMarks;
    key.scores = state.scores;
    key.paperAnnotations = state.paperAnnotations;
    key.examHeader = state.examHeader;
    // A header region being dragged is part of the frame, not an overlay, so each new preview does
    // change the key.
    if (state.boundaryPress) {
        key.headerPreview = state.boundaryPress->previewRegion;
        key.headerPreviewField = state.boundaryPress->headerField;
    }
    key.activeQuestion = state.activeQuestion;
    key.ink = state.guideInk.rgba();
    key.curlNumbers = state.curlNumbers;
    key.guideScale = state.guideScale;
    key.darkPaper = state.usesDarkPaper;
    key.hasImage = state.hasImage;
    // Callbacks cannot be compared, so only whether one is set counts; that decides if handles are
    // drawn.
    key.headerHandles = bool(callbacks.onExamHeaderDrag);
    key.overlay = state.mode() == PaperViewState::Mode::correctionOverlay;
    key.backing = state.previewCommentBacking;
    key.placement = state.placementGuideRegion;
    key.edited = state.editedComment;
    key.live = liveElement(state);
    key.pageSize = state.pageSize;
    return key;
}

// Pixels and page size are missing here because the element key has them, and a frame is current
// only when both keys match.
PaperViewLayers::GuideKey PaperViewLayers::guideKey(const PaperViewState& state, const PaperViewCallbacks& callbacks)
{
    GuideKey key;
    key.guides = state.questionGuides;
    key.title = state.guideTitle;
    key.activeQuestion = state.activeQuestion;
    key.ink = state.guideInk.rgba();
    key.guideScale = state.guideScale;
    key.proposal = state.isQuestionProposal;
    key.handles = PaperView::hasGuideHandles(state, callbacks);
    key.darkPaper = state.usesDarkPaper;
    key.guideOnly = state.mode() == PaperViewState::Mode::guideOnly;
    return key;
}

void PaperViewLayers::clear()
{
    // A drawing still under way would otherwise fill the emptied cache again.
    cancelPending();
    elementKey_.reset();
    guideKey_.reset();
    frame_ = QImage();
}

bool PaperViewLayers::paintLastFrame(QPainter& painter, const QRectF& target) const
{
    if (frame_.isNull())
        return false;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(target, frame_);
    painter.restore();
    return true;
}

void PaperViewLayers::paintStandIn(QPainter& painter, QSize pixels, qreal dpr, const PaperViewState& state) const
{
    if (paintLastFrame(painter, QRectF(QPointF(0, 0), QSizeF(pixels) / dpr)))
        return;
    const QSizeF page = state.pageSize;
    // Outside canvas mode the frame is transparent, so there is no paper to show. The negated
    // comparisons also turn away a NaN size.
    if (state.mode() != PaperViewState::Mode::canvas || !(page.width() > 0) || !(page.height() > 0))
        return;
    painter.save();
    painter.scale(pixels.width() / dpr / page.width(), pixels.height() / dpr / page.height());
    painter.fillRect(state.bounds(), state.paperColor());
    painter.restore();
}

bool PaperViewLayers::hasFrame(QSize pixels, quint64 imageGeneration) const
{
    // Multiplied in 64 bits, as 50000 x 50000 overflows an int. Exactly 24,000,000 pixels, such as
    // 6000 x 4000, are still cached.
    if (qint64(pixels.width()) * pixels.height() > maximumCachedPixels)
        return true; // drawn directly
    return elementKey_ && frame_.size() == pixels && frameImageGeneration_ == imageGeneration;
}

void PaperViewLayers::prepareFrame(QSize pixels, qreal dpr, const PaperViewState& state,
                                   const PaperViewCallbacks& callbacks, const QImage& image, quint64 imageGeneration)
{
    if (!deferContext_ || hasFrame(pixels, imageGeneration) || pixels.isEmpty())
        return;
    const ElementKey ekey = elementKey(pixels, state, callbacks);
    const GuideKey gkey = guideKey(state, callbacks);
    // The same request is left running; a different one replaces it.
    if (pending_ && pending_->elements == ekey && pending_->guides == gkey && pending_->imageGeneration == imageGeneration)
        return;
    startPending(Pending{ekey, gkey, imageGeneration}, dpr, state, callbacks, image);
}

void PaperViewLayers::paint(QPainter& painter, QSize pixels, qreal dpr, const PaperViewState& state,
                            const PaperViewCallbacks& callbacks, const QImage& image, quint64 imageGeneration)
{
    const QSizeF page = state.pageSize;
    if (!(page.width() > 0) || !(page.height() > 0) || pixels.isEmpty())
        return;
    const qreal sx = pixels.width() / dpr / page.width(), sy = pixels.height() / dpr / page.height();
    const PaperViewState::Mode mode = state.mode();
    const auto viewPainter = [&](QPainter& p) { p.scale(sx, sy); };

    if (qint64(pixels.width()) * pixels.height() > maximumCachedPixels) {
        // Frees the cached frame and drops a pending one, neither of which this size uses.
        clear();
        painter.save();
        viewPainter(painter);
        PaperViewPainting::paint(painter, state, callbacks,
                                 [&](QPainter& p, const QRectF& b) {
                                     p.save();
                                     p.setRenderHint(QPainter::SmoothPixmapTransform, false);
                                     p.drawImage(b, image);
                                     p.restore();
                                 });
        painter.restore();
        return;
    }

    ElementKey ekey = elementKey(pixels, state, callbacks);
    GuideKey gkey = guideKey(state, callbacks);
    const bool frameCurrent = elementKey_ && *elementKey_ == ekey && guideKey_ && *guideKey_ == gkey &&
                              frame_.size() == pixels && frameImageGeneration_ == imageGeneration;
    // A first frame, a frame at a new size or with a new image is drawn off the UI thread when
    // deferring; a changed element or guide of a frame at its size stays immediate.
    const bool sameSizeEdit = elementKey_ && frame_.size() == pixels && frameImageGeneration_ == imageGeneration;
    // Good for one paint: the flag is taken back here even if the frame proves current.
    const bool atOnce = std::exchange(drawsNextAtOnce_, false);
    if (deferContext_ && !frameCurrent && !sameSizeEdit && !atOnce) {
        const bool alreadyPending = pending_ && pending_->elements == ekey && pending_->guides == gkey &&
                                    pending_->imageGeneration == imageGeneration;
        // Starting again on each repaint would discard a drawing that is nearly done, and under
        // steady repaints none would arrive.
        if (!alreadyPending)
            startPending(Pending{ekey, gkey, imageGeneration}, dpr, state, callbacks, image);
        paintStandIn(painter, pixels, dpr, state);
        return;
    }
    if (!frameCurrent) {
        // A late result must not overwrite the newer frame composed here.
        cancelPending();
        // Moving the frame in lets composeFrame draw into the same buffer. `ekey.live` is read
        // before the key is moved below.
        frame_ = composeFrame(pixels, dpr, state, callbacks, image, ekey.live, std::move(frame_));
        elementKey_ = std::move(ekey);
        guideKey_ = std::move(gkey);
        frameImageGeneration_ = imageGeneration;
        ++frameComposes_;
    }

    // The frame, then the live overlays.
    painter.save();
    painter.resetTransform();
    QImage shown = frame_;
    // The ratio is not in the key, so the frame may have been drawn under another one with the
    // same pixels; it has to take the present ratio to fill them exactly.
    shown.setDevicePixelRatio(dpr);
    painter.drawImage(QPointF(0, 0), shown);
    painter.restore();
    const std::optional<PaperAnnotation> live = liveElement(state);
    // A snap line can show without a live element. Both are drawn on each paint and never enter
    // the frame.
    if (state.press && (live || state.press->snappedCenterX)) {
        painter.save();
        viewPainter(painter);
        PaperViewPainting::paintSnapGuide(painter, state);
        if (live)
            PaperViewPainting::paintElements(painter, state, callbacks, PaperViewPainting::PaintedElements::liveOnly,
                                             live);
        painter.restore();
    }
}

} // namespace zv
