#include "Platform/Pdf/PdfInfo.h"

#include <poppler-qt6.h>

namespace zv::pdf {

int pageCount(const QByteArray& data)
{
    if (data.isEmpty())
        return 0;
    std::unique_ptr<Poppler::Document> doc = Poppler::Document::loadFromData(data);
    if (!doc)
        return 0;
    return doc->numPages();
}

} // namespace zv::pdf
