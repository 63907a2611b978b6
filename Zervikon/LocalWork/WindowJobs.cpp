/*
 * Runs a window's recognition and its comment drafting on the shared pool and brings the results
 * back to the UI thread. Job fields belong to the UI thread; a pool task holds a shared Run and
 * only a weak link to the job, and a queued call compares its Run with the job's current one
 * before changing the job. Recognition is one task whose reports and steps are batched on the way
 * back. Comments go one student at a time: `enqueue`, `prepare` and `begin` start the run, then
 * `next`, `drafted` and `advance` repeat until the queue is empty.
 */
#include "Zervikon/LocalWork/WindowJobs.h"

#include "Platform/Memory/MemoryPolicy.h"
#include "Platform/Memory/MemoryReservation.h"
#include "Platform/Ocr/TextRecognition.h"
#include "Platform/Tasks/Cancellation.h"
#include "Platform/Tasks/WorkPool.h"
#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <type_traits>
#include <utility>
#include <QMetaObject>
#include <QSet>
#include <QThreadPool>

namespace zv {

// Shared by the job and its pool task, so it outlives whichever lets go first. The mutex guards
// both lists and both posted flags; the callbacks are called on the UI thread only.
struct RecognitionJob::Run {
    std::stop_source stop;
    Callbacks callbacks;
    // Reports not yet taken by the UI thread: one queued call takes all of them, so a busy UI
    // thread redraws once for a burst of reports instead of once per report.
    std::mutex reportsMutex;
    QList<std::pair<std::optional<QString>, std::optional<double>>> reports;
    bool reportsPosted = false;
    // Steps not yet taken by the UI thread, taken the same way.
    QList<RecognitionStep> steps;
    bool stepsPosted = false;
};

namespace {

// Runs `call` on the UI thread unless the job behind `job` is gone by then.
template <class Job>
void onUIThread(std::weak_ptr<Job*> job, std::function<void(std::type_identity_t<Job>&)> call)
{
    // Always queued, even when called from the UI thread, so the call runs after the current work
    // there. Locking keeps only the small pointer holder alive, not the job, so a job must be
    // destroyed on the UI thread, where no such call can be halfway.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [job = std::move(job), call = std::move(call)] {
            if (const auto held = job.lock())
                call(**held);
        },
        Qt::QueuedConnection);
}

} // namespace

RecognitionJob::RecognitionJob() : self_(std::make_shared<RecognitionJob*>(this)) {}

RecognitionJob::~RecognitionJob()
{
    // From here on, calls still queued find no job. The pool task may run on; it owns its Run and
    // is merely asked to stop.
    self_.reset();
    if (current_)
        current_->stop.request_stop();
}

void RecognitionJob::begin(ScanRecognitionScope scope)
{
    scope_ = scope;
    // Progress is counted in thousandths of the run, so a fraction of 0.275 becomes 275 units.
    total_ = 1000;
    completed_ = 0;
    progress_ = QStringLiteral("Herkenning voorbereiden…");
}

void RecognitionJob::report(const std::optional<QString>& text, std::optional<double> fraction)
{
    // Once a stop is requested, late reports no longer change the text or the bar.
    if (!scope_ || stopping_)
        return;
    if (text && progress_ != text)
        progress_ = text;
    if (fraction) {
        // NaN is handled apart because clamp would let it through, and rounding it to an integer
        // gives no usable value.
        const double f = std::isnan(*fraction) ? 0.0 : std::clamp(*fraction, 0.0, 1.0);
        const qint64 units = qint64(std::lround(f * double(total_)));
        // The bar never moves back: after 450 units a fraction of 0.3 is ignored.
        if (units > completed_)
            completed_ = units;
    }
}

void RecognitionJob::stop()
{
    if (!current_ || stopping_)
        return;
    // The job stays busy after this. The task still has to return its edit with the text read so
    // far, and `current_` is cleared only then.
    stopping_ = true;
    current_->stop.request_stop();
    if (current_->callbacks.changed)
        current_->callbacks.changed();
}

void RecognitionJob::abandon()
{
    if (!current_)
        return;
    // Unlike `stop`, this frees the job at once. The local copy keeps the Run and its callbacks
    // alive past `finish`, and whatever the task still sends is dropped because `current_` no
    // longer matches.
    const std::shared_ptr<Run> run = current_;
    run->stop.request_stop();
    finish();
    if (run->callbacks.changed)
        run->callbacks.changed();
}

void RecognitionJob::finish()
{
    current_.reset();
    scope_.reset();
    progress_.reset();
    total_ = completed_ = 0;
    stopping_ = false;
}

bool RecognitionJob::start(std::shared_ptr<LocalWorkService> service, RecognitionRequest request, Callbacks callbacks)
{
    // A refused start changes nothing and calls no callback.
    if (current_ || !service)
        return false;
    auto run = std::make_shared<Run>();
    run->callbacks = std::move(callbacks);
    // Must be set before the task starts, or the first reports would find another current run and
    // be thrown away.
    current_ = run;
    begin(request.scope);
    std::weak_ptr<RecognitionJob*> weak = self_;
    // The task holds the run, never the job.
    WorkPool::shared().start([weak, run, service, request = std::move(request)] {
        const std::stop_token token = run->stop.get_token();
        const RecognitionReport::Progress progress = [weak, run](const std::optional<QString>& text,
                                                                 std::optional<double> fraction) {
            {
                const std::lock_guard lock(run->reportsMutex);
                run->reports.append({text, fraction});
                // Only the report that finds the flag down queues a call. Three reports before the
                // UI thread gets its turn give one call that takes all three.
                if (std::exchange(run->reportsPosted, true))
                    return;
            }
            onUIThread(weak, [run](RecognitionJob& job) {
                QList<std::pair<std::optional<QString>, std::optional<double>>> reports;
                {
                    const std::lock_guard lock(run->reportsMutex);
                    reports.swap(run->reports);
                    // Cleared under the same lock as the swap. A report arriving later then queues
                    // a new call; with the flag still up it would wait in the list unseen.
                    run->reportsPosted = false;
                }
                if (job.current_ != run)
                    return;
                // The whole batch leads to at most one redraw, and to none when neither the text
                // nor the rounded units changed.
                const std::optional<QString> before = job.progress_;
                const qint64 units = job.completed_;
                for (const auto& [text, fraction] : reports)
                    job.report(text, fraction);
                if ((job.progress_ != before || job.completed_ != units) && run->callbacks.changed)
                    run->callbacks.changed();
            });
        };
        const RecognitionReport::Deliver deliver = [weak, run](RecognitionStep step) {
            {
                const std::lock_guard lock(run->reportsMutex);
                run->steps.append(std::move(step));
                if (std::exchange(run->stepsPosted, true))
                    return;
            }
            onUIThread(weak, [run](RecognitionJob& job) {
                QList<RecognitionStep> steps;
                {
                    const std::lock_guard lock(run->reportsMutex);
                    steps.swap(run->steps);
                    run->stepsPosted = false;
                }
                // Steps are handed over as one list in the order they were added. They still go
                // through while the job is stopping, as only an abandoned run is turned away.
                if (job.current_ == run && run->callbacks.delivered)
                    run->callbacks.delivered(steps);
            });
        };
        const RecognitionReport report(progress, deliver);
        // Stays an empty function when `recognize` throws. After a cancellation or a stop
        // `finished` can receive it that way and has to test it before calling.
        RecognitionEdit edit;
        std::optional<QString> failure;
        // The run's readers need their working memory: the page-image caches give it back meanwhile.
        std::optional<memory::Reservation> working(std::in_place,
                                                   qint64(ocr::pageReaders(request.pages.size())) * ocr::pageReaderBytes);
        // LocalWorkError comes before its base std::exception, so its text is taken directly as a
        // QString. A cancellation sets no failure.
        try {
            edit = service->recognize(request, token, report);
        } catch (const LocalWorkError& e) {
            failure = e.description();
        } catch (const CancellationError&) {
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        } catch (...) {
            failure = QStringLiteral("Onbekende fout.");
        }
        // The pool's threads live on: the recogniser engines they keep and the heaps the readers
        // filled go back to the system rather than staying resident until the next run.
        ocr::releaseIdleEngines();
        memory::returnFreeMemory();
        // Given up only after the free memory has gone back, so the reservation covers the whole
        // time the run holds it.
        working.reset();
        // Queued behind the calls posted during the run, so the window has taken the steps before
        // it gets the edit.
        onUIThread(weak, [run, edit = std::move(edit), failure](RecognitionJob& job) {
            if (job.current_ != run)
                return; // abandoned
            // A stop outranks a failure: an error raised while stopping is not shown, and the run
            // ends through `finished`.
            const bool stopped = run->stop.stop_requested();
            const Callbacks callbacks = run->callbacks;
            if (failure && !stopped) {
                job.finish();
                if (callbacks.failed)
                    callbacks.failed(*failure);
            } else {
                // The job stays busy while the edit is applied, so nothing starts in between.
                if (callbacks.finished)
                    callbacks.finished(edit, stopped);
                // The `finished` callback may abandon this run and start another, whose state must
                // not be cleared here.
                if (job.current_ == run)
                    job.finish();
            }
            if (callbacks.changed)
                callbacks.changed();
        });
    });
    if (run->callbacks.changed)
        run->callbacks.changed();
    return true;
}

// --- Comment queue ------------------------------------------------------------------------------

struct StudentFeedbackJob::Run {
    bool automatic = false;
    QString projectName;
    StudentFeedbackReferences references;
    CurrentEvidence currentEvidence;
    Save save;
    std::stop_source stop;
    // Set before the first pupil is drafted, read by the drafts on the pool.
    FeedbackExcerpts excerpts;
    CommentReaders readers;
    // Counts requests taken off the queue by `advance`, whether drafted, failed or skipped.
    qint64 completed = 0;
    qint64 failures = 0;
    // Comments the rules wrote although a model could have answered.
    qint64 ruleBased = 0;
};

StudentFeedbackJob::StudentFeedbackJob() : self_(std::make_shared<StudentFeedbackJob*>(this)) {}

StudentFeedbackJob::~StudentFeedbackJob()
{
    self_.reset();
    if (run_)
        run_->stop.request_stop();
}

void StudentFeedbackJob::enqueue(const QList<QUuid>& ids, bool allowPartial, bool automatic, const QString& projectName,
                                 const StudentFeedbackReferences& references, CurrentEvidence currentEvidence, Save save)
{
    QSet<QUuid> waiting;
    for (const Request& r : pending_)
        waiting.insert(r.studentID);
    // A student already waiting keeps the place in the queue and the `allowPartial` of the earlier
    // request.
    for (const QUuid& id : ids)
        if (!waiting.contains(id))
            pending_.append(Request{id, allowPartial});
    // A run under way picks up the added requests itself, with the settings and callbacks it was
    // started with.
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
    // The run starts after the caller's own work on the UI thread.
    onUIThread<StudentFeedbackJob>(self_, [run](StudentFeedbackJob& job) { job.prepare(run); });
}

void StudentFeedbackJob::prepare(const std::shared_ptr<Run>& run)
{
    // The job may have been stopped, or even started anew, between queuing and this call.
    if (run_ != run)
        return;
    // The cache holds one set of references with its excerpts. Equal references skip the pool and
    // start drafting at once.
    if (referenceCache_ && referenceCache_->first == run->references) {
        begin(run, referenceCache_->second);
        return;
    }
    if (!service_) {
        begin(run, {});
        return;
    }
    std::weak_ptr<StudentFeedbackJob*> weak = self_;
    // The excerpts may need text recognition of reference pages: on the pool, never here.
    WorkPool::shared().start([weak, run, service = service_] {
        std::optional<FeedbackExcerpts> excerpts;
        try {
            excerpts = service->commentExcerpts(run->references, run->stop.get_token());
        } catch (...) {
            excerpts.reset(); // no excerpts, nothing cached: the next run tries again
        }
        onUIThread<StudentFeedbackJob>(weak, [run, excerpts = std::move(excerpts)](StudentFeedbackJob& job) {
            // Excerpts that arrive after a stop are neither cached nor used.
            if (job.run_ != run || run->stop.stop_requested())
                return;
            if (excerpts)
                job.referenceCache_.emplace(run->references, *excerpts);
            job.begin(run, excerpts.value_or(FeedbackExcerpts()));
        });
    });
}

void StudentFeedbackJob::begin(const std::shared_ptr<Run>& run, const FeedbackExcerpts& excerpts)
{
    // Excerpts and readers are set before the first draft task is queued and not written again
    // during the run, so pool threads read them without a lock.
    run->excerpts = excerpts;
    if (service_)
        run->readers = service_->commentReaders(run->automatic);
    next(run);
}

void StudentFeedbackJob::next(const std::shared_ptr<Run>& run)
{
    if (run_ != run)
        return;
    if (pending_.isEmpty()) {
        // Five handled and five failed is failed; two failures of five, or one comment left to the
        // rules, is partial. A skipped student counts as handled, so four failures and one skip is
        // also partial.
        const qint64 misses = run->failures + run->ruleBased;
        finish(misses == 0                                           ? BackgroundTaskOutcome::success
               : run->failures > 0 && run->failures == run->completed ? BackgroundTaskOutcome::failed
                                                                      : BackgroundTaskOutcome::partial);
        return;
    }
    // The request stays at the head of the queue while it is drafted. `drafted` finds it there
    // again, and `enqueue` still sees the student as waiting.
    const Request head = pending_.first();
    const std::optional<StudentFeedbackEvidence> evidence =
        run->currentEvidence ? run->currentEvidence(head) : std::nullopt;
    // `currentEvidence` is the caller's code and may have stopped the job, so the run is checked
    // again after it.
    if (run_ != run)
        return;
    if (!evidence) {
        advance(run); // skipped, not a failure
        return;
    }
    // A fresh usage per student, so the models stored with a comment are those used for that
    // comment.
    const LocalRecognitionUsage usage;
    const ModelReader reader =
        Recognition::preferredReader(usage.track(run->readers.local, LocalRecognitionModel::qwen),
                                     usage.track(run->readers.system, LocalRecognitionModel::appleIntelligence));
    std::weak_ptr<StudentFeedbackJob*> weak = self_;
    // The task holds the run, never the job.
    WorkPool::shared().start([weak, run, evidence = *evidence, reader, usage] {
        std::optional<StudentFeedbackEvidence::Draft> draft;
        // An exception becomes a missing draft, which `drafted` counts as a failure unless the run
        // was stopped meanwhile.
        try {
            draft = evidence.draft(run->excerpts, reader, run->stop.get_token());
        } catch (...) {
            draft.reset();
        }
        const QSet<LocalRecognitionModel> models = usage.models(LocalRecognitionModel::rules);
        const bool modelAsked = bool(reader);
        onUIThread<StudentFeedbackJob>(weak, [run, evidence, draft, models, modelAsked](StudentFeedbackJob& job) {
            job.drafted(run, evidence, draft, models, modelAsked);
        });
    });
}

void StudentFeedbackJob::drafted(const std::shared_ptr<Run>& run, const StudentFeedbackEvidence& evidence,
                                 const std::optional<StudentFeedbackEvidence::Draft>& draft,
                                 const QSet<LocalRecognitionModel>& models, bool modelAsked)
{
    if (run_ != run || run->stop.stop_requested() || pending_.isEmpty())
        return;
    const Request head = pending_.first();
    if (!draft) {
        ++run->failures;
        advance(run);
        return;
    }
    if (draft->ruleBased && modelAsked)
        ++run->ruleBased; // a model was there, but no answer of it passed
    // The evidence is fetched again because the project could change during drafting. The comment
    // is saved only if the evidence is still equal; if there is none any more, the draft is
    // dropped without counting as a failure.
    if (const auto latest = run->currentEvidence ? run->currentEvidence(head) : std::nullopt) {
        if (run_ != run)
            return;
        if (*latest == evidence) {
            if (run->save)
                run->save(head, evidence, draft->text, models);
        } else {
            // Scores or names changed while the comment was written: drafted again later.
            pending_.append(head);
        }
    }
    // `save` may have stopped the job, which empties the queue; `advance` would then remove from
    // an empty list.
    if (run_ != run)
        return;
    advance(run);
}

void StudentFeedbackJob::advance(const std::shared_ptr<Run>& run)
{
    // Needs a non-empty queue with the request just handled at its head. One that was appended
    // again for a redraft stays at the back.
    pending_.removeFirst();
    ++run->completed;
    report();
    // Other work on the UI thread comes first.
    onUIThread<StudentFeedbackJob>(self_, [run](StudentFeedbackJob& job) { job.next(run); });
}

void StudentFeedbackJob::report()
{
    if (!tasks_ || !run_)
        return;
    const qint64 completed = run_->completed;
    // The total follows the queue. At 1 of 4 a student sent back for a redraft leads to 2 of 5, so
    // the fraction can grow more slowly than the count.
    const qint64 total = completed + pending_.size();
    BackgroundTaskActivity activity;
    activity.kind = BackgroundTaskActivity::Kind::feedback;
    activity.detail = QStringLiteral("%1 van %2").arg(completed).arg(total);
    if (total > 0)
        activity.fraction = double(completed) / double(total);
    std::weak_ptr<StudentFeedbackJob*> weak = self_;
    // The cancel action holds the job weakly, so using it after the job is gone does nothing.
    tasks_->update(activity, activityID_, run_->projectName, [weak] {
        if (const auto held = weak.lock())
            (*held)->stop();
    });
}

void StudentFeedbackJob::stop()
{
    if (!run_)
        return;
    run_->stop.request_stop();
    // Unlike a recognition, a comment run ends at once: waiting students are dropped and a draft
    // still being written is ignored when it comes back.
    pending_.clear();
    finish(BackgroundTaskOutcome::cancelled);
}

void StudentFeedbackJob::finish(BackgroundTaskOutcome outcome)
{
    if (!run_)
        return;
    // Cleared before the task list and the window are told, so they find the job idle and a new
    // run can be queued from `changed_`.
    run_.reset();
    if (tasks_)
        tasks_->complete(activityID_, outcome);
    if (changed_)
        changed_();
}

} // namespace zv
