/*
 * Builds parser input in memory: JSON nested to a chosen depth, and a JPEG whose scan data is
 * spoiled. The spoiled JPEG starts from the intact one, so the two share their headers and the
 * first half of the scan. A JPEG that cannot be made throws, so a test never goes on with an empty
 * one.
 */
#include "tests/support/DamagedInputs.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include <algorithm>
#include <stdexcept>

namespace zv::test {

QByteArray nestedJson(int depth, Nesting nesting)
{
    QByteArray open, close;
    // Five bytes is the longer opener, {"a":, so the reserve suffices for every nesting.
    open.reserve(qsizetype(depth) * 5);
    close.reserve(depth);
    for (int level = 0; level < depth; ++level) {
        const bool array = nesting == Nesting::arrays || (nesting == Nesting::alternating && level % 2 == 0);
        open += array ? "[" : "{\"a\":";
        close += array ? ']' : '}';
    }
    // Closers were gathered outermost first and must close innermost first: alternating at depth 2
    // gives [{"a":null}].
    std::reverse(close.begin(), close.end());
    return open + "null" + close;
}

QByteArray sampleJpeg()
{
    QImage image(96, 64, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 2, y * 4, (x * y) & 0xff));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(84);
    if (!writer.write(image))
        throw std::runtime_error("the sample JPEG could not be written");
    return bytes;
}

QByteArray garbledJpeg()
{
    QByteArray jpeg = sampleJpeg();
    // The entropy-coded data runs from the end of the start-of-scan segment to the closing FFD9;
    // its second half is inverted.
    const qsizetype sos = jpeg.indexOf("\xff\xda");
    if (sos < 0 || !jpeg.endsWith("\xff\xd9"))
        throw std::runtime_error("the sample JPEG has no scan");
    // The big-endian segment length counts its own two bytes but not the marker: a length of 12
    // puts the data at sos + 14.
    const qsizetype begin = sos + 2 + ((uchar(jpeg[sos + 2]) << 8) | uchar(jpeg[sos + 3]));
    const qsizetype end = jpeg.size() - 2;
    for (qsizetype i = begin + (end - begin) / 2; i < end; ++i)
        jpeg[i] = char(~uchar(jpeg[i]));
    return jpeg;
}

} // namespace zv::test
