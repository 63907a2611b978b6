/*
 * Turns raw input lines into checked requests and answers into output lines. LineReader cuts the
 * byte stream of a descriptor into lines; decodeRequest walks one such line with a JsonCursor, a
 * forward-only reader that builds no tree and reports trouble by returning false. After a failed
 * read the cursor's position means nothing, so callers give up the whole line. Image texts stay
 * undecoded in the Request until decodeBase64Strict is run on them one by one. replyLine writes
 * the JSON for the way back by hand.
 */
#include "QwenHelper/Protocol.h"

#include "LocalQwenVLM/Tokenizer.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace QwenHelper {

namespace Keys = zv::QwenLineProtocol;

namespace {

// A strict JSON reader for one request line.
class JsonCursor {
public:
    explicit JsonCursor(std::string_view text) : m_s(text) {}

    void space()
    {
        while (m_i < m_s.size() && (m_s[m_i] == ' ' || m_s[m_i] == '\t' || m_s[m_i] == '\n' || m_s[m_i] == '\r'))
            ++m_i;
    }
    bool atEnd() const { return m_i >= m_s.size(); }
    char peek() const { return m_i < m_s.size() ? m_s[m_i] : '\0'; }
    // Consumes c only when it is the next byte; on false the position is unchanged, so callers can
    // try one character after another. The atEnd() test keeps take('\0') from matching past the
    // end, where peek() gives '\0' too.
    bool take(char c)
    {
        if (peek() != c || atEnd())
            return false;
        ++m_i;
        return true;
    }

    // Reads a quoted string and stores its decoded text in out; with a null out the string is only
    // checked and skipped. On failure out may hold part of the text.
    bool string(std::string* out)
    {
        if (!take('"'))
            return false;
        const std::size_t start = m_i;
        // Fast path: no escapes.
        while (m_i < m_s.size() && m_s[m_i] != '"' && m_s[m_i] != '\\' && static_cast<unsigned char>(m_s[m_i]) >= 0x20)
            ++m_i;
        // assign also clears what out held before. The loop below goes on from the byte that
        // stopped the fast path: a quote, a backslash, a control byte or the end.
        if (out)
            out->assign(m_s.data() + start, m_i - start);
        while (true) {
            if (m_i >= m_s.size())
                return false;
            const unsigned char c = m_s[m_i];
            if (c == '"') {
                ++m_i;
                return true;
            }
            // JSON allows control bytes in a string only as escapes.
            if (c < 0x20)
                return false;
            if (c != '\\') {
                if (out)
                    *out += char(c);
                ++m_i;
                continue;
            }
            if (++m_i >= m_s.size())
                return false;
            const char e = m_s[m_i++];
            char plain = 0;
            switch (e) {
            case '"': plain = '"'; break;
            case '\\': plain = '\\'; break;
            case '/': plain = '/'; break;
            case 'b': plain = '\b'; break;
            case 'f': plain = '\f'; break;
            case 'n': plain = '\n'; break;
            case 'r': plain = '\r'; break;
            case 't': plain = '\t'; break;
            case 'u': {
                std::uint32_t cp;
                if (!hex4(cp))
                    return false;
                // A low surrogate without a high one before it stands for no character.
                if (cp >= 0xdc00 && cp <= 0xdfff)
                    return false;
                if (cp >= 0xd800 && cp <= 0xdbff) {
                    std::uint32_t low;
                    if (!take('\\') || !take('u') || !hex4(low) || low < 0xdc00 || low > 0xdfff)
                        return false;
                    cp = 0x10000 + ((cp - 0xd800) << 10) + (low - 0xdc00);
                }
                if (out)
                    LocalQwen::appendUtf8(*out, char32_t(cp));
                // The character is already appended, so this skips the append of plain below,
                // which is still 0 here.
                continue;
            }
            default:
                return false;
            }
            if (out)
                *out += plain;
        }
    }

    // A JSON number; `integral` tells whether it is an integer value that fits in 64 bits.
    bool number(std::int64_t* value, bool* integral)
    {
        const std::size_t start = m_i;
        take('-');
        // No digit may follow a leading 0: "012" stops after the 0, and the caller then fails on
        // the "1" where it expects a comma or a closing bracket.
        if (take('0')) {
        } else if (peek() >= '1' && peek() <= '9') {
            while (peek() >= '0' && peek() <= '9' && !atEnd())
                ++m_i;
        } else {
            return false;
        }
        bool plain = true;
        if (take('.')) {
            plain = false;
            if (!(peek() >= '0' && peek() <= '9') || atEnd())
                return false;
            while (peek() >= '0' && peek() <= '9' && !atEnd())
                ++m_i;
        }
        if (peek() == 'e' || peek() == 'E') {
            plain = false;
            ++m_i;
            if (peek() == '+' || peek() == '-')
                ++m_i;
            if (!(peek() >= '0' && peek() <= '9') || atEnd())
                return false;
            while (peek() >= '0' && peek() <= '9' && !atEnd())
                ++m_i;
        }
        // strtoll and strtod need a terminated string, which a view into the line is not. The copy
        // also limits them to the bytes checked above.
        const std::string text(m_s.substr(start, m_i - start));
        *integral = false;
        if (plain) {
            // strtoll reports overflow through errno but never clears it. 9223372036854775808 sets
            // it, so the number counts as well-formed while integral stays false and value is
            // untouched.
            errno = 0;
            char* end = nullptr;
            const long long v = std::strtoll(text.c_str(), &end, 10);
            if (errno == 0 && end && *end == '\0') {
                *value = v;
                *integral = true;
            }
        } else {
            const double d = std::strtod(text.c_str(), nullptr);
            // Whole values written with a fraction or exponent count as integers: 1e3 gives 1000
            // and 2.0 gives 2, but 2.5 and the infinite 1e400 do not. The upper bound is exclusive
            // because 2^63 does not fit, and the range must be tested before the cast, which is
            // undefined outside it.
            if (std::isfinite(d) && d == std::floor(d) && d >= -9.2233720368547758e18 && d < 9.2233720368547758e18) {
                *value = std::int64_t(d);
                *integral = true;
            }
        }
        // True only means well-formed; a caller that needs an integer must test integral as well.
        return true;
    }

    bool literal(const char* word)
    {
        const std::size_t n = std::strlen(word);
        // substr shortens itself at the end of the text, so a cut-off "tru" simply compares
        // unequal.
        if (m_s.substr(m_i, n) != word)
            return false;
        m_i += n;
        return true;
    }

    // Any JSON value, discarded.
    bool skipValue(int depth)
    {
        // Each level of nesting is one more recursion, so this bounds the stack use. decodeRequest
        // starts at 1, which makes a value at depth 513 fail the line.
        if (depth > 512)
            return false;
        space();
        switch (peek()) {
        case '"':
            return string(nullptr);
        case '{': {
            ++m_i;
            space();
            // The empty object is settled before the loop, because the loop demands a key after
            // each comma and so refuses {"a":1,}.
            if (take('}'))
                return true;
            while (true) {
                space();
                if (!string(nullptr))
                    return false;
                space();
                if (!take(':') || !skipValue(depth + 1))
                    return false;
                space();
                if (take('}'))
                    return true;
                if (!take(','))
                    return false;
            }
        }
        case '[': {
            ++m_i;
            space();
            if (take(']'))
                return true;
            while (true) {
                if (!skipValue(depth + 1))
                    return false;
                space();
                if (take(']'))
                    return true;
                if (!take(','))
                    return false;
            }
        }
        case 't': return literal("true");
        case 'f': return literal("false");
        case 'n': return literal("null");
        // Anything else must be a number; number() also fails at the end of the text, so a missing
        // value is refused here.
        default: {
            std::int64_t v;
            bool integral;
            return number(&v, &integral);
        }
        }
    }

private:
    bool hex4(std::uint32_t& v)
    {
        // Asking for all four bytes first lets the loop index without further checks. Both letter
        // cases count: "00e9" and "00E9" give 0xe9.
        if (m_i + 4 > m_s.size())
            return false;
        v = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = m_s[m_i++];
            v <<= 4;
            if (c >= '0' && c <= '9') v |= std::uint32_t(c - '0');
            else if (c >= 'a' && c <= 'f') v |= std::uint32_t(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') v |= std::uint32_t(c - 'A' + 10);
            else return false;
        }
        return true;
    }

    // Only a view: the line must outlive the cursor and stay unchanged while it is read.
    std::string_view m_s;
    // Stays at or below m_s.size(); the substr calls rely on it, since they throw for a start
    // beyond the end.
    std::size_t m_i = 0;
};

// The 6-bit value of a Base64 character, or -1 for any other byte, "=" included; padding is the
// caller's concern.
int base64Value(unsigned char c)
{
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

} // namespace

std::optional<Request> decodeRequest(std::string_view line)
{
    JsonCursor j(line);
    j.space();
    if (!j.take('{'))
        return std::nullopt;
    Request r;
    // Presence is tracked apart from the values, because an empty prompt or an empty image list is
    // valid and must not look like a missing key.
    bool haveInstructions = false, havePrompt = false, haveImages = false, haveTokens = false;
    j.space();
    if (!j.take('}')) {
        while (true) {
            j.space();
            std::string key;
            if (!j.string(&key))
                return std::nullopt;
            j.space();
            if (!j.take(':'))
                return std::nullopt;
            j.space();
            if (key == Keys::instructionsKey || key == Keys::promptKey) {
                std::string value;
                if (!j.string(&value))
                    return std::nullopt;
                const bool prompt = key == Keys::promptKey;
                (prompt ? r.prompt : r.instructions) = std::move(value);
                (prompt ? havePrompt : haveInstructions) = true;
            } else if (key == Keys::imagesKey) {
                if (!j.take('['))
                    return std::nullopt;
                // A repeated key replaces the earlier value, so the list is emptied here instead
                // of growing.
                r.images.clear();
                j.space();
                if (!j.take(']')) {
                    while (true) {
                        j.space();
                        std::string image;
                        if (!j.string(&image))
                            return std::nullopt;
                        r.images.push_back(std::move(image));
                        j.space();
                        if (j.take(']'))
                            break;
                        if (!j.take(','))
                            return std::nullopt;
                    }
                }
                haveImages = true;
            } else if (key == Keys::maximumTokensKey) {
                bool integral = false;
                if (j.peek() != '-' && !(j.peek() >= '0' && j.peek() <= '9'))
                    return std::nullopt;
                // Sign and size are not judged here: any integer that fits in 64 bits, even a
                // negative one, is passed on in the request.
                if (!j.number(&r.maximumTokens, &integral) || !integral)
                    return std::nullopt;
                haveTokens = true;
            } else if (!j.skipValue(1)) {
                // The value of an unknown key is ignored but must still be well-formed, or the end
                // of it could not be found.
                return std::nullopt;
            }
            j.space();
            if (j.take('}'))
                break;
            if (!j.take(','))
                return std::nullopt;
        }
    }
    j.space();
    // Nothing but white space may follow the closing brace, so two objects on one line are
    // refused.
    if (!j.atEnd() || !haveInstructions || !havePrompt || !haveImages || !haveTokens)
        return std::nullopt;
    return r;
}

std::optional<QByteArray> decodeBase64Strict(std::string_view text)
{
    // A length of at least 4 also makes the look at the last but one character below valid.
    if (text.empty() || text.size() % 4 != 0)
        return std::nullopt;
    std::size_t pad = 0;
    if (text.back() == '=')
        pad = text[text.size() - 2] == '=' ? 2 : 1;
    QByteArray out;
    out.reserve(qsizetype(text.size() / 4 * 3));
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int v[4];
        for (int k = 0; k < 4; ++k) {
            const unsigned char c = text[i + k];
            // "=" counts only in the last group and only in the places that pad allows. Elsewhere
            // it goes to base64Value, gives -1 and fails the text, as in "TQ=a" or "====".
            if (last && c == '=' && k >= 4 - int(pad)) {
                v[k] = 0;
                continue;
            }
            v[k] = base64Value(c);
            if (v[k] < 0)
                return std::nullopt;
        }
        // Four 6-bit values make 24 bits. "TQ==" gives 19, 16, 0 and 0, so triple is 0x4d0000: the
        // top byte is "M", and a pad of 2 drops the other two bytes.
        const std::uint32_t triple = (std::uint32_t(v[0]) << 18) | (std::uint32_t(v[1]) << 12) | (std::uint32_t(v[2]) << 6) | std::uint32_t(v[3]);
        out += char(triple >> 16);
        if (!(last && pad == 2))
            out += char((triple >> 8) & 0xff);
        if (!(last && pad >= 1))
            out += char(triple & 0xff);
    }
    return out;
}

// Callers set one of the two pointers. If both are set text wins, and with neither the line is
// "{}".
std::string replyLine(const std::string* text, const std::string* error)
{
    static const char hex[] = "0123456789abcdef";
    std::string out;
    // Only the value is escaped; key is written as it is and must need no escaping.
    auto field = [&](const char* key, const std::string& value) {
        out += '"';
        out += key;
        out += "\":\"";
        for (const char ch : value) {
            const unsigned char c = static_cast<unsigned char>(ch);
            switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '/': out += "\\/"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    out += "\\u00";
                    out += hex[c >> 4];
                    out += hex[c & 15];
                } else {
                    out += char(c);
                }
            }
        }
        out += '"';
    };
    out += '{';
    if (text)
        field(Keys::textKey, *text);
    else if (error)
        field(Keys::errorKey, *error);
    // This is the only raw LF in the reply, as those in the value are escaped; a reader can
    // therefore split replies at LF.
    out += "}\n";
    return out;
}

// Overwrites the buffer from its start, so it may be called only when m_begin has reached m_end,
// as next() does.
bool LineReader::fill()
{
    if (m_eof)
        return false;
    while (true) {
        const ssize_t n = ::read(m_fd, m_buffer.data(), m_buffer.size());
        if (n > 0) {
            m_begin = 0;
            m_end = std::size_t(n);
            return true;
        }
        // A signal interrupted the read before any data came; it is not the end of input.
        if (n < 0 && errno == EINTR)
            continue;
        // A read error ends the input just as a real end does, and the flag keeps later calls from
        // reading again.
        m_eof = true;
        return false;
    }
}

bool LineReader::next(std::string& line, bool& tooLong)
{
    line.clear();
    tooLong = false;
    bool any = false;
    while (true) {
        if (m_begin == m_end && !fill())
            break;
        // Set even for an empty line, so that a last line without LF is still handed out and the
        // call after it returns false.
        any = true;
        const char* start = m_buffer.data() + m_begin;
        const void* lf = std::memchr(start, '\n', m_end - m_begin);
        const std::size_t count = lf ? std::size_t(static_cast<const char*>(lf) - start) : m_end - m_begin;
        if (!tooLong) {
            // The extra byte leaves room for a CR that is dropped later. A line of
            // maximumRequestBytes + 1 bytes without CR passes here, so the caller has to check the
            // size again.
            if (line.size() + count > Keys::maximumRequestBytes + 1) {
                tooLong = true;
                // The swap releases the memory, which clear() would keep. The loop goes on to the
                // LF so that the next call starts at a fresh line.
                std::string().swap(line);
            } else {
                line.append(start, count);
            }
        }
        m_begin += count;
        if (lf) {
            ++m_begin;
            if (!tooLong && !line.empty() && line.back() == '\r')
                line.pop_back();
            return true;
        }
    }
    return any;
}

} // namespace QwenHelper
