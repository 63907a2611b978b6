#include "Zervikon/Grading/ModelRuleHelpers.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace zv::grading_detail {

namespace {
bool hasMarkOf(const QList<ErrorMark>& marks, const QString& question)
{
    for (const ErrorMark& mark : marks)
        if (mark.questionID == question)
            return true;
    return false;
}
} // namespace

// Same rule as the student operations; replace with the Student/Project member once available.
bool isNotAttempted(const Student& student, const QString& question)
{
    return student.notAttempted && student.notAttempted->contains(question);
}

// Same rule as the student operations; replace with the Student/Project member once available.
std::optional<qint64> awardedPoints(const Student& student, const QString& question)
{
    if (isNotAttempted(student, question))
        return 0;
    const auto it = student.scores.constFind(question);
    if (it == student.scores.constEnd())
        return std::nullopt;
    return *it;
}

// Same rule as the student operations; replace with the Student/Project member once available.
void rememberGradingMethod(Student& student, GradingMethod method, const QString& question)
{
    if (!student.questionGradingMethods)
        student.questionGradingMethods.emplace();
    student.questionGradingMethods->insert(question, method);
}

// Same rule as the student operations; replace with the Student/Project member once available.
bool hasCorrection(const Student& student, const QString& question)
{
    if (isNotAttempted(student, question) || student.scores.contains(question))
        return true;
    if (student.scorePlacements && student.scorePlacements->contains(question))
        return true;
    if (student.scoreComments && student.scoreComments->contains(question))
        return true;
    if (hasMarkOf(student.marks, question))
        return true;
    if (student.followThroughNotes && hasMarkOf(*student.followThroughNotes, question))
        return true;
    return student.questionNotes && hasMarkOf(*student.questionNotes, question);
}

// Same rule as the student operations; replace with the Student/Project member once available.
QString displayLabel(const Question& question)
{
    static const QRegularExpression pattern(
        QStringLiteral("\\A(?:[0-9]+(?:[.-][0-9]+)*(?:[ \\t.-]?(?:[a-z]|bis|\\([a-z]\\)))?|[a-z](?:[.-][0-9]+)*|"
                       "(?=[mdclxvi])m{0,3}(?:cm|cd|d?c{0,3})(?:xc|xl|l?x{0,3})(?:ix|iv|v?i{0,3})"
                       "(?:[.-](?:[0-9]+|[a-z]|bis))*)\\z"),
        QRegularExpression::CaseInsensitiveOption);
    const QString trimmed = question.number.trimmed();
    if (trimmed.isEmpty() || !pattern.match(trimmed).hasMatch())
        return question.number;
    return QCoreApplication::translate("Question", "Opgave %1").arg(trimmed);
}

} // namespace zv::grading_detail
