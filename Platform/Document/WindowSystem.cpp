/*
 * Keeps the one window system of the process: shared() returns what setShared() installed, or else
 * a NoWindows object that answers as a running program without windows.
 */
#include "Platform/Document/WindowSystem.h"

namespace zv {

namespace {

class NoWindows final : public WindowSystem {
public:
    bool isApplicationActive() const override { return true; }
    bool hasModalWindow() const override { return false; }
    QObject* keyWindow() const override { return nullptr; }
    QObject* mainWindow() const override { return nullptr; }
    QList<QObject*> orderedWindows() const override { return {}; }
    bool hasAttachedSheet(QObject*) const override { return false; }
    bool isFilePanelVisible() const override { return false; }
    bool isVisible(QObject*) const override { return false; }
    bool isMiniaturized(QObject*) const override { return false; }
    QList<QObject*> tabGroupWindows(QObject* window) const override { return {window}; }
    QObject* selectedTab(QObject* window) const override { return window; }
};

// Not owned: nothing here deletes it, so it must outlive its use through shared(); setting null
// brings NoWindows back.
WindowSystem* g_shared = nullptr;

} // namespace

WindowSystem& WindowSystem::shared()
{
    static NoWindows none;
    return g_shared ? *g_shared : none;
}

void WindowSystem::setShared(WindowSystem* system) { g_shared = system; }

} // namespace zv
