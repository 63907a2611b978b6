#pragma once
// The banner that celebrates a completed work step: its title, its line (also read by the loading
// screen of a step transition), how opaque the card is at a moment of its life, and where each
// piece of its confetti is. Everything is a function of the seconds since the banner started.
#include <QColor>
#include <QPointF>
#include <QString>
#include <QtGlobal>

#include <array>

namespace zv::MarkingCompletionEffect {

enum class Kind { grading, linking, assignment, analysis, discussion };

// How long the card is shown; it has faded out at this point.
inline constexpr double lifetime = 2.6;
inline constexpr int linesPerKind = 50;

QString title(Kind kind);
// One line of the kind's list: the seed's bits read as an unsigned number, modulo the list length.
QString subtitle(Kind kind, qint64 seed);
// The seed of a banner that started at `started` (milliseconds since the epoch): the same within
// one run of the app, another in the next run.
qint64 seed(qint64 started);
// The card's opacity `seconds` after it started: in over the first sixth of a second, out over
// its last quarter; always 1 under reduce motion. A negative time counts as 0.
double opacity(double seconds, bool reduceMotion);

// Whether the banner throws confetti: the caller allows it, the kind celebrates with it and
// motion is not reduced.
bool showsConfetti(Kind kind, bool allowed, bool reduceMotion);

// --- confetti: 220 diamonds thrown up from the two bottom corners

inline constexpr int confettiPieces = 220;
// The last piece has landed (its start is staggered by 22 x 0.023 s, it lives 2.45 s).
inline constexpr double confettiEnd = 22 * 0.023 + 2.45;
// The five colours, in order: purple, logo dark blue, logo light blue, magenta, green.
const std::array<QColor, 5>& confettiColors();

struct ConfettiPiece {
    QPointF centre;  // in a w x h canvas, y downwards
    double scale = 0; // half the diagonal of the unit diamond, in points
    double opacity = 0;
    int color = 0;   // index into confettiColors()
};
// Piece `i` at `seconds` in a `width` x `height` canvas; false while it is not in the air.
bool confettiPiece(int i, double seconds, double width, double height, ConfettiPiece& piece);

} // namespace zv::MarkingCompletionEffect
