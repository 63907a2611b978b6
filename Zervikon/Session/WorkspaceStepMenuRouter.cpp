/*
 * Keeps a list of windows with one callback each and hands a chosen work step to the window in
 * use. A menu tag passes through step() to select(), which asks activeWindow() at that moment, so
 * no active window is stored that could go stale. Destroyed windows read as null through QPointer
 * and are swept out before the list is searched.
 */
#include "Zervikon/Session/WorkspaceStepMenuRouter.h"

#include "Platform/Document/WindowSystem.h"

namespace zv {

WorkspaceStepMenuRouter& WorkspaceStepMenuRouter::shared()
{
    static WorkspaceStepMenuRouter router;
    return router;
}

void WorkspaceStepMenuRouter::registerWindow(QObject* window, std::function<void(WorkStep)> select)
{
    if (!window)
        return;
    dropDead();
    targets_.removeIf([window](const Target& t) { return t.window == window; });
    targets_.append({window, std::move(select)});
    if (changed)
        changed();
}

void WorkspaceStepMenuRouter::unregisterWindow(QObject* window)
{
    // The sweep takes dead entries too, so changed can run even when this window was not
    // registered.
    const qsizetype before = targets_.size();
    targets_.removeIf([window](const Target& t) { return !t.window || t.window == window; });
    if (targets_.size() != before && changed)
        changed();
}

void WorkspaceStepMenuRouter::dropDead() const
{
    // Const readers call this, hence the mutable list; it does not report through changed.
    targets_.removeIf([](const Target& t) { return !t.window || !t.select; });
}

WorkspaceStepMenuRouter::Context WorkspaceStepMenuRouter::currentContext() const
{
    if (context)
        return context();
    WindowSystem& windows = windows_ ? *windows_ : WindowSystem::shared();
    Context c;
    c.keyWindow = windows.keyWindow();
    c.mainWindow = windows.mainWindow();
    c.modalWindow = windows.hasModalWindow();
    c.hasAttachedSheet = c.keyWindow && windows.hasAttachedSheet(c.keyWindow);
    c.isEditingText = isEditingText && isEditingText();
    return c;
}

QObject* WorkspaceStepMenuRouter::activeWindow() const
{
    dropDead();
    const Context c = currentContext();
    // Two null windows would compare equal, so the null tests are needed beside the comparison.
    if (!c.keyWindow || !c.mainWindow || c.keyWindow != c.mainWindow || c.modalWindow || c.hasAttachedSheet || c.isEditingText)
        return nullptr;
    for (const Target& t : targets_)
        if (t.window == c.keyWindow)
            return t.window;
    return nullptr;
}

void WorkspaceStepMenuRouter::select(WorkStep step)
{
    QObject* window = activeWindow();
    if (!window)
        return;
    for (const Target& t : targets_)
        if (t.window == window) {
            // Runs a copy, because the callback may register or unregister windows and so destroy
            // the entry it came from.
            const auto run = t.select;
            run(step);
            return;
        }
}

std::optional<WorkStep> WorkspaceStepMenuRouter::step(int tag)
{
    // Tags count from 1: tag 1 reads index 0, while 0 or a tag past the size gives none.
    if (tag < 1 || tag > int(allWorkSteps.size()))
        return std::nullopt;
    return allWorkSteps[std::size_t(tag - 1)];
}

void WorkspaceStepMenuRouter::choose(int tag)
{
    if (const auto s = step(tag))
        select(*s);
}

} // namespace zv
