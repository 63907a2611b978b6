// Stand-in until names and feedback are built: the rule of who may get a proposed comment, and the
// scores as they stand.
#include "Zervikon/ProjectWindow/AutomaticWork.h"

#include "Zervikon/Model/Project.h"

namespace zv::LocalWorkInputs {

bool canProposeFeedback(const Student& student, const QList<Question>& questions, bool allowPartial)
{
    if (student.confirmedGeneralComment())
        return false;
    qsizetype graded = 0;
    // A question that has a score and is also not attempted counts once.
    for (const Question& q : questions)
        if (student.scores.contains(q.number) || student.isNotAttempted(q.number))
            ++graded;
    // Partial proposals need one graded question and skip all the checks below.
    if (allowPartial)
        return graded > 0;
    if (student.pages.isEmpty() || questions.isEmpty() || graded < questions.size())
        return false;
    // An earlier complete proposal blocks a new one; a partial one may be followed up.
    if (student.generalCommentProposal && !student.generalCommentProposalWasPartial.value_or(false))
        return false;
    // After a reset, nothing is proposed again until the scores differ from those recorded with
    // it.
    if (student.generalCommentResetScores && *student.generalCommentResetScores == feedbackScoreSnapshot(student, questions))
        return false;
    return true;
}

QMap<QString, qint64> feedbackScoreSnapshot(const Student& student, const QList<Question>& questions)
{
    QMap<QString, qint64> out;
    for (const Question& q : questions) {
        // Not attempted wins over a stored score, and -1 keeps it distinct from a score of 0.
        if (student.isNotAttempted(q.number))
            out.insert(q.number, -1);
        else if (student.scores.contains(q.number))
            out.insert(q.number, student.scores.value(q.number));
    }
    return out;
}

} // namespace zv::LocalWorkInputs
