/*
 * Checks the geometry that turns a drop, click or drag on a page into a rectangle for a name or
 * question. Rectangles are fractions of the page with y running downwards, so 1 is the right or
 * bottom edge. Text boxes found on the page steer the result: a nearby line is framed, and without
 * one a default size is placed around the point. Drags over several pages give one fragment per
 * page plus the order of the pages. The last tests cover finding the page nearest to a height and
 * the timer that repeats a step while autoscrolling, which needs a running event loop.
 */
#include "Zervikon/Linking/AssignmentClickGeometry.h"
#include "Zervikon/Linking/AssignmentDropGeometry.h"
#include "tests/support/PdfBuilder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <cmath>
#include <limits>

using namespace zv;
namespace adg = zv::AssignmentDropGeometry;
namespace acg = zv::AssignmentClickGeometry;

namespace {

constexpr double notFinite = std::numeric_limits<double>::quiet_NaN();

// Compares with a tolerance of 1e-9, because the expected values are decimal sums that rarely come
// out exact in binary. The name identifies the failing table row.
void expectRect(const QRectF& actual, const QRectF& expected, const char* name)
{
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9) << name;
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9) << name;
    EXPECT_NEAR(actual.width(), expected.width(), 1e-9) << name;
    EXPECT_NEAR(actual.height(), expected.height(), 1e-9) << name;
}

} // namespace

TEST(DropGeometryTest, RegionAtADropPoint)
{
    const QRectF line(0.2, 0.3, 0.3, 0.02);
    const QRectF header(0.4, 0.05, 0.4, 0.04);
    const auto name = AssignmentDropKind::name, question = AssignmentDropKind::question;
    // Without a usable box the region has a fixed size centred on the point: 0.16 by 0.065 for a
    // question, 0.18 by 0.045 for a name. For a question at 0.5 that gives x = 0.5 - 0.08 = 0.42
    // and y = 0.5 - 0.0325 = 0.4675. At the corner it is shifted inwards, not cut, so x = 1 - 0.16
    // = 0.84.
    const struct {
        const char* name;
        QPointF point;
        // A chosen box grows by 0.008 on both sides and 0.006 above and below. The line ends at x
        // = 0.5 and the point is level with it, so the reach of 0.085 for names and 0.095 for
        // questions is purely horizontal there. The offsets of 1e-12 and 1e-6 keep those rows off
        // the exact limit, where rounding would decide.
        QList<QRectF> boxes;
        AssignmentDropKind kind;
        std::optional<QRectF> header;
        // The tie row uses binary fractions so that both distances are exactly 0.0625: 0.5 -
        // 0.4375 on the left and 0.5625 - 0.5 on the right. With rounded decimals one box could
        // end up nearer and the order of the list would not be tested.
        QRectF expected;
    } cases[] = {
        {"question without boxes", {0.5, 0.5}, {}, question, {}, {0.42, 0.4675, 0.16, 0.065}},
        {"name without boxes", {0.5, 0.5}, {}, name, {}, {0.41, 0.4775, 0.18, 0.045}},
        {"question in the corner", {1, 1}, {}, question, {}, {0.84, 0.935, 0.16, 0.065}},
        {"not finite counts as the middle", {notFinite, 0.5}, {}, question, {}, {0.42, 0.4675, 0.16, 0.065}},
        {"name beside the header", {0.82, 0.11}, {QRectF(0.8, 0.1, 0.1, 0.02)}, name, header, header},
        {"question ignores the header", {0.82, 0.11}, {}, question, header, {0.74, 0.0775, 0.16, 0.065}},
        {"name on a nearby line", {0.55, 0.31}, {line}, name, {}, line.adjusted(-0.008, -0.006, 0.008, 0.006)},
        {"name just within 0.085", {0.5 + 0.085 - 1e-12, 0.31}, {line}, name, {}, line.adjusted(-0.008, -0.006, 0.008, 0.006)},
        {"name beyond 0.085", {0.5 + 0.085 + 1e-6, 0.31}, {line}, name, {}, {0.585001 - 0.09, 0.31 - 0.0225, 0.18, 0.045}},
        {"question just within 0.095", {0.5 + 0.095 - 1e-12, 0.31}, {line}, question, {}, line.adjusted(-0.008, -0.006, 0.008, 0.006)},
        {"too wide a box is never chosen", {0.5, 0.5}, {QRectF(0.01, 0.49, 0.97, 0.02)}, question, {}, {0.42, 0.4675, 0.16, 0.065}},
        {"first of two equally near boxes", {0.5, 0.4453125}, {QRectF(0.125, 0.4375, 0.3125, 0.015625), QRectF(0.5625, 0.4375, 0.3125, 0.015625)},
         name, {}, QRectF(0.125, 0.4375, 0.3125, 0.015625).adjusted(-0.008, -0.006, 0.008, 0.006)},
    };
    for (const auto& c : cases)
        expectRect(adg::region(c.point, c.boxes, c.kind, c.header), c.expected, c.name);
}

TEST(DropGeometryTest, QuestionBlocksGrowOverCompactFollowingLines)
{
    // Seven lines 0.015 high with gaps of 0.01: the block stops at six boxes.
    QList<QRectF> lines;
    for (int i = 0; i < 7; ++i)
        lines.append(QRectF(0.1, 0.2 + i * 0.025, 0.4, 0.015));
    // The point lies in the first line. The sixth line ends at 0.2 + 5 * 0.025 + 0.015 = 0.34, and
    // the margin of 0.006 brings the bottom to 0.346; the seventh line follows just as closely but
    // is left out.
    const QRectF six = adg::region(QPointF(0.2, 0.21), lines, AssignmentDropKind::question);
    EXPECT_NEAR(six.bottom(), lines[5].bottom() + 0.006, 1e-9);
    // A line that starts too far right, or would make the block too wide, stays out.
    const QRectF shifted = adg::region(QPointF(0.2, 0.21), {lines[0], QRectF(0.3, 0.225, 0.3, 0.015)}, AssignmentDropKind::question);
    EXPECT_NEAR(shifted.bottom(), lines[0].bottom() + 0.006, 1e-9);
    // The second line starts level with the first, so only its width of 0.7 keeps it out; the same
    // line with a width of 0.5 joins below.
    const QRectF wide = adg::region(QPointF(0.2, 0.21), {lines[0], QRectF(0.1, 0.225, 0.7, 0.015)}, AssignmentDropKind::question);
    EXPECT_NEAR(wide.bottom(), lines[0].bottom() + 0.006, 1e-9);
    const QRectF joined = adg::region(QPointF(0.2, 0.21), {lines[0], QRectF(0.1, 0.225, 0.5, 0.015)}, AssignmentDropKind::question);
    EXPECT_NEAR(joined.bottom(), 0.24 + 0.006, 1e-9);
}

TEST(DropGeometryTest, OneRowQuestion)
{
    // About 0.0337, roughly half the height of the default question region. The width stays 0.16
    // and the region is shifted inwards at the page edges in the same way.
    const double h = 1 / 29.7;
    expectRect(adg::oneRowQuestion(QPointF(0.5, 0.5)), QRectF(0.42, 0.5 - h / 2, 0.16, h), "middle");
    expectRect(adg::oneRowQuestion(QPointF(0.95, 1)), QRectF(0.84, 1 - h, 0.16, h), "corner");
    expectRect(adg::oneRowQuestion(QPointF(notFinite, notFinite)), QRectF(0.42, 0.5 - h / 2, 0.16, h), "not finite");
}

TEST(DropGeometryTest, WordsBecomePhrasesLineByLine)
{
    // The words are given out of reading order on purpose, as phrases must come back from top to
    // bottom and then from left to right. Tops of 0.50 and 0.501 still count as one line.
    const QList<QRectF> words{
        QRectF(0.30, 0.50, 0.05, 0.02), // second line, right word far away
        QRectF(0.10, 0.50, 0.05, 0.02), // second line
        QRectF(0.16, 0.501, 0.05, 0.02), // 0.01 after the previous: merges
        QRectF(0.10, 0.20, 0.05, 0.02), // first line
        QRectF(0.143, 0.20, 0.05, 0.02), // overlaps by 0.007: stays apart
    };
    const QList<QRectF> phrases = adg::textBoxes(words);
    ASSERT_EQ(phrases.size(), 4);
    expectRect(phrases[0], QRectF(0.10, 0.20, 0.05, 0.02), "first line, first word");
    expectRect(phrases[1], QRectF(0.143, 0.20, 0.05, 0.02), "first line, overlapping word");
    // The union of both words: x runs from 0.10 to 0.16 + 0.05 = 0.21, and y from 0.50 to 0.501 +
    // 0.02 = 0.521.
    expectRect(phrases[2], QRectF(0.10, 0.50, 0.11, 0.021), "second line, merged");
    expectRect(phrases[3], QRectF(0.30, 0.50, 0.05, 0.02), "second line, far word");
}

TEST(DropGeometryTest, TextBoxesOfAPdfPage)
{
    test::PdfPage page = test::a4Page();
    page.texts = {{QPointF(72, 700), QStringLiteral("Opgave")}, {QPointF(118, 700), QStringLiteral("3a")},
                  {QPointF(72, 300), QStringLiteral("x")}};
    const QByteArray pdf = test::buildPdf({page, test::a4Page()});
    const QList<QRectF> boxes = adg::textBoxes(pdf, 0);
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_NEAR(boxes[0].left(), 72 / 595.28, 0.01);
    EXPECT_GT(boxes[0].right(), 125 / 595.28); // "Opgave 3a" is one phrase
    // PDF text positions count upwards from the foot of the page, so a baseline at 700 points lies
    // (841.89 - 700) / 841.89, about 0.169, from the top. The baseline at 300 comes to about
    // 0.644, hence the second box below 0.6.
    EXPECT_NEAR(boxes[0].bottom(), (841.89 - 700) / 841.89, 0.01);
    EXPECT_GT(boxes[1].top(), 0.6);
    // A page without text, an index beyond the last page and data that is no PDF give an empty
    // list, not an error.
    EXPECT_TRUE(adg::textBoxes(pdf, 1).isEmpty());
    EXPECT_TRUE(adg::textBoxes(pdf, 5).isEmpty());
    EXPECT_TRUE(adg::textBoxes(QByteArray("geen pdf"), 0).isEmpty());
}

TEST(DropGeometryTest, StretchingAQuestionOverPages)
{
    using Sizing = AssignmentQuestionDropSizing<int>;
    const QList<int> pages{0, 1, 2, 3};
    const auto all = [](const int&) { return true; };
    Sizing sizing;
    // Without an earlier anchor and without a proposed rectangle there is nothing to show.
    EXPECT_FALSE(sizing.update(1, 0.5, false, std::nullopt, pages, false, all));
    EXPECT_FALSE(sizing.hasPreview());
    // The proposed rectangle becomes the anchor on page 1, from which the stretches below are
    // measured.
    const auto anchored = sizing.update(1, 0.5, false, QRectF(0.1, 0.4, 0.8, 0.2), pages, false, all);
    ASSERT_TRUE(anchored);
    EXPECT_EQ(anchored->orderedPages, QList<int>{1});
    ASSERT_TRUE(sizing.hasPreview());

    // The anchor page is filled from the anchor's top 0.4 to its foot, and page 2 completely. On
    // page 3 the fragment ends half an anchor height below the pointer: 0.3 + 0.2 / 2 = 0.4.
    const auto down = sizing.update(3, 0.3, true, std::nullopt, pages, false, all);
    ASSERT_TRUE(down);
    EXPECT_EQ(down->start, 1);
    EXPECT_EQ(down->orderedPages, (QList<int>{1, 2, 3}));
    expectRect(down->fragments.value(1), QRectF(0.1, 0.4, 0.8, 0.6), "anchor page");
    expectRect(down->fragments.value(2), QRectF(0.1, 0, 0.8, 1), "middle page");
    expectRect(down->fragments.value(3), QRectF(0.1, 0, 0.8, 0.4), "current page");

    // Above the anchor the top moves to 0.3 - 0.1 = 0.2 while the anchor's bottom stays at 0.6,
    // giving a height of 0.4.
    const auto up = sizing.update(1, 0.3, true, std::nullopt, pages, false, all);
    ASSERT_TRUE(up);
    expectRect(up->fragments.value(1), QRectF(0.1, 0.2, 0.8, 0.4), "upwards on the anchor page");

    // One refused page in between blocks the whole stretch, and so does a page list that lacks the
    // anchor page.
    EXPECT_FALSE(sizing.update(3, 0.3, true, std::nullopt, pages, false, [](const int& p) { return p != 2; }));
    EXPECT_FALSE(sizing.update(3, 0.3, true, std::nullopt, QList<int>{0, 2, 3}, false, all));
    // Without Shift and without a proposal the anchor stays.
    EXPECT_FALSE(sizing.update(2, 0.9, false, std::nullopt, pages, false, all));
    EXPECT_EQ(sizing.previous->page, 1);
    const auto wide = sizing.update(2, 0.9, false, QRectF(0.3, 0.5, 0.2, 0.1), pages, true, all);
    expectRect(wide->fragments.value(2), QRectF(0, 0.5, 1, 0.1), "full width");
}

TEST(ClickGeometryTest, QuestionFrameAtAClick)
{
    // The frame spans the full width and starts 0.009 above the click or above the line found, at
    // least 0.075 high where the page has room: 0.5 gives a top of 0.491. Near the foot the top
    // moves up to 0.965, so that a height of 0.035 remains.
    const struct {
        const char* name;
        QPointF click;
        QList<QRectF> boxes;
        QRectF expected;
    } cases[] = {
        {"no lines, middle", {0.5, 0.5}, {}, {0, 0.491, 1, 0.075}},
        {"no lines, near the foot", {0.5, 0.99}, {}, {0, 0.965, 1, 0.035}},
        {"no lines, near the top", {0.5, 0.005}, {}, {0, 0, 1, 0.075}},
        {"a line 0.13 high is no line", {0.5, 0.5}, {QRectF(0.2, 0.45, 0.5, 0.13)}, {0, 0.491, 1, 0.075}},
        {"a line off the page is no line", {0.5, 0.5}, {QRectF(0.2, 0.49, 0.9, 0.02)}, {0, 0.491, 1, 0.075}},
        {"0.15 left of a line finds it", {0.05, 0.31}, {QRectF(0.2, 0.3, 0.3, 0.02)}, {0, 0.291, 1, 0.075}},
        {"0.1 right of a line does not", {0.6, 0.31}, {QRectF(0.2, 0.3, 0.3, 0.02)}, {0, 0.301, 1, 0.075}},
    };
    for (const auto& c : cases)
        expectRect(acg::questionFrame(c.click, c.boxes), c.expected, c.name);

    // A block of lines gives a frame down to the block's grown bottom.
    const QList<QRectF> lines{QRectF(0.1, 0.3, 0.4, 0.02), QRectF(0.1, 0.33, 0.4, 0.02), QRectF(0.1, 0.36, 0.4, 0.02),
                              QRectF(0.1, 0.39, 0.4, 0.02)};
    // The click falls in the second line, so the top is 0.33 - 0.009 = 0.321 and the line above
    // stays out. The bottom is that of the last line plus the margin, 0.41 + 0.006 = 0.416.
    const QRectF frame = acg::questionFrame(QPointF(0.3, 0.34), lines);
    EXPECT_NEAR(frame.top(), 0.321, 1e-9);
    EXPECT_NEAR(frame.bottom(), 0.416, 1e-9);
}

TEST(ClickGeometryTest, DragPlacements)
{
    // The arguments are start page, start height, end page and end height. On a single page the
    // two heights may come in either order.
    const auto one = acg::placement(1, 0.4, 1, 0.2);
    ASSERT_TRUE(one);
    expectRect(one->fragments.value(1), QRectF(0, 0.2, 1, 0.2), "same page");
    EXPECT_EQ(one->orderedPages, QList<int>{1});
    // No height means no placement; two heights below the foot of the page also leave nothing.
    EXPECT_FALSE(acg::placement(1, 0.3, 1, 0.3));
    EXPECT_FALSE(acg::placement(1, 1.2, 1, 1.5));

    const auto down = acg::placement(2, 0.6, 4, 0.3);
    ASSERT_TRUE(down);
    EXPECT_EQ(down->start, 2);
    EXPECT_EQ(down->orderedPages, (QList<int>{2, 3, 4}));
    expectRect(down->fragments.value(2), QRectF(0, 0.6, 1, 0.4), "down, first");
    expectRect(down->fragments.value(3), QRectF(0, 0, 1, 1), "down, middle");
    expectRect(down->fragments.value(4), QRectF(0, 0, 1, 0.3), "down, last");

    // Dragging upwards keeps the pages in drag order, 4, 3, 2. The first page is covered from its
    // top down to the start, and the last from the end point to its foot.
    const auto up = acg::placement(4, 0.3, 2, 0.6);
    ASSERT_TRUE(up);
    EXPECT_EQ(up->start, 4);
    EXPECT_EQ(up->orderedPages, (QList<int>{4, 3, 2}));
    expectRect(up->fragments.value(4), QRectF(0, 0, 1, 0.3), "up, first");
    expectRect(up->fragments.value(2), QRectF(0, 0.6, 1, 0.4), "up, last");

    // Starting at the very foot would leave an empty fragment on page 1; a sliver of 0.001 is kept
    // so that the start page stays part of the placement.
    const auto fromBottom = acg::placement(1, 1, 2, 0.5);
    ASSERT_TRUE(fromBottom);
    expectRect(fromBottom->fragments.value(1), QRectF(0, 0.999, 1, 0.001), "kept sliver");
}

TEST(ClickGeometryTest, NearestPage)
{
    // Pages 100 high with gaps of 20: page i spans 120 i ... 120 i + 100.
    const auto frames = [](int i) { return std::optional(QRectF(0, 120 * i, 600, 100)); };
    // Heights in a gap go to the nearer page: between 100 and 120, 105 gives page 0 and 115 gives
    // page 1. At 110 both are 10 away and the earlier page wins. Heights outside the stack go to
    // the first or last page.
    const struct {
        double y;
        int count;
        std::optional<int> expected;
    } cases[] = {{50, 5, 0}, {-30, 5, 0}, {250, 5, 2}, {105, 5, 0}, {115, 5, 1}, {110, 5, 0}, {9999, 5, 4}, {100, 5, 0},
                 {50, 0, std::nullopt}, {590, 5, 4}, {580, 5, 4}};
    for (const auto& c : cases)
        EXPECT_EQ(acg::nearestPage(c.y, c.count, frames), c.expected) << c.y;
    EXPECT_EQ(acg::nearestPage(50, 3, [](int) { return std::optional<QRectF>(); }), std::nullopt);
}

TEST(ClickGeometryTest, AutoscrollKeepsOneTimer)
{
    QuestionPlacementAutoscroll autoscroll;
    int first = 0, second = 0;
    autoscroll.start([&] { ++first; });
    // A start while already running is ignored: the first step keeps ticking and the second is
    // never called.
    autoscroll.start([&] { ++second; });
    EXPECT_TRUE(autoscroll.isRunning());
    QElapsedTimer clock;
    clock.start();
    // The timer fires only while events are processed; the limit of two seconds makes a timer that
    // never ticks fail the test instead of hanging it.
    while (first < 2 && clock.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_GE(first, 2);
    EXPECT_EQ(second, 0);
    autoscroll.stop();
    autoscroll.stop();
    EXPECT_FALSE(autoscroll.isRunning());
    // A step may stop the autoscroll from inside its own tick.
    int ticks = 0;
    autoscroll.start([&] {
        ++ticks;
        autoscroll.stop();
    });
    clock.restart();
    while (ticks == 0 && clock.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(ticks, 1);
    EXPECT_FALSE(autoscroll.isRunning());
}
