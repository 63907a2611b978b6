/*
 * Pins down the image side of question recognition on small synthetic pictures: cutting,
 * shrinking, conversion to grey bytes, an ink test around a point, and turning recognizer output
 * into text boxes. The pictures are plain sheets with a few pixels set, so the expected numbers
 * can be worked out by hand. Rectangles and points are fractions of the image, with y running
 * downwards. The last test swaps real text recognition for a scripted answer, so it depends only
 * on how readText filters and converts.
 */
#include "Zervikon/Recognition/LocalQuestionRecognition.h"

#include <gtest/gtest.h>

using namespace zv;
using namespace zv::LocalQuestionRecognition;

namespace {

QImage whiteImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

// Answers every image with the observations it was given.
class ScriptedRecognizer final : public ocr::TextRecognizer {
public:
    explicit ScriptedRecognizer(QList<ocr::TextObservation> observations) : observations_(std::move(observations)) {}
    QList<ocr::TextObservation> perform(const QImage&, const ocr::TextRequest& request) const override
    {
        corrections.append(request.usesLanguageCorrection);
        return observations_;
    }
    // Mutable because perform is const. It gains one entry per call, so a test sees both how often
    // readText asked and with which setting.
    mutable QList<bool> corrections;

private:
    QList<ocr::TextObservation> observations_;
};

} // namespace

TEST(LocalQuestionImages, CropToWholePixelsInsideTheImage)
{
    QImage image = whiteImage(200, 100);
    image.setPixel(150, 75, qRgb(0, 0, 0));
    struct Case {
        QRectF unit;
        std::optional<QRect> pixels;
    };
    // Edges round outwards: 0.501 to 0.601 of 200 pixels is 100.2 to 120.2, so columns 100 up to
    // 121, 21 wide. A rectangle with no area inside the image, or with a NaN edge, gives no cut.
    const QList<Case> cases = {
        {QRectF(0.5, 0.5, 0.25, 0.5), QRect(100, 50, 50, 50)},
        {QRectF(0.501, 0.505, 0.1, 0.1), QRect(100, 50, 21, 11)}, // widened to whole pixels
        {QRectF(0.9, -0.25, 0.5, 0.5), QRect(180, 0, 20, 25)},    // the part inside
        {QRectF(1.1, 0.2, 0.3, 0.3), std::nullopt},
        {QRectF(0.2, 0.2, 0, 0.3), std::nullopt},
        {QRectF(qQNaN(), 0.2, 0.3, 0.3), std::nullopt},
    };
    for (const Case& c : cases) {
        const auto cut = crop(image, c.unit);
        ASSERT_EQ(cut.has_value(), c.pixels.has_value());
        if (!cut)
            continue;
        EXPECT_EQ(cut->image.size(), c.pixels->size());
        // The bounds describe the pixels really cut, not the rectangle asked for: 21 pixels of 200
        // come back as 0.105, not 0.1.
        EXPECT_EQ(cut->bounds, QRectF(c.pixels->x() / 200.0, c.pixels->y() / 100.0, c.pixels->width() / 200.0,
                                      c.pixels->height() / 100.0));
    }
    // This cut starts at pixel (100, 50), so the black pixel at (150, 75) must turn up at (50,
    // 25).
    const auto corner = crop(image, QRectF(0.5, 0.5, 0.5, 0.5));
    EXPECT_EQ(qGray(corner->image.pixel(50, 25)), 0);
}

TEST(LocalQuestionImages, ScaledAndGrey)
{
    const QImage small = whiteImage(693, 980);
    // Equal cache keys mean both images share the same pixel data, so nothing was copied or
    // resampled.
    EXPECT_EQ(scaled(small, 980).cacheKey(), small.cacheKey()) << "no larger: the image itself";
    const QImage reduced = scaled(whiteImage(1414, 2000), 980);
    EXPECT_EQ(reduced.size(), QSize(692, 980)); // 1414 × 0.49 = 692.86, whole part
    EXPECT_FALSE(reduced.hasAlphaChannel());
    EXPECT_EQ(scaled(whiteImage(5, 4000), 980).width(), 1) << "at least one pixel";

    const auto white = grayscale(whiteImage(300, 200), 37, 23);
    ASSERT_TRUE(white);
    ASSERT_EQ(white->size(), size_t(37 * 23));
    EXPECT_TRUE(std::all_of(white->begin(), white->end(), [](std::uint8_t v) { return v == 255; }));

    // Rows of an odd width come out without their padding; transparent parts count as paper.
    QImage half(37, 3, QImage::Format_ARGB32);
    // Qt::transparent is black with zero alpha, so a conversion that dropped the alpha would give
    // 0 here instead of 255.
    half.fill(Qt::transparent);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 10; ++x)
            half.setPixel(x, y, qRgb(0, 0, 0));
    const auto grid = grayscale(half, 37, 3);
    ASSERT_TRUE(grid);
    for (int y = 0; y < 3; ++y) {
        // Column 9 is the last black one and column 10 the first transparent one. With rows padded
        // to 40 bytes, index 37 + 10 would land on column 7 of the second row, still black, and
        // the check would fail.
        EXPECT_EQ((*grid)[size_t(y) * 37 + 9], 0);
        EXPECT_EQ((*grid)[size_t(y) * 37 + 10], 255);
    }
    EXPECT_FALSE(grayscale(QImage(), 10, 10));
    EXPECT_FALSE(grayscale(half, 0, 10));
}

TEST(LocalQuestionImages, InkNearAPointCountsDarkValues)
{
    // On a 710 × 1110 image the box around (0.5, 0.5) is exactly pixels 337…372 × 537…572.
    struct Case {
        int count;
        int value;
        bool ink;
    };
    for (const Case& c : QList<Case>{{13, 0, false}, {14, 0, true}, {14, 162, true}, {14, 163, false}, {40, 100, true}}) {
        QImage image = whiteImage(710, 1110);
        // Fills the box row by row from its top left corner, 36 pixels to a row, so 40 pixels take
        // one full row and four of the next.
        for (int i = 0; i < c.count; ++i)
            image.setPixel(337 + i % 36, 537 + i / 36, qRgb(c.value, c.value, c.value));
        // With 13 dark pixels inside, counting this one as well would make 14 and turn the first
        // case into ink.
        image.setPixel(336, 536, qRgb(0, 0, 0)); // outside the box
        EXPECT_EQ(hasInk(QPointF(0.5, 0.5), image), c.ink) << c.count << " at " << c.value;
    }
    EXPECT_FALSE(hasInk(QPointF(2, 2), whiteImage(100, 100)));
}

TEST(LocalQuestionImages, TextBoxesWithTheirAlternatives)
{
    ocr::TextObservation line;
    line.boundingBox = QRectF(0.1, 0.7, 0.3, 0.1); // bottom-left origin
    // The 0.85 reading is close enough to the best but stands fourth, so its absence shows that
    // readText itself stops after three; the recognizer hands over all four.
    line.candidates = {{"3a)", 0.9f}, {"3a.", 0.78f}, {"3o)", 0.77f}, {"ba)", 0.85f}};
    ocr::TextObservation empty;
    const ScriptedRecognizer recognizer({line, empty});
    const QImage image = whiteImage(100, 100);

    const QList<PDFTextBox> alternatives = readText(image, false, true, {}, recognizer);
    ASSERT_EQ(alternatives.size(), 2) << "0.12 below the best still counts, 0.13 does not, and only three are asked";
    EXPECT_EQ(alternatives[0].text, "3a)");
    EXPECT_EQ(alternatives[1].text, "3a.");
    EXPECT_EQ(alternatives[0].bounds, alternatives[1].bounds);
    // Flipped to a top-left origin: 1 - 0.7 - 0.1 = 0.2.
    EXPECT_NEAR(alternatives[0].bounds.top(), 0.2, 1e-12);
    EXPECT_EQ(recognizer.corrections, QList<bool>{false});

    const QList<PDFTextBox> best = readText(image, true, false, {}, recognizer);
    // Without alternatives a line gives its first reading only, and the observation without
    // candidates gives no box.
    ASSERT_EQ(best.size(), 1);
    EXPECT_FLOAT_EQ(best[0].confidence, 0.9f);
    EXPECT_EQ(recognizer.corrections.last(), true);

    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_THROW(readText(image, true, false, stopped.get_token(), recognizer), CancellationError);
}
