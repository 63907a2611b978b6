#pragma once
// The scores a general comment was written against.
#include <QList>
#include <QMap>
#include <QString>

namespace zv {
struct Question;
struct Student;

// Question number to awarded points (0 for not attempted) of every graded question.
QMap<QString, qint64> feedbackScoreSnapshot(const Student& student, const QList<Question>& questions);

} // namespace zv
