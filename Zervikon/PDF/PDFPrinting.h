#pragma once
// Printing a finished PDF: the job's paper and orientation, and the pages drawn onto a paged device
// (a printer, or a PDF file in tests). The print panel itself is in NativePDFPrinter (widgets).
#include "Platform/Pdf/PdfRaster.h"
#include "Platform/Tasks/Cancellation.h"

#include <QByteArray>
#include <QList>
#include <QPageLayout>
#include <QPageRanges>
#include <functional>
#include <memory>
#include <stop_token>

class QPagedPaintDevice;

namespace zv::PDFPrinting {

// The page layout of one print job, made from a copy of the shared settings: landscape A3 of
// 1190.55 x 841.89 points for the overprint, else portrait A4 of 595.28 x 841.89 points.
QPageLayout jobLayout(const QPageLayout& shared, bool a3);

// The PDF opened for printing. Throws PDFSupportError::invalidPDF when the bytes are no PDF or the
// document has no page.
std::unique_ptr<pdf::RasterDocument> openForPrinting(const QByteArray& pdf);

// What the print panel asked of a job with `pageCount` pages.
struct PrintRequest {
    QPageRanges ranges; // page numbers from 1; empty: every page
    bool lastPageFirst = false;
    int copies = 1;
    bool collate = true;
};

// The page indices of the job in the order they are printed: the pages asked for (numbers beyond
// the document dropped), last first when asked, and with `withCopies` every copy of them, whole
// copies one after another when collated, else each page its number of times.
QList<int> printSequence(int pageCount, const PrintRequest& request, bool withCopies);

// Told while pages are drawn: `failed` before each page (true stops the job, as a write that failed
// does), `pageDone` with the number of pages drawn so far.
struct PrintProgress {
    std::function<bool()> failed;
    std::function<void(int done)> pageDone;
};

// Draws the pages of `sequence`, in its order, onto the device: scaled to fit its printable area,
// centred, and turned a quarter when its orientation differs from the paper's; in grey values when
// `grayscale` is set. One page image in memory at a time. Throws CancellationError once `cancel` is
// requested; returns false when `progress.failed` stopped it.
bool printPages(const pdf::RasterDocument& document, QPagedPaintDevice& device, const QList<int>& sequence,
                std::stop_token cancel, bool grayscale, const PrintProgress& progress = {});
// Every page, in order.
void printPages(const pdf::RasterDocument& document, QPagedPaintDevice& device, std::stop_token cancel = {},
                bool grayscale = false);

} // namespace zv::PDFPrinting
