// Placing and removing grading marks on a student's answers, and checking an answer's score.
#include "Zervikon/Grading/GradingMarks.h"

#include "Zervikon/Grading/CurlOrderAllocator.h"

namespace zv {

namespace {

// Keeps "no score yet" apart from a score of 0, because the grading rules start an unscored answer
// from the grading method.
std::optional<qint64> storedScore(const Student& student, const QString& question)
{
    const auto it = student.scores.constFind(question);
    if (it == student.scores.constEnd())
        return std::nullopt;
    return *it;
}

bool isTick(const ErrorMark& mark)
{
    return mark.drawsCorrectionGlyph() && mark.kindOnPaper() == CorrectionMarkKind::addition;
}

} // namespace

// The migration runs before the state is read and stays in `student` even when no order is left,
// so callers that must leave the record unchanged on failure pass a copy.
std::optional<quint64> allocateCurlCreationOrder(Student& student, const QString& question)
{
    student.migrateCurlOrdering(question);
    const CurlOrderState state = student.curlOrderStates ? student.curlOrderStates->value(question) : CurlOrderState{};
    // The stored ordinal is only a floor: if undo took it back to 4 while the allocator stands at
    // 7, the tick gets 7 and the state becomes 8.
    const auto order = CurlOrderAllocator::shared().allocate(student.id, question, state.nextOrdinal);
    if (!order)
        return std::nullopt;
    if (!student.curlOrderStates)
        student.curlOrderStates.emplace();
    // The allocator never hands out the largest value, so order + 1 cannot overflow.
    student.curlOrderStates->insert(question, CurlOrderState{*order + 1, state.legacyBlocked});
    return order;
}

bool placeGradingMark(Student& student, ErrorMark mark, qint64 maximum, GradingMethod method)
{
    const QString question = mark.questionID;
    if (!mark.drawsCorrectionGlyph() || student.isNotAttempted(question))
        return false;
    // The glyphs are counted before the mark is appended, so the new mark does not count against
    // its own limit.
    const auto newScore = GradingRules::scoreAdding(mark.kindOnPaper(), storedScore(student, question),
                                                    GradingRules::countGlyphs(student.marks, question), maximum, method);
    if (!newScore)
        return false;
    // Only ticks carry a creation order. It is drawn on a copy, so running out of orders returns
    // before anything in the record has changed.
    if (isTick(mark)) {
        Student copy = student;
        const auto order = allocateCurlCreationOrder(copy, question);
        if (!order)
            return false;
        mark.creationOrder = *order;
        student.curlOrderStates = std::move(copy.curlOrderStates);
    }
    student.marks.append(std::move(mark));
    student.scores.insert(question, *newScore);
    student.rememberGradingMethod(method, question);
    return true;
}

bool removeGradingMark(Student& student, const QUuid& markID, qint64 maximum)
{
    qsizetype index = -1;
    for (qsizetype i = 0; i < student.marks.size(); ++i) {
        if (student.marks[i].id == markID) {
            index = i;
            break;
        }
    }
    if (index < 0)
        return false;
    const ErrorMark mark = student.marks[index];
    const QString question = mark.questionID;

    // The counts describe the answer as it will be without the mark; they decide whether a score
    // of 0 still stands or the answer becomes unscored.
    GradingRules::GlyphCounts remaining;
    for (const ErrorMark& other : std::as_const(student.marks)) {
        if (other.questionID != question || other.id == markID || !other.drawsCorrectionGlyph())
            continue;
        if (other.kindOnPaper() == CorrectionMarkKind::addition)
            ++remaining.additions;
        else
            ++remaining.deductions;
    }
    const auto result = GradingRules::scoreRemoving(mark, storedScore(student, question), remaining, maximum);
    if (!result)
        return false;

    // Every refusal lies above this line, so the steps below run as a whole. The migration comes
    // first, while the mark is still in the list.
    student.migrateCurlOrdering(question);
    student.marks.removeAt(index);
    if (student.followThroughNotes)
        student.followThroughNotes->removeIf([&](const ErrorMark& note) { return note.sourceStrikeID == markID; });
    // An unassessed answer loses its entry instead of getting 0, so the next mark placed starts
    // from the grading method's initial score again.
    if (const auto points = result->value())
        student.scores.insert(question, *points);
    else
        student.scores.remove(question);
    student.recordCurlRemoval(question);
    return true;
}

// Numbers the ticks in list order and leaves other marks' orders alone: tick, deduction, tick from
// ordinal 5 get 5 and 6 for the ticks, if the allocator is not ahead. Marks and scores of the
// student are not touched; adding the returned marks is up to the caller. Orders drawn before a
// failure stay used in the allocator, which leaves a gap but no duplicate.
std::optional<QList<ErrorMark>> prepareGradingMarks(Student& student, QList<ErrorMark> incoming, const QString& question)
{
    Student copy = student;
    copy.migrateCurlOrdering(question);
    for (ErrorMark& mark : incoming) {
        if (mark.questionID != question)
            return std::nullopt;
        if (!isTick(mark))
            continue;
        const auto order = allocateCurlCreationOrder(copy, question);
        if (!order)
            return std::nullopt;
        mark.creationOrder = *order;
    }
    student.curlOrderStates = std::move(copy.curlOrderStates);
    return incoming;
}

QList<GradingRules::Inconsistency> gradingInconsistencies(const Student& student, const QString& question, qint64 maximum)
{
    return GradingRules::inconsistencies(student.awardedPoints(question),
                                         GradingRules::countGlyphs(student.marks, question), maximum);
}

} // namespace zv
