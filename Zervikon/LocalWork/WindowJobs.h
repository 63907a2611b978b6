#pragma once
// The background jobs of one project window: its recognition run and its comment drafting. Work
// runs on a thread of the pool over copies and hands its result back by a queued call that holds
// the job only weakly: once the job is gone (its window closed) the result is dropped, never
// applied. Stopping cancels cooperatively and waits for nothing.
#include "Zervikon/LocalWork/LocalWorkService.h"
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

// The window's recognition run: its scope, progress text and progress in thousandths, and whether
// a stop was asked. The run works on the pool over a copy of the project and reports through the
// job; its edit comes back to the UI thread, also after a stop (it then holds only the text read
// before it), and the job is idle once it has been handed over.
class RecognitionJob {
public:
    struct Callbacks {
        // Progress or the running state changed (UI thread).
        std::function<void()> changed;
        // What the run has read so far, in order (UI thread, before `finished`).
        std::function<void(const QList<RecognitionStep>&)> delivered;
        // The run ended with its edit; `stopped` when a stop was asked.
        std::function<void(const RecognitionEdit&, bool stopped)> finished;
        // The run failed with a sentence to show.
        std::function<void(const QString&)> failed;
    };

    RecognitionJob();
    ~RecognitionJob();
    RecognitionJob(const RecognitionJob&) = delete;
    RecognitionJob& operator=(const RecognitionJob&) = delete;

    // A run is under way (a new one is refused).
    bool isRunning() const { return current_ != nullptr; }
    bool isStopping() const { return stopping_; }
    std::optional<ScanRecognitionScope> scope() const { return scope_; }
    // "Herkenning voorbereiden…", "Herkenning 3/12", …; none when idle.
    const std::optional<QString>& progress() const { return progress_; }
    qint64 completedUnitCount() const { return completed_; }
    // 1000 while a run is active, 0 otherwise.
    qint64 totalUnitCount() const { return total_; }

    // Starts the run on the pool; false when one is under way.
    bool start(std::shared_ptr<LocalWorkService> service, RecognitionRequest request, Callbacks callbacks);
    // Shows a run starting with `scope`.
    void begin(ScanRecognitionScope scope);
    // Ignored while idle or stopping. A text replaces the shown one; a fraction (clamped to 0…1)
    // moves the progress forward, never back.
    void report(const std::optional<QString>& text, std::optional<double> fraction);
    // Asks the run to stop; a second call does nothing.
    void stop();
    // Ends the run at once and drops what it still delivers (the window closes).
    void abandon();
    // Clears the job after a run.
    void finish();

private:
    struct Run;
    std::shared_ptr<RecognitionJob*> self_;
    std::shared_ptr<Run> current_;
    std::optional<ScanRecognitionScope> scope_;
    std::optional<QString> progress_;
    qint64 completed_ = 0;
    qint64 total_ = 0;
    bool stopping_ = false;
};

// The window's comment queue. Pupils wait in order. A run first takes the excerpts of its
// reference set (computed on the pool once per distinct set and kept for later runs) and chooses
// its readers once (the local model first, the system model as its fallback). For the pupil at
// the head the window's current evidence is asked, the comment is drafted from it on the pool
// (the model's answer when it passes, else the fixed rules), and when the draft is back the
// evidence is asked again: the same evidence goes to the window's save with the text, a changed
// one sends the pupil to the end of the queue, none drops the text. A call while a run goes only
// adds pupils. Stopping empties the queue and reports at once; a draft still under way is dropped.
// The outcome is partial when a model was there but some comments came from the rules.
class StudentFeedbackJob {
public:
    using Request = FeedbackQueue::Request;
    using CurrentEvidence = std::function<std::optional<StudentFeedbackEvidence>(const Request&)>;
    using Save = std::function<void(const Request&, const StudentFeedbackEvidence&, const QString& text,
                                    const QSet<LocalRecognitionModel>& models)>;

    StudentFeedbackJob();
    ~StudentFeedbackJob();
    StudentFeedbackJob(const StudentFeedbackJob&) = delete;
    StudentFeedbackJob& operator=(const StudentFeedbackJob&) = delete;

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
    // reader choice, references and callbacks of the call that started it.
    void enqueue(const QList<QUuid>& ids, bool allowPartial, bool automatic, const QString& projectName,
                 const StudentFeedbackReferences& references, CurrentEvidence currentEvidence, Save save);
    // Ends the run as cancelled; nothing when idle.
    void stop();

private:
    struct Run;
    void prepare(const std::shared_ptr<Run>& run);
    void begin(const std::shared_ptr<Run>& run, const FeedbackExcerpts& excerpts);
    void next(const std::shared_ptr<Run>& run);
    void drafted(const std::shared_ptr<Run>& run, const StudentFeedbackEvidence& evidence,
                 const std::optional<StudentFeedbackEvidence::Draft>& draft, const QSet<LocalRecognitionModel>& models,
                 bool modelAsked);
    void advance(const std::shared_ptr<Run>& run);
    void report();
    void finish(BackgroundTaskOutcome outcome);

    std::shared_ptr<StudentFeedbackJob*> self_;
    std::shared_ptr<LocalWorkService> service_;
    BackgroundTasks* tasks_ = nullptr;
    std::function<void()> changed_;
    std::shared_ptr<Run> run_;
    QList<Request> pending_;
    QUuid activityID_ = QUuid::createUuid();
    // The excerpts of the last reference set.
    std::optional<std::pair<StudentFeedbackReferences, FeedbackExcerpts>> referenceCache_;
};

} // namespace zv
