/*
 * Words PDF errors in Dutch and turns failures of the PDF layer into them. The constructor runs
 * description() once and keeps the result as UTF-8 for what(), while callers of description() get
 * the text built afresh from the same fields.
 */
#include "Zervikon/PDF/PDFSupportError.h"

#include "Platform/Pdf/PdfError.h"
#include "Platform/Text/ShownText.h"

namespace zv {

namespace {

// What follows the description of a document that opens only with a password.
QString passwordAdvice()
{
    // The leading space matters: this text is appended straight after the full stop of the
    // description.
    return QStringLiteral(" Het bestand is beveiligd met een wachtwoord. Importeer een kopie zonder wachtwoord, "
                          "bijvoorbeeld door het met het wachtwoord te openen en af te drukken naar een nieuwe pdf.");
}

} // namespace

// Runs inside the constructor to initialise what_, so it may read only fields declared before
// what_; one declared later would not be initialised yet.
QString PDFSupportError::description() const
{
    const QString advice = needsPassword_ ? passwordAdvice() : QString();
    switch (case_) {
    // The stored index is 0-based and the reader counts from 1, so index 0 gives “Pagina 1”.
    case Case::pageUnavailable: return QStringLiteral("Pagina %1 bestaat niet.").arg(pageIndex_ + 1);
    case Case::invalidScan: {
        const QString scan = text::shownName(scanName_);
        switch (scanReason_) {
        // Leaves only the inner switch, so a scan without a reason gets the general sentence below
        // it.
        case ScanReason::none: break;
        case ScanReason::notPDF:
            return QStringLiteral("De scan “%1” kan niet worden geopend, omdat het geen pdf-bestand is. Importeer de scans "
                                  "als pdf-bestand.")
                .arg(scan);
        case ScanReason::damaged:
            return QStringLiteral("De scan “%1” kan niet worden geopend, omdat het pdf-bestand beschadigd is of geen "
                                  "pagina’s heeft. Scan het werk opnieuw of sla het opnieuw op als pdf.")
                .arg(scan);
        case ScanReason::password:
            return QStringLiteral("De scan “%1” kan niet worden geopend.").arg(scan) + advice;
        }
        return QStringLiteral("De scan ‘%1’ kan niet worden geopend.").arg(scan) + advice;
    }
    case Case::invalidPDF: return QStringLiteral("Het PDF-bestand kan niet worden geopend.") + advice;
    case Case::imageUnavailable: return QStringLiteral("De PDF-pagina kan niet als afbeelding worden gelezen.");
    case Case::exportUnavailable: return QStringLiteral("De PDF-export kon niet worden gemaakt.");
    }
    return {};
}

PDFSupportError PDFSupportError::from(const pdf::PdfError& error)
{
    switch (error.kind()) {
    case pdf::PdfError::Kind::unreadable:
    // The result has needsPassword() false, so its description carries no password advice.
    case pdf::PdfError::Kind::locked: return invalidPDF();
    case pdf::PdfError::Kind::pageUnavailable: return pageUnavailable(error.pageIndex());
    case pdf::PdfError::Kind::imageUnavailable: return imageUnavailable();
    case pdf::PdfError::Kind::writeFailed: return exportUnavailable();
    }
    return invalidPDF();
}

// The pointer refers to what_ and is valid only while this error object lives unchanged.
const char* PDFSupportError::what() const noexcept { return what_.c_str(); }

} // namespace zv
