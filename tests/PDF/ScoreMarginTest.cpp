#include "Zervikon/PDF/ScoreMargin.h"

#include <gtest/gtest.h>

#include <QPainter>

using namespace zv;

// Its own namespace: the helpers below share names with other tests of the unity batch.
namespace score_margin_test {

namespace {

// A white page of 2121 × 3000 pixels with vertical dark strokes: x and width as fractions of the
// page, from and to as fractions of the height.
struct Stroke {
    double x, width, from, to;
};

QImage page(std::initializer_list<Stroke> strokes, bool transparent = false)
{
    QImage image(2121, 3000, transparent ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    image.fill(transparent ? Qt::transparent : Qt::white);
    QPainter painter(&image);
    for (const Stroke& s : strokes)
        painter.fillRect(QRectF(s.x * 2121, s.from * 3000, s.width * 2121, (s.to - s.from) * 3000), QColor(40, 40, 40));
    return image;
}

} // namespace

TEST(ScoreMargin, FindsThePrintedLine)
{
    const double column = 2.0 / 640; // a stroke covers one or two columns of the detection bitmap
    struct Case {
        const char* name;
        QImage image;
        double expected;
        double tolerance;
    };
    const Case cases[] = {
        {"blank page", page({}), 0.17, 0},
        {"thin line at 18 %", page({{115.0 / 640, 3.3 / 2121, 0, 1}}), 115.0 / 640, 1.0 / 640},
        {"line 3 pixels wide", page({{115.0 / 640, 3 * 3.3 / 2121, 0, 1}}), 116.0 / 640, column},
        {"line in bands 2 and 3 only", page({{0.18, 3.3 / 2121, 0.2, 0.4}}), 0.17, 0},
        {"line at 25 %", page({{0.25, 3.3 / 2121, 0, 1}}), 0.17, 0},
        // Expected: the stroke's centre.
        {"line between 20 % and 90 % of the height", page({{0.14, 6.0 / 2121, 0.2, 0.9}}), 0.14 + 3.0 / 2121, column},
        {"text beside a weaker line", page({{0.2, 6.0 / 2121, 0.15, 0.95}, {0.13, 6.0 / 2121, 0.3, 0.45}}),
         0.2 + 3.0 / 2121, column},
        {"line on a transparent page", page({{0.18, 6.0 / 2121, 0, 1}}, true), 0.18 + 3.0 / 2121, column},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(ScoreMargin::lineX(c.image), c.expected, c.tolerance + 1e-9) << c.name;
    EXPECT_EQ(ScoreMargin::lineX(QImage()), 0.17);
}

TEST(ScoreMargin, ScoreColumnCentre)
{
    const std::pair<std::optional<double>, double> cases[] = {
        {std::nullopt, 0.085}, {0.09, 0.085}, {0.27, 0.085}, {0.1, 0.05}, {0.26, 0.13}, {0.25, 0.125}, {0.18, 0.09},
    };
    for (const auto& [line, centre] : cases)
        EXPECT_DOUBLE_EQ(ScoreMargin::centerX(line), centre) << line.value_or(-1);
}

} // namespace score_margin_test
