/*
 * Loads the bytes with Poppler, walks the text boxes of one page and keeps those with visible
 * text, clipped to the page and divided by its size, so both coordinates run from 0 to 1.
 */
#include "Platform/Pdf/PdfPageWords.h"

#include "Platform/Pdf/QpdfSupport_p.h"

#include <poppler-qt6.h>

namespace zv::pdf {

QList<QRectF> pageWordBoxes(const QByteArray& data, int pageIndex, int limit)
{
    QList<QRectF> out;
    if (data.isEmpty() || pageIndex < 0 || limit <= 0 || !popplerMayLoad(data))
        return out;
    std::unique_ptr<Poppler::Document> doc = Poppler::Document::loadFromData(data);
    if (!doc || doc->isLocked() || pageIndex >= doc->numPages())
        return out;
    std::unique_ptr<Poppler::Page> page = doc->page(pageIndex);
    if (!page)
        return out;
    // Text boxes come in points in the shown page's space, the same space as pageSizeF().
    const QSizeF size = page->pageSizeF();
    if (!(size.width() > 0) || !(size.height() > 0))
        return out;
    const QRectF pageRect(QPointF(0, 0), size);
    for (const auto& box : page->textList()) {
        // Counts only boxes already kept; blank or off-page ones do not use up the limit.
        if (out.size() >= limit)
            break;
        if (!box || box->text().trimmed().isEmpty())
            continue;
        const QRectF r = box->boundingBox().intersected(pageRect);
        if (r.isEmpty())
            continue;
        // On a 600 x 800 page, a box at (60, 80) of 120 x 20 becomes (0.1, 0.1, 0.2, 0.025).
        out.append(QRectF(r.x() / size.width(), r.y() / size.height(), r.width() / size.width(), r.height() / size.height()));
    }
    return out;
}

} // namespace zv::pdf
