// Stand-in until names and feedback are built: the evidence is the first word of the name and the
// score snapshot; whether a comment may be proposed is the comment service's own answer.
#include "Zervikon/ProjectWindow/StudentFeedbackEvidence.h"

#include "Zervikon/ProjectWindow/AutomaticWork.h"

namespace zv {

std::optional<StudentFeedbackEvidence> StudentFeedbackEvidence::of(const Student& student, const QList<Question>& questions,
                                                                   const QList<Student>& classmates)
{
    StudentFeedbackEvidence e;
    e.firstName = student.name.section(QLatin1Char(' '), 0, 0);
    e.results = LocalWorkInputs::feedbackScoreSnapshot(student, questions);
    e.questionCount = questions.size();
    for (const Student& other : classmates)
        if (other.id != student.id)
            e.otherNameWords.append(other.name.split(QLatin1Char(' '), Qt::SkipEmptyParts));
    if (e.results.isEmpty())
        return std::nullopt;
    return e;
}

bool StudentFeedbackEvidence::canPropose(const Student& student, const QList<Question>& questions, bool allowPartial)
{
    return LocalWorkInputs::canProposeFeedback(student, questions, allowPartial);
}

} // namespace zv
