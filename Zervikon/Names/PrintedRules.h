#pragma once
// The printed horizontal rules of a scanned form: the lines pupils write on. Found column by column
// so that a skewed scan, and handwriting that crosses a line, still give one rule.
#include <QImage>
#include <QList>
#include <QRect>

namespace zv::PrintedRules {

// One rule: the columns it spans, and in each column the rows of its stroke.
struct Rule {
    int left = 0, right = 0; // pixels, right exclusive
    struct Stretch {
        int left, right, top, bottom; // bottom exclusive
    };
    QList<Stretch> stretches;
    int length() const { return right - left; }
    // The stroke's middle row, over its whole length.
    double centreY() const;
};

// The rules of an 8-bit grey image at least `minimumLength` pixels long, top to bottom.
QList<Rule> horizontalRules(const QImage& grey, int minimumLength);

// The image without the strokes of its rules (and the pixel rows just around them), in white.
QImage withoutRules(const QImage& grey, const QList<Rule>& rules);

} // namespace zv::PrintedRules
