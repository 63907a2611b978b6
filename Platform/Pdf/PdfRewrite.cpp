#include "Platform/Pdf/PdfRewrite.h"

// qpdf 11: use std::shared_ptr throughout, without the PointerHolder compatibility layer.
#define POINTERHOLDER_TRANSITION 4

#include "Platform/Pdf/PdfDocument.h"
#include "Platform/Pdf/QpdfSupport_p.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <set>

namespace zv::pdf {

std::optional<int> unlockedPageCount(const QByteArray& data)
{
    const Document doc = Document::open(data);
    if (!doc.isValid() || doc.isLocked())
        return std::nullopt;
    return doc.pageCount();
}

std::optional<QByteArray> removingPage(const QByteArray& data, int index)
{
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processMemoryFile("document.pdf", data.constData(), size_t(data.size()));
        QPDFPageDocumentHelper pages(pdf);
        const std::vector<QPDFPageObjectHelper> all = pages.getAllPages();
        if (index < 0 || size_t(index) >= all.size())
            return std::nullopt;
        QPDFPageObjectHelper page = all[size_t(index)];

        QPDFAcroFormDocumentHelper forms(pdf);
        if (forms.hasAcroForm()) {
            std::set<QPDFObjGen> fields;
            for (auto& field : forms.getFormFieldsForPage(page))
                fields.insert(field.getObjectHandle().getObjGen());
            if (!fields.empty())
                forms.removeFormFields(fields);
        }

        const QPDFObjGen removed = page.getObjectHandle().getObjGen();
        pages.removePage(page);
        // Whatever still points at the page (link destinations, outline entries, structure
        // elements) now points at null, so none of its content is reachable when written.
        pdf.replaceObject(removed, QPDFObjectHandle::newNull());

        return writeChecked(pdf, qint64(all.size()) - 1,
                            [](QPDFWriter& writer) { writer.setObjectStreamMode(qpdf_o_generate); }, data.size());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace zv::pdf
