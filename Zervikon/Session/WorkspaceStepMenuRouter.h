#pragma once
// Routes the work-step menu items to the project window the user works in.
#include "Zervikon/Model/WorkStep.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

namespace zv {
class WindowSystem;

class WorkspaceStepMenuRouter {
public:
    // What the router reads of the application's windows.
    struct Context {
        QObject* keyWindow = nullptr;
        QObject* mainWindow = nullptr;
        bool modalWindow = false;
        bool hasAttachedSheet = false; // the key window has one
        bool isEditingText = false;    // the key window's focus takes typed text
    };

    static WorkspaceStepMenuRouter& shared();

    // One target per window; registering a window again replaces its target.
    void registerWindow(QObject* window, std::function<void(WorkStep)> select);
    void unregisterWindow(QObject* window);
    // The window whose target step commands go to: the key window when it is also main, no modal
    // window runs, it has no sheet, no text is being edited and it is registered; else none.
    QObject* activeWindow() const;
    bool hasActiveTarget() const { return activeWindow() != nullptr; }
    // Switches the active window to the step; without one, nothing.
    void select(WorkStep step);
    // The menu items' tags 1 to 5 name the steps in order; other tags name none.
    static std::optional<WorkStep> step(int tag);
    void choose(int tag);
    // Whether an item with the tag is enabled.
    bool validate(int tag) const { return step(tag) && hasActiveTarget(); }

    void setWindowSystem(WindowSystem* windows) { windows_ = windows; }
    std::function<bool()> isEditingText;
    // Replaces the reading of the window system (tests).
    std::function<Context()> context;
    // Runs after the registrations changed.
    std::function<void()> changed;

private:
    Context currentContext() const;
    void dropDead() const;
    struct Target {
        QPointer<QObject> window;
        std::function<void(WorkStep)> select;
    };
    mutable QList<Target> targets_;
    WindowSystem* windows_ = nullptr;
};

} // namespace zv
