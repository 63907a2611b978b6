#pragma once
// Reading scan pages: rendering a PDF page to an image and recognising its text lines, with the
// page's own text layer standing in when the recogniser fails.
//
// Everything here blocks and may run on any thread; callers run it in background jobs, never on
// the UI thread. A stop requested on the token ends the work with CancellationError.
#include "Platform/Ocr/TextRecognition.h"
#include "Platform/Pdf/PdfDocument.h"
#include "Platform/Tasks/Cancellation.h"
#include "Zervikon/Model/ExamPaperField.h"
#include "Zervikon/PDF/PDFSupportError.h"
#include "Zervikon/Model/PDFTextBox.h"

#include <QImage>
#include <QList>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>
#include <stop_token>

namespace zv {

// The text of one page as read here; callers copy its parts into the page analysis.
struct PDFPageOCR {
    qint64 pageIndex = 0;
    QString text;             // the boxes' texts joined by line feeds
    QList<PDFTextBox> boxes;  // in the recogniser's order
    std::optional<ExamPaperHeader> examHeader;
    std::optional<double> scoreMarginLineX;
    bool textReadingIncomplete = false; // the recogniser failed and the page has no text layer
    friend bool operator==(const PDFPageOCR&, const PDFPageOCR&) = default;
};

namespace PDFSupport {

using ConfigureRequest = std::function<void(ocr::TextRequest&)>;

inline constexpr int defaultMaxDimension = 3000;

// The page's crop box rendered with its longer side `maxDimension` pixels (small pages are
// scaled up). Throws PDFSupportError::imageUnavailable.
QImage renderPage(const pdf::Page& page, int maxDimension = defaultMaxDimension);
// The pixel size `renderPage` gives the page. Throws PDFSupportError::imageUnavailable.
QSize renderedSize(const pdf::Page& page, int maxDimension = defaultMaxDimension);
// The same for a page of `points`; empty for an empty page.
QSize renderedSize(QSizeF points, int maxDimension = defaultMaxDimension);
// The rectangle `part` of what `renderPage` gives, rendered alone. Throws
// PDFSupportError::imageUnavailable, also for a part outside the page.
QImage renderPagePart(const pdf::Page& page, QRect part, int maxDimension = defaultMaxDimension);

// The page's text at 3000 pixels. Cancellation is checked before rendering and around each
// recognition attempt; recogniser failures are thrown (ocr::RecognitionError).
PDFPageOCR recognize(const pdf::Page& page, qint64 pageIndex, std::stop_token stop = {},
                     const ocr::TextRecognizer& recognizer = ocr::systemTextRecognizer());

// The same, also stopping a recognition in progress. A recogniser failure is logged and replaced
// by the page's text layer. Rendering failures are thrown.
PDFPageOCR recognizeCancellable(const pdf::Page& page, qint64 pageIndex, std::stop_token stop,
                                const ocr::TextRecognizer& recognizer = ocr::systemTextRecognizer());

// The recogniser's lines of `image`, with requests set up by `configure`; no conversion and no
// fallback. Throws ocr::RecognitionError or CancellationError.
QList<ocr::TextObservation> recognizeText(const QImage& image, const ConfigureRequest& configure,
                                          std::stop_token stop = {},
                                          const ocr::TextRecognizer& recognizer = ocr::systemTextRecognizer());
// The same, also stopping a recognition in progress.
QList<ocr::TextObservation> recognizeTextCancellable(
    const QImage& image, const ConfigureRequest& configure, std::stop_token stop,
    const ocr::TextRecognizer& recognizer = ocr::systemTextRecognizer());

// Steps of the operations above.

// Runs `request` on `image`; when that fails for another reason than cancellation, runs `retry`
// once on a copy of at most 2000 pixels drawn on white.
QList<ocr::TextObservation> performTextRecognition(const QImage& image, const ocr::TextRequest& request,
                                                   const ocr::TextRequest& retry, const std::stop_token& stop,
                                                   const ocr::TextRecognizer& recognizer);
// The copy the retry reads: longer side at most 2000 pixels, opaque, on white.
QImage reducedCopy(const QImage& image);
// Observations as a page result; `image` is the rendered page the margin line is found in.
PDFPageOCR pageOCR(const QList<ocr::TextObservation>& observations, qint64 pageIndex, const QImage& image);
// The page's text layer as boxes, one per non-empty line, clipped to the crop box.
QList<PDFTextBox> embeddedTextBoxes(const pdf::Page& page);

} // namespace PDFSupport
} // namespace zv
