#pragma once
// Applying a stored cloud grading proposal to one answer. Works on the given copy and throws
// CloudAssessmentError (the copy then unchanged) when the proposal no longer fits.
#include "Zervikon/Model/Project.h"

#include <QString>
#include <QUuid>

namespace zv {

namespace CloudBatchProposalCommands {
// Applies the proposal of the student's answer `number` and removes it.
void apply(const QUuid& studentID, const QString& number, Project& current);
} // namespace CloudBatchProposalCommands

} // namespace zv
