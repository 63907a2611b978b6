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
    json.reserve(json.size() + marker.size() + base64::encodedLength(bytes.size()) + memberEnd.size());
    ByteArraySink sink(json);
    writeMember(marker, [&](ByteSink& out) { out.write(bytes); }, sink);
    json.append('}');
}

bool endsInBrace(const QByteArray& json) { return !json.isEmpty() && json.back() == '}'; }

} // namespace

void writeMember(const QByteArray& marker, const std::function<void(ByteSink&)>& bytes, ByteSink& out)
{
    out.write(marker);
    base64::StreamEncoder text(out);
    bytes(text);
    text.finish();
    // The member end without the brace that closes the file.
    out.write(memberEnd.constData(), 1);
}

bool takesPDF(const QByteArray& head, qsizetype size) { return head.startsWith("%PDF-") && size <= maximumPDFBytes; }

bool takesJPEG(qsizetype size) { return size <= maximumJPEGBytes; }

void embedPDF(const QByteArray& pdf, QByteArray& json)
{
    if (!takesPDF(pdf, pdf.size()) || !endsInBrace(json))
        return;
    appendMember(pdfMarker, pdf, json);
}

void embed(const QByteArray& jpeg, QByteArray& json)
{
    if (!takesJPEG(jpeg.size()) || !endsInBrace(json))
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
