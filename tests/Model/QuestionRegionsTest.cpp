// Fragments, drags on question guides and the edit rules.
#include "Zervikon/Model/QuestionRegions.h"

#include <gtest/gtest.h>

using namespace zv;
using Edge = QuestionBoundaryEdge;

namespace {
// One scan id behind all page references, so two of them differ by page index alone.
const QUuid scanID = QUuid::createUuid();
PageRef pg(qint64 i) { return PageRef{scanID, i}; }
const QList<PageRef> threePages{pg(0), pg(1), pg(2)};

// Pages stacked 1000 high with a gap of 100: page i spans y 1100 i to 1100 i + 1000, x 0 to 800.
const auto stackedFrame = [](const PageRef& p) -> std::optional<QRectF> {
    // No frame means the page is not laid out, and callers have to cope with that.
    if (p.pageIndex < 0 || p.pageIndex > 2)
        return std::nullopt;
    return QRectF(0, 1100.0 * double(p.pageIndex), 800, 1000);
};

// Compares with a small tolerance because the expected values come from floating-point sums such
// as 0.6 - 0.012.
void expectRect(const QRectF& actual, const QRectF& expected, const char* what)
{
    EXPECT_NEAR(actual.x(), expected.x(), 1e-12) << what;
    EXPECT_NEAR(actual.y(), expected.y(), 1e-12) << what;
    EXPECT_NEAR(actual.width(), expected.width(), 1e-12) << what;
    EXPECT_NEAR(actual.height(), expected.height(), 1e-12) << what;
}
} // namespace

TEST(QuestionFragment, ClippedToPage)
{
    // Bounds are fractions of the page, so clipping cuts to the unit square: x from -0.1 to 0.2
    // becomes 0 to 0.2, and y from 0.5 to 1.3 becomes 0.5 to 1. Bounds that are empty, negative or
    // not finite give no fragment.
    const struct {
        QRectF in;
        std::optional<QRectF> out;
    } cases[] = {
        {QRectF(-0.1, 0.5, 0.3, 0.8), QRectF(0, 0.5, 0.2, 0.5)},
        {QRectF(0.2, 0.2, 0.3, 0.3), QRectF(0.2, 0.2, 0.3, 0.3)},
        {QRectF(0.2, 0.2, 0, 0.3), std::nullopt},
        {QRectF(0.2, 0.2, 0.3, -0.1), std::nullopt},
        {QRectF(qQNaN(), 0.2, 0.3, 0.3), std::nullopt},
        {QRectF(0.2, 0.2, qInf(), 0.3), std::nullopt},
        {QRectF(1.0, 0.2, 0.3, 0.3), std::nullopt}, // touches the page's edge only
        {QRectF(1.5, 1.5, 0.3, 0.3), std::nullopt},
    };
    for (const auto& c : cases) {
        const auto clipped = ScanFragment{pg(0), c.in}.clippedToPage();
        // Has to stop here on a mismatch, since the expected value is dereferenced below.
        ASSERT_EQ(clipped.has_value(), c.out.has_value());
        if (clipped)
            expectRect(clipped->bounds, *c.out, "clip");
    }
}

TEST(QuestionFragment, RegionsPerPage)
{
    const QList<ScanFragment> f{{pg(0), QRectF(0.1, 0.1, 0.2, 0.2)}, {pg(1), QRectF(0, 0, 1, 1)}, {pg(0), QRectF(0.5, 0.6, 0.1, 0.1)}};
    const auto regions = questionRegions(f);
    EXPECT_EQ(regions.size(), 2);
    // Both parts on page 0 merge although one on page 1 stands between them. They span x 0.1 to
    // 0.6 and y 0.1 to 0.7, hence width 0.5 and height 0.6.
    expectRect(regions.value(pg(0)), QRectF(0.1, 0.1, 0.5, 0.6), "union");
    expectRect(regions.value(pg(1)), QRectF(0, 0, 1, 1), "separate page");
    EXPECT_TRUE(isHorizontal(Edge::left) && isHorizontal(Edge::right));
    EXPECT_FALSE(isHorizontal(Edge::start) || isHorizontal(Edge::end));
}

TEST(QuestionGuideHandle, ResizeTargetsThePageUnderThePointer)
{
    const auto handle = QuestionGuideHandle::resize(Edge::start);
    // The top edge of a fragment on page 2 dragged up into page 1 at 40% of its height.
    auto edit = handle.edit(QPointF(300, 1100 + 400), std::nullopt, pg(2), threePages, stackedFrame, 5);
    ASSERT_TRUE(edit);
    auto resize = std::get<FragmentResize>(*edit);
    EXPECT_EQ(resize.position.page, pg(1));
    // The pointer is at 1500 and page 1 starts at 1100, so 400 of 1000 gives 0.4. A top edge
    // carries no x.
    EXPECT_NEAR(resize.position.y, 0.4, 1e-12);
    EXPECT_FALSE(resize.position.x);
    EXPECT_EQ(resize.source, pg(2));
    EXPECT_EQ(resize.partIndex, 5);

    // In the gap above page 2: the first page below the pointer, at its top.
    resize = std::get<FragmentResize>(*QuestionGuideHandle::resize(Edge::start)
                                           .edit(QPointF(0, 2150), std::nullopt, pg(2), threePages, stackedFrame, {}));
    // Page 1 ends at 2100 and page 2 starts at 2200, so 2150 lies between them.
    EXPECT_EQ(resize.position.page, pg(2));
    EXPECT_EQ(resize.position.y, 0);

    // The bottom edge of page 0 dragged below the last page: clamped to that page's bottom.
    resize = std::get<FragmentResize>(*QuestionGuideHandle::resize(Edge::end)
                                           .edit(QPointF(0, 9000), std::nullopt, pg(0), threePages, stackedFrame, {}));
    EXPECT_EQ(resize.position.page, pg(2));
    EXPECT_EQ(resize.position.y, 1);

    // Side edges stay on their page and carry x.
    resize = std::get<FragmentResize>(*QuestionGuideHandle::resize(Edge::right)
                                           .edit(QPointF(200, 50), std::nullopt, pg(1), threePages, stackedFrame, {}));
    EXPECT_EQ(resize.position.page, pg(1));
    // The pointer at y 50 is over page 0, but the side edge keeps page 1 and y is clamped to its
    // top. The x is 200 of 800, so 0.25.
    EXPECT_EQ(resize.position.y, 0);
    EXPECT_NEAR(*resize.position.x, 0.25, 1e-12);

    // A pointer that is not a number, or a source page outside the list, gives no edit.
    EXPECT_FALSE(handle.edit(QPointF(qQNaN(), 0), std::nullopt, pg(1), threePages, stackedFrame, {}));
    EXPECT_FALSE(handle.edit(QPointF(0, 0), std::nullopt, pg(7), threePages, stackedFrame, {}));
}

TEST(QuestionGuideHandle, MovePicksTheNearerPage)
{
    const auto move = QuestionGuideHandle::move();
    // The frame lookup is a generic parameter because the two lookups used here are different
    // lambda types.
    auto destination = [&](double pointerY, auto frames) {
        const auto e = move.edit(QPointF(100, pointerY), QPointF(100, pointerY), pg(1), threePages, frames, {});
        return std::get<FragmentMove>(*e).destination;
    };
    EXPECT_EQ(destination(1500, stackedFrame), pg(1));
    EXPECT_EQ(destination(1040, stackedFrame), pg(0)); // in the gap, nearer page 0 (40 against 60)
    EXPECT_EQ(destination(1050, stackedFrame), pg(1)); // equal distance: stays
    // 60 below the end of page 1 at 2100 and 40 above the start of page 2 at 2200, so page 2 is
    // nearer.
    EXPECT_EQ(destination(2160, stackedFrame), pg(2));
    EXPECT_EQ(destination(-500, stackedFrame), pg(0));
    // A page without a frame is skipped; the search goes on past it.
    const QList<PageRef> four{pg(0), pg(1), pg(2), pg(3)};
    auto gappy = [](const PageRef& p) -> std::optional<QRectF> {
        // Takes the frame away from a page in the middle, while the pages after it keep their
        // positions.
        if (p.pageIndex == 2)
            return std::nullopt;
        return QRectF(0, 1100.0 * double(p.pageIndex), 800, 1000);
    };
    const auto e = move.edit(QPointF(100, 3400), QPointF(100, 3400), pg(1), four, gappy, {});
    // Page 3 starts at 3300, so the pointer at 3400 is inside it; stopping at the missing frame
    // would never get there.
    EXPECT_EQ(std::get<FragmentMove>(*e).destination, pg(3));
    // The origin is relative to the destination frame and not clamped.
    const auto o = std::get<FragmentMove>(*move.edit(QPointF(-80, 1100 + 500), QPointF(0, 1500), pg(1), threePages,
                                                     stackedFrame, 2));
    // The first point gives the origin: -80 of 800 is -0.1, and 1600 less 1100 is 500 of 1000, so
    // 0.5. Keeping the part on the page is left to the step that applies the move.
    EXPECT_NEAR(o.origin.x(), -0.1, 1e-12);
    EXPECT_NEAR(o.origin.y(), 0.5, 1e-12);
    EXPECT_EQ(o.partIndex, 2);
}

TEST(FragmentEditRules, Resize)
{
    const QList<ScanFragment> lone{{pg(1), QRectF(0.1, 0.4, 0.5, 0.2)}};
    // The second part matters when an edge is dragged past its opposite: with another part left
    // the dragged one is removed, while a lone part shrinks to a minimum.
    const QList<ScanFragment> two = lone + QList<ScanFragment>{{pg(2), QRectF(0.1, 0.0, 0.5, 0.2)}};
    const QList<ScanFragment> narrow{{pg(1), QRectF(0.5, 0.4, 0.03, 0.2)}};
    auto resize = [](Edge e, qint64 page, double y, std::optional<double> x = std::nullopt,
                     std::optional<qint64> part = std::nullopt) {
        // The source is page 1 in all cases; the page argument is where the edge is dropped.
        return QuestionFragmentEdit(FragmentResize{e, pg(1), {pg(page), y, x}, part});
    };
    // The opposite edge stays put. The lone part ends at 0.6, so a top at 0.3 gives height 0.3,
    // and a top at 0.9 stops at 0.588, which leaves the minimum height of 0.012. That minimum also
    // holds on a newly reached page: a top at 0.995 is pulled up to 0.988, and a bottom at 0.005
    // is pushed down to 0.012.
    const struct {
        const char* what;
        QuestionFragmentEdit edit;
        QList<ScanFragment> parts;
        // No value means the edit is refused. That differs from a result equal to the input, as
        // with the narrow part.
        std::optional<QList<ScanFragment>> result;
    } cases[] = {
        {"top edge up", resize(Edge::start, 1, 0.3), lone, QList<ScanFragment>{{pg(1), QRectF(0.1, 0.3, 0.5, 0.3)}}},
        {"top below bottom, lone", resize(Edge::start, 1, 0.9), lone,
         QList<ScanFragment>{{pg(1), QRectF(0.1, 0.588, 0.5, 0.012)}}},
        {"top below bottom, two parts", resize(Edge::start, 1, 0.9), two, QList<ScanFragment>{two[1]}},
        {"bottom above top, two parts", resize(Edge::end, 1, 0.1), two, QList<ScanFragment>{two[1]}},
        {"bottom down, clamped", resize(Edge::end, 1, 1.7), lone, QList<ScanFragment>{{pg(1), QRectF(0.1, 0.4, 0.5, 0.6)}}},
        {"right past left of a narrow part", resize(Edge::right, 1, 0.5, 0.2), narrow, narrow},
        {"left edge", resize(Edge::left, 1, 0.5, -0.3), lone, QList<ScanFragment>{{pg(1), QRectF(0, 0.4, 0.6, 0.2)}}},
        {"side edge without x", resize(Edge::left, 1, 0.5), lone, std::nullopt},
        {"y not finite", resize(Edge::start, 1, qQNaN()), lone, std::nullopt},
        {"part index on another page", resize(Edge::start, 1, 0.3, {}, 1), two, std::nullopt},
        {"part index out of range", resize(Edge::start, 1, 0.3, {}, 4), two, std::nullopt},
        {"top onto a later page", resize(Edge::start, 2, 0.3), two, std::nullopt},
        {"bottom onto an earlier page", resize(Edge::end, 0, 0.3), lone, std::nullopt},
        {"side edge onto another page", resize(Edge::right, 2, 0.3, 0.5), lone, std::nullopt},
        {"onto a page not shown", resize(Edge::start, 7, 0.3), lone, std::nullopt},
        {"top onto the previous page", resize(Edge::start, 0, 0.995), lone,
         QList<ScanFragment>{{pg(1), QRectF(0.1, 0, 0.5, 0.6)}, {pg(0), QRectF(0.1, 0.988, 0.5, 0.012)}}},
        {"bottom two pages down", resize(Edge::end, 3, 0.005), lone,
         QList<ScanFragment>{{pg(1), QRectF(0.1, 0.4, 0.5, 0.6)}, {pg(2), QRectF(0.1, 0, 0.5, 1)},
                             {pg(3), QRectF(0.1, 0, 0.5, 0.012)}}},
    };
    // The order of this list decides which page is earlier or later. Page 7 is not in it, so a
    // drop there is refused.
    const QList<PageRef> pages{pg(0), pg(1), pg(2), pg(3)};
    for (const auto& c : cases) {
        const auto result = applyFragmentEdit(c.edit, c.parts, pages);
        ASSERT_EQ(result.has_value(), c.result.has_value()) << c.what;
        if (!result)
            continue;
        // Checked before the loop, which indexes both lists with the same counter.
        ASSERT_EQ(result->size(), c.result->size()) << c.what;
        for (qsizetype i = 0; i < result->size(); ++i) {
            EXPECT_EQ((*result)[i].page, (*c.result)[i].page) << c.what;
            expectRect((*result)[i].bounds, (*c.result)[i].bounds, c.what);
        }
    }
}

TEST(FragmentEditRules, TopEdgeOverSeveralPagesAppendsInReverseOrder)
{
    const QList<PageRef> pages{pg(0), pg(1), pg(2), pg(3)};
    const QList<ScanFragment> parts{{pg(3), QRectF(0.2, 0.5, 0.6, 0.3)}};
    const auto result = applyFragmentEdit(FragmentResize{Edge::start, pg(3), {pg(0), 0.25, {}}, {}}, parts, pages);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->size(), 4);
    // The dragged part keeps index 0, and the new ones are added from the nearest page up to the
    // target.
    EXPECT_EQ((*result)[1].page, pg(2));
    EXPECT_EQ((*result)[2].page, pg(1));
    EXPECT_EQ((*result)[3].page, pg(0));
    // The bottom stays at 0.8 while the top goes to the page's edge, so the height is 0.8. The
    // page between is filled from top to bottom, the target page from 0.25 down, and x and width
    // are taken over from the dragged part.
    expectRect((*result)[0].bounds, QRectF(0.2, 0, 0.6, 0.8), "dragged part");
    expectRect((*result)[2].bounds, QRectF(0.2, 0, 0.6, 1), "page between");
    expectRect((*result)[3].bounds, QRectF(0.2, 0.25, 0.6, 0.75), "target page");
}

TEST(FragmentEditRules, MoveAndResetWidth)
{
    const QList<ScanFragment> parts{{pg(0), QRectF(0.1, 0.1, 0.4, 0.2)}, {pg(1), QRectF(0.1, 0.1, 0.2, 0.2)}};
    // Without a part index the part found on the source page is moved.
    auto moved = applyFragmentEdit(FragmentMove{pg(0), QPointF(0.9, 0.95), {}, pg(2)}, parts, threePages);
    ASSERT_TRUE(moved);
    EXPECT_EQ((*moved)[0].page, pg(2));
    // The size is kept and the origin gives way: 0.9 + 0.4 runs past 1, so x becomes 0.6, and 0.95
    // + 0.2 does too, so y becomes 0.8.
    expectRect((*moved)[0].bounds, QRectF(0.6, 0.8, 0.4, 0.2), "pushed into the corner");
    EXPECT_EQ((*moved)[1], parts[1]);

    // Refused in turn: a destination that is not shown, an origin that is not finite, and a source
    // page without a part.
    EXPECT_FALSE(applyFragmentEdit(FragmentMove{pg(0), QPointF(0.1, 0.1), {}, pg(9)}, parts, threePages));
    EXPECT_FALSE(applyFragmentEdit(FragmentMove{pg(0), QPointF(qInf(), 0.1), {}, {}}, parts, threePages));
    EXPECT_FALSE(applyFragmentEdit(FragmentMove{pg(2), QPointF(0.1, 0.1), {}, {}}, parts, threePages));

    const auto wide = applyFragmentEdit(FragmentResetWidth{pg(1), 1}, parts, threePages);
    ASSERT_TRUE(wide);
    // x and width change to cover the page; y and height stay.
    expectRect((*wide)[1].bounds, QRectF(0, 0.1, 1, 0.2), "full width");
    // Part 0 exists but lies on page 0, so index and page contradict each other.
    EXPECT_FALSE(applyFragmentEdit(FragmentResetWidth{pg(1), 0}, parts, threePages));
}

TEST(FragmentEditRules, IndexLookup)
{
    // The lookup goes by page and index, so the bounds can stay empty.
    const QList<ScanFragment> parts{{pg(0), {}}, {pg(1), {}}, {pg(1), {}}};
    // Without an index the first part on the page is taken; an explicit index is needed to reach
    // the second one.
    EXPECT_EQ(fragmentIndex(parts, pg(1), std::nullopt), 1);
    EXPECT_EQ(fragmentIndex(parts, pg(1), 2), 2);
    EXPECT_EQ(fragmentIndex(parts, pg(1), 0), std::nullopt); // no fallback to another part on the page
    EXPECT_EQ(fragmentIndex(parts, pg(1), -1), std::nullopt);
    EXPECT_EQ(fragmentIndex(parts, pg(2), std::nullopt), std::nullopt);
}
