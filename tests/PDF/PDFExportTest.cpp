// The corrected A4 export and the A3 overprint, checked on their real output: rasterised with
// Poppler and probed where marks, scores and comments must be, media boxes compared, qpdf's check,
// and the scans' image streams compared with the originals.
#include "Platform/Pdf/PdfParts.h"
#include "Platform/Pdf/PdfRaster.h"
#include "Zervikon/PDF/PDFExport.h"
#include "Zervikon/PDF/PDFSupportError.h"
#include "tests/support/ExportFixtures.h"
#include "tests/support/PdfBuilder.h"

#include <QFile>
#include <QPageLayout>
#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;

namespace {

const QColor magenta(228, 4, 119);
const QColor white(255, 255, 255);

PDFExportMark cross(double x, double y, std::optional<QString> comment = std::nullopt)
{
    PDFExportMark m;
    m.point = QPointF(x, y);
    m.comment = std::move(comment);
    return m;
}

QSizeF pageSize(const QByteArray& pdf, int page)
{
    return pdf::RasterDocument(pdf).pageSize(page);
}

// The unit rectangle of a glyph of an A4-filling page, in points of the exported page.
QRectF glyphArea(QPointF unit, QSizeF page = PDFSupport::a4PageSize)
{
    const QPointF p(unit.x() * page.width(), unit.y() * page.height());
    return QRectF(p - QPointF(12, 12), QSizeF(24, 24));
}

PDFSupportError thrown(const std::function<void()>& f)
{
    try {
        f();
    } catch (const PDFSupportError& e) {
        return e;
    }
    ADD_FAILURE() << "no PDFSupportError";
    return PDFSupportError::invalidPDF();
}

} // namespace

TEST(A4Export, DrawsCorrectionsOverTheScanAndCarriesItsImagesOver)
{
    const ScanFixture scan = a4Scan(2);
    PDFExportPage first{scan.pdf, 0, {cross(0.6, 0.5, QStringLiteral("Rekenfout"))}, {}, {}};
    PDFExportScore score;
    score.earned = 3;
    score.maximum = 4;
    score.marginCenterX = 0.085;
    score.questionFrame = QRectF(0.05, 0.6, 0.9, 0.2);
    first.scores = {score};
    const PDFExportPage second{scan.pdf, 1, {}, {}, {}};

    const ExportedPDFDocument doc = PDFSupport::renderA4({first, second}, true, PDFSupport::correctionInk());
    ASSERT_EQ(doc.imageBounds.size(), 2);
    EXPECT_NEAR(doc.imageBounds[0].x(), 0, 1e-9);
    EXPECT_NEAR(doc.imageBounds[0].width(), 1, 1e-9);
    EXPECT_NEAR(doc.imageBounds[0].height(), 1, 1e-9);

    EXPECT_EQ(runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), temporaryFile(doc.data)}).exitCode, 0);
    for (int page : {0, 1}) {
        const QSizeF size = pageSize(doc.data, page);
        EXPECT_NEAR(size.width(), 595.28, 0.01);
        EXPECT_NEAR(size.height(), 841.89, 0.01);
    }

    // The scan's own image streams, byte for byte, one per page.
    const QList<QByteArray> images = extractedImages(doc.data);
    ASSERT_EQ(images.size(), 2);
    EXPECT_EQ(images[0], scan.jpegs[0]);
    EXPECT_EQ(images[1], scan.jpegs[1]);
    const QStringList rows = imageList(doc.data);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows[0].contains(QStringLiteral("jpeg"))) << rows[0].toStdString();

    const QImage page0 = rasterise(doc.data, 0);
    // The scan underneath: its block at (0.1, 0.1, 0.3, 0.2) of the page.
    EXPECT_GT(countNear(page0, QRectF(0.15 * 595.28, 0.15 * 841.89, 20, 20), QColor::fromHsv(0, 220, 200)), 1000);
    // The cross on the mark.
    EXPECT_GT(countNear(page0, glyphArea({0.6, 0.5}), magenta), 40);
    // The comment right of the mark on its white backing, in ink.
    const QRectF commentArea(0.6 * 595.28 + 10, 0.5 * 841.89 - 10, 60, 20);
    EXPECT_GT(countNear(page0, commentArea, magenta, 2, 90), 10);
    EXPECT_GT(countNear(page0, commentArea, white, 2, 8), 500);
    // The score label at the top of the question frame, centred on the score column.
    const QRectF scoreArea(0.085 * 595.28 - 15, 0.6 * 841.89 + 4, 30, 20);
    EXPECT_GT(countNear(page0, scoreArea, magenta, 2, 90), 10);
    // Nothing drawn on the second page.
    EXPECT_EQ(countNear(rasterise(doc.data, 1), QRectF(0, 0, 595.28, 841.89), magenta, 2, 30), 0);
}

TEST(A4Export, RealCopierScanKeepsEveryImageStream)
{
    QFile file(QStringLiteral(ZERVIKON_SHARED_DATA "/klas-4b/scans-a4.pdf"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray scan = file.readAll();
    QList<PDFExportPage> pages;
    for (int i = 0; i < 48; ++i)
        pages.append({scan, i, {cross(0.5, 0.3 + 0.01 * i, QStringLiteral("Opgave %1: let op $x^2$").arg(i))}, {}, {}});
    const QByteArray exported = PDFSupport::exportA4(pages);
    const QList<QByteArray> original = extractedImages(scan);
    ASSERT_EQ(original.size(), 48);
    EXPECT_EQ(extractedImages(exported), original);
    EXPECT_GT(countNear(rasterise(exported, 47, 1), glyphArea({0.5, 0.77}), magenta, 1, 60), 20);
}

TEST(A4Export, FitsOtherPageShapesCentredOnWhite)
{
    ScanPageSpec landscape;
    landscape.size = QSizeF(841.89, 595.28);
    landscape.block = QRectF(0, 0, 1, 1); // the whole image coloured
    ScanPageSpec turned = landscape;      // a portrait media box shown turned a quarter
    turned.size = QSizeF(595.28, 841.89);
    turned.rotate = 90;
    turned.block = QRectF(0, 0, 1, 0.5); // the upper half of the unturned page
    ScanPageSpec cropped;
    cropped.cropBox = QRectF(0, 841.89 / 2, 595.28, 841.89 / 2); // the upper half only
    cropped.block = QRectF(0, 0, 1, 0.5);
    const ScanFixture scan = scanPdf({landscape, turned, cropped});

    const ExportedPDFDocument doc =
        PDFSupport::renderA4({{scan.pdf, 0, {}, {}, {}}, {scan.pdf, 1, {}, {}, {}}, {scan.pdf, 2, {}, {}, {}}}, true,
                             PDFSupport::correctionInk());
    ASSERT_EQ(doc.imageBounds.size(), 3);
    const QRectF b = doc.imageBounds[0];
    EXPECT_NEAR(b.x(), 0, 1e-6);
    EXPECT_NEAR(b.y(), 0.25, 1e-4);
    EXPECT_NEAR(b.width(), 1, 1e-6);
    EXPECT_NEAR(b.height(), 0.5, 1e-4);
    EXPECT_NEAR(doc.imageBounds[1].y(), 0.25, 1e-4);
    EXPECT_NEAR(doc.imageBounds[2].y(), 0.25, 1e-4);

    const QImage page0 = rasterise(doc.data, 0);
    EXPECT_GT(countNear(page0, QRectF(100, 20, 100, 150), white, 2, 6), 50000); // blank band above
    EXPECT_GT(countNear(page0, QRectF(100, 300, 100, 200), QColor(20, 60, 200)), 50000);

    // Turned clockwise: the upper half of the unturned page comes out on the right.
    const QImage page1 = rasterise(doc.data, 1);
    EXPECT_GT(countNear(page1, QRectF(400, 300, 100, 200), QColor(20, 60, 200)), 50000);
    EXPECT_EQ(countNear(page1, QRectF(100, 300, 100, 200), QColor(20, 60, 200)), 0);

    // Only the crop box is shown, fitted: the coloured upper half fills the image.
    const QImage page2 = rasterise(doc.data, 2);
    EXPECT_GT(countNear(page2, QRectF(100, 300, 300, 200), QColor(20, 60, 200)), 200000);
    EXPECT_GT(countNear(page2, QRectF(100, 700, 300, 100), white, 2, 6), 100000);
}

TEST(A4Export, EqualPagesGiveEqualBytes)
{
    const ScanFixture scan = a4Scan(1);
    const QList<PDFExportPage> pages{{scan.pdf, 0, {cross(0.3, 0.3, QStringLiteral("Let op"))}, {}, {}}};
    const QByteArray a = PDFSupport::exportA4(pages);
    EXPECT_FALSE(a.contains("/CreationDate"));
    EXPECT_EQ(a, PDFSupport::exportA4(pages));
}

// A page of a scan placed twice comes out as two pages drawing one copy of its image; a scan
// encrypted with an empty password (AES, or RC4 whose streams keep their length) carries its
// images over decrypted, byte for byte.
TEST(A4Export, PagesOfOneScanShareItsObjectsAndEncryptedScansComeOutDecrypted)
{
    ScanPageSpec large;
    large.pixelsPerPoint = 1; // image streams big enough to be carried over as slices of the scan
    const ScanFixture scan = scanPdf({large, large});
    ASSERT_GT(scan.jpegs[0].size(), 8192);
    const QByteArray twice = PDFSupport::exportA4({{scan.pdf, 1, {cross(0.2, 0.2)}, {}, {}}, {scan.pdf, 1, {}, {}, {}}});
    EXPECT_EQ(runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), temporaryFile(twice)}).exitCode, 0);
    const QStringList rows = imageList(twice);
    ASSERT_EQ(rows.size(), 2);
    const auto objectOf = [](const QString& row) { return row.simplified().split(u' ').value(10); };
    EXPECT_EQ(objectOf(rows[0]), objectOf(rows[1]));
    EXPECT_EQ(twice.count(scan.jpegs[1]), 1);
    EXPECT_EQ(extractedImages(twice), (QList<QByteArray>{scan.jpegs[1], scan.jpegs[1]}));

    for (const QByteArray& encrypted : {lockedPdf(scan.pdf, ""), rc4EncryptedPdf(scan.pdf)}) {
        ASSERT_FALSE(encrypted.isEmpty());
        ASSERT_FALSE(encrypted.contains(scan.jpegs[0]));
        const QByteArray exported = PDFSupport::exportA4({{encrypted, 0, {}, {}, {}}, {encrypted, 1, {}, {}, {}}});
        EXPECT_EQ(extractedImages(exported), scan.jpegs);
    }
}

// Pages kept by a store from the export before come out the same as drawn anew: the document
// after a changed mark equals a fresh export of the changed pages, with that page drawn alone.
TEST(A4Export, KeptPagesComposeWhatAFreshExportComposes)
{
    const ScanFixture scan = a4Scan(3);
    QList<PDFExportPage> pages{{scan.pdf, 0, {cross(0.3, 0.3, QStringLiteral("Let op"))}, {}, {}},
                               {scan.pdf, 1, {cross(0.6, 0.6)}, {}, {}},
                               {scan.pdf, 2, {}, {}, {}}};
    const auto written = [](const PDFSupport::ComposedA4& composed) { return pdf::PartsDocument(composed.pages).bytes(); };
    PDFSupport::A4PageStore store;
    const PDFSupport::ComposedA4 first = PDFSupport::composeA4(pages, true, magenta, store);
    EXPECT_EQ(first.drawn, 3);
    EXPECT_EQ(PDFSupport::composeA4(pages, true, magenta, store).drawn, 0);

    pages[1].marks[0].point = QPointF(0.6, 0.2);
    const PDFSupport::ComposedA4 kept = PDFSupport::composeA4(pages, true, magenta, store);
    EXPECT_EQ(kept.drawn, 1);
    PDFSupport::A4PageStore fresh;
    const QByteArray changed = written(kept);
    EXPECT_EQ(changed, written(PDFSupport::composeA4(pages, true, magenta, fresh)));
    EXPECT_NE(changed, written(first));
    EXPECT_EQ(runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), temporaryFile(changed)}).exitCode, 0);
    EXPECT_GT(countNear(rasterise(changed, 1), glyphArea({0.6, 0.2}), magenta), 40);
    EXPECT_EQ(countNear(rasterise(changed, 1), glyphArea({0.6, 0.6}), magenta), 0);
    EXPECT_EQ(extractedImages(changed), scan.jpegs);

    // Another ink draws the pages with corrections again, other scan bytes every page.
    EXPECT_EQ(PDFSupport::composeA4(pages, true, Qt::blue, store).drawn, 2);
    for (PDFExportPage& page : pages)
        page.pdfData = QByteArray(scan.pdf.constData(), scan.pdf.size());
    EXPECT_EQ(PDFSupport::composeA4(pages, true, Qt::blue, store).drawn, 3);
}

TEST(A4Export, Failures)
{
    const ScanFixture scan = a4Scan(2);
    ScanPageSpec flat;
    flat.cropBox = QRectF(0, 0, 595.28, 0);
    const ScanFixture empty = scanPdf({flat});
    EXPECT_EQ(thrown([] { PDFSupport::exportA4({}); }), PDFSupportError::exportUnavailable());
    EXPECT_EQ(thrown([] { PDFSupport::exportA4({{QByteArray("no pdf"), 0, {}, {}, {}}}); }), PDFSupportError::invalidPDF());
    const PDFSupportError outside = thrown([&] { PDFSupport::exportA4({{scan.pdf, 5, {}, {}, {}}}); });
    EXPECT_EQ(outside, PDFSupportError::pageUnavailable(5));
    EXPECT_EQ(outside.description(), QStringLiteral("Pagina 6 bestaat niet."));
    EXPECT_EQ(thrown([&] { PDFSupport::exportA4({{empty.pdf, 0, {}, {}, {}}}); }), PDFSupportError::imageUnavailable());

    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(PDFSupport::renderA4({{scan.pdf, 0, {}, {}, {}}}, true, Qt::red, stop.get_token()), CancellationError);
}

TEST(A3Overprint, HoldsOnlyTheCorrectionsShiftedByTheCalibration)
{
    PDFOverprintSide side;
    side.right.marks = {cross(0.5, 0.5)};
    side.left.scores = {};
    const QByteArray plain = PDFSupport::exportA3Overprint({side});
    side.offsetMM = QPointF(2, -1.5);
    const QByteArray shifted = PDFSupport::exportA3Overprint({side});

    for (const QByteArray& pdf : {plain, shifted}) {
        const QSizeF size = pageSize(pdf, 0);
        EXPECT_NEAR(size.width(), 1190.55, 0.01);
        EXPECT_NEAR(size.height(), 841.89, 0.01);
        EXPECT_TRUE(imageList(pdf).isEmpty());
        EXPECT_EQ(runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), temporaryFile(pdf)}).exitCode, 0);
    }
    // The cross sits in the middle of the right half; the calibration moves it 5.67 points right
    // and 4.25 points up.
    const QRectF a = inkBounds(rasterise(plain, 0, 2), magenta, 2);
    const QRectF b = inkBounds(rasterise(shifted, 0, 2), magenta, 2);
    ASSERT_FALSE(a.isEmpty());
    EXPECT_NEAR(a.center().x(), 1190.55 * 0.75, 1.5);
    EXPECT_NEAR(a.center().y(), 841.89 * 0.5, 1.5);
    EXPECT_NEAR(b.center().x() - a.center().x(), 2 * 72 / 25.4, 0.5);
    EXPECT_NEAR(b.center().y() - a.center().y(), -1.5 * 72 / 25.4, 0.5);
}

TEST(A3Overprint, PreviewsDrawTheScanPagesStretchedIntoTheirHalves)
{
    const ScanFixture scan = a4Scan(2);
    PDFOverprintSide side;
    side.right.scanPageIndex = 1;
    side.right.marks = {cross(0.5, 0.8)};
    const ExportedPDFDocument doc = PDFSupport::renderA3Overprint({side}, scan.pdf, true, PDFSupport::correctionInk());
    EXPECT_TRUE(doc.imageBounds.isEmpty());
    const QImage sheet = rasterise(doc.data, 0);
    const QColor secondBlock = QColor::fromHsv(40, 220, 200);
    // Left half white; the second scan page's block at (0.1, 0.1) of the right half.
    EXPECT_EQ(countNear(sheet, QRectF(0, 0, 595, 841), QColor(235, 235, 235), 2, 6), 0);
    EXPECT_GT(countNear(sheet, QRectF(595.28 + 0.15 * 595.28, 0.15 * 841.89, 40, 40), secondBlock), 5000);
    EXPECT_GT(countNear(sheet, glyphArea({0.5, 0.8}, QSizeF(595.28, 841.89)).translated(595.28, 0), magenta), 40);
    const QList<QByteArray> images = extractedImages(doc.data);
    ASSERT_EQ(images.size(), 1);
    EXPECT_EQ(images[0], scan.jpegs[1]);
}

TEST(A3Overprint, Failures)
{
    const ScanFixture scan = a4Scan(1);
    PDFOverprintSide side;
    side.left.scanPageIndex = 3;
    EXPECT_EQ(thrown([] { PDFSupport::exportA3Overprint({}); }), PDFSupportError::exportUnavailable());
    PDFOverprintSide bad;
    bad.offsetMM = QPointF(std::nan(""), 0);
    EXPECT_EQ(thrown([&] { PDFSupport::exportA3Overprint({bad}); }), PDFSupportError::exportUnavailable());
    EXPECT_EQ(thrown([&] { PDFSupport::renderA3Overprint({side}, scan.pdf, true, Qt::red); }),
              PDFSupportError::pageUnavailable(3));
    EXPECT_EQ(thrown([&] { PDFSupport::renderA3Overprint({PDFOverprintSide()}, QByteArray("%PDF-1.4 junk"), true, Qt::red); }),
              PDFSupportError::invalidPDF());
    const QByteArray locked = lockedPdf(scan.pdf);
    ASSERT_FALSE(locked.isEmpty());
    EXPECT_EQ(thrown([&] { PDFSupport::renderA3Overprint({PDFOverprintSide()}, locked, true, Qt::red); }),
              PDFSupportError::invalidPDF());
}

TEST(ExportGeometry, ImageBoundsPrintableAreaAndExportLocations)
{
    const QRectF right = PDFSupport::a3OverprintImageBounds(true, QPointF(2, -1.5));
    EXPECT_NEAR(right.x(), 0.5 + 2 / 420.0, 1e-12);
    EXPECT_NEAR(right.y(), -1.5 / 297.0, 1e-12);
    EXPECT_EQ(right.size(), QSizeF(0.5, 1));
    EXPECT_EQ(PDFSupport::a3OverprintImageBounds(false, QPointF()), QRectF(0, 0, 0.5, 1));

    QPageLayout withMargins(QPageSize(QPageSize::A3), QPageLayout::Landscape, QMarginsF(20, 10, 30, 40), QPageLayout::Point);
    const QRectF printable = PDFSupport::a3PrintableBounds(withMargins);
    EXPECT_NEAR(printable.x(), 20 / 1190.55, 1e-3);
    EXPECT_NEAR(printable.y(), 10 / 841.89, 1e-3);
    EXPECT_NEAR(printable.right(), 1 - 30 / 1190.55, 1e-3);
    EXPECT_NEAR(printable.bottom(), 1 - 40 / 841.89, 1e-3);
    QPageLayout portrait(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(20, 10, 30, 40), QPageLayout::Point);
    PDFSupport::a3PrintableBounds(portrait);
    EXPECT_EQ(portrait.orientation(), QPageLayout::Portrait); // the settings are left as they were
    EXPECT_EQ(portrait.pageSize().id(), QPageSize::A4);
    EXPECT_EQ(PDFSupport::a3PrintableBounds(QPageLayout()), QRectF(0, 0, 1, 1));

    ExportedPDFDocument doc;
    doc.imageBounds = {QRectF(0, 0, 1, 1), QRectF(0, 0.25, 1, 0.5), QRectF(0, 0, 1, 1)};
    const auto mapped = doc.exportLocation({1, QRectF(0.5, 0.5, 0.5, 0.5)});
    ASSERT_TRUE(mapped);
    EXPECT_EQ(mapped->pageIndex, 1);
    EXPECT_EQ(mapped->bounds, QRectF(0.5, 0.5, 0.5, 0.25));
    EXPECT_FALSE(doc.exportLocation({5, QRectF(0, 0, 1, 1)}));
}
