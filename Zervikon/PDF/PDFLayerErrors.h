#pragma once
#include "Platform/Pdf/PdfError.h"
#include "Zervikon/PDF/PDFSupportError.h"

namespace zv {

// The app's error for a failure of the PDF layer.
inline PDFSupportError toPDFSupportError(const pdf::PdfRenderError& e)
{
    switch (e.kind()) {
    case pdf::PdfRenderError::Kind::invalidPDF: return PDFSupportError::invalidPDF();
    case pdf::PdfRenderError::Kind::pageUnavailable: return PDFSupportError::pageUnavailable(e.pageIndex());
    case pdf::PdfRenderError::Kind::imageUnavailable: return PDFSupportError::imageUnavailable();
    case pdf::PdfRenderError::Kind::writeFailed: break;
    }
    return PDFSupportError::exportUnavailable();
}

} // namespace zv
