/*
 * Encodes an image as a PNG in memory. `pngBytes` filters the RGB rows into one buffer, deflates
 * it with zlib and writes the signature followed by the IHDR, IDAT and IEND chunks, an order PNG
 * readers rely on. `appendChunk` frames each chunk, with its numbers highest byte first.
 */
#include "thumbnail-extension/PngWriter.h"

#include <zlib.h>

namespace zv::quicklook {

namespace {

void appendBigEndian(QByteArray& out, quint32 value)
{
    const char bytes[] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    out.append(bytes, 4);
}

// The length counts the data alone, but the checksum covers type and data, so the empty IEND chunk
// has length 0 and a checksum over its four letters.
void appendChunk(QByteArray& out, const char type[4], const QByteArray& data)
{
    appendBigEndian(out, quint32(data.size()));
    // Kept as an offset, since appending may move the buffer.
    const qsizetype start = out.size();
    out.append(type, 4);
    out.append(data);
    const auto* bytes = reinterpret_cast<const Bytef*>(out.constData() + start);
    appendBigEndian(out, quint32(crc32(0, bytes, uInt(out.size() - start))));
}

} // namespace

std::optional<QByteArray> pngBytes(const QImage& image)
{
    if (image.isNull())
        return std::nullopt;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    const int width = rgb.width(), height = rgb.height();
    // Widened before multiplying, so a large width cannot overflow an int.
    const qsizetype rowBytes = 1 + qsizetype(width) * 3;

    // Each row: the filter type (1, Sub), then every byte less the same colour of the pixel before.
    QByteArray rows(rowBytes * height, Qt::Uninitialized);
    for (int y = 0; y < height; ++y) {
        auto* out = reinterpret_cast<uchar*>(rows.data() + rowBytes * y);
        const auto* in = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        *out++ = 1;
        uchar left[3] = {0, 0, 0};
        for (int x = 0; x < width; ++x) {
            const uchar pixel[3] = {uchar(qRed(in[x])), uchar(qGreen(in[x])), uchar(qBlue(in[x]))};
            // Differences wrap at 256: 10 after 200 is stored as 66, and a reader gets 200 + 66 -
            // 256 = 10.
            for (int c = 0; c < 3; ++c) {
                *out++ = uchar(pixel[c] - left[c]);
                left[c] = pixel[c];
            }
        }
    }
    // Room for the worst case; `compress2` then replaces `packedSize` with the length really used.
    uLongf packedSize = compressBound(uLong(rows.size()));
    QByteArray packed(qsizetype(packedSize), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(rows.constData()),
                  uLong(rows.size()), Z_BEST_SPEED) != Z_OK)
        return std::nullopt;
    packed.truncate(qsizetype(packedSize));

    QByteArray header;
    appendBigEndian(header, quint32(width));
    appendBigEndian(header, quint32(height));
    header.append("\x08\x02\x00\x00\x00", 5); // 8 bits, RGB, deflate, adaptive filters, no interlace
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", packed);
    appendChunk(png, "IEND", QByteArray());
    return png;
}

} // namespace zv::quicklook
