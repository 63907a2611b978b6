#pragma once
// The menu bar of every window tab host: the app's command groups in their fixed order around the
// document layer's own File, Edit, View and Window items.
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

class QAction;
class QMenu;
class QMenuBar;

namespace zv {
class Document;
class ProjectWindow;
class WindowTabHost;
class AppController;

class AppMenus : public QObject {
    Q_OBJECT
public:
    static AppMenus* install(AppController& app, WindowTabHost& host);
    static AppMenus* of(WindowTabHost& host);

    // The action named `name` ("about", "settings", "newTab", "reset", "step.marking", ...).
    QAction* action(const QString& name) const { return actions_.value(name); }
    QList<QMenu*> menus() const;
    // Brings every item's title, enabled state and help text up to date.
    void refresh();

    // Reasons of commands whose part of the app is not built yet.
    static QString listsUnavailable();
    static QString examPaperUnavailable();
    static QString accountManagementUnavailable();
    static QString webDocumentUnavailable();

private:
    AppMenus(AppController& app, WindowTabHost& host);
    void build();
    void buildAccountMenu();
    QAction* add(QMenu* menu, const QString& name, const QString& title, const QKeySequence& key = {});
    ProjectWindow* focusedProject() const;
    Document* focusedDocument() const;
    void followFocusedProject();

    AppController& app_;
    WindowTabHost& host_;
    QMenuBar* bar_;
    QMenu* accountMenu_ = nullptr;
    QMenu* editMenu_ = nullptr;
    QAction* gradingSeparator_ = nullptr;
    QHash<QString, QAction*> actions_;
    QPointer<ProjectWindow> followed_;
};

} // namespace zv
