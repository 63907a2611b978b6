/*
 * Draws a finished PDF onto a paged device, one device page for each entry of a page sequence. An
 * opened document and a sequence made from the print request go into the drawing loop, which
 * handles cancellation, failure and progress between pages. Nothing is kept between calls. Indices
 * count from 0 here, while the page ranges of a request count from 1.
 */
#include "Zervikon/PDF/PDFPrinting.h"

#include "Zervikon/PDF/PDFExport.h"
#include "Zervikon/PDF/PDFSupportError.h"

#include <QPagedPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace zv::PDFPrinting {

namespace {
// Pages are rendered at no more than this many pixels per inch; printers scale the rest.
constexpr double maximumPrintResolution = 300;
} // namespace

QPageLayout jobLayout(const QPageLayout& shared, bool a3)
{
    QPageLayout layout = shared;
    // setPageSize resets the minimum margins to zero unless they are passed, so those of the
    // shared layout are handed on.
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

QList<int> printSequence(int pageCount, const PrintRequest& request, bool withCopies)
{
    // The order is reversed before copies are made. With 3 pages, ranges 2-9, last page first and
    // 2 copies, the pages are 1, 2, then 2, 1; collated this gives 2, 1, 2, 1, otherwise 2, 2, 1,
    // 1.
    QList<int> pages;
    for (int number = 1; number <= pageCount; ++number)
        if (request.ranges.isEmpty() || request.ranges.contains(number))
            pages.append(number - 1);
    if (request.lastPageFirst)
        std::reverse(pages.begin(), pages.end());
    // A copy count of zero or less counts as one.
    const int copies = withCopies ? std::max(1, request.copies) : 1;
    if (copies == 1)
        return pages;
    QList<int> sequence;
    sequence.reserve(pages.size() * copies);
    if (request.collate) {
        for (int copy = 0; copy < copies; ++copy)
            sequence.append(pages);
    } else {
        for (int page : pages)
            for (int copy = 0; copy < copies; ++copy)
                sequence.append(page);
    }
    return sequence;
}

bool printPages(const pdf::RasterDocument& document, QPagedPaintDevice& device, const QList<int>& sequence,
                std::stop_token cancel, bool grayscale, const PrintProgress& progress)
{
    QPainter painter;
    if (!painter.begin(&device))
        throw PDFSupportError::exportUnavailable();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF area(0, 0, device.width(), device.height()); // the printable area, in device pixels
    for (qsizetype n = 0; n < sequence.size(); ++n) {
        if (cancel.stop_requested()) {
            painter.end();
            throw CancellationError();
        }
        // Beginning the painter already opens the first page, so a new one is asked for from the
        // second entry on.
        if (n > 0)
            device.newPage();
        if (progress.failed && progress.failed()) {
            painter.end();
            return false;
        }
        const int i = sequence[n];
        try {
            const QSizeF page = document.pageSize(i);
            if (page.width() > 0 && page.height() > 0) {
                // A landscape page on portrait paper is turned. A page within half a point of
                // square is not, as turning would gain nothing.
                const bool turn = (page.width() > page.height()) != (area.width() > area.height()) &&
                                  std::abs(page.width() - page.height()) > 0.5;
                const QSizeF shown = turn ? page.transposed() : page;
                // On a 4960 x 7016 pixel area, A4 gets a scale of about 8.33, which is 600 dpi.
                // The image is then rendered at 300 dpi and stretched to the target by drawImage,
                // which limits its memory.
                const double scale = std::min(area.width() / shown.width(), area.height() / shown.height()); // px per pt
                const double dpi = std::min(72.0 * scale, maximumPrintResolution);
                QImage image = document.renderAtResolution(i, dpi);
                if (turn)
                    image = image.transformed(QTransform().rotate(90));
                if (grayscale)
                    image = image.convertToFormat(QImage::Format_Grayscale8);
                const QSizeF target = shown * scale;
                const QRectF rect(area.center() - QPointF(target.width() / 2, target.height() / 2), target);
                painter.drawImage(rect, image);
            }
        } catch (const pdf::PdfError&) {
            // a page that does not render leaves its sheet blank
        }
        // A page left blank counts as done too, so the count still reaches the sequence's length.
        if (progress.pageDone)
            progress.pageDone(int(n + 1));
    }
    painter.end();
    // Asked once more after the painter has ended, so a failure on the last page or while
    // finishing is reported too.
    return !(progress.failed && progress.failed());
}

// An empty request selects all pages in ascending order. Without progress callbacks the result is
// true whenever the call returns, so it is dropped; cancellation and a painter that cannot begin
// still throw.
void printPages(const pdf::RasterDocument& document, QPagedPaintDevice& device, std::stop_token cancel, bool grayscale)
{
    printPages(document, device, printSequence(document.pageCount(), {}, false), std::move(cancel), grayscale);
}

} // namespace zv::PDFPrinting
