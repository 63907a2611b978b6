#include "Platform/Json/JsonReader.h"

#include "Platform/Json/Base64.h"

#include <simdjson.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <new>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <vector>

namespace od = simdjson::ondemand;

namespace zv::json {

static_assert(sizeof(od::value) <= sizeof(Value::storage_), "Value storage too small");
static_assert(alignof(od::value) <= 8);
static_assert(std::is_trivially_copyable_v<od::value>);
static_assert(std::is_trivially_destructible_v<od::value>);

DecodeError::DecodeError(const std::string& path, const std::string& reason)
    : std::runtime_error(path.empty() ? reason : path + ": " + reason), path_(path), reason_(reason)
{
}

struct Document::Impl {
    QByteArray buffer;
    // Long plain strings (Base64 blobs) are cut out of a copy of the document that the parser reads,
    // so its indexes (several bytes per input byte) cover only the document's structure: `skeleton`
    // holds the text with each such string emptied, `blobs` where each one was and is (in `buffer`).
    struct Blob {
        qsizetype at;     // the opening quote of the emptied string in `skeleton`
        qsizetype begin;  // the string's content in `buffer`
        qsizetype length;
        bool slashEscapes; // holds "\/"
    };
    QByteArray skeleton;
    std::vector<Blob> blobs;
    const char* parsed() const { return blobs.empty() ? buffer.constData() : skeleton.constData(); }
    qsizetype parsedLength() const { return blobs.empty() ? length : skeleton.size(); }
    const Blob* blobAt(const char* token) const
    {
        if (blobs.empty())
            return nullptr;
        const qsizetype at = token - skeleton.constData();
        auto it = std::lower_bound(blobs.begin(), blobs.end(), at, [](const Blob& b, qsizetype a) { return b.at < a; });
        return it != blobs.end() && it->at == at ? &*it : nullptr;
    }
    // Taken while the buffer is not yet shared; blobs decode in place through it (a later data()
    // call would detach and copy the whole buffer once blobs share it).
    char* mutableBase = nullptr;
    qsizetype length = 0;
    od::parser parser;
    od::document doc;
    struct PathItem {
        std::string key;
        size_t index;
        bool isKey;
    };
    std::vector<PathItem> path;
    std::function<void(double)> progress;
};


namespace {

od::value& raw(Value& v) { return *std::launder(reinterpret_cast<od::value*>(v.storage_)); }

Value wrap(od::value inner, Document* doc)
{
    Value v;
    std::memcpy(v.storage_, &inner, sizeof inner);
    v.doc_ = doc;
    return v;
}

std::string_view trimmedToken(std::string_view t)
{
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t' || t.back() == '\n' || t.back() == '\r'))
        t.remove_suffix(1);
    return t;
}

const char* errorText(simdjson::error_code e) { return simdjson::error_message(e); }

// Containers are entered only through forEachField and forEachElement, which push one path item per
// level, so the path's length counts the containers around the one being entered.
void checkNestingDepth(Value& v, size_t enclosing)
{
    if (enclosing >= maximumNestingDepth)
        v.fail("nested deeper than " + std::to_string(maximumNestingDepth) + " levels");
}

// Strings at least this long, of printable ASCII without escapes other than "\/", are cut out.
constexpr qsizetype shortestCutString = 4096;

bool isPlainJsonText(const char* s, qsizetype n)
{
    unsigned bad = 0;
    for (qsizetype i = 0; i < n; ++i)
        bad |= unsigned(static_cast<unsigned char>(s[i]) - 0x20u >= 0x5Fu);
    return bad == 0;
}

// Whether every backslash of [s, s + n) begins a "\/" inside it; `any` tells whether there is one.
bool onlySlashEscapes(const char* s, qsizetype n, bool& any)
{
    any = false;
    qsizetype i = 0;
#if defined(__SSE2__)
    const __m128i backslash = _mm_set1_epi8('\\'), slash = _mm_set1_epi8('/');
    // A backslash last in its block is checked against the byte after the block.
    for (; i + 17 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const unsigned escapes = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, backslash)));
        if (escapes == 0)
            continue;
        any = true;
        const unsigned slashes =
            unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, slash))) | (s[i + 16] == '/' ? 0x10000u : 0u);
        if ((escapes << 1) & ~slashes)
            return false;
    }
#endif
    for (; i < n; ++i)
        if (s[i] == '\\') {
            any = true;
            if (i + 1 >= n || s[i + 1] != '/')
                return false;
            ++i;
        }
    return true;
}

// Finds the long plain strings of [s, s+n) and writes the skeleton without them. Strings are found
// as the parser finds them (a backslash escapes the next byte), so the skeleton has the document's
// structure and is valid exactly when the document is; an unterminated string ends the search.
// Object keys stay in the skeleton whatever their length: the parser reads them from there.
void cutLongStrings(const char* s, qsizetype n, QByteArray& skeleton, std::vector<Document::Impl::Blob>& blobs)
{
    qsizetype i = 0, copied = 0;
    while (i < n) {
        const void* quote = std::memchr(s + i, '"', size_t(n - i));
        if (!quote)
            break;
        const qsizetype open = static_cast<const char*>(quote) - s;
        // `end` is the next quote at or after `pos`; it is searched for again only once an escape
        // has passed it, so each byte is looked at a bounded number of times however many
        // escapes the string holds.
        qsizetype pos = open + 1, end = -1, close = -1;
        bool plain = true, slashes = false;
        // As a rule the next quote closes the string and every escape before it is "\/": checked
        // in blocks; any other escape (an escaped quote among them) takes the walk below.
        if (const void* next = std::memchr(s + pos, '"', size_t(n - pos))) {
            end = static_cast<const char*>(next) - s;
            if (onlySlashEscapes(s + pos, end - pos, slashes))
                close = end;
            else
                slashes = false;
        }
        while (close < 0 && pos < n) {
            if (end < pos) {
                const void* found = std::memchr(s + pos, '"', size_t(n - pos));
                if (!found)
                    break;
                end = static_cast<const char*>(found) - s;
            }
            const void* escape = std::memchr(s + pos, '\\', size_t(end - pos));
            if (!escape) {
                close = end;
                break;
            }
            const qsizetype b = static_cast<const char*>(escape) - s;
            if (s[b + 1] == '/')
                slashes = true;
            else
                plain = false;
            pos = b + 2;
        }
        if (close < 0)
            break;
        i = close + 1;
        if (!plain || close - open - 1 < shortestCutString)
            continue;
        qsizetype next = close + 1;
        while (next < n && (s[next] == ' ' || s[next] == '\n' || s[next] == '\r' || s[next] == '\t'))
            ++next;
        if (next < n && s[next] == ':')
            continue;
        // Escapes aside (each of them "\/"), the content must be printable ASCII (no UTF-8 to validate).
        const qsizetype length = close - open - 1;
        if (isPlainJsonText(s + open + 1, length)) {
            if (blobs.empty())
                skeleton.reserve(qsizetype(64 * 1024) + qsizetype(simdjson::SIMDJSON_PADDING));
            skeleton.append(s + copied, open + 1 - copied);
            blobs.push_back({skeleton.size() - 1, open + 1, length, slashes});
            skeleton.append('"');
            copied = close + 1;
        }
    }
    if (blobs.empty())
        return;
    skeleton.append(s + copied, n - copied);
    const qsizetype size = skeleton.size();
    skeleton.resize(size + qsizetype(simdjson::SIMDJSON_PADDING));
    std::memset(skeleton.data() + size, ' ', simdjson::SIMDJSON_PADDING);
    skeleton.resize(size);
}

} // namespace

Document::Document(QByteArray bytes) : d(std::make_unique<Impl>())
{
    d->length = bytes.size();
    const qsizetype needed = d->length + qsizetype(simdjson::SIMDJSON_PADDING);
    if (bytes.capacity() < needed || bytes.isDetached() == false) {
        QByteArray padded(needed, Qt::Uninitialized);
        std::memcpy(padded.data(), bytes.constData(), size_t(d->length));
        bytes = QByteArray();
        d->buffer = std::move(padded);
    } else {
        bytes.reserve(needed);
        d->buffer = std::move(bytes);
    }
    d->buffer.resize(d->length);
    d->mutableBase = d->buffer.data();
    // The padding bytes past the end must be readable; make them spaces.
    std::memset(d->mutableBase + d->length, ' ', simdjson::SIMDJSON_PADDING);
    cutLongStrings(d->mutableBase, d->length, d->skeleton, d->blobs);
}

Document::~Document() = default;

void Document::setProgress(std::function<void(double)> progress) { d->progress = std::move(progress); }

void Document::read(FunctionRef<void(Value& root)> f)
{
    simdjson::padded_string_view view(d->parsed(), size_t(d->parsedLength()),
                                      size_t(d->parsedLength()) + simdjson::SIMDJSON_PADDING);
    if (auto err = d->parser.iterate(view).get(d->doc))
        throw DecodeError({}, std::string("invalid JSON (") + errorText(err) + ")");
    od::value rootValue;
    auto type = d->doc.type();
    if (type.error())
        throw DecodeError({}, std::string("invalid JSON (") + errorText(type.error()) + ")");
    // Every document of this system has an object at its root.
    if (type.value_unsafe() != od::json_type::object)
        throw DecodeError({}, "the root is not a JSON object");
    if (auto err = d->doc.get_value().get(rootValue))
        throw DecodeError({}, std::string("invalid JSON (") + errorText(err) + ")");
    Value root = wrap(rootValue, this);
    f(root);
    auto loc = d->doc.current_location();
    if (!loc.error()) {
        const char* location = loc.value_unsafe();
        const char* end = d->parsed() + d->parsedLength();
        for (const char* p = location; p < end; ++p) {
            if (*p != ' ' && *p != '\n' && *p != '\r' && *p != '\t')
                throw DecodeError({}, "unexpected content after the JSON value");
        }
    }
}

void Document::pushKey(std::string_view key) { d->path.push_back({std::string(key), 0, true}); }
void Document::pushIndex(size_t index) { d->path.push_back({{}, index, false}); }
void Document::pop() { d->path.pop_back(); }

std::string Document::currentPath() const
{
    std::string p;
    for (const auto& item : d->path) {
        if (item.isKey) {
            if (!p.empty())
                p += '.';
            p += item.key;
        } else {
            p += '[' + std::to_string(item.index) + ']';
        }
    }
    return p;
}

void Value::fail(const std::string& reason) { throw DecodeError(doc_->currentPath(), reason); }

Type Value::type()
{
    od::json_type t;
    if (auto err = raw(*this).type().get(t))
        fail(std::string("invalid JSON (") + errorText(err) + ")");
    switch (t) {
    case od::json_type::array: return Type::Array;
    case od::json_type::object: return Type::Object;
    case od::json_type::number: return Type::Number;
    case od::json_type::string: return Type::String;
    case od::json_type::boolean: return Type::Boolean;
    case od::json_type::null: return Type::Null;
    }
    fail("invalid JSON value");
}

bool Value::isNull()
{
    if (type() != Type::Null)
        return false;
    if (trimmedToken(raw(*this).raw_json_token()) != "null")
        fail("invalid JSON literal");
    return true;
}

bool Value::getBool()
{
    if (type() != Type::Boolean)
        fail("expected a Boolean");
    const auto t = trimmedToken(raw(*this).raw_json_token());
    if (t == "true")
        return true;
    if (t == "false")
        return false;
    fail("invalid JSON literal");
}

namespace {

enum class NumberShape { Integer, Fraction };

NumberShape validateNumber(Value& v, std::string_view t)
{
    // JSON grammar: -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?
    size_t i = 0;
    if (i < t.size() && t[i] == '-')
        ++i;
    if (i >= t.size())
        v.fail("invalid number");
    if (t[i] == '0') {
        ++i;
    } else if (t[i] >= '1' && t[i] <= '9') {
        while (i < t.size() && t[i] >= '0' && t[i] <= '9')
            ++i;
    } else {
        v.fail("invalid number");
    }
    bool integer = true;
    if (i < t.size() && t[i] == '.') {
        integer = false;
        ++i;
        const size_t start = i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9')
            ++i;
        if (i == start)
            v.fail("invalid number");
    }
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        integer = false;
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-'))
            ++i;
        const size_t start = i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9')
            ++i;
        if (i == start)
            v.fail("invalid number");
    }
    if (i != t.size())
        v.fail("invalid number");
    return integer ? NumberShape::Integer : NumberShape::Fraction;
}

std::string_view numberToken(Value& v)
{
    if (v.type() != Type::Number)
        v.fail("expected a number");
    return trimmedToken(raw(v).raw_json_token());
}

double parseDouble(Value& v, std::string_view t)
{
    double d = 0;
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), d);
    if (ec != std::errc() || p != t.data() + t.size() || !std::isfinite(d))
        v.fail("number out of range");
    return d;
}

// An integral value written with a fraction or exponent ("2.0", "1e3") reads as that integer.
template <class Int> Int integralFromDouble(Value& v, std::string_view t)
{
    const double d = parseDouble(v, t);
    if (std::floor(d) != d)
        v.fail("expected an integer, found a fraction");
    constexpr double lo = std::is_signed_v<Int> ? -9223372036854775808.0 : 0.0;
    constexpr double hi = std::is_signed_v<Int> ? 9223372036854775808.0 : 18446744073709551616.0;
    if (d < lo || d >= hi)
        v.fail("integer out of range");
    return static_cast<Int>(d);
}

} // namespace

namespace {

template <class Int> Int integerValue(Value& v)
{
    const auto t = numberToken(v);
    if (validateNumber(v, t) == NumberShape::Fraction)
        return integralFromDouble<Int>(v, t);
    if constexpr (std::is_unsigned_v<Int>) {
        if (t == "-0")
            return 0;
        if (!t.empty() && t[0] == '-')
            v.fail("expected an unsigned integer");
    }
    Int n = 0;
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
    if (ec != std::errc() || p != t.data() + t.size())
        v.fail("integer out of range");
    return n;
}

} // namespace

qint64 Value::getInt64() { return integerValue<qint64>(*this); }
quint64 Value::getUInt64() { return integerValue<quint64>(*this); }

double Value::getDouble()
{
    const auto t = numberToken(*this);
    validateNumber(*this, t);
    return parseDouble(*this, t);
}

QString Value::getString()
{
    std::string_view s;
    if (type() != Type::String)
        fail("expected a string");
    const auto& impl = *doc_->d;
    if (const auto* blob = impl.blobAt(trimmedToken(raw(*this).raw_json_token()).data())) {
        simdjson::ondemand::raw_json_string consumed;
        if (auto err = raw(*this).get_raw_json_string().get(consumed))
            fail(std::string("invalid string (") + errorText(err) + ")");
        QString text = QString::fromLatin1(impl.buffer.constData() + blob->begin, blob->length);
        if (blob->slashEscapes)
            text.replace(QLatin1String("\\/"), QLatin1String("/"));
        return text;
    }
    if (auto err = raw(*this).get_string().get(s))
        fail(std::string("invalid string (") + errorText(err) + ")");
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

QByteArray Value::getBase64()
{
    if (type() != Type::String)
        fail("expected a Base64 string");
    const auto token = trimmedToken(raw(*this).raw_json_token());
    if (token.size() < 2 || token.front() != '"' || token.back() != '"')
        fail("invalid string");
    auto& impl = *doc_->d;
    const auto* blob = impl.blobAt(token.data());
    if (!blob && !impl.blobs.empty()) {
        // A short string of a document read through its skeleton: decoded into a copy of its own.
        simdjson::ondemand::raw_json_string consumed;
        if (auto err = raw(*this).get_raw_json_string().get(consumed))
            fail(std::string("invalid string (") + errorText(err) + ")");
        QByteArray out(qsizetype(token.size()), Qt::Uninitialized);
        auto decoded = base64::decode(token.data() + 1, qsizetype(token.size()) - 2,
                                      reinterpret_cast<unsigned char*>(out.data()));
        if (!decoded)
            fail("invalid Base64 data");
        out.truncate(*decoded);
        return out;
    }
    char* begin = blob ? impl.mutableBase + blob->begin : impl.mutableBase + (token.data() + 1 - impl.buffer.constData());
    const qsizetype n = blob ? blob->length : qsizetype(token.size()) - 2;
    // Consume the token so the iterator moves on; the content is rewritten below.
    simdjson::ondemand::raw_json_string rawString;
    if (auto err = raw(*this).get_raw_json_string().get(rawString))
        fail(std::string("invalid string (") + errorText(err) + ")");
    auto decoded = base64::decode(begin, n, reinterpret_cast<unsigned char*>(begin));
    if (!decoded)
        fail("invalid Base64 data");
    if (impl.progress)
        impl.progress(double(begin + n - impl.mutableBase) / double(std::max<qsizetype>(impl.length, 1)));
    if (*decoded == 0)
        return QByteArray(0, Qt::Uninitialized);
    // Share the document buffer: a second reference to its allocation, pointing at the blob.
    auto& dp = impl.buffer.data_ptr();
    QTypedArrayData<char>* header = dp.d_ptr();
    header->ref();
    QByteArray::DataPointer shared(header, begin, *decoded);
    return QByteArray(std::move(shared));
}

void Value::forEachField(FunctionRef<void(std::string_view, Value&)> f)
{
    if (type() != Type::Object)
        fail("expected an object");
    checkNestingDepth(*this, doc_->d->path.size());
    od::object obj;
    if (auto err = raw(*this).get_object().get(obj))
        fail(std::string("invalid object (") + errorText(err) + ")");
    for (auto field : obj) {
        std::string_view key;
        if (auto err = field.unescaped_key().get(key))
            fail(std::string("invalid object key (") + errorText(err) + ")");
        doc_->pushKey(key);
        od::value inner;
        if (auto err = field.value().get(inner))
            fail(std::string("invalid JSON (") + errorText(err) + ")");
        Value child = wrap(inner, doc_);
        f(key, child);
        doc_->pop();
    }
}

void Value::forEachElement(FunctionRef<void(Value&)> f)
{
    if (type() != Type::Array)
        fail("expected an array");
    checkNestingDepth(*this, doc_->d->path.size());
    od::array arr;
    if (auto err = raw(*this).get_array().get(arr))
        fail(std::string("invalid array (") + errorText(err) + ")");
    size_t index = 0;
    for (auto element : arr) {
        od::value inner;
        doc_->pushIndex(index);
        if (auto err = element.get(inner))
            fail(std::string("invalid JSON (") + errorText(err) + ")");
        Value child = wrap(inner, doc_);
        f(child);
        doc_->pop();
        ++index;
    }
}

void Value::skip()
{
    switch (type()) {
    case Type::Object: forEachField([](std::string_view, Value& v) { v.skip(); }); break;
    case Type::Array: forEachElement([](Value& v) { v.skip(); }); break;
    case Type::Number: validateNumber(*this, numberToken(*this)); break;
    case Type::String: {
        simdjson::ondemand::raw_json_string s;
        if (auto err = raw(*this).get_raw_json_string().get(s))
            fail(std::string("invalid string (") + errorText(err) + ")");
        break;
    }
    case Type::Boolean: getBool(); break;
    case Type::Null: isNull(); break;
    }
}

} // namespace zv::json
