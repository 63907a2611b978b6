#pragma once
// A step's theme for a widget tree: the step every widget below reads (the assign step outside
// any themed tree), and the step colour as the tree's selection and progress tint.
#include "Zervikon/Model/WorkStep.h"

class QWidget;

namespace zv {

void applyWorkspaceTheme(QWidget* root, WorkStep step);
// The step of the nearest themed ancestor (the widget itself included).
WorkStep workspaceStep(const QWidget* widget);

} // namespace zv
