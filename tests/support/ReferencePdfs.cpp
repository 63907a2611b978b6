#include "tests/support/ReferencePdfs.h"

#include "Platform/Pdf/PdfDocument.h"
#include "tests/support/PdfBuilder.h"

#include <QBuffer>

#include <stdexcept>

namespace zv::test {

QByteArray referencePdf(const QList<QList<ReferenceLine>>& pages)
{
    QList<PdfPage> built;
    for (const QList<ReferenceLine>& lines : pages) {
        PdfPage page;
        for (const ReferenceLine& line : lines)
            page.texts.append(PdfText{QPointF(line.x * a4Points.width(), (1 - line.baseline) * a4Points.height()),
                                      line.text, line.size});
        built.append(page);
    }
    return buildPdf(built);
}

QByteArray rasterisedPdf(const QByteArray& pdf, int dpi)
{
    const pdf::Document document = pdf::Document::open(pdf);
    QList<PdfPage> built;
    for (int i = 0; i < document.pageCount(); ++i) {
        const auto page = document.page(i);
        if (!page)
            continue;
        const QSizeF points = page->size();
        const QImage image = page->render(QSize(qRound(points.width() * dpi / 72.0), qRound(points.height() * dpi / 72.0)))
                                 .convertToFormat(QImage::Format_Grayscale8);
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        if (image.isNull() || !image.save(&buffer, "JPEG", 90))
            throw std::runtime_error("page cannot be rasterised");
        PdfPage scan;
        scan.mediaBox = QRectF(QPointF(0, 0), points);
        scan.images.append(PdfImage{jpeg, image.width(), image.height(), true, true, QRectF()});
        built.append(scan);
    }
    return buildPdf(built);
}

} // namespace zv::test
