// Until the proposal store is built: a proposal applies while the answer's correction is still
// the one it was made on.
#include "Zervikon/Cloud/CloudAssessmentError.h"
#include "Zervikon/Cloud/CloudBatchProposalCommands.h"

namespace zv {

namespace {

Student* findStudent(Project& project, const QUuid& id)
{
    for (Student& s : project.students)
        if (s.id == id)
            return &s;
    return nullptr;
}

// Keeps the marks in the student's own order. apply() compares this list with the basis element by
// element, so the same marks in another order count as a change.
QList<ErrorMark> questionMarks(const Student& student, const QString& number)
{
    QList<ErrorMark> marks;
    for (const ErrorMark& m : student.marks)
        if (m.questionID == number)
            marks.append(m);
    return marks;
}

void applyRevision(Student& student, const QString& number, const SecondCorrection::Revision& revision)
{
    student.resetCorrection(number);
    if (revision.notAttempted) {
        // The set is optional and must exist before the insert below.
        if (!student.notAttempted)
            student.notAttempted.emplace();
        student.notAttempted->insert(number);
        return;
    }
    student.scores.insert(number, revision.score);
    student.marks.append(revision.marks);
}

} // namespace

namespace CloudBatchProposalCommands {

void apply(const QUuid& studentID, const QString& number, Project& current)
{
    Student* student = findStudent(current, studentID);
    if (!student || !student->automaticGradingProposals || !student->automaticGradingProposals->contains(number))
        throw CloudAssessmentError::projectChanged();
    const AutomaticGradingProposal proposal = student->automaticGradingProposals->value(number);
    // An absent score is told apart from a score of 0. value() alone gives 0 for both, so an
    // answer scored 0 since the proposal would pass as still unscored.
    const std::optional<qint64> score =
        student->scores.contains(number) ? std::optional(student->scores.value(number)) : std::nullopt;
    // Score, not-attempted state and marks must all equal the basis: a basis score of 5 against a
    // present 6 throws. This comes before the first write, which is what leaves the project
    // unchanged on a throw.
    if (score != proposal.basis.score || student->isNotAttempted(number) != proposal.basis.notAttempted ||
        questionMarks(*student, number) != proposal.basis.marks)
        throw CloudAssessmentError::projectChanged();
    applyRevision(*student, number, proposal.revision);
    student->rememberGradingMethod(proposal.style, number);
    student->automaticGradingProposals->remove(number);
    // The last proposal takes the map with it, so having none is a disengaged optional and not an
    // empty map.
    if (student->automaticGradingProposals->isEmpty())
        student->automaticGradingProposals.reset();
}

} // namespace CloudBatchProposalCommands

} // namespace zv
