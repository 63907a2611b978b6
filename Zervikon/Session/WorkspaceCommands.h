#pragma once
// The View menu's work-step group and the File menu's "Nieuw tabblad".
#include "Zervikon/Model/WorkStep.h"
#include "Zervikon/Session/MenuItemState.h"

#include <QList>
#include <QString>

namespace zv {

namespace ProjectTabCommands {
inline QString title() { return QStringLiteral("Nieuw tabblad"); }
// Enabled when the focused window is a project window or there is no main window.
MenuItemState item(bool canOpenProjectTab, bool hasMainWindow);
} // namespace ProjectTabCommands

namespace WorkspaceStepCommands {
struct StepItem {
    QString title;
    WorkStep step;
    int digit; // the number key with the command modifier
};
// "Toewijzen" ... "Bespreken", Ctrl+1 to Ctrl+5.
QList<StepItem> stepItems();
} // namespace WorkspaceStepCommands

} // namespace zv
