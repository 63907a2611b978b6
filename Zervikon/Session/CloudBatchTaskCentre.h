#pragma once
// The background task centre as the place where cloud batch jobs show: one question-recognition
// row per running job, ended with the task-centre outcome of the job's final status.
#include "Zervikon/CloudRun/CloudBatchRunner.h"
#include "Zervikon/Session/BackgroundTasks.h"

namespace zv {

class CloudBatchTaskCentre : public CloudBatchRunner::TaskCentre {
public:
    explicit CloudBatchTaskCentre(BackgroundTasks& tasks) : tasks_(tasks) {}

    void update(const QUuid& id, const QString& projectName, const QString& detail, double fraction,
                std::function<void()> stop) override;
    void complete(const QUuid& id, CloudBatchRunner::Status status) override;

    // success for completed and reviewRequired, partial, failed (also for a job still running),
    // cancelled.
    static BackgroundTaskOutcome outcome(CloudBatchRunner::Status status);

    // Shows the jobs of the app's runner in the app's task centre.
    static void joinShared();

private:
    BackgroundTasks& tasks_;
};

} // namespace zv
