/*
 * Computes the progress bar's values from a time in seconds with closed formulas instead of steps
 * per frame, so a skipped frame changes nothing. ProgressFlowTiming and ProgressSpring keep start
 * times and offsets that change only on events such as a tap, a completion or a new target; the
 * other functions work from their arguments. The bubble phase goes into ProgressBubbles::place,
 * which combines it with the fill and the label's clearance.
 */
#include "Zervikon/Chrome/ProgressFlow.h"

#include "Zervikon/Chrome/WorkspaceTheme.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zv {

// ---- ProgressFlowTiming

double ProgressFlowTiming::boostPhase(double t) const
{
    if (!boostStart)
        return 0;
    const double r = (t - *boostStart) / boostDuration;
    // The extra speed falls as the square of the remaining share, and this is its integral.
    // Halfway, rest is 0.5 and the result 1.65 * 0.875 / 3 = 0.48; from the end on it stays at
    // 0.55, so the band keeps the ground it gained.
    const double rest = r >= 0 ? 1 - std::min(r, 1.0) : 1;
    return boostDuration * (1 - rest * rest * rest) / 3;
}

void ProgressFlowTiming::boost(double now)
{
    // Banked before boostStart is overwritten: the old phase moves into the sum as the new boost
    // restarts at 0, so the band does not jump.
    if (boostStart)
        accumulatedOffset += boostPhase(now);
    boostStart = now;
}

void ProgressFlowTiming::setComplete(bool complete, double now)
{
    if (complete && !completionStart) {
        completionStart = now;
    } else if (!complete && completionStart) {
        // Banks the time spent at 100 %, so the band's phase does not jump back when
        // completionStart is cleared.
        completionOffset += std::max(now - *completionStart, 0.0);
        completionStart.reset();
    }
}

double ProgressFlowTiming::bandCentre(double now) const
{
    const double c = completionStart && now - *completionStart >= 0 ? now - *completionStart : 0;
    // At 100 % elapsed time counts twice, which doubles the speed; a boost starts at 1 + 3.5 = 4.5
    // times normal. With neither, now = 2.25 gives phase 0.5 and centre 0.5 * 1.9 - 0.45 = 0.5.
    const double phase = (completionOffset + c) / period +
                         std::fmod(now + (boostSpeed - 1) * (accumulatedOffset + boostPhase(now)), period) / period;
    return std::fmod(phase, 1.0) * 1.9 - 0.45;
}

double ProgressFlowTiming::bubblePhase(double now) const
{
    const double base = std::fmod(now * 0.5 + (boostSpeed - 0.5) * (accumulatedOffset + boostPhase(now)), period);
    const double v = base / period;
    return v - std::floor(v);
}

// ---- MarkingProgress

namespace MarkingProgress {

double fraction(qint64 completed, qint64 total) { return total < 1 ? 0 : double(completed) / double(total); }

bool targetComplete(qint64 completed, qint64 total) { return total >= 1 && completed >= total; }

double displayed(double fraction, bool targetComplete)
{
    double p = fraction < 0 ? 0 : std::min(fraction, 1.0) * 100;
    // 0.29 * 100 comes out just below 29 in floating point; one step up before the floor keeps it
    // from showing as 28 %.
    if (std::isfinite(p))
        p = std::nextafter(p, std::numeric_limits<double>::infinity());
    double shown = std::floor(p) / 100;
    if (!targetComplete && shown > 0.99)
        shown = 0.99;
    return shown;
}

QString percentText(double displayed, const QLocale& locale)
{
    return locale.toString(qRound(displayed * 100)) + locale.percent();
}

QColor barColor(const QColor& tint, bool saturated, bool active, bool dark, const QColor& window)
{
    if (active || saturated)
        return WorkspaceColors::background(tint, true, active, dark, window);
    return QColor::fromRgbF(dark ? 0.42f : 0.48f, dark ? 0.42f : 0.48f, dark ? 0.42f : 0.48f);
}

Band band(double width, double height, double strength, double centre, double highlightOpacity)
{
    // The band reaches 0.35 of the width to both sides: at centre 1.45 it starts at 1.10 and at
    // -0.45 it ends at -0.10, so the jump from one to the other happens out of sight.
    return {QPointF(width * (centre - 0.35), height * 0.8), QPointF(width * (centre + 0.35), height * 0.2),
            strength * highlightOpacity};
}

} // namespace MarkingProgress

// ---- ProgressSpring

namespace {
constexpr double omega = 2 * std::numbers::pi / ProgressSpring::response;
constexpr double decay = ProgressSpring::damping * omega;
const double damped = omega * std::sqrt(1 - ProgressSpring::damping * ProgressSpring::damping);
constexpr double settledAmplitude = 1e-4;
} // namespace

void ProgressSpring::reset(double value)
{
    from_ = to_ = value;
    v0_ = 0;
    moving_ = false;
}

void ProgressSpring::retarget(double target, double now)
{
    // Both are read before a field changes, since they are computed from the old motion.
    const double v = value(now);
    const double speed = velocity(now);
    from_ = v;
    v0_ = speed;
    to_ = target;
    start_ = now;
    moving_ = v != target || speed != 0;
}

double ProgressSpring::value(double now) const
{
    if (!moving_ || isSettled(now))
        return to_;
    const double t = std::max(0.0, now - start_);
    const double a = from_ - to_;
    // b is chosen so that the speed at t = 0, which is -decay * a + b * damped, equals v0_.
    const double b = (v0_ + decay * a) / damped;
    return to_ + std::exp(-decay * t) * (a * std::cos(damped * t) + b * std::sin(damped * t));
}

double ProgressSpring::velocity(double now) const
{
    if (!moving_ || isSettled(now))
        return 0;
    const double t = std::max(0.0, now - start_);
    const double a = from_ - to_;
    const double b = (v0_ + decay * a) / damped;
    return std::exp(-decay * t) *
           ((-decay * a + b * damped) * std::cos(damped * t) + (-decay * b - a * damped) * std::sin(damped * t));
}

bool ProgressSpring::isSettled(double now) const
{
    if (!moving_)
        return true;
    const double t = std::max(0.0, now - start_);
    const double a = from_ - to_;
    const double b = (v0_ + decay * a) / damped;
    // Tests the shrinking envelope, not the distance to the target, which is also zero when the
    // value swings through it. A move from rest at 0 to 1 settles after about 0.98 s.
    return std::exp(-decay * t) * (std::abs(a) + std::abs(b)) < settledAmplitude;
}

// ---- ProgressBubbles

namespace ProgressBubbles {

const std::array<Bubble, lanes>& table()
{
    static constexpr std::array<Bubble, lanes> rows = {{
        {5.5, 0.00, 0.38, 0.00}, {3.5, 0.18, 0.67, 0.00}, {4.5, 0.34, 0.53, 0.00}, {6.0, 0.56, 0.62, 0.00},
        {4.0, 0.78, 0.36, 0.00}, {3.2, 0.09, 0.50, 0.12}, {4.8, 0.64, 0.29, 0.19}, {3.8, 0.43, 0.68, 0.26},
        {4.3, 0.89, 0.60, 0.33}, {3.5, 0.27, 0.30, 0.40}, {5.2, 0.72, 0.67, 0.47}, {3.0, 0.96, 0.37, 0.54},
        {4.4, 0.49, 0.30, 0.61}, {3.5, 0.13, 0.34, 0.68}, {3.2, 0.83, 0.64, 0.75}, {4.2, 0.22, 0.54, 0.82},
        {3.4, 0.59, 0.44, 0.88},
    }};
    return rows;
}

double laneOpacity(int lane, double fraction)
{
    const Bubble& row = table()[std::size_t(lane)];
    // Lanes with threshold 0 skip the fade and are there from the start; one with threshold 0.12
    // is at half opacity at 0.17.
    if (row.revealAt == 0)
        return 1;
    return std::clamp((fraction - row.revealAt) / 0.1, 0.0, 1.0);
}

double Clearance::alpha(double x) const
{
    if (!label)
        return 1;
    const double innerMin = label->left() - 4, innerMax = label->right() + 4;
    const double outerMin = innerMin - 12, outerMax = innerMax + 12;
    if (x <= outerMin || x >= outerMax)
        return 1;
    if (x >= innerMin && x <= innerMax)
        return 0;
    return x < innerMin ? (innerMin - x) / 12 : (x - innerMax) / 12;
}

bool place(int lane, int j, double width, double height, double filled, double fraction, double phase,
           const Clearance& clearance, Placed& bubble)
{
    if (width <= 0 || height <= 0 || filled <= 0)
        return false;
    const Bubble& row = table()[std::size_t(lane)];
    const double period = width + 12;
    // A lane's bubbles stand one period apart, so when the phase wraps from 1 to 0, bubble j - 1
    // takes the place of bubble j. The 6 points beyond each end exceed the largest radius, 3, so
    // bubbles enter and leave unseen.
    const double x = period * (phase + row.offset - j) - 6;
    const double r = row.diameter / 2;
    if (x + r <= 0 || x - r >= filled)
        return false;
    const double opacity = laneOpacity(lane, fraction) * clearance.alpha(x);
    if (opacity <= 0)
        return false;
    const double bob = 1.25 * std::sin(2 * std::numbers::pi * (row.offset + phase));
    bubble.lane = lane;
    bubble.centre = QPointF(x, height * row.lane + bob);
    bubble.diameter = row.diameter;
    bubble.opacity = opacity;
    return true;
}

} // namespace ProgressBubbles

// ---- ProgressSplash

namespace ProgressSplash {

Shine shine(double seconds, double width, double height, double barHeight)
{
    // Runs from 1 to 0, so the shine travels right to left while fading: for width 300 at 0.42 s
    // it spans 108 to 192 with peak 0.28.
    const double s = 1 - std::min(std::max(0.0, seconds) / MarkingProgress::splashDuration, 1.0);
    const double g = std::max(width * 0.14, 24.0);
    const double y0 = height - barHeight;
    return {QPointF(width * s - g, y0), QPointF(width * s + g, height), s * 0.56};
}

bool spark(int i, double seconds, double w, double h, double barHeight, Spark& out)
{
    // Sparks start in six groups 0.024 s apart; the last ends at 0.12 + 0.62 = 0.74 s, within the
    // splash's 0.84 s.
    const double p = std::max(0.0, seconds) - (i % 6) * 0.024;
    if (!(p > 0 && p < 0.62))
        return false;
    const double q = p / 0.62;
    const double y0 = h - barHeight;
    const double spread = std::min(w * 0.72, 520.0);
    out.radius = ((i % 5) * 0.36 + 0.8) * (1 - 0.38 * q);
    const double x = (w - 8) - q * spread * (((31 * i) % 29) / 28.0 * 0.8 + 0.2);
    // An arc 12 to 30 points high that ends 9 points lower than it began. The remainders vary
    // height and reach by index alone, so a spark keeps its path from frame to frame.
    const double y = q * 9 + (y0 + 5) + (1 - q) * q * (-4) * (((19 * i) % 23) / 22.0 * 18 + 12);
    out.centre = QPointF(x, y);
    out.tinted = i % 3 != 0 && y < y0;
    out.opacity = (1 - q) * 0.94;
    return true;
}

} // namespace ProgressSplash

} // namespace zv
