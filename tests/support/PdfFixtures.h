#pragma once
// PDFs made in code for tests and benchmarks: exam answer sheets with a text layer or as scans,
// A3 spreads, and files with rotations, crop boxes, passwords or damage.
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <utility>

namespace zv::test {

inline const QSizeF a4Points{595.28, 841.89};
inline const QSizeF a3SpreadPoints{1190.56, 841.89};

// One printed answer sheet. Positions are fractions of the page (top-left origin).
struct ExamPage {
    QString title = QStringLiteral("Veenhorst College – antwoordblad");
    QString name;               // printed on the name line; empty leaves the line blank
    QStringList questionLabels; // in the margin, one per body block, top to bottom
    QStringList lines;          // body text, one block per label (extra lines follow the last)
    bool marginLine = true;     // the vertical score-margin line
    double marginX = 0.18;
};

// Where drawExamPage puts things, as fractions of the page.
namespace examLayout {
inline constexpr double nameLabelX = 0.30;
inline constexpr double nameLineY = 0.085;
inline constexpr double nameLineFromX = 0.363;
inline constexpr double nameLineToX = 0.873;
inline constexpr double bodyTopY = 0.18;
inline constexpr double lineStepY = 0.045;
inline constexpr double marginTopY = 0.14;
inline constexpr double marginBottomY = 0.96;
} // namespace examLayout

// Draws the sheet into `area` (any units) of a painter.
void drawExamPage(class QPainter& painter, const QRectF& area, const ExamPage& page);

namespace pdfs {

// Pages with vector text and a real text layer.
QByteArray textPages(const QList<ExamPage>& pages, QSizeF pointSize = a4Points);
// The sheet as a scanner delivers it: an RGB image at `dpi`, off-white paper, with sensor noise
// when `noise` is set (fixed seed, so equal calls give equal images).
QImage scanImage(const ExamPage& page, int dpi = 200, QSizeF pointSize = a4Points, bool noise = true);
// Image-only pages ("scans"): each image, JPEG-compressed, fills one page of `pointSize`.
QByteArray scannedPages(const QList<QImage>& images, QSizeF pointSize = a4Points, int jpegQuality = 85);
// A3 landscape spreads, each showing two sheets side by side (left, right); scanned or vector.
QByteArray spreads(const QList<std::pair<ExamPage, ExamPage>>& sides, bool scanned, int dpi = 150);
// Empty pages with exactly these media boxes (points).
QByteArray blankPages(const QList<QSizeF>& pointSizes);
// A valid PDF with no pages.
QByteArray zeroPages();

QByteArray withRotation(const QByteArray& pdf, int pageIndex, int degrees);
// `box` in PDF points of the page's user space (origin bottom-left).
QByteArray withCropBox(const QByteArray& pdf, int pageIndex, const QRectF& box);
// Encrypted (AES-256) so that it opens only with the user password.
QByteArray locked(const QByteArray& pdf, const QByteArray& userPassword = "geheim");
// The first `fraction` of the bytes.
QByteArray truncated(const QByteArray& pdf, double fraction = 0.5);
// The same length, with the cross-reference table and every object header overwritten.
QByteArray corrupted(const QByteArray& pdf);
// The structure intact, the data of every stream replaced by noise.
QByteArray damagedStreams(const QByteArray& pdf);
// A hand-written file whose page tree contains itself.
QByteArray loopingPageTree();

} // namespace pdfs
} // namespace zv::test
