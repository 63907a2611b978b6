/*
 * Builds compact JSON by appending to one byte array, while two flags decide where commas go: one
 * says that a value has ended in the current container, the other that a key awaits its value.
 * Callers issue keys, values and balanced begin and end calls in document order; the nesting is
 * theirs to keep right. Large blobs can be set aside with their offset in the text, and writeTo()
 * then weaves their Base64 between slices of it. take() hands over the result and readies the
 * writer for another document.
 */
#include "Platform/Json/JsonWriter.h"

#include "Platform/Json/Base64.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace zv::json {

Writer::Writer(qsizetype reserve)
{
    if (reserve > 0)
        out_.reserve(reserve);
}

void Writer::separator()
{
    // A value right after its key follows the colon, so it takes no comma and uses up the flag.
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (needComma_)
        out_.append(',');
}

void Writer::beginObject()
{
    separator();
    out_.append('{');
    needComma_ = false;
}

void Writer::endObject()
{
    out_.append('}');
    // The closed container is itself a value of the one around it, so one flag serves every depth
    // without a stack.
    needComma_ = true;
}

void Writer::beginArray()
{
    separator();
    out_.append('[');
    needComma_ = false;
}

void Writer::endArray()
{
    out_.append(']');
    needComma_ = true;
}

void Writer::key(std::string_view name)
{
    if (needComma_)
        out_.append(',');
    out_.append('"');
    writeEscaped(name.data(), qsizetype(name.size()));
    out_.append("\":", 2);
    afterKey_ = true;
    needComma_ = false;
}

void Writer::key(const QString& name)
{
    const QByteArray utf8 = name.toUtf8();
    key(std::string_view(utf8.constData(), size_t(utf8.size())));
}

void Writer::null()
{
    separator();
    out_.append("null", 4);
    needComma_ = true;
}

void Writer::boolean(bool v)
{
    separator();
    if (v)
        out_.append("true", 4);
    else
        out_.append("false", 5);
    needComma_ = true;
}

template <class Number> void Writer::appendNumber(Number v)
{
    if constexpr (std::is_floating_point_v<Number>) {
        // Checked before separator(), so a throw leaves the text and the flags as they were.
        if (!std::isfinite(v))
            throw EncodeError("a number that is not finite cannot be written");
    }
    separator();
    // Integers exactly; floating point as the shortest text that reads back to the same value.
    char buf[32];
    // 32 bytes hold the longest results: 20 characters for -9223372036854775808, 24 for
    // -1.7976931348623157e+308.
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
    out_.append(buf, p - buf);
    needComma_ = true;
}

void Writer::int64(qint64 v) { appendNumber(v); }
void Writer::uint64(quint64 v) { appendNumber(v); }
void Writer::number(double v) { appendNumber(v); }
void Writer::number(float v) { appendNumber(v); }

void Writer::writeEscaped(const char* s, qsizetype n)
{
    static const char hex[] = "0123456789abcdef";
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < n; ++i) {
        // Unsigned, so that UTF-8 bytes from 0x80 up compare above 0x20 and are copied unchanged
        // within a run.
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out_.append(s + runStart, i - runStart);
        runStart = i + 1;
        switch (c) {
        case '"': out_.append("\\\"", 2); break;
        case '\\': out_.append("\\\\", 2); break;
        case '\n': out_.append("\\n", 2); break;
        case '\r': out_.append("\\r", 2); break;
        case '\t': out_.append("\\t", 2); break;
        case '\b': out_.append("\\b", 2); break;
        case '\f': out_.append("\\f", 2); break;
        default: {
            const char esc[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
            out_.append(esc, 6);
        }
        }
    }
    out_.append(s + runStart, n - runStart);
}

void Writer::string(std::string_view utf8)
{
    separator();
    out_.append('"');
    writeEscaped(utf8.data(), qsizetype(utf8.size()));
    out_.append('"');
    needComma_ = true;
}

void Writer::string(const QString& v)
{
    const QByteArray utf8 = v.toUtf8();
    string(std::string_view(utf8.constData(), size_t(utf8.size())));
}

void Writer::uuid(const QUuid& v)
{
    const QByteArray text = v.toByteArray(QUuid::WithoutBraces).toUpper();
    string(std::string_view(text.constData(), size_t(text.size())));
}

void Writer::reserveMore(qsizetype n)
{
    // Growing by at least half keeps repeated small requests from reallocating each time: capacity
    // 1000, size 900 and n 200 reserve 1500, not 1100.
    if (out_.capacity() - out_.size() < n)
        out_.reserve(std::max(out_.size() + n, out_.capacity() + out_.capacity() / 2));
}

void Writer::base64(const QByteArray& bytes)
{
    separator();
    if (deferFrom_ >= 0 && bytes.size() >= deferFrom_) {
        out_.append('"');
        // The offset lies between the two quotes: after {"d": (5 bytes) the opening quote makes it
        // 6.
        deferred_.append({out_.size(), bytes});
        out_.append('"');
        needComma_ = true;
        return;
    }
    const qsizetype len = base64::encodedLength(bytes.size());
    reserveMore(len + 2);
    const qsizetype at = out_.size();
    out_.resize(at + len + 2);
    // Taken after the resize, which may move the buffer.
    char* dst = out_.data() + at;
    dst[0] = '"';
    base64::encode(reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size(), dst + 1);
    dst[len + 1] = '"';
    needComma_ = true;
}

void Writer::writeTo(ByteSink& sink, qsizetype leaveOut) const
{
    qsizetype from = 0;
    for (const Deferred& blob : deferred_) {
        sink.write(out_.constData() + from, blob.at - from);
        base64::StreamEncoder text(sink);
        text.write(blob.bytes);
        text.finish();
        from = blob.at;
    }
    // The tail after the last blob; a leaveOut longer than it writes nothing here.
    sink.write(out_.constData() + from, std::max<qsizetype>(out_.size() - leaveOut - from, 0));
}

qsizetype Writer::encodedSize() const
{
    // Already counts the quotes around each deferred blob.
    qsizetype size = out_.size();
    for (const Deferred& blob : deferred_)
        size += base64::encodedLength(blob.bytes.size());
    return size;
}

QByteArray Writer::take()
{
    needComma_ = false;
    afterKey_ = false;
    if (deferred_.isEmpty())
        return std::exchange(out_, QByteArray());
    QByteArray whole;
    whole.reserve(encodedSize());
    ByteArraySink sink(whole);
    writeTo(sink);
    deferred_.clear();
    out_.clear();
    return whole;
}

} // namespace zv::json
