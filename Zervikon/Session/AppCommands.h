#pragma once
// The menu bar's commands as one table: each command's id, title, shortcut and place in its menu,
// and one pure function from what the app and the focused window offer to what the command's item
// shows (title, visibility, enabled flag and the reason of a disabled item). The menu bar renders
// the table and runs a command's handler by its id.
#include "Zervikon/Session/WorkflowReset.h"

#include <QKeySequence>
#include <QList>
#include <QString>
#include <optional>

namespace zv {

// The menus, in menu-bar order.
enum class AppMenu { application, file, edit, view, account, window, help };

// Every command, in menu-bar order.
enum class AppCommand {
    // Zervikon
    about,
    checkForUpdates,
    settings,
    quit,
    // Archief
    newProject,
    newTab,
    open,
    close,
    save,
    saveAs,
    manageClasses,
    manageTests,
    // Wijzig
    undo,
    redo,
    additiveGrading,
    deductiveGrading,
    cut,
    copy,
    paste,
    selectAll,
    importExamPaper,
    resetWorkflow,
    // Weergave
    toggleTabBar,
    showAllTabs,
    stepAssignment,
    stepLinking,
    stepMarking,
    stepAnalysis,
    stepDiscussion,
    toggleFullScreen,
    // Account
    accountStatus,
    signIn,
    signOut,
    manageAccount,
    accountSettings,
    // Venster
    minimize,
    zoom,
    backgroundTasks,
    // Help
    help,
    feedback,
    licenses,
    privacy,
    releaseNotes,
};

// One row of the table.
struct AppCommandInfo {
    AppCommand id;
    QString name;          // the stable name of the command's action ("newTab", "step.marking")
    QString title;         // the title when the state gives no other
    QKeySequence shortcut; // empty: none
    AppMenu menu;
    int section = 0;       // a separator stands before every section of a menu but the first
    QString symbol;        // the item's icon among the app's symbols; empty: none
    bool checkable = false;
};

// What the commands read of the app, the window tab host and its focused window, as plain values.
struct AppCommandInputs {
    // The update controller.
    bool canCheckForUpdates = false;
    QString updateHelp;
    // The host shows a page; that page is a project window with a document.
    bool hasCurrentPage = false;
    bool hasFocusedDocument = false;
    // "Nieuw tabblad": the focused window's value, and whether the app has a main window.
    bool canOpenProjectTab = false;
    bool hasMainWindow = false;
    // The focused document's undo stack.
    bool canUndo = false;
    bool canRedo = false;
    QString undoText;
    QString redoText;
    // The focused window's grading-method actions: none hides the items, else whether they act.
    std::optional<bool> gradingMethodEnabled;
    // The focused window's reset action; none without a focused project window.
    std::optional<WorkflowResetAction> workflowReset;
    // The step commands have a project window to go to (the step router's active window).
    bool hasActiveStepWindow = true;
    // The window commands' titles follow the state of the window tab host.
    bool tabBarVisible = false;
    bool tabOverviewVisible = false;
    bool isFullScreen = false;
    // The focused widget answers these edit commands.
    bool focusCanCut = false;
    bool focusCanCopy = false;
    bool focusCanPaste = false;
    bool focusCanSelectAll = false;
    // The account.
    std::optional<QString> accountEmail;
    bool isSignedIn = false;
    bool accountBusy = false;
    bool hasStoredSession = false;
    bool accountAvailable = false;
    bool hasAccountManagementURL = false;
};

// What one command's item shows.
struct AppCommandState {
    QString title;
    bool visible = true;
    bool enabled = true;
    // Why a disabled command cannot run, shown as its tooltip; empty for an enabled one.
    QString reason;
    bool checked = false;
    friend bool operator==(const AppCommandState&, const AppCommandState&) = default;
};

namespace AppCommands {

QString menuTitle(AppMenu menu);
QList<AppMenu> menus();

// Every command once, in menu-bar order: menu by menu, section by section; table()[int(id)] is
// the row of `id`.
const QList<AppCommandInfo>& table();
const AppCommandInfo& info(AppCommand id);
std::optional<AppCommand> byName(const QString& name);
// The rows of one menu, in order.
QList<AppCommandInfo> commands(AppMenu menu);

AppCommandState state(AppCommand id, const AppCommandInputs& inputs);

// The work step a step command selects; none for other commands.
std::optional<WorkStep> step(AppCommand id);

// Reasons of commands whose part of the app is not built yet.
QString accountManagementUnavailable();
QString accountBusyReason();

} // namespace AppCommands
} // namespace zv
