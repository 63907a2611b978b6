#pragma once
#include <QByteArray>
#include <QList>
#include <QRectF>

namespace zv::pdf {

// The word boxes of one page's text layer in reading order, at most `limit` of them, in unit
// page coordinates (origin top-left of the crop box as shown, rotation applied, y downwards).
// Empty when the PDF does not open, is locked, the page does not exist or has no text.
QList<QRectF> pageWordBoxes(const QByteArray& data, int pageIndex, int limit);

} // namespace zv::pdf
