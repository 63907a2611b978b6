#pragma once
// Shared by the booklet import and the version-1 migration.
#include "Platform/Pdf/PdfPageEditor.h"
#include "Zervikon/Linking/BookletSupport.h"

#include <functional>

namespace zv::BookletSupport::detail {

// The layout of an opened PDF. `canPair(i, i + 1)` decides whether two spreads form one sheet.
Layout layout(const pdf::PdfPageEditor& document, const std::function<bool(qint64, qint64)>& canPair);

// The bytes of the PDF of logical pages. Throws PDFSupportError.
QByteArray render(const pdf::PdfPageEditor& document, const Layout& layout);

// One sheet per group, with the crop box and rotation of each side's source page.
QList<OverprintSheet> overprintSheets(const Layout& layout, const pdf::PdfPageEditor& document);

} // namespace zv::BookletSupport::detail
