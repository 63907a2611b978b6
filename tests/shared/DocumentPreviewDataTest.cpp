/*
 * Checks the preview data kept at the end of a project's JSON, from writing to reading back.
 * embedPDF and embed each add a member to finished JSON bytes, encode makes the JPEG for it, and
 * read finds that JPEG again in a file. The PDF has to go in first, because read fails when the
 * JPEG is not the last member. Input that does not qualify is handled in three ways: the writers
 * leave the bytes alone, encode gives nothing and read throws.
 */
#include "shared/DocumentPreviewData.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zv;
namespace DP = zv::DocumentPreviewData;

namespace {

// Plain white compresses far below the size limit, so encode has a result that can be dereferenced
// unchecked.
QByteArray jpegOf(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    return *DP::encode(image);
}

// The file closes when f goes out of scope, so its bytes are on disk before the caller opens the
// path.
QString writeFile(QTemporaryDir& dir, const QByteArray& bytes)
{
    const QString path = dir.filePath(QString::number(QRandomGenerator::global()->generate()));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

} // namespace

TEST(DocumentPreviewData, WritersKeepTheJsonValidAndInOrder)
{
    // The last bytes are picked to give slashes in Base64: 65 20 ff becomes ZSD/ and fe 3f becomes
    // /j8=. The slash checks below need them.
    const QByteArray pdf = "%PDF-1.4 fake \xff\xfe?";
    QByteArray json = R"({"version":2})";
    DP::embedPDF(pdf, json);
    DP::embed(jpegOf(16, 16), json);
    EXPECT_TRUE(json.endsWith("\"}"));
    EXPECT_LT(json.indexOf(DP::pdfMarker), json.indexOf(DP::jpegMarker));
    QJsonParseError error;
    const QJsonObject o = QJsonDocument::fromJson(json, &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError);
    EXPECT_EQ(QByteArray::fromBase64(o.value(QStringLiteral("quickLookPreviewPDF")).toString().toLatin1()), pdf);
    EXPECT_TRUE(json.contains('/'));
    EXPECT_FALSE(json.contains("\\/"));

    // Refusals leave the bytes unchanged.
    for (QByteArray bad : {QByteArray(R"({"a":1} )"), QByteArray(R"({"a":1})" "\n"), QByteArray()}) {
        // The writers work only on bytes whose very last one is the closing brace; a space or
        // newline after it is enough to refuse.
        const QByteArray before = bad;
        DP::embedPDF(pdf, bad);
        DP::embed(jpegOf(4, 4), bad);
        EXPECT_EQ(bad, before);
    }
    QByteArray plain = "{}";
    DP::embedPDF("not a pdf", plain);
    EXPECT_EQ(plain, "{}");
    DP::embed(QByteArray(786432, 'x'), plain);
    // 786432 bytes divide by 3, so Base64 makes exactly 4/3 of them, 1048576, without padding.
    // Around it stand the opening brace, 25 bytes ahead of the data, and the closing quote and
    // brace. One byte more is refused.
    EXPECT_EQ(plain.size(), 1 + 25 + 1048576 + 2);
    QByteArray tooBig = "{}";
    DP::embed(QByteArray(786433, 'x'), tooBig);
    EXPECT_EQ(tooBig, "{}");
}

TEST(DocumentPreviewData, EncodeFitsTheLimit)
{
    QImage noise(1600, 1600, QImage::Format_RGB32);
    auto* rng = QRandomGenerator::global();
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, rng->generate());
    // Pure noise cannot be squeezed into 768 KiB at any of the qualities.
    EXPECT_FALSE(DP::encode(noise));
    // 400 by 400 pixels take 480000 bytes even at three bytes each, so this noise fits.
    const auto small = DP::encode(noise.scaled(400, 400));
    ASSERT_TRUE(small);
    EXPECT_LE(small->size(), DP::maximumJPEGBytes);
}

TEST(DocumentPreviewData, ReaderFindsTheJpegInTheTail)
{
    QTemporaryDir dir;
    QByteArray json = R"({"version":2})";
    DP::embedPDF("%PDF-1.7\n", json);
    DP::embed(jpegOf(1600, 1200), json);
    const auto preview = DP::read(writeFile(dir, json));
    EXPECT_EQ(preview.size, QSize(1600, 1200));

    auto fails = [&](const QByteArray& bytes) {
        try {
            DP::read(writeFile(dir, bytes));
        } catch (const DP::ReadError& e) {
            return e.kind() == DP::ReadError::Kind::fileReadUnknown;
        }
        return false;
    };
    EXPECT_TRUE(fails(R"({"version":2})"));
    QByteArray pdfLast = R"({"version":2})";
    DP::embedPDF("%PDF-1.7\n", pdfLast);
    EXPECT_TRUE(fails(pdfLast));
    QImage png(8, 8, QImage::Format_RGB32);
    png.fill(Qt::red);
    QByteArray pngBytes;
    {
        QBuffer b(&pngBytes);
        b.open(QIODevice::WriteOnly);
        png.save(&b, "PNG");
    }
    QByteArray withPng = "{}";
    DP::embed(pngBytes, withPng);
    // A readable image is not enough, it must be a JPEG. embed does not check this, so read has
    // to.
    EXPECT_TRUE(fails(withPng));
    QByteArray wide = "{}", tall = "{}";
    // One pixel past 1600 on either side; the 1600 wide preview above is still accepted.
    DP::embed(jpegOf(1601, 10), wide);
    DP::embed(jpegOf(10, 1601), tall);
    EXPECT_TRUE(fails(wide));
    EXPECT_TRUE(fails(tall));
    EXPECT_TRUE(fails(DP::jpegMarker + "\"}"));
    EXPECT_THROW(DP::read(dir.filePath(QStringLiteral("missing"))), DP::ReadError);
}
