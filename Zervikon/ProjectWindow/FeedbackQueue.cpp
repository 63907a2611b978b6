/*
 * Guards comment writing against changes made while a comment is being generated. At queue time
 * proposalsAtQueue and rememberAttempts take copies of proposals and score snapshots; later
 * currentEvidence gathers what the text is based on, and save compares both with the project
 * before it writes. The remaining functions serve the repeat question: which model would write,
 * whether it already wrote for a due pupil, and who is still due after the answer. Nothing is kept
 * here between calls, so the caller carries the copies from step to step.
 */
#include "Zervikon/ProjectWindow/FeedbackQueue.h"

#include "Zervikon/Model/ModelReader.h"
#include "Zervikon/Model/Project.h"
#include "Zervikon/ProjectWindow/WindowState.h"

namespace zv::FeedbackQueue {

namespace {
// The pointer refers into project.students, so it must not be kept across a change to that list.
const Student* find(const Project& project, const QUuid& id)
{
    for (const Student& s : project.students)
        if (s.id == id)
            return &s;
    return nullptr;
}
} // namespace

QList<QUuid> studentsNeedingFeedback(const Project& project)
{
    QList<QUuid> out;
    // The true admits partial results, whereas AutomaticWork::feedbackCandidates passes false, so
    // a pupil can be due here and still not be picked up automatically.
    for (const Student& s : project.workflowStudents())
        if (StudentFeedbackEvidence::canPropose(s, project.questions, true))
            out.append(s.id);
    return out;
}

QMap<QUuid, QString> proposalsAtQueue(const Project& project, const QList<QUuid>& ids)
{
    // A pupil without a proposal gets no entry, and save reads the missing entry as "had none".
    QMap<QUuid, QString> out;
    for (const QUuid& id : ids)
        if (const Student* s = find(project, id); s && s->generalCommentProposal)
            out.insert(id, *s->generalCommentProposal);
    return out;
}

void rememberAttempts(WindowState& state, const Project& project, const QList<QUuid>& ids)
{
    if (!state.preferences.automaticallyStartsLocalRecognition)
        return;
    // These snapshots are what AutomaticWork::feedbackCandidates compares with the current scores;
    // without them the same pupils would be offered again.
    for (const QUuid& id : ids)
        if (const Student* s = find(project, id))
            state.automaticFeedbackAttempts.insert(id, s->feedbackScoreSnapshot(project.questions));
}

std::optional<StudentFeedbackEvidence> currentEvidence(const Project& project, const Request& request)
{
    const Student* s = find(project, request.studentID);
    if (!s || !StudentFeedbackEvidence::canPropose(*s, project.questions, request.allowPartial))
        return std::nullopt;
    return StudentFeedbackEvidence::of(*s, project.questions);
}

bool save(Project& project, const Request& request, const QMap<QUuid, QString>& proposals,
          const StudentFeedbackEvidence& evidence, const QString& text, const QSet<LocalRecognitionModel>& models)
{
    qsizetype index = -1;
    for (qsizetype i = 0; i < project.students.size(); ++i)
        if (project.students[i].id == request.studentID)
            index = i;
    if (index < 0)
        return false;
    const Student& current = project.students[index];
    // Absence has to match as well: if there was no proposal at queue time and one has appeared
    // since, the new text is dropped instead of overwriting it.
    const auto queued = proposals.constFind(request.studentID);
    const std::optional<QString> atQueue = queued == proposals.cend() ? std::nullopt : std::optional(*queued);
    if (current.generalCommentProposal != atQueue)
        return false;
    if (!StudentFeedbackEvidence::canPropose(current, project.questions, request.allowPartial))
        return false;
    // Being eligible is not enough, since a score may have changed while the pupil stayed
    // eligible. Comparing the evidence drops a text that describes old results.
    const auto now = StudentFeedbackEvidence::of(current, project.questions);
    if (!now || !(*now == evidence))
        return false;
    Student& s = project.students[index];
    s.generalCommentProposal = text;
    // A comment on complete results clears the mark instead of storing false, which also removes
    // one left by an earlier partial comment.
    s.generalCommentProposalWasPartial = evidence.isPartial() ? std::optional(true) : std::nullopt;
    // Models add up over successive comments, so repeatedWith also finds a model that wrote an
    // earlier text and not the latest one.
    QSet<LocalRecognitionModel> all = s.generalCommentModels.value_or(QSet<LocalRecognitionModel>());
    all.unite(models);
    s.generalCommentModels = all;
    return true;
}

std::optional<QUuid> repeatedWith(const Project& project, const QList<QUuid>& due, LocalRecognitionModel model)
{
    const QSet<QUuid> set(due.cbegin(), due.cend());
    for (const Student& s : project.students)
        if (set.contains(s.id) && s.generalCommentModels && s.generalCommentModels->contains(model))
            return s.id;
    return std::nullopt;
}

QList<QUuid> stillDue(const Project& project, const QList<QUuid>& before)
{
    // The earlier list acts only as a filter on a fresh one. With A, B, C before and A, C, D due
    // now, the result is A, C: B has dropped out and D was not part of the request.
    const QSet<QUuid> set(before.cbegin(), before.cend());
    QList<QUuid> out;
    for (const QUuid& id : studentsNeedingFeedback(project))
        if (set.contains(id))
            out.append(id);
    return out;
}

LocalRecognitionModel preferredModel(bool localModelReady, bool appleFeedbackAvailable)
{
    if (localModelReady)
        return LocalRecognitionModel::qwen;
    return appleFeedbackAvailable ? LocalRecognitionModel::appleIntelligence : LocalRecognitionModel::rules;
}

QString modelName(LocalRecognitionModel model) { return localRecognitionModelName(model); }

RepeatConfirmation repeatConfirmation(LocalRecognitionModel model)
{
    // The fields shift by name: the message becomes the title and the informative text becomes the
    // message.
    const Recognition::RepeatConfirmation ask =
        Recognition::repeatConfirmation(model, Recognition::repeatDetailForComments());
    return {ask.message, ask.informativeText, ask.proceed};
}

} // namespace zv::FeedbackQueue
