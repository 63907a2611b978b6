#include "Zervikon/PDF/PDFSupportError.h"

#include "Platform/Pdf/PdfError.h"

namespace zv {

QString PDFSupportError::description() const
{
    switch (case_) {
    case Case::pageUnavailable: return QStringLiteral("Pagina %1 bestaat niet.").arg(pageIndex_ + 1);
    case Case::invalidScan: return QStringLiteral("De scan ‘%1’ kan niet worden geopend.").arg(scanName_);
    case Case::invalidPDF: return QStringLiteral("Het PDF-bestand kan niet worden geopend.");
    case Case::imageUnavailable: return QStringLiteral("De PDF-pagina kan niet als afbeelding worden gelezen.");
    case Case::exportUnavailable: return QStringLiteral("De PDF-export kon niet worden gemaakt.");
    }
    return {};
}

PDFSupportError PDFSupportError::from(const pdf::PdfError& error)
{
    switch (error.kind()) {
    case pdf::PdfError::Kind::unreadable:
    case pdf::PdfError::Kind::locked: return invalidPDF();
    case pdf::PdfError::Kind::pageUnavailable: return pageUnavailable(error.pageIndex());
    case pdf::PdfError::Kind::imageUnavailable: return imageUnavailable();
    case pdf::PdfError::Kind::writeFailed: return exportUnavailable();
    }
    return invalidPDF();
}

const char* PDFSupportError::what() const noexcept { return what_.c_str(); }

} // namespace zv
