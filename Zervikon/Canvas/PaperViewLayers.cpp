#include "Zervikon/Canvas/PaperViewLayers.h"

#include "Zervikon/Canvas/PaperViewPainting.h"

#include <QFutureWatcher>
#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>

namespace zv {

namespace PaperViewLayersFile {

QImage drawElements(QSize pixels, qreal dpr, const PaperViewState& state, const PaperViewCallbacks& callbacks,
                    const std::optional<PaperAnnotation>& live)
{
    QImage layer(pixels, QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(dpr);
    layer.fill(Qt::transparent);
    QPainter p(&layer);
    p.scale(pixels.width() / dpr / state.pageSize.width(), pixels.height() / dpr / state.pageSize.height());
    PaperViewPainting::paintElements(p, state, callbacks, PaperViewPainting::PaintedElements::allButLive, live);
    p.end();
    return layer;
}

} // namespace PaperViewLayersFile

using namespace PaperViewLayersFile;

PaperViewLayers::~PaperViewLayers() { cancelPendingElements(); }

void PaperViewLayers::deferElements(QObject* context, std::function<void()> arrived)
{
    deferContext_ = context;
    arrived_ = std::move(arrived);
}

void PaperViewLayers::cancelPendingElements()
{
    pendingKey_.reset();
    if (pending_) {
        pending_->disconnect();
        pending_->deleteLater();
    }
    pending_ = nullptr;
}

void PaperViewLayers::startElements(const ElementKey& key, qreal dpr, const PaperViewState& state,
                                    const PaperViewCallbacks& callbacks)
{
    cancelPendingElements();
    pendingKey_ = key;
    auto* watcher = new QFutureWatcher<QImage>(deferContext_);
    pending_ = watcher;
    QObject::connect(watcher, &QFutureWatcher<QImage>::finished, watcher, [this, watcher] {
        watcher->deleteLater();
        if (pending_.data() != static_cast<QFutureWatcherBase*>(watcher) || !pendingKey_)
            return;
        pending_ = nullptr;
        elements_ = watcher->result();
        elementKey_ = std::move(pendingKey_);
        pendingKey_.reset();
        elementsArrived_ = true;
        ++elementRenders_;
        if (arrived_)
            arrived_();
    });
    // The painting reads only values: the state and the presence of the callbacks.
    watcher->setFuture(QtConcurrent::run(drawElements, key.pixels, dpr, state, callbacks, key.live));
}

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
    if (state.press && state.press->origin && state.press->annotation)
        return state.press->annotation;
    return std::nullopt;
}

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
    key.headerHandles = bool(callbacks.onExamHeaderDrag);
    key.overlay = state.mode() == PaperViewState::Mode::correctionOverlay;
    key.backing = state.previewCommentBacking;
    key.placement = state.placementGuideRegion;
    key.edited = state.editedComment;
    key.live = liveElement(state);
    key.pageSize = state.pageSize;
    return key;
}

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
    cancelPendingElements();
    elementKey_.reset();
    guideKey_.reset();
    elements_ = QImage();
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

void PaperViewLayers::paint(QPainter& painter, QSize pixels, qreal dpr, const PaperViewState& state,
                            const PaperViewCallbacks& callbacks, const QImage& image, quint64 imageGeneration)
{
    const QSizeF page = state.pageSize;
    if (!(page.width() > 0) || !(page.height() > 0) || pixels.isEmpty())
        return;
    const qreal sx = pixels.width() / dpr / page.width(), sy = pixels.height() / dpr / page.height();
    const PaperViewState::Mode mode = state.mode();
    const auto viewPainter = [&](QPainter& p) { p.scale(sx, sy); };
    const auto drawImage = [&](QPainter& p, const QRectF& bounds) {
        p.save();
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
    };

    if (qint64(pixels.width()) * pixels.height() > maximumCachedPixels) {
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

    bool recompose = elementsArrived_ || frame_.size() != pixels || frameImageGeneration_ != imageGeneration;
    ElementKey ekey = elementKey(pixels, state, callbacks);
    if (!elementKey_ || !(*elementKey_ == ekey)) {
        if (deferContext_ && (!elementKey_ || elements_.size() != pixels)) {
            if (!pendingKey_ || !(*pendingKey_ == ekey))
                startElements(ekey, dpr, state, callbacks);
            // Meanwhile: the last frame stretched, else the paper and the image.
            if (paintLastFrame(painter, QRectF(QPointF(0, 0), QSizeF(pixels) / dpr)))
                return;
            painter.save();
            viewPainter(painter);
            if (mode == PaperViewState::Mode::canvas) {
                painter.fillRect(state.bounds(), state.paperColor());
                if (state.hasImage && !image.isNull())
                    drawImage(painter, state.bounds());
            }
            painter.restore();
            return;
        }
        cancelPendingElements();
        if (elements_.size() != pixels)
            elements_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        elements_.setDevicePixelRatio(dpr);
        elements_.fill(Qt::transparent);
        QPainter p(&elements_);
        viewPainter(p);
        PaperViewPainting::paintElements(p, state, callbacks, PaperViewPainting::PaintedElements::allButLive,
                                         ekey.live);
        p.end();
        elementKey_ = std::move(ekey);
        ++elementRenders_;
        recompose = true;
    }
    GuideKey gkey = guideKey(state, callbacks);
    if (!guideKey_ || !(*guideKey_ == gkey)) {
        guideKey_ = std::move(gkey);
        recompose = true;
    }
    if (recompose) {
        const bool opaque = mode == PaperViewState::Mode::canvas;
        if (frame_.size() != pixels || frame_.hasAlphaChannel() == opaque)
            frame_ = QImage(pixels, opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
        frame_.setDevicePixelRatio(dpr);
        if (!opaque)
            frame_.fill(Qt::transparent);
        QPainter p(&frame_);
        p.save();
        viewPainter(p);
        if (opaque) {
            p.fillRect(state.bounds(), state.paperColor());
            if (state.hasImage && !image.isNull())
                drawImage(p, state.bounds());
        }
        p.restore();
        p.drawImage(QPointF(0, 0), elements_);
        p.save();
        viewPainter(p);
        if (mode == PaperViewState::Mode::guideOnly || mode == PaperViewState::Mode::correctionOverlay ||
            state.hasImage)
            PaperViewPainting::paintGuides(p, state, callbacks);
        p.restore();
        p.end();
        frameImageGeneration_ = imageGeneration;
        elementsArrived_ = false;
        ++frameComposes_;
    }

    // The frame, then the live overlays.
    painter.save();
    painter.resetTransform();
    QImage shown = frame_;
    shown.setDevicePixelRatio(dpr);
    painter.drawImage(QPointF(0, 0), shown);
    painter.restore();
    const std::optional<PaperAnnotation> live = liveElement(state);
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
