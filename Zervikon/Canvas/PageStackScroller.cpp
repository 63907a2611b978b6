/*
 * Receives the Qt events of a page view, puts them into the view's terms and passes them to
 * virtual hooks that decide what they mean. Wheel turns, gestures and drags each go through such a
 * hook, whose answer settles whether the event is consumed, ignored or left to the base scroll
 * area. Placement ticks, guide drags and the transfer preview all scroll through scrollEdge(). The
 * zoom memory may be absent, and then nothing is remembered.
 */
#include "Zervikon/Canvas/PageStackScroller.h"

#include "Zervikon/Canvas/AssignmentLinkDrag.h"
#include "Zervikon/Canvas/PageStackGeometry.h"
#include "Zervikon/Canvas/ScanAnnotationTransfer.h"
#include "Zervikon/Canvas/ScanOverlayViews.h"
#include "Zervikon/Canvas/WorkspacePDFZoom.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>

namespace zv {

template <class Area>
PageStackScroller<Area>::PageStackScroller(Scheduler* scheduler, QWidget* parent)
    : Area(parent), placementAutoscroll_(scheduler)
{
}

template <class Area> PageStackScroller<Area>::~PageStackScroller() { placementAutoscroll_.stop(); }

// --- Edge autoscroll ---

template <class Area> bool PageStackScroller<Area>::scrollEdge(bool towardEnd, QPointF p)
{
    QWidget* viewport = this->viewport();
    // Only the horizontal position is bounded here; a pointer above or below the viewport still
    // scrolls, at the full step.
    if (p.x() < 0 || p.x() > viewport->width())
        return false;
    const double scale = pageScale();
    const auto step = PageStackGeometry::autoscrollStep(towardEnd, p.y(), viewport->height(), scale);
    if (!step)
        return false;
    QScrollBar* bar = this->verticalScrollBar();
    const int before = bar->value();
    // The step comes in page points and the bar counts screen points, so a step of 4.5 at scale 2
    // moves the bar by 9.
    bar->setValue(before + int(std::lround(*step * scale)));
    // The bar clamps to its range, so at the end of the stack the value stays put and the result
    // is false. Callers use this to tell whether the pages moved under the pointer.
    return bar->value() != before;
}

template <class Area> bool PageStackScroller<Area>::scrollGuide(QuestionBoundaryEdge edge, QPointF windowPoint)
{
    // Edges other than start and end do not scroll the pages.
    if (edge != QuestionBoundaryEdge::start && edge != QuestionBoundaryEdge::end)
        return false;
    return scrollEdge(edge == QuestionBoundaryEdge::end, this->viewport()->mapFrom(this->window(), windowPoint));
}

template <class Area> void PageStackScroller<Area>::startPlacementAutoscroll()
{
    // The callback holds a guarded pointer, which turns null once the widget is destroyed, instead
    // of a bare `this`.
    QPointer<PageStackScroller> self(this);
    placementAutoscroll_.start([self] {
        if (self)
            self->placementTick();
    });
}

template <class Area> void PageStackScroller<Area>::placementTick()
{
    const std::optional<QPointF> pointer = placementPointer();
    // Without a pointer the tick does nothing, but the autoscroll keeps running and asks again at
    // the next one.
    if (!pointer)
        return;
    // Checked before scrolling, so the pages do not move in a window that has lost activation.
    if (!this->isActiveWindow()) {
        placementInterrupted();
        return;
    }
    if (scrollTowardEdges(*pointer))
        placementScrolled(*pointer);
}

// --- Zoom memory ---

template <class Area> void PageStackScroller<Area>::rememberUserZoom()
{
    WorkspacePDFZoom* zoom = zoomMemory();
    if (!zoom)
        return;
    // The scale is stored together with the fit it is measured against; when the view names no
    // fit, the earlier memory stays as it is.
    if (const std::optional<double> fit = userZoomFit())
        zoom->record(pageScale(), *fit);
}

template <class Area>
void PageStackScroller<Area>::rememberViewport(const QString& page, QPointF centre, const QRectF& pageFrame)
{
    if (WorkspacePDFZoom* zoom = zoomMemory())
        zoom->recordViewport(PDFWorkspaceView::Viewport::make(page, centre, pageFrame));
}

template <class Area>
void PageStackScroller<Area>::rememberFit(PDFPageFitRequest::Mode mode, const QString& page, QPointF centre,
                                          const QRectF& pageFrame)
{
    WorkspacePDFZoom* zoom = zoomMemory();
    if (!zoom)
        return;
    // Stores the kind of fit, not the scale it gave at this moment. The viewport is recorded next
    // to it, so both describe the same view.
    zoom->record(mode == PDFPageFitRequest::Mode::page ? PDFWorkspaceZoom::page() : PDFWorkspaceZoom::width());
    zoom->recordViewport(PDFWorkspaceView::Viewport::make(page, centre, pageFrame));
}

// --- Wheel and gestures ---

template <class Area> void PageStackScroller<Area>::wheelEvent(QWheelEvent* event)
{
    if (takeWheel(*event)) {
        event->accept();
        return;
    }
    // The base class scrolls first, so wheelScrolled() already sees the new scroll position.
    Area::wheelEvent(event);
    wheelScrolled();
}

template <class Area> bool PageStackScroller<Area>::viewportEvent(QEvent* event)
{
    // No Linux platform sends the smart zoom gesture: there it is a click of the middle button (the
    // wheel pressed, or a three-finger tap of a touchpad), which nothing on the pages takes.
    if (event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::MiddleButton && mouse->modifiers() == Qt::NoModifier) {
            // Event positions are relative to the viewport while the gesture hooks take window
            // points, hence the mapping here and for native gestures below.
            const QPointF windowLocation = QPointF(this->viewport()->mapTo(this->window(), mouse->position().toPoint()));
            // A click the view does not take falls through to the base class like any other press.
            if (smartZoomGesture(windowLocation)) {
                event->accept();
                return true;
            }
        }
    }
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        QWidget* viewport = this->viewport();
        const QPointF windowLocation = QPointF(viewport->mapTo(this->window(), gesture->position().toPoint()));
        switch (gesture->gestureType()) {
        // Begin, zoom and end are consumed whatever the view does with them, so the base class
        // sees no part of a pinch. A smart zoom is consumed only when the view takes it, and other
        // gestures go on to the base class.
        case Qt::BeginNativeGesture: pinchGesture(PinchZoom::Phase::began, 0, windowLocation); return true;
        case Qt::ZoomNativeGesture:
            pinchGesture(PinchZoom::Phase::changed, gesture->value(), windowLocation);
            return true;
        case Qt::EndNativeGesture: pinchGesture(PinchZoom::Phase::ended, 0, windowLocation); return true;
        case Qt::SmartZoomNativeGesture:
            if (smartZoomGesture(windowLocation))
                return true;
            break;
        default: break;
        }
    }
    return Area::viewportEvent(event);
}

// --- Drags ---

template <class Area> bool PageStackScroller<Area>::isAssignmentDrag(const QObject* source, const QMimeData* data)
{
    return source && data && data->hasFormat(QString::fromLatin1(AssignmentLinkDrag::mimeType));
}

namespace {

void answerPageStackDrag(QDropEvent* event, std::optional<Qt::DropAction> action)
{
    if (!action) {
        event->ignore();
        return;
    }
    // The action is set before accepting, since the view's choice may differ from the one the drag
    // proposed; accept() keeps it, where acceptProposedAction() would put the proposed one back.
    event->setDropAction(*action);
    event->accept();
}

} // namespace

template <class Area> void PageStackScroller<Area>::dragEnterEvent(QDragEnterEvent* event)
{
    // Qt sends no move or drop events to a widget that ignored the enter event, so a refusal here
    // settles the whole visit.
    if (!dragEnters(*event)) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    dragEntered(event);
}

template <class Area> void PageStackScroller<Area>::dragMoveEvent(QDragMoveEvent* event)
{
    // Asked anew at every move, so the answer can change from one spot of the view to another.
    answerPageStackDrag(event, dragMoves(*event));
}

template <class Area> void PageStackScroller<Area>::dragLeaveEvent(QDragLeaveEvent* event)
{
    dragLeaves();
    event->accept();
}

template <class Area> void PageStackScroller<Area>::dropEvent(QDropEvent* event)
{
    answerPageStackDrag(event, drops(*event));
}

// --- Transfer preview ---

template <class Area> AnnotationTransferPreviewView* PageStackScroller<Area>::transferPreview() const
{
    return transferPreview_;
}

template <class Area>
void PageStackScroller<Area>::showTransferPreview(QWidget* parent, const ScanAnnotationTransfer& transfer,
                                                  const QColor& paper, double viewScale, const QRect& geometry)
{
    // A preview on another parent is dropped and made anew; on the same parent the existing widget
    // is reused and only its contents and geometry change.
    if (transferPreview_ && transferPreview_->parentWidget() != parent)
        removeTransferPreview();
    if (!transferPreview_) {
        transferPreview_ = new AnnotationTransferPreviewView(parent);
        // The preview lies under the pointer during the drag, so it must let mouse events through
        // to what is beneath it.
        transferPreview_->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    transferPreview_->text = transfer.text;
    transferPreview_->paperColor = paper;
    transferPreview_->viewScale = viewScale;
    transferPreview_->setGeometry(geometry);
    transferPreview_->show();
    transferPreview_->raise();
    transferPreview_->update();
    // Each call scrolls by at most one step, so the pages keep moving only while calls keep
    // coming.
    scrollTowardEdges(this->viewport()->mapFrom(this->window(), transfer.windowPointer));
}

// It may go away from inside a drag callback of its own page: deleted on a later turn.
template <class Area> void PageStackScroller<Area>::removeTransferPreview()
{
    if (transferPreview_) {
        transferPreview_->hide();
        transferPreview_->deleteLater();
    }
    // Cleared at once, although the widget lives on until its deferred deletion: the next
    // showTransferPreview() then makes a new preview instead of reusing one about to be deleted.
    transferPreview_ = nullptr;
}

// The member definitions are in this source file, so the template links only for the area types
// instantiated here; a view built on another one needs its own line.
template class PageStackScroller<QAbstractScrollArea>;
template class PageStackScroller<QScrollArea>;

} // namespace zv
