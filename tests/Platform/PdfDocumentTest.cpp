#include "Platform/Pdf/PdfDocument.h"
#include "Platform/Pdf/PdfInfo.h"
#include "tests/support/PdfBuilder.h"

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
    std::optional<pdf::Page> page;
    {
        const pdf::Document doc = pdf::Document::open(textPages({sheet()}));
        page = doc.page(0);
    }
    ASSERT_TRUE(page);
    EXPECT_EQ(page->size(), QSizeF(595.28, 841.89));
    EXPECT_FALSE(page->textLines().isEmpty());
}

TEST(PdfDocument, RendersTheCropBoxAtTheRequestedSize)
{
    // Keep the upper half of the page: the title and the name line.
    const QByteArray pdf = withCropBox(textPages({sheet()}), 0, QRectF(0, 420.945, 595.28, 420.945));
    const auto page = pdf::Document::open(pdf).page(0);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->size(), QSizeF(595.28, 420.945));

    const QImage image = page->render(QSize(1000, 707));
    ASSERT_EQ(image.size(), QSize(1000, 707));
    EXPECT_EQ(image.format(), QImage::Format_RGB32);
    EXPECT_NEAR(image.dotsPerMeterX() * 0.0254, 72.0 * 1000 / 595.28, 0.1);
    EXPECT_EQ(image.pixel(5, 5), qRgb(255, 255, 255));
    // The name line runs at 8.5 % of the full page height, 17 % of the cropped one.
    int darkest = 255;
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
    ASSERT_EQ(naam->characterBounds.size(), 5);
    for (qsizetype i = 0; i < 5; ++i) {
        const QRectF& c = naam->characterBounds[i];
        EXPECT_GT(c.width(), 0);
        EXPECT_TRUE(naam->bounds.adjusted(-1e-6, -1e-6, 1e-6, 1e-6).contains(c));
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
    const QRectF b = word->bounds;

    // A point of the name line, upright at (0.6, nameLineY).
    const double y = ExamLayout::nameLineY;
    struct Case {
        int degrees;
        QSizeF size;
        QRectF expected; // where the word lands on the displayed page
        QPointF line;    // where the point of the name line lands
    };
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
        EXPECT_EQ(page->rotation(), (c.degrees + 360) % 360);
        EXPECT_EQ(page->size(), c.size);
        const QList<pdf::TextLine> lines = page->textLines();
        const pdf::TextWord* turned = findWord(lines, QStringLiteral("Naam:"));
        ASSERT_TRUE(turned);
        EXPECT_NEAR(turned->bounds.x(), c.expected.x(), 1e-3);
        EXPECT_NEAR(turned->bounds.y(), c.expected.y(), 1e-3);
        EXPECT_NEAR(turned->bounds.width(), c.expected.width(), 1e-3);
        EXPECT_NEAR(turned->bounds.height(), c.expected.height(), 1e-3);
        const QSize pixels = (c.size * (1200 / 841.89)).toSize();
        const QImage image = page->render(pixels);
        ASSERT_EQ(image.size(), pixels);
        int darkest = 255;
        const QPoint at(qRound(c.line.x() * pixels.width()), qRound(c.line.y() * pixels.height()));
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
        if (scanned) {
            EXPECT_TRUE(lines.isEmpty());
            continue;
        }
        for (const auto& [name, half] : {std::pair{QStringLiteral("Blad vier"), 0}, std::pair{QStringLiteral("Blad een"), 1}}) {
            const auto line = std::find_if(lines.begin(), lines.end(), [&name = name](const auto& l) { return l.text() == name; });
            ASSERT_NE(line, lines.end());
            EXPECT_NEAR(line->bounds.left(), (half + ExamLayout::nameLineFromX + 0.02) / 2, 0.01);
        }
    }
}
