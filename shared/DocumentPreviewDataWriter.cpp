// The writing half of the trailer codec, used by the app's save path. It encodes with the
// platform's Base64, so it stays out of the reader that the preview programs link.
#include "shared/DocumentPreviewData.h"

#include "Platform/Json/Base64.h"

#include <QBuffer>
#include <QImageWriter>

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

} // namespace zv::DocumentPreviewData
