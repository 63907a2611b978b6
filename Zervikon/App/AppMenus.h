#pragma once
// The menu bar of every window tab host: it renders the app's command table (AppCommands) around
// the document layer's own File, Edit, View and Window items. The actions are made once from the
// table; refresh() reads every item's title, visibility, enabled state and reason from the same
// table, and choosing an item runs its command's handler.
#include "Zervikon/Session/AppCommands.h"

#include <QUrl>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QAction;
class QMenu;
class QMenuBar;

namespace zv {
class AppController;
class Document;
class ProjectMainWindow;
class WindowTabHost;

class AppMenus : public QObject {
    Q_OBJECT
public:
    static AppMenus* install(AppController& app, WindowTabHost& host);
    static AppMenus* of(WindowTabHost& host);

    QAction* action(AppCommand id) const { return actions_.value(int(id)); }
    // The action of the command named `name` in the table ("about", "newTab", "step.marking", ...).
    QAction* action(const QString& name) const;
    QList<QMenu*> menus() const;
    // What the commands read now of the app, the host and its focused window.
    AppCommandInputs inputs() const;
    // Brings every item's title, visibility, enabled state and reason up to date.
    void refresh();
    // Runs the command's handler.
    void perform(AppCommand id);

    static QString accountManagementUnavailable() { return AppCommands::accountManagementUnavailable(); }

private:
    AppMenus(AppController& app, WindowTabHost& host);
    void build();
    ProjectMainWindow* focusedProject() const;
    Document* focusedDocument() const;
    void followFocusedProject();
    void tell(const QString& title, const QString& message);
    void openInBrowser(const QUrl& url);
    void signInFromMenu();

    struct Separator {
        QAction* action;
        AppMenu menu;
        int section; // the section the separator opens
    };

    AppController& app_;
    WindowTabHost& host_;
    QMenuBar* bar_;
    QList<QAction*> actions_; // by command id
    QList<Separator> separators_;
    QPointer<ProjectMainWindow> followed_;
};

} // namespace zv
