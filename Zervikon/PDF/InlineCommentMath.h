#pragma once
// Comment text with inline formulas: each formula between \( \) or $ $ delimiters that lies in the
// safe subset is typeset (Latin Modern Math) and drawn in place on the text's baseline, scaled down
// to fit the comment's width. Without the math font, and for formulas outside the subset, the text
// stays exactly as written. Comment text is never handed to a TeX engine.
#include "Platform/Math/MathTypesetter.h"
#include "Zervikon/PDF/CorrectionText.h"

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <memory>

class QPainter;

namespace zv {

// One typeset formula as an inline character.
class InlineMathCell {
public:
    InlineMathCell(math::Formula formula, qreal scale, QColor ink);

    QSizeF size;         // points
    qreal baseline = 0;  // from the bottom of the cell up to the text baseline

    // Draws the formula into the cell rectangle (y downwards).
    void draw(QPainter& painter, const QRectF& rect) const;
    qreal scale() const { return scale_; }
    const math::Formula& formula() const { return formula_; }

private:
    math::Formula formula_;
    qreal scale_ = 1;
    qreal lift_ = 0;
    QColor ink_;
};

namespace InlineCommentMath {

// The comment text in the font, ink and paragraph style, with its formulas typeset. Never fails.
CorrectionText attributedText(const QString& text, const QFont& font, const QColor& ink,
                              const ParagraphStyle& paragraphStyle, qreal maximumWidth);

// Whether the math font is installed (found once per process).
bool hasMathFont();

// The formula as an inline cell, or none when it is empty, longer than 240 UTF-16 units, outside
// the safe subset or does not typeset. Results are cached (256 entries).
std::shared_ptr<const InlineMathCell> formulaAttachment(const QString& formula, const QFont& font, const QColor& ink,
                                                        qreal maximumWidth);

} // namespace InlineCommentMath
} // namespace zv
