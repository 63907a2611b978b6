#include "shared/DocumentPreviewData.h"

#include "Platform/Json/Base64.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>

#include <csetjmp>
#include <cstdio>
#include <jerror.h>

namespace zv::DocumentPreviewData {

namespace {

void appendMember(const QByteArray& marker, const QByteArray& bytes, QByteArray& json)
{
    // The Base64 text goes straight into the JSON buffer, unescaped.
    json.chop(1);
    const qsizetype textLength = base64::encodedLength(bytes.size());
    json.reserve(json.size() + marker.size() + textLength + memberEnd.size());
    json.append(marker);
    const qsizetype at = json.size();
    json.resize(at + textLength);
    base64::encode(reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size(), json.data() + at);
    json.append(memberEnd);
}

bool endsInBrace(const QByteArray& json) { return !json.isEmpty() && json.back() == '}'; }

[[noreturn]] void unreadable(const char* why) { throw ReadError(ReadError::Kind::fileReadUnknown, why); }

} // namespace

void embedPDF(const QByteArray& pdf, QByteArray& json)
{
    if (!pdf.startsWith("%PDF-") || pdf.size() > maximumPDFBytes || !endsInBrace(json))
        return;
    appendMember(pdfMarker, pdf, json);
}

void embed(const QByteArray& jpeg, QByteArray& json)
{
    if (jpeg.size() > maximumJPEGBytes || !endsInBrace(json))
        return;
    appendMember(jpegMarker, jpeg, json);
}

std::optional<QByteArray> encode(const QImage& image)
{
    if (image.isNull())
        return std::nullopt;
    for (int quality : {84, 64, 44}) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        if (!buffer.open(QIODevice::WriteOnly))
            return std::nullopt;
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(quality);
        if (writer.write(image) && bytes.size() <= maximumJPEGBytes)
            return bytes;
    }
    return std::nullopt;
}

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
    QImageReader reader(&buffer);
    if (reader.format() != "jpeg")
        unreadable("the preview image is not a JPEG");
    const QSize size = reader.size();
    if (size.width() < 1 || size.height() < 1 || size.width() > maximumDimension || size.height() > maximumDimension)
        unreadable("the preview image has an unexpected size");
    if (reader.read().isNull())
        unreadable("the preview image does not decode");
    return {decoded.decoded, size};
}

} // namespace zv::DocumentPreviewData
