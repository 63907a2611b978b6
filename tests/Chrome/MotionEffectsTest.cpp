// The progress bar's values over time (percent rule, band phase, boost, completion clock, spring),
// the bubbles, the splash and the completion banner's lines, fade and confetti.
#include "Zervikon/Chrome/MarkingCompletionEffect.h"
#include "Zervikon/Chrome/ProgressFlow.h"
#include "Zervikon/Chrome/WorkspaceTheme.h"

#include <QLocale>
#include <QSet>
#include <gtest/gtest.h>
#include <cmath>

using namespace zv;

namespace MotionEffectsTest {

TEST(MarkingProgress, PercentRule)
{
    struct Case {
        qint64 completed, total;
        double fraction, shown;
    };
    const Case cases[] = {
        {0, 0, 0, 0},          // nothing to do
        {5, 0, 0, 0},
        {29, 100, 0.29, 0.29}, // not 28 % from floating-point error
        {199, 200, 0.995, 0.99},
        {200, 200, 1, 1},
        {250, 200, 1.25, 1},   // more than all: 100 %
        {-3, 10, -0.3, 0},     // negative counts paint as 0 %
        {1, 3, 1.0 / 3, 0.33},
        {2, 3, 2.0 / 3, 0.66},
        {57, 100, 0.57, 0.57},
    };
    for (const Case& c : cases) {
        const double f = MarkingProgress::fraction(c.completed, c.total);
        EXPECT_DOUBLE_EQ(f, c.fraction) << c.completed << "/" << c.total;
        EXPECT_DOUBLE_EQ(MarkingProgress::displayed(f, MarkingProgress::targetComplete(c.completed, c.total)), c.shown)
            << c.completed << "/" << c.total;
    }
    EXPECT_FALSE(MarkingProgress::targetComplete(0, 0));
    EXPECT_TRUE(MarkingProgress::targetComplete(3, 3));
    // The animated fill can pass 99.5 % before the count is complete: still 99 %.
    EXPECT_DOUBLE_EQ(MarkingProgress::displayed(0.9999, false), 0.99);
    EXPECT_EQ(MarkingProgress::percentText(0.29, QLocale(QLocale::Dutch)), "29%");
}

TEST(ProgressFlowTiming, BandSweepsBoostsAndRunsFasterAtCompletion)
{
    ProgressFlowTiming t;
    EXPECT_DOUBLE_EQ(t.bandCentre(0), -0.45);
    EXPECT_NEAR(t.bandCentre(2.25), 0.5, 1e-12); // half a 4.5 s sweep
    EXPECT_NEAR(t.bandCentre(4.5 - 1e-9), 1.45, 1e-6);

    // A boost: 4.5 times as fast at first, falling back to normal over 1.65 s.
    t.boost(10);
    EXPECT_TRUE(t.isBoosting(10.5));
    EXPECT_FALSE(t.isBoosting(11.65));
    EXPECT_NEAR(t.boostPhase(11.65), 1.65 / 3, 1e-12);
    const double dt = 1e-4;
    const double speedAtStart = (t.bandCentre(10 + dt) - t.bandCentre(10)) / dt;
    const double restingSpeed = 1.9 / 4.5;
    EXPECT_NEAR(speedAtStart / restingSpeed, 4.5, 1e-2);
    EXPECT_NEAR((t.bandCentre(12 + dt) - t.bandCentre(12)) / dt / restingSpeed, 1, 1e-2);

    // A second tap 0.5 s later restarts at full speed without a jump.
    const double before = t.bandCentre(10.5);
    t.boost(10.5);
    EXPECT_NEAR(t.bandCentre(10.5), before, 1e-12);
    EXPECT_NEAR((t.bandCentre(10.5 + dt) - t.bandCentre(10.5)) / dt / restingSpeed, 4.5, 1e-2);

    // At 100 % the band runs twice as fast; leaving 100 % keeps the phase continuous.
    ProgressFlowTiming c;
    c.setComplete(true, 1);
    EXPECT_NEAR((c.bandCentre(2 + dt) - c.bandCentre(2)) / dt / restingSpeed, 2, 1e-2);
    const double at3 = c.bandCentre(3);
    c.setComplete(false, 3);
    EXPECT_DOUBLE_EQ(c.completionOffset, 2);
    EXPECT_NEAR(c.bandCentre(3), at3, 1e-12);
    c.setComplete(false, 4); // unchanged: nothing moves
    EXPECT_DOUBLE_EQ(c.completionOffset, 2);
    // A completion start in the future (clock change) counts as none yet.
    ProgressFlowTiming f;
    f.setComplete(true, 100);
    EXPECT_DOUBLE_EQ(f.bandCentre(50), ProgressFlowTiming().bandCentre(50));
}

TEST(ProgressFlowTiming, BubblesMoveAtHalfSpeedAndFollowTheBoost)
{
    ProgressFlowTiming t;
    EXPECT_NEAR(t.bubblePhase(4.5), 0.5, 1e-12); // a full pattern per 9 s
    t.boost(20);
    const double dt = 1e-4;
    const double resting = 0.5 / 4.5;
    EXPECT_NEAR((t.bubblePhase(20 + dt) - t.bubblePhase(20)) / dt / resting, 9, 2e-2); // 4.5 / 0.5
    const double before = t.bubblePhase(20.4);
    t.boost(20.4);
    EXPECT_NEAR(t.bubblePhase(20.4), before, 1e-12);
}

TEST(ProgressSpring, SettlesOnTheTargetAndRetargetsWithoutAJump)
{
    ProgressSpring s;
    s.reset(0.2);
    EXPECT_TRUE(s.isSettled(0));
    s.retarget(0.6, 1);
    EXPECT_DOUBLE_EQ(s.value(1), 0.2);
    EXPECT_GT(s.value(1.2), 0.3);
    EXPECT_LT(s.value(1.2), 0.6);
    EXPECT_NEAR(s.value(1.52), 0.6, 0.01); // about the response time
    EXPECT_LE(s.value(1.6), 0.61);          // damped: barely overshoots
    EXPECT_TRUE(s.isSettled(3));
    EXPECT_DOUBLE_EQ(s.value(3), 0.6);
    // Interrupted mid-way: it starts from where it is, moving on.
    ProgressSpring r;
    r.reset(0);
    r.retarget(1, 0);
    const double mid = r.value(0.1);
    r.retarget(0.5, 0.1);
    EXPECT_DOUBLE_EQ(r.value(0.1), mid);
    EXPECT_GT(r.value(0.11), mid); // still moving up for a moment
    EXPECT_DOUBLE_EQ(r.value(5), 0.5);
}

TEST(ProgressBubbles, RevealLanesClearanceAndPlacement)
{
    ASSERT_EQ(ProgressBubbles::table().size(), 17u);
    // Fraction 0.5: lanes up to 0.40 fully visible, lane 10 (0.47) at 0.3, lanes from 0.54 hidden.
    for (int lane = 0; lane <= 9; ++lane)
        EXPECT_DOUBLE_EQ(ProgressBubbles::laneOpacity(lane, 0.5), 1) << lane;
    EXPECT_NEAR(ProgressBubbles::laneOpacity(10, 0.5), 0.3, 1e-9);
    for (int lane = 11; lane < 17; ++lane)
        EXPECT_DOUBLE_EQ(ProgressBubbles::laneOpacity(lane, 0.5), 0) << lane;
    EXPECT_DOUBLE_EQ(ProgressBubbles::laneOpacity(16, 1.3), 1); // the raw fraction

    const ProgressBubbles::Clearance clearance{QRectF(100, 0, 20, 15)};
    EXPECT_DOUBLE_EQ(clearance.alpha(50), 1);
    EXPECT_DOUBLE_EQ(clearance.alpha(84), 1);  // outer edge: 100 - 4 - 12
    EXPECT_DOUBLE_EQ(clearance.alpha(90), 0.5);
    EXPECT_DOUBLE_EQ(clearance.alpha(97), 0);  // within 4 points
    EXPECT_DOUBLE_EQ(clearance.alpha(130), 0.5);
    EXPECT_DOUBLE_EQ(ProgressBubbles::Clearance{}.alpha(110), 1);

    // One bubble of each lane is in the bar at a time; none outside the fill or of a zero bar.
    ProgressBubbles::Placed b;
    for (double phase : {0.0, 0.3, 0.77}) {
        int inBar = 0;
        for (int lane = 0; lane < 5; ++lane)
            for (int j = 0; j < 3; ++j)
                if (ProgressBubbles::place(lane, j, 300, 15, 300, 1, phase, {}, b)) {
                    ++inBar;
                    EXPECT_GE(b.centre.x() + b.diameter / 2, 0);
                    EXPECT_LE(b.centre.x() - b.diameter / 2, 300);
                    EXPECT_NEAR(b.centre.y(), 15 * ProgressBubbles::table()[std::size_t(lane)].lane, 1.26);
                }
        EXPECT_GE(inBar, 3) << phase; // a bubble may be in the 12-point turn beyond the edges
        EXPECT_LE(inBar, 10) << phase;
    }
    EXPECT_FALSE(ProgressBubbles::place(0, 0, 0, 15, 0, 0, 0.5, {}, b));
    EXPECT_FALSE(ProgressBubbles::place(0, 0, 300, 15, 0, 0, 0.5, {}, b)); // fraction 0: clipped away
    // Row 0 at phase 0.5 sits at (W + 12) x 0.5 - 6.
    ASSERT_TRUE(ProgressBubbles::place(0, 0, 300, 15, 300, 1, 0.5, {}, b));
    EXPECT_DOUBLE_EQ(b.centre.x(), 312 * 0.5 - 6);
}

TEST(ProgressSplash, ShineRunsRightToLeftAndSparksFade)
{
    const auto start = ProgressSplash::shine(0, 400, 35, 15);
    EXPECT_DOUBLE_EQ(start.peak, 0.56);
    EXPECT_DOUBLE_EQ(start.start.x(), 400 - 56);
    EXPECT_DOUBLE_EQ(start.start.y(), 20);
    const auto end = ProgressSplash::shine(0.84, 400, 35, 15);
    EXPECT_DOUBLE_EQ(end.peak, 0);
    EXPECT_DOUBLE_EQ(end.start.x(), -56);
    ProgressSplash::Spark s;
    EXPECT_FALSE(ProgressSplash::spark(0, 0, 400, 35, 15, s));
    ASSERT_TRUE(ProgressSplash::spark(1, 0.1, 400, 35, 15, s));
    EXPECT_LT(s.centre.x(), 392);
    EXPECT_GT(s.opacity, 0.5);
    // Every spark has gone by 5 x 0.024 + 0.62 s.
    for (int i = 0; i < ProgressSplash::sparks; ++i)
        EXPECT_FALSE(ProgressSplash::spark(i, 0.741, 400, 35, 15, s)) << i;
}

TEST(MarkingCompletionEffect, LinesTitlesAndSeeds)
{
    using MarkingCompletionEffect::Kind;
    // A seed of -1 selects (2^64 - 1) mod 50 = 15.
    EXPECT_EQ(MarkingCompletionEffect::subtitle(Kind::grading, -1), "De enige rest is een kruimel op je bureau.");
    EXPECT_EQ(MarkingCompletionEffect::subtitle(Kind::linking, 0), "Volgende halte? Zervikon.");
    EXPECT_EQ(MarkingCompletionEffect::subtitle(Kind::assignment, 1), "Niemand heet hier nog ‘Niet gekoppeld’.");
    EXPECT_EQ(MarkingCompletionEffect::subtitle(Kind::discussion, 49), "Alles besproken — tijd voor de volgende stap");
    EXPECT_EQ(MarkingCompletionEffect::subtitle(Kind::analysis, 50 + 46), "De voortgangsbalk deed een vreugdesprongetje.");
    for (Kind kind : {Kind::grading, Kind::linking, Kind::assignment, Kind::analysis, Kind::discussion}) {
        QSet<QString> lines;
        for (qint64 seed = 0; seed < 50; ++seed)
            lines << MarkingCompletionEffect::subtitle(kind, seed);
        EXPECT_EQ(lines.size(), 50);
        EXPECT_FALSE(lines.contains(QString()));
        EXPECT_EQ(MarkingCompletionEffect::subtitle(kind, std::numeric_limits<qint64>::min()),
                  MarkingCompletionEffect::subtitle(kind, qint64((quint64(1) << 63) % 50)));
    }
    EXPECT_EQ(MarkingCompletionEffect::title(Kind::analysis), "Alle opmerkingen bevestigd");
    // One banner keeps its line.
    EXPECT_EQ(MarkingCompletionEffect::seed(1234567), MarkingCompletionEffect::seed(1234567));
}

TEST(MarkingCompletionEffect, FadeAndConfetti)
{
    using MarkingCompletionEffect::Kind;
    struct Fade {
        double t, opacity;
    };
    for (const Fade& f : {Fade{-1, 0}, Fade{0, 0}, Fade{0.1, 0.6}, Fade{1, 1}, Fade{2.35, 1}, Fade{2.5, 0.4},
                          Fade{2.6, 0}, Fade{4, 0}})
        EXPECT_NEAR(MarkingCompletionEffect::opacity(f.t, false), f.opacity, 1e-9) << f.t;
    EXPECT_DOUBLE_EQ(MarkingCompletionEffect::opacity(0, true), 1);
    EXPECT_DOUBLE_EQ(MarkingCompletionEffect::opacity(5, true), 1);

    EXPECT_TRUE(MarkingCompletionEffect::showsConfetti(Kind::grading, true, false));
    EXPECT_FALSE(MarkingCompletionEffect::showsConfetti(Kind::grading, false, false)); // separate analysis progress
    EXPECT_FALSE(MarkingCompletionEffect::showsConfetti(Kind::linking, true, false));
    EXPECT_FALSE(MarkingCompletionEffect::showsConfetti(Kind::assignment, true, false));
    EXPECT_FALSE(MarkingCompletionEffect::showsConfetti(Kind::discussion, true, true)); // reduce motion

    MarkingCompletionEffect::ConfettiPiece p;
    // Piece 0 starts at once from 12 points beyond the bottom-left corner, flying right and up.
    ASSERT_TRUE(MarkingCompletionEffect::confettiPiece(0, 0.001, 1600, 1000, p));
    EXPECT_NEAR(p.centre.x(), -12, 1);
    EXPECT_NEAR(p.centre.y(), 1012, 2);
    ASSERT_TRUE(MarkingCompletionEffect::confettiPiece(0, 0.3, 1600, 1000, p));
    EXPECT_GT(p.centre.x(), -12);
    EXPECT_LT(p.centre.y(), 1000);
    ASSERT_TRUE(MarkingCompletionEffect::confettiPiece(1, 0.3, 1600, 1000, p));
    EXPECT_LT(p.centre.x(), 1612); // odd pieces fly left
    EXPECT_EQ(p.color, 1);
    // The last piece to start (i mod 23 = 22) begins at 0.506 s and is gone at about 2.96 s.
    EXPECT_FALSE(MarkingCompletionEffect::confettiPiece(22, 0.505, 1600, 1000, p));
    EXPECT_TRUE(MarkingCompletionEffect::confettiPiece(22, 0.507, 1600, 1000, p));
    EXPECT_TRUE(MarkingCompletionEffect::confettiPiece(22, 2.95, 1600, 1000, p));
    EXPECT_FALSE(MarkingCompletionEffect::confettiPiece(22, 2.957, 1600, 1000, p));
    for (int i = 0; i < MarkingCompletionEffect::confettiPieces; ++i) {
        if (MarkingCompletionEffect::confettiPiece(i, 1.2, 1600, 1000, p)) {
            EXPECT_GE(p.scale, 3);
            EXPECT_LE(p.scale, 7.4 + 1e-9);
        }
        EXPECT_FALSE(MarkingCompletionEffect::confettiPiece(i, MarkingCompletionEffect::confettiEnd, 1600, 1000, p));
    }
}

TEST(WorkspaceTheme, CubicTimingCurve)
{
    EXPECT_DOUBLE_EQ(cubicBezier(0.2, 0.82, 0.25, 1.0, 0), 0);
    EXPECT_DOUBLE_EQ(cubicBezier(0.2, 0.82, 0.25, 1.0, 1), 1);
    EXPECT_DOUBLE_EQ(cubicBezier(0.2, 0.82, 0.25, 1.0, 2), 1);
    EXPECT_NEAR(cubicBezier(0.42, 0, 0.58, 1, 0.5), 0.5, 1e-9); // symmetric ease-in-out
    EXPECT_NEAR(cubicBezier(0, 0, 1, 1, 0.3), 0.3, 1e-6);      // the line
    // The focus curve is far along early on and rises monotonically.
    EXPECT_GT(cubicBezier(0.2, 0.82, 0.25, 1.0, 0.25), 0.7);
    double last = 0;
    for (int i = 1; i <= 20; ++i) {
        const double y = cubicBezier(0.2, 0.82, 0.25, 1.0, i / 20.0);
        EXPECT_GE(y, last);
        last = y;
    }
}

} // namespace MotionEffectsTest
