#pragma once
// What a general comment is written from: the pupil's first name, the graded results, the number
// of questions and the name words of the other pupils. Two evidences are equal when a comment
// written from one fits the other.
#include "Zervikon/Model/Records.h"
#include "Zervikon/Model/Student.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

namespace zv {

struct StudentFeedbackEvidence {
    QString firstName;
    QMap<QString, qint64> results; // question number to points; -1 not attempted
    qsizetype questionCount = 0;
    QStringList otherNameWords;

    bool isPartial() const { return results.size() < questionCount; }
    // None when the pupil has no graded result.
    static std::optional<StudentFeedbackEvidence> of(const Student& student, const QList<Question>& questions,
                                                     const QList<Student>& classmates);
    // Whether a comment may be proposed for the pupil now.
    static bool canPropose(const Student& student, const QList<Question>& questions, bool allowPartial);
    friend bool operator==(const StudentFeedbackEvidence&, const StudentFeedbackEvidence&) = default;
};

} // namespace zv
