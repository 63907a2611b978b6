/*
 * Checks an inversion that turns white paper dark, at three levels: the mapping of one colour, the
 * cube that tabulates it, and images run through that cube. The mapping is the reference for the
 * cube's entries, and the exact image version is the reference for the fast one. The last test
 * guards pixel ownership: an image is changed in place when nothing else shares its data, and
 * otherwise the result gets pixels of its own.
 */
#include "Zervikon/PDF/PDFInkInversion.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

using namespace zv;
namespace inv = zv::PDFInkInversion;

TEST(PDFInkInversion, MapsGreysAndColours)
{
    // The three greys fit 0.925 - 0.85 * x. Pure red keeps its full red while green and blue rise
    // to 0.2674.
    struct Case {
        std::array<double, 3> in, out;
    };
    const Case cases[] = {
        {{1, 1, 1}, {0.075, 0.075, 0.075}},
        {{0, 0, 0}, {0.925, 0.925, 0.925}},
        {{0.5, 0.5, 0.5}, {0.5, 0.5, 0.5}},
        {{1, 0, 0}, {1, 0.2674, 0.2674}},
    };
    for (const Case& c : cases) {
        const auto out = inv::map(c.in[0], c.in[1], c.in[2]);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(out[size_t(i)], c.out[size_t(i)], 1e-4) << c.in[0] << "," << c.in[1] << "," << c.in[2];
    }
    // A spread of 0.04 still counts as grey: the result is the grey of the same luminance.
    const double r = 0.52, g = 0.50, b = 0.48 + 1e-9;
    // The 1e-9 on blue keeps the spread a hair under 0.04, so rounding cannot push it over. The
    // luminance comes to about 0.5028.
    const double luminance = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    const auto near = inv::map(r, g, b);
    const auto grey = inv::map(luminance, luminance, luminance);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(near[size_t(i)], grey[size_t(i)], 1e-9);
}

TEST(PDFInkInversion, CubeHoldsTheMappingRedFastest)
{
    const QByteArray& cube = inv::colorCube();
    // 32 steps per channel and four floats per entry: 32 * 32 * 32 * 16 bytes.
    ASSERT_EQ(cube.size(), 524288);
    EXPECT_EQ(cube.constData(), inv::colorCube().constData()); // made once
    const auto* f = reinterpret_cast<const float*>(cube.constData());
    for (const auto [i, j, k] : {std::array{31, 0, 0}, std::array{0, 31, 0}, std::array{3, 17, 29}, std::array{31, 31, 31}}) {
        // Red moves one entry, green 32 and blue 1024, so (3, 17, 29) is entry 3 + 544 + 29696 =
        // 30243.
        const float* entry = f + 4 * (i + 32 * j + 1024 * k);
        const auto expected = inv::map(i / 31.0, j / 31.0, k / 31.0);
        for (int c = 0; c < 3; ++c)
            EXPECT_FLOAT_EQ(entry[c], float(expected[size_t(c)]));
        EXPECT_EQ(entry[3], 1.0f);
    }
}

TEST(PDFInkInversion, InvertsImagesThroughTheCube)
{
    QImage image(256, 256, QImage::Format_ARGB32);
    // The fixed seed gives the same pixels on every run, so the limits below judge the same
    // colours each time.
    QRandomGenerator random(3);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            image.setPixel(x, y, random.generate() | 0xff000000u);
    image.setPixel(0, 0, qRgba(0, 0, 0, 0));
    image.setPixel(1, 0, qRgba(255, 255, 255, 255));
    image.setPixel(2, 0, qRgba(228, 4, 119, 255));
    image.setPixel(3, 0, qRgba(60, 30, 10, 128)); // half transparent

    const QImage fast = inv::inverted(image).convertToFormat(QImage::Format_ARGB32);
    const QImage exact = inv::invertedExactly(image).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(fast.size(), image.size());
    EXPECT_EQ(exact.pixel(0, 0), qRgba(0, 0, 0, 0));
    EXPECT_EQ(fast.pixel(0, 0), qRgba(0, 0, 0, 0));
    EXPECT_EQ(exact.pixel(1, 0), qRgba(19, 19, 19, 255)); // paper shade
    EXPECT_EQ(qAlpha(exact.pixel(3, 0)), 128);

    // The interpolated cube stays close to the exact mapping.
    int worst = 0;
    double total = 0;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const QRgb a = fast.pixel(x, y), b = exact.pixel(x, y);
            const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                    std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
            worst = std::max(worst, d);
            // Adds the largest channel difference of each pixel. The mean over 256 * 256 pixels
            // has to stay below one level, though a single pixel may be 24 off.
            total += d;
        }
    // Between grid points the cube smooths the steep change from grey to colour a little.
    EXPECT_LE(worst, 24);
    EXPECT_LT(total / 65536, 1.0);

    QImage opaque(4, 4, QImage::Format_RGB32);
    opaque.fill(Qt::white);
    const QImage dark = inv::inverted(opaque);
    EXPECT_FALSE(dark.hasAlphaChannel());
    EXPECT_EQ(dark.pixel(2, 2), qRgb(19, 19, 19));
    EXPECT_TRUE(inv::inverted(QImage()).isNull());
}

// A page image nothing else holds is mapped in its own pixels (no second full-size image); one
// that is shared, as with the page-image cache, is left as it was.
TEST(PDFInkInversion, MapsAnUnsharedImageInPlaceAndLeavesASharedOneAlone)
{
    for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied}) {
        QImage alone(8, 8, format);
        alone.fill(Qt::white);
        // Taken before the move, after which alone no longer holds the pixels; constBits() reads
        // the address without detaching.
        const uchar* pixels = alone.constBits();
        const QImage dark = inv::inverted(std::move(alone));
        EXPECT_EQ(dark.constBits(), pixels) << format;
        EXPECT_EQ(dark.pixel(3, 3), qRgb(19, 19, 19)) << format;

        QImage light(8, 8, format);
        light.fill(Qt::white);
        // QImage copies share their pixels until one is written, so after held is moved light
        // still counts as a second owner.
        QImage held = light;
        const QImage copy = inv::inverted(std::move(held));
        EXPECT_NE(copy.constBits(), light.constBits()) << format;
        EXPECT_EQ(copy.pixel(3, 3), qRgb(19, 19, 19)) << format;
        EXPECT_EQ(light.pixel(3, 3), qRgb(255, 255, 255)) << format;
    }
    // Another format is converted first, its source untouched.
    QImage grey(8, 8, QImage::Format_Grayscale8);
    grey.fill(0);
    const QImage fromGrey = inv::inverted(grey);
    EXPECT_EQ(fromGrey.format(), QImage::Format_RGB32);
    // Black maps to 0.925, and 0.925 * 255 = 235.9 rounds to 236.
    EXPECT_EQ(fromGrey.pixel(3, 3), qRgb(236, 236, 236));
    EXPECT_EQ(qGray(grey.pixel(3, 3)), 0);
}
