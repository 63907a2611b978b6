#pragma once
// Whether a stored cloud grading proposal still fits its answer: the question record, the
// answer's correction, the reference PDFs, the student's pages, the scan files, the answer's
// linked region and the grading rules, checked in that order (the scan hashing after the cheap
// checks). Pure functions over project values.
#include "Zervikon/Model/AutomaticGradingProposal.h"

#include <QUuid>

namespace zv {
struct Project;
class CloudProposalSourceFacts;

namespace AutomaticGradingProposalChecks {

// True when the proposal may be applied to the answer of the student in `project`. With `facts`
// the digests of the PDFs are taken once per buffer (for checking many proposals in a row).
bool isApplicable(const AutomaticGradingProposal& proposal, const Project& project, const QUuid& studentID,
                  CloudProposalSourceFacts* facts = nullptr);

} // namespace AutomaticGradingProposalChecks
} // namespace zv
