#pragma once
// The background jobs of one project window: its recognition run and its comment drafting. Work
// runs on a thread of the pool over copies and hands its result back by a queued call that holds
// the job only weakly: once the job is gone (its window closed) or was stopped, the result is
// dropped, never applied. Stopping cancels cooperatively and waits for nothing.
#include "Zervikon/MainWindow/LocalWorkService.h"
#include "Zervikon/ProjectWindow/FeedbackQueue.h"
#include "Zervikon/Session/BackgroundTasks.h"

#include <QString>
#include <QUuid>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace zv {

class WindowJob {
public:
    struct Callbacks {
        // Progress or the running state changed (UI thread).
        std::function<void()> changed;
        // The run ended with results; not called for a stopped run or a gone job.
        std::function<void(const ProjectEdit&)> finished;
        // The run failed with a sentence to show.
        std::function<void(const QString&)> failed;
    };

    WindowJob();
    virtual ~WindowJob();
    WindowJob(const WindowJob&) = delete;
    WindowJob& operator=(const WindowJob&) = delete;

    bool isRunning() const { return running_; }
    bool isStopping() const { return stopping_; }
    qint64 completedUnitCount() const { return completed_; }
    qint64 totalUnitCount() const { return total_; }
    // When a run is active and not yet stopping: marks it stopping and cancels it. Its row ends at
    // once; a result it still delivers is dropped.
    void stop();

    using Work = std::function<ProjectEdit(std::stop_token, const WorkProgress&)>;

protected:
    // Starts `work` on the pool; false when a run is active.
    bool run(Work work, Callbacks callbacks);
    virtual void ended() {}

private:
    struct Run;
    void finish(const std::shared_ptr<Run>& run);

    // The job's own token: queued calls hold it weakly.
    std::shared_ptr<WindowJob*> self_;
    std::shared_ptr<Run> current_;
    bool running_ = false;
    bool stopping_ = false;
    qint64 completed_ = 0;
    qint64 total_ = 0;
};

// The window's recognition run.
class RecognitionJob final : public WindowJob {
public:
    std::optional<ScanRecognitionScope> scope() const { return scope_; }
    // "Pagina 3 van 12" while running; none when idle.
    std::optional<QString> progress() const;
    bool start(std::shared_ptr<LocalWorkService> service, RecognitionRequest request, Callbacks callbacks);

protected:
    void ended() override { scope_.reset(); }

private:
    std::optional<ScanRecognitionScope> scope_;
};

// The window's comment queue. Pupils wait in order; for the one at the head the window's current
// evidence is asked, a comment is drafted from it on the pool, and when the draft is back the
// evidence is asked again: the same evidence goes to the window's save with the text, a changed
// one sends the pupil to the end of the queue, none drops the text. A call while a run goes only
// adds pupils. Stopping empties the queue; a draft still underway is dropped.
class FeedbackJob {
public:
    using Request = FeedbackQueue::Request;
    using CurrentEvidence = std::function<std::optional<StudentFeedbackEvidence>(const Request&)>;
    using Save = std::function<void(const Request&, const StudentFeedbackEvidence&, const QString& text,
                                    const QSet<LocalRecognitionModel>& models)>;

    FeedbackJob();
    ~FeedbackJob();
    FeedbackJob(const FeedbackJob&) = delete;
    FeedbackJob& operator=(const FeedbackJob&) = delete;

    void setService(std::shared_ptr<LocalWorkService> service) { service_ = std::move(service); }
    // The task centre the run shows its row in; none shows nothing.
    void setTasks(BackgroundTasks* tasks) { tasks_ = tasks; }
    // Called on the UI thread when a run starts or ends.
    void setChanged(std::function<void()> changed) { changed_ = std::move(changed); }

    bool isRunning() const { return run_ != nullptr; }
    // The pupils waiting, the one being drafted first.
    const QList<Request>& pending() const { return pending_; }
    const QUuid& activityID() const { return activityID_; }

    // Adds a request for every id not waiting yet and starts a run when idle; the run keeps the
    // references and callbacks of the call that started it.
    void enqueue(const QList<QUuid>& ids, bool allowPartial, bool automatic, const QString& projectName,
                 const StudentFeedbackReferences& references, CurrentEvidence currentEvidence, Save save);
    // Ends the run as cancelled; nothing when idle.
    void stop();

private:
    struct Run;
    void next();
    void drafted(const std::shared_ptr<Run>& run, const StudentFeedbackEvidence& evidence,
                 const std::optional<DraftedComment>& comment);
    void advance();
    void report();
    void finish(BackgroundTaskOutcome outcome);

    std::shared_ptr<FeedbackJob*> self_;
    std::shared_ptr<LocalWorkService> service_;
    BackgroundTasks* tasks_ = nullptr;
    std::function<void()> changed_;
    std::shared_ptr<Run> run_;
    QList<Request> pending_;
    QUuid activityID_ = QUuid::createUuid();
};

} // namespace zv
