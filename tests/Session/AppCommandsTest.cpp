/*
 * Checks the application's command table and the rules that turn a set of inputs into a command's
 * title, visibility, enabled flag and disabled reason. The first test walks the table itself; the
 * others fill in AppCommandInputs values by hand and pass them with a command id to
 * AppCommands::state, so they open no window, document or account. Expected titles are literal
 * Dutch, except where the view menu test compares them with what NativeWorkspaceViewMenu returns.
 * The tests share no state, so they can run in any order.
 */
#include "Zervikon/Session/AppCommands.h"
#include "Zervikon/Session/NativeWorkspaceViewMenu.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace zv;

TEST(AppCommandTable, EveryCommandOnceInMenuOrderWithATitleANameAndItsOwnShortcut)
{
    const QList<AppCommandInfo>& table = AppCommands::table();
    // releaseNotes has to stay the last enumerator, because this count is derived from it. A
    // command placed before it raises the expected size along with the table, while one placed
    // after it makes a complete table one row too long. ASSERT ends the test here, since the casts
    // from index to AppCommand below depend on the count.
    ASSERT_EQ(table.size(), int(AppCommand::releaseNotes) + 1);
    QSet<QString> names;
    QList<QKeySequence> shortcuts;
    for (int i = 0; i < table.size(); ++i) {
        const AppCommandInfo& c = table[i];
        // Row number and enum value must agree, so a new command needs the same position in the
        // enum as in the table.
        EXPECT_EQ(c.id, AppCommand(i)) << i;
        EXPECT_FALSE(c.title.isEmpty()) << c.name.toStdString();
        EXPECT_FALSE(c.name.isEmpty()) << i;
        EXPECT_FALSE(names.contains(c.name)) << c.name.toStdString();
        names.insert(c.name);
        // The lookup leads from a name back to one id, which is why a duplicate name above would
        // leave one of its two rows unreachable.
        EXPECT_EQ(AppCommands::byName(c.name), c.id);
        // An empty shortcut means that the command has none, so it may occur in several rows and
        // stays out of the duplicate check.
        if (!c.shortcut.isEmpty()) {
            EXPECT_FALSE(shortcuts.contains(c.shortcut)) << c.name.toStdString() << " "
                                                         << c.shortcut.toString().toStdString();
            shortcuts.append(c.shortcut);
        }
        if (i > 0) {
            const AppCommandInfo& before = table[i - 1];
            // Rows are sorted by menu and then by section, and section numbers may start again in
            // the next menu. After a row in section 3, a row in a later menu with section 0 passes
            // on the first half, but section 2 in the same menu fails both halves.
            EXPECT_TRUE(c.menu > before.menu || (c.menu == before.menu && c.section >= before.section)) << c.name.toStdString();
        }
    }
    // An unknown name gives an empty result instead of some default command.
    EXPECT_FALSE(AppCommands::byName("nothing"));
    for (const AppMenu menu : AppCommands::menus())
        EXPECT_FALSE(AppCommands::commands(menu).isEmpty()) << AppCommands::menuTitle(menu).toStdString();
    // Step commands map to a workflow step; save has none and gives an empty result, so callers
    // must test before using the value.
    EXPECT_EQ(AppCommands::step(AppCommand::stepAnalysis), WorkStep::analysis);
    EXPECT_FALSE(AppCommands::step(AppCommand::save));
}

TEST(AppCommandTable, EnabledAndReasonFollowTheState)
{
    const AppCommandInputs nothing;

    AppCommandInputs otherWindow; // the main window is not a project window
    otherWindow.hasMainWindow = true;
    otherWindow.hasCurrentPage = true;

    AppCommandInputs project;
    project.hasMainWindow = project.hasCurrentPage = project.hasFocusedDocument = project.canOpenProjectTab = true;
    project.canUndo = true;
    project.undoText = "Zervikon resetten";
    // A reset that is not enabled and brings no reason of its own. The expected row then has the
    // general text about missing progress, with a title that follows the marking step; without any
    // workflowReset the title is the one for assignments.
    project.workflowReset = WorkflowResetAction{WorkStep::marking, false, std::nullopt, {}};
    // Variants are copies with one thing changed, so a difference in the expected rows can be
    // traced to that one field.
    AppCommandInputs progress = project;
    progress.workflowReset->isEnabled = true;
    AppCommandInputs refused = project;
    refused.workflowReset->disabledReason = QString("Eerst koppelen.");

    // This flag has three states: left unset, as in the empty inputs, the grading command is
    // hidden; false shows it disabled; true shows it enabled.
    AppCommandInputs grading = project;
    grading.gradingMethodEnabled = false;
    AppCommandInputs gradingOn = project;
    gradingOn.gradingMethodEnabled = true;
    AppCommandInputs copyOnly;
    copyOnly.focusCanCopy = true;
    AppCommandInputs updates;
    updates.updateHelp = "Updatecontrole is niet beschikbaar in deze versie.";
    // The help text is still set in this copy, yet the expected reason is empty: being able to
    // check for updates wins over the text.
    AppCommandInputs canUpdate = updates;
    canUpdate.canCheckForUpdates = true;

    AppCommandInputs signedOut;
    signedOut.accountAvailable = true;
    signedOut.hasAccountManagementURL = true;
    AppCommandInputs checking = signedOut;
    checking.accountBusy = true;
    AppCommandInputs signedIn = signedOut;
    signedIn.hasStoredSession = signedIn.isSignedIn = true;
    signedIn.accountEmail = QString("j.devries@school.nl");
    AppCommandInputs signedInNoMail = signedIn;
    // Without an address the status title must drop the parentheses too, not show an empty pair.
    signedInNoMail.accountEmail.reset();

    const QString none;
    // Expected values stand in the order title, visible, enabled, reason. Visible and enabled are
    // independent: signing in with no account available is hidden but still counts as enabled. The
    // inputs are held by reference to the locals above, which outlive this array.
    const struct {
        const char* state;
        const AppCommandInputs& inputs;
        AppCommand id;
        AppCommandState expected;
    } cases[] = {
        {"nothing", nothing, AppCommand::about, {"Over Zervikon", true, true, none}},
        {"nothing", nothing, AppCommand::newTab, {"Nieuw tabblad", true, true, none}},
        {"nothing", nothing, AppCommand::close, {"Sluit", true, false, none}},
        {"nothing", nothing, AppCommand::saveAs, {"Bewaar als…", true, false, none}},
        {"nothing", nothing, AppCommand::undo, {"Herstel", true, false, none}},
        {"nothing", nothing, AppCommand::additiveGrading, {"Additief zervikon", false, false, none}},
        {"nothing", nothing, AppCommand::cut, {"Knip", true, false, none}},
        {"nothing", nothing, AppCommand::manageClasses, {"Klassen beheren…", true, true, none}},
        {"nothing", nothing, AppCommand::manageTests, {"Toetsen beheren…", true, true, none}},
        {"nothing", nothing, AppCommand::importExamPaper, {"Importeer examenpapier…", true, true, none}},
        {"nothing", nothing, AppCommand::resetWorkflow,
         {"Toewijzingen resetten…", true, false, "Open een project om de voortgang te resetten."}},
        {"nothing", nothing, AppCommand::stepMarking, {"Zervikon", true, true, none}},
        {"nothing", nothing, AppCommand::accountStatus, {"Niet aangemeld", true, false, none}},
        {"nothing", nothing, AppCommand::signIn, {"Inloggen…", false, true, none}},
        {"nothing", nothing, AppCommand::signOut, {"Uitloggen", false, true, none}},
        {"nothing", nothing, AppCommand::manageAccount,
         {"Account beheren…", true, false, AppCommands::accountManagementUnavailable()}},
        {"nothing", nothing, AppCommand::feedback, {"Feedback", true, true, none}},
        {"nothing", nothing, AppCommand::licenses, {"Licenties", true, true, none}},
        {"nothing", nothing, AppCommand::privacy, {"Privacybeleid", true, true, none}},
        {"nothing", nothing, AppCommand::releaseNotes, {"Releasenotities", true, true, none}},
        {"nothing", nothing, AppCommand::backgroundTasks, {"Achtergrondtaken", true, true, none}},
        {"other window", otherWindow, AppCommand::newTab,
         {"Nieuw tabblad", true, false, "Activeer een projectvenster om een nieuw tabblad te openen."}},
        {"other window", otherWindow, AppCommand::close, {"Sluit", true, true, none}},
        {"other window", otherWindow, AppCommand::save, {"Bewaar", true, false, none}},
        {"project", project, AppCommand::newTab, {"Nieuw tabblad", true, true, none}},
        {"project", project, AppCommand::save, {"Bewaar", true, true, none}},
        {"project", project, AppCommand::undo, {"Herstel Zervikon resetten", true, true, none}},
        {"project", project, AppCommand::redo, {"Opnieuw", true, false, none}},
        {"project", project, AppCommand::resetWorkflow,
         {"Zervikon resetten…", true, false, "Er is nog geen voortgang om te resetten."}},
        {"progress", progress, AppCommand::resetWorkflow, {"Zervikon resetten…", true, true, none}},
        {"refused", refused, AppCommand::resetWorkflow, {"Zervikon resetten…", true, false, "Eerst koppelen."}},
        {"grading", grading, AppCommand::deductiveGrading, {"Deductief zervikon", true, false, none}},
        {"grading on", gradingOn, AppCommand::additiveGrading, {"Additief zervikon", true, true, none}},
        {"copy only", copyOnly, AppCommand::copy, {"Kopieer", true, true, none}},
        {"copy only", copyOnly, AppCommand::paste, {"Plak", true, false, none}},
        {"updates", updates, AppCommand::checkForUpdates,
         {"Zoek naar updates…", true, false, "Updatecontrole is niet beschikbaar in deze versie."}},
        {"can update", canUpdate, AppCommand::checkForUpdates, {"Zoek naar updates…", true, true, none}},
        {"signed out", signedOut, AppCommand::signIn, {"Inloggen…", true, true, none}},
        {"signed out", signedOut, AppCommand::manageAccount, {"Account beheren…", true, true, none}},
        {"checking", checking, AppCommand::accountStatus, {"Account wordt gecontroleerd", true, false, none}},
        {"checking", checking, AppCommand::signIn, {"Inloggen…", true, false, AppCommands::accountBusyReason()}},
        {"signed in", signedIn, AppCommand::accountStatus, {"Aangemeld (j.devries@school.nl)", true, false, none}},
        {"signed in", signedIn, AppCommand::signIn, {"Inloggen…", false, true, none}},
        {"signed in", signedIn, AppCommand::signOut, {"Uitloggen", true, true, none}},
        {"signed in without address", signedInNoMail, AppCommand::accountStatus, {"Aangemeld", true, false, none}},
    };
    for (const auto& c : cases) {
        const AppCommandState s = AppCommands::state(c.id, c.inputs);
        // Many rows share one loop, so each failure message names both the inputs and the command.
        const std::string what = std::string(c.state) + ": " + AppCommands::info(c.id).name.toStdString();
        EXPECT_EQ(s.title, c.expected.title) << what;
        EXPECT_EQ(s.visible, c.expected.visible) << what;
        EXPECT_EQ(s.enabled, c.expected.enabled) << what;
        EXPECT_EQ(s.reason, c.expected.reason) << what;
    }

    // An enabled command never carries a reason.
    const AppCommandInputs* const states[] = {&nothing, &otherWindow, &project, &progress, &signedIn, &checking};
    // This sweep covers commands that have no row of their own above, in six of the input sets.
    for (const AppCommandInputs* inputs : states)
        for (const AppCommandInfo& c : AppCommands::table()) {
            const AppCommandState s = AppCommands::state(c.id, *inputs);
            // The rule runs one way: a disabled command may have an empty reason, as close does
            // when there is no window.
            if (s.enabled) {
                EXPECT_TRUE(s.reason.isEmpty()) << c.name.toStdString();
            }
        }
}

TEST(AppCommands, ViewMenuFollowsTheStepWindowTheTabBarAndFullScreen)
{
    using M = NativeWorkspaceViewMenu;
    AppCommandInputs noStepWindow;
    noStepWindow.hasActiveStepWindow = false;
    for (const AppCommand id : {AppCommand::stepAssignment, AppCommand::stepLinking, AppCommand::stepMarking,
                                AppCommand::stepAnalysis, AppCommand::stepDiscussion}) {
        EXPECT_FALSE(AppCommands::state(id, noStepWindow).enabled) << int(id);
        // Default inputs count as having an active step window, so the flag must be cleared
        // explicitly to disable the steps.
        EXPECT_TRUE(AppCommands::state(id, AppCommandInputs{}).enabled) << int(id);
    }
    EXPECT_TRUE(AppCommands::state(AppCommand::toggleFullScreen, noStepWindow).enabled);
    EXPECT_EQ(AppCommands::info(AppCommand::toggleFullScreen).shortcut, QKeySequence(Qt::Key_F11));

    AppCommandInputs shown;
    shown.tabBarVisible = shown.tabOverviewVisible = shown.isFullScreen = true;
    // Comparing with the menu's own result keeps these checks free of any literal in one language;
    // the wording is tested further down.
    EXPECT_EQ(AppCommands::state(AppCommand::toggleTabBar, shown).title, M::currentTitle(M::tabBar, true));
    EXPECT_EQ(AppCommands::state(AppCommand::showAllTabs, shown).title, M::currentTitle(M::tabOverview, true));
    EXPECT_EQ(AppCommands::state(AppCommand::toggleFullScreen, shown).title, M::currentTitle(M::fullScreen, true));
    // While the state is off, the title is the plain one from title().
    EXPECT_EQ(AppCommands::state(AppCommand::toggleFullScreen, {}).title, M::title(M::fullScreen));

    EXPECT_EQ(M::currentTitle(M::tabBar, true, {"nl-NL"}), "Verberg tabbladbalk");
    EXPECT_EQ(M::currentTitle(M::tabOverview, true, {"nl"}), "Verlaat tabbladoverzicht");
    // With an empty language list the title falls back to Dutch. Region suffixes make no
    // difference, as nl-NL and en-GB show, and German followed by English gives English.
    EXPECT_EQ(M::currentTitle(M::fullScreen, true, {}), "Schakel schermvullende weergave uit");
    EXPECT_EQ(M::currentTitle(M::tabBar, true, {"en-GB"}), "Hide Tab Bar");
    EXPECT_EQ(M::currentTitle(M::tabOverview, true, {"en"}), "Exit Tab Overview");
    EXPECT_EQ(M::currentTitle(M::fullScreen, true, {"de", "en"}), "Exit Full Screen");
    EXPECT_EQ(M::currentTitle(M::fullScreen, false, {"en"}), "Enter Full Screen");
}
