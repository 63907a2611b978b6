#pragma once
// The launch animation: the window's content flies in slices into its task button. The call
// also tells the registry that a launch happened, so that the buttons pulse.
class QWidget;

namespace zv {
class BackgroundTasks;
class Scheduler;

namespace BackgroundTaskLaunchAnimation {

// Registers the button at which the animation of `window`'s top-level window ends.
void registerAnchor(QWidget* window, QWidget* anchor);
QWidget* anchor(QWidget* window);
// Notes the launch and plays the animation over the window (a sheet's parent window for a sheet);
// skipped under reduced motion, without an anchor or without content to show.
void animate(QWidget* window, BackgroundTasks* tasks = nullptr, Scheduler* scheduler = nullptr);
// Animations still on screen.
int runningOverlays();

} // namespace BackgroundTaskLaunchAnimation
} // namespace zv
