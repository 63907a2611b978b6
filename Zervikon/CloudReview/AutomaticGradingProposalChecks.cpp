/*
 * Compares a stored grading proposal with the project as it is now and returns false at the first
 * difference. Student and question are looked up first, the recorded state and digests are
 * compared next, and the linked region and the grading rules come last. The project is only read;
 * when `facts` is given, it does the hashing.
 */
#include "Zervikon/CloudReview/AutomaticGradingProposalChecks.h"

#include "Zervikon/CloudReview/CloudFrameProposalChecks.h"
#include "Zervikon/Grading/GradingRules.h"
#include "Zervikon/Linking/ManualLinkingSets.h"
#include "Zervikon/Model/Project.h"
#include "Zervikon/QuestionLayout/StudentQuestionPlacement.h"

#include <QSet>

namespace zv::AutomaticGradingProposalChecks {

namespace {

// Absent data gives an absent digest, so the dereference in the return is reached only when there
// is data.
std::optional<QString> digestOf(const std::optional<QByteArray>& data, CloudProposalSourceFacts* facts)
{
    if (!data)
        return std::nullopt;
    return facts ? facts->digest(*data) : *AutomaticGradingProposal::digest(data);
}

} // namespace

bool isApplicable(const AutomaticGradingProposal& proposal, const Project& project, const QUuid& studentID,
                  CloudProposalSourceFacts* facts)
{
    const Student* student = nullptr;
    for (const Student& s : project.students) {
        if (s.id == studentID) {
            student = &s;
            break;
        }
    }
    if (!student)
        return false;
    const QString& number = proposal.question.number;
    const Question* question = nullptr;
    for (const Question& q : project.questions) {
        if (q.number == number) {
            question = &q;
            break;
        }
    }
    // The whole record is compared, since a question can keep its number and still have been
    // edited.
    if (!question || !(*question == proposal.question))
        return false;
    if (!(AutomaticGradingProposal::basisOf(*student, project, number) == proposal.basis))
        return false;
    if (digestOf(project.exercise, facts) != proposal.exerciseHash ||
        digestOf(project.solution, facts) != proposal.solutionHash)
        return false;

    const QSet<PageRef> pages(student->pages.cbegin(), student->pages.cend());
    for (const ScanFragment& part : proposal.parts)
        if (!pages.contains(part.page))
            return false;

    for (auto it = proposal.scanHashes.cbegin(); it != proposal.scanHashes.cend(); ++it) {
        const ScanFile* scan = nullptr;
        for (const ScanFile& s : project.scans) {
            if (s.id == it.key()) {
                scan = &s;
                break;
            }
        }
        if (!scan || digestOf(scan->data(), facts) != it.value())
            return false;
    }

    // The order comes from the linking groups, not from the student's own page list; a page in no
    // group is left out.
    QList<PageRef> ordered;
    for (const QList<PageRef>& group : ManualLinkingSets::groups(project))
        for (const PageRef& page : group)
            if (pages.contains(page))
                ordered.append(page);
    const std::optional<ScanQuestionRange> range = studentQuestionPlacement(project, *student, ordered).linkedRange(number);
    // List equality: the same fragments in the same order, not merely the same area.
    if (!range || range->parts != proposal.parts)
        return false;

    const SecondCorrection::Revision& revision = proposal.revision;
    // An answer judged not attempted is tested as 0 points, whatever score the revision holds.
    return GradingRules::accepts(revision.notAttempted ? 0 : revision.score, revision.marks, question->maxPoints);
}

} // namespace zv::AutomaticGradingProposalChecks
