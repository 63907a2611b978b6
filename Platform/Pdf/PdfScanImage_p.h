#pragma once
// Pages that show one scanned JPEG image and nothing else, as scanners and the booklet import
// write them, drawn straight from the image: the PDF renderer would hold a page-sized copy of the
// scaled image beside its own bitmap, and decode and scale far more slowly.
#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QSizeF>

#include <optional>

class QPDF;

namespace zv::pdf {

struct ScanImage {
    QByteArray jpeg; // the image's DCTDecode stream as stored: a JPEG file
    QSize pixels;    // /Width and /Height
    bool grey = false;
    // Where the image lies and what of the page it may cover, in unit coordinates of the displayed
    // page (0 … 1, y downwards); `shown` is the page clipped by the content's rectangular clips.
    QRectF placed;
    QRectF shown;
    QSizeF points; // the page's crop box within its media box
};

// The scan image of page `index` when the page's content does nothing but draw one upright,
// unmirrored 8-bit DeviceRGB or DeviceGray JPEG (through nested forms, `cm` and rectangular clips
// at most) on an unrotated page; none for every other page, and for anything qpdf cannot read.
std::optional<ScanImage> scanImage(QPDF& pdf, int index);

// `part` of the page drawn at `pixels` from its scan image: opaque RGB32 on white paper, or
// Grayscale8 when `grey`. An output pixel takes the image where its centre lies inside both the
// image and `shown`: bilinear where the image is enlarged, the mean of the pixels it covers where
// it is reduced, from a decoding at the smallest JPEG scale that is still at least as large. Each
// output pixel depends only on `pixels`, so a part equals the same rectangle of the whole. Null
// when the JPEG does not decode to its stated size.
QImage drawScanImage(const ScanImage& scan, QSize pixels, QRect part, bool grey);

} // namespace zv::pdf
