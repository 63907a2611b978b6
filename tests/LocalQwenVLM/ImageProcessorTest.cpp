/*
 * Checks the image preparation against results recorded from PIL and against sizes worked out by
 * hand. The reference test takes each image through decoding, flattening on white, resizing and
 * cutting into patches, and checks every stage before it goes on to the next, so a failure points
 * at the stage that differs. The other two tests cover the rounding and limits of smartResize and
 * the environment variable for the token budget.
 */
#include "LocalQwenVLM/ImageProcessor.h"
#include "QwenHelper/QwenHelper.h"
#include "tests/support/qwen/QwenFixtures.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace LocalQwen;

namespace {

// Gives lower-case hex, the form compared with the hashes in expected.json, so a whole pixel
// buffer is checked through one string.
std::string sha256(const std::vector<std::uint8_t>& bytes)
{
    return QCryptographicHash::hash(QByteArrayView(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())),
                                    QCryptographicHash::Sha256).toHex().toStdString();
}

} // namespace

// Against Debian's python3-pil doing what the model's image processor does (make_image_fixtures.py).
TEST(QwenImageProcessor, MatchesThePilReference)
{
    const QString dir = QwenTest::fixturesDir() + QStringLiteral("/preprocess/");
    QFile file(dir + QStringLiteral("expected.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject expected = QwenTest::parseObject(file.readAll());
    const long long minPixels = expected.value(QStringLiteral("minPixels")).toInteger();
    const long long maxPixels = expected.value(QStringLiteral("maxPixels")).toInteger();
    const QJsonArray cases = expected.value(QStringLiteral("cases")).toArray();
    // Guards the loop below, which would pass without checking anything if the list were missing
    // or empty.
    ASSERT_EQ(cases.size(), 8);
    PreprocessorConfig config; // the real folder's limits, with the default token budget
    config.minPixels = 65536;
    config.maxPixels = 16777216;
    for (const QJsonValue& v : cases) {
        const QJsonObject c = v.toObject();
        const QString name = c.value(QStringLiteral("file")).toString();
        SCOPED_TRACE(name.toStdString());
        QFile image(dir + name);
        ASSERT_TRUE(image.open(QIODevice::ReadOnly));
        // Through the helper's own decoding: strict Base64, the first frame, no orientation applied.
        const std::optional<QImage> decoded = QwenHelper::decodeImage(image.readAll().toBase64().toStdString());
        ASSERT_TRUE(decoded);
        ASSERT_EQ(decoded->width(), c.value(QStringLiteral("width")).toInt());
        ASSERT_EQ(decoded->height(), c.value(QStringLiteral("height")).toInt());
        const std::vector<std::uint8_t> rgb = rgbOnWhite(*decoded);
        // JPEG decoders may differ slightly in their output, so only .jpg files may miss the hash.
        // The result is kept because it decides how strict the checks on the resized pixels can
        // be.
        const bool sameDecode = sha256(rgb) == c.value(QStringLiteral("decodedSha256")).toString().toStdString();
        if (!name.endsWith(QStringLiteral(".jpg"))) {
            EXPECT_TRUE(sameDecode) << "the decoded RGB on white differs from PIL's";
        }
        if (c.value(QStringLiteral("refused")).toBool()) {
            // A refused image must be rejected by the size calculation and by the full preparation
            // alike. There is no size to compare afterwards, hence the continue.
            EXPECT_THROW(smartResize(decoded->height(), decoded->width(), 32, minPixels, maxPixels), std::invalid_argument);
            EXPECT_THROW(preprocessImage(*decoded, config, 1280), std::invalid_argument);
            continue;
        }
        const ImageSize size = smartResize(decoded->height(), decoded->width(), 32, minPixels, maxPixels);
        EXPECT_EQ(size.width, c.value(QStringLiteral("resizedWidth")).toInt());
        EXPECT_EQ(size.height, c.value(QStringLiteral("resizedHeight")).toInt());
        const std::vector<std::uint8_t> resized = resizeBicubic(rgb, decoded->width(), decoded->height(), size.width, size.height);
        if (sameDecode) {
            EXPECT_EQ(sha256(resized), c.value(QStringLiteral("resizedSha256")).toString().toStdString());
        }
        for (const QJsonValue& s : c.value(QStringLiteral("samples")).toArray()) {
            const QJsonArray p = s.toArray();
            // A sample is row, column and three channel values. With a width of 64, row 2 and
            // column 5 start at (2 * 64 + 5) * 3 = 399.
            const std::size_t at = (std::size_t(p[0].toInt()) * size.width + std::size_t(p[1].toInt())) * 3;
            for (int ch = 0; ch < 3; ++ch)
                EXPECT_NEAR(resized[at + ch], p[2 + ch].toInt(), sameDecode ? 0 : 3);
        }
        const ImagePatches patches = preprocessImage(*decoded, config, 1280);
        EXPECT_EQ(patches.gridW, c.value(QStringLiteral("gridWidth")).toInt());
        EXPECT_EQ(patches.gridH, c.value(QStringLiteral("gridHeight")).toInt());
        EXPECT_EQ(patches.mergedTokens(2), c.value(QStringLiteral("mergedTokens")).toInt());
        // Normalised to [-1, 1]: the first value is the top-left pixel's red channel.
        EXPECT_FLOAT_EQ(patches.values[0], resized[0] / 127.5f - 1.0f);
    }
}

TEST(QwenImageProcessor, SmartResizeRoundsHalfToEvenAndKeepsTheLimits)
{
    // In the 1400 x 2000 case the area must shrink by a factor of about 1.46 per side, giving 29.9
    // and 42.8 blocks of 32. Rounding to nearest would give 960 x 1376, or 1320960 pixels, above
    // the limit of 1310720, so the sides are rounded down to 928 x 1344.
    struct Case { int h, w; long long minPixels, maxPixels; int outH, outW; };
    const Case cases[] = {
        {48, 48, 1024, 1 << 24, 64, 64},   // 1.5 rounds to 2
        {80, 80, 1024, 1 << 24, 64, 64},   // 2.5 rounds to 2, not 3
        {112, 112, 1024, 1 << 24, 128, 128}, // 3.5 rounds to 4
        {1400, 2000, 65536, 1280 * 1024, 928, 1344},
        {10, 10, 65536, 1 << 24, 256, 256},
        {40, 8000, 65536, 1280 * 1024, 32, 8000},
    };
    for (const Case& c : cases) {
        const ImageSize s = smartResize(c.h, c.w, 32, c.minPixels, c.maxPixels);
        EXPECT_EQ(s.height, c.outH) << c.h << "x" << c.w;
        EXPECT_EQ(s.width, c.outW) << c.h << "x" << c.w;
        EXPECT_EQ(s.height % 32, 0);
        EXPECT_EQ(s.width % 32, 0);
        // 1024 is the area of a single 32 x 32 block, the smallest possible result. In these cases
        // maxPixels is larger and is the bound that counts.
        EXPECT_LE((long long)s.height * s.width, std::max(c.maxPixels, (long long)1024));
    }
    // The aspect ratio of the input is limited to 200: 2010 / 10 = 201 is refused, while exactly
    // 200 is still accepted.
    EXPECT_THROW(smartResize(10, 2010, 32, 65536, 1 << 24), std::invalid_argument);
    EXPECT_NO_THROW(smartResize(10, 2000, 32, 65536, 1 << 24));
}

TEST(QwenImageProcessor, TheTokenBudgetIsASettingWithAFloor)
{
    // Holds only while the variable is unset, so this check comes before the first qputenv.
    EXPECT_EQ(imageTokenBudget(), 1280);
    qputenv("ZERVIKON_QWEN_IMAGE_TOKENS", "2000");
    EXPECT_EQ(imageTokenBudget(), 2000);
    // A value below the floor is raised to 1024 rather than ignored, which would have given 1280.
    qputenv("ZERVIKON_QWEN_IMAGE_TOKENS", "200");
    EXPECT_EQ(imageTokenBudget(), 1024);
    // The environment belongs to the whole process; a leftover value would change the budget for
    // tests that run later.
    qunsetenv("ZERVIKON_QWEN_IMAGE_TOKENS");
}
