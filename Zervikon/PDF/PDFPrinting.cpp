#include "Zervikon/PDF/PDFPrinting.h"

#include "Zervikon/PDF/PDFExport.h"
#include "Zervikon/PDF/PDFSupportError.h"

#include <QPagedPaintDevice>
#include <QPainter>

#include <cmath>

namespace zv::PDFPrinting {

namespace {
// Pages are rendered at no more than this many pixels per inch; printers scale the rest.
constexpr double maximumPrintResolution = 300;
} // namespace

QPageLayout jobLayout(const QPageLayout& shared, bool a3)
{
    QPageLayout layout = shared;
    const QSizeF paper = a3 ? PDFSupport::a3PaperSize : PDFSupport::a4PageSize;
    // The paper size is given in portrait; the orientation turns it.
    layout.setPageSize(QPageSize(QSizeF(std::min(paper.width(), paper.height()), std::max(paper.width(), paper.height())),
                                 QPageSize::Point),
                       layout.minimumMargins());
    layout.setOrientation(a3 ? QPageLayout::Landscape : QPageLayout::Portrait);
    return layout;
}

std::unique_ptr<pdf::RasterDocument> openForPrinting(const QByteArray& pdf)
{
    std::unique_ptr<pdf::RasterDocument> document;
    try {
        document = std::make_unique<pdf::RasterDocument>(pdf);
    } catch (const pdf::PdfError&) {
        throw PDFSupportError::invalidPDF();
    }
    if (document->pageCount() < 1)
        throw PDFSupportError::invalidPDF();
    return document;
}

void printPages(const pdf::RasterDocument& document, QPagedPaintDevice& device, std::stop_token cancel, bool grayscale)
{
    QPainter painter;
    if (!painter.begin(&device))
        throw PDFSupportError::exportUnavailable();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF area(0, 0, device.width(), device.height()); // the printable area, in device pixels
    for (int i = 0; i < document.pageCount(); ++i) {
        throwIfCancelled(cancel);
        if (i > 0)
            device.newPage();
        QSizeF page;
        QImage image;
        try {
            page = document.pageSize(i);
            if (!(page.width() > 0) || !(page.height() > 0))
                continue;
            const bool turn = (page.width() > page.height()) != (area.width() > area.height()) &&
                              std::abs(page.width() - page.height()) > 0.5;
            const QSizeF shown = turn ? page.transposed() : page;
            const double scale = std::min(area.width() / shown.width(), area.height() / shown.height()); // px per pt
            const double dpi = std::min(72.0 * scale, maximumPrintResolution);
            image = document.renderAtResolution(i, dpi);
            if (turn)
                image = image.transformed(QTransform().rotate(90));
            if (grayscale)
                image = image.convertToFormat(QImage::Format_Grayscale8);
            const QSizeF target = shown * scale;
            const QRectF rect(area.center() - QPointF(target.width() / 2, target.height() / 2), target);
            painter.drawImage(rect, image);
        } catch (const pdf::PdfError&) {
            continue; // a page that does not render leaves its sheet blank
        }
    }
    painter.end();
}

} // namespace zv::PDFPrinting
