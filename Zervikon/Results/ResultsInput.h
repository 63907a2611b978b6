#pragma once
// The input records of the results calculation, copied out of a project.
#include "Zervikon/Results/ResultsSummary.h"

#include <QList>

namespace zv {
struct Project;

namespace ResultsInput {

// One record per project question, in project order.
QList<ResultsQuestion> questions(const Project& project);
// One record per workflow student, in order, with the awarded points of each question (0 for a
// question marked not attempted; a question number that occurs twice keeps its first value).
QList<ResultsStudent> awardedStudents(const Project& project);
// One record per workflow student with the stored scores as they are.
QList<ResultsStudent> storedStudents(const Project& project);

} // namespace ResultsInput
} // namespace zv
