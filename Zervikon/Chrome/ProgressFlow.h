#pragma once
// The work-step progress bar as values over time: the displayed percentage, the clock of its
// light band (sweep, boost after a tap, the faster sweep at 100 %), the spring that carries the
// fill to a new count, the bubbles that drift inside the fill and the shine and sparks when the
// step completes. All times are seconds of one monotonic clock; nothing here paints.
#include <QColor>
#include <QLocale>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <array>
#include <optional>

namespace zv {

// The band's clock; taps and the time at 100 % move its phase.
struct ProgressFlowTiming {
    double period = 4.5;         // seconds per sweep at normal speed
    double boostDuration = 1.65; // seconds a boost lasts
    double boostSpeed = 4.5;     // speed factor at the start of a boost
    std::optional<double> boostStart;
    double accumulatedOffset = 0; // boost phase of earlier boosts
    std::optional<double> completionStart;
    double completionOffset = 0;  // seconds at 100 % before completionStart

    // The boost phase at `t`: the integral of the boost's extra speed (rest squared).
    double boostPhase(double t) const;
    bool isBoosting(double now) const { return boostStart && now < *boostStart + boostDuration && now >= *boostStart; }
    // A tap: restarts the boost at full speed without a jump.
    void boost(double now);
    // The bar's complete flag at `now` (also once when the bar is first shown).
    void setComplete(bool complete, double now);
    // The middle of the band as a fraction of the width (-0.45 ... 1.45).
    double bandCentre(double now) const;
    // The bubbles' phase (0 ... 1): half the band's speed, boosted with it.
    double bubblePhase(double now) const;

    friend bool operator==(const ProgressFlowTiming&, const ProgressFlowTiming&) = default;
};

namespace MarkingProgress {

inline constexpr double barHeight = 15;
// The band stands here under reduce motion.
inline constexpr double restingBandCentre = 0.405;
inline constexpr double splashDuration = 0.84;
inline constexpr double splashRise = 20; // the splash reaches this far above the bar

// completed / total, 0 when there is nothing to do; not clamped.
double fraction(qint64 completed, qint64 total);
bool targetComplete(qint64 completed, qint64 total);
// The shown percentage as a fraction: whole percents cut down, never 1 before every item is done.
double displayed(double fraction, bool targetComplete);
// "29%" in the locale.
QString percentText(double displayed, const QLocale& locale = QLocale());

// The bar's colour: the step background when the window is active or the toolbar is saturated,
// else a grey.
QColor barColor(const QColor& tint, bool saturated, bool active, bool dark, const QColor& window);

// A slanted light band of a painted layer: from `start` to `end`, its three stops at these
// opacities of white.
struct Band {
    QPointF start, end;
    double peak = 0;
};
Band band(double width, double height, double strength, double centre, double highlightOpacity);

} // namespace MarkingProgress

// The spring that carries a value to its target (response 0.52 s, damping fraction 0.86); a new
// target starts from the value and speed on screen.
class ProgressSpring {
public:
    static constexpr double response = 0.52;
    static constexpr double damping = 0.86;

    void reset(double value);
    void retarget(double target, double now);
    double value(double now) const;
    double target() const { return to_; }
    bool isSettled(double now) const;

private:
    double velocity(double now) const;
    double from_ = 0, to_ = 0, v0_ = 0, start_ = 0;
    bool moving_ = false;
};

// The bubbles inside the fill: 17 lanes of three bubbles each.
namespace ProgressBubbles {

struct Bubble {
    double diameter;
    double offset;   // horizontal phase 0 ... 1
    double lane;     // vertical position as a fraction of the bar height
    double revealAt; // fraction of the step at which it begins to appear
};
inline constexpr int lanes = 17;
inline constexpr int perLane = 3;
const std::array<Bubble, lanes>& table();

// A lane's opacity for the (unclamped) fraction: fades in over 10 % after its threshold.
double laneOpacity(int lane, double fraction);

// How visible the bubbles are across the bar: 1 away from the label, fading out over 12 points
// towards it and hidden within 4 points of it.
struct Clearance {
    std::optional<QRectF> label;
    double alpha(double x) const;
};

struct Placed {
    int lane = 0;
    QPointF centre;
    double diameter = 0;
    double opacity = 0;
};
// Bubble `j` of `lane` in a W x H bar at the bubble phase; false when it lies outside the fill
// of width `filled` or is invisible.
bool place(int lane, int j, double width, double height, double filled, double fraction, double phase,
           const Clearance& clearance, Placed& bubble);

} // namespace ProgressBubbles

// The shine and sparks over a bar that reached 100 %.
namespace ProgressSplash {

inline constexpr int sparks = 30;
struct Shine {
    QPointF start, end; // gradient clear, white at `peak`, clear
    double peak = 0;
};
// In a w x h canvas whose bottom `barHeight` points are the bar.
Shine shine(double seconds, double width, double height, double barHeight);
struct Spark {
    QPointF centre;
    double radius = 0;
    double opacity = 0;
    bool tinted = false;
};
bool spark(int i, double seconds, double width, double height, double barHeight, Spark& spark);

} // namespace ProgressSplash

} // namespace zv
