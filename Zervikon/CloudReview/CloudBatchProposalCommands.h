#pragma once
// Moving a cloud batch's grading result into and out of the student's stored proposals: storing
// the draft of one batch item as the answer's AutomaticGradingProposal, and applying a stored
// proposal to the answer when the teacher accepts it. Both work on the given copy of the project
// and throw CloudAssessmentError (the copy then unchanged) when the result no longer fits.
#include "Zervikon/Cloud/CloudAssessmentPayload.h"
#include "Zervikon/CloudReview/CloudGradingDraft.h"

#include <QString>
#include <QUuid>

namespace zv {
struct Project;
class CloudProposalSourceFacts;

namespace CloudBatchProposalCommands {

// Stores the draft as the proposal of its answer in `current`, built from `snapshot` (the project
// the request was prepared from). Throws projectChanged or invalidResponse.
void store(const CloudGradingDraft& draft, const CloudAssessmentPayload::Prepared& prepared, const Project& snapshot,
           Project& current);

// Applies the proposal of the student's answer `number` and removes it; false (nothing changed)
// when there is no such student or proposal. Throws projectChanged when the proposal no longer
// applies (it stays stored), invalidResponse when its marks cannot be given tick numbers. With
// `facts` the PDF digests are taken once per buffer, for applying many proposals in a row.
bool apply(const QUuid& studentID, const QString& number, Project& current, CloudProposalSourceFacts* facts = nullptr);

} // namespace CloudBatchProposalCommands
} // namespace zv
