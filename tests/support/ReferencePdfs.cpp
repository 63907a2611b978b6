/*
 * Builds text PDFs from lines placed in unit coordinates, turns such a PDF into image-only pages,
 * and makes bare questions from a list of numbers.
 */
#include "tests/support/ReferencePdfs.h"

#include "Platform/Pdf/PdfDocument.h"
#include "tests/support/PdfBuilder.h"

#include <QUuid>

#include <stdexcept>

namespace zv::test {

QByteArray referencePdf(const QList<QList<ReferenceLine>>& pages)
{
    QList<PdfPage> built;
    for (const QList<ReferenceLine>& lines : pages) {
        PdfPage page;
        // PDF measures y upwards from the bottom edge, so the baseline is flipped: 0.1 from the
        // top becomes 0.9 of the page height.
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
    QList<QImage> images;
    // A4 remains the page size when no page could be read.
    QSizeF points = a4Points;
    for (int i = 0; i < document.pageCount(); ++i) {
        const auto page = document.page(i);
        if (!page)
            continue;
        points = page->size();
        // A point is 1/72 inch, so a page 595 points wide becomes 1653 pixels at 200 dpi.
        const QImage image = page->render(QSize(qRound(points.width() * dpi / 72.0), qRound(points.height() * dpi / 72.0)))
                                 .convertToFormat(QImage::Format_Grayscale8);
        if (image.isNull())
            throw std::runtime_error("page cannot be rasterised");
        images.append(image);
    }
    return scannedPages(images, points, 90);
}

QList<Question> numberedQuestions(const QStringList& numbers)
{
    QList<Question> questions;
    for (const QString& n : numbers) {
        Question q;
        q.id = QUuid::createUuid();
        q.number = n;
        questions.append(q);
    }
    return questions;
}

} // namespace zv::test
