#pragma once
// Routes the work-step menu items to the project window the user works in.
#include "Zervikon/Model/WorkStep.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>

namespace zv {
class WindowSystem;

class WorkspaceStepMenuRouter {
public:
    static WorkspaceStepMenuRouter& shared();

    void registerWindow(QObject* window, std::function<void(WorkStep)> select);
    void unregisterWindow(QObject* window);
    // Switches the key window to the step when it is a registered project window that is also
    // main, no modal window runs, it has no sheet and no text is being edited; else nothing.
    void select(WorkStep step);

    void setWindowSystem(WindowSystem* windows) { windows_ = windows; }
    std::function<bool()> isEditingText;

private:
    struct Target {
        QPointer<QObject> window;
        std::function<void(WorkStep)> select;
    };
    QList<Target> targets_;
    WindowSystem* windows_ = nullptr;
};

} // namespace zv
