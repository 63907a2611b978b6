/*
 * Builds a tab host's menu bar once from the command table, then keeps its actions in step with
 * the app. A refresh takes one snapshot of the app, the host, the project page in front, the focus
 * widget and the account, and asks the table for each command's state. Signals from the host, the
 * application's focus and the followed project set it off. A chosen item runs through one switch,
 * which looks up its target again at that moment instead of relying on the snapshot.
 */
#include "Zervikon/App/AppMenus.h"

#include "Platform/Document/DocumentController.h"
#include "Platform/Document/WindowTabHost.h"
#include "Zervikon/Account/ZervikonAccount.h"
#include "Zervikon/Updates/ZervikonUpdater.h"
#include "Zervikon/App/AppController.h"
#include "Zervikon/MainWindow/ProjectMainWindow.h"
#include "Zervikon/App/ZervikonApplication.h"
#include "Zervikon/App/ZervikonLaunchDelegate.h"
#include "Zervikon/Chrome/Symbols.h"
#include "Zervikon/ExamPaperLibraryWindow/ExamPaperLibraryWindow.h"
#include "Zervikon/Lists/AssessmentListLibraryWindow.h"
#include "Zervikon/MainWindow/ContentView.h"
#include "Zervikon/Session/BackgroundTasks.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "Zervikon/Session/ProjectSession.h"
#include "Zervikon/Session/WorkflowReset.h"
#include "Zervikon/Session/WorkspaceStepMenuRouter.h"
#include "Zervikon/Settings/ReleaseNotesWindow.h"
#include "Zervikon/Settings/WebsiteDocument.h"
#include "Zervikon/Settings/ZervikonAboutWindow.h"
#include "Zervikon/Settings/ZervikonSettingsWindow.h"

#include "Platform/Desktop/ExternalBrowser.h"
#include "Zervikon/Session/WindowAlerts.h"

#include <QApplication>
#include <QPointer>
#include <QMenu>
#include <QMenuBar>
#include <QUndoStack>
#include <set>

namespace zv {

namespace {

// The text must be in Qt's normalized form, such as "selectAll()", because the meta-object
// compares signatures as strings. Inherited slots count too, and a null object gives false.
bool hasSlot(QObject* o, const char* signature)
{
    return o && o->metaObject()->indexOfMethod(signature) >= 0;
}

// Takes the bare slot name, without the parentheses that hasSlot needs. The call is resolved at
// run time, so any focus widget with such a slot works without a cast to its class.
void invokeOnFocus(const char* slot)
{
    if (QWidget* focus = QApplication::focusWidget())
        QMetaObject::invokeMethod(focus, slot);
}

} // namespace

AppMenus* AppMenus::install(AppController& app, WindowTabHost& host)
{
    // A second install on the same host returns the first object, so the bar is not filled twice;
    // the controller passed with that second call is then ignored.
    if (AppMenus* existing = of(host))
        return existing;
    return new AppMenus(app, host);
}

// The host's child list is the only record of an installed object, so there is no separate
// registry to clear when the host is destroyed.
AppMenus* AppMenus::of(WindowTabHost& host) { return host.findChild<AppMenus*>(QString(), Qt::FindDirectChildrenOnly); }

AppMenus::AppMenus(AppController& app, WindowTabHost& host) : QObject(&host), app_(app), host_(host), bar_(host.menuBar())
{
    // The actions must exist before anything can call refresh, which looks each of them up by
    // command id.
    build();
    connect(&host_, &WindowTabHost::currentPageChanged, this, &AppMenus::followFocusedProject);
    connect(&host_, &WindowTabHost::pagesChanged, this, &AppMenus::followFocusedProject);
    connect(&host_, &WindowTabHost::becameActive, this, &AppMenus::refresh);
    // Focus can move between widgets while the page stays the same, and cut, copy, paste and
    // select all depend on the focus widget.
    connect(qApp, &QApplication::focusChanged, this, [this] { refresh(); });
    followFocusedProject();
}

QList<QMenu*> AppMenus::menus() const { return bar_->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly); }

QAction* AppMenus::action(const QString& name) const
{
    const auto id = AppCommands::byName(name);
    return id ? action(*id) : nullptr;
}

ProjectMainWindow* AppMenus::focusedProject() const { return AppController::projectWindow(host_.currentPage()); }

Document* AppMenus::focusedDocument() const
{
    ProjectMainWindow* w = focusedProject();
    return w ? &w->document() : nullptr;
}

void AppMenus::followFocusedProject()
{
    ProjectMainWindow* w = focusedProject();
    // The followed window is held by a QPointer, which turns null when the window is destroyed, so
    // the disconnects below never reach a dead window.
    if (w != followed_) {
        if (followed_) {
            // The window, its document and its undo stack are separate senders, so each is
            // disconnected on its own. Otherwise edits in a project that is no longer in front
            // would keep refreshing this bar.
            disconnect(followed_, nullptr, this, nullptr);
            disconnect(&followed_->document(), nullptr, this, nullptr);
            disconnect(&followed_->document().undoStack(), nullptr, this, nullptr);
        }
        followed_ = w;
        if (w) {
            connect(w, &ProjectMainWindow::focusedValuesChanged, this, &AppMenus::refresh);
            connect(&w->document(), &Document::editedChanged, this, &AppMenus::refresh);
            connect(&w->document().undoStack(), &QUndoStack::indexChanged, this, &AppMenus::refresh);
        }
    }
    // Runs even when the project is unchanged, since a change in the host's pages can alter the
    // state of other items.
    refresh();
}

void AppMenus::build()
{
    const QList<AppCommandInfo>& table = AppCommands::table();
    // Command ids serve as indexes, so they must run from 0 to one less than the table's size; the
    // order of the rows may differ from the order of the ids.
    actions_.resize(table.size());
    for (const AppMenu which : AppCommands::menus()) {
        QMenu* menu = bar_->addMenu(AppCommands::menuTitle(which));
        menu->setToolTipsVisible(true);
        // Catches changes that no connection here reports, such as those of the account or the
        // updater, just before the user sees the items.
        connect(menu, &QMenu::aboutToShow, this, &AppMenus::refresh);
        std::optional<int> section;
        for (const AppCommandInfo& c : table) {
            if (c.menu != which)
                continue;
            // A separator goes in where the section number changes within a menu: rows with
            // sections 0, 0, 1 get one, before the third row. Rows of one section must therefore
            // stand together in the table, or the section is split.
            if (section && *section != c.section)
                separators_.append({menu->addSeparator(), which, c.section});
            section = c.section;
            QAction* a = menu->addAction(c.title);
            a->setObjectName(c.name);
            // Keeps the item in the menu the table names; on macOS Qt may otherwise move it to the
            // application menu on the strength of its text.
            a->setMenuRole(QAction::NoRole);
            if (!c.shortcut.isEmpty())
                a->setShortcut(c.shortcut);
            if (!c.symbol.isEmpty())
                a->setIcon(Symbols::icon(c.symbol, menu->palette().color(QPalette::WindowText)));
            a->setCheckable(c.checkable);
            const AppCommand id = c.id;
            connect(a, &QAction::triggered, this, [this, id] { perform(id); });
            actions_[int(id)] = a;
        }
    }
}

AppCommandInputs AppMenus::inputs() const
{
    AppCommandInputs in;
    ZervikonUpdater& updater = app_.updater();
    in.canCheckForUpdates = updater.canCheckForUpdates();
    in.updateHelp = updater.updateHelp();

    ProjectMainWindow* project = focusedProject();
    Document* document = focusedDocument();
    in.hasCurrentPage = host_.currentPage() != nullptr;
    in.hasFocusedDocument = document != nullptr;
    in.canOpenProjectTab = project && project->canOpenProjectTab();
    in.hasMainWindow = app_.windowSystem().mainWindow() != nullptr;
    // Without a document the undo and redo fields keep their defaults.
    if (document) {
        const QUndoStack& stack = document->undoStack();
        in.canUndo = stack.canUndo();
        in.canRedo = stack.canRedo();
        in.undoText = stack.undoText();
        in.redoText = stack.redoText();
    }
    if (project) {
        if (const auto grading = project->content()->gradingMethodActions())
            in.gradingMethodEnabled = grading->isEnabled;
        in.workflowReset = project->content()->workflowResetAction();
    }
    // The router is shared by the whole app, so this answer doesn't depend on the page this host
    // shows.
    in.hasActiveStepWindow = WorkspaceStepMenuRouter::shared().hasActiveTarget();
    in.tabBarVisible = host_.isTabBarVisible();
    in.isFullScreen = host_.isFullScreen();

    // The focus widget is application-wide and may belong to another window than this host.
    QWidget* focus = QApplication::focusWidget();
    in.focusCanCut = hasSlot(focus, "cut()");
    in.focusCanCopy = hasSlot(focus, "copy()");
    in.focusCanPaste = hasSlot(focus, "paste()");
    in.focusCanSelectAll = hasSlot(focus, "selectAll()");

    ZervikonAccount& account = app_.account();
    in.accountEmail = account.accountEmail();
    in.isSignedIn = account.isSignedIn();
    in.accountBusy = account.isBusy();
    in.hasStoredSession = account.hasStoredSession();
    in.accountAvailable = account.isAvailable();
    const QUrl url = ZervikonAccount::managementURL();
    in.hasAccountManagementURL = url.isValid() && !url.isEmpty();
    return in;
}

void AppMenus::refresh()
{
    // One snapshot serves the whole pass, so all items are judged on the same values.
    const AppCommandInputs in = inputs();
    std::set<std::pair<AppMenu, int>> shownSections;
    for (const AppCommandInfo& c : AppCommands::table()) {
        QAction* a = actions_[int(c.id)];
        const AppCommandState s = AppCommands::state(c.id, in);
        a->setText(s.title);
        a->setVisible(s.visible);
        a->setEnabled(s.enabled);
        // The reason is shown as a tooltip, which build turned on for each menu, and as a status
        // tip.
        a->setToolTip(s.reason);
        a->setStatusTip(s.reason);
        // Qt flips a checkable action by itself when it is chosen; this sets the mark back to the
        // real state.
        if (c.checkable)
            a->setChecked(s.checked);
        // The menu is part of the key because a section number may occur in more than one menu.
        if (s.visible)
            shownSections.insert({c.menu, c.section});
    }
    // A separator shows while its section has an item to show.
    for (const Separator& separator : separators_)
        separator.action->setVisible(shownSections.count({separator.menu, separator.section}) > 0);
}

// Doesn't check the enabled state again, so the cases that need a page, document or project test
// for it and do nothing without one.
void AppMenus::perform(AppCommand id)
{
    AppController& app = app_;
    switch (id) {
    case AppCommand::about: ZervikonAboutWindow::show(); return;
    case AppCommand::checkForUpdates: app.updater().checkForUpdates(); return;
    case AppCommand::settings:
        ZervikonSettingsWindow::show(app.account(), app.launchDelegate().projects().exportSettings(), std::nullopt);
        return;
    case AppCommand::quit: app.application().terminate(); return;

    case AppCommand::newProject: app.documents().newDocument(); return;
    case AppCommand::newTab: app.openProjectTab(); return;
    case AppCommand::open: app.documents().openDocumentWithPanel(); return;
    case AppCommand::close:
        if (QWidget* page = host_.currentPage()) {
            // The tab goes only after the window has agreed to close. On false, because the user
            // kept it or a print is still running, the page stays in place.
            if (app.closeWindow(page))
                host_.removeTab(page);
        }
        return;
    case AppCommand::save:
        if (Document* d = focusedDocument())
            app.documents().startSave(*d);
        return;
    case AppCommand::saveAs:
        if (Document* d = focusedDocument())
            app.documents().startSaveAs(*d);
        return;
    case AppCommand::manageClasses:
        AssessmentListLibraryWindow::show(ManualAssessmentEntryKind::students, app.launchDelegate().projects().exportSettings());
        return;
    case AppCommand::manageTests:
        AssessmentListLibraryWindow::show(ManualAssessmentEntryKind::questions, app.launchDelegate().projects().exportSettings());
        return;

    case AppCommand::undo:
        if (Document* d = focusedDocument())
            d->undoStack().undo();
        return;
    case AppCommand::redo:
        if (Document* d = focusedDocument())
            d->undoStack().redo();
        return;
    case AppCommand::additiveGrading:
    case AppCommand::deductiveGrading:
        // The actions can be absent, and so can their setter, so both are tested before the call.
        // Two commands share this branch and differ only in the method they pass.
        if (ProjectMainWindow* w = focusedProject())
            if (auto actions = w->content()->gradingMethodActions(); actions && actions->set)
                actions->set(id == AppCommand::additiveGrading ? GradingMethod::additive : GradingMethod::deductive);
        return;
    case AppCommand::cut: invokeOnFocus("cut"); return;
    case AppCommand::copy: invokeOnFocus("copy"); return;
    case AppCommand::paste: invokeOnFocus("paste"); return;
    case AppCommand::selectAll: invokeOnFocus("selectAll"); return;
    case AppCommand::importExamPaper:
        ExamPaperLibraryWindow::show(app.launchDelegate().projects().exportSettings(), true);
        return;
    case AppCommand::resetWorkflow: {
        std::optional<WorkflowResetAction> focused;
        // Without a project in front an empty action is passed on, so the choice is left to the
        // reset commands.
        if (ProjectMainWindow* w = focusedProject())
            focused = w->content()->workflowResetAction();
        WorkflowResetCommands::choose(focused);
        return;
    }

    case AppCommand::toggleTabBar: host_.toggleTabBar(); return;
    case AppCommand::showAllTabs: host_.showTabOverview(); return;
    case AppCommand::stepAssignment:
    case AppCommand::stepLinking:
    case AppCommand::stepMarking:
    case AppCommand::stepAnalysis:
    // The step is dereferenced unchecked: the table must map each of these five commands to a
    // step.
    case AppCommand::stepDiscussion: WorkspaceStepMenuRouter::shared().select(*AppCommands::step(id)); return;
    case AppCommand::toggleFullScreen: host_.toggleFullScreen(); return;

    // This item only displays the account's status.
    case AppCommand::accountStatus: return;
    case AppCommand::signIn: signInFromMenu(); return;
    case AppCommand::signOut: app.account().signOut(); return;
    case AppCommand::manageAccount: openInBrowser(ZervikonAccount::managementURL()); return;
    case AppCommand::accountSettings:
        // Opens the same window as the settings command, but names the account pane, where that
        // command names none.
        ZervikonSettingsWindow::show(app.account(), app.launchDelegate().projects().exportSettings(),
                                     ZervikonSettingsWindow::Pane::account);
        return;

    // Acts on the host, so all its tabs are minimized together.
    case AppCommand::minimize: host_.showMinimized(); return;
    case AppCommand::zoom:
        if (host_.isMaximized())
            host_.showNormal();
        else
            host_.showMaximized();
        return;
    case AppCommand::backgroundTasks: app.backgroundTasks().togglePanel(); return;

    case AppCommand::help: app.showHelpWindow(); return;
    case AppCommand::feedback: openInBrowser(ProductSite::feedbackURL()); return;
    case AppCommand::licenses: ReleaseNotesWindow::show(WebsiteDocument::licenses); return;
    case AppCommand::privacy: ReleaseNotesWindow::show(WebsiteDocument::privacy); return;
    case AppCommand::releaseNotes: ReleaseNotesWindow::show(WebsiteDocument::releaseNotes); return;
    }
}

void AppMenus::tell(const QString& title, const QString& message)
{
    // The current page may be null when the host shows none; the alert then has no window to
    // belong to.
    app_.alerts().present(host_.currentPage(), WindowAlert{title, message, {WindowAlertButton{QStringLiteral("OK")}}}, {});
}

// When no browser starts, the alert gives the address in percent-encoded form, so it can be copied
// into an address bar as it stands.
void AppMenus::openInBrowser(const QUrl& url)
{
    if (ExternalBrowser::open(url))
        return;
    tell(QStringLiteral("Geen browser gevonden"),
         QStringLiteral("Zervikon kon geen webbrowser starten. Open dit adres zelf in een browser:\n%1")
             .arg(url.toString(QUrl::FullyEncoded)));
}

// A sign-in from the menu has no pane to show its outcome: a failure is told in an alert.
void AppMenus::signInFromMenu()
{
    ZervikonAccount& account = app_.account();
    const QPointer<AppMenus> self(this);
    // The account is the continuation's context, so Qt drops the callback if the account is
    // destroyed first, which keeps the captured reference valid. The menus can go earlier, with
    // their host, while the sign-in still runs; hence the guarded pointer.
    account.signInFromMenu().then(&account, [self, &account] {
        // No notice means there is nothing to tell, so no alert appears.
        if (!self || !account.notice())
            return;
        self->tell(QStringLiteral("Aanmelden bij Zervikon"), text(*account.notice(), account.noticeReason()));
    });
}

} // namespace zv
