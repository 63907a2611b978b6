/*
 * Selects students by the absence of both a confirmed comment and a proposal, and captures awarded
 * points per question number, reading the project without changing it.
 */
#include "Zervikon/AnalysisStep/StudentFeedbackGenerator.h"

#include "Zervikon/Model/Project.h"
#include "Zervikon/Session/ProjectDocument.h"

namespace zv::StudentFeedbackGenerator {

// Until the generator is built: every workflow student without any comment text.
QList<QUuid> studentsNeedingFeedback(const Project& project, bool)
{
    QList<QUuid> ids;
    for (const Student& student : project.workflowStudents())
        if (!student.confirmedGeneralComment() && !student.generalCommentProposal)
            ids.append(student.id);
    return ids;
}

QMap<QString, qint64> feedbackScoreSnapshot(const Student& student, const Project& project)
{
    QMap<QString, qint64> snapshot;
    // A question without awarded points gets no entry, which keeps it distinct from a zero: 0
    // points for "1" and none for "2" gives just "1" with 0.
    for (const Question& question : project.questions)
        if (const std::optional<qint64> points = student.awardedPoints(question.number))
            snapshot.insert(question.number, *points);
    return snapshot;
}

} // namespace zv::StudentFeedbackGenerator
