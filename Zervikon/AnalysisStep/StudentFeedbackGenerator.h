#pragma once
// The window's comment generation: which students still need a general comment, and the job that
// writes proposals for them.
#include <QList>
#include <QMap>
#include <QString>
#include <QUuid>

namespace zv {
class ProjectDocument;
struct Project;
struct Student;

struct StudentFeedbackJob {
    bool isRunning = false;
};

namespace StudentFeedbackGenerator {
// The workflow students who are graded and have neither a confirmed comment nor a proposal.
QList<QUuid> studentsNeedingFeedback(const Project& project, bool allowPartial);
// The scores a deleted comment is kept against, so it is not generated again until they change.
QMap<QString, qint64> feedbackScoreSnapshot(const Student& student, const Project& project);
} // namespace StudentFeedbackGenerator
} // namespace zv
