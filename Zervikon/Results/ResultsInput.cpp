/*
 * Copies a project's questions and workflow students into the plain records the results
 * calculation takes. Both student functions walk the workflow students in the same order; they
 * differ in whether a score is the awarded points or the stored value.
 */
#include "Zervikon/Results/ResultsInput.h"

#include "Zervikon/Model/Project.h"

namespace zv::ResultsInput {

QList<ResultsQuestion> questions(const Project& project)
{
    QList<ResultsQuestion> result;
    result.reserve(project.questions.size());
    for (const Question& q : project.questions)
        result.append(ResultsQuestion{q.number, q.maxPoints, q.category});
    return result;
}

QList<ResultsStudent> awardedStudents(const Project& project)
{
    QList<ResultsStudent> result;
    for (const Student& s : project.workflowStudents()) {
        ResultsStudent r{s.name, {}, s.notAttempted.value_or(QSet<QString>())};
        for (const Question& q : project.questions) {
            if (r.scores.contains(q.number))
                continue;
            // No awarded points means no entry at all, which the calculation reads as ungraded,
            // unlike an entry of 0.
            if (const auto points = s.awardedPoints(q.number))
                r.scores.insert(q.number, *points);
        }
        result.append(std::move(r));
    }
    return result;
}

QList<ResultsStudent> storedStudents(const Project& project)
{
    QList<ResultsStudent> result;
    for (const Student& s : project.workflowStudents())
        result.append(ResultsStudent{s.name, s.scores, s.notAttempted.value_or(QSet<QString>())});
    return result;
}

} // namespace zv::ResultsInput
