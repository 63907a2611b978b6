#pragma once
// The view of one scan page: it holds the page's state (Canvas/PaperView.h), paints it through
// PaperViewPainting, hosts the inline comment editor and reports edits through its callbacks. It
// never changes the project. The page's view points (`state().pageSize`) are stretched over the
// widget; `guideScale` is set by the host to the display magnification.
#include "Zervikon/Canvas/PaperView.h"

#include <QHash>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QMenu;
class QMouseEvent;
class QTimer;

namespace zv {

class InlineCommentView;
class PaperViewLayers;

class ScanPaperView : public QWidget {
    Q_OBJECT
public:
    using Annotation = PaperAnnotation;
    using Press = PaperPress;

    explicit ScanPaperView(QWidget* parent = nullptr);
    ~ScanPaperView() override;

    const PaperViewState& state() const { return state_; }
    // Replaces the inputs (the running press and the open comment are the view's own and stay).
    // An open editor takes a new ink or paper colour; a change of guide-only mode cancels a press.
    void setState(PaperViewState state);
    PaperViewCallbacks callbacks;

    // The rendered page; a null image shows the paper only. A scaled copy for the screen is made
    // off the UI thread; meanwhile the previous copy (or a quick scaling) stands in.
    // `screenCopy`, when given, is the image already scaled for the screen (within two pixels of
    // the view's size): the first frame is then drawn at once.
    void setImage(const QImage& image, const QImage& screenCopy = {});
    const QImage& image() const { return image_; }
    // Whether the view draws its image now: its copy for the screen is at the view's size and the
    // frame of it is drawn. `prepareScreenImage` asks for what is missing; `screenImageReady` runs
    // each time a piece of it has come.
    bool drawsImage() const;
    void prepareScreenImage();
    std::function<void()> screenImageReady;

    // Press state for the pointer code; `hasPointerPress` holds back re-layouts of the page.
    void setPress(std::optional<PaperPress> press);
    void setBoundaryPress(std::optional<PaperBoundaryPress> press);
    bool hasPointerPress() const { return state_.press || state_.boundaryPress; }

    // Widget pixels and view points.
    QPointF toView(QPointF widgetPoint) const;
    QPointF toWidget(QPointF viewPoint) const;
    // Whether the view takes a pointer event at a widget point (correction overlay and guide-only
    // views pass the rest to the view below).
    bool takesPointer(QPointF widgetPoint, PaperPointerEvent event, Qt::KeyboardModifiers modifiers) const;

    // The inline comment editor.
    bool isEditingComment() const { return editor_ != nullptr; }
    // Finishes, saving them, the comments being typed in the page views inside `root`; true when
    // one was open. `deliverNow` as for finishCommentEdit: a pane about to go delivers at once.
    static bool commitOpenComments(const QWidget* root, bool deliverNow);
    std::optional<CommentTarget> editedComment() const { return state_.editedComment; }
    void beginCommentEdit(const CommentTarget& target, std::optional<QPointF> guidePoint = std::nullopt);
    // Closes the editor, saving or discarding; false when it stays open because the text is too
    // long (the reason is shown under the box). The saved text is delivered once the editor has
    // gone, on the next turn of the event loop, or before this returns with `deliverNow` (the
    // view may not live to the next turn).
    bool finishCommentEdit(bool save, bool deliverNow = false);
    void cancelMissingCommentEditor();
    void resizeCommentEditor();
    QString commentEditorReason() const;
    InlineCommentView* commentEditor() const { return editor_; }

    // The cached layers of the view (their render counts tell tests what a repaint cost).
    const PaperViewLayers& layers() const { return *layers_; }

    void pulseQuestionGuide();
    void clearQuestionGuidePulse();
    bool showsQuestionGuidePulse() const { return !pulse_.isNull(); }

    // Pointer handling: ends a running press or guide press, releasing a held guide and cancelling
    // deferred ticks when asked.
    void cancelInteraction(bool releaseGuide, bool cancelDeferredMarks);
    void cancelAdjacentMarks();
    bool hasPendingAdjacentMark() const { return !pendingAdjacentMarks_.isEmpty(); }
    // Removes the element or guide under a view point through the callbacks.
    void remove(QPointF viewPoint);
    // The score menu shown by the last secondary click on a score (for tests), or null.
    QMenu* scoreMenu() const;
    // Window coordinates (of the top-level widget) and view points.
    QPointF windowPoint(QPointF widgetPoint) const;
    QPointF viewFromWindow(QPointF windowPoint) const;
    // While the host changes the zoom, the last frame is stretched instead of drawn anew.
    void setZoomSettling(bool settling);
    // For a view that scrolls into sight: its first frame at a size is drawn off the UI thread,
    // and the page image shows only once its screen copy is there (never stretched from full size).
    void setDrawsFirstFramesAhead();
    // A frame or the page image at the view's size is still being made off the UI thread.
    bool isDrawingAhead() const;
    bool drawsFirstFramesAhead() const { return drawsAhead_; }
    // Whether the page image is drawn now: a view that draws ahead waits for its screen copy.
    bool showsImage() const { return !image_.isNull() && (!drawsAhead_ || hasScreenCopy(screenPixels())); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    qreal displayScale() const;
    void scaleImageForScreen(QSize pixels);
    // Whether the screen copy is of the current image, at `pixels`.
    bool hasScreenCopy(QSize pixels) const;
public:
    // The view's size in device pixels.
    QSize screenPixels() const;

private:
    void placeEditor();
    void styleEditor();

    PaperViewState state_;
    QImage image_;
    QImage screenImage_; // image_ at the widget's device pixels
    int screenImageGeneration_ = -1; // the image generation the screen copy was made of
    QSize pendingScale_;
    int imageGeneration_ = 0;
    quint64 shownGeneration_ = 0; // changes with every image shown (new or scaled)
    std::unique_ptr<PaperViewLayers> layers_;

    // The open comment editor.
    InlineCommentView* editor_ = nullptr;
    QLabel* reason_ = nullptr;
    QString originalText_;
    QPointF editorOrigin_; // unit
    std::function<void(QString)> save_;

    QPointer<QWidget> pulse_;

    // Pointer state.
    void press(QMouseEvent* event, int clickCount);
    void leftRelease(QMouseEvent* event);
    void rightPress(QMouseEvent* event);
    bool showScoreMenu(QPointF viewPoint, QPoint globalPoint);
    void dragElement(QPointF widgetPoint, Qt::KeyboardModifiers modifiers);
    void dragGuidePress(QPointF widgetPoint);
    void reportGuide(bool finished);
    void guideAutoscrollTick();
    void deferAdjacentMark(const QUuid& mark);
    void centerScoreOnMargin(const QString& question, const QRectF& frame);
    std::optional<ScanAnnotationTransfer> annotationTransfer(QPointF viewPoint, QPointF windowPointer, bool finished) const;
    bool firstClickPlacedMark_ = false;
    bool swallowRelease_ = false;
    QHash<QUuid, QTimer*> pendingAdjacentMarks_;
    QTimer* guideAutoscroll_ = nullptr;
    QPointer<QMenu> scoreMenu_;
    bool zoomSettling_ = false;
    bool drawsAhead_ = false;
};

} // namespace zv
