#pragma once
// How correction marks move the score of one answer, and whether a score agrees with its marks.
// Pure functions over plain values; the Student operations apply them to the stored record.
#include "Zervikon/Model/Records.h"

#include <QList>
#include <optional>

namespace zv::GradingRules {

enum class Inconsistency { invalidMaximum, scoreOutsideRange, tooManyAdditions, tooManyDeductions };

// The score of an answer after a mark was taken away: some points, or no score at all.
class RemovalScore {
public:
    static RemovalScore points(qint64 value) { return RemovalScore(value); }
    static RemovalScore unassessed() { return RemovalScore(std::nullopt); }
    bool isUnassessed() const { return !points_.has_value(); }
    // The points; nothing for an unassessed answer.
    std::optional<qint64> value() const { return points_; }
    friend bool operator==(const RemovalScore&, const RemovalScore&) = default;

private:
    explicit RemovalScore(std::optional<qint64> points) : points_(points) {}
    std::optional<qint64> points_;
};

// The glyph marks of an answer, counted by their kind on paper. Notes count for neither.
struct GlyphCounts {
    qint64 additions = 0;
    qint64 deductions = 0;
    qint64 of(CorrectionMarkKind kind) const { return kind == CorrectionMarkKind::addition ? additions : deductions; }
    qint64 total() const { return additions + deductions; }
};
GlyphCounts countGlyphs(const QList<ErrorMark>& marks);
// Only the marks whose question is `question`.
GlyphCounts countGlyphs(const QList<ErrorMark>& marks, const QString& question);

// The score after adding a mark of `kind` to an answer holding `marks`; an unscored answer
// starts where `initialMethod` starts it. Nothing when the mark may not be added.
std::optional<qint64> scoreAdding(CorrectionMarkKind kind, std::optional<qint64> score, const QList<ErrorMark>& marks,
                                  qint64 maximum, GradingMethod initialMethod);
std::optional<qint64> scoreAdding(CorrectionMarkKind kind, std::optional<qint64> score, GlyphCounts counts,
                                  qint64 maximum, GradingMethod initialMethod);

// The score after taking `mark` away from an answer that keeps `remainingMarks`. Nothing when
// the removal is refused.
std::optional<RemovalScore> scoreRemoving(const ErrorMark& mark, std::optional<qint64> score,
                                          const QList<ErrorMark>& remainingMarks, qint64 maximum);
std::optional<RemovalScore> scoreRemoving(const ErrorMark& mark, std::optional<qint64> score, GlyphCounts remaining,
                                          qint64 maximum);

// What disagrees between a score (if any), the marks of its answer and the maximum, in case order.
QList<Inconsistency> inconsistencies(std::optional<qint64> score, const QList<ErrorMark>& marks, qint64 maximum);
QList<Inconsistency> inconsistencies(std::optional<qint64> score, GlyphCounts counts, qint64 maximum);

// Whether `score` may stand with these marks.
bool accepts(qint64 score, const QList<ErrorMark>& marks, qint64 maximum);

} // namespace zv::GradingRules
