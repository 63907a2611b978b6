#pragma once
// The step panes the project window mounts: the assign, grading and analysis steps, each with
// its callbacks wired to the window's controller and actions.
#include "Zervikon/MainWindow/StepPaneMounts.h"

namespace zv {

StepPaneFactories stepPaneFactories();

} // namespace zv
