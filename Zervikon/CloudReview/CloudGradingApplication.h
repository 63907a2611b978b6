#pragma once
// Writes an approved cloud grading draft into a project through the grading rules: one mark per
// approved strike (crosses for a deductive, curls for an additive answer) moving the score, the
// follow-through note at its trigger strike, or the not-attempted mark. All or nothing.
#include "Zervikon/CloudReview/CloudGradingDraft.h"
#include "Zervikon/Model/Records.h"

namespace zv {
struct Project;

namespace CloudGradingApplication {

// Throws CloudAssessmentError: projectChanged (current unchanged) when the approval does not
// belong to the draft, the question or its maximum changed, the answer is graded meanwhile, or
// its grading method differs from the snapshot's; invalidResponse when the marks do not give the
// approval's points.
void apply(const CloudGradingDraft::Approval& approval, const CloudGradingDraft& draft, const Project& snapshot,
           GradingMethod defaultMethod, Project& current);

// The marks the approval would place, without the score (for previews).
QList<ErrorMark> paperMarks(const CloudGradingDraft::Approval& approval);

} // namespace CloudGradingApplication
} // namespace zv
