#pragma once
// The step selection of one project window: the toolbar shows a picked step at once, and the
// window commits it a quarter of a second later, behind the cover of the step transition. A new
// pick replaces a pending commit.
#include "Platform/Timing/Scheduler.h"
#include "Zervikon/Model/WorkStep.h"

#include <QObject>
#include <chrono>
#include <functional>

namespace zv {

class WorkspaceSelection : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds toolbarTransitionDuration{250};

    explicit WorkspaceSelection(Scheduler& scheduler = Scheduler::main(), QObject* parent = nullptr);
    ~WorkspaceSelection() override;

    WorkStep toolbarStep() const { return toolbarStep_; }
    void setToolbarStep(WorkStep step);
    bool hasPendingCommit() const { return commit_.isPending(); }

    // Shows `step` in the toolbar at once and calls `apply` with it after the transition time;
    // with reduce motion on a later turn of the event loop, never inside this call.
    void afterToolbarEvent(WorkStep step, bool reduceMotion, std::function<void(WorkStep)> apply);
    // Drops a pending commit and shows `step` in the toolbar.
    void cancel(WorkStep step);

    Scheduler& scheduler() const { return scheduler_; }

Q_SIGNALS:
    void toolbarStepChanged(zv::WorkStep step);

private:
    Scheduler& scheduler_;
    WorkStep toolbarStep_ = WorkStep::assignment;
    ScheduledCall commit_;
};

} // namespace zv
