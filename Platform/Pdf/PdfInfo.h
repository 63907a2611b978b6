#pragma once
#include <QByteArray>

namespace zv::pdf {

// Number of pages of the PDF in `data`; 0 when the bytes do not open as a PDF.
int pageCount(const QByteArray& data);

} // namespace zv::pdf
