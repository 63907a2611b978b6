/*
 * Scans worksheet markup in one forward pass over the caller's bytes, copying nothing until text
 * is appended to a QString. Markup::next keeps the names of open elements on a stack and returns
 * one tag per call, with offsets that callers use to cut content out of the same bytes. cellText
 * and hasCellText run it over a cell's content and pass each text element to appendText or
 * hasCharacterData. The views in Tag and from attribute point into the caller's buffer, which must
 * outlive them. Broken markup and bad references throw illFormed(), whereas attribute and
 * digitsValue answer with an empty optional.
 */
#include "Zervikon/Spreadsheet/SheetXml_p.h"

#include "Zervikon/Spreadsheet/WorkbookError.h"

#include <cstring>

namespace zv::ExcelSupport::SheetXml {

namespace {

WorkbookError illFormed() { return WorkbookError::invalid(QStringLiteral("Het Excel-bestand bevat ongeldige XML.")); }

bool isXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

qsizetype findByte(QByteArrayView xml, char c, qsizetype from)
{
    if (from >= xml.size())
        return -1;
    const void* hit = std::memchr(xml.data() + from, c, size_t(xml.size() - from));
    return hit ? static_cast<const char*>(hit) - xml.data() : -1;
}

bool startsWithAt(QByteArrayView xml, qsizetype at, QByteArrayView prefix)
{
    return at + prefix.size() <= xml.size() && xml.sliced(at, prefix.size()) == prefix;
}

// After a comment, processing instruction or CDATA section that starts at `at`; -1 when `at`
// starts none of them.
qsizetype afterSpecial(QByteArrayView xml, qsizetype at)
{
    const auto past = [&](QByteArrayView open, QByteArrayView close) -> qsizetype {
        // The search starts behind the opener, so the dashes that open a comment cannot also close
        // it.
        const qsizetype end = xml.indexOf(close, at + open.size());
        if (end < 0)
            throw illFormed();
        return end + close.size();
    };
    if (startsWithAt(xml, at, "<!--"))
        return past("<!--", "-->");
    if (startsWithAt(xml, at, "<![CDATA["))
        return past("<![CDATA[", "]]>");
    if (startsWithAt(xml, at, "<?"))
        return past("<?", "?>");
    // Must come after the comment and CDATA tests, because both of those begin with the same two
    // characters.
    if (startsWithAt(xml, at, "<!"))
        throw illFormed(); // a document type or another declaration
    return -1;
}

// After the markup that starts with the '<' at `at` (a tag, comment, processing instruction or
// CDATA section); a CDATA section's content goes to `cdata`, which is empty for anything else.
qsizetype afterMarkup(QByteArrayView xml, qsizetype at, QByteArrayView& cdata)
{
    cdata = {};
    if (startsWithAt(xml, at, "<![CDATA[")) {
        const qsizetype end = xml.indexOf("]]>", at + 9);
        if (end < 0)
            throw illFormed();
        cdata = xml.sliced(at + 9, end - at - 9);
        return end + 3;
    }
    if (const qsizetype after = afterSpecial(xml, at); after >= 0)
        return after;
    const qsizetype close = findByte(xml, '>', at + 1);
    if (close < 0)
        throw illFormed();
    return close + 1;
}

// Character data with its line ends normalised as an XML reader delivers them.
void appendRun(QByteArrayView run, QString& out)
{
    if (run.isEmpty())
        return;
    if (!run.contains('\r')) {
        out += QString::fromUtf8(run);
        return;
    }
    QByteArray normal = run.toByteArray();
    // Pairs go first: "a\r\nb" becomes "a\nb", while replacing the single '\r' first would leave
    // two line ends.
    normal.replace("\r\n", "\n");
    normal.replace('\r', '\n');
    out += QString::fromUtf8(normal);
}

char32_t referencedCharacter(QByteArrayView name)
{
    if (name == "amp")
        return U'&';
    if (name == "lt")
        return U'<';
    if (name == "gt")
        return U'>';
    if (name == "quot")
        return U'"';
    if (name == "apos")
        return U'\'';
    if (name.size() < 2 || name[0] != '#')
        throw illFormed();
    // Only a lowercase x marks hexadecimal: "#x41" gives 4 * 16 + 1 = 65, the letter A, and "#65"
    // gives the same.
    const bool hex = name[1] == 'x';
    const QByteArrayView digits = name.sliced(hex ? 2 : 1);
    // Eight digits keep the sum within 32 bits (at most FFFFFFFF), so value cannot wrap round into
    // the allowed ranges below.
    if (digits.isEmpty() || digits.size() > 8)
        throw illFormed();
    char32_t value = 0;
    for (const char c : digits) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            throw illFormed();
        value = value * (hex ? 16 : 10) + char32_t(d);
    }
    // The characters XML permits: zero, control characters below 0x20 other than tab, line feed
    // and carriage return, surrogates, FFFE and FFFF are refused even as numeric references.
    const bool allowed = value == 0x9 || value == 0xA || value == 0xD || (value >= 0x20 && value <= 0xD7FF) ||
                         (value >= 0xE000 && value <= 0xFFFD) || (value >= 0x10000 && value <= 0x10FFFF);
    if (!allowed)
        throw illFormed();
    return value;
}

} // namespace

// The view is cut at `to` but not at `from`, so tag offsets stay relative to the start of xml. A
// negative `to` means up to the end; either way to_ equals xml_.size() and bounds the indexes in
// next().
Markup::Markup(QByteArrayView xml, qsizetype from, qsizetype to)
    : xml_(to < 0 ? xml : xml.first(to)), at_(from), to_(to < 0 ? xml.size() : to)
{
}

Markup::Kind Markup::next()
{
    const char* p = xml_.data();
    for (;;) {
        const qsizetype lt = findByte(xml_, '<', at_);
        if (lt < 0) {
            if (!open_.isEmpty())
                throw illFormed();
            at_ = to_;
            return Kind::done;
        }
        if (lt + 1 >= to_)
            throw illFormed();
        if (p[lt + 1] == '!' || p[lt + 1] == '?') {
            at_ = afterSpecial(xml_, lt);
            continue;
        }
        if (p[lt + 1] == '/') {
            qsizetype i = lt + 2;
            while (i < to_ && p[i] != '>' && !isXmlSpace(p[i]))
                ++i;
            const QByteArrayView name = xml_.sliced(lt + 2, i - lt - 2);
            while (i < to_ && isXmlSpace(p[i]))
                ++i;
            // This also refuses an end tag without a name, since an empty name is never pushed
            // onto open_.
            if (i >= to_ || p[i] != '>' || open_.isEmpty() || open_.last() != name)
                throw illFormed();
            open_.removeLast();
            // The name is already off the stack, so the size is the level its start tag had: for a
            // c directly inside an outermost row, both events give 1.
            tag_ = Tag{lt, i + 1, name, {}, false, int(open_.size())};
            at_ = i + 1;
            return Kind::end;
        }
        qsizetype i = lt + 1;
        while (i < to_ && p[i] != '>' && p[i] != '/' && !isXmlSpace(p[i]) && p[i] != '<')
            ++i;
        const QByteArrayView name = xml_.sliced(lt + 1, i - lt - 1);
        if (name.isEmpty())
            throw illFormed();
        const qsizetype attributesFrom = i;
        while (i < to_) {
            const char c = p[i];
            // A quoted value is skipped whole, so a '>' or '/' inside it does not end the tag.
            if (c == '"' || c == '\'') {
                const qsizetype close = findByte(xml_, c, i + 1);
                if (close < 0)
                    throw illFormed();
                i = close + 1;
                continue;
            }
            if (c == '>' || c == '<')
                break;
            ++i;
        }
        if (i >= to_ || p[i] != '>')
            throw illFormed();
        const bool empty = p[i - 1] == '/' && i - 1 >= attributesFrom;
        const qsizetype attributesTo = empty ? i - 1 : i;
        tag_ = Tag{lt, i + 1, name, xml_.sliced(attributesFrom, attributesTo - attributesFrom), empty, int(open_.size())};
        // An empty-element tag has no end tag to take its name off again, so it stays off the
        // stack.
        if (!empty)
            open_.append(name);
        at_ = i + 1;
        return Kind::start;
    }
}

std::optional<QByteArrayView> attribute(QByteArrayView a, QByteArrayView name)
{
    std::optional<QByteArrayView> out;
    // The first attribute of that name wins. One that follows a malformed attribute is not found,
    // because the walk ends there.
    forEachAttribute(a, [&](QByteArrayView n, QByteArrayView value) {
        if (n != name)
            return false;
        out = value;
        return true;
    });
    return out;
}

std::optional<qint64> digitsValue(QByteArrayView text)
{
    // Eighteen digits stay below the qint64 limit of about 9.2e18; nineteen might not.
    if (text.isEmpty() || text.size() > 18)
        return std::nullopt;
    qint64 value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

void appendText(QByteArrayView content, QString& out)
{
    const qsizetype n = content.size();
    // `run` marks the first byte not yet copied and `i` the byte looked at; a reference or markup
    // flushes the stretch between them. Runs break at ASCII bytes only, so no multi-byte UTF-8
    // character is split. After a throw, `out` keeps what was appended so far.
    qsizetype run = 0, i = 0;
    while (i < n) {
        const char c = content[i];
        if (c == '&') {
            appendRun(content.sliced(run, i - run), out);
            const qsizetype semicolon = findByte(content, ';', i + 1);
            // The longest form referencedCharacter accepts, "#x" with eight digits, puts the
            // semicolon 11 bytes after the '&'.
            if (semicolon < 0 || semicolon - i > 12)
                throw illFormed();
            const char32_t ch = referencedCharacter(content.sliced(i + 1, semicolon - i - 1));
            // A decoded carriage return bypasses appendRun and so is not turned into a line feed.
            out += QString::fromUcs4(&ch, 1);
            i = run = semicolon + 1;
        } else if (c == '<') {
            appendRun(content.sliced(run, i - run), out);
            QByteArrayView cdata;
            i = afterMarkup(content, i, cdata);
            // A section's content is not searched for references, so an '&' in it stays as it is.
            appendRun(cdata, out);
            run = i;
        } else {
            ++i;
        }
    }
    appendRun(content.sliced(run), out);
}

namespace {

// Calls `onText(content)` for the content of every v element and every t element of a cell.
template <class OnText> void forEachCellText(QByteArrayView inner, OnText&& onText)
{
    Markup m(inner);
    // The depth of the v or t element being collected, or -1 outside one. Levels start at 0, so no
    // end tag matches -1.
    int textLevel = -1;
    qsizetype from = 0;
    for (Markup::Kind k; (k = m.next()) != Markup::Kind::done;) {
        const Tag& t = m.tag();
        if (k == Markup::Kind::start) {
            // A v or t nested in another is not reported again, as its text is part of the outer
            // content. An empty-element tag is passed over because no end event would follow to
            // reset textLevel.
            if (textLevel < 0 && !t.empty && (t.name == "v" || t.name == "t")) {
                textLevel = t.level;
                from = t.end;
            }
        } else if (t.level == textLevel) {
            // When the callback stops the walk, the markup behind this element goes unchecked.
            if (onText(inner.sliced(from, t.start - from)))
                return;
            textLevel = -1;
        }
    }
}

// Whether content holds character data (a reference always stands for one character).
bool hasCharacterData(QByteArrayView content)
{
    qsizetype i = 0;
    while (i < content.size()) {
        // A plain value such as "42" is settled by its first byte. White space counts too, and a
        // reference is not decoded or checked here.
        if (content[i] != '<')
            return true;
        QByteArrayView cdata;
        i = afterMarkup(content, i, cdata);
        if (!cdata.isEmpty())
            return true;
    }
    return false;
}

} // namespace

QString cellText(QByteArrayView inner)
{
    QString out;
    // Returning false keeps the walk going; the pieces are joined without a separator, so "ab" and
    // "c" give "abc".
    forEachCellText(inner, [&](QByteArrayView content) {
        appendText(content, out);
        return false;
    });
    return out;
}

bool hasCellText(QByteArrayView inner)
{
    bool found = false;
    // The assignment is intended: it records the result and also stops the walk at the first hit.
    forEachCellText(inner, [&](QByteArrayView content) { return found = hasCharacterData(content); });
    return found;
}

QByteArray escapedText(const QString& text)
{
    QByteArray out = text.toUtf8();
    // '&' goes first, otherwise the ampersands added for '<' and '>' would be escaped a second
    // time.
    out.replace("&", "&amp;");
    out.replace("<", "&lt;");
    out.replace(">", "&gt;");
    return out;
}

} // namespace zv::ExcelSupport::SheetXml
