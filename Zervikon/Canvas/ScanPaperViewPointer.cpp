// The pointer of the page view: presses, clicks, double clicks, secondary clicks, element drags
// with their threshold, snapping and hand-over, guide and header presses, and the deferred tick.
#include "Zervikon/Canvas/ScanPaperView.h"

#include "Zervikon/Canvas/ScoreMagnetism.h"
#include "Zervikon/Chrome/ThemedMenuRows.h"
#include "Zervikon/PDF/CorrectionLayout.h"
#include "Zervikon/PDF/ScoreMargin.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>

#include <cmath>

namespace zv {

namespace {

// In window pixels: a pointer less than 3 away from its press still counts as a click. Once a
// press is marked as dragged it stays a drag, even back at its start.
constexpr qreal clickThreshold = 3;

qreal distance(QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }

bool hasPlacementModifiers(Qt::KeyboardModifiers m)
{
    return m & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

} // namespace

// Presses are kept in coordinates of the top-level window, so their distances hold when the page
// scrolls under the pointer. Only the widget's corner goes through mapTo, in whole pixels; adding
// the point afterwards keeps its fraction.
QPointF ScanPaperView::windowPoint(QPointF widgetPoint) const
{
    const QWidget* top = window();
    return top == this ? widgetPoint : QPointF(mapTo(top, QPoint(0, 0))) + widgetPoint;
}

QPointF ScanPaperView::viewFromWindow(QPointF p) const
{
    const QWidget* top = window();
    return toView(top == this ? p : p - QPointF(mapTo(top, QPoint(0, 0))));
}

QMenu* ScanPaperView::scoreMenu() const { return scoreMenu_; }

void ScanPaperView::setZoomSettling(bool settling)
{
    if (zoomSettling_ == settling)
        return;
    zoomSettling_ = settling;
    // Only the end asks for a repaint: the stretched frame then gives way to one drawn at the
    // final size.
    if (!settling)
        update();
}

void ScanPaperView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        rightPress(event);
        return;
    }
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    press(event, 1);
}

// Qt sends a double click as press, release, this event and release, so press runs with 1 and then
// with 2, and the first click has already taken effect by then.
void ScanPaperView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        press(event, 2);
    else if (event->button() == Qt::RightButton)
        rightPress(event);
}

// Decides what a left press begins, in this order: closing a comment, a secondary click with Ctrl,
// a double click inside a guide, a drag of a guide or header handle, and last a press on an
// element or on the paper. It sets at most one of state_.press and state_.boundaryPress; the
// release acts on whichever is there.
void ScanPaperView::press(QMouseEvent* event, int clickCount)
{
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool control = mods & Qt::ControlModifier;
    swallowRelease_ = false;
    // Ends what an earlier press left over and hands back a held guide. A second click also stops
    // the tick that its first click deferred; a plain first click leaves an earlier tick waiting.
    cancelInteraction(true, clickCount >= 2 || control);
    // Kept over the second click, which has to know whether the first one placed a mark.
    if (clickCount == 1)
        firstClickPlacedMark_ = false;
    // When the callback answers true the click is used up, and its release is swallowed too so
    // that it places nothing.
    if (callbacks.commitOpenComment && invokeCallback(callbacks.commitOpenComment)) {
        swallowRelease_ = true;
        return;
    }
    const QPointF widgetPoint = event->position();
    const QPointF point = toView(widgetPoint);
    const QRectF bounds = state_.bounds();
    if (!bounds.contains(point))
        return;
    const bool guideOnly = state_.mode() == PaperViewState::Mode::guideOnly;
    if (control) {
        // The score menu goes before removal, as with the right button. A guide-only view does
        // neither, but its release is swallowed all the same.
        if (!guideOnly && !showScoreMenu(point, event->globalPosition().toPoint()))
            remove(point);
        swallowRelease_ = true;
        return;
    }

    std::optional<PaperAnnotation> annotation;
    // Without a callback that saves comments no element is looked up, so elements can be neither
    // dragged nor double-clicked there.
    if (callbacks.onSaveComment || callbacks.onSaveScoreComment)
        annotation = PaperView::annotationAt(state_, point);
    const std::optional<QRectF> frame = annotation ? PaperView::draggableFrame(state_, callbacks, *annotation) : std::nullopt;
    // A grab on a score, or on the comment of one, wins over a guide handle at the same place.
    const bool scoreGrab = annotation && frame && frame->contains(point) &&
                           (annotation->kind == PaperAnnotation::Kind::score ||
                            (annotation->kind == PaperAnnotation::Kind::comment &&
                             annotation->comment.kind == CommentTarget::Kind::score));

    bool startsPress = true;
    // Inside a guide, away from any element found above, a single click starts no press, so its
    // release marks nothing, yet the handles below are still tried. On a double click Alt resets
    // the width; otherwise the editor for a new comment opens, unless the first click placed a
    // mark.
    if (!guideOnly && callbacks.onAddQuestionComment && state_.activeQuestion && !annotation) {
        if (const auto part = PaperView::questionGuideIndex(state_, callbacks, point, false)) {
            if (clickCount != 2) {
                startsPress = false;
            } else if (mods & Qt::AltModifier) {
                if (callbacks.onResetQuestionWidth)
                    invokeCallback(callbacks.onResetQuestionWidth, *part);
                return;
            } else if (firstClickPlacedMark_) {
                return;
            } else {
                beginCommentEdit(CommentTarget::forNewQuestion(*state_.activeQuestion), point);
                return;
            }
        }
    }

    // Handles of guides (last first), then header boxes.
    if (state_.allowsQuestionGuideEditing) {
        // Exactly one of part and field is set: part for a question guide, field for a header box.
        // The region is in unit coordinates.
        struct Hit {
            QuestionGuideHandle handle;
            std::optional<qint64> part;
            std::optional<ExamPaperField> field;
            QRectF region;
        };
        std::optional<Hit> hit;
        if (callbacks.onQuestionGuideDrag)
            for (qsizetype i = state_.questionGuides.size() - 1; i >= 0 && !hit; --i) {
                const QuestionPageGuide& guide = state_.questionGuides[i];
                const auto gframe = QuestionGuideAppearance::frame(guide.region, bounds, state_.guideScale);
                if (!gframe)
                    continue;
                if (const auto h = QuestionGuideAppearance::handle(
                        point, *gframe, PaperView::questionGuideTitle(state_, *gframe, guide.part), state_.guideScale))
                    hit = Hit{*h, guide.part.index, std::nullopt, guide.region};
            }
        if (!hit && callbacks.onExamHeaderDrag && state_.examHeader)
            for (ExamPaperField field : {ExamPaperField::grade, ExamPaperField::total, ExamPaperField::name}) {
                const std::optional<QRectF> region = (*state_.examHeader)[field];
                if (!region)
                    continue;
                const auto gframe = QuestionGuideAppearance::frame(*region, bounds, state_.guideScale);
                if (!gframe)
                    continue;
                const auto title = QuestionGuideAppearance::label(examPaperFieldTitle(field), std::nullopt, *gframe,
                                                                  bounds, state_.guideScale, state_.guideInk);
                if (const auto h = QuestionGuideAppearance::handle(point, *gframe, title, state_.guideScale)) {
                    hit = Hit{*h, std::nullopt, field, *region};
                    break;
                }
            }
        if (hit && !scoreGrab) {
            cancelAdjacentMarks();
            // Paired with onQuestionGuideRelease, which is sent by leftRelease, or by
            // cancelInteraction when the press is broken off.
            if (callbacks.onQuestionGuidePress)
                invokeCallback(callbacks.onQuestionGuidePress);
            QuestionGuideHandle handle = hit->handle;
            // This double click leaves no boundaryPress behind, so nothing later would send the
            // release; it is sent right here.
            if (handle.kind == QuestionGuideHandle::Kind::move && hit->part && clickCount == 2) {
                if (callbacks.onResetQuestionWidth)
                    invokeCallback(callbacks.onResetQuestionWidth, *hit->part);
                if (callbacks.onQuestionGuideRelease)
                    invokeCallback(callbacks.onQuestionGuideRelease);
                return;
            }
            if (handle.kind == QuestionGuideHandle::Kind::move && (mods & Qt::ShiftModifier))
                handle = QuestionGuideHandle::resize(QuestionBoundaryEdge::end);
            const bool maxCorner = handle.kind == QuestionGuideHandle::Kind::resize &&
                                   (handle.edge == QuestionBoundaryEdge::end || handle.edge == QuestionBoundaryEdge::right);
            // The corner that the drag steers: bottom right for the end and right edges, top left
            // for the others and for a move. The offset keeps the pointer's distance from it: a
            // corner at (300, 500) grabbed at (304, 497) gives (4, -3), so with the pointer at
            // (304, 597) reportGuide finds the corner at (300, 600).
            const QPointF anchorUnit = maxCorner ? hit->region.bottomRight() : hit->region.topLeft();
            const QPointF anchorWindow = windowPoint(toWidget(state_.viewPoint(anchorUnit)));
            PaperBoundaryPress bp;
            bp.handle = handle;
            bp.partIndex = hit->part;
            bp.headerField = hit->field;
            if (hit->field)
                bp.headerBox = hit->region;
            bp.start = bp.pointer = windowPoint(widgetPoint);
            bp.offset = bp.start - anchorWindow;
            state_.boundaryPress = bp;
            return;
        }
    }

    if (guideOnly || !startsPress)
        return;
    bool placesQuestion = false, holdsGuide = false;
    // Without its image, a page on which ticks can be placed starts no press, so no tick lands on
    // blank paper.
    if (!state_.hasImage) {
        if (callbacks.onMark)
            return;
    } else if (callbacks.onPlaceQuestion && !annotation && clickCount == 1 && !hasPlacementModifiers(mods)) {
        placesQuestion = true;
        // Without onMark the press can only place the question, so the guide is held at once. With
        // onMark it may still turn out to be a tick, and dragElement takes hold of the guide when
        // a drag begins.
        if (!callbacks.onMark) {
            if (callbacks.onQuestionGuidePress)
                invokeCallback(callbacks.onQuestionGuidePress);
            holdsGuide = true;
        }
    }
    // Point, element and frame stay as they were at the press for the whole drag; dragElement
    // works out each new place from them.
    PaperPress p;
    p.windowPoint = windowPoint(widgetPoint);
    p.pagePoint = point;
    p.annotation = annotation;
    p.frame = frame;
    p.clickCount = clickCount;
    p.placesQuestion = placesQuestion;
    p.holdsQuestionGuide = holdsGuide;
    state_.press = p;
}

void ScanPaperView::mouseMoveEvent(QMouseEvent* event)
{
    if (state_.boundaryPress) {
        dragGuidePress(event->position());
        return;
    }
    if (state_.press && (event->buttons() & Qt::LeftButton))
        dragElement(event->position(), event->modifiers());
}

void ScanPaperView::dragElement(QPointF widgetPoint, Qt::KeyboardModifiers modifiers)
{
    PaperPress& p = *state_.press;
    const QPointF window = windowPoint(widgetPoint);
    if (!p.dragged && distance(window, p.windowPoint) < clickThreshold)
        return;
    // A drag is not a click, so a tick deferred by an earlier click must not appear in the middle
    // of it.
    cancelAdjacentMarks();
    p.dragged = true;
    if (p.placesQuestion) {
        if (!p.holdsQuestionGuide) {
            p.holdsQuestionGuide = true;
            if (callbacks.onQuestionGuidePress)
                invokeCallback(callbacks.onQuestionGuidePress);
        }
        // The callback before this may have ended the press, so it is tested again and read from
        // state_. The point passed is where the press began, the window position is where the
        // pointer is now, and false says that the drag goes on.
        if (callbacks.onPlaceQuestion && state_.press)
            invokeCallback(callbacks.onPlaceQuestion, state_.unitPoint(state_.press->pagePoint), window, false);
        return;
    }
    if (!p.frame || !p.annotation)
        return;
    const QPointF point = toView(widgetPoint);
    // The host is offered the element before it moves within this page. If it takes it, the origin
    // is dropped, so that leftRelease does not move the element here as well.
    if (const auto transfer = annotationTransfer(point, window, false);
        transfer && callbacks.onTransferAnnotation && invokeCallback(callbacks.onTransferAnnotation, *transfer)) {
        if (state_.press) {
            state_.press->origin.reset();
            state_.press->snappedCenterX.reset();
            state_.press->snapGuide.reset();
        }
        update();
        return;
    }
    if (!state_.press)
        return;
    PaperPress& q = *state_.press;
    const QRectF bounds = state_.bounds();
    // Reckoned from the frame at the press rather than from the last step, so rounding does not
    // add up and the element stays under the point where it was grabbed, even after it was held
    // back at the page edge.
    const QRectF proposed = q.frame->translated(point - q.pagePoint);
    const QRectF kept = PDFSupport::annotationFrame(state_.unitPoint(proposed.topLeft()), proposed.size(), bounds);
    const PaperAnnotation& a = *q.annotation;
    // The origin means something else for each kind: the top left corner of a comment, the centre
    // of a stroke or paper item, and for a score the origin that snap returns. leftRelease passes
    // it on as it is.
    switch (a.kind) {
    case PaperAnnotation::Kind::comment:
        q.origin = state_.unitPoint(kept.topLeft());
        break;
    case PaperAnnotation::Kind::stroke:
        q.origin = state_.unitPoint(kept.center());
        break;
    case PaperAnnotation::Kind::paper:
        if (a.paperKind == ExamPaperAnnotationKind::footer) {
            // At guideScale 1.5 the reach is 9 / 1.5 = 6 points. On a page 600 wide a footer
            // centred at 305 snaps to the middle, unit 0.5, and one at 307 does not.
            const bool snaps = std::abs(proposed.center().x() - bounds.center().x()) <= 9 / state_.guideScale;
            q.origin = QPointF(snaps ? 0.5 : state_.unitPoint(kept.center()).x(), state_.unitPoint(kept.center()).y());
            q.snappedCenterX = snaps ? std::optional(0.5) : std::nullopt;
        } else {
            q.origin = state_.unitPoint(kept.center());
        }
        break;
    case PaperAnnotation::Kind::score: {
        const ScanScoreLabel* label = nullptr;
        for (const ScanScoreLabel& l : state_.scores)
            if (l.questionID == a.question) {
                label = &l;
                break;
            }
        // If the score has left the state during the drag, the last origin stays.
        if (!label)
            break;
        // Only other scores that are drawn can attract this one, each with the frame of its
        // present position.
        QList<ScoreMagnetism::Candidate> candidates;
        for (const ScanScoreLabel& other : state_.scores)
            if (&other != label && other.score.drawsScore)
                candidates.append({other.questionID,
                                   PDFSupport::scoreLayout(PaperView::positionedScore(state_, other), bounds,
                                                           state_.guideInk)
                                       .frame});
        // In view points, like the candidates: a margin centre of 0.75 on bounds 600 wide is 450.
        // The snapped centre goes the other way below, 450 / 600 = 0.75.
        const qreal templateX = label->score.marginCenterX.value_or(ScoreMargin::centerX(std::nullopt)) * bounds.width();
        const ScoreMagnetism::Snap snap = ScoreMagnetism::snap(kept, candidates, templateX, state_.guideScale,
                                                               q.snapTargetID, modifiers & Qt::AltModifier);
        q.origin = state_.unitPoint(snap.origin);
        q.snappedCenterX = snap.centerX ? std::optional(*snap.centerX / bounds.width()) : std::nullopt;
        // The next move hands this to snap as the previous target, so it has to last between
        // moves.
        q.snapTargetID = snap.targetID;
        q.snapGuide = snap.guide;
        break;
    }
    }
    setCursor(Qt::ClosedHandCursor);
    update();
}

void ScanPaperView::dragGuidePress(QPointF widgetPoint)
{
    PaperBoundaryPress& bp = *state_.boundaryPress;
    const QPointF window = windowPoint(widgetPoint);
    // A resize counts only movement along its own axis. Dragging the left edge 10 pixels straight
    // down moves it 0, so the press is not yet a drag; a move handle counts the whole distance.
    qreal moved = distance(window, bp.start);
    if (bp.handle.kind == QuestionGuideHandle::Kind::resize)
        moved = (bp.handle.edge == QuestionBoundaryEdge::left || bp.handle.edge == QuestionBoundaryEdge::right)
                    ? std::abs(window.x() - bp.start.x())
                    : std::abs(window.y() - bp.start.y());
    if (!bp.dragged && moved < clickThreshold)
        return;
    const QPointF previous = bp.pointer;
    bp.dragged = true;
    bp.pointer = window;
    // Asks for scrolling at once instead of waiting for the timer, and only when the pointer moved
    // up or down. A resize scrolls only towards its own edge: dragging the end edge upwards asks
    // for nothing here.
    if (bp.partIndex && callbacks.onQuestionGuideAutoscroll && window.y() != previous.y()) {
        // Window y grows downward here: moving down heads for the end.
        const QuestionBoundaryEdge direction = window.y() > previous.y() ? QuestionBoundaryEdge::end
                                                                         : QuestionBoundaryEdge::start;
        if (bp.handle.kind == QuestionGuideHandle::Kind::move || bp.handle.edge == direction)
            invokeCallback(callbacks.onQuestionGuideAutoscroll, direction, window);
    }
    // Keeps the scrolling going while the pointer rests near an edge and sends no move events. The
    // integer division gives 16 ms. A header box has no partIndex and gets no timer.
    if (bp.partIndex && !guideAutoscroll_) {
        guideAutoscroll_ = new QTimer(this);
        guideAutoscroll_->setInterval(1000 / 60);
        connect(guideAutoscroll_, &QTimer::timeout, this, &ScanPaperView::guideAutoscrollTick);
        guideAutoscroll_->start();
    }
    reportGuide(false);
    switch (bp.handle.kind) {
    case QuestionGuideHandle::Kind::move: setCursor(Qt::ClosedHandCursor); break;
    case QuestionGuideHandle::Kind::resize:
        setCursor(bp.handle.edge == QuestionBoundaryEdge::left || bp.handle.edge == QuestionBoundaryEdge::right
                      ? Qt::SplitHCursor
                      : Qt::SplitVCursor);
        break;
    }
}

// After a scroll the same window position is another place on the page, so the drag is reported
// again although the pointer has not moved. A window that is not active neither scrolls nor
// reports.
void ScanPaperView::guideAutoscrollTick()
{
    if (!state_.boundaryPress || !state_.boundaryPress->dragged || !isActiveWindow())
        return;
    const PaperBoundaryPress& bp = *state_.boundaryPress;
    if (callbacks.onQuestionGuideAutoscroll) {
        // A resting pointer has no direction, so a move asks for both ends, a resize for its own
        // edge.
        if (bp.handle.kind == QuestionGuideHandle::Kind::move) {
            invokeCallback(callbacks.onQuestionGuideAutoscroll, QuestionBoundaryEdge::start, bp.pointer);
            invokeCallback(callbacks.onQuestionGuideAutoscroll, QuestionBoundaryEdge::end, bp.pointer);
        } else {
            invokeCallback(callbacks.onQuestionGuideAutoscroll, bp.handle.edge, bp.pointer);
        }
    }
    if (state_.boundaryPress)
        reportGuide(false);
}

void ScanPaperView::reportGuide(bool finished)
{
    if (!state_.boundaryPress)
        return;
    // A copy, because the callbacks may end the press while its values are still in use.
    const PaperBoundaryPress bp = *state_.boundaryPress;
    const QPointF anchor = bp.pointer - bp.offset;
    if (bp.partIndex) {
        if (callbacks.onQuestionGuideDrag)
            invokeCallback(callbacks.onQuestionGuideDrag, bp.handle, *bp.partIndex, anchor, bp.pointer, finished);
        return;
    }
    if (bp.headerField && bp.headerBox) {
        const std::optional<QRectF> preview =
            callbacks.onExamHeaderDrag
                ? invokeCallback(callbacks.onExamHeaderDrag, *bp.headerField, bp.handle, *bp.headerBox, anchor,
                                 finished)
                : std::nullopt;
        // Kept only if the press is still there after the callback. Without a callback the preview
        // is empty.
        if (state_.boundaryPress)
            state_.boundaryPress->previewRegion = preview;
        update();
    }
}

void ScanPaperView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // One release uses the flag up, so the next click counts again.
    if (swallowRelease_) {
        swallowRelease_ = false;
        return;
    }
    leftRelease(event);
}

void ScanPaperView::leftRelease(QMouseEvent* event)
{
    const QPointF widgetPoint = event->position();
    const QPointF window = windowPoint(widgetPoint);
    if (state_.boundaryPress) {
        // cancelInteraction stops the autoscroll timer but also wipes the press, so a copy is
        // kept, put back for the final report and wiped again. onQuestionGuideRelease comes after
        // that report, and also for a press that never became a drag.
        PaperBoundaryPress bp = *state_.boundaryPress;
        bp.pointer = window;
        cancelInteraction(false, true);
        if (bp.dragged) {
            state_.boundaryPress = bp; // the final step reads it
            reportGuide(true);
            state_.boundaryPress.reset();
            update();
        }
        if (callbacks.onQuestionGuideRelease)
            invokeCallback(callbacks.onQuestionGuideRelease);
        return;
    }
    if (!state_.press)
        return;
    const PaperPress p = *state_.press;
    const QPointF point = toView(widgetPoint);
    // annotationTransfer reads state_.press, so it has to run before cancelInteraction clears it.
    std::optional<ScanAnnotationTransfer> transfer;
    if (p.dragged)
        transfer = annotationTransfer(point, window, true);
    cancelInteraction(false, false);
    if (transfer && callbacks.onTransferAnnotation && invokeCallback(callbacks.onTransferAnnotation, *transfer))
        return;
    // Only a drag step that the host did not take over sets the origin, so plain clicks pass this
    // block by.
    if (p.origin && p.annotation) {
        const PaperAnnotation& a = *p.annotation;
        switch (a.kind) {
        case PaperAnnotation::Kind::score:
            if (callbacks.onMoveScore)
                invokeCallback(callbacks.onMoveScore, a.question, *p.origin, p.snappedCenterX);
            break;
        case PaperAnnotation::Kind::comment:
            if (a.comment.kind == CommentTarget::Kind::mark && callbacks.onMoveComment)
                invokeCallback(callbacks.onMoveComment, a.comment.mark, *p.origin);
            else if (a.comment.kind == CommentTarget::Kind::score && callbacks.onMoveScoreComment)
                invokeCallback(callbacks.onMoveScoreComment, a.comment.question, *p.origin);
            break;
        case PaperAnnotation::Kind::stroke:
            if (callbacks.onMoveStroke)
                invokeCallback(callbacks.onMoveStroke, a.mark, *p.origin);
            break;
        case PaperAnnotation::Kind::paper:
            if (callbacks.onMovePaperAnnotation)
                invokeCallback(callbacks.onMovePaperAnnotation, a.paperKind, p.origin);
            break;
        }
        // cancelInteraction has just taken the closed hand away; the element dropped here can be
        // grabbed again.
        if (rect().contains(widgetPoint.toPoint()))
            setCursor(Qt::OpenHandCursor);
        return;
    }
    // The distance is tested as well, for a pointer that jumped away without a move event in
    // between.
    const bool movedAway = p.dragged || distance(window, p.windowPoint) >= clickThreshold;
    // Where ticks are placed, a still click falls through to onMark further down. Elsewhere it
    // places the question at the clicked point without a window position, while a drag passes the
    // point of the press and the pointer's place in the window.
    if (p.placesQuestion && (movedAway || !callbacks.onMark)) {
        if (movedAway) {
            if (callbacks.onPlaceQuestion)
                invokeCallback(callbacks.onPlaceQuestion, state_.unitPoint(p.pagePoint), window, true);
        } else if (state_.bounds().contains(point) && callbacks.onPlaceQuestion) {
            invokeCallback(callbacks.onPlaceQuestion, state_.unitPoint(point), std::nullopt, true);
        }
        if (p.holdsQuestionGuide && callbacks.onQuestionGuideRelease)
            invokeCallback(callbacks.onQuestionGuideRelease);
        return;
    }
    if (movedAway || !state_.bounds().contains(point))
        return;

    const bool alt = event->modifiers() & Qt::AltModifier;
    // On bare paper the first click places a mark and the second does nothing. The flag is needed
    // because the second click may find the new mark under the pointer: the test further down then
    // keeps it from opening a comment on it.
    if (!p.annotation) {
        if (p.clickCount == 1 && callbacks.onMark) {
            firstClickPlacedMark_ = true;
            invokeCallback(callbacks.onMark, state_.unitPoint(point));
        }
        return;
    }
    const PaperAnnotation& a = *p.annotation;
    // A single click on a stroke may be the first half of a double click, which opens its comment,
    // so its tick is put off.
    if (p.clickCount == 1) {
        if (a.kind == PaperAnnotation::Kind::stroke)
            deferAdjacentMark(a.mark);
        return;
    }
    if (p.clickCount != 2 || firstClickPlacedMark_)
        return;
    switch (a.kind) {
    case PaperAnnotation::Kind::stroke: beginCommentEdit(CommentTarget::forMark(a.mark)); break;
    case PaperAnnotation::Kind::comment: beginCommentEdit(a.comment); break;
    // With Alt the score goes to the margin centre. Otherwise the double click starts a new
    // comment on the question if the host takes those, and edits the score's own comment if not.
    case PaperAnnotation::Kind::score:
        if (alt && p.frame && callbacks.onMoveScore)
            centerScoreOnMargin(a.question, *p.frame);
        else if (callbacks.onAddQuestionComment)
            beginCommentEdit(CommentTarget::forNewQuestion(a.question));
        else
            beginCommentEdit(CommentTarget::forScore(a.question));
        break;
    case PaperAnnotation::Kind::paper:
        // Passing no origin, where a drag passes one, tells the host that the footer has no place
        // of its own any more.
        if (a.paperKind == ExamPaperAnnotationKind::footer && callbacks.onMovePaperAnnotation)
            invokeCallback(callbacks.onMovePaperAnnotation, ExamPaperAnnotationKind::footer, std::nullopt);
        break;
    }
}

void ScanPaperView::rightPress(QMouseEvent* event)
{
    // Qt passes an ignored mouse event on to the parent widget.
    if (state_.mode() == PaperViewState::Mode::guideOnly) {
        event->ignore();
        return;
    }
    cancelInteraction(true, true);
    if (callbacks.commitOpenComment && invokeCallback(callbacks.commitOpenComment))
        return;
    const QPointF point = toView(event->position());
    if (!showScoreMenu(point, event->globalPosition().toPoint()))
        remove(point);
}

// False sends the caller on to remove. True means the click is spent, even when the only item is
// disabled because no other score is drawn on the page.
bool ScanPaperView::showScoreMenu(QPointF point, QPoint globalPoint)
{
    if (!callbacks.onAlignScores)
        return false;
    const auto annotation = PaperView::annotationAt(state_, point);
    if (!annotation || annotation->kind != PaperAnnotation::Kind::score)
        return false;
    const QString question = annotation->question;
    bool others = false;
    for (const ScanScoreLabel& l : state_.scores)
        others = others || (l.score.drawsScore && l.questionID != question);
    // The pointer turns null by itself when a closed menu is deleted, so this meets only a menu
    // that still exists.
    if (scoreMenu_)
        scoreMenu_->deleteLater();
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* align = menu->addAction(QStringLiteral("Alle scores op deze pagina hierop uitlijnen"));
    align->setEnabled(others);
    // The question is captured as a copy, since popup returns at once and the scores can be
    // replaced while the menu is open.
    connect(align, &QAction::triggered, this, [this, question] {
        if (callbacks.onAlignScores)
            invokeCallback(callbacks.onAlignScores, question);
    });
    ThemedMenuRows::apply(menu, state_.guideInk);
    scoreMenu_ = menu;
    menu->popup(globalPoint);
    return true;
}

// Tries a comment, then a stroke, then guides and header boxes, and stops at the first find. Where
// a comment covers a stroke, one click takes the comment and the next the stroke.
void ScanPaperView::remove(QPointF point)
{
    if (!state_.hasImage || !state_.bounds().contains(point))
        return;
    if (const auto comment = PaperView::commentAt(state_, point)) {
        if (comment->kind == CommentTarget::Kind::mark) {
            if (callbacks.onRemoveComment)
                invokeCallback(callbacks.onRemoveComment, comment->mark);
        } else if (comment->kind == CommentTarget::Kind::score && callbacks.onSaveScoreComment) {
            // There is no separate callback for removing a score's comment: saving an empty text
            // does it.
            invokeCallback(callbacks.onSaveScoreComment, comment->question, QString());
        }
        return;
    }
    if (const auto stroke = PaperView::existingStroke(state_, point)) {
        if (callbacks.onRemoveMark)
            invokeCallback(callbacks.onRemoveMark, *stroke);
        return;
    }
    if (!callbacks.onRemoveGuide)
        return;
    const auto part = PaperView::questionGuideIndex(state_, callbacks, point, !callbacks.onMark);
    std::optional<ExamPaperField> field;
    if (state_.examHeader)
        for (ExamPaperField f : {ExamPaperField::grade, ExamPaperField::total, ExamPaperField::name}) {
            const std::optional<QRectF> region = (*state_.examHeader)[f];
            if (!region)
                continue;
            const auto frame = QuestionGuideAppearance::frame(*region, state_.bounds(), state_.guideScale);
            if (!frame)
                continue;
            const qreal s = state_.guideScale;
            // The margin is 4 pixels on screen whatever the magnification: at guideScale 2 it is 2
            // view points. The title counts as well, through a box centred on centerY: at 100 with
            // ink 12 high it starts at 94, before its own margin.
            bool hit = frame->adjusted(-4 / s, -4 / s, 4 / s, 4 / s).contains(point);
            if (const auto title = QuestionGuideAppearance::label(examPaperFieldTitle(f), std::nullopt, *frame,
                                                                  state_.bounds(), s, state_.guideInk)) {
                const QRectF ink(title->left, title->centerY - title->inkBounds.height() / 2, title->inkBounds.width(),
                                 title->inkBounds.height());
                hit = hit || ink.adjusted(-5 / s, -4 / s, 5 / s, 4 / s).contains(point);
            }
            if (hit) {
                field = f;
                break;
            }
        }
    // Both may be set, and both may be empty when the click hit neither, so the receiver has to
    // cope with each case.
    invokeCallback(callbacks.onRemoveGuide, part, field);
}

// Puts a tick beside a clicked stroke, but only after the double click interval, so that a second
// click can still cancel it through press. Only marks of the active question qualify.
void ScanPaperView::deferAdjacentMark(const QUuid& id)
{
    if (!callbacks.onMark)
        return;
    const ErrorMark* mark = nullptr;
    for (const ErrorMark& m : state_.marks)
        if (m.id == id) {
            mark = &m;
            break;
        }
    if (!mark || !state_.activeQuestion || mark->questionID != *state_.activeQuestion)
        return;
    // A further click on the same mark replaces its timer, so it yields one tick and the waiting
    // starts again.
    if (QTimer* old = pendingAdjacentMarks_.take(id))
        old->deleteLater();
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setInterval(QApplication::doubleClickInterval());
    pendingAdjacentMarks_.insert(id, timer);
    connect(timer, &QTimer::timeout, this, [this, id, timer] {
        if (pendingAdjacentMarks_.value(id) == timer)
            pendingAdjacentMarks_.remove(id);
        timer->deleteLater();
        // The state can have changed during the wait, so everything is looked up afresh: an editor
        // may be open, the mark may be gone, or another question may be active. In each of these
        // cases no tick is placed.
        if (editor_ || !callbacks.onMark)
            return;
        const ErrorMark* clicked = nullptr;
        // The clicked mark's own glyph is in this list too, so the new place is sought with it
        // counted as taken.
        QList<QPointF> occupied;
        for (const ErrorMark& m : state_.marks) {
            if (m.id == id && !clicked)
                clicked = &m;
            if (m.drawsCorrectionGlyph())
                occupied.append(PaperView::location(state_, m));
        }
        if (!clicked || !state_.activeQuestion || clicked->questionID != *state_.activeQuestion)
            return;
        if (const auto next =
                PDFSupport::adjacentCorrectionGlyph(PaperView::location(state_, *clicked), occupied, state_.bounds()))
            invokeCallback(callbacks.onMark, state_.unitPoint(*next));
    });
    timer->start();
}

void ScanPaperView::cancelAdjacentMarks()
{
    for (QTimer* timer : std::as_const(pendingAdjacentMarks_)) {
        // deleteLater waits for the event loop; stopping the timer is what surely keeps the tick
        // from coming.
        timer->stop();
        timer->deleteLater();
    }
    pendingAdjacentMarks_.clear();
}

void ScanPaperView::centerScoreOnMargin(const QString& question, const QRectF& frame)
{
    if (!callbacks.onMoveScore)
        return;
    for (const ScanScoreLabel& label : state_.scores) {
        if (label.questionID != question)
            continue;
        const auto [origin, centre] =
            PDFSupport::snapScoreToMargin(label.score, state_.unitPoint(frame.topLeft()), state_.bounds());
        if (!centre)
            return;
        // The host is called only when something changes. The tolerance of 1e-6 is 0.0006 points
        // on a page 600 wide, enough to absorb rounding. A score already in place is still
        // reported when it has an origin whose recorded centre differs from the margin's.
        const bool off = std::abs(state_.unitPoint(frame.center()).x() - *centre) > 1e-6;
        const bool stale = label.score.origin && label.score.snappedCenterX != centre;
        if (off || stale)
            invokeCallback(callbacks.onMoveScore, question, origin, centre);
        return;
    }
}

// Describes the pressed element for a hand-over outside this page. Only scores and the comments of
// scores or marks can go; strokes, paper items and elements that have left the state give nothing.
// The text comes from the layout, so it is the one drawn.
std::optional<ScanAnnotationTransfer> ScanPaperView::annotationTransfer(QPointF point, QPointF windowPointer,
                                                                        bool finished) const
{
    if (!state_.press || !state_.press->frame || !state_.press->annotation)
        return std::nullopt;
    const PaperPress& p = *state_.press;
    const PaperAnnotation& a = *p.annotation;
    const QRectF bounds = state_.bounds();
    ScanAnnotationTransfer transfer;
    if (a.kind == PaperAnnotation::Kind::score) {
        const auto it = std::find_if(state_.scores.begin(), state_.scores.end(),
                                     [&](const ScanScoreLabel& l) { return l.questionID == a.question; });
        if (it == state_.scores.end())
            return std::nullopt;
        transfer.target = ScanAnnotationTransferTarget::score(a.question);
        transfer.text = PDFSupport::scoreLayout(PaperView::positionedScore(state_, *it), bounds, state_.guideInk).text;
    } else if (a.kind == PaperAnnotation::Kind::comment && a.comment.kind == CommentTarget::Kind::score) {
        const auto it = std::find_if(state_.scores.begin(), state_.scores.end(),
                                     [&](const ScanScoreLabel& l) { return l.questionID == a.comment.question; });
        if (it == state_.scores.end())
            return std::nullopt;
        const auto layout = PaperView::note(state_, *it);
        if (!layout)
            return std::nullopt;
        transfer.target = ScanAnnotationTransferTarget::scoreComment(a.comment.question);
        transfer.text = layout->text;
    } else if (a.kind == PaperAnnotation::Kind::comment && a.comment.kind == CommentTarget::Kind::mark) {
        const auto it = std::find_if(state_.marks.begin(), state_.marks.end(),
                                     [&](const ErrorMark& m) { return m.id == a.comment.mark; });
        if (it == state_.marks.end())
            return std::nullopt;
        const auto layout = PaperView::note(state_, *it);
        if (!layout)
            return std::nullopt;
        transfer.target = ScanAnnotationTransferTarget::markComment(a.comment.mark);
        transfer.text = layout->text;
    } else {
        return std::nullopt;
    }
    // Not fitted to the page, unlike the frame in dragElement, so the origin can lie outside it: a
    // frame at (100, 700) pressed at (110, 710) is at (100, 890) with the pointer at (110, 900).
    const QRectF moved = p.frame->translated(point - p.pagePoint);
    transfer.windowOrigin = windowPoint(toWidget(moved.topLeft()));
    transfer.windowPointer = windowPointer;
    transfer.finished = finished;
    return transfer;
}

// Ends a press without carrying it out. leftRelease passes false for releaseGuide, because it
// still has a final report to make and sends the release itself afterwards.
void ScanPaperView::cancelInteraction(bool releaseGuide, bool cancelDeferredMarks)
{
    if (guideAutoscroll_) {
        guideAutoscroll_->stop();
        guideAutoscroll_->deleteLater();
        guideAutoscroll_ = nullptr;
    }
    if (cancelDeferredMarks)
        cancelAdjacentMarks();
    // Both answers are read before the presses are reset. The reset in turn comes before the
    // callback, so that host code called from here finds no press running.
    const bool redraw = (state_.press && state_.press->origin) || (state_.boundaryPress && state_.boundaryPress->dragged);
    const bool release = releaseGuide && (state_.boundaryPress || (state_.press && state_.press->holdsQuestionGuide));
    state_.press.reset();
    state_.boundaryPress.reset();
    if (release && callbacks.onQuestionGuideRelease)
        invokeCallback(callbacks.onQuestionGuideRelease);
    if (redraw) {
        update();
        unsetCursor();
    }
}

} // namespace zv
