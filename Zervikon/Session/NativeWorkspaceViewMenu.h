#pragma once
// The View menu's window items: their titles follow the app's language, and the full-screen item
// is never added to every menu by the system.
#include <QString>
#include <QStringList>

namespace zv {
class Preferences;

class NativeWorkspaceViewMenu {
public:
    enum Item { tabBar = 0, tabOverview = 1, fullScreen = 2 };
    static inline const QString fullScreenMenuItemKey = QStringLiteral("NSFullScreenMenuItemEverywhere");

    // Sets the full-screen key to false for this run only; nothing is stored.
    static void prepareForLaunch(Preferences& defaults);

    static NativeWorkspaceViewMenu& shared();
    // The menus are the app's own and carry these titles from the start; a second call does nothing.
    void start() { running_ = true; }
    bool isRunning() const { return running_; }

    // Dutch when the app's first preferred language is Dutch, else English.
    static QString title(int item, const QStringList& preferredLanguages);
    static QString title(int item);
    // The title while the tab bar is shown, the overview is open or the window is full screen
    // ("Verberg tabbladbalk", ...), when `active`; else title(item).
    static QString currentTitle(int item, bool active, const QStringList& preferredLanguages);
    static QString currentTitle(int item, bool active);

private:
    bool running_ = false;
};

} // namespace zv
