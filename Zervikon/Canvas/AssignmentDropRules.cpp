/*
 * Gathers the text boxes of one PDF page, running the costlier image recognition only when the
 * first lookup finds none.
 */
#include "Zervikon/Canvas/AssignmentDropRules.h"

#include "Platform/Pdf/PdfDocument.h"
#include "Zervikon/PDF/PDFSupport.h"

namespace zv::AssignmentDropText {

QList<QRectF> load(const QByteArray& pdf, qint64 pageIndex, const std::atomic_bool& cancelled)
{
    if (cancelled.load())
        return {};
    QList<QRectF> boxes = AssignmentDropGeometry::textBoxes(pdf, int(pageIndex));
    // Checked again here so that a load cancelled during the lookup does not go on to recognition.
    if (!boxes.isEmpty() || cancelled.load())
        return boxes;
    try {
        const pdf::Document document = pdf::Document::open(pdf);
        const std::optional<pdf::Page> page = document.page(int(pageIndex));
        if (!page)
            return {};
        std::stop_source stop;
        const PDFPageOCR recognised = PDFSupport::recognize(*page, pageIndex, stop.get_token());
        for (const PDFTextBox& box : recognised.boxes)
            boxes.append(box.bounds);
    } catch (...) {
        // A failure looks like a page without text to the caller.
        return {};
    }
    return boxes;
}

} // namespace zv::AssignmentDropText
