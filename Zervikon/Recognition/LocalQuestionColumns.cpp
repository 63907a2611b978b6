// How a prepared page is offered to a model reader: where it divides into two answer columns,
// which places of a strip column's margin may hold a label (numbered tiles), and the sheets the
// tiles are drawn on.
#include "Zervikon/Recognition/LocalQuestionRecognition.h"

#include "Zervikon/QuestionLayout/QuestionColumnLayout.h"
#include "Zervikon/QuestionLayout/StudentQuestionLocations.h"

#include <QFont>
#include <QFontDatabase>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>

namespace zv::LocalQuestionRecognition {

namespace {

// Both ends are inclusive, and a NaN value gives false, so a limit test built on it rejects a
// measurement that failed.
bool within(double value, double low, double high)
{
    return value >= low && value <= high;
}

// How many pixels of each column of a `width`-wide grey grid are darker than `dark` in rows `top`
// to `lastRow`.
template <int width>
std::array<int, width> darkPerColumn(const std::vector<uint8_t>& grid, int top, int lastRow, int dark)
{
    // Starts at zero for each column, so an empty row range yields no ink. The grid must hold at
    // least (lastRow + 1) * width values, row by row.
    std::array<int, width> ink{};
    for (int y = top; y <= lastRow; ++y)
        for (int x = 0; x < width; ++x)
            if (grid[size_t(y) * width + size_t(x)] < dark)
                ++ink[size_t(x)];
    return ink;
}

// a. The left edges of the labels written in the right column.
std::optional<double> splitFromAnchors(const QList<PDFTextBox>& lines, double bodyTop)
{
    QList<QRectF> anchors;
    for (const PDFTextBox& box : lines) {
        if (!within(box.bounds.center().y(), bodyTop, 0.92))
            continue;
        const auto marker = StudentQuestionLocations::leadingMarker(box.text, true);
        if (!marker)
            continue;
        if (const auto anchor = StudentQuestionLocations::labelAnchor(box, marker->label))
            anchors.append(*anchor);
    }
    const auto split = QuestionColumnLayout::split(anchors);
    if (!split)
        return std::nullopt;
    // The split only tells the two groups of labels apart. The column's real start is the leftmost
    // label whose centre lies right of it.
    std::optional<double> leftmost;
    for (const QRectF& anchor : std::as_const(anchors))
        if (anchor.center().x() > *split)
            leftmost = leftmost ? std::min(*leftmost, anchor.left()) : anchor.left();
    if (!leftmost || !within(*leftmost, 0.4, 0.7))
        return std::nullopt;
    // Stepping a little to the left keeps the label itself inside the right column: a leftmost
    // label at 0.52 gives a split at 0.505.
    return *leftmost - 0.015;
}

// b. The start edges of ordinary text lines on both sides of a gap.
std::optional<double> splitFromLineEdges(const QList<PDFTextBox>& boxes, double bodyTop)
{
    // `lines` keeps the whole boxes for measuring the gap, while `edges` holds thin slivers at
    // their left sides, so that the split is sought between line starts and not between the
    // centres of lines of different lengths.
    QList<QRectF> lines, edges;
    for (const PDFTextBox& box : boxes) {
        const QRectF& b = box.bounds;
        if (within(b.center().y(), bodyTop, 0.92) && within(b.width(), 0.025, 0.43) && within(b.height(), 0.004, 0.065)) {
            lines.append(b);
            edges.append(QRectF(b.left(), b.top(), 0.006, b.height()));
        }
    }
    const auto split = QuestionColumnLayout::split(edges);
    if (!split)
        return std::nullopt;
    qsizetype leftCount = 0, rightCount = 0;
    double leftEnd = -std::numeric_limits<double>::infinity(), rightStart = std::numeric_limits<double>::infinity();
    // A line belongs to the side where it starts. One that starts left and runs across the gap
    // pushes leftEnd to the right and so makes the gap test below fail.
    for (const QRectF& line : std::as_const(lines)) {
        if (line.left() < *split) {
            ++leftCount;
            leftEnd = std::max(leftEnd, line.right());
        } else {
            ++rightCount;
            rightStart = std::min(rightStart, line.left());
        }
    }
    // Three lines on each side are required, which also guarantees that leftEnd and rightStart are
    // finite from here on.
    if (leftCount < 3 || rightCount < 3)
        return std::nullopt;
    if (!within(rightStart, 0.41, 0.75) || !(rightStart - leftEnd >= 0.033))
        return std::nullopt;
    // The split stays at least 0.07 before the right column unless the floor of 0.39 lifts it.
    // With leftEnd 0.45 and rightStart 0.55 the middle is 0.50, but 0.55 - 0.07 = 0.48 is smaller
    // and wins.
    return std::max(0.39, std::min(rightStart - 0.07, (leftEnd + rightStart) / 2));
}

// c. An empty vertical gutter in the ink of the page.
std::optional<double> splitFromInkGutter(const QImage& fullRender, double bodyTop)
{
    // The page is reduced to a fixed grid, so the limits below count grid cells and do not depend
    // on the resolution of the render.
    constexpr int width = 180, height = 320, lastRow = 296, dark = 154;
    const auto grid = grayscale(fullRender, width, height);
    if (!grid)
        return std::nullopt;
    const int top = std::max(0, int(bodyTop * height));
    if (top > lastRow)
        return std::nullopt;
    const auto value = [&](int x, int y) { return (*grid)[size_t(y) * width + size_t(x)]; };

    const auto columnInk = darkPerColumn<width>(*grid, top, lastRow, dark);
    // A column that is dark in more than a third of the body rows is taken for a vertical rule and
    // left out of the ink. With bodyTop 0.1 the body starts at row 32, and the limit is (297 - 32)
    // / 3 = 88 rows.
    const int ruleLimit = (lastRow + 1 - top) / 3;

    struct Row {
        int y;
        QList<int> columns;
    };
    QList<Row> rows;
    for (int y = top; y <= lastRow; ++y) {
        Row row{y, {}};
        for (int x = 12; x <= 168; ++x)
            if (value(x, y) < dark && columnInk[size_t(x)] <= ruleLimit)
                row.columns.append(x);
        // Rows with hardly any ink and rows that are dark over much of their width say nothing
        // about columns, so neither kind counts.
        if (within(row.columns.size(), 5, 72))
            rows.append(std::move(row));
    }
    if (rows.size() < 20)
        return std::nullopt;

    struct Sums {
        int left = 0, right = 0, gutter = 0;
    };
    std::optional<int> best;
    double bestScore = 0;
    // Tries gutter centres 75, 78, up to 114. The gutter around each is nine cells wide, from x -
    // 4 to x + 4.
    for (int x = 75; x <= 115; x += 3) {
        // Ink is summed in bands of 16 rows. The highest row, 296, falls in band 18, well inside
        // the 21 elements.
        std::array<Sums, height / 16 + 1> bands{};
        for (const Row& row : std::as_const(rows)) {
            Sums& band = bands[size_t(row.y / 16)];
            for (int column : row.columns) {
                if (column < x - 4)
                    ++band.left;
                else if (column > x + 4)
                    ++band.right;
                else
                    ++band.gutter;
            }
        }
        int n = 0, left = 0, right = 0, gutter = 0;
        for (const Sums& band : bands) {
            // A band supports two columns only when both sides carry enough ink. Counting bands
            // keeps one dense patch from standing in for writing along the height of the page.
            if (band.left >= 13 && band.right >= 13)
                ++n;
            left += band.left;
            right += band.right;
            gutter += band.gutter;
        }
        const int larger = std::max(left, right), smaller = std::min(left, right);
        // The lighter side needs at least 45 cells, or a fifth of the heavier one once that
        // reaches 225. The two forms meet there, as 225 / 5 = 45.
        const bool balanced = larger < 225 ? smaller > 44 : smaller >= larger / 5;
        // A few stray cells in the gutter are tolerated: up to 10, or a thirtieth of all side ink
        // from 300 cells on.
        const bool clear = left + right < 300 ? gutter < 11 : gutter <= (left + right) / 30;
        if (n < 3 || !balanced || !clear)
            continue;
        // Supporting bands dominate, while gutter ink and distance from the page centre cost
        // points. Five bands and 4 gutter cells score 50 - 4 = 46 at x = 90, but 44 at x = 75,
        // which is a twelfth of the width off centre.
        const double score = 10.0 * n - gutter - 24.0 * std::abs(double(x) / width - 0.5);
        if (!best || score > bestScore) {
            best = x;
            bestScore = score;
        }
    }
    if (!best)
        return std::nullopt;
    return double(*best) / width;
}

// The point is in fractions of the full page. The weight only ranks candidates against each other:
// blobs are capped at 250 and recognised labels get 500 in marginTiles.
struct TilePoint {
    QPointF point;
    int weight = 0;
};

// The places of a strip column's margin (cut out of the full render) where ink blobs of a label's
// size stand; none when the column cannot be measured.
std::optional<QList<TilePoint>> blobPoints(const Crop& column, double bodyTop)
{
    constexpr int width = 200, height = 680, lastRow = 649, dark = 174;
    const auto grid = grayscale(column.image, width, height);
    if (!grid)
        return std::nullopt;
    const QRectF& bounds = column.bounds;
    const int top = std::max(0, int(bodyTop * height));
    const auto value = [&](int x, int y) { return (*grid)[size_t(y) * width + size_t(x)]; };

    const auto columnInk = darkPerColumn<width>(*grid, top, lastRow, dark);
    // Stricter than for the gutter: here a column dark in more than a fifth of the rows already
    // counts as a rule, so a margin line does not join the blobs into one.
    const int ruleLimit = (lastRow + 1 - top) / 5;

    // x is the first dark cell of the row, weight the number of dark cells in it.
    struct InkRow {
        int y, x, weight;
    };
    QList<InkRow> inkRows;
    for (int y = top; y <= lastRow; ++y) {
        int count = 0, first = -1;
        for (int x = 0; x < width; ++x) {
            if (value(x, y) < dark && columnInk[size_t(x)] <= ruleLimit) {
                if (first < 0)
                    first = x;
                ++count;
            }
        }
        if (within(count, 3, 119))
            inkRows.append({y, first, count});
    }

    QList<TilePoint> points;
    qsizetype start = 0;
    // Reads `start` by reference, so the loop below must call it before moving `start` on. The
    // range must hold at least one row.
    const auto closeBlob = [&](qsizetype end) { // rows [start, end)
        const int firstY = inkRows[start].y, lastY = inkRows[end - 1].y;
        // Runs spanning fewer than 4 or more than 39 grid rows are dropped as too flat or too
        // tall.
        if (!within(lastY - firstY, 3, 38))
            return;
        QList<int> xs;
        int weight = 0;
        for (qsizetype i = start; i < end; ++i) {
            xs.append(inkRows[i].x);
            weight += inkRows[i].weight;
        }
        std::sort(xs.begin(), xs.end());
        // Taking the value a third of the way through the sorted row starts gives the blob's left
        // side without trusting one stray cell: of nine starts the fourth smallest is used.
        const int x = xs[xs.size() / 3];
        // x goes from the strip back to the page through the crop's bounds. y is the mean of the
        // first and last row over 680, hence the 1360: rows 200 and 208 give 408 / 1360 = 0.3.
        // This relies on the strip covering the full page height.
        points.append({QPointF(bounds.left() + double(x) / width * bounds.width(), double(firstY + lastY) / 1360.0),
                       std::min(weight, 250)});
    };
    // Runs one step past the last row so that the final blob is closed too. Up to three empty rows
    // are bridged: rows 100 and 104 stay together, 100 and 105 do not.
    for (qsizetype i = 1; i <= inkRows.size(); ++i) {
        if (i == inkRows.size() || inkRows[i].y > inkRows[i - 1].y + 4) {
            if (start < i)
                closeBlob(i);
            start = i;
        }
    }
    return points;
}

// These sizes depend on each other: three cells of 260 make the sheet width of 780, and 15 tiles
// fill five rows.
constexpr int sheetWidth = 780, cellWidth = 260, cellHeight = 116, boxWidth = 252, boxHeight = 89;
constexpr qsizetype tilesPerSheet = 15, tilesPerRow = 3;

QFont tileIdentifierFont()
{
    QFont font(QStringLiteral("Menlo"));
    font.setStyleHint(QFont::Monospace);
    if (!QFontDatabase::hasFamily(font.family()))
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(16);
    return font;
}

} // namespace

// The methods run in order and the first result wins, so the ink is measured only when the text
// gives no split.
std::optional<double> detectColumnSplit(const QImage& fullRender, const QList<PDFTextBox>& lines, double bodyTop)
{
    if (const auto split = splitFromAnchors(lines, bodyTop))
        return split;
    if (const auto split = splitFromLineEdges(lines, bodyTop))
        return split;
    return splitFromInkGutter(fullRender, bodyTop);
}

// Returns no tiles when the strip cannot be cut out or measured, even if labels were recognised in
// it. `offset` is the number of tiles already named, so that identifiers continue over several
// strips.
QList<Tile> marginTiles(const QImage& fullRender, double left, double right, const QList<PDFTextBox>& labels,
                        qsizetype offset, double bodyTop)
{
    const auto column = crop(fullRender, QRectF(left, 0, right - left, 1));
    if (!column)
        return {};
    const auto blobs = blobPoints(*column, bodyTop);
    if (!blobs)
        return {};
    QList<TilePoint> candidates;
    for (const PDFTextBox& label : labels) {
        const QPointF centre = label.bounds.center();
        if (within(centre.x(), left, right) && centre.y() >= bodyTop && centre.y() < 0.96)
            candidates.append({centre, 500});
    }
    candidates += *blobs;
    // Heavier candidates choose first, so a recognised label displaces a blob at the same height.
    // The stable sort keeps the input order among equal weights.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const TilePoint& a, const TilePoint& b) { return a.weight > b.weight; });

    QList<QPointF> picked;
    for (const TilePoint& candidate : std::as_const(candidates)) {
        if (picked.size() == 24)
            break;
        // Only height is compared, since the strip is meant to hold one label per row. Two
        // candidates side by side therefore give one tile.
        const bool crowded = std::any_of(picked.cbegin(), picked.cend(), [&](const QPointF& p) {
            return std::abs(p.y() - candidate.point.y()) < 0.025;
        });
        if (!crowded)
            picked.append(candidate.point);
    }
    // Back to page order, so that identifiers rise down the strip.
    std::stable_sort(picked.begin(), picked.end(), [](const QPointF& a, const QPointF& b) { return a.y() < b.y(); });

    QList<Tile> tiles;
    tiles.reserve(picked.size());
    for (qsizetype i = 0; i < picked.size(); ++i) {
        const QPointF& p = picked[i];
        const double x = std::max(left, p.x() - 0.067);
        // A tile may reach past `right` to keep its minimum width: with left 0.05, right 0.17 and
        // a point at 0.09, x is 0.05 and the remaining 0.12 is widened to 0.14.
        const double width = std::min(std::max(right - x, 0.14), 0.24);
        Tile tile;
        // Numbers are padded to two digits: offset 0 starts at R01, offset 24 at R25.
        tile.id = QStringLiteral("R%1").arg(offset + i + 1, 2, 10, QLatin1Char('0'));
        tile.crop = QRectF(x, p.y() - 0.027, width, 0.054);
        tile.anchor = QRectF(p.x() - 0.014, p.y() - 0.008, 0.028, 0.016).intersected(QRectF(0, 0, 1, 1));
        tiles.append(tile);
    }
    return tiles;
}

QList<QImage> tileSheets(const QImage& fullRender, const QList<Tile>& tiles)
{
    QList<QImage> sheets;
    const QFont font = tileIdentifierFont();
    for (qsizetype first = 0; first < tiles.size(); first += tilesPerSheet) {
        const qsizetype count = std::min(tilesPerSheet, tiles.size() - first);
        // Rounds up to whole rows: 7 tiles need (7 + 2) / 3 = 3 rows.
        const int rows = int((count + tilesPerRow - 1) / tilesPerRow);
        QImage sheet(sheetWidth, rows * cellHeight, QImage::Format_RGB32);
        if (sheet.isNull())
            continue;
        sheet.fill(QColor::fromRgbF(0.95f, 0.95f, 0.95f));
        QPainter painter(&sheet);
        if (!painter.isActive())
            continue;
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(font);
        painter.setPen(Qt::black);
        for (qsizetype k = 0; k < count; ++k) {
            const Tile& tile = tiles[first + k];
            const int cellX = int(k % tilesPerRow) * cellWidth, cellY = int(k / tilesPerRow) * cellHeight;
            const auto cut = crop(fullRender, tile.crop);
            // The cell stays empty, without an identifier, and the other tiles keep their places.
            if (!cut)
                continue;
            const QRect box(cellX + 4, cellY + cellHeight - 4 - boxHeight, boxWidth, boxHeight);
            painter.fillRect(box, Qt::white);
            // The smaller ratio fits the cut into the box without distorting it. A 400 by 100 cut
            // gets 0.63 and is drawn 252 by 63, 13 pixels below the top of the box.
            const double scale = std::min(double(boxWidth) / cut->image.width(), double(boxHeight) / cut->image.height());
            const QSizeF drawn(cut->image.width() * scale, cut->image.height() * scale);
            painter.drawImage(QRectF(QPointF(box.left(), box.top() + (boxHeight - drawn.height()) / 2), drawn), cut->image);
            painter.drawText(QPointF(cellX + 6, cellY + 19), tile.id);
        }
        // The painter must let go of the sheet before the image is moved into the list.
        painter.end();
        sheets.append(std::move(sheet));
    }
    return sheets;
}

} // namespace zv::LocalQuestionRecognition
