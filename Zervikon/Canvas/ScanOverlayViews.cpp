/*
 * Paints two overlays that let the pointer through: the connection lines and the floating text
 * preview. The first repaints through its setters, while the preview's text, colour and scale are
 * plain fields, so a change to them shows only at the next repaint.
 */
#include "Zervikon/Canvas/ScanOverlayViews.h"

#include "Zervikon/PDF/CorrectionLayout.h"

#include <QPainter>

#include <cmath>

namespace zv {

ScanQuestionConnectionsView::ScanQuestionConnectionsView(QWidget* parent)
    : QWidget(parent), ink_(PDFSupport::correctionInk())
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

void ScanQuestionConnectionsView::redraw()
{
    ++redraws_;
    update();
}

void ScanQuestionConnectionsView::setConnections(const QList<QuestionConnection>& connections)
{
    if (connections == connections_)
        return;
    connections_ = connections;
    redraw();
}

void ScanQuestionConnectionsView::setGuideScale(qreal scale)
{
    if (scale == guideScale_)
        return;
    guideScale_ = scale;
    redraw();
}

void ScanQuestionConnectionsView::setInk(const QColor& ink)
{
    if (ink == ink_)
        return;
    ink_ = ink;
    redraw();
}

void ScanQuestionConnectionsView::paintEvent(QPaintEvent*)
{
    if (connections_.isEmpty())
        return;
    QPainter painter(this);
    // The painter is enlarged by the same factor that the pen divides by, so lines stay 1.15 wide
    // while their end points follow the zoom.
    painter.scale(guideScale_, guideScale_);
    drawQuestionConnections(painter, connections_, guideScale_, ink_);
}

AnnotationTransferPreviewView::AnnotationTransferPreviewView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

QSizeF AnnotationTransferPreviewView::sizeFor(const CorrectionText& text)
{
    const QSizeF s = text.boundingSize(145);
    return {std::ceil(s.width()) + 2, std::ceil(s.height()) + 2};
}

void AnnotationTransferPreviewView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QColor fill = paperColor;
    fill.setAlphaF(0.94);
    painter.fillRect(rect(), fill);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(viewScale, viewScale);
    // The painter is already scaled, so the widget's size is divided back into points: 294 wide at
    // a scale of 2 gives the text 147.
    text.draw(painter, QRectF(0, 0, width() / viewScale, height() / viewScale));
}

} // namespace zv
