#pragma once
// Text helpers of the comment code: white space collapsed and lengths in user-perceived
// characters (grapheme clusters).
#include <QString>
#include <QStringList>
#include <QTextBoundaryFinder>

namespace zv::FeedbackText {

// The text split at every white-space character (line breaks included), empty pieces dropped,
// joined with single spaces.
inline QString collapsedWhitespace(const QString& text)
{
    QString out;
    out.reserve(text.size());
    bool pendingSpace = false;
    for (const QChar c : text) {
        if (c.isSpace()) {
            pendingSpace = !out.isEmpty();
            continue;
        }
        if (pendingSpace)
            out += QLatin1Char(' ');
        pendingSpace = false;
        out += c;
    }
    return out;
}

inline qsizetype characterCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() >= 0)
        ++count;
    return count;
}

// The first `count` user-perceived characters of the text.
inline QString leftCharacters(const QString& text, qsizetype count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype position = 0;
    for (qsizetype n = 0; n < count; ++n) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            return text;
        position = next;
    }
    return text.left(position);
}

} // namespace zv::FeedbackText
