// Reading columns of a page from its label boxes, lanes and reading positions.
#include "Zervikon/QuestionLayout/QuestionCandidate.h"
#include "Zervikon/QuestionLayout/QuestionColumnLayout.h"

#include <gtest/gtest.h>

#include <limits>

using namespace zv;
namespace layout = zv::QuestionColumnLayout;

namespace {

// Boxes of no size centred on the points, so centres are exact.
QList<QRectF> centred(std::initializer_list<QPointF> centres)
{
    QList<QRectF> boxes;
    for (const QPointF& c : centres)
        boxes.append(QRectF(c, QSizeF(0, 0)));
    return boxes;
}

} // namespace

// The expected split is the middle of the chosen gap between neighbouring centre x values: bands
// at 0.1 and 0.6 give (0.1 + 0.6) / 2 = 0.35. The two sides must also share some height, so bands
// stacked one above the other yield no split.
TEST(QuestionColumnLayout, Splits)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        QList<QRectF> boxes;
        std::optional<double> split;
    };
    // In the limits case the widest gap, 0.34 to 0.53, is passed over because its left band would
    // spread over 0.34; the gap 0.16 to 0.34 has its middle at 0.25. The tie case uses x values
    // that a double holds exactly (0.25, 0.4375, 0.625), so both gaps are exactly 0.1875 and the
    // tie is real.
    const Case cases[] = {
        {"two bands side by side", centred({{0.1, 0.2}, {0.1, 0.5}, {0.6, 0.2}, {0.6, 0.5}}), 0.35},
        {"bands one above the other", centred({{0.1, 0.1}, {0.1, 0.2}, {0.6, 0.6}, {0.6, 0.7}}), std::nullopt},
        {"three boxes", centred({{0.1, 0.2}, {0.6, 0.2}, {0.6, 0.5}}), std::nullopt},
        {"boxes off the page do not count", centred({{0.1, 0.2}, {0.6, 0.2}, {0.6, 0.5}, {1.2, 0.5}, {nan, 0.3}}),
         std::nullopt},
        {"centres on the page edge count", centred({{0.0, 0.2}, {0.0, 0.5}, {0.6, 0.2}, {0.6, 0.5}}), 0.3},
        {"one outlier makes no column", centred({{0.1, 0.2}, {0.1, 0.4}, {0.1, 0.6}, {0.9, 0.4}}), std::nullopt},
        {"limits still qualify: gap 0.18, middle 0.25, spread 0.19, overlap 0.05",
         centred({{0.0, 0.2}, {0.16, 0.75}, {0.34, 0.7}, {0.53, 0.9}}), 0.25},
        {"a gap under 0.18", centred({{0.1, 0.2}, {0.1, 0.5}, {0.27, 0.2}, {0.27, 0.5}}), std::nullopt},
        {"a middle outside the central half", centred({{0.7, 0.2}, {0.7, 0.5}, {0.95, 0.2}, {0.95, 0.5}}), std::nullopt},
        {"a band wider than 0.19", centred({{0.0, 0.2}, {0.2, 0.5}, {0.6, 0.2}, {0.6, 0.5}}), std::nullopt},
        {"a wider gap failing the overlap does not displace an accepted cut",
         centred({{0.2, 0.1}, {0.2, 0.3}, {0.381, 0.1}, {0.381, 0.3}, {0.566, 0.8}, {0.566, 0.9}}), 0.2905},
        {"equal gaps: the leftmost",
         centred({{0.25, 0.25}, {0.25, 0.5}, {0.4375, 0.25}, {0.4375, 0.5}, {0.625, 0.25}, {0.625, 0.5}}), 0.34375},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto split = layout::split(c.boxes);
        // Presence is compared first, because the check below dereferences both optionals; a
        // mismatch ends the test at this case.
        ASSERT_EQ(split.has_value(), c.split.has_value());
        if (split) {
            EXPECT_NEAR(*split, *c.split, 1e-12);
        }
    }
}

// A reading position is the lane number plus the centre's y, so the whole left column sorts before
// the right one: 0 + 0.9 for the low left box, 1 + 0.1 for the high right box.
TEST(QuestionColumnLayout, LanesAndReadingPositions)
{
    const QRectF low(0.1, 0.88, 0.1, 0.04);  // centre (0.15, 0.9)
    const QRectF high(0.6, 0.08, 0.1, 0.04); // centre (0.65, 0.1)
    EXPECT_EQ(layout::lane(high, std::nullopt), 0);
    EXPECT_EQ(layout::lane(high, 0.5), 1);
    EXPECT_EQ(layout::lane(QRectF(0.4, 0, 0.2, 0.1), 0.5), 1); // a centre on the split is right of it
    EXPECT_DOUBLE_EQ(layout::position(low, 0.5), 0.9);
    EXPECT_DOUBLE_EQ(layout::position(high, 0.5), 1.1);
    EXPECT_LT(layout::position(low, 0.5), layout::position(high, 0.5));
    // Without a split both boxes share lane 0 and plain height decides, which reverses the order
    // of the line above.
    EXPECT_GT(layout::position(low, std::nullopt), layout::position(high, std::nullopt));

    const QuestionCandidate c{PageRef{}, QRectF(0.1, 0.1, 0.1, 0.1), {QStringLiteral("3")}};
    // The candidate is built from page, box and labels alone, so these two checks pin the defaults
    // of the members left out.
    EXPECT_EQ(c.confidence, 1);
    EXPECT_FALSE(c.answerEnd);
}
