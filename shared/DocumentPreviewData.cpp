// The reading half of the trailer codec: Qt only, so the preview programs link it alone.
#include "shared/DocumentPreviewData.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <algorithm>

namespace zv::DocumentPreviewData {

namespace {

[[noreturn]] void unreadable(const char* why) { throw ReadError(ReadError::Kind::fileReadUnknown, why); }

} // namespace

JPEGPreview read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ReadError(ReadError::Kind::fileError, file.errorString().toStdString());
    const qint64 length = file.size();
    const qint64 tailLength = std::min<qint64>(jpegReaderTail, length);
    if (!file.seek(length - tailLength))
        throw ReadError(ReadError::Kind::fileError, file.errorString().toStdString());
    const QByteArray tail = file.read(tailLength);
    file.close();
    if (tail.size() != tailLength)
        throw ReadError(ReadError::Kind::fileError, "the file could not be read whole");
    if (!tail.endsWith(memberEnd))
        unreadable("the file has no preview image");
    const qsizetype marker = tail.lastIndexOf(jpegMarker);
    if (marker < 0)
        unreadable("the file has no preview image");
    const qsizetype start = marker + jpegMarker.size();
    const qsizetype end = tail.size() - memberEnd.size();
    if (end - start < 1)
        unreadable("the preview image is empty");
    auto decoded = QByteArray::fromBase64Encoding(tail.mid(start, end - start), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        unreadable("the preview image is not valid Base64");
    QBuffer buffer(&decoded.decoded);
    buffer.open(QIODevice::ReadOnly);
    // Only the JPEG decoder looks at the bytes: detecting the format would load every image
    // plugin and let each of them parse untrusted data.
    QImageReader reader(&buffer, "jpeg");
    reader.setAutoDetectImageFormat(false);
    if (!reader.canRead() || reader.format() != "jpeg")
        unreadable("the preview image is not a JPEG");
    const QSize size = reader.size();
    if (size.width() < 1 || size.height() < 1 || size.width() > maximumDimension || size.height() > maximumDimension)
        unreadable("the preview image has an unexpected size");
    // The check decodes at an eighth of the size: libjpeg still reads every block of the image,
    // but spends no time on the full-size pixels that nobody looks at here.
    reader.setScaledSize(QSize(std::max(1, size.width() / 8), std::max(1, size.height() / 8)));
    if (reader.read().isNull())
        unreadable("the preview image does not decode");
    return {decoded.decoded, size};
}

} // namespace zv::DocumentPreviewData
