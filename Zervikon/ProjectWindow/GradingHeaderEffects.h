#pragma once
// The values behind the grading header's effects: the heading that rolls up or down when the
// answer changes, and the score badge's numerator that flips or counts up. Every effect is a pure
// function of its values and the animation phase (0 at the start, 1 when settled), so a view only
// draws the frame it is given.
#include "Zervikon/Model/Records.h"

#include <QString>
#include <QUuid>
#include <optional>
#include <variant>

namespace zv {

// The place of an item in a sidebar, ordered by section, then row.
struct GradingHeadingPosition {
    qint64 section = 0;
    qint64 row = 0;
    friend auto operator<=>(const GradingHeadingPosition&, const GradingHeadingPosition&) = default;
};

struct GradingHeadingValue {
    std::optional<QString> id;
    QString title;
    std::optional<GradingHeadingPosition> position;
    std::optional<GradingHeadingPosition> sidebarPosition;

    // The roll from `old` to this value: true forward, false backward, none when it does not roll.
    std::optional<bool> rollsForward(const GradingHeadingValue& old) const;
    friend bool operator==(const GradingHeadingValue&, const GradingHeadingValue&) = default;
};

// One frame of a rolling text.
struct GradingRollFrame {
    QString value;
    std::optional<QString> previous;
    double phase = 1;
    bool forward = true;
    friend bool operator==(const GradingRollFrame&, const GradingRollFrame&) = default;
};

struct GradingScoreEffect {
    struct Flip {
        QString previous;
        bool forward = true;
        friend bool operator==(const Flip&, const Flip&) = default;
    };
    struct CountUp {
        qint64 maximum = 0;
        friend bool operator==(const CountUp&, const CountUp&) = default;
    };
    struct WhitePulse {
        friend bool operator==(const WhitePulse&, const WhitePulse&) = default;
    };
    struct ScoreLimit {
        friend bool operator==(const ScoreLimit&, const ScoreLimit&) = default;
    };
    std::variant<Flip, CountUp, WhitePulse, ScoreLimit> effect;

    // The numerator's frame at `phase`, settling on `final`.
    GradingRollFrame numeratorRoll(double phase, const QString& final, bool reduceMotion) const;
    friend bool operator==(const GradingScoreEffect&, const GradingScoreEffect&) = default;
};

struct GradingBadgeSelection {
    std::optional<QUuid> student;
    std::optional<QUuid> question;
    friend bool operator==(const GradingBadgeSelection&, const GradingBadgeSelection&) = default;
};
inline size_t qHash(const GradingBadgeSelection& s, size_t seed = 0) noexcept
{
    return qHashMulti(seed, s.student.has_value(), s.student.value_or(QUuid()), s.question.has_value(),
                      s.question.value_or(QUuid()));
}

// What the badge showed at one moment.
struct GradingBadgeSnapshot {
    GradingBadgeSelection selection;
    QString label;
    std::optional<qint64> points;
    std::optional<qint64> maximum;
    bool notAttempted = false;
    std::optional<QUuid> eventID;
    GradingMethod method = GradingMethod::deductive;

    // The flip for a change from `old` that came without an animation event; none when the change
    // is not a score change of the same answer.
    std::optional<GradingScoreEffect> flipForUnanimatedChange(const GradingBadgeSnapshot& old) const;
    friend bool operator==(const GradingBadgeSnapshot&, const GradingBadgeSnapshot&) = default;
};

struct GradingBadgeEvent {
    QUuid id;
    GradingBadgeSelection selection;
    GradingScoreEffect effect;
    friend bool operator==(const GradingBadgeEvent&, const GradingBadgeEvent&) = default;
};

struct GradingBoundaryFeedback {
    QUuid id;
    GradingBadgeSelection selection;
    double direction = 0;
    double time = 0;
    friend bool operator==(const GradingBoundaryFeedback&, const GradingBoundaryFeedback&) = default;
};

// One heading line: its value, whether its student or question is completely graded (a check
// after the title), and the bounce at the end of the grading order.
struct GradingHeadingLine {
    GradingHeadingValue value;
    bool complete = false;
    std::optional<GradingBoundaryFeedback> feedback;
    // Read after the title of a complete line.
    static inline const QString completeText = QStringLiteral("Volledig nagekeken");
    friend bool operator==(const GradingHeadingLine&, const GradingHeadingLine&) = default;
};

namespace GradingHeading {

// How long a heading roll lasts, in seconds.
inline constexpr double rollDuration = 0.18;

// A heading roll in progress: its identity restarts the phase.
struct Transition {
    QUuid id;
    QString previous;
    bool forward = true;
    friend bool operator==(const Transition&, const Transition&) = default;
};

// The transition after the heading changed from `old` to `value`; none when it should not roll.
std::optional<Transition> transitionAfterChange(const GradingHeadingValue& old, const GradingHeadingValue& value,
                                                bool reduceMotion);
// The phase `elapsed` seconds after a transition began: linear from 0 to 1, 1 without one.
double phase(std::optional<double> elapsed);
// The frame the heading draws.
GradingRollFrame frame(const GradingHeadingValue& value, const std::optional<Transition>& transition, double phase);

// Vertical offsets of the two texts of a rolling frame in a space `height` high.
struct RollOffsets {
    std::optional<double> previous;
    double value = 0;
    friend bool operator==(const RollOffsets&, const RollOffsets&) = default;
};
RollOffsets offsets(const GradingRollFrame& frame, double height);

} // namespace GradingHeading

// The heading's nudge when the teacher tries to move past the first or last answer.
namespace GradingHeadingNudge {
inline constexpr double riseDuration = 0.075;
inline constexpr double fallDuration = 0.16;
// The track value `elapsed` seconds after the feedback: 0 → 1 → 0; 0 without feedback.
double value(std::optional<double> elapsed);
// Vertical offset in points (reduce motion off), or the opacity of the tinted background (on).
double offset(double value, double direction, bool reduceMotion);
double tintOpacity(double value, double direction, bool reduceMotion);
} // namespace GradingHeadingNudge

} // namespace zv
