// The small image steps of the question recognition: cut-outs, reduced copies, grey grids for ink
// measurements and the text of an image as boxes.
#include "Zervikon/Recognition/LocalQuestionRecognition.h"

#include "Zervikon/PDF/PDFSupport.h"

#include <QPainter>

#include <cmath>
#include <cstring>

namespace zv::LocalQuestionRecognition {

namespace {

// `image` on white when it has transparent parts, else itself.
QImage opaqueImage(const QImage& image)
{
    // An image without an alpha channel comes back unpainted. A null result means that the copy
    // could not be made.
    if (!image.hasAlphaChannel())
        return image;
    QImage paper(image.size(), QImage::Format_RGB32);
    if (paper.isNull())
        return {};
    // A new QImage holds undefined pixels, so it must be filled before the picture is drawn over
    // it.
    paper.fill(Qt::white);
    QPainter painter(&paper);
    if (!painter.isActive())
        return {};
    painter.drawImage(0, 0, image);
    painter.end();
    return paper;
}

// A second or third reading counts when it scores at most this much below the best one.
constexpr float alternativeSpread = 0.12f;

} // namespace

// `unit` is in fractions of the image. Edges are rounded outwards to whole pixels, and the
// returned bounds describe the pixels really cut: at width 1000, 0.1234 to 0.2567 becomes 123 to
// 257, so the bounds start at 0.123 with width 0.134. Callers must map positions back through
// these bounds, not through `unit`.
std::optional<Crop> crop(const QImage& image, const QRectF& unit)
{
    if (image.isNull())
        return std::nullopt;
    const double w = image.width(), h = image.height();
    const double left = std::floor(unit.left() * w), top = std::floor(unit.top() * h);
    const double right = std::ceil(unit.right() * w), bottom = std::ceil(unit.bottom() * h);
    // Must come before the conversions to int, which are undefined for NaN and infinity.
    if (!std::isfinite(left) || !std::isfinite(top) || !std::isfinite(right) || !std::isfinite(bottom))
        return std::nullopt;
    const double x0 = std::max(left, 0.0), y0 = std::max(top, 0.0);
    const double x1 = std::min(right, w), y1 = std::min(bottom, h);
    // A rectangle wholly outside the image is empty after clamping and ends here.
    if (!(x1 > x0) || !(y1 > y0))
        return std::nullopt;
    const QRect pixels(int(x0), int(y0), int(x1 - x0), int(y1 - y0));
    QImage cut = image.copy(pixels);
    if (cut.isNull())
        return std::nullopt;
    return Crop{std::move(cut), QRectF(x0 / w, y0 / h, (x1 - x0) / w, (y1 - y0) / h)};
}

// Only reduces: an image that already fits is returned as it is, with its format and any
// transparency. A 4000 by 3000 image with limit 1000 becomes 1000 by 750, opaque RGB32.
QImage scaled(const QImage& image, int maxDimension)
{
    if (image.isNull())
        return {};
    const int longer = std::max(image.width(), image.height());
    if (maxDimension >= longer)
        return image;
    const double factor = double(maxDimension) / longer;
    // Keeps a very thin image at least one pixel wide after truncation.
    const int width = std::max(1, int(factor * image.width()));
    const int height = std::max(1, int(factor * image.height()));
    const QImage source = opaqueImage(image);
    if (source.isNull())
        return {};
    QImage copy = source.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (copy.isNull())
        return {};
    if (copy.format() != QImage::Format_RGB32)
        copy = copy.convertToFormat(QImage::Format_RGB32);
    return copy;
}

// Gives width * height values row by row without padding, 0 for black and 255 for white. The
// aspect ratio is not kept, so a cell may cover a differently shaped piece of the image.
// Transparent parts are put on white first, or they could measure as ink.
std::optional<std::vector<std::uint8_t>> grayscale(const QImage& image, int width, int height)
{
    if (image.isNull() || width <= 0 || height <= 0)
        return std::nullopt;
    const QImage source = opaqueImage(image);
    if (source.isNull())
        return std::nullopt;
    QImage grid = source.size() == QSize(width, height)
                      ? source
                      : source.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    grid = grid.convertToFormat(QImage::Format_Grayscale8);
    // The copy below relies on exactly this size.
    if (grid.isNull() || grid.width() != width || grid.height() != height)
        return std::nullopt;
    std::vector<std::uint8_t> values(size_t(width) * size_t(height));
    // QImage pads its rows: copy them one by one.
    for (int y = 0; y < height; ++y)
        std::memcpy(values.data() + size_t(y) * size_t(width), grid.constScanLine(y), size_t(width));
    return values;
}

// `point` is in fractions of the image. At its edge the crop shrinks, and the smaller piece is
// stretched over the same grid.
bool hasInk(QPointF point, const QImage& image)
{
    const auto cut = crop(image, QRectF(point.x() - 0.025, point.y() - 0.016, 0.05, 0.032));
    if (!cut)
        return false;
    // With a fixed grid the ink limit is independent of resolution: at least 14 of the 1296 cells
    // must be dark.
    const auto grid = grayscale(cut->image, 36, 36);
    if (!grid)
        return false;
    const auto dark = std::count_if(grid->begin(), grid->end(), [](std::uint8_t v) { return v <= 162; });
    return dark > 13;
}

QList<PDFTextBox> readText(const QImage& image, bool languageCorrection, bool includeAlternatives, std::stop_token stop,
                           const ocr::TextRecognizer& recognizer)
{
    const QList<ocr::TextObservation> observations = PDFSupport::recognizeTextCancellable(
        image, [languageCorrection](ocr::TextRequest& request) { request.usesLanguageCorrection = languageCorrection; },
        stop, recognizer);
    QList<PDFTextBox> boxes;
    const qsizetype readings = includeAlternatives ? 3 : 1;
    for (const ocr::TextObservation& observation : observations) {
        if (observation.candidates.isEmpty())
            continue;
        const QRectF& b = observation.boundingBox;
        // The recogniser measures y from the bottom and the page from the top: a box at y 0.70
        // with height 0.05 gets its top at 1 - 0.75 = 0.25.
        const QRectF bounds(b.x(), 1 - (b.y() + b.height()), b.width(), b.height());
        // Relies on the candidates being ordered with the best one first.
        const float best = observation.candidates.first().confidence;
        for (qsizetype i = 0; i < std::min(readings, observation.candidates.size()); ++i) {
            const ocr::TextCandidate& candidate = observation.candidates[i];
            // With a best score of 0.90 an alternative at 0.80 is kept and one at 0.75 is dropped.
            // Alternatives become boxes of their own with the same bounds, so a caller must expect
            // several texts in one place.
            if (i > 0 && candidate.confidence < best - alternativeSpread)
                continue;
            boxes.append({candidate.string, candidate.confidence, bounds});
        }
    }
    return boxes;
}

} // namespace zv::LocalQuestionRecognition
