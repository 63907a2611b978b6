#pragma once
// Frames of one page view as one cached device-pixel image: the paper, the page image, the
// elements (header boxes, placement frame, corrections, review marks) and the guides, drawn again
// only when one of them changes, so a repaint of an unchanged view draws one image plus the live
// overlays (the snap line and an element being dragged). No layer of the elements is kept beside
// the frame: it would be a second full-size image per page on screen, for the rare change of the
// guides alone. Views too large to cache paint their vectors directly.
#include "Zervikon/Canvas/PaperView.h"

#include <QImage>
#include <QPointer>

#include <functional>

class QFutureWatcherBase;
class QPainter;
template <typename T>
class QFuture;

namespace zv {

class PaperViewLayers {
public:
    PaperViewLayers() = default;
    ~PaperViewLayers();
    PaperViewLayers(const PaperViewLayers&) = delete;
    PaperViewLayers& operator=(const PaperViewLayers&) = delete;

    // Largest device-pixel area kept as cached layers (larger views paint their vectors directly).
    static constexpr qint64 maximumCachedPixels = 24'000'000;

    // Paints the view onto `painter` (untransformed widget coordinates) at `pixels` device pixels
    // with `dpr`. `image` is the page image at those pixels (or any size, stretched); its
    // `imageGeneration` tells a new image from the old one.
    void paint(QPainter& painter, QSize pixels, qreal dpr, const PaperViewState& state,
               const PaperViewCallbacks& callbacks, const QImage& image, quint64 imageGeneration);
    void clear();
    // From now on a first frame, a frame at a new size and a frame with a new image are drawn off
    // the UI thread; until one is there the view shows its last frame (stretched), or the paper
    // alone, and `arrived` runs on the UI thread (in `context`) when it has come. A changed element
    // or guide of a frame at its size is still drawn at once.
    void deferElements(QObject* context, std::function<void()> arrived);
    bool isDrawingAhead() const { return pending_.has_value(); }
    // The next frame is drawn at once even when deferring (its page image came scaled ahead).
    void drawNextFrameAtOnce() { drawsNextAtOnce_ = true; }
    // What shows while the frame at `pixels` is still to come: the last frame stretched, else the
    // paper alone.
    void paintStandIn(QPainter& painter, QSize pixels, qreal dpr, const PaperViewState& state) const;
    // Whether a frame of `imageGeneration` at `pixels` is there to paint (the image drawn, whatever
    // elements changed since), and the drawing ahead of that frame when it is not and none runs.
    bool hasFrame(QSize pixels, quint64 imageGeneration) const;
    void prepareFrame(QSize pixels, qreal dpr, const PaperViewState& state, const PaperViewCallbacks& callbacks,
                      const QImage& image, quint64 imageGeneration);
    // Stretches the last frame over `target` (a zoom in progress); false when there is none.
    bool paintLastFrame(QPainter& painter, const QRectF& target) const;

    // How often the frame was drawn (for tests and the benchmark).
    int frameComposes() const { return frameComposes_; }

    // Lets the last copy of a large image go on a worker thread (freeing tens of megabytes takes
    // milliseconds on the UI thread). Pass the image moved: a copy kept by the caller frees it there.
    static void releaseOffThread(QImage image);
    // Draws a page frame or scales a page image off the UI thread: two such tasks at a time, at the
    // UI thread's priority (a page the teacher waits for is no background work; a lowered thread
    // loses the processor to every busy thread of the machine and its page stays white meanwhile).
    // They run on threads of Qt's global pool, which Qt does not split image work of again: split,
    // one scale or frame wakes a thread on every core, and under a busy machine those parts wait
    // beside the UI thread for a processor. The pool has two threads more for them, so the UI
    // thread's own split image work finds as many as before.
    static QFuture<QImage> drawOffThread(std::function<QImage()> work);

    // The element dragged live over the cached layers (left out of them), if any.
    static std::optional<PaperAnnotation> liveElement(const PaperViewState& state);

private:
    struct ElementKey {
        QSize pixels;
        QList<ErrorMark> marks, reviewMarks;
        QList<ScanScoreLabel> scores;
        QList<ExamPaperAnnotation> paperAnnotations;
        std::optional<ExamPaperHeader> examHeader;
        std::optional<QRectF> headerPreview;
        std::optional<ExamPaperField> headerPreviewField;
        std::optional<QString> activeQuestion;
        QRgb ink = 0;
        QHash<QUuid, qint64> curlNumbers;
        qreal guideScale = 1;
        bool darkPaper = false, hasImage = false, headerHandles = false, overlay = false;
        std::optional<bool> backing;
        std::optional<QRectF> placement;
        std::optional<CommentTarget> edited;
        std::optional<PaperAnnotation> live;
        QSizeF pageSize;
        bool operator==(const ElementKey&) const;
    };
    struct GuideKey {
        QList<QuestionPageGuide> guides;
        std::optional<QString> title, activeQuestion;
        QRgb ink = 0;
        qreal guideScale = 1;
        bool proposal = false, handles = false, darkPaper = false, guideOnly = false;
        bool operator==(const GuideKey&) const = default;
    };
    static ElementKey elementKey(QSize pixels, const PaperViewState& state, const PaperViewCallbacks& callbacks);
    static GuideKey guideKey(const PaperViewState& state, const PaperViewCallbacks& callbacks);

    // What a frame drawn off the UI thread is being drawn for.
    struct Pending {
        ElementKey elements;
        GuideKey guides;
        quint64 imageGeneration = 0;
    };
    void startPending(Pending pending, qreal dpr, const PaperViewState& state, const PaperViewCallbacks& callbacks,
                      const QImage& image);
    void cancelPending();

    std::optional<ElementKey> elementKey_;
    std::optional<Pending> pending_;
    QPointer<QObject> deferContext_;
    std::function<void()> arrived_;
    QPointer<QFutureWatcherBase> watcher_;
    std::optional<GuideKey> guideKey_;
    quint64 frameImageGeneration_ = 0;
    QImage frame_; // opaque in canvas mode
    int frameComposes_ = 0;
    bool drawsNextAtOnce_ = false;
};

} // namespace zv
