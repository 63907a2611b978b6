#pragma once
// The discussion step as the window mounts it: its workspace of the two documents in the body and
// its question list in the window's sidebar, both changing the state through the controller and
// writing through its document binding.
class QWidget;

namespace zv {
class DiscussionSidebar;
class DiscussionWorkspace;
class ProjectWindowController;

namespace DiscussionStepMount {

// The widgets to mount: the workspace in the body, the question list in the sidebar.
QWidget* workspace(ProjectWindowController& controller, QWidget* parent);
QWidget* sidebar(ProjectWindowController& controller, QWidget* parent);
// The mounted widgets as the step's panes; null for any other widget.
DiscussionWorkspace* workspaceOf(QWidget* mounted);
DiscussionSidebar* sidebarOf(QWidget* mounted);
// Shows the state and the project in the panes that are there (either may be null).
void refresh(ProjectWindowController& controller, DiscussionWorkspace* workspace, DiscussionSidebar* sidebar);

} // namespace DiscussionStepMount
} // namespace zv
