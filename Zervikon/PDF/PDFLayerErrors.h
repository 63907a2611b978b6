#pragma once
#include "Platform/Pdf/PdfError.h"
#include "Zervikon/PDF/PDFSupportError.h"

namespace zv {

// The app's error for a failure of the PDF layer.
inline PDFSupportError toPDFSupportError(const pdf::PdfError& e)
{
    switch (e.kind()) {
    case pdf::PdfError::Kind::invalidPDF: return PDFSupportError::invalidPDF();
    case pdf::PdfError::Kind::pageUnavailable: return PDFSupportError::pageUnavailable(e.pageIndex());
    case pdf::PdfError::Kind::imageUnavailable: return PDFSupportError::imageUnavailable();
    case pdf::PdfError::Kind::writeFailed: break;
    }
    return PDFSupportError::exportUnavailable();
}

} // namespace zv
