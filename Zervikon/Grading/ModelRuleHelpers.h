#pragma once
// Student and question rules that the grading code reads. Each is the same rule as the
// corresponding Student/Question member of the project model; these go once those members exist.
#include "Zervikon/Model/Student.h"

#include <QString>
#include <optional>

namespace zv::grading_detail {

// Same rule as Student::isNotAttempted.
bool isNotAttempted(const Student& student, const QString& question);
// Same rule as Student::awardedPoints: 0 when not attempted, else the stored score, else nothing.
std::optional<qint64> awardedPoints(const Student& student, const QString& question);
// Same rule as Student::rememberGradingMethod.
void rememberGradingMethod(Student& student, GradingMethod method, const QString& question);
// Same rule as Student::hasCorrection: not attempted, a score, a score placement or comment, or
// any paper mark (marks, follow-through notes, question notes) of the question.
bool hasCorrection(const Student& student, const QString& question);
// Same rule as Question::displayLabel: "Opgave " and the trimmed number when that is a numbering
// label, else the number unchanged.
QString displayLabel(const Question& question);

} // namespace zv::grading_detail
