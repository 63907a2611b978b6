/*
 * Runs slow work on pool threads and brings results back as queued calls on the UI thread. Both
 * kinds of job make a fresh Run per start, which the pool task shares; a returning call acts only
 * while the job exists and that same Run is still its current one, so stopping never has to wait.
 * WindowJob carries one piece of work to its end. FeedbackJob walks a list one pupil at a time:
 * next() sends out the head, drafted() takes the text back and calls next() again.
 */
#include "Zervikon/MainWindow/WindowJobs.h"

#include "Platform/Tasks/WorkPool.h"
#include <QCoreApplication>

#include <type_traits>
#include <QMetaObject>
#include <QSet>
#include <QThreadPool>

namespace zv {

// Shared with the pool task, so it outlives the job when the work does. As each start makes a new
// one, comparing pointers tells a late result of an earlier run from the current run.
struct WindowJob::Run {
    std::stop_source stop;
    Callbacks callbacks;
    std::atomic<qint64> completed{0};
    std::atomic<qint64> total{0};
};

namespace {

// Runs `call` on the UI thread unless the job behind `job` is gone by then.
template <class Job>
void onUIThread(std::weak_ptr<Job*> job, std::function<void(std::type_identity_t<Job>&)> call)
{
    // The token is locked when the call is taken up, not when it is posted. Locking keeps the
    // stored pointer alive, not the job itself.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [job = std::move(job), call = std::move(call)] {
            if (const auto held = job.lock())
                call(**held);
        },
        Qt::QueuedConnection);
}

} // namespace

WindowJob::WindowJob() : self_(std::make_shared<WindowJob*>(this)) {}

WindowJob::~WindowJob()
{
    // Expires the token before anything else, so calls already queued find no job.
    self_.reset();
    if (current_)
        current_->stop.request_stop();
}

void WindowJob::stop()
{
    if (!running_ || stopping_ || !current_)
        return;
    stopping_ = true;
    current_->stop.request_stop();
    // A copy is needed: finish() takes a reference and resets current_, so passing current_ itself
    // would leave it reading callbacks through a null pointer.
    const std::shared_ptr<Run> run = current_;
    finish(run);
}

bool WindowJob::run(Work work, Callbacks callbacks)
{
    if (running_)
        return false;
    auto run = std::make_shared<Run>();
    run->callbacks = std::move(callbacks);
    current_ = run;
    running_ = true;
    stopping_ = false;
    completed_ = total_ = 0;
    std::weak_ptr<WindowJob*> weak = self_;
    // The task holds the run, never the job.
    WorkPool::shared().start([weak, run, work = std::move(work)] {
        const std::stop_token token = run->stop.get_token();
        const WorkProgress progress = [weak, run](qint64 done, qint64 total) {
            // Written on the pool thread and read on the UI thread, hence the atomics. A queued
            // update shows the newest values, not those it was posted with, so several in a row
            // may report the same numbers.
            run->completed = done;
            run->total = total;
            onUIThread(weak, [run](WindowJob& job) {
                if (job.current_ != run)
                    return;
                job.completed_ = run->completed;
                job.total_ = run->total;
                if (run->callbacks.changed)
                    run->callbacks.changed();
            });
        };
        ProjectEdit edit;
        std::optional<QString> failure;
        try {
            edit = work(token, progress);
        } catch (const LocalWorkError& e) {
            failure = e.description();
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        } catch (...) {
            failure = QStringLiteral("Onbekende fout.");
        }
        onUIThread(weak, [run, edit = std::move(edit), failure](WindowJob& job) {
            if (job.current_ != run)
                return; // stopped, or replaced by a later run
            // finish() comes before the result is handed over, so a callback finds the job idle
            // and can start the next run. From there on only the copied callbacks and the Run are
            // used, not the job.
            const Callbacks callbacks = run->callbacks;
            job.finish(run);
            if (run->stop.stop_requested())
                return;
            if (failure) {
                if (callbacks.failed)
                    callbacks.failed(*failure);
            } else if (edit && callbacks.finished) {
                // An edit that tests false calls neither finished nor failed; the caller then only
                // sees changed.
                callbacks.finished(edit);
            }
        });
    });
    if (run->callbacks.changed)
        run->callbacks.changed();
    return true;
}

void WindowJob::finish(const std::shared_ptr<Run>& run)
{
    if (current_ != run)
        return;
    current_.reset();
    running_ = false;
    stopping_ = false;
    completed_ = total_ = 0;
    // Runs before changed, so a listener that reads the job, such as its scope, already sees the
    // idle state.
    ended();
    if (run->callbacks.changed)
        run->callbacks.changed();
}

std::optional<QString> RecognitionJob::progress() const
{
    if (!isRunning())
        return std::nullopt;
    if (totalUnitCount() <= 0)
        return QStringLiteral("Voorbereiden…");
    return QStringLiteral("Pagina %1 van %2").arg(completedUnitCount()).arg(totalUnitCount());
}

bool RecognitionJob::start(std::shared_ptr<LocalWorkService> service, RecognitionRequest request, Callbacks callbacks)
{
    if (isRunning() || !service)
        return false;
    // Set before run(), which calls changed before it returns; a listener then already finds the
    // scope.
    scope_ = request.scope;
    const bool started = run(
        [service, request = std::move(request)](std::stop_token stop, const WorkProgress& progress) {
            return service->recognize(request, stop, progress);
        },
        std::move(callbacks));
    if (!started)
        scope_.reset();
    return started;
}

// --- Comment queue ------------------------------------------------------------------------------

struct FeedbackJob::Run {
    bool automatic = false;
    QString projectName;
    StudentFeedbackReferences references;
    CurrentEvidence currentEvidence;
    Save save;
    std::stop_source stop;
    qint64 completed = 0;
    qint64 failures = 0;
};


FeedbackJob::FeedbackJob() : self_(std::make_shared<FeedbackJob*>(this)) {}

FeedbackJob::~FeedbackJob()
{
    self_.reset();
    if (run_)
        run_->stop.request_stop();
}

void FeedbackJob::enqueue(const QList<QUuid>& ids, bool allowPartial, bool automatic, const QString& projectName,
                          const StudentFeedbackReferences& references, CurrentEvidence currentEvidence, Save save)
{
    // A pupil already waiting keeps its place and the allowPartial it was queued with.
    QSet<QUuid> waiting;
    for (const Request& r : pending_)
        waiting.insert(r.studentID);
    for (const QUuid& id : ids)
        if (!waiting.contains(id))
            pending_.append(Request{id, allowPartial});
    if (pending_.isEmpty() || run_)
        return;
    auto run = std::make_shared<Run>();
    run->automatic = automatic;
    run->projectName = projectName;
    run->references = references;
    run->currentEvidence = std::move(currentEvidence);
    run->save = std::move(save);
    run_ = run;
    report();
    if (changed_)
        changed_();
    // The first pupil is taken up after the caller's own work on the UI thread.
    onUIThread<FeedbackJob>(self_, [run](FeedbackJob& job) {
        // After a stop and a new enqueue this call may belong to the earlier run; going on would
        // draft the same head twice.
        if (job.run_ == run)
            job.next();
    });
}

void FeedbackJob::next()
{
    const std::shared_ptr<Run> run = run_;
    while (run_ == run && run && !pending_.isEmpty()) {
        const Request head = pending_.first();
        const std::optional<StudentFeedbackEvidence> evidence =
            run->currentEvidence ? run->currentEvidence(head) : std::nullopt;
        // Asking for evidence runs the window's code, which may have stopped this run or started
        // another.
        if (run_ != run)
            return;
        if (!evidence || !service_) {
            // No evidence means nothing to write and counts as done; evidence without a service
            // counts as a failure.
            if (evidence)
                ++run->failures;
            pending_.removeFirst();
            ++run->completed;
            report();
            continue;
        }
        CommentDraftRequest request{*evidence, run->references, run->projectName, run->automatic};
        std::weak_ptr<FeedbackJob*> weak = self_;
        // The task holds the run and the service, never the job.
        WorkPool::shared().start([weak, run, service = service_, request = std::move(request)] {
            std::optional<DraftedComment> comment;
            try {
                comment = service->draftComment(request, run->stop.get_token());
            } catch (...) {
                // Any exception becomes an empty comment, which drafted() counts as a failure
                // before the queue goes on.
                comment.reset();
            }
            onUIThread<FeedbackJob>(weak, [run, evidence = request.evidence, comment](FeedbackJob& job) {
                job.drafted(run, evidence, comment);
            });
        });
        // The head stays in pending_ while it is drafted; drafted() removes it and continues the
        // loop.
        return;
    }
    if (run_ == run && run) {
        // With 5 pupils done, 0 failures give success, 5 give failed and 2 give partial.
        const BackgroundTaskOutcome outcome = run->failures == 0               ? BackgroundTaskOutcome::success
                                              : run->failures == run->completed ? BackgroundTaskOutcome::failed
                                                                                : BackgroundTaskOutcome::partial;
        finish(outcome);
    }
}

void FeedbackJob::drafted(const std::shared_ptr<Run>& run, const StudentFeedbackEvidence& evidence,
                          const std::optional<DraftedComment>& comment)
{
    if (run_ != run || run->stop.stop_requested() || pending_.isEmpty())
        return;
    const Request head = pending_.first();
    if (!comment) {
        ++run->failures;
    } else if (const auto latest = run->currentEvidence ? run->currentEvidence(head) : std::nullopt) {
        if (run_ != run)
            return;
        if (*latest == evidence) {
            if (run->save)
                run->save(head, evidence, comment->text, comment->models);
        } else {
            // Scores or names changed while the comment was written: drafted again later.
            pending_.append(head);
        }
    }
    if (run_ != run)
        return;
    // The head leaves in every case. A pupil sent back was appended first, so with 3 waiting the
    // row goes from "0 van 3" to "1 van 4".
    pending_.removeFirst();
    ++run->completed;
    report();
    next();
}

void FeedbackJob::report()
{
    if (!tasks_ || !run_)
        return;
    const qint64 completed = run_->completed;
    // The total is recomputed because the queue can grow during a run: 2 done and 3 waiting show
    // "2 van 5" and a fraction of 0.4.
    const qint64 total = completed + pending_.size();
    BackgroundTaskActivity activity;
    activity.kind = BackgroundTaskActivity::Kind::feedback;
    activity.detail = QStringLiteral("%1 van %2").arg(completed).arg(total);
    if (total > 0)
        activity.fraction = double(completed) / double(total);
    std::weak_ptr<FeedbackJob*> weak = self_;
    tasks_->update(activity, activityID_, run_->projectName, [weak] {
        if (const auto held = weak.lock())
            (*held)->stop();
    });
}

void FeedbackJob::stop()
{
    if (!run_)
        return;
    run_->stop.request_stop();
    // Emptied before finish(), so the changed callback sees no pupils waiting.
    pending_.clear();
    finish(BackgroundTaskOutcome::cancelled);
}

void FeedbackJob::finish(BackgroundTaskOutcome outcome)
{
    if (!run_)
        return;
    // Reset first, so the callback below finds the job idle and an enqueue from it starts a new
    // run.
    run_.reset();
    if (tasks_)
        tasks_->complete(activityID_, outcome);
    if (changed_)
        changed_();
}

} // namespace zv
