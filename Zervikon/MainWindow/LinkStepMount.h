#pragma once
// The link-step pane on a project window: it reads the window's state, writes through the
// window's document binding and changes the state through the controller's reaction pass.
#include "Zervikon/LinkStep/LinkStepPane.h"

#include <functional>
#include <memory>

namespace zv {
class ProjectWindowController;

// `play` sounds the grading cues (the window's presenter); may be empty.
std::unique_ptr<LinkStepPane> mountLinkStep(ProjectWindowController& controller,
                                            std::function<void(GradingSoundCue)> play, QWidget* parent = nullptr);

} // namespace zv
