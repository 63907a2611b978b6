// The limits, the acceptance of a PDF, the trailer's PDF and the order of attempts.
#include "preview-extension/LegacyProjectPreview.h"

#include "preview-extension/LegacyProjectPreview_p.h"

#include <QFileInfo>

#include <algorithm>
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#include <array>
#include <cmath>
#include <cstring>
#include <functional>

namespace zv::quicklook::LegacyProjectPreview {

namespace {

const char* invalidName(Invalid kind)
{
    switch (kind) {
    case Invalid::resourceLimit:
        return "a size, count or depth passes its limit";
    case Invalid::corruptProject:
        return "the project file is malformed";
    case Invalid::corruptScan:
        return "a PDF is unusable";
    case Invalid::noPages:
        return "there are no pages to show";
    }
    return "invalid";
}

[[noreturn]] void fail(Invalid kind) { throw InvalidError(kind); }

} // namespace

InvalidError::InvalidError(Invalid kind) : std::runtime_error(invalidName(kind)), kind_(kind) {}

const char* originName(Origin origin)
{
    switch (origin) {
    case Origin::embeddedA4:
        return "embeddedA4";
    case Origin::originalSource:
        return "originalSource";
    case Origin::reconstructedSource:
        return "reconstructedSource";
    case Origin::retainedSource:
        return "retainedSource";
    }
    return "";
}

namespace Internal {

namespace {

constexpr std::array<quint8, 256> base64Values()
{
    std::array<quint8, 256> values{};
    values.fill(0xFF);
    const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i)
        values[quint8(alphabet[i])] = quint8(i);
    return values;
}
constexpr std::array<quint8, 256> base64Value = base64Values();

#if defined(__x86_64__)
// 32 characters to 24 bytes per step (W. Mula's and D. Lemire's method, in the form of
// A. Klomp's library): the nibbles of each character index two tables whose entries share a bit
// only for characters outside the alphabet; a third table turns the characters into their 6-bit
// values, which two multiply-adds join into 24-bit groups. Takes whole steps while at least 11
// quads stay behind (the last step writes 8 bytes past its 24); stops before a step that holds a
// character outside the alphabet. Returns the characters taken.
__attribute__((target("avx2"))) qsizetype decodeSteps(const quint8* in, qsizetype quads, char* out)
{
    const __m256i lowTable = _mm256_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A,
                                              0x1B, 0x1B, 0x1B, 0x1A, 0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                                              0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
    const __m256i highTable = _mm256_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10,
                                               0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08,
                                               0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
    const __m256i shifts = _mm256_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0, //
                                            0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i slash = _mm256_set1_epi8(0x2F);
    const __m256i order = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1, //
                                           2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    const __m256i pack = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7);
    qsizetype q = 0;
    for (; q + 8 + 11 <= quads; q += 8, in += 32, out += 24) {
        __m256i text = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
        const __m256i high = _mm256_and_si256(_mm256_srli_epi32(text, 4), slash);
        const __m256i low = _mm256_and_si256(text, slash);
        if (!_mm256_testz_si256(_mm256_shuffle_epi8(lowTable, low), _mm256_shuffle_epi8(highTable, high)))
            break;
        const __m256i isSlash = _mm256_cmpeq_epi8(text, slash);
        text = _mm256_add_epi8(text, _mm256_shuffle_epi8(shifts, _mm256_add_epi8(isSlash, high)));
        const __m256i pairs = _mm256_maddubs_epi16(text, _mm256_set1_epi32(0x01400140));
        __m256i groups = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00011000));
        groups = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(groups, order), pack);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), groups);
    }
    return q * 4;
}

bool hasAvx2()
{
    static const bool supported = __builtin_cpu_supports("avx2");
    return supported;
}
#endif

} // namespace

std::optional<qsizetype> decodeBase64(const char* text, qsizetype length, char* out)
{
    if (length % 4 != 0)
        return std::nullopt;
    if (length == 0)
        return 0;
    const auto* in = reinterpret_cast<const quint8*>(text);
    const int padding = in[length - 1] != '=' ? 0 : in[length - 2] != '=' ? 1 : 2;
    qsizetype quads = length / 4;
    char* const start = out;
#if defined(__x86_64__)
    // The vector steps stop at a character outside the alphabet; the quads from there on are
    // checked one by one below.
    if (hasAvx2()) {
        const qsizetype taken = decodeSteps(in, quads, out);
        in += taken;
        out += taken / 4 * 3;
        quads -= taken / 4;
    }
#endif
    // Every quad but the last: four values to three bytes; a value with its top bit set is no value.
    for (qsizetype q = 0; q + 1 < quads; ++q, in += 4) {
        const quint32 a = base64Value[in[0]], b = base64Value[in[1]], c = base64Value[in[2]], d = base64Value[in[3]];
        if ((a | b | c | d) & 0x80)
            return std::nullopt;
        const quint32 bits = (a << 18) | (b << 12) | (c << 6) | d;
        out[0] = char(bits >> 16);
        out[1] = char(bits >> 8);
        out[2] = char(bits);
        out += 3;
    }
    const quint32 a = base64Value[in[0]], b = base64Value[in[1]];
    const quint32 c = padding == 2 ? 0 : base64Value[in[2]], d = padding >= 1 ? 0 : base64Value[in[3]];
    if ((a | b | c | d) & 0x80)
        return std::nullopt;
    const quint32 bits = (a << 18) | (b << 12) | (c << 6) | d;
    *out++ = char(bits >> 16);
    if (padding < 2)
        *out++ = char(bits >> 8);
    if (padding < 1)
        *out++ = char(bits);
    return out - start;
}

qsizetype lastIndexOf(QByteArrayView haystack, QByteArrayView needle)
{
    // Backwards from one occurrence of the needle's last byte to the one before (memrchr): the
    // markers end in a quote, which the megabytes of Base64 before them never hold.
    if (needle.isEmpty())
        return haystack.size();
    const char last = needle.back();
    qsizetype end = haystack.size(); // the candidates' last bytes lie before it
    while (end >= needle.size()) {
        const void* found = memrchr(haystack.data() + needle.size() - 1, last, size_t(end - needle.size() + 1));
        if (!found)
            return -1;
        const qsizetype at = static_cast<const char*>(found) - haystack.data() - (needle.size() - 1);
        if (std::memcmp(haystack.data() + at, needle.data(), size_t(needle.size())) == 0)
            return at;
        end = at + needle.size() - 1;
    }
    return -1;
}

void openForReading(QFile& file, const QString& path)
{
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(file.errorString().toStdString());
}

} // namespace Internal

QSizeF displayedSize(const PdfDocument& document, qint64 page, const Limits& limits)
{
    const std::optional<QRectF> box = document.cropBox(page);
    if (!box)
        fail(Invalid::corruptScan);
    const double values[] = {box->x(), box->y(), box->width(), box->height()};
    for (double v : values)
        if (!std::isfinite(v))
            fail(Invalid::corruptScan);
    const double width = box->width(), height = box->height();
    if (!(width > 0) || !(height > 0) || width > limits.maximumPageDimension || height > limits.maximumPageDimension)
        fail(Invalid::corruptScan);
    if (document.rotation(page) % 180 != 0)
        return QSizeF(height, width);
    return QSizeF(width, height);
}

std::unique_ptr<PdfDocument> validatedPDF(const QByteArray& data, const Limits& limits)
{
    if (!data.startsWith("%PDF-"))
        fail(Invalid::corruptScan);
    std::unique_ptr<PdfDocument> document;
    try {
        document = std::make_unique<PdfDocument>(data);
    } catch (const PdfError&) {
        fail(Invalid::corruptScan); // unreadable or locked
    }
    const qint64 pages = document->pageCount();
    if (pages < 1 || pages > limits.maximumPages)
        fail(Invalid::corruptScan);
    for (qint64 index = 0; index < pages; ++index) {
        if (!document->hasPage(index))
            fail(Invalid::corruptScan);
        displayedSize(*document, index, limits);
    }
    return document;
}

namespace Internal {

qint64 trailerTailLength(qint64 fileSize, const Limits& limits)
{
    const qint64 textBound = 4 * ((limits.maximumOutputBytes + 2) / 3);
    return std::min(fileSize, textBound + 2097152);
}

QByteArray pdfInTail(QByteArrayView tail, const Limits& limits)
{
    if (tail.isEmpty())
        fail(Invalid::corruptProject);
    const qsizetype marker = lastIndexOf(tail, embeddedField);
    if (marker < 0)
        fail(Invalid::corruptProject);
    const qsizetype start = marker + embeddedField.size();
    const qsizetype end = tail.indexOf('"', start);
    if (end < 0 || end - start > 4 * ((limits.maximumOutputBytes + 2) / 3))
        fail(Invalid::corruptProject);
    QByteArray pdf(qsizetype((end - start) / 4 * 3), Qt::Uninitialized);
    const std::optional<qsizetype> length = decodeBase64(tail.data() + start, end - start, pdf.data());
    if (!length || *length > limits.maximumOutputBytes)
        fail(Invalid::corruptProject);
    pdf.truncate(*length);
    if (!pdf.startsWith("%PDF-"))
        fail(Invalid::corruptProject);
    return pdf;
}

} // namespace Internal

QByteArray embeddedPDF(const QString& path, const Limits& limits)
{
    QFile file;
    Internal::openForReading(file, path);
    const qint64 fileSize = file.size();
    const qint64 tailLength = Internal::trailerTailLength(fileSize, limits);
    if (!file.seek(fileSize - tailLength))
        throw FileError(file.errorString().toStdString());
    QByteArray tail(qsizetype(tailLength), Qt::Uninitialized);
    const qint64 got = tailLength > 0 ? file.read(tail.data(), tailLength) : 0;
    if (got < 0)
        throw FileError(file.errorString().toStdString());
    return Internal::pdfInTail(QByteArrayView(tail.constData(), qsizetype(got)), limits);
}

namespace {

Preview embeddedPreview(QByteArray data, const Limits& limits)
{
    const std::unique_ptr<PdfDocument> document = validatedPDF(data, limits);
    const QSizeF size = displayedSize(*document, 0, limits);
    return Preview{std::move(data), size, document->pageCount(), Origin::embeddedA4};
}

} // namespace

Preview preferredPDF(const QString& path, const Limits& limits, std::stop_token stop)
{
    if (!QFileInfo(path).isFile())
        fail(Invalid::corruptProject);
    // A file that the tail read takes whole is read once for both attempts.
    QFile file;
    Internal::openForReading(file, path);
    const qint64 fileSize = file.size();
    if (fileSize <= Internal::trailerTailLength(fileSize, limits) && fileSize <= limits.maximumJSONBytes) {
        const Internal::ProjectBytes json = Internal::readProject(file, limits);
        try {
            return embeddedPreview(Internal::pdfInTail(json.view(), limits), limits);
        } catch (const std::exception&) {
            // Whatever went wrong with the trailer, the scans may still show.
        }
        return Internal::rebuild(json, limits, stop);
    }
    file.close();
    try {
        return embeddedPreview(embeddedPDF(path, limits), limits);
    } catch (const std::exception&) {
    }
    return sourcePDF(path, limits, stop);
}

} // namespace zv::quicklook::LegacyProjectPreview
