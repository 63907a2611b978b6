/*
 * Turns a change of heading or score into a direction and then into frames for a given phase. For
 * the heading, transitionAfterChange decides whether to roll, phase converts elapsed seconds,
 * frame pairs the old and new title, and offsets places them. The badge goes from a
 * GradingScoreEffect to a frame through numeratorRoll, and the nudge maps elapsed time to a track
 * value that offset or tintOpacity scales. No clock is read here, so the caller supplies elapsed
 * time and phase.
 */
#include "Zervikon/ProjectWindow/GradingHeaderEffects.h"

#include <algorithm>
#include <cmath>

namespace zv {

std::optional<bool> GradingHeadingValue::rollsForward(const GradingHeadingValue& old) const
{
    if (id == old.id || title == old.title)
        return std::nullopt;
    // The sidebar place decides when both sides have one and they differ; otherwise the general
    // position is tried. Section outranks row, so section 1, row 9 comes before section 2, row 0.
    if (sidebarPosition && old.sidebarPosition && *sidebarPosition != *old.sidebarPosition)
        return *old.sidebarPosition < *sidebarPosition;
    if (!position || !old.position || *position == *old.position)
        return std::nullopt;
    return *old.position < *position;
}

namespace {

GradingRollFrame settled(const QString& final) { return {final, std::nullopt, 1, true}; }

QString countLabel(qint64 i, qint64 maximum, qint64 steps)
{
    // Equals i * maximum / steps rounded down, but splitting off the quotient keeps the products
    // small enough not to overflow for a large maximum. For maximum 20 and 16 steps, i = 8 gives 8
    // + 32 / 16 = 10, and i = 16 gives exactly 20.
    return QString::number(i * (maximum / steps) + (i * (maximum % steps)) / steps);
}

} // namespace

GradingRollFrame GradingScoreEffect::numeratorRoll(double phase, const QString& final, bool reduceMotion) const
{
    if (reduceMotion || phase >= 1)
        return settled(final);
    if (const auto* flip = std::get_if<Flip>(&effect)) {
        // Only the numerator rolls, so an old label "3/5" contributes "3"; a label without a slash
        // is used whole.
        const qsizetype slash = flip->previous.indexOf(QLatin1Char('/'));
        return {final, slash < 0 ? flip->previous : flip->previous.left(slash), phase, flip->forward};
    }
    if (const auto* count = std::get_if<CountUp>(&effect); count && count->maximum > 0) {
        const qint64 steps = std::min<qint64>(count->maximum, 16);
        const double position = std::max(0.0, phase) * double(steps);
        // The cap at steps - 1 keeps index + 1 within the last step. With maximum 20 and phase
        // 0.53 the position is 8.48, so the frame rolls from 10 to 11 at phase 0.48.
        const qint64 index = std::clamp<qint64>(qint64(std::floor(position)), 0, steps - 1);
        return {countLabel(index + 1, count->maximum, steps), countLabel(index, count->maximum, steps),
                position - double(index), true};
    }
    // Effects that do not move the numerator end here, as does a count up to zero or less.
    return settled(final);
}

std::optional<GradingScoreEffect> GradingBadgeSnapshot::flipForUnanimatedChange(const GradingBadgeSnapshot& old) const
{
    if (selection != old.selection || !selection.student || !selection.question)
        return std::nullopt;
    // A new event ID means the change brings its own animation, so a flip here would play on top
    // of it.
    if (eventID != old.eventID || label == old.label)
        return std::nullopt;
    if (!maximum || *maximum <= 0 || !old.maximum || *old.maximum != *maximum)
        return std::nullopt;
    const qint64 initial = initialScore(method, *maximum);
    const qint64 before = old.points.value_or(initial), after = points.value_or(initial);
    // Missing points count as the method's initial score, so the label can change while both
    // numbers are equal. Then the flip goes forward if the answer now has points and is not marked
    // as not attempted, and backward otherwise.
    bool forward;
    if (before != after)
        forward = before < after;
    else
        forward = points.has_value() && !notAttempted;
    return GradingScoreEffect{GradingScoreEffect::Flip{old.label, forward}};
}

namespace GradingHeading {

std::optional<Transition> transitionAfterChange(const GradingHeadingValue& old, const GradingHeadingValue& value,
                                                bool reduceMotion)
{
    if (reduceMotion)
        return std::nullopt;
    const std::optional<bool> forward = value.rollsForward(old);
    if (!forward)
        return std::nullopt;
    return Transition{QUuid::createUuid(), old.title, *forward};
}

double phase(std::optional<double> elapsed)
{
    if (!elapsed)
        return 1;
    return std::clamp(*elapsed / rollDuration, 0.0, 1.0);
}

GradingRollFrame frame(const GradingHeadingValue& value, const std::optional<Transition>& transition, double phase)
{
    GradingRollFrame f;
    f.value = value.title;
    f.phase = phase;
    f.forward = transition ? transition->forward : true;
    // Leaving previous empty at phase 1 makes offsets return a resting value at 0 and no second
    // text.
    if (transition && phase < 1)
        f.previous = transition->previous;
    return f;
}

RollOffsets offsets(const GradingRollFrame& frame, double height)
{
    // Forward moves both texts up, one height apart. At height 20 and phase 0.25 the old text sits
    // at -5 and the new one at 15.
    const double unit = frame.forward ? -height : height;
    RollOffsets o;
    if (frame.previous) {
        o.previous = unit * frame.phase;
        o.value = unit * (frame.phase - 1);
    }
    return o;
}

} // namespace GradingHeading

namespace GradingHeadingNudge {

namespace {
// A smooth cubic ease between two values.
double ease(double t) { return t * t * (3 - 2 * t); }
} // namespace

// Rise and fall meet at 1 after 0.075 seconds, so the track has no jump, and it is back at 0 after
// 0.235 seconds.
double value(std::optional<double> elapsed)
{
    if (!elapsed || *elapsed <= 0)
        return 0;
    if (*elapsed < riseDuration)
        return ease(*elapsed / riseDuration);
    const double fall = *elapsed - riseDuration;
    if (fall < fallDuration)
        return 1 - ease(fall / fallDuration);
    return 0;
}

double offset(double v, double direction, bool reduceMotion) { return reduceMotion ? 0 : v * 5 * direction; }

double tintOpacity(double v, double direction, bool reduceMotion)
{
    // Direction serves only as a zero test, so both ends of the order tint alike, up to an opacity
    // of 0.2.
    return reduceMotion && direction != 0 ? v * 0.2 : 0;
}

} // namespace GradingHeadingNudge

} // namespace zv
