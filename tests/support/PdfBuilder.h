#pragma once
// Fixture PDFs made in code, for tests and benchmarks: pages written object by object (exact
// boxes, Helvetica text, images and annotations, made in moments at any size), exam answer sheets
// drawn with a real text layer or as scans, and variants of a PDF that is already made (rotated,
// cropped, locked, decoded or damaged).
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

class QPainter;

namespace zv::test {

inline const QSizeF a4Points{595.28, 841.89};
inline const QSizeF a3SpreadPoints{1190.56, 841.89};

// ---- Pages written by hand. Coordinates are PDF points of the page's user space (origin
// bottom-left, y up).

// A Helvetica text whose baseline starts at `at`.
struct PdfText {
    QPointF at;
    QString text; // Latin-1
    double size = 12;
};

// An image XObject drawn once.
struct PdfImage {
    QByteArray data; // the stream as embedded
    int width = 1;   // pixels
    int height = 1;
    bool grey = false; // DeviceGray, else DeviceRGB
    bool jpeg = true;  // DCTDecode data, else raw 8-bit samples
    QRectF placement;  // where it is drawn; empty: over the whole media box
};

struct PdfPage {
    QRectF mediaBox{QPointF(0, 0), a4Points};
    std::optional<QRectF> cropBox;
    int rotate = 0;
    QList<PdfImage> images; // drawn first, in order
    QList<PdfText> texts;   // drawn over the images
    QByteArray content;     // further content operators, drawn last
    std::optional<int> linkTo; // a link annotation (0 0 100 100) whose destination is this page
    QByteArray note;           // a text annotation with these contents, when not empty
};

// Page trees that qpdf and Poppler read differently.
enum class PageTreeDamage {
    none,
    danglingFirstKid, // /Kids starts with an object that does not exist: qpdf reads a null page 0
    repeatedKids,     // /Kids lists the pages eight times over, /Count once: qpdf counts every listing
    selfListed,       // the tree lists itself among its kids: qpdf refuses the loop, Poppler skips it
    noCount,          // no /Count: Poppler reads no page, qpdf every one
    countTooHigh,     // /Count three above the pages: Poppler counts pages that do not load
};

struct PdfOptions {
    // Every page's images and the font in one resource dictionary on the page tree, inherited by
    // the pages.
    bool sharedResources = false;
    std::optional<QString> title; // document information /Title
    PageTreeDamage pageTree = PageTreeDamage::none;
};

// A PDF of the pages with every stream as given (content streams uncompressed, so texts can be
// found in the bytes).
QByteArray buildPdf(const QList<PdfPage>& pages, const PdfOptions& options = {});

// An A4 portrait page with one text at (72, 720), or none.
PdfPage a4Page(const QString& text = {});
// An A3 landscape spread (1190.56 × 841.89) with one text on each half, at (100, 700) and (700, 700).
PdfPage spreadPage(const QString& left, const QString& right);
// An empty page of the given size.
PdfPage sizedPage(double width, double height, int rotate = 0);
// A 12 × 1 grey image whose 12 bytes of data are the marker (at most 12 characters, padded with
// dots), drawn at (40, 40) as 120 × 10 points.
PdfImage markerImage(const QString& marker);
// A JPEG over the whole page; its pixel size is read from the data.
PdfImage jpegImage(const QByteArray& jpeg);

// `pages` empty pages of `pointSize`.
QByteArray blankPdf(int pages, QSizeF pointSize = QSizeF(595, 842));
// Pages with exactly these media boxes, each with a small blue square at (10, 10).
QByteArray blankPages(const QList<QSizeF>& pointSizes);
// A valid PDF with no pages.
QByteArray zeroPages();
// 595 × 842 pages, page i showing markers[i] in Helvetica 24 at (72, 720).
QList<PdfPage> markedPages(const QStringList& markers);
// A hand-written file whose page tree contains itself.
QByteArray loopingPageTree();
// One page under a page tree `depth` levels deep (the root is the first), every object in one
// object stream.
QByteArray deepPageTree(int depth);
// One page whose objects lie in an object stream that the cross-reference places in another
// object stream, and so on: `depth` streams deep (1: a sound file).
QByteArray nestedObjectStreams(int depth);
// Empty A4 pages that all draw one content stream of about `contentBytes` bytes.
QByteArray pagesSharingContent(int pages, qsizetype contentBytes);
// Two empty pages, 100 and 200 points square, in a file with no cross-reference table and a
// trailer without /Size: qpdf reads it by reconstruction and keeps that trailer.
QByteArray withoutTrailerSize();

// ---- Exam answer sheets, drawn.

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
struct ExamLayout {
    static constexpr double nameLabelX = 0.30;
    static constexpr double nameLineY = 0.085;
    static constexpr double nameLineFromX = 0.363;
    static constexpr double nameLineToX = 0.873;
    static constexpr double bodyTopY = 0.18;
    static constexpr double lineStepY = 0.045;
    static constexpr double marginTopY = 0.14;
    static constexpr double marginBottomY = 0.96;
};

// Draws the sheet into `area` (any units) of a painter.
void drawExamPage(QPainter& painter, const QRectF& area, const ExamPage& page);

// Pages with vector text and a real text layer.
QByteArray textPages(const QList<ExamPage>& pages, QSizeF pointSize = a4Points);
// The sheet as a scanner delivers it: an RGB image at `dpi`, off-white paper, with sensor noise
// when `noise` is set (fixed seed, so equal calls give equal images).
QImage scanImage(const ExamPage& page, int dpi = 200, QSizeF pointSize = a4Points, bool noise = true);
// Image-only pages ("scans"): each image, JPEG-compressed, fills one page of `pointSize`.
QByteArray scannedPages(const QList<QImage>& images, QSizeF pointSize = a4Points, int jpegQuality = 85);
// A3 landscape spreads, each showing two sheets side by side (left, right); scanned or vector.
QByteArray spreadPages(const QList<std::pair<ExamPage, ExamPage>>& sides, bool scanned, int dpi = 150);

// ---- Variants of a PDF, and what a PDF holds.

QByteArray withRotation(const QByteArray& pdf, int pageIndex, int degrees);
// `box` in PDF points of the page's user space (origin bottom-left).
QByteArray withCropBox(const QByteArray& pdf, int pageIndex, const QRectF& box);
// Encrypted (AES-256) so that it opens only with the user password.
QByteArray lockedPdf(const QByteArray& pdf, const QByteArray& userPassword = "geheim");
// Encrypted with 128-bit RC4 and an empty user password, as older scanners write: it opens
// without a password, and its encrypted streams are as long as their plain data.
QByteArray rc4EncryptedPdf(const QByteArray& pdf);
// Rewritten with every stream decoded and no object streams, so its content can be searched as bytes.
QByteArray decodedPdf(const QByteArray& pdf);
// The first `fraction` of the bytes.
QByteArray truncatedPdf(const QByteArray& pdf, double fraction = 0.5);
// The same length, with the cross-reference table and every object header overwritten.
QByteArray corruptedPdf(const QByteArray& pdf);
// The structure intact, the data of every stream replaced by noise.
QByteArray withDamagedStreams(const QByteArray& pdf);
// The document information title, if any.
std::optional<QString> pdfTitle(const QByteArray& pdf);

} // namespace zv::test
