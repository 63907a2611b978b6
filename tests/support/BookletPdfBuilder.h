#pragma once
// Hand-written PDFs for the booklet, removal and page-geometry tests: A4 pages and A3 spreads,
// rotated pages, crop boxes, page-tree resources, locked and damaged files.
#include <QByteArray>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <optional>

namespace zv::fixtures {

struct BookletPage {
    QRectF mediaBox{0, 0, 595.28, 841.89}; // PDF points, origin bottom-left
    std::optional<QRectF> cropBox;
    int rotate = 0;
    // Helvetica 12 texts at points of the page's user space.
    QList<std::pair<QPointF, QString>> texts;
    // A tiny image whose 12 bytes of data are this marker (at most 12 characters), drawn once.
    QString imageMarker;
};

struct BookletPdfOptions {
    // Every page's images and font in one resource dictionary on the page tree, inherited by the pages.
    bool sharedResources = false;
    std::optional<QString> title; // document information /Title
};

// A PDF of the pages, streams uncompressed.
QByteArray bookletPdf(const QList<BookletPage>& pages, const BookletPdfOptions& options = {});

// An A4 portrait page with one text at (72, 720).
BookletPage a4Page(const QString& text = {});
// An A3 landscape spread (1190.56 x 841.89) with one text on each half.
BookletPage spreadPage(const QString& left, const QString& right);
// A page of the given size.
BookletPage sizedPage(double width, double height, int rotate = 0);

// A PDF without pages.
QByteArray emptyPagesPdf();
// The same PDF, encrypted with a user password: it does not open without one.
QByteArray lockedPdf(const QByteArray& pdf);
// The same PDF rewritten with every stream decoded, so its content can be searched as bytes.
QByteArray decodedPdf(const QByteArray& pdf);
// The document information title of a PDF, if any.
std::optional<QString> pdfTitle(const QByteArray& pdf);

} // namespace zv::fixtures
