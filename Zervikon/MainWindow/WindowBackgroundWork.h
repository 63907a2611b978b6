#pragma once
// The background work of one project window: its recognition runs (a run the teacher starts goes
// through the local model's offer first), the automatic runs, and the queue of proposed general
// comments, each shown in the task centre. A part of the window's controller: a result for a
// closed window or a project that changed in what the run read is dropped. No widgets.
#include "Zervikon/LocalWork/LocalWorkService.h"
#include "Zervikon/LocalWork/WindowJobs.h"
#include "Zervikon/ProjectWindow/WindowLookups.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

namespace zv {
class ProjectWindowController;

class WindowBackgroundWork {
public:
    explicit WindowBackgroundWork(ProjectWindowController& controller);
    ~WindowBackgroundWork();

    RecognitionJob& recognition() { return recognition_; }
    StudentFeedbackJob& feedback() { return feedback_; }
    // The recognition run as the window's lookups read it.
    WindowLookups::RecognitionRun recognitionRun() const;
    void setLocalWorkService(std::shared_ptr<LocalWorkService> service);
    // Plays the task launch animation towards this window's task button: for a recognition run or
    // a comment job the teacher starts, and for a cloud batch started from its sheet.
    void setLaunchAnimation(std::function<void()> animate) { launchAnimation_ = std::move(animate); }
    void animateLaunch() const
    {
        if (launchAnimation_)
            launchAnimation_();
    }

    // Runs a local recognition the teacher started now, after the local model's download or never,
    // as the teacher answers the model offer. One action waits per window.
    void withQwenDownloadOffer(std::function<void()> action);
    // Starts one recognition run of the window on the selected pages (none: the whole project);
    // false when it was refused. `confirmRepeat` asks before pages are read again with the model
    // that would read them now.
    bool recognizeScans(const std::optional<QList<PageRef>>& selection, ScanRecognitionScope scope, bool confirmRepeat,
                        bool automatic);
    // Shows the names read for the selected pages; true when the first is a student of the project.
    bool showModelHint(const QStringList& names, const QList<PageRef>& pages);
    // Queues pupils for a proposed general comment. A finished comment is written only while the
    // pupil's proposal is the one seen here and the evidence it was written from still holds.
    bool enqueueStudentFeedback(const QList<QUuid>& students, bool allowPartial, bool automatic);
    // The comment list's command: queues the pupils due, after the repeat confirmation when a due
    // comment came from the model that would write them now. Nothing while the queue runs.
    void generatePendingFeedback();
    // The student the general-comment list highlights: the chosen one while a workflow student,
    // else the first participating student in the analysis order; none without one.
    std::optional<QUuid> activeFeedbackStudent() const;
    // Whether a workflow student's general comment needs review; the list's filter applies only then.
    bool canFilterFeedbackIssues() const;

    // The automatic work the reaction pass found, when it still is what the window would start.
    void startAutomaticWork(const std::optional<AutomaticLocalWork>& key);
    // The recognition's row in the task centre.
    void publishRecognition();

private:
    // What the running recognition has read so far: the reference headings into the questions'
    // frames and the window's recognised locations, the pages' text into their analyses, in one
    // write.
    void takeRecognitionSteps(const QList<RecognitionStep>& steps);

    ProjectWindowController& controller_;
    std::shared_ptr<LocalWorkService> service_ = LocalWorkService::standard();
    RecognitionJob recognition_;
    StudentFeedbackJob feedback_;
    // Per queued pupil, the proposal it had when it was queued.
    QMap<QUuid, QString> feedbackProposals_;
    std::function<void()> launchAnimation_;
};

} // namespace zv
