/*
 * Gives ZXing an 8-bit grey view of the image and reduces its answer to whether at least one
 * symbol was reported.
 */
#include "Platform/Barcode/BarcodeDetection.h"

#include <ReadBarcode.h>

namespace zv::barcode {

bool containsAnyBarcode(const QImage& image)
{
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return true;
    try {
        const QImage grey = image.format() == QImage::Format_Grayscale8 ? image
                                                                        : image.convertToFormat(QImage::Format_Grayscale8);
        if (grey.isNull())
            return true;
        // The view only points into grey, which must outlive the read. QImage pads its rows, so
        // the stride is passed too: a width of 5 takes 8 bytes.
        const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                                    int(grey.bytesPerLine()));
        ZXing::DecodeHints hints;
        hints.setFormats(ZXing::BarcodeFormat::Any);
        hints.setTryHarder(true);
        hints.setTryRotate(true);
        hints.setTryDownscale(true);
        // A symbol that is found but does not decode is still a barcode.
        hints.setReturnErrors(true);
        // One symbol settles the question.
        hints.setMaxNumberOfSymbols(1);
        return !ZXing::ReadBarcodes(view, hints).empty();
    } catch (...) {
        return true;
    }
}

} // namespace zv::barcode
