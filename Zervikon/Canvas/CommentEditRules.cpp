/*
 * Decides which edits and which closing text the comment editor may take, all measured by one
 * grapheme count. The functions work on the strings passed in and keep no state.
 */
#include "Zervikon/Canvas/CommentEditRules.h"

#include <QTextBoundaryFinder>

namespace zv::CommentEditRules {

int characterCount(const QString& text)
{
    if (text.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

bool acceptsReplacement(const QString& text, int from, int length, const QString& replacement)
{
    if (from < 0 || length < 0 || from + length > text.size())
        return true;
    QString result = text;
    // The finished text is counted, not its parts added up: a combining accent put after a letter
    // joins that letter's cluster, so 200 characters stay 200.
    result.replace(from, length, replacement);
    return characterCount(result) <= maximumCharacters;
}

Finish finishing(const QString& text, const QString& originalText, bool save)
{
    if (!save)
        return {};
    const QString trimmed = text.trimmed();
    // Tested before the comparison with the starting text, so even an unchanged text over the
    // limit keeps the editor open.
    if (const int count = characterCount(trimmed); count > maximumCharacters)
        return {false, std::nullopt, tooLongReason(count)};
    if (trimmed == originalText)
        return {};
    return {true, trimmed, {}};
}

QString tooLongReason(int count)
{
    return QStringLiteral("Een opmerking heeft hoogstens %1 tekens (nu %2). Maak de tekst korter of druk op Esc.")
        .arg(maximumCharacters)
        .arg(count);
}

} // namespace zv::CommentEditRules
