// The image primitives of request preparation: render sizes, inward crops, the PNG chunk filter
// and the encoder, barcode detection and the text reader's lines.
#include "Platform/Pdf/PdfDocument.h"
#include "Zervikon/Cloud/CloudCropImaging_p.h"
#include "Zervikon/Cloud/CloudRequestPreparation.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/PreparationFixtures.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>
#include <QtEndian>

#include <gtest/gtest.h>

namespace zv {
namespace {

using namespace CloudAssessmentPayload;
using ImagingCase = PreparationError::Case;

// Gives the case of a PreparationError thrown by the call, or nothing when it returns normally.
// Other exceptions pass through, so a cancellation cannot be mistaken for an imaging failure.
std::optional<ImagingCase> imagingFailure(const std::function<void()>& f)
{
    try {
        f();
    } catch (const PreparationError& e) {
        return e.errorCase();
    }
    return std::nullopt;
}

// Builds one PNG chunk: a four-byte big-endian length, a four-letter type, the data and a
// four-byte checksum. The length counts the data alone, so a chunk takes 12 bytes more than it
// states.
QByteArray chunk(const char* type, const QByteArray& data)
{
    QByteArray c(4, '\0');
    qToBigEndian(quint32(data.size()), c.data());
    c += QByteArray(type, 4) + data;
    c += QByteArray("\x12\x34\x56\x78", 4); // a CRC the filter neither checks nor changes
    return c;
}

// The eight bytes that open every PNG. The hexadecimal escape ends at the "P", which is no
// hexadecimal digit.
const QByteArray signature("\x89PNG\r\n\x1a\n", 8);

QList<QByteArray> chunkTypes(const QByteArray& png)
{
    QList<QByteArray> types;
    // Starts after the signature and goes on while a chunk without data, 12 bytes, still fits.
    // With 6 data bytes in the first chunk the next one starts at 8 + 12 + 6 = 26. A cut-off tail
    // ends the list without an error.
    for (qsizetype p = 8; p + 12 <= png.size();) {
        const quint32 length = qFromBigEndian<quint32>(png.constData() + p);
        types.append(png.mid(p + 4, 4));
        p += 12 + length;
    }
    return types;
}

TEST(CloudCropImaging, RendersTheLongerSideAt1600PixelsAndSmallPagesAtMostThreeTimes)
{
    // The scale is 1600 / 842, and 595 times that is 1130.64, rounded to 1131. The small page
    // would need a factor of 8 to reach 1600 and stops at 3, giving 600 by 300. In the third case
    // 1131.42 rounds down, so sides go to the nearest pixel.
    EXPECT_EQ(renderedPixelSize(QSizeF(595, 842)), QSize(1131, 1600));
    EXPECT_EQ(renderedPixelSize(QSizeF(200, 100)), QSize(600, 300));
    EXPECT_EQ(renderedPixelSize(QSizeF(1190.56, 841.89)), QSize(1600, 1131));
    for (const QSizeF bad : {QSizeF(0, 100), QSizeF(100, -1), QSizeF(qInf(), 100), QSizeF(qQNaN(), 100)})
        EXPECT_EQ(imagingFailure([&] { renderedPixelSize(bad); }), ImagingCase::unavailableImage) << bad.width();

    // Only the first page is turned; the second shows that the rotation and the cap on small pages
    // are settled per page.
    const QByteArray pdf = test::withRotation(test::blankPages({QSizeF(595, 842), QSizeF(200, 100)}), 0, 90);
    const pdf::Document document = pdf::Document::open(pdf);
    const RenderedPage rotated = render(*document.page(0));
    EXPECT_EQ(rotated.bitmap.size(), QSize(1600, 1131)) << "a quarter turn exchanges width and height";
    EXPECT_EQ(rotated.pointSize, QSizeF(842, 595));
    EXPECT_EQ(rotated.bitmap.format(), QImage::Format_RGB32);
    const RenderedPage small = render(*document.page(1));
    EXPECT_EQ(small.bitmap.size(), QSize(600, 300));
}

TEST(CloudCropImaging, CutsCropsRoundedInwardToWholePixels)
{
    QImage page(1131, 1600, QImage::Format_RGB32);
    page.fill(Qt::white);
    const CutBitmap whole = cut(page, QRectF(0, 0, 1, 1));
    EXPECT_EQ(whole.crop, QRectF(0, 0, 1, 1));
    // Equal addresses mean shared pixels. constBits() is needed for this, since bits() would
    // detach the image and make a copy itself.
    EXPECT_EQ(whole.bitmap.constBits(), page.constBits()) << "the whole page is not copied";

    const CutBitmap piece = cut(page, QRectF(0.25, 0.5, 0.5, 0.5));
    // The left edge 0.25 × 1131 = 282.75 goes up to 283 and the right edge 848.25 goes down to
    // 848, which leaves 565 columns. Rounding inward keeps pixels outside the requested area out
    // of the crop.
    EXPECT_EQ(piece.bitmap.size(), QSize(565, 800));
    // The crop reported back follows the whole pixels, 283 / 1131, and not the requested 0.25, so
    // that it describes exactly what the bitmap shows.
    EXPECT_DOUBLE_EQ(piece.crop.x(), 283.0 / 1131);
    EXPECT_DOUBLE_EQ(piece.crop.y(), 0.5);
    EXPECT_DOUBLE_EQ(piece.crop.width(), 565.0 / 1131);
    EXPECT_DOUBLE_EQ(piece.crop.height(), 0.5);

    QImage square(1000, 1000, QImage::Format_RGB32);
    square.fill(Qt::white);
    // The first rectangle runs from pixel 500 to 500.5 and has no whole pixel left after inward
    // rounding. The others leave the page, have no width or hold a value that is no number.
    for (const QRectF bad : {QRectF(0.5, 0.5, 0.0005, 0.0005), QRectF(0, 0, 1, 1.2), QRectF(-0.1, 0, 0.5, 0.5),
                             QRectF(0, 0, 0, 0.5), QRectF(0, qQNaN(), 0.5, 0.5)})
        EXPECT_EQ(imagingFailure([&] { cut(square, bad); }), ImagingCase::unavailableImage) << bad.y() << ' ' << bad.height();
}

TEST(CloudCropImaging, KeepsOnlyTheCriticalChunksOfAPng)
{
    // The chunk contents are made up: the filter goes by type and length and does not decode the
    // image.
    const QByteArray ihdr = chunk("IHDR", QByteArray(13, '\1'));
    const QByteArray idat = chunk("IDAT", QByteArray("pixels"));
    const QByteArray iend = chunk("IEND", {});
    const QByteArray png = signature + ihdr + chunk("iCCP", "profile") + chunk("pHYs", QByteArray(9, '\2')) + idat
                           + chunk("tEXt", "Author\0Anouk de Vries") + iend;
    // The remaining chunks keep their order and their bytes, including the invented checksums.
    EXPECT_EQ(stripPNGMetadata(png), signature + ihdr + idat + iend);

    const QByteArray plte = chunk("PLTE", QByteArray(6, '\3'));
    EXPECT_EQ(stripPNGMetadata(signature + ihdr + plte + chunk("eXIf", "x") + idat + iend), signature + ihdr + plte + idat + iend);

    // The chunk claims 1000 data bytes but holds three, so following its length would lead past
    // the end of the file.
    const QByteArray tooLong = [&] {
        QByteArray c = chunk("IDAT", "abc");
        qToBigEndian(quint32(1000), c.data());
        return c;
    }();
    // In turn: five loose bytes after the end chunk, too few for another chunk; a wrong signature;
    // no end chunk; the overlong length; a signature alone; and no bytes at all.
    for (const QByteArray& bad : {signature + ihdr + idat + iend + QByteArray(5, '\0'), QByteArray("\xff\xd8\xff\xe0", 4) + ihdr,
                                  signature + ihdr + idat, signature + ihdr + tooLong + iend, signature, QByteArray()})
        EXPECT_EQ(imagingFailure([&] { stripPNGMetadata(bad); }), ImagingCase::unavailableImage) << bad.size();
    EXPECT_EQ(stripPNGMetadata(signature + ihdr + iend + idat + iend), signature + ihdr + iend + idat + iend)
        << "bytes after an IEND are read as further chunks";
}

TEST(CloudCropImaging, EncodesPngsWithTheirPixelsAndNothingElse)
{
    QImage image(64, 40, QImage::Format_RGB32);
    image.fill(QColor(30, 120, 200));
    // The painter is a temporary that ends with this statement, so the image is free again for the
    // calls below.
    QPainter(&image).fillRect(10, 10, 20, 5, Qt::black);
    image.setText(QStringLiteral("Author"), QStringLiteral("Anouk de Vries"));
    // A text and a resolution are what Qt would store in chunks of their own; the exact list of
    // chunk types below shows that neither is left.
    image.setDotsPerMeterX(7874);
    image.setDotsPerMeterY(7874);
    const QByteArray png = encodePNG(image);
    EXPECT_EQ(chunkTypes(png), (QList<QByteArray>{"IHDR", "IDAT", "IEND"}));
    EXPECT_FALSE(png.contains("Anouk"));
    QImage back;
    ASSERT_TRUE(back.loadFromData(png, "PNG"));
    // The loaded image may come back in another pixel format, so both are converted before they
    // are compared.
    EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32), image.convertToFormat(QImage::Format_RGB32));

    // Quality 0 is the smallest file Qt writes.
    const QImage page = test::scanWithCode(test::barcodeImage(QStringLiteral("x"), 200), QRectF(0.1, 0.1, 0.2, 0.14));
    QByteArray fast;
    QBuffer buffer(&fast);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    // Quality 100 makes Qt compress the least, which gives a large file of the same pixels to
    // compare against.
    writer.setQuality(100);
    ASSERT_TRUE(writer.write(page));
    EXPECT_LT(encodePNG(page).size(), fast.size());
}

TEST(CloudCropImaging, FindsBarcodesOfAnyKindInAnyOrientation)
{
    QImage blank(800, 600, QImage::Format_RGB32);
    blank.fill(Qt::white);
    EXPECT_FALSE(containsBarcode(blank));

    const QImage qr = test::scanWithCode(test::barcodeImage(QStringLiteral("leerling 17"), 240), QRectF(0.55, 0.6, 0.2, 0.14));
    EXPECT_TRUE(containsBarcode(qr));
    EXPECT_TRUE(containsBarcode(qr.transformed(QTransform().rotate(90))));
    EXPECT_TRUE(containsBarcode(test::scanWithCode(test::barcodeImage(QStringLiteral("4B-2024-17"), 300, QStringLiteral("Code128")),
                                                   QRectF(0.2, 0.7, 0.3, 0.06))));
    // ZXing 1.4 finds a Data Matrix symbol where it crosses the middle of the image.
    EXPECT_TRUE(containsBarcode(test::scanWithCode(test::barcodeImage(QStringLiteral("4B-2024-17"), 300, QStringLiteral("DataMatrix")),
                                                   QRectF(0.4, 0.43, 0.2, 0.14))));
    // A missing image must raise an error; an answer of false would pass it off as an image
    // without a barcode.
    EXPECT_EQ(imagingFailure([] { containsBarcode(QImage()); }), ImagingCase::unavailableImage);
}

TEST(CloudCropImaging, ReadsTextLinesWithTopLeftBounds)
{
    QImage image(900, 400, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The inner block ends the painter before the text reader uses the image.
        QPainter painter(&image);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(40);
        painter.setFont(font);
        // The baseline lies at 300 of 400 pixels, 0.75 from the top. Measured from the bottom, the
        // line would sit near 0.25 and fail the check on its top edge.
        painter.drawText(QPointF(60, 300), QStringLiteral("De oplossing is x = 17"));
    }
    const QList<PDFTextBox> lines = recognizeText(image);
    // This has to stop the test, since first() on an empty list is not allowed.
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.first().text.contains(QStringLiteral("oplossing"))) << lines.first().text.toStdString();
    EXPECT_GT(lines.first().bounds.top(), 0.5) << "the line lies in the lower half of the image";
    EXPECT_LT(lines.first().bounds.bottom(), 0.9);
    EXPECT_GT(lines.first().confidence, 0.5f);

    std::stop_source stop;
    // The stop is requested before the call, so the outcome does not depend on timing. Cancelling
    // has its own exception type, apart from the unavailable image that a missing bitmap gives.
    stop.request_stop();
    EXPECT_THROW(recognizeText(image, stop.get_token()), CancellationError);
    EXPECT_EQ(imagingFailure([] { recognizeText(QImage()); }), ImagingCase::unavailableImage);
}

} // namespace
} // namespace zv
