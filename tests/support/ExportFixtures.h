#pragma once
// Scan PDFs and helpers for the export and drawing tests: scans made of JPEG image streams written
// as they are (as a copier writes them, with the PDF builder), rasterising, pixel probes and the
// Poppler and qpdf tools.
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <optional>

namespace zv::test {

// One scanned page: light paper with one coloured block, as a JPEG image over the whole media box.
struct ScanPageSpec {
    QSizeF size{595.28, 841.89};      // media box, points
    int rotate = 0;                   // /Rotate
    std::optional<QRectF> cropBox;    // points, PDF coordinates
    QColor paper{235, 235, 235};
    QRectF block{0.1, 0.1, 0.3, 0.2}; // unit rectangle of the image, top-left origin
    QColor blockColor{20, 60, 200};
    int pixelsPerPoint = 0;           // 0: about 0.35 pixel per point (small and quick)
};

struct ScanFixture {
    QByteArray pdf;
    QList<QByteArray> jpegs; // the image stream of each page, as embedded
};

ScanFixture scanPdf(const QList<ScanPageSpec>& pages);
// A scan of `count` A4 pages whose blocks differ in colour (page i: hue 40 * i).
ScanFixture a4Scan(int count);

// The output of a program run with a null stdin and a timeout, or nothing when it cannot run.
struct ToolResult {
    int exitCode = -1;
    QByteArray output;
};
ToolResult runTool(const QString& program, const QStringList& arguments);
// Writes bytes to a file at `path`; returns the path.
QString writtenFile(const QString& path, const QByteArray& bytes);
// Writes bytes to a fresh temporary file that lives as long as the test process.
QString temporaryFile(const QByteArray& bytes, const QString& suffix = QStringLiteral(".pdf"));
// The image streams of a PDF as extracted by `pdfimages -all` (JPEG streams come out byte for byte).
QList<QByteArray> extractedImages(const QByteArray& pdf);
// The rows of `pdfimages -list`, without the header.
QStringList imageList(const QByteArray& pdf);

// One word of a PDF page as `pdftotext -bbox` gives it, in unit page coordinates.
struct PdfWord {
    QString text;
    QRectF box;
};
// The words of every page of a PDF; empty when pdftotext is not installed or fails.
QList<QList<PdfWord>> pdfWords(const QString& path);
// The words whose centres lie inside `area`, joined by spaces in reading order.
QString wordsIn(const QList<PdfWord>& words, const QRectF& area);

// A page rendered at `pixelsPerPoint`.
QImage rasterise(const QByteArray& pdf, int page, double pixelsPerPoint = 2);
// Whether a pixel is close to a colour (each channel within `tolerance`).
bool near(QRgb pixel, const QColor& colour, int tolerance = 40);
// How many pixels of a region (in points of a page rendered at `pixelsPerPoint`) are close to a colour.
int countNear(const QImage& image, const QRectF& regionPoints, const QColor& colour, double pixelsPerPoint = 2,
              int tolerance = 40);
// The bounding box (points) of the pixels close to a colour, or an empty rectangle.
QRectF inkBounds(const QImage& image, const QColor& colour, double pixelsPerPoint = 2, int tolerance = 40,
                 const QRectF& within = QRectF());

} // namespace zv::test
