#pragma once
// The window's place per work step and its layout, moved between the state record and the stored
// workspace position, and the repair of a selection after the project or the selection changed.
// Each operation changes the state record only; none writes the project.
#include "Zervikon/Model/Project.h"
#include "Zervikon/Model/WorkspaceState.h"
#include "Zervikon/ProjectWindow/WindowState.h"

#include <functional>
#include <optional>

namespace zv {
class ProjectSession;
class ProjectWindowPlacement;

namespace WorkspacePosition {

// Who keeps a captured position besides the record itself.
struct Keepers {
    ProjectSession* session = nullptr;
    ProjectWindowPlacement* placement = nullptr;
    // Schedules a save of the local window state (the placement changed what it holds).
    std::function<void()> scheduleSave;

    // The document's placement, saving the local state of `projectURL`, and the app's session.
    static Keepers of(ProjectWindowPlacement& placement, ProjectSession* session, std::optional<QString> projectURL);
};

// The position of the current step.
ProjectWorkspaceResume::Position capture(const WindowState& state);
// The layout: the window-wide fields, on the assign step with no positions.
ProjectWorkspaceResume layout(const WindowState& state);

// Records the layout, the step and (with `capturePosition`) the step's position, and hands the
// record to the keepers. Nothing before the first restore.
void remember(WindowState& state, bool capturePosition, const Keepers& keepers);
// The one restore when the window comes on screen: the stored record's step and its position, or
// the default selection.
void restoreWorkspace(WindowState& state, const Project& project, const PDFViewMap& views, const Keepers& keepers);
// Applies a stored position to the current step.
void restorePosition(WindowState& state, const Project& project, const PDFViewMap& views,
                     const ProjectWorkspaceResume::Position& position);

// Chooses a student, question and scan page where the current ones are missing.
void restoreSelection(WindowState& state, const Project& project, const PDFViewMap& views);
// Drops the scan view's pending navigation and asks it to go to its target again.
void resetScanNavigation(WindowState& state);
// Derives the shown exercise and solution pages anew; the visible page of `preserving` stays.
void restoreReferencePage(WindowState& state, const Project& project, std::optional<InputKind> preserving);

} // namespace WorkspacePosition
} // namespace zv
