/*
 * Keeps a list of windows, each with its own callback, and passes a chosen work step to the
 * callback of the window that has the keyboard. The list holds windows by weak pointer, so an
 * entry may outlive its window and is then skipped by select and cleared at the next registration
 * or removal.
 */
#include "Zervikon/Settings/WorkspaceStepMenuRouter.h"

#include "Platform/Document/WindowSystem.h"

namespace zv {

WorkspaceStepMenuRouter& WorkspaceStepMenuRouter::shared()
{
    static WorkspaceStepMenuRouter router;
    return router;
}

void WorkspaceStepMenuRouter::registerWindow(QObject* window, std::function<void(WorkStep)> select)
{
    // An earlier entry of the same window goes first, so registering twice replaces the callback.
    unregisterWindow(window);
    targets_.append({window, std::move(select)});
}

void WorkspaceStepMenuRouter::unregisterWindow(QObject* window)
{
    targets_.removeIf([window](const Target& t) { return !t.window || t.window == window; });
}

void WorkspaceStepMenuRouter::select(WorkStep step)
{
    // The shared window system serves unless another was set.
    WindowSystem& windows = windows_ ? *windows_ : WindowSystem::shared();
    QObject* key = windows.keyWindow();
    if (!key || key != windows.mainWindow() || windows.hasModalWindow() || windows.hasAttachedSheet(key))
        return;
    if (isEditingText && isEditingText())
        return;
    for (const Target& t : targets_)
        if (t.window == key && t.select) {
            t.select(step);
            return;
        }
}

} // namespace zv
