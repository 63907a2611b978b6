/*
 * Holds the app's menu commands as one fixed table and works out how each command looks at a given
 * moment. The table is built on first use and carries what does not change: name, default title,
 * shortcut, menu and section. Lookups by id, name or menu all read that table, and the lookup by
 * id goes by position, so row order is part of the contract. The current title, visibility and
 * enabled flag come from a separate function that starts from the table's title and adjusts it
 * from the inputs passed in; it keeps nothing between calls.
 */
#include "Zervikon/Session/AppCommands.h"

#include "Zervikon/Grading/GradingMethodCommands.h"
#include "Zervikon/Session/WorkspaceCommands.h"
#include "Zervikon/Session/NativeWorkspaceViewMenu.h"

namespace zv {

namespace AppCommands {

namespace {

using Menu = AppMenu;
using C = AppCommand;

// Runs once, through table(). Titles fetched from other helpers here are therefore frozen at that
// moment; a title that has to follow the app's state is replaced in state().
QList<AppCommandInfo> makeTable()
{
    // The name is read as Latin-1, so keep it to plain ASCII; byName() compares against it
    // exactly.
    const auto row = [](AppCommand id, const char* name, QString title, QKeySequence shortcut, AppMenu menu, int section,
                        QString symbol = {}) {
        return AppCommandInfo{id, QString::fromLatin1(name), std::move(title), std::move(shortcut), menu, section,
                              std::move(symbol)};
    };
    // A row's position must equal the integer value of its AppCommand, because info() indexes with
    // it. checkForUpdates stands second here, so its value has to be 1. Insert, move or remove a
    // row only together with the enumerator, or every later command gets another command's title
    // and shortcut. Within one menu the section numbers never go down, which keeps the groups
    // together when commands() copies the rows in order.
    QList<AppCommandInfo> t{
        row(C::about, "about", QStringLiteral("Over Zervikon"), {}, Menu::application, 0),
        row(C::checkForUpdates, "updates", QStringLiteral("Zoek naar updates…"), {}, Menu::application, 0),
        row(C::settings, "settings", QStringLiteral("Instellingen…"), QKeySequence(Qt::CTRL | Qt::Key_Comma), Menu::application, 1),
        row(C::quit, "quit", QStringLiteral("Stop Zervikon"), QKeySequence(Qt::CTRL | Qt::Key_Q), Menu::application, 2),

        row(C::newProject, "new", QStringLiteral("Nieuw"), QKeySequence(Qt::CTRL | Qt::Key_N), Menu::file, 0),
        row(C::newTab, "newTab", ProjectTabCommands::title(), QKeySequence(Qt::CTRL | Qt::Key_T), Menu::file, 0),
        row(C::open, "open", QStringLiteral("Open…"), QKeySequence(Qt::CTRL | Qt::Key_O), Menu::file, 0),
        row(C::close, "close", QStringLiteral("Sluit"), QKeySequence(Qt::CTRL | Qt::Key_W), Menu::file, 1),
        row(C::save, "save", QStringLiteral("Bewaar"), QKeySequence(Qt::CTRL | Qt::Key_S), Menu::file, 1),
        row(C::saveAs, "saveAs", QStringLiteral("Bewaar als…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), Menu::file, 1),
        row(C::manageClasses, "classes", QStringLiteral("Klassen beheren…"), {}, Menu::file, 2),
        row(C::manageTests, "tests", QStringLiteral("Toetsen beheren…"), {}, Menu::file, 2),

        row(C::undo, "undo", QStringLiteral("Herstel"), QKeySequence(Qt::CTRL | Qt::Key_Z), Menu::edit, 0),
        row(C::redo, "redo", QStringLiteral("Opnieuw"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), Menu::edit, 0),
        row(C::additiveGrading, "additive", GradingMethodCommands::additiveTitle(), QKeySequence(Qt::Key_Equal), Menu::edit, 1),
        row(C::deductiveGrading, "deductive", GradingMethodCommands::deductiveTitle(), QKeySequence(Qt::Key_Minus), Menu::edit, 1),
        row(C::cut, "cut", QStringLiteral("Knip"), QKeySequence(QKeySequence::Cut), Menu::edit, 2),
        row(C::copy, "copy", QStringLiteral("Kopieer"), QKeySequence(QKeySequence::Copy), Menu::edit, 2),
        row(C::paste, "paste", QStringLiteral("Plak"), QKeySequence(QKeySequence::Paste), Menu::edit, 2),
        row(C::selectAll, "selectAll", QStringLiteral("Selecteer alles"), QKeySequence(QKeySequence::SelectAll), Menu::edit, 2),
        row(C::importExamPaper, "examPaper", QStringLiteral("Importeer examenpapier…"), {}, Menu::edit, 3),
        row(C::resetWorkflow, "reset", WorkflowReset::resetMenuTitle(WorkStep::assignment), {}, Menu::edit, 4),

        row(C::toggleTabBar, "tabBar", NativeWorkspaceViewMenu::title(NativeWorkspaceViewMenu::tabBar), {}, Menu::view, 0),
        row(C::showAllTabs, "tabOverview", NativeWorkspaceViewMenu::title(NativeWorkspaceViewMenu::tabOverview),
            QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backslash), Menu::view, 0),
    };
    // Indexed by the integer value of WorkStep, so the order must follow that enum from 0 up; a
    // step without an entry here would read past the end of the array.
    const AppCommand steps[] = {C::stepAssignment, C::stepLinking, C::stepMarking, C::stepAnalysis, C::stepDiscussion};
    // The step rows follow the 24 rows above. With one item for each of the five steps, in order,
    // they take positions 24 to 28 and full screen lands on 29.
    for (const auto& item : WorkspaceStepCommands::stepItems()) {
        const AppCommand id = steps[int(item.step)];
        // Qt's digit keys have consecutive codes, so digit 3 gives Key_0 + 3 = Key_3 and the
        // shortcut Ctrl+3. This holds for 0 to 9 only, and Ctrl+9 is already taken by the
        // background tasks.
        t.append(AppCommandInfo{id, QStringLiteral("step.") + rawValueString(item.step), item.title,
                                QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_0 + item.digit)), Menu::view, 1, {}});
    }
    t << row(C::toggleFullScreen, "fullScreen", NativeWorkspaceViewMenu::title(NativeWorkspaceViewMenu::fullScreen),
             QKeySequence(Qt::Key_F11), Menu::view, 2)

      << row(C::accountStatus, "accountStatus", QStringLiteral("Niet aangemeld"), {}, Menu::account, 0)
      << row(C::signIn, "signIn", QStringLiteral("Inloggen…"), {}, Menu::account, 1)
      << row(C::signOut, "signOut", QStringLiteral("Uitloggen"), {}, Menu::account, 1)
      << row(C::manageAccount, "accountManage", QStringLiteral("Account beheren…"), {}, Menu::account, 1,
             QStringLiteral("person.crop.circle.badge.gearshape"))
      << row(C::accountSettings, "accountSettings", QStringLiteral("Accountinstellingen…"), {}, Menu::account, 1,
             QStringLiteral("person.crop.circle"))

      << row(C::minimize, "minimize", QStringLiteral("Minimaliseer"), QKeySequence(Qt::CTRL | Qt::Key_M), Menu::window, 0)
      << row(C::zoom, "zoom", QStringLiteral("Zoom"), {}, Menu::window, 0)
      << row(C::backgroundTasks, "backgroundTasks", QStringLiteral("Achtergrondtaken"), QKeySequence(Qt::CTRL | Qt::Key_9),
             Menu::window, 1)

      << row(C::help, "help", QStringLiteral("Zervikon Help"), {}, Menu::help, 0)
      << row(C::feedback, "feedback", QStringLiteral("Feedback"), {}, Menu::help, 0)
      << row(C::licenses, "licenses", QStringLiteral("Licenties"), {}, Menu::help, 1)
      << row(C::privacy, "privacy", QStringLiteral("Privacybeleid"), {}, Menu::help, 1)
      << row(C::releaseNotes, "releaseNotes", QStringLiteral("Releasenotities"), {}, Menu::help, 1);
    return t;
}

// Enabled, or disabled for `reason`.
AppCommandState available(AppCommandState s, bool enabled, const QString& reason)
{
    // The reason survives only for a disabled command, so callers can pass it unconditionally. An
    // empty reason means disabled without an explanation.
    s.enabled = enabled;
    s.reason = enabled ? QString() : reason;
    return s;
}

// With the title "Herstel", the text "typen" gives "Herstel typen"; an empty text gives "Herstel"
// without a trailing space.
QString prefixed(const QString& title, const QString& text) { return text.isEmpty() ? title : title + QLatin1Char(' ') + text; }

} // namespace

QString accountManagementUnavailable() { return QStringLiteral("Accountbeheer is niet beschikbaar in deze versie."); }
QString accountBusyReason() { return QStringLiteral("Er loopt al een accountactie."); }

QString menuTitle(AppMenu menu)
{
    switch (menu) {
    case AppMenu::application: return QStringLiteral("Zervikon");
    case AppMenu::file: return QStringLiteral("Archief");
    case AppMenu::edit: return QStringLiteral("Wijzig");
    case AppMenu::view: return QStringLiteral("Weergave");
    case AppMenu::account: return QStringLiteral("Account");
    case AppMenu::window: return QStringLiteral("Venster");
    case AppMenu::help: return QStringLiteral("Help");
    }
    // Reached only for a value that is none of the enumerators above.
    return {};
}

// A list of its own, not derived from the table: a new menu has to be added here and in
// menuTitle() as well as to its rows.
QList<AppMenu> menus()
{
    return {AppMenu::application, AppMenu::file, AppMenu::edit, AppMenu::view, AppMenu::account, AppMenu::window, AppMenu::help};
}

const QList<AppCommandInfo>& table()
{
    // Built at the first call rather than at program start, and initialised once even if several
    // threads call at the same time. The returned reference stays valid until the program's static
    // objects are destroyed.
    static const QList<AppCommandInfo> t = makeTable();
    return t;
}

// Constant-time access that relies on the row order in makeTable(); the id is not compared with
// the row found.
const AppCommandInfo& info(AppCommand id) { return table()[int(id)]; }

std::optional<AppCommand> byName(const QString& name)
{
    // A case-sensitive scan in which the first match wins, so names must be unique. The step
    // commands are found under their "step." names.
    for (const AppCommandInfo& c : table())
        if (c.name == name)
            return c.id;
    return std::nullopt;
}

QList<AppCommandInfo> commands(AppMenu menu)
{
    QList<AppCommandInfo> out;
    // Keeps table order, so a caller can start a new group wherever the section number changes.
    for (const AppCommandInfo& c : table())
        if (c.menu == menu)
            out.append(c);
    return out;
}

// The reverse of the steps array in makeTable(); a new step needs an entry in both.
std::optional<WorkStep> step(AppCommand id)
{
    switch (id) {
    case C::stepAssignment: return WorkStep::assignment;
    case C::stepLinking: return WorkStep::linking;
    case C::stepMarking: return WorkStep::marking;
    case C::stepAnalysis: return WorkStep::analysis;
    case C::stepDiscussion: return WorkStep::discussion;
    default: return std::nullopt;
    }
}

// Pure function of its arguments: call it again whenever an input changes. A case that returns
// early leaves the remaining fields at the defaults of AppCommandState.
AppCommandState state(AppCommand id, const AppCommandInputs& in)
{
    AppCommandState s;
    s.title = info(id).title;
    switch (id) {
    case C::about:
    case C::settings:
    case C::quit:
    case C::newProject:
    case C::open:
    case C::accountSettings:
    case C::minimize:
    case C::zoom:
    case C::backgroundTasks:
    case C::help:
    case C::feedback:
    case C::licenses:
    case C::privacy:
    case C::releaseNotes:
    case C::manageClasses:
    case C::manageTests:
    case C::importExamPaper:
        return s;
    case C::checkForUpdates: return available(s, in.canCheckForUpdates, in.updateHelp);

    case C::newTab: {
        const MenuItemState item = ProjectTabCommands::item(in.canOpenProjectTab, in.hasMainWindow);
        s.title = item.title;
        return available(s, item.enabled, item.help);
    }
    case C::close: return available(s, in.hasCurrentPage, {});
    case C::save:
    case C::saveAs: return available(s, in.hasFocusedDocument, {});

    case C::undo:
        // The undo text counts only while a document has focus; otherwise the bare table title
        // stays. With a focused document but nothing to undo, the text is still added and the
        // command is disabled.
        s.title = in.hasFocusedDocument ? prefixed(s.title, in.undoText) : s.title;
        return available(s, in.hasFocusedDocument && in.canUndo, {});
    case C::redo:
        s.title = in.hasFocusedDocument ? prefixed(s.title, in.redoText) : s.title;
        return available(s, in.hasFocusedDocument && in.canRedo, {});
    case C::additiveGrading:
    case C::deductiveGrading:
        // Three outcomes from one optional: no value hides the command, false shows it disabled,
        // true shows it enabled.
        s.visible = in.gradingMethodEnabled.has_value();
        return available(s, in.gradingMethodEnabled.value_or(false), {});
    case C::cut: return available(s, in.focusCanCut, {});
    case C::copy: return available(s, in.focusCanCopy, {});
    case C::paste: return available(s, in.focusCanPaste, {});
    case C::selectAll: return available(s, in.focusCanSelectAll, {});
    case C::resetWorkflow: {
        const MenuItemState item = WorkflowResetCommands::item(in.workflowReset);
        // Replaces the table's title, which was made for the assignment step only.
        s.title = item.title;
        return available(s, item.enabled, item.help);
    }

    case C::toggleTabBar:
        // Only the title follows the state; the command itself is not disabled in either position.
        s.title = NativeWorkspaceViewMenu::currentTitle(NativeWorkspaceViewMenu::tabBar, in.tabBarVisible);
        return s;
    case C::showAllTabs:
        s.title = NativeWorkspaceViewMenu::currentTitle(NativeWorkspaceViewMenu::tabOverview, in.tabOverviewVisible);
        return s;
    case C::toggleFullScreen:
        s.title = NativeWorkspaceViewMenu::currentTitle(NativeWorkspaceViewMenu::fullScreen, in.isFullScreen);
        return s;
    case C::stepAssignment:
    case C::stepLinking:
    case C::stepMarking:
    case C::stepAnalysis:
    case C::stepDiscussion: return available(s, in.hasActiveStepWindow, {});

    case C::accountStatus:
        // The first match wins: a known address is shown even while an account action runs, and
        // the busy text appears only when not signed in. With none of the three, the table's "Niet
        // aangemeld" remains. The row is purely informative and is disabled in every case.
        if (in.accountEmail)
            s.title = QStringLiteral("Aangemeld (") + *in.accountEmail + QStringLiteral(")");
        else if (in.isSignedIn)
            s.title = QStringLiteral("Aangemeld");
        else if (in.accountBusy)
            s.title = QStringLiteral("Account wordt gecontroleerd");
        return available(s, false, {});
    case C::signIn:
        // Depends on the stored session, not on isSignedIn, as does signing out below. The two are
        // thus never visible together, but both are hidden when there is no stored session and
        // accounts are unavailable.
        s.visible = !in.hasStoredSession && in.accountAvailable;
        return available(s, !in.accountBusy, accountBusyReason());
    case C::signOut:
        s.visible = in.hasStoredSession;
        return available(s, !in.accountBusy, accountBusyReason());
    // Stays visible without a management URL, disabled with the reason, unlike the sign-in and
    // sign-out commands, which disappear when they do not apply.
    case C::manageAccount: return available(s, in.hasAccountManagementURL, accountManagementUnavailable());
    }
    return s;
}

} // namespace AppCommands
} // namespace zv
