/*
 * Finds the long dark horizontal strokes of an image and paints them out. horizontalRules cuts the
 * image into narrow columns, takes the dark runs of rows in each and links them from column to
 * column into chains; a chain that is long enough becomes a rule. withoutRules then whitens the
 * stretches those rules recorded, so it needs the image they were found in, or one with the same
 * pixel layout.
 */
#include "Zervikon/Names/PrintedRules.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace zv::PrintedRules {

namespace {

// Darker than the paper by a clear step: the paper's level is the image's median grey.
int darkThreshold(const QImage& grey)
{
    // Every third pixel of about 200 rows or more is sampled. Paper at 240 gives 195; the clamp
    // keeps 255 at 200 instead of 210, and a dark scan of 130 at 110 instead of 85.
    std::array<int, 256> histogram{};
    const int step = std::max(1, grey.height() / 200);
    qint64 n = 0;
    for (int y = 0; y < grey.height(); y += step) {
        const uchar* row = grey.constScanLine(y);
        for (int x = 0; x < grey.width(); x += 3, ++n)
            ++histogram[row[x]];
    }
    qint64 seen = 0;
    int median = 255;
    for (int v = 0; v < 256; ++v) {
        seen += histogram[size_t(v)];
        if (2 * seen >= n) {
            median = v;
            break;
        }
    }
    return std::clamp(median - 45, 110, 200);
}
// A stroke thicker than this is no printed line (a filled box, a blot).
int maximumThickness(int height) { return std::max(6, height / 40); }

struct Chain {
    Rule rule;
    int lastColumn = 0;
    double lastCentre = 0;
};

} // namespace

double Rule::centreY() const
{
    if (stretches.isEmpty())
        return 0;
    double sum = 0;
    for (const Stretch& s : stretches)
        sum += (s.top + s.bottom) / 2.0;
    return sum / double(stretches.size());
}

QList<Rule> horizontalRules(const QImage& source, int minimumLength)
{
    const QImage grey = source.format() == QImage::Format_Grayscale8 ? source
                                                                      : source.convertToFormat(QImage::Format_Grayscale8);
    const int width = grey.width(), height = grey.height();
    if (grey.isNull() || width < 24 || height < 4)
        return {};
    const int column = std::clamp(width / 96, 12, 32);
    // 85 percent of the column, rounded up: an image 2400 pixels wide has columns of 25, and a row
    // needs 22 dark pixels there.
    const int needed = (column * 85 + 99) / 100;
    const int thickest = maximumThickness(height);
    const int columns = width / column;
    const int darkBelow = darkThreshold(grey);

    QList<Chain> open;
    QList<Rule> done;
    std::vector<int> counts(static_cast<size_t>(height), 0);
    const auto close = [&](int beforeColumn) {
        for (qsizetype i = 0; i < open.size();) {
            if (open[i].lastColumn < beforeColumn) {
                if (open[i].rule.length() >= minimumLength)
                    done << open[i].rule;
                open.removeAt(i);
            } else {
                ++i;
            }
        }
    };
    for (int c = 0; c < columns; ++c) {
        const int x0 = c * column;
        for (int y = 0; y < height; ++y) {
            const uchar* row = grey.constScanLine(y) + x0;
            int n = 0;
            for (int x = 0; x < column; ++x)
                n += row[x] < darkBelow;
            counts[size_t(y)] = n;
        }
        // A chain survives three columns without a stroke, say where writing makes it too thick:
        // one last seen in column 5 can still go on in column 9 and is closed at 10.
        close(c - 4);
        for (int y = 0; y < height;) {
            if (counts[size_t(y)] < needed) {
                ++y;
                continue;
            }
            int end = y;
            while (end < height && counts[size_t(end)] >= needed)
                ++end;
            const int top = y, bottom = end;
            y = end;
            if (bottom - top > thickest)
                continue;
            const double centre = (top + bottom) / 2.0;
            Chain* best = nullptr;
            // The nearest chain within 3 pixels wins, measured from its last stroke, so a skewed
            // line may drift much further over its whole length. lastColumn < c keeps two strokes
            // of one column out of the same chain.
            for (Chain& chain : open)
                if (chain.lastColumn < c && std::abs(chain.lastCentre - centre) <= 3.0 &&
                    (!best || std::abs(chain.lastCentre - centre) < std::abs(best->lastCentre - centre)))
                    best = &chain;
            if (!best) {
                open.append(Chain{Rule{x0, x0, {}}, c, centre});
                best = &open.last();
            }
            best->rule.right = x0 + column;
            best->rule.stretches.append({x0, x0 + column, top, bottom});
            best->lastColumn = c;
            best->lastCentre = centre;
        }
    }
    close(columns + 1);
    std::sort(done.begin(), done.end(), [](const Rule& a, const Rule& b) { return a.centreY() < b.centreY(); });
    return done;
}

QImage withoutRules(const QImage& source, const QList<Rule>& rules)
{
    QImage grey = source.format() == QImage::Format_Grayscale8 ? source.copy()
                                                                : source.convertToFormat(QImage::Format_Grayscale8);
    // Columns that a chain skipped have no stretch, so writing there stays. A stroke in rows 50 to
    // 52 is cleared from 49 to 53.
    for (const Rule& rule : rules)
        for (const Rule::Stretch& s : rule.stretches)
            for (int y = std::max(0, s.top - 1); y < std::min(grey.height(), s.bottom + 1); ++y)
                std::fill_n(grey.scanLine(y) + s.left, std::min(s.right, grey.width()) - s.left, uchar(255));
    return grey;
}

} // namespace zv::PrintedRules
