/*
 * Paints one page through its cached layers, scales the page image to the screen on a worker and
 * runs the inline comment editor. setImage starts a new image generation; paintEvent or
 * prepareScreenImage then asks for a copy at the widget's device pixels, and the finished copy
 * triggers a repaint and screenImageReady. Two counters tie this together: one rejects a copy made
 * of a replaced image, the other tells the layers that what they show has changed.
 * beginCommentEdit prepares the save action and finishCommentEdit later delivers it.
 */
#include "Zervikon/Canvas/ScanPaperView.h"

#include "Zervikon/Canvas/CommentEditRules.h"
#include "Zervikon/Canvas/InlineCommentView.h"
#include "Zervikon/Canvas/PaperViewLayers.h"
#include "Platform/Accessibility/Motion.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <utility>
#include <QVariantAnimation>
#include <QFutureWatcher>

#include <cmath>

namespace zv {

namespace {

// View points, not pixels: placeEditor clamps the box to these before toWidget stretches it.
// Content 15 high gives a box of 26, 60 stays 60 and 120 is cut to 80.
constexpr qreal editorMaxWidth = 156;
constexpr qreal editorStartHeight = 26;
constexpr qreal editorMaxHeight = 80;

// The outline of the guides flashing once: 0.15, 1 and 0 opacity over 0.6 s; with reduced motion
// it stands still at full opacity for that time.
class QuestionGuidePulseView : public QWidget {
public:
    QuestionGuidePulseView(QWidget* parent, QPainterPath outline, qreal viewScale, qreal guideScale, bool dashed, QColor ink,
                           bool steady)
        : QWidget(parent), outline_(std::move(outline)), viewScale_(viewScale), guideScale_(guideScale), dashed_(dashed),
          ink_(std::move(ink))
    {
        setObjectName(QStringLiteral("question-guide-pulse"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // No animation runs here, so the outline stays until the 600 ms timer of
        // pulseQuestionGuide takes the view away.
        if (steady) {
            opacity_ = 1;
            return;
        }
        auto* fade = new QVariantAnimation(this);
        fade->setDuration(600);
        fade->setStartValue(0.15);
        fade->setKeyValueAt(0.23, 1.0);
        fade->setEndValue(0.0);
        connect(fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            opacity_ = v.toReal();
            update();
        });
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(viewScale_, viewScale_);
        painter.setOpacity(opacity_);
        // In view points, since the painter is scaled already: 3.1 at guideScale 1, 1.55 at 2. Qt
        // counts dash lengths in pen widths, hence the division by width below; the dash is 5 /
        // 3.1, about 1.61 widths, at either scale.
        const qreal width = 3.1 / guideScale_;
        QPen pen(ink_, width);
        pen.setCapStyle(Qt::FlatCap);
        if (dashed_)
            pen.setDashPattern({5 / guideScale_ / width, 4 / guideScale_ / width});
        painter.strokePath(outline_, pen);
    }

private:
    QPainterPath outline_;
    qreal viewScale_, guideScale_;
    bool dashed_;
    QColor ink_;
    qreal opacity_ = 0.15;
};

} // namespace

ScanPaperView::ScanPaperView(QWidget* parent) : QWidget(parent), layers_(std::make_unique<PaperViewLayers>())
{
    setAccessibleName(QStringLiteral("Leerlingwerk"));
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setFocusPolicy(Qt::ClickFocus);
}

ScanPaperView::~ScanPaperView()
{
    PaperViewLayers::releaseOffThread(std::move(image_));
    PaperViewLayers::releaseOffThread(std::move(screenImage_));
}

void ScanPaperView::setState(PaperViewState state)
{
    // The caller's copy may be older than the running press or the open editor, so these fields
    // come from the view itself.
    state.press = state_.press;
    state.boundaryPress = state_.boundaryPress;
    state.editedComment = state_.editedComment;
    state.hasImage = !image_.isNull();
    if (state.showsOnlyQuestionGuide != state_.showsOnlyQuestionGuide) {
        state.press.reset();
        state.boundaryPress.reset();
    }
    // Compared before state_ is overwritten. The page size counts too, because it changes the
    // editor's scale and where its origin falls.
    const bool restyle = state.guideInk != state_.guideInk || state.usesDarkPaper != state_.usesDarkPaper ||
                         state.pageSize != state_.pageSize;
    state_ = std::move(state);
    if (editor_ && restyle) {
        styleEditor();
        placeEditor();
    }
    update();
}

void ScanPaperView::setImage(const QImage& image, const QImage& screenCopy)
{
    PaperViewLayers::releaseOffThread(std::exchange(image_, image));
    state_.hasImage = !image_.isNull();
    ++imageGeneration_;
    ++shownGeneration_;
    // Without this reset a scaling of the old image at the same size would pass for the one
    // wanted: scaleImageForScreen would return early, the old result would be refused by its
    // generation, and no copy of the new image would come.
    pendingScale_ = QSize();
    // The screen copy is of the image replaced, whatever its size: it goes, and the last frame
    // stands in until the copy of this image is there.
    PaperViewLayers::releaseOffThread(std::exchange(screenImage_, QImage()));
    if (!image_.isNull() && !screenCopy.isNull()) {
        screenImage_ = screenCopy;
        screenImageGeneration_ = imageGeneration_;
        layers_->drawNextFrameAtOnce();
    }
    update();
}

// A copy of 798 by 1130 serves a view of 800 by 1132, one 797 wide does not. The generation keeps
// a copy of a replaced image from passing on its size alone.
bool ScanPaperView::hasScreenCopy(QSize pixels) const
{
    // A copy scaled ahead may miss the view's size by the rounding of its place.
    return !screenImage_.isNull() && screenImageGeneration_ == imageGeneration_ &&
           std::abs(screenImage_.width() - pixels.width()) <= 2 && std::abs(screenImage_.height() - pixels.height()) <= 2;
}

QSize ScanPaperView::screenPixels() const
{
    const qreal dpr = devicePixelRatioF();
    return QSize(qRound(width() * dpr), qRound(height() * dpr));
}

bool ScanPaperView::drawsImage() const
{
    if (image_.isNull())
        return false;
    if (!drawsAhead_)
        return true;
    const QSize pixels = screenPixels();
    return hasScreenCopy(pixels) && layers_->hasFrame(pixels, shownGeneration_);
}

// Gets one step further per call: the first asks for the scaled copy, and after screenImageReady
// the next finds that copy and asks for the frame. The host calls it again until drawsImage is
// true.
void ScanPaperView::prepareScreenImage()
{
    if (image_.isNull() || !drawsAhead_)
        return;
    const QSize pixels = screenPixels();
    if (!hasScreenCopy(pixels))
        scaleImageForScreen(pixels);
    else
        layers_->prepareFrame(pixels, devicePixelRatioF(), state_, callbacks, screenImage_, shownGeneration_);
}

void ScanPaperView::setPress(std::optional<PaperPress> press)
{
    state_.press = std::move(press);
    update();
}

void ScanPaperView::setBoundaryPress(std::optional<PaperBoundaryPress> press)
{
    state_.boundaryPress = std::move(press);
    update();
}

qreal ScanPaperView::displayScale() const
{
    const QSizeF page = state_.pageSize;
    return page.width() > 0 ? width() / page.width() : 1;
}

// Each axis has its own factor. With a page 600 points wide in a widget of 900 pixels, pixel 450
// is point 300; a widget without size gives 0 instead of a division by it.
QPointF ScanPaperView::toView(QPointF p) const
{
    const QSizeF page = state_.pageSize;
    return {width() > 0 ? p.x() * page.width() / width() : 0, height() > 0 ? p.y() * page.height() / height() : 0};
}

QPointF ScanPaperView::toWidget(QPointF p) const
{
    const QSizeF page = state_.pageSize;
    return {page.width() > 0 ? p.x() * width() / page.width() : 0, page.height() > 0 ? p.y() * height() / page.height() : 0};
}

bool ScanPaperView::takesPointer(QPointF widgetPoint, PaperPointerEvent event, Qt::KeyboardModifiers modifiers) const
{
    if (editor_ && editor_->geometry().contains(widgetPoint.toPoint()))
        return true;
    return PaperView::takesPointer(state_, callbacks, event, modifiers & Qt::ControlModifier, toView(widgetPoint));
}

void ScanPaperView::scaleImageForScreen(QSize pixels)
{
    // paintEvent comes here on each repaint while the copy is missing, so a job already under way
    // for this size must not start again.
    if (pendingScale_ == pixels)
        return;
    pendingScale_ = pixels;
    const int generation = imageGeneration_;
    // The job holds its own reference to the pixels, so setImage may replace image_ while it runs.
    const QImage source = image_;
    QPointer<ScanPaperView> self(this);
    // Scaled on the pool; applied only to the same image at the same size.
    auto future = PaperViewLayers::drawOffThread([source, pixels] {
        return source.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    });
    auto* watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, generation, pixels] {
        watcher->deleteLater();
        // When the view goes from 800 to 900 and back to 800 pixels wide, the 900 job is refused;
        // the first 800 job to finish is taken and clears pendingScale_, which makes the second
        // one fail this test.
        if (generation != imageGeneration_ || pendingScale_ != pixels)
            return;
        PaperViewLayers::releaseOffThread(std::exchange(screenImage_, watcher->result()));
        screenImageGeneration_ = generation;
        pendingScale_ = QSize();
        ++shownGeneration_;
        update();
        if (screenImageReady)
            screenImageReady();
    });
    watcher->setFuture(future);
}

void ScanPaperView::setDrawsFirstFramesAhead()
{
    drawsAhead_ = true;
    // The layers get the same follow-up as a finished scaling: repaint, then tell the host.
    layers_->deferElements(this, [this] {
        update();
        if (screenImageReady)
            screenImageReady();
    });
}

bool ScanPaperView::isDrawingAhead() const { return layers_->isDrawingAhead() || !pendingScale_.isEmpty(); }

void ScanPaperView::paintEvent(QPaintEvent*)
{
    const QSizeF page = state_.pageSize;
    // Negated comparisons, so that a NaN size is refused as well as zero.
    if (!(page.width() > 0) || !(page.height() > 0))
        return;
    const qreal dpr = devicePixelRatioF();
    const QSize pixels = screenPixels();
    // This painter has to end before the one below begins, as a widget takes one active painter at
    // a time; hence its own block. With no last frame to stretch, painting goes on as usual.
    if (zoomSettling_) {
        QPainter stretched(this);
        if (layers_->paintLastFrame(stretched, rect()))
            return;
    }
    // A frame holds the page image only through the screen copy made of it at this size.
    const bool scaling = !image_.isNull() && !hasScreenCopy(pixels);
    if (scaling)
        scaleImageForScreen(pixels);
    QPainter painter(this);
    // Drawing ahead, the frame waits for the page image at its size rather than being drawn once
    // with the image it replaces: meanwhile the last frame stands in.
    if (drawsAhead_ && scaling) {
        layers_->paintStandIn(painter, pixels, dpr, state_);
        return;
    }
    layers_->paint(painter, pixels, dpr, state_, callbacks, scaling ? image_ : screenImage_, shownGeneration_);
}

void ScanPaperView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (editor_) {
        styleEditor();
        placeEditor();
    }
}

void ScanPaperView::styleEditor()
{
    if (!editor_)
        return;
    editor_->setInk(state_.guideInk);
    editor_->setPaper(state_.paperColor());
    editor_->setDisplayScale(displayScale());
}

void ScanPaperView::placeEditor()
{
    if (!editor_)
        return;
    const QRectF bounds = state_.bounds();
    const qreal height = std::min(std::max(editor_->contentHeight(), editorStartHeight), editorMaxHeight);
    // The width leaves 12 points of the page free: bounds 120 wide give a box of 108, bounds 600
    // wide give 156.
    const QRectF frame = PDFSupport::annotationFrame(
        editorOrigin_, QSizeF(std::min(bounds.width() - 12, editorMaxWidth), height), bounds);
    const QPointF topLeft = toWidget(frame.topLeft());
    const QPointF size = toWidget(frame.bottomRight()) - topLeft;
    const QRect widgetFrame(qRound(topLeft.x()), qRound(topLeft.y()), qRound(size.x()), qRound(size.y()));
    editor_->setGeometry(widgetFrame);
    if (reason_) {
        reason_->setMaximumWidth(std::max(widgetFrame.width(), 220));
        reason_->adjustSize();
        // The reason goes under the box, or above it when it would pass the lower edge: at y 784 a
        // label 40 high would end at 824 in a view of 800. The max is applied last, so a label
        // wider than the view starts at 0.
        QPoint at(widgetFrame.left(), widgetFrame.bottom() + 4);
        if (at.y() + reason_->height() > this->height())
            at.setY(widgetFrame.top() - 4 - reason_->height());
        at.setX(std::max(0, std::min(at.x(), width() - reason_->width())));
        reason_->move(at);
    }
}

void ScanPaperView::resizeCommentEditor() { placeEditor(); }

void ScanPaperView::beginCommentEdit(const CommentTarget& target, std::optional<QPointF> guidePoint)
{
    if (editor_ && state_.editedComment == target) {
        editor_->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Looked up before the open editor is touched: a target without a place leaves that editor and
    // its text as they are.
    const auto place = PaperView::commentEditPlace(state_, callbacks, target, guidePoint);
    if (!place)
        return;
    if (editor_ && !finishCommentEdit(true))
        return; // the open one holds a text too long to save

    // The callback and the ids are copied into the action, because it may run a turn after the
    // editor has gone, when callbacks or the state can have changed.
    std::function<void(QString)> save;
    switch (target.kind) {
    case CommentTarget::Kind::mark:
        save = [cb = callbacks.onSaveComment, id = target.mark](QString text) { cb(id, std::move(text)); };
        break;
    case CommentTarget::Kind::score:
        save = [cb = callbacks.onSaveScoreComment, q = target.question](QString text) { cb(q, std::move(text)); };
        break;
    case CommentTarget::Kind::newQuestion:
        save = [cb = callbacks.onAddQuestionComment, q = target.question, anchor = *place->anchor,
                origin = place->origin](QString text) { cb(q, anchor, origin, std::move(text)); };
        break;
    }

    editor_ = new InlineCommentView(this);
    originalText_ = place->startingText;
    editorOrigin_ = place->origin;
    save_ = std::move(save);
    state_.editedComment = target;
    styleEditor();
    editor_->setPlainText(place->startingText);
    QPointer<ScanPaperView> self(this);
    editor_->onFinish = [self](bool saveIt) {
        if (self)
            self->finishCommentEdit(saveIt);
    };
    editor_->onResize = [self] {
        if (self)
            self->resizeCommentEditor();
    };
    placeEditor();
    editor_->show();
    editor_->moveCursor(QTextCursor::End);
    editor_->setFocus(Qt::OtherFocusReason);
    update();
}

bool ScanPaperView::commitOpenComments(const QWidget* root, bool deliverNow)
{
    if (!root)
        return false;
    // An editor that lost the focus closes on the next turn of the event loop, and a closed
    // editor's text is delivered on the turn after: delivering now runs both at once.
    if (deliverNow)
        for (InlineCommentView* editor : root->findChildren<InlineCommentView*>())
            QCoreApplication::sendPostedEvents(editor, QEvent::MetaCall);
    // Tells that an editor was open, even if its text proved too long and it stayed open.
    bool open = false;
    // Delivering a save runs host code that may delete page views, so each one is held by a
    // QPointer and tested before use.
    QList<QPointer<ScanPaperView>> views;
    for (ScanPaperView* view : root->findChildren<ScanPaperView*>())
        views.append(view);
    for (const QPointer<ScanPaperView>& view : views) {
        if (view && view->isEditingComment()) {
            open = true;
            view->finishCommentEdit(true, deliverNow);
        }
        // Also runs for a view whose editor closed earlier, so that a save still queued there is
        // delivered. Such a view does not count as open.
        if (view && deliverNow)
            QCoreApplication::sendPostedEvents(view, QEvent::MetaCall);
    }
    return open;
}

bool ScanPaperView::finishCommentEdit(bool save, bool deliverNow)
{
    if (!editor_)
        return true;
    const CommentEditRules::Finish finish = CommentEditRules::finishing(editor_->toPlainText(), originalText_, save);
    if (!finish.closes) {
        if (!reason_) {
            reason_ = new QLabel(this);
            reason_->setObjectName(QStringLiteral("comment-editor-reason"));
            reason_->setWordWrap(true);
            reason_->setTextFormat(Qt::PlainText);
            reason_->setAutoFillBackground(true);
            reason_->setMargin(3);
        }
        QPalette p = reason_->palette();
        p.setColor(QPalette::Window, state_.paperColor());
        p.setColor(QPalette::WindowText, state_.guideInk);
        reason_->setPalette(p);
        reason_->setText(finish.reason);
        reason_->show();
        placeEditor();
        return false;
    }
    InlineCommentView* editor = editor_;
    // Cleared before hide, which can take the focus away: a nested call then finds no editor and
    // returns true at once.
    editor_ = nullptr;
    editor->onFinish = nullptr;
    editor->onResize = nullptr;
    editor->hide();
    editor->deleteLater();
    if (reason_) {
        reason_->deleteLater();
        reason_ = nullptr;
    }
    state_.editedComment.reset();
    update();
    // Taken out of save_ even when nothing is stored, so no old action is left behind. Action and
    // text are locals, and no member is read after a direct call, so the callback may open another
    // editor.
    std::function<void(QString)> saveAction = std::exchange(save_, nullptr);
    if (finish.saved && saveAction) {
        // The timer is bound to the view and dies with it, so a view about to go has to deliver
        // directly or the text is lost.
        if (deliverNow)
            saveAction(*finish.saved);
        else
            QTimer::singleShot(0, this, [saveAction = std::move(saveAction), text = *finish.saved] { saveAction(text); });
    }
    return true;
}

QString ScanPaperView::commentEditorReason() const { return reason_ ? reason_->text() : QString(); }

void ScanPaperView::cancelMissingCommentEditor()
{
    // Judges the target by the present state_, so the host calls this after setState.
    if (editor_ && state_.editedComment && PaperView::commentTargetVanished(state_, callbacks, *state_.editedComment))
        finishCommentEdit(false);
}

void ScanPaperView::pulseQuestionGuide()
{
    if (image_.isNull() || state_.questionGuides.isEmpty())
        return;
    QPainterPath outline;
    for (const QuestionPageGuide& guide : state_.questionGuides) {
        const auto frame = QuestionGuideAppearance::frame(guide.region, state_.bounds(), state_.guideScale);
        if (frame)
            outline.addPath(QuestionGuideAppearance::outline(*frame, PaperView::questionGuideTitle(state_, *frame, guide.part),
                                                             state_.guideScale));
    }
    clearQuestionGuidePulse();
    auto* pulse = new QuestionGuidePulseView(this, outline, displayScale(), state_.guideScale, state_.isQuestionProposal,
                                             state_.guideInk, Motion::reducesMotion());
    pulse->setGeometry(rect());
    pulse->show();
    pulse->raise();
    pulse_ = pulse;
    // The comparison keeps an old timer from ending a newer flash: with flashes started at 0 and
    // 400 ms, the timer at 600 finds another pulse_ and leaves it until 1000.
    QTimer::singleShot(600, this, [this, pulse = QPointer<QWidget>(pulse)] {
        if (pulse && pulse_ == pulse)
            clearQuestionGuidePulse();
    });
}

void ScanPaperView::clearQuestionGuidePulse()
{
    if (pulse_)
        pulse_->deleteLater();
    pulse_ = nullptr;
}

} // namespace zv
