/*
 * Tests how a page is divided into columns and how the margin of a column is cut into tiles and
 * laid out on sheets. The pages are drawn in memory and the text boxes are made by hand, so each
 * expected position can be worked out from the numbers in the test. Boxes, splits and crops are
 * fractions of the page, whereas drawing is done in pixels. The split is tried from label boxes,
 * then from line edges, then from the ink alone.
 */
#include "Zervikon/Recognition/LocalQuestionRecognition.h"

#include <gtest/gtest.h>

using namespace zv;
using namespace zv::LocalQuestionRecognition;

namespace {

QImage paperImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

// Both edges are included: a QRect ends at top + height - 1, so QRect(50, 100, 10, 10) blackens
// rows 100 to 109.
void darken(QImage& image, const QRect& area)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            image.setPixel(x, y, qRgb(0, 0, 0));
}

// A 180 × 320 page (the gutter grid itself) with a line of writing every fourth row in the given
// column ranges, rows 20 to 288.
QImage writtenColumns(const QList<std::pair<int, int>>& columns)
{
    QImage image = paperImage(180, 320);
    for (int y = 20; y <= 288; y += 4)
        for (const auto& [from, to] : columns)
            darken(image, QRect(QPoint(from, y), QPoint(to, y)));
    return image;
}

PDFTextBox columnBox(const QString& text, double x, double y, double width = 0.3, double height = 0.02)
{
    return PDFTextBox{text, 0.9f, QRectF(x, y, width, height)};
}

} // namespace

TEST(LocalQuestionColumns, ColumnSplitFromAnchorsLineEdgesOrTheInkGutter)
{
    const QImage blank = paperImage(180, 320);
    // Two labels on the left and two at 0.52. The split is expected 0.015 to the left of the
    // right-hand labels, at 0.505.
    const QList<PDFTextBox> labelled = {columnBox("1) Bereken", 0.1, 0.3), columnBox("2) Teken", 0.1, 0.5),
                                        columnBox("3) Leg uit", 0.52, 0.3), columnBox("4) Los op", 0.52, 0.5)};
    QList<PDFTextBox> farRight = labelled;
    farRight[2].bounds.moveLeft(0.75);
    farRight[3].bounds.moveLeft(0.75);
    // The left lines run from 0.1 to 0.4 and the right ones start at 0.55, so the middle of the
    // gap is 0.475.
    QList<PDFTextBox> lines;
    for (double y : {0.3, 0.4, 0.5}) {
        lines.append(columnBox("Bereken de waarde", 0.1, y));
        lines.append(columnBox("Gebruik de formule", 0.55, y));
    }
    // Moves the right lines to 0.42, only 0.02 past the end of the left ones. That is too little
    // for the line edges to decide.
    QList<PDFTextBox> narrowGap = lines;
    for (PDFTextBox& box : narrowGap)
        if (box.bounds.left() > 0.5)
            box.bounds.moveLeft(0.42);

    struct Case {
        const char* name;
        QImage page;
        QList<PDFTextBox> boxes;
        std::optional<double> split;
    };
    // In the ink cases the split is expected at 0.5, which is pixel column 90 of 180, and not at
    // 85, the middle between the written columns.
    const QList<Case> cases = {
        {"label anchors", blank, labelled, 0.52 - 0.015},
        {"anchors too far right, no lines", blank, farRight, std::nullopt},
        {"line edges", blank, lines, 0.475},
        {"lines too close: the gutter decides", writtenColumns({{20, 40}, {130, 150}}), narrowGap, 0.5},
        {"ink gutter", writtenColumns({{20, 40}, {130, 150}}), {}, 0.5},
        {"a ruled line in the gutter is passed over", writtenColumns({{20, 40}, {90, 90}, {130, 150}}), {}, 0.5},
        {"one column", writtenColumns({{20, 40}}), {}, std::nullopt},
        {"too little writing", writtenColumns({}), {}, std::nullopt},
    };
    for (const Case& c : cases) {
        // Works on a copy because the case is const. For the ruled case the dotted column 90 is
        // filled in over the full height, as a printed line would be.
        QImage page = c.page;
        if (std::string(c.name).find("ruled") != std::string::npos)
            darken(page, QRect(QPoint(90, 0), QPoint(90, 319)));
        const auto split = detectColumnSplit(page, c.boxes, 0.042);
        // This has to be an ASSERT: the lines below read both values, which needs both to be
        // present.
        ASSERT_EQ(split.has_value(), c.split.has_value()) << c.name;
        if (split) {
            EXPECT_NEAR(*split, *c.split, 1e-12) << c.name;
        }
    }
    // Rows above the body top do not count.
    EXPECT_FALSE(detectColumnSplit(writtenColumns({{20, 40}, {130, 150}}), {}, 0.95));
}

TEST(LocalQuestionColumns, MarginTilesFromLabelsAndInkBlobs)
{
    // 1000 × 680: the column from x 0 to 0.2 is exactly the 200 × 680 tile grid.
    QImage page = paperImage(1000, 680);
    darken(page, QRect(50, 100, 10, 10));  // a label-sized blob
    darken(page, QRect(80, 300, 10, 60));  // too tall
    darken(page, QRect(80, 500, 10, 2));   // too flat
    darken(page, QRect(500, 200, 10, 10)); // outside the column
    const QList<Tile> tiles = marginTiles(page, 0, 0.2, {}, 0, 0.042);
    ASSERT_EQ(tiles.size(), 1);
    // The middle of the blob's first and last row as a fraction of the height: 209 / 2 / 680,
    // about 0.154. The crop is 0.054 high and centred on it.
    const double y = (100 + 109) / 1360.0;
    EXPECT_EQ(tiles[0].id, "R01");
    EXPECT_NEAR(tiles[0].crop.left(), 0, 1e-12);
    EXPECT_NEAR(tiles[0].crop.top(), y - 0.027, 1e-12);
    EXPECT_NEAR(tiles[0].crop.width(), 0.2, 1e-12);
    EXPECT_NEAR(tiles[0].crop.height(), 0.054, 1e-12);
    EXPECT_NEAR(tiles[0].anchor.left(), 0.05 - 0.014, 1e-12);
    EXPECT_NEAR(tiles[0].anchor.top(), y - 0.008, 1e-12);

    QList<PDFTextBox> labels;
    // Thirty labels, each 0.028 below the one before, are far enough apart not to be merged, but
    // more than the 24 tiles that one call returns.
    for (int i = 0; i < 30; ++i)
        labels.append(columnBox("1)", 0.05, 0.1 + 0.028 * i, 0.03));
    const QList<Tile> many = marginTiles(paperImage(1000, 680), 0, 0.2, labels, 5, 0.042);
    ASSERT_EQ(many.size(), 24);
    EXPECT_EQ(many.first().id, "R06") << "numbering runs on from the tiles made before";
    EXPECT_EQ(many.last().id, "R29");
    EXPECT_TRUE(std::is_sorted(many.cbegin(), many.cend(),
                               [](const Tile& a, const Tile& b) { return a.crop.top() < b.crop.top(); }));

    const QList<PDFTextBox> close = {columnBox("2)", 0.05, 0.5, 0.03), columnBox("3)", 0.05, 0.52, 0.03),
                                     columnBox("4)", 0.5, 0.7, 0.03)};
    const QList<Tile> one = marginTiles(paperImage(1000, 680), 0, 0.2, close, 0, 0.042);
    ASSERT_EQ(one.size(), 1) << "0.02 apart: one tile; outside the column: none";
    // The two label centres lie at 0.51 and 0.53. The tile stays on the first instead of moving to
    // their average.
    EXPECT_NEAR(one[0].anchor.center().y(), 0.51, 1e-12);
    // A wide column's crop is at most 0.24 wide, a narrow one's at least 0.14.
    EXPECT_NEAR(marginTiles(paperImage(1000, 680), 0, 0.5, close, 0, 0.042)[0].crop.width(), 0.24, 1e-12);
    EXPECT_NEAR(marginTiles(paperImage(1000, 680), 0, 0.1, close.mid(0, 1), 0, 0.042)[0].crop.width(), 0.14, 1e-12);
}

TEST(LocalQuestionColumns, TileSheetsHoldFifteenTilesEach)
{
    QImage page = paperImage(1000, 1400);
    darken(page, QRect(20, 20, 300, 300));
    QList<Tile> tiles;
    // Sixteen tiles are one more than a sheet holds. The first crop starts at -0.01, slightly
    // above the page.
    for (int i = 0; i < 16; ++i)
        tiles.append({QStringLiteral("R%1").arg(i + 1, 2, 10, QLatin1Char('0')), QRectF(0, -0.01 + 0.05 * i, 0.2, 0.054),
                      QRectF()});
    tiles[1].crop = QRectF(1.5, 0.2, 0.2, 0.054); // wholly outside the page
    const QList<QImage> sheets = tileSheets(page, tiles);
    ASSERT_EQ(sheets.size(), 2);
    // A cell is 260 by 116 pixels, so three across and five down make 780 by 580. The second sheet
    // holds one tile and is only one row high.
    EXPECT_EQ(sheets[0].size(), QSize(780, 580));
    EXPECT_EQ(sheets[1].size(), QSize(780, 116));
    const QRgb paper = sheets[0].pixel(2, 2);
    EXPECT_EQ(qGray(paper), 242);
    // The first tile lies partly above the page and is still drawn in its white box.
    EXPECT_LT(qGray(sheets[0].pixel(100, 60)), 100) << "the dark square shows";
    EXPECT_EQ(qGray(sheets[0].pixel(250, 110)), 255) << "the box of cell 0 is white";
    // The second cell starts at x 260. It stays in place though its tile shows nothing, so the
    // tiles after it keep their positions.
    EXPECT_EQ(sheets[0].pixel(260 + 250, 110), paper) << "the cell of a tile outside the page stays grey";
    EXPECT_TRUE(tileSheets(page, {}).isEmpty());
}
