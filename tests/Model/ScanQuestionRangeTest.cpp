// Question ranges on a student's pages and the stored overrides they come from.
#include "Zervikon/Model/ScanQuestionRange.h"

#include <gtest/gtest.h>

using namespace zv;

// Its own namespace: the helpers below share names with other tests of the unity batch.
namespace scan_question_range_test {

namespace {
// Checks how the area of a question on a student's pages is built and then changed. A range is
// made from parts, regions or saved boundaries, and an override or an edit yields a new range and
// leaves the old one as it was. The page list passed along decides both which pages count and in
// what order. All page references share this one scan id, so pg(n) means the same page in every
// test.
const QUuid scanID = QUuid::createUuid();
// pages below holds 0 to 4, so a higher index gives a page that is not the student's.
PageRef pg(qint64 i) { return PageRef{scanID, i}; }
// Globals in one file are initialised from top to bottom. scanID must stay above this list, which
// reads it through pg.
const QList<PageRef> pages{pg(0), pg(1), pg(2), pg(3), pg(4)};

// y is a fraction of the page height measured from the top: 0 is the upper edge and 1 the lower.
QuestionBoundaryPosition at(qint64 page, double y) { return {pg(page), y, std::nullopt}; }

// Compares with a tolerance because widths and heights come from subtracting edges. 0.312 - 0.30,
// for example, need not be exactly 0.012 in floating point.
void expectRect(const QRectF& actual, const QRectF& expected, const char* what = "")
{
    EXPECT_NEAR(actual.x(), expected.x(), 1e-12) << what;
    EXPECT_NEAR(actual.y(), expected.y(), 1e-12) << what;
    EXPECT_NEAR(actual.width(), expected.width(), 1e-12) << what;
    EXPECT_NEAR(actual.height(), expected.height(), 1e-12) << what;
}
} // namespace

TEST(ScanQuestionRange, FromParts)
{
    // A range needs at least one usable part. A part off the pages and a part without width each
    // leave none, and the result is empty.
    EXPECT_FALSE(ScanQuestionRange::fromParts({{pg(9), QRectF(0, 0, 1, 1)}}, pages));
    EXPECT_FALSE(ScanQuestionRange::fromParts({{pg(1), QRectF(0, 0, 0, 1)}}, pages));

    // Given in reverse page order, with two parts on one page and one off the pages.
    const QList<ScanFragment> parts{{pg(3), QRectF(0.1, 0.1, 0.2, 0.2)},
                                    {pg(9), QRectF(0, 0, 1, 1)},
                                    {pg(1), QRectF(0.2, 0.5, 0.3, 0.7)},
                                    {pg(3), QRectF(0.5, 0.6, 0.2, 0.2)}};
    const auto range = ScanQuestionRange::fromParts(parts, pages, true);
    ASSERT_TRUE(range);
    // There is one entry per part, in the order given, so page 3 appears twice.
    EXPECT_EQ(range->fragmentPages, (QList<PageRef>{pg(3), pg(1), pg(3)}));
    EXPECT_EQ(range->parts.size(), 3);
    // 0.5 + 0.7 passes the lower edge, so the height is cut to 0.5.
    expectRect(range->parts[1].bounds, QRectF(0.2, 0.5, 0.3, 0.5)); // clipped
    // The region encloses both parts on page 3: 0.1 to 0.7 across and 0.1 to 0.8 down.
    expectRect(range->regions.value(pg(3)), QRectF(0.1, 0.1, 0.6, 0.7));
    // The start follows page order, not list order: page 1 comes first although its part was given
    // later. The end is the lowest edge on the last page, 0.6 + 0.2.
    EXPECT_EQ(range->start, at(1, 0.5));
    EXPECT_EQ(range->end.page, pg(3));
    EXPECT_NEAR(range->end.y, 0.8, 1e-12);
    EXPECT_TRUE(range->proposed);
}

TEST(ScanQuestionRange, FromRegionsFollowsThePageOrder)
{
    const QMap<PageRef, QRectF> regions{{pg(2), QRectF(0, 0, 1, 0.5)}, {pg(0), QRectF(0, 0.5, 1, 0.5)}, {pg(7), QRectF(0, 0, 1, 1)}};
    // A QMap keeps its own key order, so the sequence has to come from this list. It puts page 2
    // first, and the range therefore starts there and ends on page 0.
    const QList<PageRef> order{pg(2), pg(0), pg(1)};
    const auto range = ScanQuestionRange::fromRegions(regions, order);
    ASSERT_TRUE(range);
    EXPECT_EQ(range->fragmentPages, (QList<PageRef>{pg(2), pg(0)}));
    EXPECT_EQ(range->start, at(2, 0));
    EXPECT_EQ(range->end, at(0, 1));
    EXPECT_FALSE(range->proposed);
}

TEST(ScanQuestionRange, FromSavedBoundaries)
{
    auto saved = [](QuestionBoundaryPosition s, QuestionBoundaryPosition e) {
        QuestionBoundaryOverride o;
        o.start = s;
        o.end = e;
        return ScanQuestionRange::fromSavedBoundaries(o, pages);
    };
    // A strip 0.01 high gives no range and one 0.012 high does, so the smallest accepted height
    // lies between them.
    EXPECT_FALSE(saved(at(1, 0.30), at(1, 0.31)));
    const auto close = saved(at(1, 0.30), at(1, 0.312));
    ASSERT_TRUE(close);
    expectRect(close->regions.value(pg(1)), QRectF(0, 0.30, 1, 0.012));

    // Starting at the bottom of page 2 and ending at the top of page 4 leaves strips without
    // height there. Both are dropped and the whole of page 3 remains.
    const auto onlyMiddle = saved(at(2, 1.0), at(4, 0.0));
    ASSERT_TRUE(onlyMiddle);
    EXPECT_EQ(onlyMiddle->regions.keys(), QList<PageRef>{pg(3)});
    expectRect(onlyMiddle->regions.value(pg(3)), QRectF(0, 0, 1, 1));

    // The first page runs from the start to its bottom, the last from its top to the end, and
    // pages between count whole.
    const auto span = saved(at(1, 0.25), at(3, 0.5));
    ASSERT_TRUE(span);
    EXPECT_EQ(span->fragmentPages, (QList<PageRef>{pg(1), pg(2), pg(3)}));
    expectRect(span->regions.value(pg(1)), QRectF(0, 0.25, 1, 0.75));
    expectRect(span->regions.value(pg(3)), QRectF(0, 0, 1, 0.5));

    EXPECT_FALSE(saved(at(3, 0.2), at(1, 0.5)));  // wrong order
    EXPECT_FALSE(saved(at(1, -0.1), at(3, 0.5))); // outside the page
    EXPECT_FALSE(saved(at(8, 0.1), at(3, 0.5)));  // not the student's page
    QuestionBoundaryOverride startOnly;
    startOnly.start = at(1, 0.1);
    // Both boundaries are required here. adjusting, by contrast, takes a missing one from the
    // range it is called on.
    EXPECT_FALSE(ScanQuestionRange::fromSavedBoundaries(startOnly, pages));

    // Side bounds of the same override apply; sides closer than 0.04 are ignored.
    QuestionBoundaryOverride sided;
    sided.start = at(1, 0.25);
    sided.end = at(2, 0.5);
    // On page 1 the sides give x 0.2 and width 0.6. On page 2 they are only 0.02 apart, so that
    // page keeps its full width.
    sided.sides = QMap<PageRef, QuestionSideBounds>{{pg(1), {0.2, 0.8}}, {pg(2), {0.5, 0.52}}};
    const auto withSides = ScanQuestionRange::fromSavedBoundaries(sided, pages);
    ASSERT_TRUE(withSides);
    expectRect(withSides->regions.value(pg(1)), QRectF(0.2, 0.25, 0.6, 0.75));
    expectRect(withSides->regions.value(pg(2)), QRectF(0, 0, 1, 0.5));
}

TEST(ScanQuestionRange, AdjustingByAnOverride)
{
    const auto base = ScanQuestionRange::fromParts({{pg(1), QRectF(0.1, 0.2, 0.8, 0.5)}, {pg(2), QRectF(0.1, 0, 0.8, 0.3)}},
                                                   pages, true);
    ASSERT_TRUE(base);

    // Parts form: only the parts count, whatever else the file carries.
    QuestionBoundaryOverride parts;
    parts.parts = QList<ScanFragment>{{pg(4), QRectF(0, 0, 1, 0.5)}};
    parts.start = at(0, 0.1);
    parts.fragments = QMap<PageRef, QRectF>{{pg(0), QRectF(0, 0, 1, 1)}};
    const auto fromParts = base->adjusting(parts, pages);
    ASSERT_TRUE(fromParts);
    EXPECT_EQ(fromParts->fragmentPages, QList<PageRef>{pg(4)});
    // The proposed flag comes from the base range; the override carries none.
    EXPECT_TRUE(fromParts->proposed);

    // Legacy fragments replace their page's region (clipped); one off the pages is ignored.
    QuestionBoundaryOverride fragments;
    // 0.5 + 0.8 is cut at 1, leaving width 0.5. Page 1 is not named and keeps its region.
    fragments.fragments = QMap<PageRef, QRectF>{{pg(2), QRectF(0.5, 0.5, 0.8, 0.2)}, {pg(9), QRectF(0, 0, 1, 1)}};
    const auto replaced = base->adjusting(fragments, pages);
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->fragmentPages, (QList<PageRef>{pg(1), pg(2)}));
    expectRect(replaced->regions.value(pg(1)), QRectF(0.1, 0.2, 0.8, 0.5));
    expectRect(replaced->regions.value(pg(2)), QRectF(0.5, 0.5, 0.5, 0.2));

    // A new end boundary extends the range; the old last page now starts at the top.
    QuestionBoundaryOverride longer;
    longer.end = at(3, 0.6);
    const auto extended = base->adjusting(longer, pages);
    ASSERT_TRUE(extended);
    EXPECT_EQ(extended->fragmentPages, (QList<PageRef>{pg(1), pg(2), pg(3)}));
    // Page 2 keeps its own sides, x 0.1 and width 0.8, and only its height grows. Page 3 had no
    // region, so it gets the full width.
    expectRect(extended->regions.value(pg(2)), QRectF(0.1, 0, 0.8, 1));
    expectRect(extended->regions.value(pg(3)), QRectF(0, 0, 1, 0.6));
    EXPECT_TRUE(extended->proposed);

    // Boundaries that do not form a range fall back to the range's own regions.
    QuestionBoundaryOverride broken;
    broken.start = at(3, 0.5);
    broken.end = at(1, 0.5);
    // legacyRegions reports the reversed boundaries with an empty result, and adjusting turns that
    // into the unchanged range.
    EXPECT_FALSE(base->legacyRegions(broken, pages));
    EXPECT_EQ(base->adjusting(broken, pages), base);
}

TEST(ScanQuestionRange, LegacyRegionsMoveTheStart)
{
    const auto base = ScanQuestionRange::fromParts({{pg(2), QRectF(0.1, 0.4, 0.8, 0.3)}}, pages);
    QuestionBoundaryOverride earlier;
    earlier.start = at(1, 0.5);
    const auto regions = base->legacyRegions(earlier, pages);
    ASSERT_TRUE(regions);
    // Page 1 has no region: full width to the bottom. Page 2 was the start page: from the top.
    expectRect(regions->value(pg(1)), QRectF(0, 0.5, 1, 0.5));
    // The lower edge stays at 0.4 + 0.3 = 0.7 while the top moves to 0, which makes the height
    // 0.7.
    expectRect(regions->value(pg(2)), QRectF(0.1, 0, 0.8, 0.7));
    // An override without content returns the range's own regions, so it can be told apart from
    // boundaries that fail.
    EXPECT_EQ(base->legacyRegions(QuestionBoundaryOverride{}, pages), base->regions);
}

TEST(ScanQuestionRange, ApplyingAnEdit)
{
    const auto proposed = ScanQuestionRange::fromParts({{pg(1), QRectF(0.1, 0.4, 0.5, 0.2)}}, pages, true);
    const auto edited = proposed->applying(FragmentResetWidth{pg(1), {}}, pages);
    ASSERT_TRUE(edited);
    EXPECT_TRUE(edited->proposed);
    // Only x and width are reset; the vertical position and height stay as they were.
    expectRect(edited->parts[0].bounds, QRectF(0, 0.4, 1, 0.2));
    // The range has no part on page 3, so there is nothing to edit and the result is empty, even
    // though the page belongs to the student.
    EXPECT_FALSE(proposed->applying(FragmentResetWidth{pg(3), {}}, pages));
    // A move off the student's pages is refused by the rules.
    EXPECT_FALSE(proposed->applying(FragmentMove{pg(1), QPointF(0, 0), {}, pg(8)}, pages));
}

TEST(QuestionBoundaryOverride, RetainingPages)
{
    QuestionBoundaryOverride parts;
    parts.parts = QList<ScanFragment>{{pg(1), QRectF(0, 0, 1, 1)}, {pg(2), QRectF(0, 0, 1, 1)}};
    // When no part survives, the whole override disappears instead of staying behind with an empty
    // list.
    EXPECT_FALSE(parts.retainingPages({pg(3)}));
    const auto kept = parts.retainingPages({pg(2)});
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->parts, (QList<ScanFragment>{{pg(2), QRectF(0, 0, 1, 1)}}));

    QuestionBoundaryOverride legacy;
    legacy.start = at(1, 0.2);
    legacy.end = at(2, 0.6);
    legacy.sides = QMap<PageRef, QuestionSideBounds>{{pg(1), {0.1, 0.9}}, {pg(2), {0.1, 0.9}}};
    legacy.fragments = QMap<PageRef, QRectF>{{pg(1), QRectF(0, 0, 1, 1)}};
    // Losing page 1 removes the start, its sides and its fragment, but the end on page 2 is enough
    // to keep the override.
    const auto withoutStart = legacy.retainingPages({pg(2)});
    ASSERT_TRUE(withoutStart);
    EXPECT_FALSE(withoutStart->start);
    EXPECT_EQ(withoutStart->end, legacy.end);
    EXPECT_EQ(withoutStart->sides->keys(), QList<PageRef>{pg(2)});
    EXPECT_EQ(withoutStart->fragments, (QMap<PageRef, QRectF>())); // present and empty
    EXPECT_FALSE(withoutStart->parts);
    EXPECT_FALSE(legacy.retainingPages({pg(4)}));
}

} // namespace scan_question_range_test
