/*
 * Finds the margin line by reducing the page to a fixed grey bitmap, measuring per horizontal band
 * how often each column shows a thin dark stroke, and scoring candidate columns by their weaker
 * bands. lineX returns the median column of the best candidate as a fraction of the width, and
 * centerX turns such a fraction into the middle of the score column. The constants are in bitmap
 * pixels, so they change together with the bitmap size.
 */
#include "Zervikon/PDF/ScoreMargin.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace zv::ScoreMargin {

namespace {

constexpr int bitmapWidth = 640;
constexpr int bitmapHeight = 905;
// The evidence columns must cover the candidates widened by the window: 75 - 5 = 70 and 150 + 5 =
// 155. A wider window or candidate range alone would make lineX index outside its evidence table.
constexpr int firstEvidenceColumn = 70;
constexpr int lastEvidenceColumn = 155;
// Bands are tenths of the height. Bands 2 to 8 cover rows 181 to 813, leaving out the top two
// tenths and the bottom tenth.
constexpr int firstBand = 2;
constexpr int bandCount = 7;
constexpr int firstCandidate = 75;
constexpr int lastCandidate = 150;
constexpr int window = 5;
constexpr int neighbourDistance = 4;
constexpr int darkLimit = 239;
constexpr int contrast = 12;
// Taken off per unit of distance from fallbackLineX. Column 140 lies at 0.21875, so it loses 0.7 ×
// 0.04875 ≈ 0.034 and needs a mean evidence above about 0.584.
constexpr double distancePenalty = 0.7;
constexpr double minimumScore = 0.55;

// A grey image reduced to `width` × `height` by the mean of the pixels each output pixel covers
// (QImage's smooth scaling would first make a four-byte copy of the whole page).
QImage reducedGrey(const QImage& grey, int width, int height)
{
    QImage out(width, height, QImage::Format_Grayscale8);
    if (out.isNull())
        return {};
    const double sx = double(grey.width()) / width, sy = double(grey.height()) / height;
    // The columns each output column covers and their shares, the same on every row.
    std::vector<int> firstColumn(static_cast<size_t>(width)), columnCount(static_cast<size_t>(width));
    std::vector<double> shares;
    for (int x = 0; x < width; ++x) {
        const double left = x * sx, right = (x + 1) * sx;
        firstColumn[size_t(x)] = int(left);
        // At a width of 1600, sx is 2.5: output column 0 takes pixels 0, 1 and 2 with shares 1, 1
        // and 0.5, and column 1 starts at pixel 2 with the other half. The bound by the width
        // keeps rounding from reaching past the last pixel.
        for (int c = int(left); c < std::min(grey.width(), int(std::ceil(right))); ++c) {
            shares.push_back(std::min<double>(c + 1, right) - std::max<double>(c, left));
            ++columnCount[size_t(x)];
        }
    }
    std::vector<double> sums(static_cast<size_t>(width));
    for (int y = 0; y < height; ++y) {
        std::fill(sums.begin(), sums.end(), 0.0);
        const double top = y * sy, bottom = (y + 1) * sy;
        for (int r = int(top); r < std::min(grey.height(), int(std::ceil(bottom))); ++r) {
            const double wy = std::min<double>(r + 1, bottom) - std::max<double>(r, top);
            const uchar* row = grey.constScanLine(r);
            // The shares of all columns lie in one flat list, so the pointer restarts on each row
            // and moves on by each column's count.
            const double* share = shares.data();
            for (int x = 0; x < width; ++x) {
                const uchar* pixel = row + firstColumn[size_t(x)];
                const int count = columnCount[size_t(x)];
                double sum = 0;
                for (int k = 0; k < count; ++k)
                    sum += pixel[k] * share[k];
                share += count;
                sums[size_t(x)] += wy * sum;
            }
        }
        uchar* line = out.scanLine(y);
        for (int x = 0; x < width; ++x)
            line[x] = uchar(std::clamp(int(std::lround(sums[size_t(x)] / (sx * sy))), 0, 255));
    }
    return out;
}

// The page stretched to 640 × 905 device grey on white.
QImage detectionBitmap(const QImage& page)
{
    if (page.isNull())
        return {};
    // Averaging is meant for reduction; a grey page smaller than the bitmap goes through Qt's
    // scaling below.
    if (page.format() == QImage::Format_Grayscale8 && page.width() >= bitmapWidth && page.height() >= bitmapHeight)
        return reducedGrey(page, bitmapWidth, bitmapHeight);
    QImage source = page;
    // Transparent parts are laid on white first, so they read as paper rather than as the colour
    // stored beneath them.
    if (page.hasAlphaChannel()) {
        source = QImage(page.size(), QImage::Format_RGB32);
        if (source.isNull())
            return {};
        source.fill(Qt::white);
        QPainter painter(&source);
        painter.drawImage(0, 0, page);
    }
    // Ignoring the aspect ratio lets column / 640 be the fraction of the page width for a page of
    // any shape.
    return source.scaled(bitmapWidth, bitmapHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_Grayscale8);
}

} // namespace

double lineX(const QImage& pageImage)
{
    const QImage grey = detectionBitmap(pageImage);
    if (grey.isNull() || grey.width() != bitmapWidth || grey.height() != bitmapHeight)
        return fallbackLineX;

    constexpr int columns = lastEvidenceColumn - firstEvidenceColumn + 1;
    // evidence[b][c]: the fraction of band b's rows in which column c shows a thin dark stroke.
    std::array<std::array<double, columns>, bandCount> evidence{};
    for (int b = 0; b < bandCount; ++b) {
        const int band = firstBand + b;
        const int top = bitmapHeight * band / 10;
        const int bottom = bitmapHeight * (band + 1) / 10;
        std::array<int, columns> hits{};
        for (int y = top; y < bottom; ++y) {
            const uchar* row = grey.constScanLine(y);
            for (int c = firstEvidenceColumn; c <= lastEvidenceColumn; ++c) {
                const int value = row[c];
                // A stroke of 200 on paper of 250 differs by 50 and counts; inside a broad dark
                // area the pixels four columns away are just as dark, so nothing counts.
                const int neighbours = (row[c - neighbourDistance] + row[c + neighbourDistance]) / 2;
                if (value < darkLimit && neighbours - value >= contrast)
                    ++hits[size_t(c - firstEvidenceColumn)];
            }
        }
        for (int i = 0; i < columns; ++i)
            evidence[size_t(b)][size_t(i)] = double(hits[size_t(i)]) / (bottom - top);
    }

    double bestScore = minimumScore;
    std::optional<std::array<int, bandCount>> bestColumns;
    for (int x = firstCandidate; x <= lastCandidate; ++x) {
        std::array<int, bandCount> bandColumns{};
        std::array<double, bandCount> bandValues{};
        for (int b = 0; b < bandCount; ++b) {
            int column = x - window;
            double value = evidence[size_t(b)][size_t(column - firstEvidenceColumn)];
            // Each band picks its own strongest column within five of the candidate, so a slightly
            // slanted line still gathers evidence in all bands. Ties keep the leftmost column.
            for (int c = x - window + 1; c <= x + window; ++c) {
                const double v = evidence[size_t(b)][size_t(c - firstEvidenceColumn)];
                if (v > value) {
                    value = v;
                    column = c;
                }
            }
            bandColumns[size_t(b)] = column;
            bandValues[size_t(b)] = value;
        }
        // The five weakest of seven bands decide. A perfect line missing from two bands averages
        // 0.6 and can pass; missing from three it averages 0.4 and fails. bandColumns is not
        // sorted along, so the two arrays no longer match by index.
        std::sort(bandValues.begin(), bandValues.end());
        double sum = 0;
        for (int i = 0; i < 5; ++i)
            sum += bandValues[size_t(i)];
        const double score = sum / 5 - distancePenalty * std::abs(double(x) / bitmapWidth - fallbackLineX);
        // Strictly greater, so among equal scores the leftmost candidate stays.
        if (score > bestScore) {
            bestScore = score;
            bestColumns = bandColumns;
        }
    }
    if (!bestColumns)
        return fallbackLineX;
    // Index 3 is the median of seven, so a stray column in a few bands hardly shifts the result:
    // 108, 109, 109, 110, 110, 111, 115 gives 110 / 640 ≈ 0.172.
    std::array<int, bandCount> sorted = *bestColumns;
    std::sort(sorted.begin(), sorted.end());
    return double(sorted[3]) / bitmapWidth;
}

double centerX(std::optional<double> lineX)
{
    // Both limits are included; a missing, outlying or NaN value gives 0.17 × 0.5 = 0.085.
    const double x = lineX && *lineX >= 0.1 && *lineX <= 0.26 ? *lineX : fallbackLineX;
    return x * 0.5;
}

} // namespace zv::ScoreMargin
