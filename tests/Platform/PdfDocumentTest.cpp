/*
 * Builds small PDFs in memory, opens them through pdf::Document and checks page count, geometry,
 * text layer and pixels. Text positions are fractions of the shown page, measured from its
 * top-left corner, so expected places are computed from the layout constants or from an upright
 * page. Pages that consist of one scan take a drawing path of their own, which is held against
 * Poppler's rendering within tolerances and against computed positions. Pages that do not qualify
 * must match Poppler's output exactly.
 */
#include "Platform/Pdf/PdfDocument.h"
#include "Platform/Pdf/PdfInfo.h"
#include "Platform/Pdf/PdfPageEditor.h"
#include "tests/support/PdfBuilder.h"

#include <QBuffer>

#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;

namespace {

ExamPage sheet()
{
    ExamPage page;
    page.name = QStringLiteral("Sem Bakker");
    page.questionLabels = {QStringLiteral("1"), QStringLiteral("2a")};
    page.lines = {QStringLiteral("Bereken de oppervlakte van de driehoek."),
                  QStringLiteral("Leg uit waarom de lijn stijgt.")};
    return page;
}

// Returns the first match in line order, or nullptr. The pointer leads into the caller's list, so
// that list must be kept in a variable for as long as the word is used; a temporary from
// textLines() would leave it dangling.
const pdf::TextWord* findWord(const QList<pdf::TextLine>& lines, const QString& text)
{
    for (const auto& line : lines)
        for (const auto& word : line.words)
            if (word.text == text)
                return &word;
    return nullptr;
}

} // namespace

TEST(PdfDocument, BrokenInputsOpenSafely)
{
    const QByteArray good = textPages({sheet(), sheet()});
    struct Case {
        const char* name;
        QByteArray bytes;
        bool valid;
        bool locked;
        int pages;
    };
    // Valid and readable are separate things: a locked file is valid but reports 0 pages, and a
    // file with zero pages is valid too. Damaged streams leave the page structure intact, so both
    // pages still count and must render at the requested size.
    const Case cases[] = {
        {"empty", QByteArray(), false, false, 0},
        {"garbage", QByteArray("%PDF-1.7 but nothing else"), false, false, 0},
        {"truncated", truncatedPdf(good), false, false, 0},
        {"corrupted", corruptedPdf(good), false, false, 0},
        {"locked", lockedPdf(good), true, true, 0},
        {"zero pages", zeroPages(), true, false, 0},
        {"damaged streams", withDamagedStreams(good), true, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const pdf::Document doc = pdf::Document::open(c.bytes);
        EXPECT_EQ(doc.isValid(), c.valid);
        EXPECT_EQ(doc.isLocked(), c.locked);
        EXPECT_EQ(doc.pageCount(), c.pages);
        EXPECT_EQ(pdf::pageCount(c.bytes), c.pages);
        // These are the nearest indices outside the range on either side. For the inputs with 0
        // pages the second one is page(0).
        EXPECT_FALSE(doc.page(-1));
        EXPECT_FALSE(doc.page(c.pages));
        for (int i = 0; i < c.pages; ++i) {
            auto page = doc.page(i);
            ASSERT_TRUE(page);
            (void)page->textLines();
            EXPECT_EQ(page->render(QSize(60, 85)).size(), QSize(60, 85));
        }
    }
}

TEST(PdfDocument, PageOutlivesItsDocumentHandle)
{
    // Declared outside the block so that the handle is gone when the page is used. Reading size
    // and text afterwards shows that the page itself keeps alive what it needs.
    std::optional<pdf::Page> page;
    {
        const pdf::Document doc = pdf::Document::open(textPages({sheet()}));
        page = doc.page(0);
    }
    ASSERT_TRUE(page);
    EXPECT_EQ(page->size(), QSizeF(595.28, 841.89));
    EXPECT_FALSE(page->textLines().isEmpty());
}

// The crop box is given in PDF coordinates, where y runs up from the bottom edge. Starting at
// 420.945, half of 841.89, therefore keeps the top of the sheet.
TEST(PdfDocument, RendersTheCropBoxAtTheRequestedSize)
{
    // Keep the upper half of the page: the title and the name line.
    const QByteArray pdf = withCropBox(textPages({sheet()}), 0, QRectF(0, 420.945, 595.28, 420.945));
    const auto page = pdf::Document::open(pdf).page(0);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->size(), QSizeF(595.28, 420.945));

    // 707 follows from the cropped shape: 1000 / 595.28 * 420.945 is about 707.1.
    const QImage image = page->render(QSize(1000, 707));
    ASSERT_EQ(image.size(), QSize(1000, 707));
    EXPECT_EQ(image.format(), QImage::Format_RGB32);
    // Dots per metre times 0.0254 is dots per inch, here 72 * 1000 / 595.28, or about 120.95. The
    // image stores a whole number per metre, hence the tolerance.
    EXPECT_NEAR(image.dotsPerMeterX() * 0.0254, 72.0 * 1000 / 595.28, 0.1);
    EXPECT_EQ(image.pixel(5, 5), qRgb(255, 255, 255));
    // The name line runs at 8.5 % of the full page height, 17 % of the cropped one.
    int darkest = 255;
    // 17 % of 707 rows is about row 120, so the loop looks 20 rows to either side. Taking the
    // darkest pixel finds a thin line without knowing its exact row.
    for (int y = 100; y < 140; ++y)
        darkest = std::min(darkest, qGray(image.pixel(600, y)));
    EXPECT_LT(darkest, 100);

    EXPECT_TRUE(page->render(QSize(0, 10)).isNull());
}

TEST(PdfDocument, TextLayerInUnitCoordinatesWithCharacterBoxes)
{
    const auto page = pdf::Document::open(textPages({sheet()})).page(0);
    ASSERT_TRUE(page);
    const QList<pdf::TextLine> lines = page->textLines();

    QStringList texts;
    for (const auto& line : lines)
        texts.append(line.text());
    EXPECT_TRUE(texts.contains(QStringLiteral("Bereken de oppervlakte van de driehoek."))) << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Sem Bakker")));

    const pdf::TextWord* naam = findWord(lines, QStringLiteral("Naam:"));
    ASSERT_TRUE(naam);
    EXPECT_NEAR(naam->bounds.left(), ExamLayout::nameLabelX, 0.005);
    EXPECT_NEAR(naam->bounds.bottom(), ExamLayout::nameLineY, 0.01);
    // One box per character, the colon included.
    ASSERT_EQ(naam->characterBounds.size(), 5);
    for (qsizetype i = 0; i < 5; ++i) {
        const QRectF& c = naam->characterBounds[i];
        EXPECT_GT(c.width(), 0);
        // The word's box is widened by a millionth because contains() is exact and rounding could
        // put a character's edge just outside.
        EXPECT_TRUE(naam->bounds.adjusted(-1e-6, -1e-6, 1e-6, 1e-6).contains(c));
        // Left edges must strictly increase, which shows that the boxes follow the order of the
        // characters.
        if (i > 0) {
            EXPECT_GT(c.left(), naam->characterBounds[i - 1].left());
        }
    }
}

TEST(PdfDocument, RotatedPageShowsItsTextTurned)
{
    const QByteArray upright = textPages({sheet()});
    const auto before = pdf::Document::open(upright).page(0);
    ASSERT_TRUE(before);
    const QList<pdf::TextLine> uprightLines = before->textLines();
    const pdf::TextWord* word = findWord(uprightLines, QStringLiteral("Naam:"));
    ASSERT_TRUE(word);
    // The upright box is the base from which the expected boxes below are worked out, so the test
    // needs no measured positions for the turned pages.
    const QRectF b = word->bounds;

    // A point of the name line, upright at (0.6, nameLineY).
    const double y = ExamLayout::nameLineY;
    struct Case {
        int degrees;
        QSizeF size;
        QRectF expected; // where the word lands on the displayed page
        QPointF line;    // where the point of the name line lands
    };
    // Turning clockwise by 90 degrees takes (x, y) to (1 - y, x), by 180 to (1 - x, 1 - y) and by
    // 270 to (y, 1 - x). With y = 0.085 the point (0.6, 0.085) lands on (0.915, 0.6) at 90
    // degrees. A box's new left edge comes from its old bottom at 90 degrees, and width and height
    // swap on quarter turns. -90 must act as 270.
    const Case cases[] = {
        {90, QSizeF(841.89, 595.28), QRectF(1 - b.bottom(), b.left(), b.height(), b.width()), QPointF(1 - y, 0.6)},
        {180, QSizeF(595.28, 841.89), QRectF(1 - b.right(), 1 - b.bottom(), b.width(), b.height()), QPointF(0.4, 1 - y)},
        {270, QSizeF(841.89, 595.28), QRectF(b.top(), 1 - b.right(), b.height(), b.width()), QPointF(y, 0.4)},
        {-90, QSizeF(841.89, 595.28), QRectF(b.top(), 1 - b.right(), b.height(), b.width()), QPointF(y, 0.4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        const auto page = pdf::Document::open(withRotation(upright, 0, c.degrees)).page(0);
        ASSERT_TRUE(page);
        // Rotation is reported in the range 0 to 359: (-90 + 360) % 360 is 270, while 90 stays 90.
        EXPECT_EQ(page->rotation(), (c.degrees + 360) % 360);
        EXPECT_EQ(page->size(), c.size);
        const QList<pdf::TextLine> lines = page->textLines();
        const pdf::TextWord* turned = findWord(lines, QStringLiteral("Naam:"));
        ASSERT_TRUE(turned);
        EXPECT_NEAR(turned->bounds.x(), c.expected.x(), 1e-3);
        EXPECT_NEAR(turned->bounds.y(), c.expected.y(), 1e-3);
        EXPECT_NEAR(turned->bounds.width(), c.expected.width(), 1e-3);
        EXPECT_NEAR(turned->bounds.height(), c.expected.height(), 1e-3);
        // Scales the long side to 1200 pixels whichever way the page lies, so an upright page
        // becomes 848 by 1200 and a turned one 1200 by 848.
        const QSize pixels = (c.size * (1200 / 841.89)).toSize();
        const QImage image = page->render(pixels);
        ASSERT_EQ(image.size(), pixels);
        int darkest = 255;
        const QPoint at(qRound(c.line.x() * pixels.width()), qRound(c.line.y() * pixels.height()));
        // Searches 13 by 13 pixels around the computed point, since rounding can put a thin line a
        // few pixels off.
        for (int dy = -6; dy <= 6; ++dy)
            for (int dx = -6; dx <= 6; ++dx)
                darkest = std::min(darkest, qGray(image.pixel(at + QPoint(dx, dy))));
        EXPECT_LT(darkest, 128);
    }
}

TEST(PdfDocument, SpreadsShowTwoSheetsSideBySide)
{
    ExamPage left = sheet(), right = sheet();
    left.name = QStringLiteral("Blad vier");
    right.name = QStringLiteral("Blad een");
    for (bool scanned : {false, true}) {
        SCOPED_TRACE(scanned);
        const pdf::Document doc = pdf::Document::open(spreadPages({{left, right}}, scanned));
        ASSERT_EQ(doc.pageCount(), 1);
        const auto page = doc.page(0);
        EXPECT_EQ(page->size(), a3SpreadPoints);
        const QList<pdf::TextLine> lines = page->textLines();
        // A scanned spread has no text layer, so there is nothing to locate on it.
        if (scanned) {
            EXPECT_TRUE(lines.isEmpty());
            continue;
        }
        for (const auto& [name, half] : {std::pair{QStringLiteral("Blad vier"), 0}, std::pair{QStringLiteral("Blad een"), 1}}) {
            // The init-capture gives the lambda a real variable; before C++20 a structured binding
            // cannot be captured directly.
            const auto line = std::find_if(lines.begin(), lines.end(), [&name = name](const auto& l) { return l.text() == name; });
            ASSERT_NE(line, lines.end());
            // Each sheet takes half of the spread's width, so x on a sheet becomes (half + x) / 2:
            // the middle of the right sheet, 0.5, lies at 0.75 of the spread.
            EXPECT_NEAR(line->bounds.left(), (half + ExamLayout::nameLineFromX + 0.02) / 2, 0.01);
        }
    }
}

namespace {

struct Difference {
    double mean = 0;     // per channel, in levels
    double farShare = 0; // pixels with a channel more than 32 levels apart
};

// Walks the size of a over both images, so a must not be empty and b must be at least as large.
Difference difference(const QImage& a, const QImage& b)
{
    // One common format lets a grey image be compared with a colour one; a grey pixel then counts
    // as three equal channels.
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    double total = 0;
    qint64 far = 0;
    for (int r = 0; r < x.height(); ++r) {
        const QRgb* p = reinterpret_cast<const QRgb*>(x.constScanLine(r));
        const QRgb* q = reinterpret_cast<const QRgb*>(y.constScanLine(r));
        for (int c = 0; c < x.width(); ++c) {
            const int d[3] = {std::abs(qRed(p[c]) - qRed(q[c])), std::abs(qGreen(p[c]) - qGreen(q[c])),
                              std::abs(qBlue(p[c]) - qBlue(q[c]))};
            total += d[0] + d[1] + d[2];
            // One channel is enough to make a pixel far: red 200 against 160 with equal green and
            // blue counts as far, yet adds only 40 / 3 levels to that pixel's mean.
            if (std::max({d[0], d[1], d[2]}) > 32)
                ++far;
        }
    }
    const double pixels = double(x.width()) * x.height();
    return {total / pixels / 3, double(far) / pixels};
}

QByteArray jpegOf(const QImage& image, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", quality);
    return bytes;
}

// An empty placement lets the image cover the whole page, as the expected positions further down
// rely on.
PdfPage imagePage(const QImage& image, bool grey, QRectF placement = {}, int quality = 85)
{
    PdfPage page;
    // The pixel format has to agree with the grey flag handed to PdfImage, because it decides
    // whether the JPEG holds one channel or three.
    const QImage stored = image.convertToFormat(grey ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
    page.images.append(PdfImage{jpegOf(stored, quality), stored.width(), stored.height(), grey, true, placement});
    return page;
}

} // namespace

TEST(PdfDocument, ScanPagesAreDrawnFromTheirImageAsPopplerDrawsThem)
{
    ExamPage written = sheet();
    const QImage scan = scanImage(written, 150);
    // A booklet's halves: the spread drawn through a form under a clip.
    const QByteArray spread = buildPdf({[&] {
        PdfPage p = imagePage(scanImage(written, 100, QSizeF(1190.56, 841.89)), true);
        p.mediaBox = QRectF(0, 0, 1190.56, 841.89);
        return p;
    }()});
    // Each pair is a page index and a half, 0 for left and 1 for right, so the one spread becomes
    // a document of two pages.
    const QByteArray halves = pdf::PdfPageEditor::open(spread)->writeParts({{0, 0}, {0, 1}});
    PdfPage placed = imagePage(scan, false, QRectF(40, 60, 500, 700));
    placed.cropBox = QRectF(20, 30, 560, 780);
    struct Case {
        const char* name;
        QByteArray pdf;
        int index;
    };
    const Case cases[] = {
        {"colour over the page", buildPdf({imagePage(scan, false)}), 0},
        {"grey over the page", buildPdf({imagePage(scan, true)}), 0},
        {"placed inside a crop box", buildPdf({placed}), 0},
        {"left half of a spread", halves, 0},
        {"right half of a spread", halves, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const pdf::Document doc = pdf::Document::open(c.pdf);
        const auto page = doc.page(c.index);
        ASSERT_TRUE(page);
        // Without this check a page that fell back to Poppler would be compared with itself and
        // pass.
        EXPECT_TRUE(page->isScanImage());
        for (const int longSide : {300, 1240, 3000}) {
            SCOPED_TRACE(longSide);
            const QSizeF points = page->size();
            const double scale = longSide / std::max(points.width(), points.height());
            // The longer side gets longSide and the other follows the page's shape: an A4 page at
            // 1240 becomes 877 by 1240.
            const QSize pixels(qRound(points.width() * scale), qRound(points.height() * scale));
            const QImage drawn = page->render(pixels);
            const QImage poppler = page->renderedByPoppler(pixels, QRect(QPoint(0, 0), pixels));
            ASSERT_EQ(drawn.size(), pixels);
            ASSERT_EQ(poppler.size(), pixels);
            EXPECT_EQ(drawn.format(), QImage::Format_RGB32);
            EXPECT_EQ(drawn.dotsPerMeterX(), poppler.dotsPerMeterX());
            // Both decode and resample the JPEG in their own way, sub-pixel placement included.
            const Difference d = difference(drawn, poppler);
            // Two bounds for two kinds of error: the mean catches an overall shift in tone, the
            // share catches a few strongly wrong pixels, such as misplaced strokes, that a mostly
            // white page would average away.
            EXPECT_LT(d.mean, 4.0);
            EXPECT_LT(d.farShare, 0.02);
            const QImage grey = page->renderGrey(pixels);
            EXPECT_EQ(grey.format(), QImage::Format_Grayscale8);
            EXPECT_LT(difference(grey, poppler.convertToFormat(QImage::Format_Grayscale8)).mean, 4.0);
            // A part is the same rectangle of the whole, pixel for pixel.
            const QRect part(pixels.width() / 5, pixels.height() / 7, pixels.width() / 2, pixels.height() / 4);
            // Exact equality means that a part must be sampled on the whole page's pixel grid;
            // resampling from the part's own corner would shift its values slightly.
            EXPECT_EQ(page->render(pixels, part), drawn.copy(part));
        }
    }
}

TEST(PdfDocument, ScanImagesLieWhereTheirPagePlacesThem)
{
    // Black 6-pixel squares on white at known image pixels; where each lands on the render is
    // where the page's geometry puts that pixel.
    QImage dots(240, 320, QImage::Format_Grayscale8);
    dots.fill(255);
    QList<QPointF> centres; // image pixels
    // Gives 5 columns (20 to 220) and 5 rows (20 to 300), 25 squares that all lie fully inside the
    // image.
    for (int y = 20; y < 320; y += 70)
        for (int x = 20; x < 240; x += 50) {
            for (int j = 0; j < 6; ++j)
                for (int i = 0; i < 6; ++i)
                    dots.setPixel(x + i, y + j, 0);
            // A square at 20 covers 20.0 to 26.0 in continuous coordinates, so its centre is 23.
            centres.append(QPointF(x + 3, y + 3));
        }
    // At full quality, so that the JPEG's ringing around the squares does not move their centres.
    PdfPage placed = imagePage(dots, true, QRectF(40, 60, 500, 700), 100);
    placed.cropBox = QRectF(20, 30, 560, 780);
    PdfPage spread = imagePage(dots, true, {}, 100);
    spread.mediaBox = QRectF(0, 0, 1190.56, 841.89);
    const QByteArray halves = pdf::PdfPageEditor::open(buildPdf({spread}))->writeParts({{0, 1}});
    struct Case {
        const char* name;
        QByteArray pdf;
        QRectF image;   // where the image lies, in points from the shown page's top-left corner
    };
    // PDF y runs upward but these offsets run down from the top. The placed image reaches up to 60
    // + 700 = 760 and the crop box to 30 + 780 = 810, so the image starts 50 points below the top
    // and 40 - 20 = 20 from the left. For the right half the image begins a full sheet width to
    // the left of the page.
    const Case cases[] = {
        {"over the page", buildPdf({imagePage(dots, true, {}, 100)}), QRectF(0, 0, 595.28, 841.89)},
        {"placed inside a crop box", buildPdf({placed}), QRectF(20, 30 + 780 - 760, 500, 700)},
        {"right half of a spread", halves, QRectF(-595.28, 0, 1190.56, 841.89)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto page = pdf::Document::open(c.pdf).page(0);
        ASSERT_TRUE(page);
        ASSERT_TRUE(page->isScanImage());
        for (const double scale : {0.6, 1.0, 3.1}) {
            SCOPED_TRACE(scale);
            const QSize pixels(qRound(page->size().width() * scale), qRound(page->size().height() * scale));
            const QImage drawn = page->renderGrey(pixels);
            // Taken from the rounded size, not from scale: 595.28 * 0.6 is 357.17, the render is
            // 357 wide, and the true factor is slightly below 0.6.
            const double sx = pixels.width() / page->size().width(), sy = pixels.height() / page->size().height();
            for (const QPointF& centre : centres) {
                // Goes from image pixel to fraction of the image, then to points, then to render
                // pixels. Over the full page at scale 1, centre 23 gives 23 / 240 * 595.28, about
                // 57 pixels from the left.
                const QPointF expected((c.image.left() + centre.x() / 240 * c.image.width()) * sx,
                                       (c.image.top() + centre.y() / 320 * c.image.height()) * sy);
                double weight = 0, x = 0, y = 0;
                // Covers 8 image pixels to each side, and at least 8 render pixels. At about 2.48
                // render pixels per image pixel that is 20, enough for a square's half width of
                // about 7.4 and far short of the next square, 124 pixels away.
                const int reach = int(std::ceil(8 * std::max(sx * c.image.width() / 240, 1.0)));
                for (int py = int(expected.y()) - reach; py <= int(expected.y()) + reach; ++py)
                    for (int px = int(expected.x()) - reach; px <= int(expected.x()) + reach; ++px) {
                        if (px < 0 || py < 0 || px >= pixels.width() || py >= pixels.height())
                            continue;
                        // Darkness serves as weight, so white adds nothing and the weighted mean
                        // of the positions is the centre of the square, finer than one pixel.
                        const double ink = 255 - qGray(drawn.pixel(px, py));
                        weight += ink;
                        // Pixel px covers px to px + 1, so its centre is at px + 0.5. Leaving that
                        // out would move each measured centre by half a pixel, most of the 0.6
                        // allowed.
                        x += ink * (px + 0.5);
                        y += ink * (py + 0.5);
                    }
                // Squares cut by the page's edge (the other half of the spread) are not whole.
                if (expected.x() < reach || expected.x() >= pixels.width() - reach)
                    continue;
                // Stops before the division when no ink was found in the window.
                ASSERT_GT(weight, 0);
                EXPECT_NEAR(x / weight, expected.x(), 0.6);
                EXPECT_NEAR(y / weight, expected.y(), 0.6);
            }
        }
    }
}

// Covers pages that must not count as a plain scan, among them a single scan that is rotated or
// has something drawn over it. They have to be refused by isScanImage and rendered by Poppler.
TEST(PdfDocument, PagesWithMoreThanOneScanGoThroughPoppler)
{
    const QImage scan = scanImage(sheet(), 100);
    PdfPage withText = imagePage(scan, false);
    withText.texts.append({QPointF(72, 72), QStringLiteral("Naam"), 12});
    PdfPage mirrored = imagePage(scan, false);
    mirrored.images.first().placement = QRectF();
    mirrored.content = "";
    PdfPage twoImages = imagePage(scan, false, QRectF(0, 0, 300, 400));
    twoImages.images.append(twoImages.images.first());
    // The second copy starts where the first one ends, at (300, 400), so the two images do not
    // overlap.
    twoImages.images.last().placement = QRectF(300, 400, 295, 441);
    PdfPage raw;
    // 4 by 4 pixels of 3 bytes each make 48 bytes of plain samples, with the flag that is true for
    // JPEG data set to false.
    raw.images.append(PdfImage{QByteArray(3 * 4 * 4, char(90)), 4, 4, false, false, QRectF()});
    PdfPage annotated = imagePage(scan, false);
    annotated.note = "zie blad 2";
    PdfPage painted = imagePage(scan, false);
    // Sets a blue fill and paints a 50 by 50 point square, so the page holds more than its image.
    painted.content = "0 0 1 rg 10 10 50 50 re f\n";
    struct Case {
        const char* name;
        QByteArray pdf;
    };
    const Case cases[] = {
        {"text over the scan", buildPdf({withText})},
        {"rotated", withRotation(buildPdf({imagePage(scan, false)}), 0, 90)},
        {"two images", buildPdf({twoImages})},
        {"raw samples", buildPdf({raw})},
        {"an annotation", buildPdf({annotated})},
        {"a painted rectangle", buildPdf({painted})},
        {"text only", textPages({sheet()})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const pdf::Document doc = pdf::Document::open(c.pdf);
        const auto page = doc.page(0);
        ASSERT_TRUE(page);
        EXPECT_FALSE(page->isScanImage());
        const QSize pixels(300, 424);
        // No tolerance here: the fallback must give Poppler's own pixels, whereas a scan drawn the
        // other way would differ slightly.
        EXPECT_EQ(page->render(pixels), page->renderedByPoppler(pixels, QRect(QPoint(0, 0), pixels)));
    }
}
