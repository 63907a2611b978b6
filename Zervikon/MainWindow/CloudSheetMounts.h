#pragma once
// The window's cloud sheets as dialogs: the frame proposal review, and the run sheet and the batch
// dialog when the window has a cloud client. Each gets a copy of the project and callbacks into the window.
#include "Zervikon/Workflow/WorkflowPresenter.h"

#include <functional>

namespace zv {
class ProjectWindowController;
class WidgetWindowPresenter;
class WindowAlerts;

namespace CloudSheetMounts {
void install(WidgetWindowPresenter& presenter, ProjectWindowController& controller, WindowAlerts& alerts,
             std::function<void(GradingSoundCue)> playSound);
} // namespace CloudSheetMounts
} // namespace zv
