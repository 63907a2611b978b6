#pragma once
// The project changes that resolve the cloud's machine results on one answer: applying a stored
// grading proposal and resolving a second corrector's review. Each works on the given copy and
// throws CloudAssessmentError (the copy then unchanged) when the result no longer fits.
#include "Zervikon/Model/Project.h"

#include <QString>
#include <QUuid>

namespace zv {

namespace CloudBatchProposalCommands {
// Applies the proposal of the student's answer `number` and removes it.
void apply(const QUuid& studentID, const QString& number, Project& current);
} // namespace CloudBatchProposalCommands

namespace CloudAssessmentResults {
// Accepts or rejects the open second correction of the answer; false when nothing changed.
bool resolveReview(bool accept, const QUuid& studentID, const QString& question, Project& current);
} // namespace CloudAssessmentResults

} // namespace zv
