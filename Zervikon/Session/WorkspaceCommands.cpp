/*
 * Supplies the data for the new-tab menu item and the five work-step items from its arguments and
 * constants, and keeps no state.
 */
#include "Zervikon/Session/WorkspaceCommands.h"

namespace zv {

namespace ProjectTabCommands {

MenuItemState item(bool canOpenProjectTab, bool hasMainWindow)
{
    MenuItemState s;
    s.title = title();
    // The pair (false, true) is the one that disables the item, so the help text explains that
    // case alone.
    s.enabled = canOpenProjectTab || !hasMainWindow;
    if (!s.enabled)
        s.help = QStringLiteral("Activeer een projectvenster om een nieuw tabblad te openen.");
    return s;
}

} // namespace ProjectTabCommands

namespace WorkspaceStepCommands {

QList<StepItem> stepItems()
{
    // Digits follow the row order, so moving a row means renumbering.
    return {
        {QStringLiteral("Toewijzen"), WorkStep::assignment, 1},
        {QStringLiteral("Koppelen"), WorkStep::linking, 2},
        {QStringLiteral("Zervikon"), WorkStep::marking, 3},
        {QStringLiteral("Analyseren"), WorkStep::analysis, 4},
        {QStringLiteral("Bespreken"), WorkStep::discussion, 5},
    };
}

} // namespace WorkspaceStepCommands

} // namespace zv
