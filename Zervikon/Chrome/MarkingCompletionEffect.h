#pragma once
// The card that celebrates a completed work step: its title, its line (also read by the loading
// screen of a step transition) and how opaque it is at a moment of its life.
#include <QString>
#include <QtGlobal>

namespace zv::MarkingCompletionEffect {

enum class Kind { grading, linking, assignment, analysis, discussion };

// How long the card is shown; it has faded out at this point.
inline constexpr double lifetime = 2.6;

QString title(Kind kind);
// One line of the kind's list: the seed's bits read as an unsigned number, modulo the list length.
QString subtitle(Kind kind, qint64 seed);
// The card's opacity `seconds` after it started: in over the first sixth of a second, out over
// its last quarter; always 1 under reduce motion. A negative time counts as 0.
double opacity(double seconds, bool reduceMotion);

} // namespace zv::MarkingCompletionEffect
