#pragma once
// Frames of one page view from cached device-pixel layers. The elements (header boxes, placement
// frame, corrections, review marks) are kept as one transparent layer and composed with the paper,
// the page image and the guides into one opaque frame image; each is drawn again only when its
// inputs change, so a repaint of an unchanged view draws one image plus the live overlays (the
// snap line and an element being dragged). Views too large to cache paint their vectors directly.
#include "Zervikon/Canvas/PaperView.h"

#include <QImage>
#include <QPointer>

#include <functional>

class QFutureWatcherBase;
class QPainter;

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
    // From now on a first element layer, or one at a new size, is drawn off the UI thread; until it
    // is there the view shows its last frame stretched, or the paper and image alone, and
    // `arrived` runs on the UI thread (in `context`) when it has come. A changed layer of the same
    // size is still drawn at once.
    void deferElements(QObject* context, std::function<void()> arrived);
    bool isWaitingForElements() const { return pendingKey_.has_value(); }
    // Stretches the last frame over `target` (a zoom in progress); false when there is none.
    bool paintLastFrame(QPainter& painter, const QRectF& target) const;

    // How often the element layer and the frame were drawn (for tests and the benchmark).
    int elementRenders() const { return elementRenders_; }
    int frameComposes() const { return frameComposes_; }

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

    void startElements(const ElementKey& key, qreal dpr, const PaperViewState& state,
                       const PaperViewCallbacks& callbacks);
    void cancelPendingElements();

    std::optional<ElementKey> elementKey_;
    std::optional<ElementKey> pendingKey_;
    QPointer<QObject> deferContext_;
    std::function<void()> arrived_;
    QPointer<QFutureWatcherBase> pending_;
    bool elementsArrived_ = false;
    std::optional<GuideKey> guideKey_;
    quint64 frameImageGeneration_ = 0;
    QImage elements_; // transparent
    QImage frame_;    // opaque in canvas mode
    int elementRenders_ = 0;
    int frameComposes_ = 0;
};

} // namespace zv
