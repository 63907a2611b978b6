#include "Platform/Pdf/PdfInfo.h"

// qpdf 11: use std::shared_ptr throughout, without the PointerHolder compatibility layer.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include "Platform/Pdf/QpdfSupport_p.h"

namespace zv::pdf {

int pageCount(const QByteArray& data)
{
    if (data.isEmpty())
        return 0;
    // qpdf reads straight from the shared buffer (no copy), and only the page tree is walked.
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processMemoryFile("scan", data.constData(), size_t(data.size()));
        checkStructure(pdf);
        return int(QPDFPageDocumentHelper(pdf).getAllPages().size());
    } catch (const std::exception&) {
        return 0;
    }
}

} // namespace zv::pdf
