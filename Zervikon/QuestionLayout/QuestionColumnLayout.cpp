/*
 * Looks for two columns by sorting the box centres from left to right and testing the gaps between
 * neighbours as possible cuts. A cut qualifies if its gap is wide and central, both bands are
 * narrow and their heights overlap. The widest qualifying gap wins, and its middle becomes the
 * split.
 */
#include "Zervikon/QuestionLayout/QuestionColumnLayout.h"

#include <algorithm>
#include <cmath>

namespace zv::QuestionColumnLayout {

namespace {

// Wide gap with its middle in the central half, each band narrow, the bands side by side.
constexpr double minimumGap = 0.18;
constexpr double lowestMiddle = 0.25;
constexpr double highestMiddle = 0.75;
constexpr double widestBand = 0.19;
constexpr double minimumOverlap = 0.05;

bool inUnit(double v) { return std::isfinite(v) && v >= 0 && v <= 1; }

} // namespace

std::optional<double> split(const QList<QRectF>& boxes)
{
    QList<QPointF> centres;
    centres.reserve(boxes.size());
    for (const QRectF& box : boxes) {
        const QPointF c = box.center();
        if (inUnit(c.x()) && inUnit(c.y()))
            centres.append(c);
    }
    std::stable_sort(centres.begin(), centres.end(), [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); });
    const qsizetype n = centres.size();
    if (n < 4)
        return std::nullopt;

    auto verticalRange = [&](qsizetype from, qsizetype to) {
        double low = centres[from].y(), high = low;
        for (qsizetype k = from + 1; k < to; ++k) {
            low = std::min(low, centres[k].y());
            high = std::max(high, centres[k].y());
        }
        return std::pair{low, high};
    };

    std::optional<double> result;
    double acceptedGap = 0;
    // The bounds leave at least two centres on each side. Centres at x 0.10, 0.12, 0.60 and 0.62
    // allow only i = 2, with gap 0.48 and middle 0.36.
    for (qsizetype i = 2; i <= n - 2; ++i) {
        const double gap = centres[i].x() - centres[i - 1].x();
        const double middle = (centres[i].x() + centres[i - 1].x()) / 2;
        if (!(gap >= minimumGap && middle >= lowestMiddle && middle <= highestMiddle))
            continue;
        // The strict comparison keeps the left one of two equal gaps.
        if (result && !(gap > acceptedGap))
            continue;
        if (centres[i - 1].x() - centres[0].x() > widestBand || centres[n - 1].x() - centres[i].x() > widestBand)
            continue;
        const auto [leftLow, leftHigh] = verticalRange(0, i);
        const auto [rightLow, rightHigh] = verticalRange(i, n);
        // Bands that stand one above the other give a negative overlap and are turned down.
        if (std::min(leftHigh, rightHigh) - std::max(leftLow, rightLow) < minimumOverlap)
            continue;
        result = middle;
        acceptedGap = gap;
    }
    return result;
}

} // namespace zv::QuestionColumnLayout
