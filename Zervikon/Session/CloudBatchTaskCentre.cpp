/*
 * Passes cloud batch jobs on to the background task list: progress goes in as a
 * question-recognition activity and the final status is turned into an outcome. The job's id links
 * the two steps, so update and complete have to be called with the same one.
 */
#include "Zervikon/Session/CloudBatchTaskCentre.h"

namespace zv {

void CloudBatchTaskCentre::update(const QUuid& id, const QString& projectName, const QString& detail, double fraction,
                                  std::function<void()> stop)
{
    tasks_.update(BackgroundTaskActivity{BackgroundTaskActivity::Kind::questions, detail, fraction, false}, id,
                  projectName, std::move(stop));
}

void CloudBatchTaskCentre::complete(const QUuid& id, CloudBatchRunner::Status status)
{
    tasks_.complete(id, outcome(status));
}

BackgroundTaskOutcome CloudBatchTaskCentre::outcome(CloudBatchRunner::Status status)
{
    using Status = CloudBatchRunner::Status;
    switch (status) {
    case Status::completed:
    case Status::reviewRequired: return BackgroundTaskOutcome::success;
    case Status::partial: return BackgroundTaskOutcome::partial;
    case Status::cancelled: return BackgroundTaskOutcome::cancelled;
    case Status::running:
    case Status::failed: return BackgroundTaskOutcome::failed;
    }
    // Reached only by a value outside the listed enumerators; without a default case, compilers
    // can warn about a new status.
    return BackgroundTaskOutcome::failed;
}

void CloudBatchTaskCentre::joinShared()
{
    CloudBatchRunner::shared().setTaskCentre(std::make_shared<CloudBatchTaskCentre>(BackgroundTasks::shared()));
}

} // namespace zv
