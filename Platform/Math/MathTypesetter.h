#pragma once
// A small typesetter for inline LaTeX math with the Latin Modern Math font: the subset teachers
// write in comments (scripts, fractions, roots, Greek letters, operators and relations, function
// names, \left/\right delimiters, accents, text and spacing commands). Anything outside the subset
// is an error; no TeX engine is involved. The result is a vector outline, so it draws sharply on
// screen, into images and into PDFs.
#include <QList>
#include <QPainterPath>
#include <QSizeF>
#include <QString>
#include <stdexcept>

namespace zv::math {

// A typeset formula: filled outlines in points, y downwards, with the origin at the left end of the
// baseline (each piece, a glyph or a rule, is filled on its own with the non-zero rule); `ascent`
// and `descent` are its extent above and below the baseline.
struct Formula {
    QList<QPainterPath> pieces;
    qreal width = 0;
    qreal ascent = 0;
    qreal descent = 0;
    QSizeF size() const { return {width, ascent + descent}; }
    // Distance from the bottom of the formula's box up to its baseline.
    qreal baseline() const { return descent; }
};

class TypesetError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Whether the math font and its metrics (the font's MATH table) are available.
bool fontAvailable();
// Whether the math font has a symbol for the character.
bool hasSymbol(char32_t c);
// Typesets `latex` in inline (text) style at `pointSize`. Throws TypesetError.
Formula typeset(const QString& latex, qreal pointSize);

// Uses the font file at `path` instead of the installed one ("" for none: no math font).
void setFontFileForTesting(const QString& path);
// Back to the installed font.
void resetFontFileForTesting();

} // namespace zv::math
