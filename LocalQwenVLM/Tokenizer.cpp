/*
 * Turns text into token ids and back with byte-level BPE, using tables built from a JSON
 * description. Loading checks that description against what the code implements, throws LoadError
 * on a mismatch, then fills the tables that the const methods read. Encoding cuts out added tokens
 * by plain byte comparison, normalizes the text between them to NFC, splits it into pieces with a
 * hand-written matcher, and merges the bytes of each piece by rank. Decoding joins the stored
 * bytes of the ids and repairs the result as UTF-8.
 */
#include "LocalQwenVLM/Tokenizer.h"

#include "LocalQwenVLM/ModelConfig.h"

#include <QChar>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <algorithm>
#include <queue>

namespace LocalQwen {

namespace {

// Not run as a regex: fromJson compares it literally with the pattern in the file, and matchAt
// implements it by hand. A change here needs the same change there.
const char kQwenSplit[] =
    "(?i:'s|'t|'re|'ve|'m|'ll|'d)|[^\\r\\n\\p{L}\\p{N}]?\\p{L}+|\\p{N}| ?[^\\s\\p{L}\\p{N}]+[\\r\\n]*|\\s*[\\r\\n]+|\\s+(?!\\S)|\\s+";

bool isLetter(char32_t c)
{
    // Setting bit 0x20 lowers A-Z, and the neighbours stay out: '@' (0x40) becomes 0x60, just
    // below 'a', and '[' (0x5b) becomes 0x7b, just above 'z'.
    if (c < 0x80)
        return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
    // These five categories together are \p{L}. Combining marks are not among them, so a mark left
    // over after NFC counts as isOther.
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
        return true;
    default:
        return false;
    }
}

bool isNumber(char32_t c)
{
    if (c < 0x80)
        return c >= '0' && c <= '9';
    // \p{N} is wider than the decimal digits: superscript two and the Roman numeral characters
    // count too.
    switch (QChar::category(c)) {
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

// Unicode White_Space.
bool isSpace(char32_t c)
{
    return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680
        || (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f || c == 0x3000;
}

bool isNewline(char32_t c) { return c == '\r' || c == '\n'; }
bool isOther(char32_t c) { return !isSpace(c) && !isLetter(c) && !isNumber(c); }

char32_t foldAscii(char32_t c)
{
    if (c >= 'A' && c <= 'Z')
        return c + 32;
    if (c == 0x17f) // long s folds to s
        return 's';
    if (c == 0x212a) // Kelvin sign folds to k
        return 'k';
    return c;
}

// Length of the match at i, trying the pattern's alternatives in order.
std::size_t matchAt(const std::u32string& s, std::size_t i)
{
    // Needs i < s.size(), since s[i] is read at once. The result is at least 1, which is what lets
    // the callers' loops advance.
    const std::size_t n = s.size();
    const char32_t c = s[i];
    // Contractions come first and need no word end, so "'tis" splits into "'t" and "is". The
    // suffix is folded because this part of the pattern ignores case.
    if (c == '\'' && i + 1 < n) {
        const char32_t a = foldAscii(s[i + 1]);
        if (a == 's' || a == 't' || a == 'm' || a == 'd')
            return 2;
        if (i + 2 < n) {
            const char32_t b = foldAscii(s[i + 2]);
            if ((a == 'r' && b == 'e') || (a == 'v' && b == 'e') || (a == 'l' && b == 'l'))
                return 3;
        }
    }
    {
        // One leading character that is no letter, number or line break may join the word, so "
        // world" is a single piece of 6. j is where the letters must start; it stays at i when
        // there is no such prefix.
        std::size_t j = i;
        if (!isNewline(c) && !isLetter(c) && !isNumber(c) && i + 1 < n && isLetter(s[i + 1]))
            j = i + 1;
        if (isLetter(s[j])) {
            std::size_t k = j;
            while (k < n && isLetter(s[k]))
                ++k;
            return k - i;
        }
    }
    // The pattern has \p{N} without a repeat, so "2024" gives four pieces.
    if (isNumber(c))
        return 1;
    {
        // A single space may lead a run of other characters, and line breaks right after the run
        // belong to it: " !!\n\n" matches 5. If a space is not followed by such a character, j
        // stays on the space and the test below fails.
        std::size_t j = (c == ' ' && i + 1 < n && isOther(s[i + 1])) ? i + 1 : i;
        if (isOther(s[j])) {
            std::size_t k = j;
            while (k < n && isOther(s[k]))
                ++k;
            while (k < n && isNewline(s[k]))
                ++k;
            return k - i;
        }
    }
    // c is white space from here on.
    std::size_t k = i;
    while (k < n && isSpace(s[k]))
        ++k;
    // Does the work of \s*[\r\n]+ with its backtracking: the match ends after the last line break
    // in the run. For two spaces, "\n", two spaces and "x", k - i is 5 and the result is 3.
    for (std::size_t m = k; m > i; --m)
        if (isNewline(s[m - 1]))
            return m - i;
    // At the end of the text \s+(?!\S) takes the whole run; a single white space before a visible
    // character falls to the final \s+.
    if (k == n || k - i == 1)
        return k - i;
    // The lookahead gives back the last white space so that it can lead the next piece: three
    // spaces and "a" yield two spaces, then " a".
    return k - 1 - i;
}

// The byte-level alphabet: printable bytes stand for themselves, the rest map to U+0100 onwards.
std::u32string byteAlphabet()
{
    std::u32string map(256, 0);
    int next = 0;
    for (int b = 0; b < 256; ++b) {
        // Byte 173, the soft hyphen, is left out of the printable ones. The others are numbered in
        // byte order, so newline (10) becomes U+010A and space (32) becomes U+0120. All 256
        // results differ, which lets fromJson invert the map.
        const bool printable = (b >= 33 && b <= 126) || (b >= 161 && b <= 172) || (b >= 174);
        map[b] = printable ? char32_t(b) : char32_t(256 + next++);
    }
    return map;
}

// Continuation bytes are not checked; the caller passes UTF-8 made by QString::toStdString.
std::u32string toCodePoints(std::string_view utf8)
{
    std::u32string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const unsigned char b = utf8[i];
        char32_t c;
        int len;
        if (b < 0x80) { c = b; len = 1; }
        else if ((b >> 5) == 6) { c = b & 0x1f; len = 2; }
        else if ((b >> 4) == 14) { c = b & 0x0f; len = 3; }
        else { c = b & 0x07; len = 4; }
        // A sequence cut off by the end gives U+FFFD and stops the loop before it reads past the
        // view. That character is outside the byte alphabet, so fromJson would refuse the entry.
        if (i + len > utf8.size()) { out += 0xfffd; break; }
        for (int k = 1; k < len; ++k)
            c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3f);
        out += c;
        i += len;
    }
    return out;
}

bool isByteLevel(const QJsonObject& o)
{
    return o.value(QLatin1String("type")).toString() == QLatin1String("ByteLevel")
        && !o.value(QLatin1String("add_prefix_space")).toBool(false);
}

} // namespace

void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        // For example U+0120 becomes 0xc4 0xa0: the upper bits give 4 and the low six bits give
        // 0x20.
        out += char(0xc0 | (c >> 6));
        out += char(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
        out += char(0xe0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3f));
        out += char(0x80 | (c & 0x3f));
    } else {
        out += char(0xf0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3f));
        out += char(0x80 | ((c >> 6) & 0x3f));
        out += char(0x80 | (c & 0x3f));
    }
}

// Text that is already valid is neither copied nor changed. `copied` marks the end of what has
// been dealt with; good bytes from there on are moved to `out` in one go when an invalid sequence
// turns up.
bool repairUtf8(std::string& text)
{
    auto cont = [&](std::size_t i) { return i < text.size() && (static_cast<unsigned char>(text[i]) & 0xc0) == 0x80; };
    // Fast check first.
    std::size_t i = 0;
    bool valid = true;
    std::string out;
    std::size_t copied = 0;
    while (i < text.size()) {
        const unsigned char b = text[i];
        // The low byte is the number of bytes to step over; the flag 0x100 marks them as invalid,
        // to be replaced by one U+FFFD.
        std::size_t len = 0;
        if (b < 0x80) {
            ++i;
            continue;
        }
        // Length of the longest valid prefix of a sequence starting here (0: b itself is invalid).
        auto byteAt = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
        // 0xc0 and 0xc1 could only start overlong forms, so they end in the last branch together
        // with stray continuation bytes.
        if (b >= 0xc2 && b <= 0xdf) {
            len = cont(i + 1) ? 2 : 0;
            if (!len) len = 1 | 0x100; // one byte consumed, invalid
        } else if (b >= 0xe0 && b <= 0xef) {
            // The second byte has a narrower range after two lead bytes: 0xe0 needs at least 0xa0
            // to rule out overlong forms, and 0xed at most 0x9f to rule out surrogates. In e2 82
            // 41 the first two bytes become one U+FFFD and the 'A' is kept.
            const unsigned char lo = b == 0xe0 ? 0xa0 : 0x80, hi = b == 0xed ? 0x9f : 0xbf;
            if (i + 1 < text.size() && byteAt(i + 1) >= lo && byteAt(i + 1) <= hi)
                len = cont(i + 2) ? 3 : (2 | 0x100);
            else
                len = 1 | 0x100;
        } else if (b >= 0xf0 && b <= 0xf4) {
            // 0xf0 needs at least 0x90 to rule out overlong forms, and 0xf4 at most 0x8f to stay
            // within U+10FFFF.
            const unsigned char lo = b == 0xf0 ? 0x90 : 0x80, hi = b == 0xf4 ? 0x8f : 0xbf;
            if (i + 1 < text.size() && byteAt(i + 1) >= lo && byteAt(i + 1) <= hi)
                len = cont(i + 2) ? (cont(i + 3) ? 4 : (3 | 0x100)) : (2 | 0x100);
            else
                len = 1 | 0x100;
        } else {
            len = 1 | 0x100;
        }
        if (len & 0x100) {
            valid = false;
            out.append(text, copied, i - copied);
            out += "\xef\xbf\xbd";
            i += len & 0xff;
            copied = i;
        } else {
            i += len;
        }
    }
    if (!valid) {
        // The good tail after the last replacement; `copied` may equal the size here, which
        // appends nothing.
        out.append(text, copied, std::string::npos);
        text.swap(out);
    }
    return valid;
}

Tokenizer Tokenizer::loadFolder(const std::string& folder)
{
    const QJsonObject config = readJsonObject(folder + "/tokenizer_config.json", "tokenizer_config.json");
    // A missing tokenizer_class reads as an empty string, which fromJson rejects.
    const QString cls = config.value(QLatin1String("tokenizer_class")).toString();
    return fromJson(ModelFile(folder + "/tokenizer.json", "tokenizer.json", kTokenizerFileLimit).readAll(),
                    cls.toStdString());
}

Tokenizer Tokenizer::fromJson(const QByteArray& json, const std::string& tokenizerClass)
{
    if (tokenizerClass != "Qwen2Tokenizer" && tokenizerClass != "Qwen2TokenizerFast")
        throw LoadError("unknown tokenizer class '" + tokenizerClass + "'");
    QJsonParseError error {};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw LoadError("tokenizer.json is not a JSON object");
    const QJsonObject root = doc.object();
    const QJsonObject model = root.value(QLatin1String("model")).toObject();
    // These options would change how symbols are spelled or merged, and encodePiece has no
    // handling for them. Absent options count as off, but an absent type is refused.
    if (model.value(QLatin1String("type")).toString() != QLatin1String("BPE")
        || model.value(QLatin1String("byte_fallback")).toBool(false)
        || !model.value(QLatin1String("continuing_subword_prefix")).toString().isEmpty()
        || !model.value(QLatin1String("end_of_word_suffix")).toString().isEmpty()
        || model.value(QLatin1String("ignore_merges")).toBool(false))
        throw LoadError("tokenizer.json: unknown tokenizer model");
    // encodeOrdinary applies NFC unconditionally, so no other normalizer can be accepted.
    if (root.value(QLatin1String("normalizer")).toObject().value(QLatin1String("type")).toString() != QLatin1String("NFC"))
        throw LoadError("tokenizer.json: unknown normalizer");
    const QJsonObject pre = root.value(QLatin1String("pre_tokenizer")).toObject();
    const QJsonArray steps = pre.value(QLatin1String("pretokenizers")).toArray();
    const QJsonObject split = steps.at(0).toObject();
    // use_regex defaults to true here, so the file has to switch it off explicitly; otherwise the
    // byte-level step would split the text a second time.
    if (pre.value(QLatin1String("type")).toString() != QLatin1String("Sequence") || steps.size() != 2
        || split.value(QLatin1String("type")).toString() != QLatin1String("Split")
        || split.value(QLatin1String("pattern")).toObject().value(QLatin1String("Regex")).toString() != QLatin1String(kQwenSplit)
        || split.value(QLatin1String("behavior")).toString() != QLatin1String("Isolated")
        || split.value(QLatin1String("invert")).toBool(false) || !isByteLevel(steps.at(1).toObject())
        || steps.at(1).toObject().value(QLatin1String("use_regex")).toBool(true))
        throw LoadError("tokenizer.json: unknown pre-tokenizer");
    if (!isByteLevel(root.value(QLatin1String("decoder")).toObject()))
        throw LoadError("tokenizer.json: unknown decoder");

    Tokenizer t;
    const std::u32string alphabet = byteAlphabet();
    std::unordered_map<char32_t, unsigned char> byteOf;
    for (int b = 0; b < 256; ++b)
        byteOf[alphabet[b]] = static_cast<unsigned char>(b);

    const QJsonObject vocab = model.value(QLatin1String("vocab")).toObject();
    int maxId = -1;
    // The highest id is needed before the table can be sized, and added tokens may lie above the
    // vocabulary.
    for (auto it = vocab.begin(); it != vocab.end(); ++it)
        maxId = std::max(maxId, it.value().toInt(-1));
    const QJsonArray added = root.value(QLatin1String("added_tokens")).toArray();
    for (const QJsonValue& a : added)
        maxId = std::max(maxId, a.toObject().value(QLatin1String("id")).toInt(-1));
    // The upper bound keeps a corrupt id from causing a huge allocation.
    if (maxId < 0 || maxId > 10'000'000)
        throw LoadError("tokenizer.json: bad vocabulary");
    // Ids that nothing fills keep an empty string and decode to nothing.
    t.m_tokenBytes.assign(std::size_t(maxId) + 1, std::string());
    t.m_vocab.reserve(std::size_t(vocab.size()) * 2);
    for (auto it = vocab.begin(); it != vocab.end(); ++it) {
        const int id = it.value().toInt(-1);
        if (id < 0)
            throw LoadError("tokenizer.json: bad vocabulary id");
        const std::string text = it.key().toStdString();
        std::string bytes;
        // The key is spelled in the byte alphabet, so U+0120 followed by "a" is stored as the
        // bytes 0x20 0x61. m_vocab keeps the spelled form, because the merges are written in it
        // too.
        for (char32_t c : toCodePoints(text)) {
            const auto b = byteOf.find(c);
            if (b == byteOf.end())
                throw LoadError("tokenizer.json: vocabulary entry outside the byte alphabet");
            bytes += char(b->second);
        }
        t.m_tokenBytes[std::size_t(id)] = std::move(bytes);
        t.m_vocab.emplace(text, id);
    }
    // Each byte needs a token of its own, since encodePiece starts from single bytes and has no
    // unknown token to fall back on.
    for (int b = 0; b < 256; ++b) {
        std::string s;
        appendUtf8(s, alphabet[b]);
        const auto it = t.m_vocab.find(s);
        if (it == t.m_vocab.end())
            throw LoadError("tokenizer.json: a byte has no token");
        t.m_byteIds[b] = it->second;
    }
    const QJsonArray merges = model.value(QLatin1String("merges")).toArray();
    t.m_merges.reserve(std::size_t(merges.size()) * 2);
    // A merge's rank is its place in the list; a lower rank is applied earlier.
    int rank = 0;
    for (const QJsonValue& m : merges) {
        QString left, right;
        if (m.isArray()) {
            left = m.toArray().at(0).toString();
            right = m.toArray().at(1).toString();
        } else {
            const QString s = m.toString();
            // Merges come either as pairs or as "left right" strings. Searching from index 1 keeps
            // the left part from being empty.
            const qsizetype space = s.indexOf(QLatin1Char(' '), 1);
            if (space < 0)
                throw LoadError("tokenizer.json: bad merge");
            left = s.left(space);
            right = s.mid(space + 1);
        }
        const std::string l = left.toStdString(), r = right.toStdString();
        const auto li = t.m_vocab.find(l), ri = t.m_vocab.find(r), mi = t.m_vocab.find(l + r);
        if (li == t.m_vocab.end() || ri == t.m_vocab.end() || mi == t.m_vocab.end())
            throw LoadError("tokenizer.json: merge of unknown tokens");
        // Left id in the upper 32 bits, right id in the lower: 5 and 7 give 0x0000000500000007.
        // encodePiece must pack its keys the same way. For a repeated pair, emplace keeps the
        // first rank.
        const std::uint64_t key = (std::uint64_t(std::uint32_t(li->second)) << 32) | std::uint32_t(ri->second);
        t.m_merges.emplace(key, Merge {rank++, mi->second});
    }
    for (const QJsonValue& v : added) {
        const QJsonObject a = v.toObject();
        const int id = a.value(QLatin1String("id")).toInt(-1);
        const std::string content = a.value(QLatin1String("content")).toString().toStdString();
        // encode matches added tokens byte for byte in the raw text, so flags that involve
        // surrounding space, word limits or normalized text cannot be honoured. Empty content
        // would match everywhere without moving encode forward.
        if (id < 0 || content.empty() || a.value(QLatin1String("lstrip")).toBool(false)
            || a.value(QLatin1String("rstrip")).toBool(false) || a.value(QLatin1String("single_word")).toBool(false)
            || a.value(QLatin1String("normalized")).toBool(false))
            throw LoadError("tokenizer.json: unsupported added token");
        t.m_tokenBytes[std::size_t(id)] = content;
        t.m_added.push_back({content, id});
    }
    // encode takes the first hit, so a token that is a prefix of a longer one must come after it.
    std::stable_sort(t.m_added.begin(), t.m_added.end(),
                     [](const Added& a, const Added& b) { return a.content.size() > b.content.size(); });
    return t;
}

// Added tokens win over the vocabulary. An ordinary token has to be given in the byte alphabet,
// with U+0120 in place of a space.
std::optional<int> Tokenizer::tokenId(std::string_view token) const
{
    for (const Added& a : m_added)
        if (a.content == token)
            return a.id;
    const auto it = m_vocab.find(std::string(token));
    if (it == m_vocab.end())
        return std::nullopt;
    return it->second;
}

std::vector<std::u32string> Tokenizer::preTokenize(const std::u32string& text)
{
    std::vector<std::u32string> pieces;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t len = matchAt(text, i);
        pieces.push_back(text.substr(i, len));
        i += len;
    }
    return pieces;
}

std::vector<int> Tokenizer::encode(std::string_view utf8) const
{
    std::vector<int> out;
    // `start` is where the ordinary text not yet encoded begins. With an added token "<T>", the
    // text "a<T>b" hits at i = 1, flushes "a", pushes the id and sets start to 4, leaving "b" for
    // the last call.
    std::size_t start = 0, i = 0;
    while (i < utf8.size()) {
        const Added* hit = nullptr;
        for (const Added& a : m_added) {
            if (utf8.compare(i, a.content.size(), a.content) == 0) {
                hit = &a;
                break;
            }
        }
        if (!hit) {
            ++i;
            continue;
        }
        encodeOrdinary(utf8.substr(start, i - start), out);
        out.push_back(hit->id);
        i += hit->content.size();
        start = i;
    }
    encodeOrdinary(utf8.substr(start), out);
    return out;
}

void Tokenizer::encodeOrdinary(std::string_view text, std::vector<int>& out) const
{
    if (text.empty())
        return;
    // NFC leaves ASCII unchanged, so plain text skips the conversion through QString.
    const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    std::u32string cps;
    if (ascii) {
        cps.assign(text.begin(), text.end());
    } else {
        const QString nfc = QString::fromUtf8(text.data(), qsizetype(text.size())).normalized(QString::NormalizationForm_C);
        const QList<uint> ucs4 = nfc.toUcs4();
        cps.assign(ucs4.begin(), ucs4.end());
    }
    std::size_t i = 0;
    std::string bytes;
    while (i < cps.size()) {
        const std::size_t len = matchAt(cps, i);
        bytes.clear();
        for (std::size_t k = i; k < i + len; ++k)
            appendUtf8(bytes, cps[k]);
        encodePiece(bytes, out);
        i += len;
    }
}

// Needs at least one byte, because the final walk reads id[0]; the pieces from encodeOrdinary meet
// this.
void Tokenizer::encodePiece(std::string_view bytes, std::vector<int>& out) const
{
    const std::size_t n = bytes.size();
    if (n == 1) {
        out.push_back(m_byteIds[static_cast<unsigned char>(bytes[0])]);
        return;
    }
    // A doubly linked list of symbols and a queue of candidate merges (lowest rank, then leftmost).
    std::vector<int> id(n), prev(n), next(n);
    for (std::size_t k = 0; k < n; ++k) {
        id[k] = m_byteIds[static_cast<unsigned char>(bytes[k])];
        prev[k] = int(k) - 1;
        next[k] = k + 1 < n ? int(k + 1) : -1;
    }
    // Entries stay queued when their symbols change, so each one records the two ids it was made
    // for.
    struct Candidate {
        int rank, pos, left, right;
        bool operator>(const Candidate& o) const { return rank != o.rank ? rank > o.rank : pos > o.pos; }
    };
    std::priority_queue<Candidate, std::vector<Candidate>, std::greater<>> queue;
    auto consider = [&](int pos) {
        if (pos < 0 || next[pos] < 0)
            return;
        const std::uint64_t key = (std::uint64_t(std::uint32_t(id[pos])) << 32) | std::uint32_t(id[next[pos]]);
        const auto it = m_merges.find(key);
        if (it != m_merges.end())
            queue.push({it->second.rank, pos, id[pos], id[next[pos]]});
    };
    for (std::size_t k = 0; k + 1 < n; ++k)
        consider(int(k));
    while (!queue.empty()) {
        const Candidate c = queue.top();
        queue.pop();
        const int right = next[c.pos];
        // With a merge for (a, a), "aaa" queues positions 0 and 1. Merging at 0 sets id[1] to -1,
        // so the entry for 1 is dropped here.
        if (id[c.pos] < 0 || right < 0 || id[c.pos] != c.left || id[right] != c.right)
            continue; // stale
        // The left symbol takes the merged id and the right one is unlinked, so position 0 stays
        // the head of the list.
        id[c.pos] = m_merges.at((std::uint64_t(std::uint32_t(c.left)) << 32) | std::uint32_t(c.right)).id;
        id[right] = -1;
        next[c.pos] = next[right];
        if (next[right] >= 0)
            prev[next[right]] = c.pos;
        // The new symbol can form a pair on either side, and no other pairs have changed.
        consider(prev[c.pos]);
        consider(c.pos);
    }
    for (int k = 0; k >= 0; k = next[k])
        out.push_back(id[k]);
}

std::string Tokenizer::decode(const std::vector<int>& ids) const
{
    std::string out;
    for (int id : ids)
        if (id >= 0 && std::size_t(id) < m_tokenBytes.size())
            out += m_tokenBytes[std::size_t(id)];
    // Repair has to wait until all bytes are joined, since one character may be spread over
    // several tokens.
    repairUtf8(out);
    return out;
}

} // namespace LocalQwen
