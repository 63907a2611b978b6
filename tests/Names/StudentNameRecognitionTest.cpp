#include "Zervikon/Names/StudentNameRecognition.h"

#include "Platform/Pdf/PdfDocument.h"
#include "Zervikon/ExamPaper/ExamPaperRecognition.h"
#include "Zervikon/PDF/PDFSupport.h"
#include "tests/support/NameFixtures.h"

#include <gtest/gtest.h>

#include <mutex>

using namespace zv;
using namespace zv::StudentNameRecognition;

namespace name_recognition_test {

// Records what each recognition is asked, and reads "Ada Bos" on every image.
class RecordingRecognizer final : public ocr::TextRecognizer {
public:
    struct Call {
        ocr::TextRequest::Layout layout;
        bool correction;
        QStringList words;
        int dpi;
    };
    mutable std::mutex mutex;
    mutable QList<Call> calls;

    QList<ocr::TextObservation> perform(const QImage& image, const ocr::TextRequest& request) const override
    {
        const std::lock_guard lock(mutex);
        calls << Call{request.layout, request.usesLanguageCorrection, request.customWords,
                      qRound(image.dotsPerMeterX() * 0.0254)};
        return {ocr::TextObservation{{{QStringLiteral("Ada Bos"), 0.9f}}, QRectF(0.1, 0.2, 0.5, 0.5)}};
    }
};

// A white image with the resolution of a page rendered at 3000 pixels (A4: 256 dpi).
QImage paper(QSize size, Qt::GlobalColor colour = Qt::white)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    image.setDotsPerMeterX(10100);
    image.setDotsPerMeterY(10100);
    return image;
}

TEST(StudentNameRecognition, CutOutsOfTheNameField)
{
    const test::NamedScans c({"Ada Bos"});
    const PageRef page = c.page(0);
    const pdf::Document document = pdf::Document::open(c.scan.data());
    const QImage rendered = PDFSupport::renderPage(*document.page(0), 3000);
    const auto sizeOf = [&](const QRectF& unit) { return ExamPaperRecognition::crop(rendered, unit).value().size(); };
    ExamPaperHeader narrow;
    narrow.name = QRectF(0.4, 0.05, 0.1, 0.04);
    ExamPaperHeader low;
    low.name = QRectF(0.3, 0.3, 0.5, 0.05);
    ExamPaperHeader found;
    found.name = QRectF(0.34, 0.03, 0.5, 0.063);
    const QRectF manual(0.5, 0.5, 0.3, 0.1);

    struct Case {
        const char* name;
        std::optional<ExamPaperHeader> header;
        std::optional<QRectF> manualRegion;
        bool front;
        std::optional<QRectF> pixels; // none: no image at all
        bool hasNameField;
        std::optional<QRectF> context;
    };
    const Case cases[] = {
        {"a sheet front: the standard name line", std::nullopt, std::nullopt, true, QRectF(0.347, 0.024, 0.542, 0.069), true,
         QRectF(0.338, 0.018, 0.56, 0.096)},
        {"the recognised name box before the standard line", found, std::nullopt, true,
         QRectF(0.324, 0.0195, 0.532, 0.069), true, QRectF(0.315, 0.012, 0.55, 0.099)},
        {"the teacher's region before both, without context, outside the header strip", found, manual, true, manual, true,
         std::nullopt},
        {"a region off the page falls back to the name box", found, QRectF(1.2, 1.2, 0.1, 0.1), true,
         QRectF(0.324, 0.0195, 0.532, 0.069), true, QRectF(0.315, 0.012, 0.55, 0.099)},
        {"a name box too narrow gives the header strip", narrow, std::nullopt, true, headerStrip, false, std::nullopt},
        {"a name box below the header strip gives nothing", low, std::nullopt, true, std::nullopt, false, std::nullopt},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const std::optional<Image> cut = image(page, c.scan, k.header, k.manualRegion, k.front);
        ASSERT_EQ(cut.has_value(), k.pixels.has_value());
        if (!cut)
            continue;
        EXPECT_EQ(cut->pixels.size(), sizeOf(*k.pixels));
        EXPECT_EQ(cut->hasNameField, k.hasNameField);
        ASSERT_EQ(cut->context.has_value(), k.context.has_value());
        if (k.context) {
            EXPECT_EQ(cut->context->size(), sizeOf(*k.context));
        }
        if (!k.hasNameField) {
            EXPECT_FALSE(cut->ink);
        }
    }

    // A page that is no front and has no name box: the field above its printed name line.
    const std::optional<Image> line = image(page, c.scan, std::nullopt, std::nullopt, false);
    ASSERT_TRUE(line);
    EXPECT_TRUE(line->hasNameField);
    EXPECT_TRUE(line->context);
    // A page the scan does not have: nothing.
    EXPECT_FALSE(image(PageRef{c.scan.id, 5}, c.scan, std::nullopt, std::nullopt, true));
}

TEST(StudentNameRecognition, TheInkFilterWantsEnoughBlueWriting)
{
    // 88 × 56 pixels: the blue must span 8 columns and 8 rows. Light blue strokes (not dark) in a
    // block 10 wide from the top left; black print in rows 40 and down.
    const auto crop = [](int blue, int dark) {
        QImage image = paper(QSize(88, 56));
        for (int i = 0; i < blue; ++i)
            image.setPixel(2 + i % 10, 2 + i / 10, qRgb(180, 190, 240));
        for (int i = 0; i < dark; ++i)
            image.setPixel(20 + i % 60, 40 + i / 60, qRgb(0, 0, 0));
        return image;
    };
    struct Case {
        const char* name;
        int blue, dark;
        bool ink;
    };
    const Case cases[] = {
        {"little print: 100 blue pixels", 100, 150, true},
        {"little print: 99 blue pixels are too few", 99, 150, false},
        {"300 dark pixels: half as many blue ones", 150, 300, true},
        {"300 dark pixels: 149 blue ones are too few", 149, 300, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(blueHandwriting(crop(k.blue, k.dark)).has_value(), k.ink);
    }

    // Blue on one row spans too few rows; a crop under 12 pixels has no ink at all.
    QImage row = paper(QSize(88, 56));
    for (int x = 0; x < 80; ++x)
        for (int y = 20; y < 22; ++y)
            row.setPixel(x, y, qRgb(40, 60, 200));
    EXPECT_FALSE(blueHandwriting(row));
    EXPECT_FALSE(blueHandwriting(paper(QSize(11, 40), Qt::blue)));

    // The ink image: the strokes dark on white, cut to them with a margin, at the crop's resolution.
    const std::optional<QImage> ink = blueHandwriting(crop(150, 0));
    ASSERT_TRUE(ink);
    EXPECT_EQ(ink->format(), QImage::Format_Grayscale8);
    EXPECT_EQ(ink->size(), QSize(2 + 10 + 12, 15 + 10 + 2));
    EXPECT_EQ(ink->dotsPerMeterX(), 10100);
    EXPECT_LT(qGray(ink->pixel(2, 2)), 200);
    EXPECT_EQ(qGray(ink->pixel(ink->width() - 1, ink->height() - 1)), 255);
}

TEST(StudentNameRecognition, EachCutOutIsReadAsItsTextLies)
{
    Image cut{paper(QSize(1400, 200)), true, paper(QSize(600, 90)), paper(QSize(1500, 280))};
    cut.ink = cut.ink->convertToFormat(QImage::Format_Grayscale8);
    using Layout = ocr::TextRequest::Layout;
    using StudentRosterMatching::Source;

    // Without words: the crop as scattered words, the ink as one line, the context as a block, at
    // a scanner's resolution; their first readings are field readings.
    RecordingRecognizer plain;
    const auto readings = recognize(cut, {}, {}, plain);
    ASSERT_EQ(plain.calls.size(), 3);
    const Layout layouts[] = {Layout::sparse, Layout::line, Layout::block};
    const int dpi[] = {200, 200, 166};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(plain.calls[i].layout, layouts[i]);
        EXPECT_EQ(plain.calls[i].dpi, dpi[i]);
        EXPECT_FALSE(plain.calls[i].correction);
    }
    ASSERT_FALSE(readings.isEmpty());
    for (const auto& r : readings)
        EXPECT_EQ(r.source, Source::field);

    // With the roster's words only the crop, with language correction; its readings are alternatives.
    RecordingRecognizer worded;
    const auto alternatives = recognize(cut, {"Ada", "Bos"}, {}, worded);
    ASSERT_EQ(worded.calls.size(), 1);
    EXPECT_EQ(worded.calls[0].layout, Layout::sparse);
    EXPECT_TRUE(worded.calls[0].correction);
    EXPECT_EQ(worded.calls[0].words, (QStringList{"Ada", "Bos"}));
    ASSERT_FALSE(alternatives.isEmpty());
    EXPECT_EQ(alternatives.first().source, Source::alternative);

    // The header strip is a form of blocks, read as header lines.
    RecordingRecognizer strip;
    const auto header = recognize(Image{paper(QSize(2000, 600)), false, std::nullopt, std::nullopt}, {}, {}, strip);
    ASSERT_EQ(strip.calls.size(), 1);
    EXPECT_EQ(strip.calls[0].layout, Layout::block);
    ASSERT_FALSE(header.isEmpty());
    EXPECT_EQ(header.first().source, Source::header);
}

} // namespace name_recognition_test
