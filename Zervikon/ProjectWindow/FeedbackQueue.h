#pragma once
// The window's side of the comment job: who needs a comment, what is remembered when pupils are
// queued, and the checks a finished comment passes before it is written into the project.
#include "Zervikon/Feedback/StudentFeedbackEvidence.h"
#include "Zervikon/Model/LocalRecognitionModel.h"

#include <QMap>
#include <QSet>
#include <QUuid>
#include <optional>

namespace zv {
struct Project;
struct WindowState;

namespace FeedbackQueue {

struct Request {
    QUuid studentID;
    bool allowPartial = false;
};

// The workflow students, in order, for whom a comment can be proposed from partial results.
QList<QUuid> studentsNeedingFeedback(const Project& project);
// The proposal of every queued pupil that has one, at queue time.
QMap<QUuid, QString> proposalsAtQueue(const Project& project, const QList<QUuid>& ids);
// Records the score snapshots of the queued pupils (only while the preference is on).
void rememberAttempts(WindowState& state, const Project& project, const QList<QUuid>& ids);
// Asked just before a comment is written: none skips the pupil.
std::optional<StudentFeedbackEvidence> currentEvidence(const Project& project, const Request& request);
// Writes a finished comment into `project` when nothing it was made from changed meanwhile:
// the pupil is there, the proposal is still the one seen at queue time, a comment may still be
// proposed and the evidence is the same. False when the text is dropped.
bool save(Project& project, const Request& request, const QMap<QUuid, QString>& proposalsAtQueue,
          const StudentFeedbackEvidence& evidence, const QString& text, const QSet<LocalRecognitionModel>& models);
// The first due pupil, in project order, whose comment came from `model`: the repeat confirmation
// is asked for it. None when no due comment came from that model.
std::optional<QUuid> repeatedWith(const Project& project, const QList<QUuid>& due, LocalRecognitionModel model);
// The pupils still due after the repeat confirmation: those of `before` still due, in the new order.
QList<QUuid> stillDue(const Project& project, const QList<QUuid>& before);

// The model that would write comments now: the local model when ready, else the system model when
// it writes Dutch, else the fixed rules.
LocalRecognitionModel preferredModel(bool localModelReady, bool appleFeedbackAvailable);
// The name the teacher reads for a model.
QString modelName(LocalRecognitionModel model);
// The repeat confirmation of the teacher's command, for comments that `model` wrote before.
struct RepeatConfirmation {
    QString title;
    QString message;
    QString proceed;
};
RepeatConfirmation repeatConfirmation(LocalRecognitionModel model);

} // namespace FeedbackQueue
} // namespace zv
