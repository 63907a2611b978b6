#pragma once
// The scroller under both page views, the reference PDF view and the student's scan canvas: a
// scroll area over pages stacked at a scale. It turns wheel turns and native pinch gestures into
// the view's scrolling and zoom steps, scrolls at the top and bottom edges while a guide, a
// question placement or an annotation is dragged (the placement on a 1/60 s tick), keeps the
// zoom memory of the pane (the user's own zoom, the viewport, explicit fits), shows the floating
// preview of an annotation dragged to another page, and answers the drags from the sidebars.
// What differs stays in each view: the page layout and its scale, focus and fits, the pinch rules,
// the placement geometry and which drags drop where; the layers over a view's pages (guides,
// placement, transfers, drops) use the autoscroll and the transfer preview from here.
//
// `Area` is the Qt scroll area the view is made of: QAbstractScrollArea (the reference view paints
// its pages itself) or QScrollArea (the scan canvas scrolls a widget holding its page views).
#include "Zervikon/Canvas/PDFPageFitRequest.h"
#include "Zervikon/Canvas/PinchZoom.h"
#include "Zervikon/Linking/AssignmentClickGeometry.h"
#include "Zervikon/Model/QuestionRegions.h"

#include <QColor>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QString>

#include <optional>

class QDragEnterEvent;
class QDragLeaveEvent;
class QDragMoveEvent;
class QDropEvent;
class QMimeData;
class QWheelEvent;

namespace zv {

class AnnotationTransferPreviewView;
class Scheduler;
class WorkspacePDFZoom;
struct ScanAnnotationTransfer;

template <class Area> class PageStackScroller : public Area {
public:
    ~PageStackScroller() override;

    // One edge autoscroll step toward a window point (guide drags); true when the pages moved.
    bool scrollGuide(QuestionBoundaryEdge edge, QPointF windowPoint);
    bool isPlacementAutoscrolling() const { return placementAutoscroll_.isRunning(); }
    AnnotationTransferPreviewView* transferPreview() const;

    // The placement autoscroll: while it runs, each tick scrolls toward the edge the drag's pointer
    // rests at and lets the preview follow; a tick in an inactive window interrupts the placement.
    void startPlacementAutoscroll();
    void stopPlacementAutoscroll() { placementAutoscroll_.stop(); }

    // The floating preview of an annotation dragged to another page: on `parent` (replacing one on
    // another parent) at `geometry`; then the pages scroll toward the edge the pointer nears.
    void showTransferPreview(QWidget* parent, const ScanAnnotationTransfer& transfer, const QColor& paper,
                             double viewScale, const QRect& geometry);
    void removeTransferPreview();

    // The app's own drag of an assignment item: drags of other programs have no source here.
    static bool isAssignmentDrag(const QObject* source, const QMimeData* data);

protected:
    // The placement autoscroll ticks on `scheduler` (the event loop's when none).
    PageStackScroller(Scheduler* scheduler, QWidget* parent);

    // Screen points per page point: the edge autoscroll steps in page points.
    virtual double pageScale() const = 0;

    // Edge autoscroll: one step toward the top or bottom edge for a pointer at a viewport point
    // (nothing outside the edge zones or beside the viewport); true when the pages moved.
    bool scrollEdge(bool towardEnd, QPointF viewportPoint);
    // A step toward the top edge, else toward the bottom edge.
    bool scrollTowardEdges(QPointF viewportPoint)
    {
        return scrollEdge(false, viewportPoint) || scrollEdge(true, viewportPoint);
    }

    // The placement autoscroll's view: where the pointer is, the pages moved under it, interrupted.
    virtual std::optional<QPointF> placementPointer() const = 0; // viewport point of the moving drag
    virtual void placementScrolled(QPointF viewportPointer) = 0;
    virtual void placementInterrupted() = 0;

    // The zoom memory of the pane (none without one).
    virtual WorkspacePDFZoom* zoomMemory() const = 0;
    // The width fit against which the current scale is remembered as the user's zoom; none when
    // the scale is not the user's or there is no page to fit.
    virtual std::optional<double> userZoomFit() const = 0;
    void rememberUserZoom();
    void rememberViewport(const QString& page, QPointF centre, const QRectF& pageFrame);
    // An explicit fit is remembered as that fit, with the viewport it shows.
    void rememberFit(PDFPageFitRequest::Mode mode, const QString& page, QPointF centre, const QRectF& pageFrame);

    // A wheel turn: the view's own handling first; true when it took the turn (the pages do not
    // scroll), else the pages scroll and `wheelScrolled` follows.
    virtual bool takeWheel(QWheelEvent& event) = 0;
    virtual void wheelScrolled() {}
    // Native gestures: a pinch phase with the gesture's zoom delta (0 at begin and end) at a window
    // location; a smart zoom (double tap, or a plain middle click) at a window location is consumed
    // when the view takes it.
    virtual void pinchGesture(PinchZoom::Phase phase, qreal delta, QPointF windowLocation) = 0;
    virtual bool smartZoomGesture(QPointF) { return false; }

    // Drags over the pages. `dragEnters` tells whether the drag may drop on this view at all (else
    // it is ignored); `dragEntered` follows the accepted entry; `dragMoves` and `drops` give the
    // drop action at the pointer, none where the drag cannot drop or the drop was not taken.
    virtual bool dragEnters(const QDropEvent& event) = 0;
    virtual void dragEntered(QDragEnterEvent*) {}
    virtual std::optional<Qt::DropAction> dragMoves(const QDropEvent& event) = 0;
    virtual void dragLeaves() = 0;
    virtual std::optional<Qt::DropAction> drops(const QDropEvent& event) = 0;

    void wheelEvent(QWheelEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void placementTick();

    QuestionPlacementAutoscroll placementAutoscroll_;
    QPointer<AnnotationTransferPreviewView> transferPreview_;
};

} // namespace zv
