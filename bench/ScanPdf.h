#pragma once
// Scan-like PDFs for the benchmarks: A4 pages that each show one image stream, written by hand so
// that files of hundreds of megabytes are made in moments.
#include "tests/support/PdfBuilder.h"

#include <QByteArray>
#include <QList>

namespace zv::bench {

// A PDF of `pages` A4 pages, each one JPEG image stream of 1654 × 2339 pixels (cycling through
// `images`).
inline QByteArray scanPdf(int pages, const QList<QByteArray>& images)
{
    QList<test::PdfPage> list;
    list.reserve(pages);
    for (int i = 0; i < pages; ++i) {
        test::PdfPage page;
        page.images.append(test::PdfImage{images[i % images.size()], 1654, 2339, false, true, QRectF()});
        list.append(page);
    }
    return test::buildPdf(list);
}

} // namespace zv::bench
