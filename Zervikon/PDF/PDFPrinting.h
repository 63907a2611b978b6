#pragma once
// Printing a finished PDF: the job's paper and orientation, and the pages drawn onto a paged device
// (a printer, or a PDF file in tests). The print panel itself is in NativePDFPrinter (widgets).
#include "Platform/Pdf/PdfRaster.h"
#include "Platform/Tasks/Cancellation.h"

#include <QByteArray>
#include <QPageLayout>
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

// Draws every page onto the device: scaled to fit its printable area, centred, and turned a quarter
// when its orientation differs from the paper's; in grey values when `grayscale` is set. One page image
// in memory at a time.
void printPages(const pdf::RasterDocument& document, QPagedPaintDevice& device, std::stop_token cancel = {},
                bool grayscale = false);

} // namespace zv::PDFPrinting
