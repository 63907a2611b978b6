#include "shared/DocumentPreviewData.h"

#include "Platform/Json/Base64.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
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

// libjpeg reports damaged or missing scan data as warnings and fills the rest of the image in
// grey; here those count as a failed decode.
bool isDamagedDataWarning(int code)
{
    switch (code) {
    case JWRN_ARITH_BAD_CODE:
    case JWRN_BOGUS_PROGRESSION:
    case JWRN_EXTRANEOUS_DATA:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_JPEG_EOF:
    case JWRN_MUST_RESYNC:
        return true;
    default:
        return false;
    }
}

struct StrictErrors {
    jpeg_error_mgr manager;
    std::jmp_buf failed;
    bool damaged = false;
};

void jumpOnError(j_common_ptr info) { std::longjmp(reinterpret_cast<StrictErrors*>(info->err)->failed, 1); }

void noteWarning(j_common_ptr info, int level)
{
    if (level < 0 && isDamagedDataWarning(info->err->msg_code))
        reinterpret_cast<StrictErrors*>(info->err)->damaged = true;
}

// Decodes the whole image, one row at a time; false when libjpeg fails, reports damaged data, or
// the image is larger than the reader accepts.
bool decodesCleanly(const QByteArray& jpeg)
{
    jpeg_decompress_struct info{};
    StrictErrors errors;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jumpOnError;
    errors.manager.emit_message = noteWarning;
    // Only plain data lives across the jump; the row buffer belongs to libjpeg's pool.
    if (setjmp(errors.failed)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(jpeg.constData()), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&info, TRUE);
    if (info.image_width > unsigned(maximumDimension) || info.image_height > unsigned(maximumDimension)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    info.dct_method = JDCT_IFAST;
    info.do_fancy_upsampling = FALSE;
    jpeg_start_decompress(&info);
    JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                               info.output_width * JDIMENSION(info.output_components), 1);
    while (info.output_scanline < info.output_height && !errors.damaged)
        jpeg_read_scanlines(&info, row, 1);
    if (!errors.damaged)
        jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return !errors.damaged;
}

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
    if (!decodesCleanly(decoded.decoded))
        unreadable("the preview image does not decode");
    return {decoded.decoded, size};
}

} // namespace zv::DocumentPreviewData
