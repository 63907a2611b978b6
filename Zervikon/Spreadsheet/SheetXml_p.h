#pragma once
// Reading the markup of a worksheet part straight from its UTF-8 bytes: tags with their offsets,
// attributes as written and the character data of text elements. Only the structure is checked
// (tags, quotes, comments, sections and the nesting of elements); everything between tags is
// left to the code that reads it.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QVarLengthArray>

#include <optional>

namespace zv::ExcelSupport::SheetXml {

// A start tag, empty-element tag or end tag: the bytes from '<' to after '>'.
struct Tag {
    qsizetype start = 0;
    qsizetype end = 0;
    QByteArrayView name;
    QByteArrayView attributes; // after the name, before '>' or "/>"; empty for an end tag
    bool empty = false;        // an empty-element tag ("<c r=\"A1\"/>")
    int level = 0;             // the element's depth: 0 for the outermost element
};

// The tags of a span of a part in document order; comments, processing instructions and CDATA
// sections are passed over. Throws WorkbookError::invalid on ill-formed markup (an unterminated
// tag, comment or section, an end tag that closes another element, elements left open) and on a
// document type declaration.
class Markup {
public:
    enum class Kind { start, end, done };
    explicit Markup(QByteArrayView xml, qsizetype from = 0, qsizetype to = -1);
    // An empty-element tag is one start event without an end event.
    Kind next();
    const Tag& tag() const { return tag_; }

private:
    QByteArrayView xml_;
    qsizetype at_ = 0;
    qsizetype to_ = 0;
    Tag tag_;
    QVarLengthArray<QByteArrayView, 16> open_;
};

// Calls `f(name, value)` for every attribute of a tag in order, values exactly as written (no
// entity is decoded), until it returns true; stops at the first attribute that is not well formed.
template <class F> void forEachAttribute(QByteArrayView a, F&& f)
{
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    const qsizetype n = a.size();
    qsizetype i = 0;
    while (i < n) {
        while (i < n && isSpace(a[i]))
            ++i;
        if (i >= n)
            return;
        const qsizetype nameFrom = i;
        while (i < n && a[i] != '=' && !isSpace(a[i]))
            ++i;
        const QByteArrayView name = a.sliced(nameFrom, i - nameFrom);
        while (i < n && isSpace(a[i]))
            ++i;
        if (i >= n || a[i] != '=')
            return;
        ++i;
        while (i < n && isSpace(a[i]))
            ++i;
        if (i >= n || (a[i] != '"' && a[i] != '\''))
            return;
        const char quote = a[i];
        const qsizetype valueFrom = ++i;
        while (i < n && a[i] != quote)
            ++i;
        if (i >= n)
            return;
        if (f(name, a.sliced(valueFrom, i - valueFrom)))
            return;
        ++i;
    }
}
// The value of an attribute exactly as written (no entity is decoded); none when absent.
std::optional<QByteArrayView> attribute(QByteArrayView attributes, QByteArrayView name);
// The decimal value of an attribute made of digits only; none otherwise.
std::optional<qint64> digitsValue(QByteArrayView text);
// The character data of element content: references decoded, CDATA sections kept, comments,
// processing instructions and tags left out. Throws invalid on an unknown reference.
void appendText(QByteArrayView content, QString& out);
// What the reader takes as a cell's text: the character data of its `v` elements and of every
// `t` element inside it, in document order. `inner` is the cell's content.
QString cellText(QByteArrayView inner);
// Whether a cell of this content has any such character data (cheap for plain values).
bool hasCellText(QByteArrayView inner);
// The text escaped for character data: "&", "<" and ">".
QByteArray escapedText(const QString& text);

} // namespace zv::ExcelSupport::SheetXml
