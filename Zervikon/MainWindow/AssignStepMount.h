#pragma once
// The assign step as the window mounts it: its sidebar pane beside a scan canvas of the selected
// set's page.
#include "Zervikon/MainWindow/StepPaneMounts.h"

namespace zv {

MountedStepPane mountAssignStep(ProjectWindowContext& context, const StepPaneHost& host, QWidget* parent);

} // namespace zv
