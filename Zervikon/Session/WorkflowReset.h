#pragma once
// Taking a project back to the start of a work step: what counts as progress per step, what a
// reset erases, the texts of the reset and the Edit menu's reset item.
#include "Zervikon/Model/WorkStep.h"
#include "Zervikon/Session/MenuItemState.h"

#include <QString>
#include <functional>
#include <optional>

namespace zv {
struct Project;

namespace WorkflowReset {

// Whether anything from `step` onward has progress to reset.
bool hasWorkflowProgress(const Project& project, WorkStep step);
// Erases the work of `step` and every later step; false (and nothing changed) without progress.
bool resetWorkflow(Project& project, WorkStep step);

QString resetMenuTitle(WorkStep step);
QString resetWarningTitle(WorkStep step);
QString resetWarning(WorkStep step);
QString resetConfirmation(WorkStep step);
// The line every reset confirmation ends with.
QString undoHint();
// The confirmation's message: the warning, an empty line, the undo hint.
QString confirmationMessage(WorkStep step);

} // namespace WorkflowReset

// What the focused project window offers the reset item.
struct WorkflowResetAction {
    WorkStep step = WorkStep::assignment;
    bool isEnabled = false;
    std::optional<QString> disabledReason;
    std::function<void()> confirm;
};

namespace WorkflowResetCommands {
// The reset item for the focused action (none: no project window has focus).
MenuItemState item(const std::optional<WorkflowResetAction>& focused);
QString resetHelp(const std::optional<WorkflowResetAction>& focused);
// Choosing the item: the focused action's confirmation; nothing without one.
void choose(const std::optional<WorkflowResetAction>& focused);
} // namespace WorkflowResetCommands

} // namespace zv
