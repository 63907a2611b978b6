/*
 * Builds JSON text in one byte buffer while a stack of open levels checks the order of the calls.
 * Every value goes through beforeValue, which writes the comma between array elements and refuses
 * a value where none may stand; in objects, key writes the comma. The end methods pop the level
 * they close. When the root is complete, take hands over the text and readies the writer for
 * another document.
 */
#include "Zervikon/Cloud/CanonicalJsonWriter.h"

namespace zv {

namespace {

[[noreturn]] void canonicalFailure(const char* what) { throw json::EncodeError(std::string("canonical JSON: ") + what); }

} // namespace

void CanonicalJsonWriter::beforeValue()
{
    if (levels_.isEmpty()) {
        if (rootWritten_)
            canonicalFailure("a second root value");
        rootWritten_ = true;
        return;
    }
    Level& level = levels_.last();
    if (level.isObject) {
        if (!level.awaitingValue)
            canonicalFailure("a value without a key");
        // No comma here, since key has already written it. Clearing the flag means that the next
        // member must start with key again.
        level.awaitingValue = false;
        return;
    }
    if (level.hasMember)
        out_ += ',';
    level.hasMember = true;
}

void CanonicalJsonWriter::beginObject()
{
    beforeValue();
    out_ += '{';
    levels_.append(Level{true, false, false, {}});
}

void CanonicalJsonWriter::endObject()
{
    // The awaitingValue test refuses to close an object right after a key, as in {"a":}.
    if (levels_.isEmpty() || !levels_.last().isObject || levels_.last().awaitingValue)
        canonicalFailure("an unbalanced object");
    levels_.removeLast();
    out_ += '}';
}

void CanonicalJsonWriter::beginArray()
{
    beforeValue();
    out_ += '[';
    levels_.append(Level{false, false, false, {}});
}

void CanonicalJsonWriter::endArray()
{
    if (levels_.isEmpty() || levels_.last().isObject)
        canonicalFailure("an unbalanced array");
    levels_.removeLast();
    out_ += ']';
}

void CanonicalJsonWriter::key(QStringView name)
{
    if (levels_.isEmpty() || !levels_.last().isObject || levels_.last().awaitingValue)
        canonicalFailure("a key outside an object");
    Level& level = levels_.last();
    if (level.hasMember) {
        // Strictly ascending by UTF-16 code unit, so a repeated key fails too: "Z" (0x5A) may
        // precede "a" (0x61), but not follow it.
        if (!(level.lastKey < name))
            canonicalFailure("keys out of order");
        out_ += ',';
    }
    level.hasMember = true;
    level.lastKey = name.toString();
    appendEscaped(name);
    out_ += ':';
    level.awaitingValue = true;
}

void CanonicalJsonWriter::null()
{
    beforeValue();
    out_ += "null";
}

void CanonicalJsonWriter::boolean(bool value)
{
    beforeValue();
    out_ += value ? "true" : "false";
}

void CanonicalJsonWriter::integer(qint64 value)
{
    beforeValue();
    out_ += QByteArray::number(value);
}

void CanonicalJsonWriter::string(QStringView value)
{
    beforeValue();
    appendEscaped(value);
}

void CanonicalJsonWriter::uuid(const QUuid& value)
{
    beforeValue();
    out_ += '"';
    out_ += value.toByteArray(QUuid::WithoutBraces).toUpper();
    out_ += '"';
}

void CanonicalJsonWriter::base64(const QByteArray& bytes)
{
    beforeValue();
    const QByteArray text = bytes.toBase64();
    // Only an estimate: 2 bytes for the quotes and a sixteenth extra for escaped slashes. More
    // slashes just make the buffer grow.
    out_.reserve(out_.size() + text.size() + text.size() / 16 + 2);
    out_ += '"';
    qsizetype from = 0;
    // Copies the runs between slashes: "ab/c" appends "ab", then the escaped slash, and the tail
    // "c" after the loop.
    for (qsizetype slash = text.indexOf('/'); slash >= 0; slash = text.indexOf('/', from)) {
        out_.append(text.constData() + from, slash - from);
        out_ += "\\/";
        from = slash + 1;
    }
    out_.append(text.constData() + from, text.size() - from);
    out_ += '"';
}

void CanonicalJsonWriter::appendEscaped(QStringView text)
{
    static const char hex[] = "0123456789abcdef";
    const QByteArray utf8 = text.toUtf8();
    out_ += '"';
    // Going byte by byte is sound, as every byte of a multi-byte UTF-8 character is 0x80 or above
    // and matches no case.
    for (const char c : utf8) {
        switch (c) {
        case '"': out_ += "\\\""; break;
        case '\\': out_ += "\\\\"; break;
        case '/': out_ += "\\/"; break;
        case '\b': out_ += "\\b"; break;
        case '\f': out_ += "\\f"; break;
        case '\n': out_ += "\\n"; break;
        case '\r': out_ += "\\r"; break;
        case '\t': out_ += "\\t"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                out_ += "\\u00";
                out_ += hex[(c >> 4) & 0xf];
                out_ += hex[c & 0xf];
            } else {
                out_ += c;
            }
        }
    }
    out_ += '"';
}

QByteArray CanonicalJsonWriter::take()
{
    if (!levels_.isEmpty() || !rootWritten_)
        canonicalFailure("an unfinished document");
    rootWritten_ = false;
    return std::exchange(out_, QByteArray());
}

} // namespace zv
