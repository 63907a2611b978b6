#pragma once
// The rules of the inline comment editor: a saved comment holds at most 200 characters (as a
// reader counts them), an edit that would pass that is refused, and a text that still ends up too
// long keeps the editor open with the reason instead of being lost.
#include <QString>

#include <optional>

namespace zv::CommentEditRules {

inline constexpr int maximumCharacters = 200;

// User-perceived characters (grapheme clusters).
int characterCount(const QString& text);
// Whether replacing `length` units at `from` by `replacement` keeps the text within the limit.
// A range outside the text is left to the editor.
bool acceptsReplacement(const QString& text, int from, int length, const QString& replacement);

struct Finish {
    bool closes = true;
    std::optional<QString> saved; // the text to hand on; none when nothing changes
    QString reason;               // why the editor stays open
};
// Closing with or without saving: the text trimmed at both ends is saved when it differs from the
// starting text; a text over the limit keeps the editor open.
Finish finishing(const QString& text, const QString& originalText, bool save);
// "Een opmerking heeft hoogstens 200 tekens (nu 231). Maak de tekst korter of druk op Esc."
QString tooLongReason(int count);

} // namespace zv::CommentEditRules
