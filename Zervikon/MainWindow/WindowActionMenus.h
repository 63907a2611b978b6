#pragma once
// The action menus of one project window: the one open menu (opening one replaces the previous
// one), the import menu at its button, and what the import gate reads. A part of the window's
// controller. No widgets.
#include "Zervikon/ProjectWindow/WindowMenus.h"

#include <optional>

namespace zv {
class ProjectWindowController;

class WindowActionMenus {
public:
    explicit WindowActionMenus(ProjectWindowController& controller);

    const std::optional<AssignmentActionMenu>& actionMenu() const { return actionMenu_; }
    void openActionMenu(AssignmentActionMenu menu);
    void closeActionMenu();
    // Closes the open menu only when it is the import menu.
    void closeImportMenu();
    // The import button: opens the import menu at the button, or closes it when it is open.
    void toggleImportMenu(std::optional<ActionMenuPosition> anchor);
    // What the import gate reads now.
    WindowMenus::ImportConditions importConditions() const;

    // Drops the open menu without a pass of its own: a step change, a blocked step and a reset
    // request do so within theirs.
    void dropActionMenu() { actionMenu_.reset(); }

private:
    ProjectWindowController& controller_;
    std::optional<AssignmentActionMenu> actionMenu_;
};

} // namespace zv
