/*
 * Flattens a text layer into one string and a parallel list of boxes, so an offset found in the
 * string also indexes its box. The constructor fills both in step; bounds() turns offsets into a
 * rectangle, and text() turns a rectangle back into characters. Both pass over units whose box is
 * null.
 */
#include "Platform/Pdf/PdfPageText.h"

#include <QStringList>

namespace zv::pdf {

PageText::PageText(const QList<TextLine>& lines)
{
    for (qsizetype l = 0; l < lines.size(); ++l) {
        if (l > 0) {
            text_ += u'\n';
            boxes_.append(QRectF());
        }
        const QList<TextWord>& words = lines[l].words;
        for (qsizetype w = 0; w < words.size(); ++w) {
            const TextWord& word = words[w];
            text_ += word.text;
            for (qsizetype i = 0; i < word.text.size(); ++i) {
                // A unit without its own box (beyond what the layout reported) takes the word's.
                const QRectF box = i < word.characterBounds.size() ? word.characterBounds[i] : word.bounds;
                boxes_.append(box);
            }
            if (w + 1 < words.size() && word.hasSpaceAfter) {
                text_ += u' ';
                boxes_.append(QRectF());
            }
        }
    }
}

bool PageText::isBlank() const
{
    return text_.trimmed().isEmpty();
}

std::optional<QRectF> PageText::bounds(qsizetype from, qsizetype length) const
{
    const qsizetype begin = std::max<qsizetype>(from, 0);
    // Uses the unclamped `from`, so a negative start shortens the range: from -2 with length 5
    // covers units 0 to 2.
    const qsizetype end = std::min<qsizetype>(from + std::max<qsizetype>(length, 0), boxes_.size());
    std::optional<QRectF> united;
    for (qsizetype i = begin; i < end; ++i) {
        const QRectF& box = boxes_[i];
        if (box.isNull())
            continue;
        united = united ? united->united(box) : box;
    }
    return united;
}

std::optional<QString> PageText::text(const QRectF& rect) const
{
    if (text_.isEmpty())
        return std::nullopt;
    QStringList lines;
    QString line;
    bool gap = false; // something left out since the last unit taken on this line
    for (qsizetype i = 0; i < text_.size(); ++i) {
        const QRectF& box = boxes_[i];
        if (box.isNull() && text_[i] == u'\n') {
            if (!line.isEmpty())
                lines.append(line);
            line.clear();
            gap = false;
            continue;
        }
        // A null box has its centre at (0, 0), which a rectangle touching the page's top-left
        // corner would contain, hence the separate test.
        if (box.isNull() || !rect.contains(box.center())) {
            // Stays false until the line has text, so no line starts with a space; taking only "a"
            // and "d" of "ab cd" gives "a d".
            gap = !line.isEmpty();
            continue;
        }
        if (gap)
            line += u' ';
        gap = false;
        line += text_[i];
    }
    if (!line.isEmpty())
        lines.append(line);
    return lines.join(u'\n');
}

} // namespace zv::pdf
