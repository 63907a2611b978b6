#include "Zervikon/MainWindow/WindowJobs.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThreadPool>

namespace zv {

struct WindowJob::Run {
    std::stop_source stop;
    Callbacks callbacks;
    std::atomic<qint64> completed{0};
    std::atomic<qint64> total{0};
};

namespace {

// Runs `call` on the UI thread unless the job behind `job` is gone by then.
void onUIThread(std::weak_ptr<WindowJob*> job, std::function<void(WindowJob&)> call)
{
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
    QThreadPool::globalInstance()->start([weak, run, work = std::move(work)] {
        const std::stop_token token = run->stop.get_token();
        const WorkProgress progress = [weak, run](qint64 done, qint64 total) {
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
            const Callbacks callbacks = run->callbacks;
            job.finish(run);
            if (run->stop.stop_requested())
                return;
            if (failure) {
                if (callbacks.failed)
                    callbacks.failed(*failure);
            } else if (edit && callbacks.finished) {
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

bool FeedbackJob::start(std::shared_ptr<LocalWorkService> service, FeedbackRequest request, Callbacks callbacks)
{
    if (isRunning() || !service)
        return false;
    return run(
        [service, request = std::move(request)](std::stop_token stop, const WorkProgress& progress) {
            return service->draftFeedback(request, stop, progress);
        },
        std::move(callbacks));
}

} // namespace zv
