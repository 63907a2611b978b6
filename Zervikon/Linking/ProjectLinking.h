#pragma once
// Project-wide linking: marking an answer as missing work, assigned-set and link progress.
#include "Zervikon/Model/Project.h"

namespace zv {
class LinkingValues;

bool canMarkQuestionMissing(const Project& project, const QString& question, const QUuid& studentID,
                            bool replacingCorrection);
// Marks an answer as missing work: its links on the student's pages and its correction go.
bool markQuestionMissing(Project& project, const QString& question, const QUuid& studentID, bool replacingCorrection);

// Sets wholly assigned to one student, of all linking sheets.
Project::Counts assignmentSetCounts(const Project& project);
Project::Counts assignmentSetCounts(const LinkingValues& linking);
// There are questions and every linking sheet is wholly assigned.
bool canRecognizeScanQuestions(const Project& project);
// Pages held by a student and answers linked or marked missing, of the class.
Project::LinkCounts studentLinkCounts(const Project& project);
Project::LinkCounts studentLinkCounts(const LinkingValues& linking);

} // namespace zv
