#pragma once
// The background jobs of one project window: its recognition run and its comment drafting. A run
// works on a thread of the pool over a copy of the project and hands its result back by a queued
// call that holds the job only weakly: once the job is gone (its window closed) or was stopped,
// the result is dropped, never applied. Stopping cancels cooperatively and waits for nothing.
#include "Zervikon/MainWindow/LocalWorkService.h"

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

// The window's queue of comment drafting.
class FeedbackJob final : public WindowJob {
public:
    bool start(std::shared_ptr<LocalWorkService> service, FeedbackRequest request, Callbacks callbacks);
};

} // namespace zv
