#pragma once
// The application's windows as the document layer and the session see them. A window is named by
// its QObject; a project window is one tab of a window tab group.
#include <QList>
#include <QObject>

namespace zv {

class WindowSystem {
public:
    virtual ~WindowSystem() = default;

    // The application is the one the user works in (for a program without windows: it runs).
    virtual bool isApplicationActive() const = 0;
    // An application-modal dialog runs.
    virtual bool hasModalWindow() const = 0;
    // The window that receives keyboard input (a sheet counts as its parent window); or none.
    virtual QObject* keyWindow() const = 0;
    // The document or standalone window the user works in (never a utility panel); or none.
    virtual QObject* mainWindow() const = 0;
    // Every window, front to back; hidden tabs included.
    virtual QList<QObject*> orderedWindows() const = 0;
    // A window-modal dialog is attached to the window.
    virtual bool hasAttachedSheet(QObject* window) const = 0;
    // An open or save panel is visible.
    virtual bool isFilePanelVisible() const = 0;
    virtual bool isVisible(QObject* window) const = 0;
    virtual bool isMiniaturized(QObject* window) const = 0;
    // The windows of the window's tab group, in tab order (just the window when it has no group).
    virtual QList<QObject*> tabGroupWindows(QObject* window) const = 0;
    // The selected window of the window's tab group (the window itself when it has no group).
    virtual QObject* selectedTab(QObject* window) const = 0;

    // The windows of this process; a system without windows until the UI installs its own.
    static WindowSystem& shared();
    static void setShared(WindowSystem* system);
};

} // namespace zv
