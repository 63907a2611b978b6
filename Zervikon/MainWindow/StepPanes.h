#pragma once
// The step panes the project window mounts: the assign, link, grading and analysis steps, each
// made by its mount with its callbacks wired to the window's controller and actions.
#include "Zervikon/MainWindow/StepPaneMounts.h"

namespace zv {

StepPaneFactories stepPaneFactories();

} // namespace zv
