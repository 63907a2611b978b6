/*
 * Renders PDF pages to images and turns them into text boxes in unit coordinates with a top-left
 * origin. A page goes through a grey render, on which the score-margin line is also found, then
 * through recognition with one retry on a reduced copy, and last through the conversion of the
 * observations. The cancellable variants also cancel a request that is running, and the one for
 * pages falls back on the PDF's embedded text. Calls share a lock that makes the heavy page
 * renders take turns.
 */
#include "Zervikon/PDF/PDFSupport.h"

#include "Platform/Log/Log.h"
#include "Zervikon/PDF/ScoreMargin.h"

#include <QColorSpace>
#include <QPainter>

#include <cmath>
#include <mutex>

namespace zv::PDFSupport {

namespace {

// Longest side, in pixels, of the copy used for the second attempt.
constexpr int retryMaxDimension = 2000;

const log::Logger& recognitionLog()
{
    static const log::Logger logger("herkenning");
    return logger;
}

QString joinedText(const QList<PDFTextBox>& boxes)
{
    QStringList texts;
    texts.reserve(boxes.size());
    for (const PDFTextBox& box : boxes)
        texts.append(box.text);
    return texts.join(u'\n');
}

int roundedAwayFromZero(double v)
{
    return int(std::lround(v));
}

// The fixed settings of the page operations are the request's defaults: accurate recognition
// with language correction in the default languages.
void configurePageRequest(ocr::TextRequest&) {}

// The check after perform discards a result that arrives once a stop was requested. When perform
// throws, that check is skipped, so the callers' handlers test the token themselves.
QList<ocr::TextObservation> attempt(const QImage& image, const ocr::TextRequest& request,
                                    const std::stop_token& stop, const ocr::TextRecognizer& recognizer)
{
    throwIfCancelled(stop);
    QList<ocr::TextObservation> observations = recognizer.perform(image, request);
    throwIfCancelled(stop);
    return observations;
}

} // namespace

// The longer side becomes maxDimension: A4 of 595.28 x 841.89 points at 2000 gives 1414 x 2000.
// The negated comparisons also reject NaN, and the lower bound of 1 keeps a very narrow page from
// losing its width. Unusable input gives an empty size, which the overload for a page turns into
// an exception.
QSize renderedSize(QSizeF points, int maxDimension)
{
    if (!(points.width() > 0) || !(points.height() > 0) || maxDimension <= 0)
        return {};
    const double scale = maxDimension / std::max(points.width(), points.height());
    return {std::max(1, roundedAwayFromZero(points.width() * scale)),
            std::max(1, roundedAwayFromZero(points.height() * scale))};
}

QSize renderedSize(const pdf::Page& page, int maxDimension)
{
    const QSize pixels = renderedSize(page.size(), maxDimension);
    if (pixels.isEmpty())
        throw PDFSupportError::imageUnavailable();
    return pixels;
}

QImage renderPage(const pdf::Page& page, int maxDimension)
{
    QImage image = page.render(renderedSize(page, maxDimension));
    if (image.isNull())
        throw PDFSupportError::imageUnavailable();
    return image;
}

// The pixel size is worked out for the whole page, not for the part, so maxDimension does not
// limit the part alone.
QImage renderPagePart(const pdf::Page& page, QRect part, int maxDimension)
{
    QImage image = page.render(renderedSize(page, maxDimension), part);
    if (image.isNull())
        throw PDFSupportError::imageUnavailable();
    return image;
}

QImage reducedCopy(const QImage& image)
{
    if (image.isNull())
        return {};
    // The factor is capped at 1, so a small image is not enlarged: 3000 x 4000 becomes 1500 x
    // 2000, while 800 x 600 keeps its size.
    const double factor = std::min(double(retryMaxDimension) / std::max(image.width(), image.height()), 1.0);
    const QSize size(std::max(roundedAwayFromZero(factor * image.width()), 1),
                     std::max(roundedAwayFromZero(factor * image.height()), 1));
    QImage copy(size, QImage::Format_RGB32);
    if (copy.isNull())
        return {};
    copy.setColorSpace(QColorSpace::SRgb);
    // A new QImage holds uninitialised memory, and transparent parts of the source must end up on
    // white.
    copy.fill(Qt::white);
    // The resolution shrinks with the pixels, so the copy keeps the physical size of the original.
    copy.setDotsPerMeterX(roundedAwayFromZero(image.dotsPerMeterX() * factor));
    copy.setDotsPerMeterY(roundedAwayFromZero(image.dotsPerMeterY() * factor));
    QPainter painter(&copy);
    if (!painter.isActive())
        return {};
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(QPoint(0, 0), size), image);
    painter.end();
    return copy;
}

// Makes at most two attempts, the second with its own request on a reduced copy. Boxes are read as
// fractions of the image, so those from the copy need no scaling back. An error from the second
// attempt goes to the caller.
QList<ocr::TextObservation> performTextRecognition(const QImage& image, const ocr::TextRequest& request,
                                                   const ocr::TextRequest& retry, const std::stop_token& stop,
                                                   const ocr::TextRecognizer& recognizer)
{
    try {
        return attempt(image, request, stop, recognizer);
    } catch (const CancellationError&) {
        throw;
    } catch (const ocr::RecognitionError&) {
        // A recognition error may come from the cancelling itself; it must then surface as a
        // cancellation and not start the retry.
        throwIfCancelled(stop);
        const QImage copy = reducedCopy(image);
        if (copy.isNull())
            throw;
        return attempt(copy, retry, stop, recognizer);
    }
}

namespace {

PDFPageOCR pageOCR(const QList<ocr::TextObservation>& observations, qint64 pageIndex, double scoreMarginLineX)
{
    PDFPageOCR result;
    result.pageIndex = pageIndex;
    for (const ocr::TextObservation& observation : observations) {
        if (observation.candidates.isEmpty())
            continue;
        const ocr::TextCandidate& best = observation.candidates.first();
        const QRectF& b = observation.boundingBox;
        // Observations have their origin at the bottom left, so the box is flipped: y 0.7 with
        // height 0.1 becomes a top edge at 0.2.
        result.boxes.append({best.string, best.confidence, QRectF(b.x(), 1 - (b.y() + b.height()), b.width(), b.height())});
    }
    result.text = joinedText(result.boxes);
    result.scoreMarginLineX = scoreMarginLineX;
    return result;
}

// The page's render in grey for text recognition, with its score-margin line found on it.
QImage greyRender(const pdf::Page& page, double& scoreMarginLineX)
{
    const QSize pixels = renderedSize(page, defaultMaxDimension);
    // A page drawn from its scan holds the image and the grey render, nothing page-sized besides.
    // While Poppler draws a page this large it holds its bitmap and, for a scan, a page-sized copy
    // of the image; the page readers spend most of their time recognising, so those renders take
    // turns.
    static std::mutex pageRenders;
    // Constructed unlocked, so that scan images skip the queue. If the render throws, the
    // destructor releases the lock.
    std::unique_lock<std::mutex> oneAtATime(pageRenders, std::defer_lock);
    if (!page.isScanImage())
        oneAtATime.lock();
    const QImage grey = page.renderGrey(pixels);
    // Released before the margin search, so that another page can render meanwhile.
    if (oneAtATime.owns_lock())
        oneAtATime.unlock();
    if (grey.isNull())
        throw PDFSupportError::imageUnavailable();
    scoreMarginLineX = ScoreMargin::lineX(grey);
    return grey;
}

} // namespace

PDFPageOCR pageOCR(const QList<ocr::TextObservation>& observations, qint64 pageIndex, const QImage& image)
{
    return pageOCR(observations, pageIndex, ScoreMargin::lineX(image));
}

// The bounds are used without a flip, unlike those of recognised text. They are clipped to the
// page: a line at x 0.9 with width 0.2 keeps width 0.1, and one wholly outside is dropped. The
// confidence is fixed at 1, as nothing was recognised.
QList<PDFTextBox> embeddedTextBoxes(const pdf::Page& page)
{
    QList<PDFTextBox> boxes;
    const QRectF unitPage(0, 0, 1, 1);
    for (const pdf::TextLine& line : page.textLines()) {
        const QString text = line.text().trimmed();
        if (text.isEmpty())
            continue;
        const QRectF clipped = line.bounds.intersected(unitPage);
        if (clipped.isEmpty())
            continue;
        boxes.append({text, 1.0f, clipped});
    }
    return boxes;
}

// A stop takes effect between the steps, not during a running recognition. When both attempts
// fail, the recognition error reaches the caller.
PDFPageOCR recognize(const pdf::Page& page, qint64 pageIndex, std::stop_token stop,
                     const ocr::TextRecognizer& recognizer)
{
    throwIfCancelled(stop);
    double lineX = 0;
    const QImage image = greyRender(page, lineX);
    ocr::TextRequest request, retry;
    configurePageRequest(request);
    configurePageRequest(retry);
    return pageOCR(performTextRecognition(image, request, retry, stop, recognizer), pageIndex, lineX);
}

PDFPageOCR recognizeCancellable(const pdf::Page& page, qint64 pageIndex, std::stop_token stop,
                                const ocr::TextRecognizer& recognizer)
{
    throwIfCancelled(stop);
    double lineX = 0;
    // Outside the try block: a page that cannot be rendered throws and does not get the
    // embedded-text fallback.
    const QImage image = greyRender(page, lineX);
    ocr::TextRequest request, retry;
    configurePageRequest(request);
    configurePageRequest(retry);
    QList<ocr::TextObservation> observations;
    try {
        // The callback runs on the thread that requests the stop, or at once if that has already
        // happened. It refers to both requests, so they are declared before it and outlive it;
        // leaving the try block unregisters it.
        const std::stop_callback cancelRequests(stop, [&] {
            request.cancel();
            retry.cancel();
        });
        observations = performTextRecognition(image, request, retry, stop, recognizer);
    } catch (const CancellationError&) {
        throw;
    } catch (const ocr::RecognitionError& error) {
        throwIfCancelled(stop);
        recognitionLog().write(log::Level::notice,
                               u"Volledige OCR niet beschikbaar op pagina %1: %2 %3",
                               {log::pub(pageIndex + 1), log::priv(error.domain()), log::pub(error.code())});
        // The margin line came from the render, so it stays valid without recognition. The reading
        // is marked incomplete when the page has no usable embedded text either.
        PDFPageOCR fallback;
        fallback.pageIndex = pageIndex;
        fallback.boxes = embeddedTextBoxes(page);
        fallback.text = joinedText(fallback.boxes);
        fallback.scoreMarginLineX = lineX;
        fallback.textReadingIncomplete = fallback.boxes.isEmpty();
        return fallback;
    }
    return pageOCR(observations, pageIndex, lineX);
}

QList<ocr::TextObservation> recognizeText(const QImage& image, const ConfigureRequest& configure,
                                          std::stop_token stop, const ocr::TextRecognizer& recognizer)
{
    // The configuration is applied to both requests, so the retry runs with the same settings; an
    // empty function leaves the defaults.
    ocr::TextRequest request, retry;
    if (configure) {
        configure(request);
        configure(retry);
    }
    return performTextRecognition(image, request, retry, stop, recognizer);
}

QList<ocr::TextObservation> recognizeTextCancellable(const QImage& image, const ConfigureRequest& configure,
                                                     std::stop_token stop, const ocr::TextRecognizer& recognizer)
{
    ocr::TextRequest request, retry;
    if (configure) {
        configure(request);
        configure(retry);
    }
    // Declared after the requests, so it is destroyed first and cannot reach them once they are
    // gone.
    const std::stop_callback cancelRequests(stop, [&] {
        request.cancel();
        retry.cancel();
    });
    return performTextRecognition(image, request, retry, stop, recognizer);
}

} // namespace zv::PDFSupport
