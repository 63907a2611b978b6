/*
 * Shows a picked step in the toolbar at once and applies it later through a single scheduled call,
 * so a new pick or a cancel() drops the one still waiting.
 */
#include "Zervikon/Chrome/WorkspaceSelection.h"

#include <QPointer>

namespace zv {

WorkspaceSelection::WorkspaceSelection(Scheduler& scheduler, QObject* parent) : QObject(parent), scheduler_(scheduler) {}

WorkspaceSelection::~WorkspaceSelection() { commit_.cancel(); }

void WorkspaceSelection::setToolbarStep(WorkStep step)
{
    if (step == toolbarStep_)
        return;
    toolbarStep_ = step;
    Q_EMIT toolbarStepChanged(step);
}

void WorkspaceSelection::afterToolbarEvent(WorkStep step, bool reduceMotion, std::function<void(WorkStep)> apply)
{
    cancel(step);
    const auto delay = reduceMotion ? std::chrono::milliseconds(0) : toolbarTransitionDuration;
    QPointer<WorkspaceSelection> self(this);
    commit_ = scheduler_.after(delay, [self, step, apply = std::move(apply)] {
        if (!self)
            return;
        // Cleared before apply runs, so apply sees no pending commit and a new one it schedules is
        // kept.
        self->commit_ = {};
        if (apply)
            apply(step);
    });
}

void WorkspaceSelection::cancel(WorkStep step)
{
    commit_.cancel();
    commit_ = {};
    setToolbarStep(step);
}

} // namespace zv
