/*
 * Renders PDF pages, cuts crops out of the bitmaps, reads text and barcodes from them and writes
 * them as PNG data. The steps hand plain QImage values along and share no state; encodePNG
 * finishes through stripPNGMetadata, so what it returns has passed the chunk checks there. Null
 * bitmaps are refused on entry through imageUnavailable. A cancelled text recognition is the
 * exception to that single error: it leaves as CancellationError.
 */
#include "Zervikon/Cloud/CloudCropImaging_p.h"

#include "Platform/Barcode/BarcodeDetection.h"
#include "Platform/Ocr/TextRecognition.h"
#include "Platform/Pdf/PdfDocument.h"
#include "Zervikon/Cloud/CloudRequestPreparation.h"

#include <QBuffer>
#include <QImageWriter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stop_token>

namespace zv::CloudAssessmentPayload {

namespace {

[[noreturn]] void imageUnavailable() { throw PreparationError(PreparationError::Case::unavailableImage); }

constexpr char pngSignature[] = "\x89PNG\r\n\x1a\n";

// PNG stores chunk lengths with the highest byte first. Reading through unsigned char keeps bytes
// from 0x80 up from turning negative before the shifts.
quint32 bigEndian32(const char* p)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return quint32(u[0]) << 24 | quint32(u[1]) << 16 | quint32(u[2]) << 8 | quint32(u[3]);
}

bool isCriticalKept(const char* type)
{
    return std::memcmp(type, "IHDR", 4) == 0 || std::memcmp(type, "PLTE", 4) == 0 || std::memcmp(type, "IDAT", 4) == 0
           || std::memcmp(type, "IEND", 4) == 0;
}

} // namespace

QSize renderedPixelSize(QSizeF points)
{
    const double w = points.width(), h = points.height();
    // The negated comparisons refuse zero and negative sides, which would break the division
    // below.
    if (!std::isfinite(w) || !std::isfinite(h) || !(w > 0) || !(h > 0))
        imageUnavailable();
    // A page of 595 by 842 points scales by 1600 / 842 = 1.90 to 1131 by 1600 pixels. One of 100
    // by 200 would scale by 8, is held at 3 and gives 300 by 600. The lower limit of one pixel
    // below matters for thin pages: 1 by 5000 points would round to a width of 0.
    const double scale = std::min(renderedLongerSide / std::max(w, h), maximumRenderScale);
    // std::round rounds halves away from zero.
    const double pw = std::max(1.0, std::round(w * scale)), ph = std::max(1.0, std::round(h * scale));
    if (pw > 1e5 || ph > 1e5)
        imageUnavailable();
    return QSize(int(pw), int(ph));
}

RenderedPage render(const pdf::Page& page)
{
    const QSizeF points = page.size();
    const QSize pixels = renderedPixelSize(points);
    QImage bitmap = page.render(pixels);
    if (bitmap.isNull() || bitmap.size() != pixels)
        imageUnavailable();
    if (bitmap.format() != QImage::Format_RGB32)
        bitmap = bitmap.convertToFormat(QImage::Format_RGB32);
    // The conversion gives a null image when it can't allocate, so the check is repeated.
    if (bitmap.isNull())
        imageUnavailable();
    return {std::move(bitmap), points};
}

bool isUnitRect(const QRectF& r)
{
    const double x = r.x(), y = r.y(), w = r.width(), h = r.height();
    return std::isfinite(x) && std::isfinite(y) && std::isfinite(w) && std::isfinite(h) && w > 0 && h > 0 && x >= 0
           && y >= 0 && x + w <= 1 && y + h <= 1;
}

CutBitmap cut(const QImage& bitmap, const QRectF& crop)
{
    if (!isUnitRect(crop) || bitmap.isNull())
        imageUnavailable();
    if (crop == QRectF(0, 0, 1, 1))
        return {bitmap, crop};
    const double W = bitmap.width(), H = bitmap.height();
    // Near edges round up and far edges down, so no pixel outside the crop gets in. At 1000 pixels
    // wide, a crop from 0.1005 to 0.5005 gives left 101 and width 500 - 101 = 399, reported as
    // 0.101 and 0.399.
    const double left = std::ceil(crop.left() * W), top = std::ceil(crop.top() * H);
    const double width = std::floor(crop.right() * W) - left, height = std::floor(crop.bottom() * H) - top;
    // A crop that holds no whole pixel ends here: from 10.2 to 10.8 pixels, left is 11 and the
    // width -1.
    if (!(width > 0) || !(height > 0))
        imageUnavailable();
    QImage piece = bitmap.copy(int(left), int(top), int(width), int(height));
    if (piece.isNull())
        imageUnavailable();
    return {std::move(piece), QRectF(left / W, top / H, width / W, height / H)};
}

QList<PDFTextBox> recognizeText(const QImage& bitmap, std::stop_token stop)
{
    if (bitmap.isNull())
        imageUnavailable();
    ocr::TextRequest request;
    request.usesLanguageCorrection = false;
    // Runs at once if the stop was already requested. Declared after the request, it is destroyed
    // first, and its destructor waits for a callback running on another thread, so cancel() never
    // reaches a dead request.
    const std::stop_callback cancelRecognition(stop, [&request] { request.cancel(); });
    QList<ocr::TextObservation> observations;
    try {
        observations = ocr::systemTextRecognizer().perform(bitmap, request);
    } catch (const CancellationError&) {
        throw;
    } catch (...) {
        // Recognition that breaks off with some other error after a stop request still counts as
        // cancelled, not as an unavailable image.
        if (stop.stop_requested())
            throw CancellationError();
        imageUnavailable();
    }
    QList<PDFTextBox> lines;
    for (const ocr::TextObservation& o : observations) {
        const QRectF& box = o.boundingBox;
        // Flips y from a bottom origin to a top origin: a box at 0.7 with height 0.1 starts at 1 -
        // 0.8 = 0.2.
        const QRectF bounds(box.left(), 1 - (box.top() + box.height()), box.width(), box.height());
        // Up to two readings of a box go out with identical bounds; CloudLinkGeometry relies on
        // that equality to group them into one line.
        for (qsizetype i = 0; i < std::min<qsizetype>(2, o.candidates.size()); ++i)
            lines.append(PDFTextBox{o.candidates[i].string, o.candidates[i].confidence, bounds});
    }
    return lines;
}

bool containsBarcode(const QImage& bitmap)
{
    if (bitmap.isNull())
        imageUnavailable();
    return barcode::containsAnyBarcode(bitmap);
}

QByteArray encodePNG(const QImage& bitmap, int compression)
{
    if (bitmap.isNull())
        imageUnavailable();
    QByteArray written;
    QBuffer buffer(&written);
    if (!buffer.open(QIODevice::WriteOnly))
        imageUnavailable();
    QImageWriter writer(&buffer, "png");
    // Qt's PNG writer takes the zlib level as a quality: level = (100 - quality) * 9 / 91.
    const int level = std::clamp(compression, 0, 9);
    // Rounding up makes Qt's integer division land on the wanted level. Level 6 gives 60.67, so 61
    // and quality 39, and 61 * 9 / 91 is 6 again; with 60 it would be 5.
    writer.setQuality(100 - int(std::ceil(91.0 * level / 9)));
    if (!writer.write(bitmap))
        imageUnavailable();
    buffer.close();
    return stripPNGMetadata(written);
}

QByteArray recompressPNG(const QByteArray& png)
{
    QImage image;
    if (!image.loadFromData(png, "PNG"))
        imageUnavailable();
    return encodePNG(image, maximumPNGCompression);
}

QByteArray stripPNGMetadata(const QByteArray& png)
{
    const qsizetype n = png.size();
    if (n < 8 || std::memcmp(png.constData(), pngSignature, 8) != 0)
        imageUnavailable();
    QByteArray out;
    out.reserve(n);
    out.append(png.constData(), 8);
    qsizetype p = 8;
    for (;;) {
        // The smallest chunk has 12 bytes: length, type and checksum of 4 each. Data that runs out
        // without a final IEND also fails here, with 0 bytes left.
        if (n - p < 12)
            imageUnavailable();
        const quint32 length = bigEndian32(png.constData() + p);
        // Checked in 64 bits before `end` is computed, so an oversized length can't overflow it or
        // lead to a read past the data.
        if (qint64(length) > qint64(n - p - 12))
            imageUnavailable();
        const qsizetype end = p + 12 + qsizetype(length);
        const char* type = png.constData() + p + 4;
        if (isCriticalKept(type))
            out.append(png.constData() + p, end - p);
        // IEND finishes only at the very last byte. Bytes behind it are read as further chunks and
        // have to pass the same checks.
        if (std::memcmp(type, "IEND", 4) == 0 && end == n)
            return out;
        p = end;
    }
}

} // namespace zv::CloudAssessmentPayload
