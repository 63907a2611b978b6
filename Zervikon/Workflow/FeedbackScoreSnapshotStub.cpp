// Stub until the feedback subsystem is built: the awarded points of every graded question.
#include "Zervikon/Workflow/FeedbackScoreSnapshot.h"

#include "Zervikon/Model/Records.h"
#include "Zervikon/Model/Student.h"

namespace zv {

QMap<QString, qint64> feedbackScoreSnapshot(const Student& student, const QList<Question>& questions)
{
    QMap<QString, qint64> snapshot;
    for (const Question& q : questions)
        if (const auto points = student.awardedPoints(q.number))
            snapshot.insert(q.number, *points);
    return snapshot;
}

} // namespace zv
