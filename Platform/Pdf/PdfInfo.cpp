#include "Platform/Pdf/PdfInfo.h"

#include "Platform/Pdf/PdfDocument.h"

namespace zv::pdf {

int pageCount(const QByteArray& data)
{
    return Document::open(data).pageCount();
}

} // namespace zv::pdf
