#include "Zervikon/Chrome/MarkingCompletionEffect.h"

#include <algorithm>

namespace zv::MarkingCompletionEffect {

QString title(Kind kind)
{
    switch (kind) {
    case Kind::grading: return QStringLiteral("Alles nagekeken");
    case Kind::linking: return QStringLiteral("Alles gekoppeld");
    case Kind::assignment: return QStringLiteral("Alles toegewezen");
    case Kind::analysis: return QStringLiteral("Alle opmerkingen bevestigd");
    case Kind::discussion: return QStringLiteral("Alles besproken");
    }
    return {};
}

double opacity(double seconds, bool reduceMotion)
{
    if (reduceMotion)
        return 1;
    const double t = std::max(0.0, seconds);
    return std::clamp(std::min(6 * t, 4 * (lifetime - t)), 0.0, 1.0);
}

} // namespace zv::MarkingCompletionEffect
