#pragma once
// The analysis step as the window mounts it: the statistics page beside the general-comment list,
// or the document and overprint modes with the window's print and export actions.
#include "Zervikon/MainWindow/StepPaneMounts.h"

namespace zv {

MountedStepPane mountAnalysisStep(ProjectWindowContext& context, const StepPaneHost& host, QWidget* parent);

} // namespace zv
