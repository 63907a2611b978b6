/*
 * Works out how one mark moves an answer's score by one point, and which limits a score and its
 * marks break. Marks are first reduced to counts of additions and deductions, and the rules work
 * on those counts; the overloads taking a mark list only count and pass on. An empty result means
 * refusal, which callers must check before they change a record.
 */
#include "Zervikon/Grading/GradingRules.h"

#include <limits>

namespace zv::GradingRules {

GlyphCounts countGlyphs(const QList<ErrorMark>& marks)
{
    GlyphCounts counts;
    for (const ErrorMark& mark : marks) {
        if (!mark.drawsCorrectionGlyph())
            continue;
        if (mark.kindOnPaper() == CorrectionMarkKind::addition)
            ++counts.additions;
        else
            ++counts.deductions;
    }
    return counts;
}

GlyphCounts countGlyphs(const QList<ErrorMark>& marks, const QString& question)
{
    GlyphCounts counts;
    for (const ErrorMark& mark : marks) {
        if (mark.questionID != question || !mark.drawsCorrectionGlyph())
            continue;
        if (mark.kindOnPaper() == CorrectionMarkKind::addition)
            ++counts.additions;
        else
            ++counts.deductions;
    }
    return counts;
}

// The glyph limit and the score range are checked separately. With maximum 3 and three ticks, a
// fourth tick is refused even if the score stands at 1. A stored score outside the range refuses
// both kinds of mark.
std::optional<qint64> scoreAdding(CorrectionMarkKind kind, std::optional<qint64> score, GlyphCounts counts,
                                  qint64 maximum, GradingMethod initialMethod)
{
    if (maximum < 1)
        return std::nullopt;
    // Never more ticks, or more deduction glyphs, than the maximum.
    if (counts.of(kind) >= maximum)
        return std::nullopt;
    const qint64 start = score.value_or(initialScore(initialMethod, maximum));
    if (start < 0 || start > maximum)
        return std::nullopt;
    if (kind == CorrectionMarkKind::addition)
        return start < maximum ? std::optional<qint64>(start + 1) : std::nullopt;
    return start > 0 ? std::optional<qint64>(start - 1) : std::nullopt;
}

// Counts every glyph in `marks`, so the list must hold one answer's marks only.
std::optional<qint64> scoreAdding(CorrectionMarkKind kind, std::optional<qint64> score, const QList<ErrorMark>& marks,
                                  qint64 maximum, GradingMethod initialMethod)
{
    return scoreAdding(kind, score, countGlyphs(marks), maximum, initialMethod);
}

std::optional<RemovalScore> scoreRemoving(const ErrorMark& mark, std::optional<qint64> score, GlyphCounts remaining,
                                          qint64 maximum)
{
    if (maximum < 0)
        return std::nullopt;
    const qint64 s = score.value_or(0);
    // A note never moved the score, so taking it away keeps the score, or the lack of one.
    if (!mark.drawsCorrectionGlyph())
        return score ? RemovalScore::points(*score) : RemovalScore::unassessed();

    const bool addition = mark.kindOnPaper() == CorrectionMarkKind::addition;
    qint64 candidate = 0;
    // Taking away a tick costs a point and taking away a deduction gives one back. The checked
    // arithmetic refuses a score at the very edge of the 64-bit range instead of wrapping round.
    if (addition ? __builtin_sub_overflow(s, qint64(1), &candidate) : __builtin_add_overflow(s, qint64(1), &candidate))
        return std::nullopt;

    const bool inRange = candidate >= 0 && candidate <= maximum;
    // An out-of-range score may still move towards the range.
    const bool towardsRange = (s > maximum && candidate < s && candidate >= 0)
        || (s < 0 && candidate > s && candidate <= maximum);
    if (!inRange && !towardsRange)
        return std::nullopt;

    // Taking the last glyph, a tick, from a score of 1 leaves the answer unscored. If a deduction
    // remains, the result is a real 0.
    if (addition && candidate == 0 && remaining.total() == 0)
        return RemovalScore::unassessed();
    return RemovalScore::points(candidate);
}

std::optional<RemovalScore> scoreRemoving(const ErrorMark& mark, std::optional<qint64> score,
                                          const QList<ErrorMark>& remainingMarks, qint64 maximum)
{
    return scoreRemoving(mark, score, countGlyphs(remainingMarks), maximum);
}

QList<Inconsistency> inconsistencies(std::optional<qint64> score, GlyphCounts counts, qint64 maximum)
{
    // A negative maximum is reported alone, since the other checks compare against it; 0 is valid
    // here.
    if (maximum < 0)
        return {Inconsistency::invalidMaximum};
    QList<Inconsistency> found;
    if (score && (*score < 0 || *score > maximum))
        found.append(Inconsistency::scoreOutsideRange);
    if (counts.additions > maximum)
        found.append(Inconsistency::tooManyAdditions);
    if (counts.deductions > maximum)
        found.append(Inconsistency::tooManyDeductions);
    return found;
}

QList<Inconsistency> inconsistencies(std::optional<qint64> score, const QList<ErrorMark>& marks, qint64 maximum)
{
    return inconsistencies(score, countGlyphs(marks), maximum);
}

bool accepts(qint64 score, const QList<ErrorMark>& marks, qint64 maximum)
{
    return inconsistencies(score, marks, maximum).isEmpty();
}

} // namespace zv::GradingRules
