#include "Zervikon/App/AppMenus.h"

#include "Platform/Document/DocumentController.h"
#include "Platform/Document/WindowTabHost.h"
#include "Zervikon/Account/ZervikonAccount.h"
#include "Zervikon/Account/ZervikonUpdater.h"
#include "Zervikon/App/AppController.h"
#include "Zervikon/App/ProjectWindow.h"
#include "Zervikon/App/ZervikonApplication.h"
#include "Zervikon/App/ZervikonLaunchDelegate.h"
#include "Zervikon/Chrome/Symbols.h"
#include "Zervikon/ExamPaper/ExamPaperLibraryWindow.h"
#include "Zervikon/Lists/AssessmentListLibraryWindow.h"
#include "Zervikon/MainWindow/ContentView.h"
#include "Zervikon/Session/BackgroundTasks.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "Zervikon/Session/ProjectSession.h"
#include "Zervikon/Session/WorkflowReset.h"
#include "Zervikon/Session/WorkspaceCommands.h"
#include "Zervikon/Settings/NativeWorkspaceViewMenu.h"
#include "Zervikon/Settings/ReleaseNotesWindow.h"
#include "Zervikon/Settings/WorkspaceStepMenuRouter.h"
#include "Zervikon/Settings/ZervikonAboutWindow.h"
#include "Zervikon/Settings/ZervikonSettingsWindow.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMenu>
#include <QMenuBar>
#include <QUndoStack>

namespace zv {

namespace {

bool hasSlot(QObject* o, const char* signature)
{
    return o && o->metaObject()->indexOfMethod(signature) >= 0;
}

void setState(QAction* a, const MenuItemState& s)
{
    a->setText(s.title);
    a->setEnabled(s.enabled);
    a->setToolTip(s.help);
    a->setStatusTip(s.help);
}

void setAvailability(QAction* a, bool enabled, const QString& reason)
{
    a->setEnabled(enabled);
    a->setToolTip(enabled ? QString() : reason);
    a->setStatusTip(enabled ? QString() : reason);
}

} // namespace

QString AppMenus::listsUnavailable()
{
    return QStringLiteral("De bibliotheek van klassen en toetsen is nog niet beschikbaar in deze versie.");
}
QString AppMenus::examPaperUnavailable()
{
    return QStringLiteral("De bibliotheek van examenpapier is nog niet beschikbaar in deze versie.");
}
QString AppMenus::accountManagementUnavailable() { return QStringLiteral("Accountbeheer is niet beschikbaar in deze versie."); }
QString AppMenus::webDocumentUnavailable() { return QStringLiteral("Dit document is nog niet beschikbaar in deze versie."); }

AppMenus* AppMenus::install(AppController& app, WindowTabHost& host)
{
    if (AppMenus* existing = of(host))
        return existing;
    return new AppMenus(app, host);
}

AppMenus* AppMenus::of(WindowTabHost& host) { return host.findChild<AppMenus*>(QString(), Qt::FindDirectChildrenOnly); }

AppMenus::AppMenus(AppController& app, WindowTabHost& host) : QObject(&host), app_(app), host_(host), bar_(host.menuBar())
{
    build();
    connect(&host_, &WindowTabHost::currentPageChanged, this, &AppMenus::followFocusedProject);
    connect(&host_, &WindowTabHost::pagesChanged, this, &AppMenus::followFocusedProject);
    connect(&host_, &WindowTabHost::becameActive, this, &AppMenus::refresh);
    connect(qApp, &QApplication::focusChanged, this, [this] { refresh(); });
    followFocusedProject();
}

QList<QMenu*> AppMenus::menus() const { return bar_->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly); }

QAction* AppMenus::add(QMenu* menu, const QString& name, const QString& title, const QKeySequence& key)
{
    QAction* a = menu->addAction(title);
    a->setObjectName(name);
    a->setMenuRole(QAction::NoRole);
    if (!key.isEmpty())
        a->setShortcut(key);
    actions_.insert(name, a);
    return a;
}

ProjectWindow* AppMenus::focusedProject() const { return AppController::projectWindow(host_.currentPage()); }

Document* AppMenus::focusedDocument() const
{
    ProjectWindow* w = focusedProject();
    return w ? &w->document() : nullptr;
}

void AppMenus::followFocusedProject()
{
    ProjectWindow* w = focusedProject();
    if (w != followed_) {
        if (followed_) {
            disconnect(followed_, nullptr, this, nullptr);
            disconnect(&followed_->document(), nullptr, this, nullptr);
            disconnect(&followed_->document().undoStack(), nullptr, this, nullptr);
        }
        followed_ = w;
        if (w) {
            connect(w, &ProjectWindow::focusedValuesChanged, this, &AppMenus::refresh);
            connect(&w->document(), &Document::editedChanged, this, &AppMenus::refresh);
            connect(&w->document().undoStack(), &QUndoStack::indexChanged, this, &AppMenus::refresh);
        }
    }
    refresh();
}

void AppMenus::build()
{
    AppController& app = app_;
    auto menu = [this](const QString& title) {
        QMenu* m = bar_->addMenu(title);
        m->setToolTipsVisible(true);
        connect(m, &QMenu::aboutToShow, this, &AppMenus::refresh);
        return m;
    };

    // The application's own menu.
    QMenu* appMenu = menu(QStringLiteral("Zervikon"));
    connect(add(appMenu, QStringLiteral("about"), QStringLiteral("Over Zervikon")), &QAction::triggered, this,
            [] { ZervikonAboutWindow::show(); });
    connect(add(appMenu, QStringLiteral("updates"), QStringLiteral("Zoek naar updates…")), &QAction::triggered, this,
            [&app] { app.updater().checkForUpdates(); });
    appMenu->addSeparator();
    connect(add(appMenu, QStringLiteral("settings"), QStringLiteral("Instellingen…"), QKeySequence(Qt::CTRL | Qt::Key_Comma)),
            &QAction::triggered, this, [&app] {
                ZervikonSettingsWindow::show(app.account(), app.launchDelegate().projects().exportSettings(), std::nullopt);
            });
    appMenu->addSeparator();
    connect(add(appMenu, QStringLiteral("quit"), QStringLiteral("Stop Zervikon"), QKeySequence(Qt::CTRL | Qt::Key_Q)),
            &QAction::triggered, this, [&app] { app.application().terminate(); });

    // File.
    QMenu* file = menu(QStringLiteral("Archief"));
    connect(add(file, QStringLiteral("new"), QStringLiteral("Nieuw"), QKeySequence(Qt::CTRL | Qt::Key_N)),
            &QAction::triggered, this, [] { DocumentController::shared().newDocument(); });
    connect(add(file, QStringLiteral("newTab"), ProjectTabCommands::title(), QKeySequence(Qt::CTRL | Qt::Key_T)),
            &QAction::triggered, this, [&app] { app.openProjectTab(); });
    connect(add(file, QStringLiteral("open"), QStringLiteral("Open…"), QKeySequence(Qt::CTRL | Qt::Key_O)),
            &QAction::triggered, this, [] { DocumentController::shared().openDocumentWithPanel(); });
    file->addSeparator();
    connect(add(file, QStringLiteral("close"), QStringLiteral("Sluit"), QKeySequence(Qt::CTRL | Qt::Key_W)),
            &QAction::triggered, this, [this, &app] {
                if (QWidget* page = host_.currentPage()) {
                    if (app.closeWindow(page))
                        host_.removeTab(page);
                }
            });
    connect(add(file, QStringLiteral("save"), QStringLiteral("Bewaar"), QKeySequence(Qt::CTRL | Qt::Key_S)),
            &QAction::triggered, this, [this] {
                if (Document* d = focusedDocument())
                    DocumentController::shared().saveDocument(*d);
            });
    connect(add(file, QStringLiteral("saveAs"), QStringLiteral("Bewaar als…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)),
            &QAction::triggered, this, [this] {
                if (Document* d = focusedDocument())
                    DocumentController::shared().saveDocumentAs(*d);
            });
    file->addSeparator();
    connect(add(file, QStringLiteral("classes"), QStringLiteral("Klassen beheren…")), &QAction::triggered, this, [&app] {
        AssessmentListLibraryWindow::show(ManualAssessmentEntryKind::students, app.launchDelegate().projects().exportSettings());
    });
    connect(add(file, QStringLiteral("tests"), QStringLiteral("Toetsen beheren…")), &QAction::triggered, this, [&app] {
        AssessmentListLibraryWindow::show(ManualAssessmentEntryKind::questions, app.launchDelegate().projects().exportSettings());
    });

    // Edit.
    QMenu* edit = menu(QStringLiteral("Wijzig"));
    editMenu_ = edit;
    connect(add(edit, QStringLiteral("undo"), QStringLiteral("Herstel"), QKeySequence(Qt::CTRL | Qt::Key_Z)),
            &QAction::triggered, this, [this] {
                if (Document* d = focusedDocument())
                    d->undoStack().undo();
            });
    connect(add(edit, QStringLiteral("redo"), QStringLiteral("Opnieuw"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)),
            &QAction::triggered, this, [this] {
                if (Document* d = focusedDocument())
                    d->undoStack().redo();
            });
    gradingSeparator_ = edit->addSeparator();
    connect(add(edit, QStringLiteral("additive"), GradingMethodCommands::additiveTitle(), QKeySequence(Qt::Key_Equal)),
            &QAction::triggered, this, [this] {
                if (ProjectWindow* w = focusedProject())
                    if (auto actions = w->content()->gradingMethodActions(); actions && actions->set)
                        actions->set(GradingMethod::additive);
            });
    connect(add(edit, QStringLiteral("deductive"), GradingMethodCommands::deductiveTitle(), QKeySequence(Qt::Key_Minus)),
            &QAction::triggered, this, [this] {
                if (ProjectWindow* w = focusedProject())
                    if (auto actions = w->content()->gradingMethodActions(); actions && actions->set)
                        actions->set(GradingMethod::deductive);
            });
    edit->addSeparator();
    const std::pair<const char*, std::pair<QString, QKeySequence>> pasteboard[] = {
        {"cut", {QStringLiteral("Knip"), QKeySequence::Cut}},
        {"copy", {QStringLiteral("Kopieer"), QKeySequence::Copy}},
        {"paste", {QStringLiteral("Plak"), QKeySequence::Paste}},
        {"selectAll", {QStringLiteral("Selecteer alles"), QKeySequence::SelectAll}},
    };
    for (const auto& [slot, item] : pasteboard) {
        const QByteArray method(slot);
        connect(add(edit, QString::fromLatin1(slot), item.first, item.second), &QAction::triggered, this, [method] {
            if (QWidget* focus = QApplication::focusWidget())
                QMetaObject::invokeMethod(focus, method.constData());
        });
    }
    edit->addSeparator();
    connect(add(edit, QStringLiteral("examPaper"), QStringLiteral("Importeer examenpapier…")), &QAction::triggered, this,
            [&app] { ExamPaperLibraryWindow::show(app.launchDelegate().projects().exportSettings(), true); });
    edit->addSeparator();
    connect(add(edit, QStringLiteral("reset"), WorkflowReset::resetMenuTitle(WorkStep::assignment)), &QAction::triggered,
            this, [this] {
                std::optional<WorkflowResetAction> focused;
                if (ProjectWindow* w = focusedProject())
                    focused = w->content()->workflowResetAction();
                WorkflowResetCommands::choose(focused);
            });

    // View.
    QMenu* view = menu(QStringLiteral("Weergave"));
    connect(add(view, QStringLiteral("tabBar"), NativeWorkspaceViewMenu::title(NativeWorkspaceViewMenu::tabBar)),
            &QAction::triggered, this, [this] { host_.toggleTabBar(); });
    connect(add(view, QStringLiteral("tabOverview"), NativeWorkspaceViewMenu::title(NativeWorkspaceViewMenu::tabOverview),
                QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backslash)),
            &QAction::triggered, this, [this] { host_.showTabOverview(); });
    view->addSeparator();
    for (const auto& item : WorkspaceStepCommands::stepItems()) {
        const WorkStep step = item.step;
        connect(add(view, QStringLiteral("step.") + rawValueString(step), item.title,
                    QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_0 + item.digit))),
                &QAction::triggered, this, [step] { WorkspaceStepMenuRouter::shared().select(step); });
    }
    view->addSeparator();
    connect(add(view, QStringLiteral("fullScreen"), NativeWorkspaceViewMenu::title(NativeWorkspaceViewMenu::fullScreen),
                QKeySequence::FullScreen),
            &QAction::triggered, this, [this] { host_.toggleFullScreen(); });

    // Account.
    accountMenu_ = menu(QStringLiteral("Account"));
    connect(accountMenu_, &QMenu::aboutToShow, this, &AppMenus::buildAccountMenu);
    buildAccountMenu();

    // Window.
    QMenu* window = menu(QStringLiteral("Venster"));
    connect(add(window, QStringLiteral("minimize"), QStringLiteral("Minimaliseer"), QKeySequence(Qt::CTRL | Qt::Key_M)),
            &QAction::triggered, this, [this] { host_.showMinimized(); });
    connect(add(window, QStringLiteral("zoom"), QStringLiteral("Zoom")), &QAction::triggered, this, [this] {
        if (host_.isMaximized())
            host_.showNormal();
        else
            host_.showMaximized();
    });
    window->addSeparator();
    connect(add(window, QStringLiteral("backgroundTasks"), QStringLiteral("Achtergrondtaken"), QKeySequence(Qt::CTRL | Qt::Key_9)),
            &QAction::triggered, this, [] { BackgroundTasks::shared().togglePanel(); });

    // Help.
    QMenu* help = menu(QStringLiteral("Help"));
    connect(add(help, QStringLiteral("help"), QStringLiteral("Zervikon Help")), &QAction::triggered, this,
            [&app] { app.showHelpWindow(); });
    add(help, QStringLiteral("feedback"), QStringLiteral("Feedback"));
    help->addSeparator();
    connect(add(help, QStringLiteral("licenses"), QStringLiteral("Licenties")), &QAction::triggered, this,
            [] { ReleaseNotesWindow::show(WebsiteDocument::licenses); });
    connect(add(help, QStringLiteral("privacy"), QStringLiteral("Privacybeleid")), &QAction::triggered, this,
            [] { ReleaseNotesWindow::show(WebsiteDocument::privacy); });
    connect(add(help, QStringLiteral("releaseNotes"), QStringLiteral("Releasenotities")), &QAction::triggered, this,
            [] { ReleaseNotesWindow::show(WebsiteDocument::releaseNotes); });
}

void AppMenus::buildAccountMenu()
{
    ZervikonAccount& account = app_.account();
    for (const QString& name : {QStringLiteral("accountStatus"), QStringLiteral("signIn"), QStringLiteral("signOut"),
                                QStringLiteral("accountManage"), QStringLiteral("accountSettings")})
        actions_.remove(name);
    accountMenu_->clear();

    QString status;
    if (auto email = account.accountEmail())
        status = QStringLiteral("Aangemeld (") + *email + QStringLiteral(")");
    else if (account.isSignedIn())
        status = QStringLiteral("Aangemeld");
    else if (account.isBusy())
        status = QStringLiteral("Account wordt gecontroleerd");
    else
        status = QStringLiteral("Niet aangemeld");
    add(accountMenu_, QStringLiteral("accountStatus"), status)->setEnabled(false);
    accountMenu_->addSeparator();
    QAction* session = nullptr;
    if (account.hasStoredSession()) {
        session = add(accountMenu_, QStringLiteral("signOut"), QStringLiteral("Uitloggen"));
        connect(session, &QAction::triggered, this, [&account] { account.signOut(); });
    } else if (account.isAvailable()) {
        session = add(accountMenu_, QStringLiteral("signIn"), QStringLiteral("Inloggen…"));
        connect(session, &QAction::triggered, this, [&account] { account.signInFromMenu(); });
    }
    if (session)
        setAvailability(session, !account.isBusy(), QStringLiteral("Er loopt al een accountactie."));
    QAction* manage = add(accountMenu_, QStringLiteral("accountManage"), QStringLiteral("Account beheren…"));
    manage->setIcon(Symbols::icon(QStringLiteral("person.crop.circle.badge.gearshape"), accountMenu_->palette().color(QPalette::WindowText)));
    const QUrl url = ZervikonAccount::managementURL();
    setAvailability(manage, url.isValid() && !url.isEmpty(), accountManagementUnavailable());
    connect(manage, &QAction::triggered, this, [url] { QDesktopServices::openUrl(url); });
    QAction* settings = add(accountMenu_, QStringLiteral("accountSettings"), QStringLiteral("Accountinstellingen…"));
    settings->setIcon(Symbols::icon(QStringLiteral("person.crop.circle"), accountMenu_->palette().color(QPalette::WindowText)));
    AppController& app = app_;
    connect(settings, &QAction::triggered, this, [&app] {
        ZervikonSettingsWindow::show(app.account(), app.launchDelegate().projects().exportSettings(),
                                     ZervikonSettingsWindow::Pane::account);
    });
}

void AppMenus::refresh()
{
    ProjectWindow* project = focusedProject();
    Document* document = focusedDocument();
    WindowSystem& windows = app_.windowSystem();

    // Zervikon.
    setAvailability(action(QStringLiteral("updates")), app_.updater().canCheckForUpdates(), app_.updater().updateHelp());

    // File.
    setState(action(QStringLiteral("newTab")),
             ProjectTabCommands::item(project && project->canOpenProjectTab(), windows.mainWindow() != nullptr));
    action(QStringLiteral("close"))->setEnabled(host_.currentPage() != nullptr);
    action(QStringLiteral("save"))->setEnabled(document != nullptr);
    action(QStringLiteral("saveAs"))->setEnabled(document != nullptr);
    setAvailability(action(QStringLiteral("classes")), false, listsUnavailable());
    setAvailability(action(QStringLiteral("tests")), false, listsUnavailable());

    // Edit.
    QAction* undo = action(QStringLiteral("undo"));
    QAction* redo = action(QStringLiteral("redo"));
    if (document) {
        QUndoStack& stack = document->undoStack();
        undo->setEnabled(stack.canUndo());
        undo->setText(stack.undoText().isEmpty() ? QStringLiteral("Herstel") : QStringLiteral("Herstel ") + stack.undoText());
        redo->setEnabled(stack.canRedo());
        redo->setText(stack.redoText().isEmpty() ? QStringLiteral("Opnieuw") : QStringLiteral("Opnieuw ") + stack.redoText());
    } else {
        undo->setEnabled(false);
        undo->setText(QStringLiteral("Herstel"));
        redo->setEnabled(false);
        redo->setText(QStringLiteral("Opnieuw"));
    }
    const auto grading = project ? project->content()->gradingMethodActions() : std::nullopt;
    gradingSeparator_->setVisible(grading.has_value());
    for (const QString& name : {QStringLiteral("additive"), QStringLiteral("deductive")}) {
        action(name)->setVisible(grading.has_value());
        action(name)->setEnabled(grading && grading->isEnabled);
    }
    QWidget* focus = QApplication::focusWidget();
    action(QStringLiteral("cut"))->setEnabled(hasSlot(focus, "cut()"));
    action(QStringLiteral("copy"))->setEnabled(hasSlot(focus, "copy()"));
    action(QStringLiteral("paste"))->setEnabled(hasSlot(focus, "paste()"));
    action(QStringLiteral("selectAll"))->setEnabled(hasSlot(focus, "selectAll()"));
    setAvailability(action(QStringLiteral("examPaper")), false, examPaperUnavailable());
    std::optional<WorkflowResetAction> reset;
    if (project)
        reset = project->content()->workflowResetAction();
    setState(action(QStringLiteral("reset")), WorkflowResetCommands::item(reset));

    // Help.
    for (const QString& name : {QStringLiteral("feedback"), QStringLiteral("licenses"), QStringLiteral("privacy"),
                                QStringLiteral("releaseNotes")})
        setAvailability(action(name), false, webDocumentUnavailable());
}

} // namespace zv
