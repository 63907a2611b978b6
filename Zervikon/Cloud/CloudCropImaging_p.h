#pragma once
// The image primitives of request preparation: a page rendered to a bitmap of at most 1,600 pixels
// on its longer side, a crop cut out of it rounded inward to whole pixels, barcode detection, and
// PNG files that carry only their pixels (IHDR, PLTE, IDAT and IEND). Every failure is
// PreparationError(unavailableImage). Pure; may run on any thread. Text recognition is
// recognizeText() in CloudRequestPreparation.h.
#include "Zervikon/Cloud/CloudPreparationError.h"

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QSizeF>

namespace zv::pdf {
class Page;
}

namespace zv::CloudAssessmentPayload {

// A page bitmap (opaque RGB, rows top down) and the page size in points after its rotation.
struct RenderedPage {
    QImage bitmap;
    QSizeF pointSize;
};

// The longer side of a page bitmap, and the most a small page is enlarged.
inline constexpr double renderedLongerSide = 1600;
inline constexpr double maximumRenderScale = 3;

// The pixel size a page of `points` renders at; fails for a size that is not finite and positive.
QSize renderedPixelSize(QSizeF points);
RenderedPage render(const pdf::Page& page);

// A finite rectangle of positive width and height inside (0, 0, 1, 1), edges included.
bool isUnitRect(const QRectF& rect);

struct CutBitmap {
    QImage bitmap;
    // The crop rounded inward to whole pixels, in unit coordinates; inside the requested crop.
    QRectF crop;
};
// The whole-page crop gives the bitmap itself, without copying.
CutBitmap cut(const QImage& bitmap, const QRectF& crop);

// Whether the bitmap shows any barcode; a detector failure counts as one.
bool containsBarcode(const QImage& bitmap);

// zlib levels of the PNG encoder. Level 9 costs a scanned crop about 1.3 s, more than reading its
// text twice, for some 9 % fewer bytes than level 6; preparation uses it only where a limit is
// at stake.
inline constexpr int fastPNGCompression = 6;
inline constexpr int maximumPNGCompression = 9;

// The bitmap as a PNG without ancillary chunks.
QByteArray encodePNG(const QImage& bitmap, int compression = maximumPNGCompression);
// A PNG written again at maximum compression, without ancillary chunks.
QByteArray recompressPNG(const QByteArray& png);
// The PNG with only its IHDR, PLTE, IDAT and IEND chunks, copied byte for byte; fails on a missing
// signature, a chunk running past the end or data that does not end with an IEND chunk.
QByteArray stripPNGMetadata(const QByteArray& png);

} // namespace zv::CloudAssessmentPayload
