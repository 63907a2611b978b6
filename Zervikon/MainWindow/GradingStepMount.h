#pragma once
// The grading step as the window mounts it: its pane around a scan canvas of the selected pupil's
// pages, whose clicks place and remove marks through the pane's actions.
#include "Zervikon/MainWindow/StepPaneMounts.h"

namespace zv {

MountedStepPane mountGradingStep(ProjectWindowContext& context, const StepPaneHost& host, QWidget* parent);

} // namespace zv
