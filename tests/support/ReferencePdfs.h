#pragma once
// Exercise and solution PDFs for the reference searches: lines of Helvetica text placed at exact
// page positions (a real text layer), and a text PDF turned into a scan without one.
#include <QByteArray>
#include <QList>
#include <QString>

namespace zv::test {

// One line of text: its left edge and baseline in unit page coordinates (origin top-left).
struct ReferenceLine {
    QString text; // Latin-1
    double x = 0.1;
    double baseline = 0.1;
    double size = 11;
};

// A4 pages, each with its lines.
QByteArray referencePdf(const QList<QList<ReferenceLine>>& pages);

// Every page of `pdf` rendered at `dpi` as a grey JPEG page of the same size: no text layer.
QByteArray rasterisedPdf(const QByteArray& pdf, int dpi = 200);

} // namespace zv::test
