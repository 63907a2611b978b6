#pragma once
// What the grading header shows for the window's selection: the two heading lines with their
// completion and boundary feedback, the limits warning, the status glyph, the score badge and the
// grading method; and the badge's and heading's animation values as pure functions of the phase.
#include "Zervikon/GradingStep/CorrectionStatus.h"
#include "Zervikon/Model/Project.h"
#include "Zervikon/ProjectWindow/GradingHeaderEffects.h"
#include "Zervikon/ProjectWindow/WindowState.h"

#include <QString>
#include <optional>

namespace zv {

namespace GradingHeaderTexts {
inline const QString noStudent = QStringLiteral("Geen leerling");
inline const QString noQuestion = QStringLiteral("Geen opgave");
inline const QString score = QStringLiteral("Score");
inline const QString methodTitle = QStringLiteral("Zervikmethode");
inline const QString deduction = QStringLiteral("Deductie");
inline const QString addition = QStringLiteral("Additief");
inline const QString limitsHelp = QStringLiteral(
    "De bestaande correctie valt buiten de puntengrenzen. Verwijder overtollige tekens of reset de correctie.");
inline const QString limitsLabel = QStringLiteral("Bestaande correctie buiten de puntengrenzen");
} // namespace GradingHeaderTexts

struct GradingHeaderContent {
    GradingHeadingLine first;
    GradingHeadingLine second;
    // Both a student and a question are selected: the warning, glyph and method picker apply.
    bool hasAnswer = false;
    bool limitsWarning = false;
    std::optional<CorrectionStatusGlyph> status;
    GradingBadgeSelection selection;
    QString badgeLabel;
    // The question's maximum; none without a question (the badge reads "–" alone).
    std::optional<qint64> maximum;
    // The badge's event when it belongs to the selection.
    std::optional<GradingBadgeEvent> event;
    GradingMethod method = GradingMethod::deductive;
    friend bool operator==(const GradingHeaderContent&, const GradingHeaderContent&) = default;
};

namespace GradingHeader {

// "–" without a question; else the score text (or "–") and "/maximum".
QString scoreLabel(const Student* student, const Question* question);
// The badge text: a pending proposal's score in place of the recorded one.
QString badgeLabel(const Project& project, const WindowState& state);
// The label up to its first "/".
QString numerator(const QString& label);
GradingBadgeSelection selection(const Project& project, const WindowState& state);
GradingBadgeSnapshot snapshot(const Project& project, const WindowState& state);
bool studentComplete(const Project& project, const Student& student);
bool questionComplete(const Project& project, const WindowState& state, const Question& question);
GradingHeaderContent content(const Project& project, const WindowState& state);

} // namespace GradingHeader

// The badge's animation: one track for the numerator, one for the background.
namespace GradingBadgeAnimation {
// Seconds a track runs: 0.17 without an event and for a flip, n × 0.035 within 0.22...0.55 for a
// count-up, 0.42 for the pulses.
double duration(const std::optional<GradingScoreEffect>& effect);
// Progress 0...1 after `elapsed` seconds.
double progress(double elapsed, const std::optional<GradingScoreEffect>& effect);
// Rises over the first fifth, holds, falls back to 0 at the end.
double pulseFactor(double progress);
// Whether the effect restarts the background track.
bool pulsesBackground(const GradingScoreEffect& effect);
// The scale of the numerator and the background (1 unless a score limit pulses without reduce motion).
double scale(const std::optional<GradingScoreEffect>& effect, double progress, bool reduceMotion);

struct Background {
    enum class Colour { none, white, accent };
    Colour colour = Colour::none;
    double fillOpacity = 0;
    double shadowOpacity = 0;
    double strokeOpacity = 0;
    friend bool operator==(const Background&, const Background&) = default;
};
Background background(const std::optional<GradingScoreEffect>& effect, double progress);
} // namespace GradingBadgeAnimation

} // namespace zv
