#pragma once
// Names (of files, users, computers) as they are shown in a sentence of the app's own: anyone can
// give a file its name, so what is shown keeps nothing that hides, reorders or breaks the text
// around it.
#include <QString>

namespace zv::text {

// Whether `c` is dropped from a shown name: controls (line breaks and tabs among them), format
// characters (direction marks, embeddings, overrides and isolates, zero-width spaces and joiners,
// soft hyphens, tags), line and paragraph separators, lone surrogates, and every other code point
// that Unicode marks as default-ignorable (fillers, variation selectors, the combining grapheme
// joiner, Khmer inherent vowels, Mongolian selectors, shorthand format controls, reserved ones):
// none of them draws anything of its own, so "al\u034Fice" would read as "alice".
bool isHiddenInName(char32_t c);

// `name` fit for one line of a sentence: without the characters above. The braille blank (U+2800),
// a symbol that draws an empty cell, shows as the space it looks like.
QString shownName(const QString& name);
// The shown name of the file at `path` (its name with the extension).
QString shownFileName(const QString& path);
// A whole sentence or message that holds names, cleaned like a name but keeping its line breaks
// ("\n"), which the app's own texts use.
QString shownText(const QString& text);

} // namespace zv::text
