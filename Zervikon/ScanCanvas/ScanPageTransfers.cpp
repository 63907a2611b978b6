/*
 * Maps a dragged text from window coordinates to the page under the pointer and works out its
 * place there as fractions of that page. The same fractions serve the floating preview and the
 * final move, so the text lands where the preview showed it. The paper where the drag began calls
 * in through wire(), and the result tells it whether the drag was handled here.
 */
#include "Zervikon/ScanCanvas/ScanPageTransfers.h"

#include "Zervikon/Canvas/ScanOverlayViews.h"
#include "Zervikon/Canvas/ScanPaperView.h"
#include "Zervikon/Linking/AssignmentClickGeometry.h"
#include "Zervikon/PDF/PDFInkInversion.h"
#include "Zervikon/ScanCanvas/ScanScrollView.h"

#include <QPointer>

namespace zv {

bool ScanPageTransfers::transfer(const ScanAnnotationTransfer& transfer, const PageRef& from)
{
    // Removed before any of the returns below, so a release beside the pages leaves no preview
    // behind.
    if (transfer.finished)
        view_.removeTransferPreview();
    const PageStackGeometry::Stack& stack = view_.stack();
    const QPointF p = view_.toStack(transfer.windowPointer);
    const auto target = AssignmentClickGeometry::nearestPage(p.y(), int(stack.pages.size()),
                                                             [&stack](int i) { return stack.frame(qsizetype(i)); });
    if (!target)
        return false;
    const QRectF f = *stack.frame(qsizetype(*target));
    // The nearest page is chosen by height alone, so the pointer may still lie beside it or in a
    // gap. The negated tests also turn away a size that is not a number, before it is used as a
    // divisor.
    if (!(f.width() > 0) || !(f.height() > 0) || !f.contains(p))
        return false;
    const PageRef to = stack.pages[*target];
    // Back over its own page the drag is not a transfer, so the preview goes and the paper is told
    // it was not handled.
    if (to == from) {
        view_.removeTransferPreview();
        return false;
    }
    // The drag's origin, not the pointer, sets the place. On a page of 600 by 800 at (0, 820), an
    // origin at (150, 1020) in the stack gives (0.25, 0.25).
    const QPointF o = view_.toStack(transfer.windowOrigin);
    const PDFSupport::TextLayout layout =
        PDFSupport::commentLayout(transfer.text.plainText(), QPointF(0, 0),
                                  QPointF((o.x() - f.left()) / f.width(), (o.y() - f.top()) / f.height()),
                                  QRectF(QPointF(0, 0), f.size()), view_.guideInk(), 0);
    const QPointF u(layout.frame.left() / f.width(), layout.frame.top() / f.height());
    if (transfer.finished) {
        switch (transfer.target.kind) {
        case ScanAnnotationTransferTarget::Kind::score:
            // The move carries no snapped centre, so the score keeps the horizontal place worked
            // out above.
            if (callbacks_.onMoveScore)
                invokeCallback(callbacks_.onMoveScore, transfer.target.question, to, u, std::nullopt);
            return true;
        case ScanAnnotationTransferTarget::Kind::markComment:
            if (!callbacks_.onMoveCommentToPage)
                return false;
            invokeCallback(callbacks_.onMoveCommentToPage, transfer.target.mark, to, u);
            return true;
        case ScanAnnotationTransferTarget::Kind::scoreComment:
            if (callbacks_.onMoveScoreComment)
                invokeCallback(callbacks_.onMoveScoreComment, transfer.target.question, to, u);
            return true;
        }
        return true;
    }
    const QSizeF size = AnnotationTransferPreviewView::sizeFor(transfer.text);
    // Turns the fractions back into stack coordinates; the magnification then scales both place
    // and size for the widget.
    const QPointF origin(f.left() + u.x() * f.width(), f.top() + u.y() * f.height());
    const qreal m = view_.magnification();
    const qreal shade = PDFInkInversion::paperShade;
    view_.showTransferPreview(view_.widget(), transfer,
                              view_.invertsPDFColors() ? QColor::fromRgbF(shade, shade, shade) : QColor(Qt::white), m,
                              QRectF(origin * m, size * m).toRect());
    return true;
}

void ScanPageTransfers::wire(PaperViewCallbacks& c, const PageRef& page)
{
    QPointer<ScanScrollView> self(&view_);
    c.onTransferAnnotation = [self, layer = this, page](const ScanAnnotationTransfer& t) {
        return self && layer->transfer(t, page);
    };
}

} // namespace zv
