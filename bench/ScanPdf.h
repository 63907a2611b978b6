#pragma once
// Scan-like PDFs for the benchmarks: A4 pages that each show one image stream, written by hand so
// that files of hundreds of megabytes are made in moments.
#include "tests/support/HandWrittenPdf.h"
#include <QByteArray>
#include <QList>

namespace zv::bench {

// A PDF of `pages` A4 pages, each one JPEG image stream (cycling through `images`).
inline QByteArray scanPdf(int pages, const QList<QByteArray>& images)
{
    test::HandWrittenPdf writer;
    auto object = [&](const QByteArray& body) { writer.object(body); };
    object("<< /Type /Catalog /Pages 2 0 R >>");
    QByteArray kids;
    for (int i = 0; i < pages; ++i)
        kids += QByteArray::number(3 + 3 * i) + " 0 R ";
    object("<< /Type /Pages /Count " + QByteArray::number(pages) + " /Kids [" + kids + "] >>");
    for (int i = 0; i < pages; ++i) {
        const int page = 3 + 3 * i;
        object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.28 841.89] /Resources << /XObject << /Im0 " +
               QByteArray::number(page + 1) + " 0 R >> >> /Contents " + QByteArray::number(page + 2) + " 0 R >>");
        const QByteArray& image = images[i % images.size()];
        object("<< /Type /XObject /Subtype /Image /Width 1654 /Height 2339 /ColorSpace /DeviceRGB /BitsPerComponent 8"
               " /Filter /DCTDecode /Length " + QByteArray::number(image.size()) + " >>\nstream\n" + image + "\nendstream");
        const QByteArray content = "q 595.28 0 0 841.89 0 0 cm /Im0 Do Q";
        object("<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream");
    }
    const QByteArray pdf = writer.finish();
    return pdf;
}

} // namespace zv::bench
