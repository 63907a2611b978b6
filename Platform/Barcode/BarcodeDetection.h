#pragma once
// Barcode detection in images with ZXing-cpp: every symbology it reads, one- and two-dimensional,
// searched hard and in every orientation. Pure; may run on any thread.
#include <QImage>

namespace zv::barcode {

// Whether the image shows any barcode, whatever its symbology, payload or whether it decodes. A
// failure of the detector counts as a barcode (fails closed), as does an image it cannot read.
bool containsAnyBarcode(const QImage& image);

} // namespace zv::barcode
