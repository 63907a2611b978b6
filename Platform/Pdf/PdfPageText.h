#pragma once
// A page's text layer as one string, for searches whose match ranges are turned back into boxes:
// the lines joined by line feeds, the words of a line by a space where the layout has one. Every
// UTF-16 unit carries its box in unit coordinates of the displayed crop box (origin top-left, y
// downwards); the spaces and line feeds put in between words and lines carry none.
#include "Platform/Pdf/PdfDocument.h"

#include <QList>
#include <QRectF>
#include <QString>
#include <optional>

namespace zv::pdf {

class PageText {
public:
    PageText() = default;
    explicit PageText(const QList<TextLine>& lines);
    static PageText of(const Page& page) { return PageText(page.textLines()); }

    const QString& string() const { return text_; }
    // True when the page has no text, or only white space.
    bool isBlank() const;

    // The union of the boxes of the units in [from, from + length); none when no unit of the range
    // has a box (a range of inserted spaces, or outside the text).
    std::optional<QRectF> bounds(qsizetype from, qsizetype length) const;

    // The text whose units have their box centre inside `rect`, in text order: the words of a line
    // joined by single spaces, lines by line feeds. Empty when nothing lies there; none when the
    // page has no text at all.
    std::optional<QString> text(const QRectF& rect) const;

private:
    QString text_;
    QList<QRectF> boxes_; // one per unit of text_; null for the inserted separators
};

} // namespace zv::pdf
