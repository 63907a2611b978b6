/*
 * Keeps the one open menu of a window and has the controller make a pass when it opens or closes
 * here. The update carries no state change, because the menu is kept in this object and not in the
 * window state.
 */
#include "Zervikon/MainWindow/WindowActionMenus.h"

#include "Zervikon/MainWindow/ProjectWindowController.h"
#include "Zervikon/MainWindow/WindowBackgroundWork.h"
#include "Zervikon/ProjectWindow/AutomaticWork.h"

namespace zv {

WindowActionMenus::WindowActionMenus(ProjectWindowController& controller) : controller_(controller) {}

void WindowActionMenus::openActionMenu(AssignmentActionMenu menu)
{
    if (controller_.isClosed())
        return;
    actionMenu_ = std::move(menu);
    controller_.update({});
}

void WindowActionMenus::closeActionMenu()
{
    // Closing with no menu open makes no pass.
    if (!actionMenu_)
        return;
    actionMenu_.reset();
    controller_.update({});
}

void WindowActionMenus::closeImportMenu()
{
    if (actionMenu_ && actionMenu_->kind == AssignmentActionMenu::Kind::imports)
        closeActionMenu();
}

void WindowActionMenus::toggleImportMenu(std::optional<ActionMenuPosition> anchor)
{
    if (!controller_.canUseToolbar(WorkStep::assignment))
        return;
    if (actionMenu_ && actionMenu_->kind == AssignmentActionMenu::Kind::imports) {
        closeActionMenu();
        return;
    }
    // Without an anchor the menu opens at the position 0, 8.
    openActionMenu({AssignmentActionMenu::Kind::imports, anchor.value_or(ActionMenuPosition{0, 8}), {}});
}

WindowMenus::ImportConditions WindowActionMenus::importConditions() const
{
    // Read afresh at each call, so the gate follows a run that starts or ends.
    return {AutomaticWork::importDialogAvailable(controller_.state()), controller_.work().recognition().scope()};
}

} // namespace zv
