// The token estimate of a cloud job, its quota share and the quota meter.
#include "Zervikon/CloudRun/CloudRecognitionEstimate.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace zv;

namespace {

// Leaves the grading volume empty, which makes the job a recognition; the grading rows below fill
// the struct directly instead. The quota defaults to 0 because the token rows don't depend on it.
CloudRecognitionEstimate recognition(qint64 s, qint64 c, qint64 r, qint64 q, qint64 quota = 0)
{
    return CloudRecognitionEstimate{s, c, r, q, quota, std::nullopt};
}

} // namespace

TEST(CloudRecognitionEstimate, TokenRangesOfRecognitionAndGradingJobs)
{
    struct Case {
        const char* name;
        CloudRecognitionEstimate estimate;
        qint64 lower, upper;
    };
    // Against the empty row, an uncropped page adds 900 to 1700 tokens (1500 - 600 and 2700 -
    // 1000), a cropped one 550 to 1000. A grading volume replaces the recognition sum, fixed part
    // included: with no answers the range is 0 to 0.
    const Case cases[] = {
        {"empty recognition: the fixed part", recognition(0, 0, 0, 0), 600, 1000},
        {"ten pages, four cropped", recognition(10, 4, 2, 5), 9490, 18075},
        {"one uncropped page", recognition(1, 0, 0, 0), 1500, 2700},
        {"one cropped page", recognition(1, 1, 0, 0), 1150, 2000},
        {"grading: one answer", {0, 0, 0, 0, 0, CloudGradingVolume{1, 2, 3}}, 2490, 6150},
        {"grading without answers ignores crops", {0, 0, 0, 0, 0, CloudGradingVolume{0, 5, 5}}, 0, 0},
        {"grading ignores the page counts", {10, 4, 2, 5, 0, CloudGradingVolume{1, 2, 3}}, 2490, 6150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.estimate.tokens().first, c.lower);
        EXPECT_EQ(c.estimate.tokens().second, c.upper);
        EXPECT_LE(c.estimate.tokens().first, c.estimate.tokens().second);
    }
}

TEST(CloudRecognitionEstimate, QuotaShareIsAbsentWithoutQuota)
{
    // This job takes 9490 to 18075 tokens, so the shares are 9490 / 20000 and 18075 / 20000. A
    // quota of zero or less gives no share at all.
    const auto share = recognition(10, 4, 2, 5, 20000).quotaShare();
    ASSERT_TRUE(share);
    EXPECT_DOUBLE_EQ(share->first, 0.4745);
    EXPECT_DOUBLE_EQ(share->second, 0.90375);
    EXPECT_FALSE(recognition(10, 4, 2, 5, 0).quotaShare());
    EXPECT_FALSE(recognition(10, 4, 2, 5, -5).quotaShare());
}

TEST(CloudRecognitionEstimate, QuotaMeterWidthsShareOneScale)
{
    struct Case {
        const char* name;
        CloudRecognitionEstimate::QuotaMeter meter;
        qint64 shortage;
        double available, covered, short_;
    };
    // The meter sets the upper end of the range, 18075, against the quota. Widths are fractions of
    // the larger of the two: 25000 against 100000 covers 0.25.
    const Case cases[] = {
        {"estimate above the quota", recognition(10, 4, 2, 5, 12000).quotaMeter(), 6075, 12000.0 / 18075, 12000.0 / 18075,
         6075.0 / 18075},
        {"no quota", recognition(10, 4, 2, 5, 0).quotaMeter(), 18075, 0, 0, 1},
        {"negative quota counts as none", recognition(10, 4, 2, 5, -100).quotaMeter(), 18075, 0, 0, 1},
        {"quota above the estimate", {100000, 25000}, 0, 1, 0.25, 0},
        {"both zero", {0, 0}, 0, 0, 0, 0},
        {"estimate equal to the quota", {5000, 5000}, 0, 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_GE(c.meter.available, 0);
        EXPECT_EQ(c.meter.shortage(), c.shortage);
        EXPECT_DOUBLE_EQ(c.meter.availableWidth(), c.available);
        EXPECT_DOUBLE_EQ(c.meter.coveredWidth(), c.covered);
        EXPECT_DOUBLE_EQ(c.meter.shortageWidth(), c.short_);
        // The covered and the missing part together make up the estimate on that scale. The 1
        // keeps the both-zero row from dividing by zero.
        EXPECT_NEAR(c.meter.coveredWidth() + c.meter.shortageWidth(),
                    double(c.meter.estimated) / double(std::max({c.meter.available, c.meter.estimated, qint64(1)})), 1e-12);
    }
    const auto m = recognition(10, 4, 2, 5, 12000).quotaMeter();
    EXPECT_EQ(m, (CloudRecognitionEstimate::QuotaMeter{12000, 18075}));
    EXPECT_NEAR(m.availableWidth(), 0.664, 0.0005);
    EXPECT_NEAR(m.shortageWidth(), 0.336, 0.0005);
}

TEST(CloudRecognitionEstimate, IncludingAnAnswerCountsItsCrops)
{
    CloudGradingVolume v;
    // Each call counts one answer and adds its arguments to the other two sums: 2 + 1 and 3 + 0.
    v.includeAnswer(2, 3);
    v.includeAnswer(1, 0);
    EXPECT_EQ(v, (CloudGradingVolume{2, 3, 3}));
}
