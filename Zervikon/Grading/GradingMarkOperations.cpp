// Placing and removing grading marks on a student's answers, and checking an answer's score.
#include "Zervikon/Grading/GradingRules.h"
#include "Zervikon/Model/Student.h"

namespace zv {

namespace {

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

bool Student::placeGradingMark(ErrorMark mark, qint64 maximum, GradingMethod method)
{
    const QString question = mark.questionID;
    if (!mark.drawsCorrectionGlyph() || isNotAttempted(question))
        return false;
    const auto newScore = GradingRules::scoreAdding(mark.kindOnPaper(), storedScore(*this, question),
                                                    GradingRules::countGlyphs(marks, question), maximum, method);
    if (!newScore)
        return false;
    if (isTick(mark)) {
        Student copy = *this;
        const auto order = copy.allocateCurlCreationOrder(question);
        if (!order)
            return false;
        mark.creationOrder = *order;
        curlOrderStates = std::move(copy.curlOrderStates);
    }
    marks.append(std::move(mark));
    scores.insert(question, *newScore);
    rememberGradingMethod(method, question);
    return true;
}

bool Student::removeGradingMark(const QUuid& markID, qint64 maximum)
{
    qsizetype index = -1;
    for (qsizetype i = 0; i < marks.size(); ++i) {
        if (marks[i].id == markID) {
            index = i;
            break;
        }
    }
    if (index < 0)
        return false;
    const ErrorMark mark = marks[index];
    const QString question = mark.questionID;

    GradingRules::GlyphCounts remaining;
    for (const ErrorMark& other : std::as_const(marks)) {
        if (other.questionID != question || other.id == markID || !other.drawsCorrectionGlyph())
            continue;
        if (other.kindOnPaper() == CorrectionMarkKind::addition)
            ++remaining.additions;
        else
            ++remaining.deductions;
    }
    const auto result = GradingRules::scoreRemoving(mark, storedScore(*this, question), remaining, maximum);
    if (!result)
        return false;

    migrateCurlOrdering(question);
    marks.removeAt(index);
    if (followThroughNotes)
        followThroughNotes->removeIf([&](const ErrorMark& note) { return note.sourceStrikeID == markID; });
    if (const auto points = result->value())
        scores.insert(question, *points);
    else
        scores.remove(question);
    recordCurlRemoval(question);
    return true;
}

std::optional<QList<ErrorMark>> Student::prepareGradingMarks(QList<ErrorMark> incoming, const QString& question)
{
    Student copy = *this;
    copy.migrateCurlOrdering(question);
    for (ErrorMark& mark : incoming) {
        if (mark.questionID != question)
            return std::nullopt;
        if (!isTick(mark))
            continue;
        const auto order = copy.allocateCurlCreationOrder(question);
        if (!order)
            return std::nullopt;
        mark.creationOrder = *order;
    }
    curlOrderStates = std::move(copy.curlOrderStates);
    return incoming;
}

QList<GradingRules::Inconsistency> Student::gradingInconsistencies(const QString& question, qint64 maximum) const
{
    return GradingRules::inconsistencies(awardedPoints(question),
                                         GradingRules::countGlyphs(marks, question), maximum);
}

} // namespace zv
