/*
 * Moves a grading draft into a student's stored proposals and, on acceptance, turns that proposal
 * into marks, notes and a score or the not-attempted flag. Storing builds the proposal from the
 * snapshot and compares it with the current project before its first write. Applying edits a copy
 * of the student and puts it back in one assignment, so a throw or early return leaves the project
 * as it was. Both pass the proposal through the same applicability check, and the draft's id stays
 * with it as its identity.
 */
#include "Zervikon/CloudReview/CloudBatchProposalCommands.h"

#include "Zervikon/Cloud/CloudAssessmentError.h"
#include "Zervikon/CloudReview/AutomaticGradingProposalChecks.h"
#include "Zervikon/CloudReview/CloudAssessmentResults.h"
#include "Zervikon/Grading/GradingMarks.h"
#include "Zervikon/Model/Project.h"

#include <QSet>

namespace zv::CloudBatchProposalCommands {

namespace {

qsizetype indexOfStudent(const Project& project, const QUuid& id)
{
    for (qsizetype i = 0; i < project.students.size(); ++i)
        if (project.students[i].id == id)
            return i;
    return -1;
}

// Gives nullopt both when the student has no proposal map and when the map lacks this number, so
// callers comparing two students need not tell these cases apart.
std::optional<QUuid> storedProposalID(const Student& student, const QString& number)
{
    if (!student.automaticGradingProposals)
        return std::nullopt;
    const auto it = student.automaticGradingProposals->constFind(number);
    if (it == student.automaticGradingProposals->constEnd())
        return std::nullopt;
    return it->id;
}

} // namespace

void store(const CloudGradingDraft& draft, const CloudAssessmentPayload::Prepared& prepared, const Project& snapshot,
           Project& current)
{
    const auto changed = [] { return CloudAssessmentError::projectChanged(); };
    const QString& number = draft.questionNumber;
    const qsizetype snapshotIndex = indexOfStudent(snapshot, draft.studentID);
    if (snapshotIndex < 0)
        throw changed();
    const Student& before = snapshot.students[snapshotIndex];
    const Question* question = nullptr;
    for (const Question& q : snapshot.questions) {
        if (q.number == number) {
            question = &q;
            break;
        }
    }
    if (!question)
        throw changed();
    const qsizetype index = indexOfStudent(current, draft.studentID);
    if (index < 0)
        throw changed();
    // The stored proposal must be the same one as in the snapshot: one added, replaced or removed
    // since then makes the ids differ and ends the call. Two missing proposals compare equal and
    // pass.
    const std::optional<QUuid> storedNow = storedProposalID(current.students[index], number);
    if (storedNow != storedProposalID(before, number))
        throw changed();
    if (before.hasPointCorrection(number))
        throw changed();

    // No teacher has chosen anything yet, so the draft's own suggestions stand in for the choices:
    // its initial strikes, its follow-through steps if it has any, and its not-attempted
    // suggestion.
    const std::optional<CloudGradingDraft::Approval> approval =
        draft.approval(draft.initialStrikeIDs(), {},
                       draft.followThrough ? std::optional(draft.followThrough->steps) : std::nullopt,
                       draft.suggestsNotAttempted);
    if (!approval)
        throw changed();

    // Collects the crops of the student's work in preview order. Images with another role are
    // skipped, but a work image that does not map to a page the student had in the snapshot
    // rejects the whole reply.
    QList<ScanFragment> parts;
    QSet<QUuid> scanIDs;
    for (const CloudAssessmentPayload::Image& image : prepared.previewPages()) {
        if (image.role != CloudAssessmentPayload::Role::work)
            continue;
        const auto location = prepared.localLocation(image.id);
        if (!location || location->source.kind != CloudAssessmentPayload::Source::Kind::student ||
            !before.pages.contains(location->source.page))
            throw CloudAssessmentError::invalidResponse();
        parts.append(ScanFragment{location->source.page, location->requestedCrop});
        scanIDs.insert(location->source.page.scanID);
    }

    AutomaticGradingProposal proposal;
    proposal.id = draft.id;
    proposal.question = *question;
    proposal.style = prepared.isAdditive() ? GradingMethod::additive : GradingMethod::deductive;
    proposal.parts = parts;
    proposal.basis = AutomaticGradingProposal::basisOf(before, snapshot, number);
    // Hashes only the scans that carry at least one collected part, so the proposal does not
    // depend on the student's other scans.
    for (const ScanFile& scan : snapshot.scans)
        if (scanIDs.contains(scan.id))
            proposal.scanHashes.insert(scan.id, *AutomaticGradingProposal::digest(scan.data()));
    proposal.exerciseHash = AutomaticGradingProposal::digest(snapshot.exercise);
    proposal.solutionHash = AutomaticGradingProposal::digest(snapshot.solution);
    proposal.revision.score = approval->awardedPoints();
    proposal.revision.notAttempted = approval->notAttempted;
    proposal.revision.marks =
        CloudAssessmentResults::paperMarks(*approval, prepared, CloudAssessmentResults::pageSizes(prepared, snapshot));

    // Last checks before the first write. A request without work images leaves no parts and is
    // refused; otherwise the proposal built from the snapshot is tested against the current
    // project.
    if (parts.isEmpty() || !AutomaticGradingProposalChecks::isApplicable(proposal, current, draft.studentID))
        throw changed();
    // Storing the same draft again replaces its own entry, while a different proposal is kept:
    // with A stored, draft A passes and draft B throws.
    if (storedNow && *storedNow != draft.id)
        throw changed();

    Student& student = current.students[index];
    if (!student.automaticGradingProposals)
        student.automaticGradingProposals.emplace();
    student.automaticGradingProposals->insert(number, proposal);
}

bool apply(const QUuid& studentID, const QString& number, Project& current, CloudProposalSourceFacts* facts)
{
    const qsizetype index = indexOfStudent(current, studentID);
    if (index < 0)
        return false;
    const Student& stored = current.students[index];
    if (!stored.automaticGradingProposals)
        return false;
    const auto it = stored.automaticGradingProposals->constFind(number);
    if (it == stored.automaticGradingProposals->constEnd())
        return false;
    const AutomaticGradingProposal proposal = *it;
    if (!AutomaticGradingProposalChecks::isApplicable(proposal, current, studentID, facts))
        throw CloudAssessmentError::projectChanged();

    // All edits below go to this copy, so current still holds the old student if preparing the
    // marks fails.
    Student student = stored;
    // Runs while the question's earlier marks are still on the student; they are removed only once
    // this has succeeded.
    const std::optional<QList<ErrorMark>> prepared = prepareGradingMarks(student, proposal.revision.marks, number);
    if (!prepared)
        throw CloudAssessmentError::invalidResponse();
    student.rememberGradingMethod(proposal.style, number);
    // Clears this question's old marks and notes so that the proposal replaces them instead of
    // adding to them. Other questions keep theirs.
    const auto ofQuestion = [&](const ErrorMark& m) { return m.questionID == number; };
    student.marks.removeIf(ofQuestion);
    if (student.followThroughNotes)
        student.followThroughNotes->removeIf(ofQuestion);
    QList<ErrorMark> notes;
    for (const ErrorMark& mark : *prepared) {
        if (mark.drawsCorrectionGlyph())
            student.marks.append(mark);
        else
            notes.append(mark);
    }
    // The optional note list is created only when there is a note to put in it.
    if (!notes.isEmpty()) {
        if (!student.followThroughNotes)
            student.followThroughNotes.emplace();
        student.followThroughNotes->append(notes);
    }
    // A score and the not-attempted flag exclude each other, so setting one removes the other. An
    // answer flagged earlier and now accepted with 3 points loses the flag and gets the score 3.
    if (proposal.revision.notAttempted) {
        if (!student.notAttempted)
            student.notAttempted.emplace();
        student.notAttempted->insert(number);
        student.scores.remove(number);
    } else {
        if (student.notAttempted)
            student.notAttempted->remove(number);
        student.scores.insert(number, proposal.revision.score);
    }
    // The proposal leaves in the same assignment that brings in its marks, so a second call for
    // this answer finds nothing and returns false.
    student.automaticGradingProposals->remove(number);
    current.students[index] = std::move(student);
    return true;
}

} // namespace zv::CloudBatchProposalCommands
