#pragma once
// The score column of a scanned exam page: the strip left of the vertical margin line printed on
// the exam paper. Positions are fractions of the page width.
#include <QImage>

#include <optional>

namespace zv::ScoreMargin {

inline constexpr double fallbackLineX = 0.17;

// The x of the page's vertical margin line, found in a 640 × 905 grey copy of the whole page
// image; fallbackLineX when no line is strong enough or the image cannot be read.
double lineX(const QImage& pageImage);

// The centre of the score column: half the line's x when it lies in 0.1 … 0.26, else half the
// fallback.
double centerX(std::optional<double> lineX);

} // namespace zv::ScoreMargin
