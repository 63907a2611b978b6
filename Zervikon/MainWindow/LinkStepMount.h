#pragma once
// The link-step pane on a project window: it reads the window's state, writes through the
// window's document binding and changes the state through the controller's reaction pass.
#include "Zervikon/LinkStep/LinkStepPane.h"
#include "Zervikon/MainWindow/StepPaneMounts.h"

#include <functional>
#include <memory>

namespace zv {
class ProjectWindowController;
class WorkflowActions;

// `play` sounds the grading cues (the window's presenter); may be empty. `actions` opens the
// import panels; without it the pane's import buttons do nothing. The pane redraws itself on each
// change of the window's state.
std::unique_ptr<LinkStepPane> mountLinkStep(ProjectWindowController& controller,
                                            std::function<void(GradingSoundCue)> play, QWidget* parent = nullptr,
                                            WorkflowActions* actions = nullptr);

// The link step as the window mounts it: the pane above, with the assign step's menus and removals
// of the imported files.
MountedStepPane mountLinkStepPane(ProjectWindowContext& context, const StepPaneHost& host, QWidget* parent);

} // namespace zv
