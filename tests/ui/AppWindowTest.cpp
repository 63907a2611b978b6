/*
 * Runs the whole app inside the test process: a test launches it, opens real project files, works
 * the menus, mouse and keys, and then reads windows, documents, bytes on disk and preferences. Two
 * kinds of time are in play. The app's own delays run on the fixture's manual clock and pass when
 * a test advances it, while window-system events and background writes are waited for in real
 * time. Answers to the app's questions are put into the fake presenter and alerts before the
 * command that asks is triggered. The document controller, application palette and browser opener
 * are shared by the process, so a changed value has to be put back.
 */
#include "tests/ui/AppFixture.h"
#include "tests/support/ScratchMount.h"

#include "Platform/Desktop/ExternalBrowser.h"
#include "Platform/Document/DocumentPanels.h"
#include "Platform/Preferences/Preferences.h"
#include "Zervikon/App/AppMenus.h"
#include "Zervikon/AssignStep/AssignStepPane.h"
#include "Zervikon/Linking/BookletSupport.h"
#include "Zervikon/ProjectFile/MarkingDocument.h"
#include "Zervikon/MainWindow/ContentView.h"
#include "Zervikon/ProjectFile/ProjectWindowPlacement.h"
#include "Zervikon/ProjectFile/ProjectWorkspaceStore.h"
#include "Zervikon/Session/BackgroundTasks.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "Zervikon/Session/ProjectSession.h"
#include "Zervikon/MainWindow/ProjectSessionWindow.h"
#include "Zervikon/App/ZervikonLaunchDelegate.h"
#include "Zervikon/Settings/HelpBookReader.h"
#include "Zervikon/Settings/HelpWindow.h"
#include "Zervikon/Settings/SettingsPane.h"
#include "Zervikon/Settings/ZervikonSettingsWindow.h"
#include "Zervikon/Session/BackgroundTasksToolbarButton.h"
#include "Zervikon/ExamPaper/ExamPaperLibrary.h"
#include "Zervikon/ExamPaperLibraryWindow/ExamPaperLibraryWindow.h"
#include "Zervikon/Lists/AssessmentListLibraryView.h"
#include "Zervikon/Lists/AssessmentListLibraryWindow.h"
#include "Zervikon/Lists/LocalAssessmentLists.h"
#include "Zervikon/Lists/ManualAssessmentEntrySheet.h"
#include "Zervikon/Recognition/QwenModelPrompts.h"
#include "Zervikon/Recognition/QwenModelStore.h"
#include "Zervikon/Results/TokenTemplates.h"
#include "Zervikon/ResultsView/TokenTemplateEditor.h"
#include "Zervikon/ResultsView/TokenTemplateWindow.h"
#include "Zervikon/Chrome/SettingsControls.h"
#include "Zervikon/Chrome/SettingsForm.h"
#include "Zervikon/Settings/ZervikonSettingsWindow.h"
#include "tests/support/AnalysisFixtures.h"
#include "tests/support/Appearance.h"
#include "tests/support/ExamPaperFixtures.h"
#include "tests/support/ExamPaperPanels.h"
#include "tests/support/ExportFixtures.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/QwenModelFixtures.h"
#include "Zervikon/LinkStep/LinkStepPane.h"
#include "Zervikon/LinkStep/LinkStepPanes.h"
#include "Zervikon/Chrome/ThemedMenuLayout.h"
#include "Zervikon/Chrome/ToolbarControls.h"
#include "Zervikon/Chrome/WorkspaceSelection.h"
#include "Zervikon/Chrome/WorkspaceTheme.h"
#include "Zervikon/Chrome/WorkspaceToolbarView.h"
#include "tests/support/GradingStepFixtures.h"
#include "tests/support/GradingStepHarness.h"
#include "tests/support/LinkStepClass.h"

#include <iostream>
#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QTest>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTimer>
#include <QScopeGuard>

#include <array>

using namespace zv;
using namespace zv::test;
using namespace std::chrono_literals;

namespace {

// Flattens a menu into one string per visible item, with the shortcut in brackets, so that a whole
// menu is compared as one list. A separator is written only after an item: Herstel, separator,
// hidden item, separator, Knip gives "Herstel [Ctrl+Z]", "-", "Knip [Ctrl+X]". A leading separator
// vanishes, while a trailing one is kept and shows in the comparison.
QStringList itemsOf(QMenu* menu)
{
    QStringList out;
    for (QAction* a : menu->actions()) {
        // Hidden actions are dropped before the separator check. That is why two separators can
        // become neighbours here and have to be folded into one below.
        if (!a->isVisible())
            continue;
        if (a->isSeparator()) {
            if (!out.isEmpty() && out.last() != "-")
                out << "-";
            continue;
        }
        QString item = a->text();
        // PortableText spells a shortcut the same way in every language and on every desktop,
        // which lets the expected lists below be plain literals.
        if (!a->shortcut().isEmpty())
            item += " [" + a->shortcut().toString(QKeySequence::PortableText) + "]";
        out << item;
    }
    return out;
}

// Unlike itemsOf, this takes the bar's actions as they are, hidden ones included, so an extra menu
// that is merely invisible also breaks the comparison.
QStringList menuTitles(QMenuBar* bar)
{
    QStringList out;
    for (QAction* a : bar->actions())
        out << a->text();
    return out;
}

} // namespace

// Adds no state or setup to the fixture. It gives these tests a suite of their own, with
// preferences, a clock and a temporary folder made new for each test.
class AppWindows : public AppFixture {};

// Opens one project without a stored frame and one with, and compares the window that hosts each.
// The geometry is read from the host, since the project window itself is a page inside it.
TEST_F(AppWindows, WindowsOpenAtTheirStoredFrameOrNinetyPercentOfTheScreen)
{
    app->launch();
    ProjectMainWindow* plain = open(projectFile("a.zervik"));
    ASSERT_TRUE(plain);
    WindowTabHost* host = hostOf(plain);
    ASSERT_TRUE(host);
    EXPECT_TRUE(host->isVisible());
    // 1296 by 810 is nine tenths of 1440 by 900, so these literals presume a screen with that much
    // room. On a display of another size the expectation has to change with it.
    EXPECT_EQ(host->size(), QSize(1296, 810));
    EXPECT_EQ(host->minimumSize(), QSize(950, 620));
    // The "[*]" is Qt's placeholder for the modified mark. windowTitle() returns it unreplaced,
    // whether or not the window has unsaved changes.
    EXPECT_EQ(host->windowTitle(), "a[*]");

    Project framed = classProject();
    // The frame is set before the project is written, so it reaches the window by way of the file,
    // as it would for a project saved earlier.
    framed.windowFrame = QRectF(100, 80, 1000, 700);
    ProjectMainWindow* restored = open(projectFile("b.zervik", framed));
    ASSERT_TRUE(restored);
    EXPECT_EQ(hostOf(restored)->geometry(), QRect(100, 80, 1000, 700));
    // A second project opened from a file gets a host of its own; it does not join the first
    // window as a tab.
    EXPECT_NE(hostOf(restored), host);

    // A move after the window settled is recorded in the placement.
    hostOf(restored)->move(140, 90);
    // A real wait, as moves arrive as events from the window system and are recorded once the
    // window has rested for the live-resize time. The extra 100 ms is margin. Reading the
    // placement straight after the move could still give the old frame at (100, 80).
    QTest::qWait(ProjectSessionWindow::liveResizeMilliseconds + 100);
    EXPECT_EQ(restored->document().value().windowPlacement()->frame(), QRectF(140, 90, 1000, 700));
}

// Spells out the full menu bar as literal text, so a command that is renamed, moved or given
// another shortcut shows up as a difference here. The next test compares the same menus with the
// command table, and needs no edit when the table changes.
TEST_F(AppWindows, TheMenuBarOffersEveryCommandInItsOrder)
{
    app->launch();
    ProjectMainWindow* w = open(projectFile("a.zervik"));
    ASSERT_TRUE(w);
    AppMenus* m = menus(w);
    ASSERT_TRUE(m);
    // Texts, visibility and enabled states are brought up to date before they are read. The tests
    // below repeat this call after a change of step or score for the same reason.
    m->refresh();
    QMenuBar* bar = hostOf(w)->menuBar();
    EXPECT_EQ(menuTitles(bar), (QStringList{"Zervikon", "Archief", "Wijzig", "Weergave", "Account", "Venster", "Help"}));
    const QList<QMenu*> all = bar->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly);
    // Looks a menu up by its title on the bar and gives null for an unknown one. itemsOf
    // dereferences what it is handed, so the titles used below must be among those compared just
    // above.
    auto menu = [&](const QString& title) {
        for (QAction* a : bar->actions())
            if (a->text() == title)
                return a->menu();
        // The cast gives both return statements the type QMenu*. With a bare nullptr the lambda's
        // return type could not be deduced.
        return static_cast<QMenu*>(nullptr);
    };
    EXPECT_EQ(itemsOf(menu("Zervikon")),
              (QStringList{"Over Zervikon", "Zoek naar updates…", "-", "Instellingen… [Ctrl+,]", "-", "Stop Zervikon [Ctrl+Q]"}));
    EXPECT_EQ(itemsOf(menu("Archief")), (QStringList{"Nieuw [Ctrl+N]", "Nieuw tabblad [Ctrl+T]", "Open… [Ctrl+O]", "-",
                                                     "Sluit [Ctrl+W]", "Bewaar [Ctrl+S]", "Bewaar als… [Ctrl+Shift+S]", "-",
                                                     "Klassen beheren…", "Toetsen beheren…"}));
    EXPECT_EQ(itemsOf(menu("Wijzig")), (QStringList{"Herstel [Ctrl+Z]", "Opnieuw [Ctrl+Shift+Z]", "-", "Knip [Ctrl+X]",
                                                    "Kopieer [Ctrl+C]", "Plak [Ctrl+V]", "Selecteer alles [Ctrl+A]", "-",
                                                    "Importeer examenpapier…", "-", "Toewijzingen resetten…"}));
    // Full screen is a standard key whose shortcut depends on the platform, so its expected text
    // is put together at run time, in the same brackets and notation that itemsOf uses.
    EXPECT_EQ(itemsOf(menu("Weergave")),
              (QStringList{"Toon tabbladbalk", "Toon alle tabbladen [Ctrl+Shift+\\]", "-", "Toewijzen [Ctrl+1]",
                           "Koppelen [Ctrl+2]", "Zervikon [Ctrl+3]", "Analyseren [Ctrl+4]", "Bespreken [Ctrl+5]", "-",
                           "Schakel schermvullende weergave in [" + QKeySequence(QKeySequence::FullScreen).toString(QKeySequence::PortableText) + "]"}));
    EXPECT_EQ(itemsOf(menu("Account")),
              (QStringList{"Niet aangemeld", "-", "Inloggen…", "Account beheren…", "Accountinstellingen…"}));
    EXPECT_EQ(itemsOf(menu("Venster")), (QStringList{"Minimaliseer [Ctrl+M]", "Zoom", "-", "Achtergrondtaken [Ctrl+9]"}));
    EXPECT_EQ(itemsOf(menu("Help")),
              (QStringList{"Zervikon Help", "Feedback", "-", "Licenties", "Privacybeleid", "Releasenotities"}));

    // Commands of parts that are not built yet are present and say why they are disabled.
    struct Disabled {
        const char* name;
        QString reason;
    };
    const Disabled disabled[] = {
        {"updates", "Updatecontrole is niet beschikbaar in deze versie."},
        {"reset", "Er is nog geen voortgang om te resetten."},
    };
    // Actions are looked up by their internal name, not by the Dutch title. The tooltip has to
    // hold the exact reason, as that is what tells the teacher why the item is grey.
    for (const auto& d : disabled) {
        QAction* a = m->action(d.name);
        ASSERT_TRUE(a) << d.name;
        EXPECT_FALSE(a->isEnabled()) << d.name;
        EXPECT_EQ(a->toolTip(), d.reason) << d.name;
    }
    // This entry shows "Niet aangemeld" as information, so it stays disabled while the account
    // commands beside it can be chosen.
    EXPECT_FALSE(m->action("accountStatus")->isEnabled());
    EXPECT_TRUE(m->action("classes")->isEnabled());
    EXPECT_TRUE(m->action("tests")->isEnabled());
    EXPECT_TRUE(m->action("newTab")->isEnabled());
    EXPECT_TRUE(m->action("accountSettings")->isEnabled());
    // The account of a plain build: signing in and the account page are offered.
    EXPECT_TRUE(m->action("accountManage")->isEnabled());
    // The Help menu's items are always enabled.
    for (const char* name : {"help", "feedback", "licenses", "privacy", "releaseNotes"})
        EXPECT_TRUE(m->action(name)->isEnabled()) << name;
}

// Builds two lists per menu, one from AppCommands and one from the actions really in the menu, and
// compares them. An entry reads name|title|on or off|reason|shortcut, so one comparison covers
// order, wording, state and keys together.
TEST_F(AppWindows, TheMenuBarRendersTheCommandTable)
{
    app->launch();
    Project graded = classProject();
    // One score for question "1" gives the reset command something to clear. The last two checks
    // of this test need it to be enabled.
    graded.students[0].scores.insert("1", 2);
    ProjectMainWindow* w = open(projectFile("graded.zervik", graded));
    ASSERT_TRUE(w);
    w->content()->selectStep(WorkStep::marking);
    AppMenus* m = menus(w);
    m->refresh();
    // The table is asked with the very inputs the menu bar works from, taken after the refresh.
    // Inputs collected earlier could describe another step and make the two lists differ for no
    // good reason.
    const AppCommandInputs inputs = m->inputs();
    QMenuBar* bar = hostOf(w)->menuBar();
    const QList<AppMenu> order = AppCommands::menus();
    // Stops here when the counts differ, because the loop indexes the bar's actions with positions
    // from the table's list.
    ASSERT_EQ(bar->actions().size(), order.size());
    for (int i = 0; i < order.size(); ++i) {
        QMenu* menu = bar->actions()[i]->menu();
        ASSERT_TRUE(menu);
        EXPECT_EQ(menu->title(), AppCommands::menuTitle(order[i]));
        // The table's visible items with a separator between sections, against the rendered ones.
        QStringList expected, rendered;
        // Holds the section of the last visible command and is empty at the start, so no separator
        // comes before the first item. With sections 1, 2 and 3 of which 2 is entirely hidden, the
        // step from 1 to 3 adds a single "-".
        std::optional<int> section;
        for (const AppCommandInfo& c : AppCommands::commands(order[i])) {
            const AppCommandState s = AppCommands::state(c.id, inputs);
            if (!s.visible)
                continue;
            if (section && *section != c.section)
                expected << "-";
            section = c.section;
            expected << c.name + "|" + s.title + "|" + (s.enabled ? "on" : "off") + "|" + s.reason + "|" +
                            c.shortcut.toString(QKeySequence::PortableText);
            // The identifier and the internal name must lead to one and the same action object, as
            // the tests use both ways of looking it up.
            EXPECT_EQ(m->action(c.id), m->action(c.name));
        }
        for (QAction* a : menu->actions()) {
            if (!a->isVisible())
                continue;
            // Here separators are copied without folding, in contrast to itemsOf. A visible
            // separator at the top of a menu, or two in a row, therefore fails the comparison.
            if (a->isSeparator()) {
                rendered << "-";
                continue;
            }
            // The reason is read from the status tip here, while the test above reads it from the
            // tooltip; between them both places are covered.
            rendered << a->objectName() + "|" + a->text() + "|" + (a->isEnabled() ? "on" : "off") + "|" + a->statusTip() +
                            "|" + a->shortcut().toString(QKeySequence::PortableText);
        }
        EXPECT_EQ(rendered, expected) << menu->title().toStdString();
    }
    EXPECT_TRUE(m->action(AppCommand::resetWorkflow)->isEnabled());
    EXPECT_EQ(m->action(AppCommand::resetWorkflow)->text(), "Zervikon resetten…");
}

// The shortcuts of the window's menus read as on this desktop, "Ctrl+…": a menu drawn in the
// workspace's theme writes each one as the menu bar does.
TEST_F(AppWindows, MenusWriteTheirShortcutsWithCtrl)
{
    app->launch();
    ProjectMainWindow* w = open(projectFile("a.zervik"));
    ASSERT_TRUE(w);
    menus(w)->refresh();
    // Counts the shortcuts that begin with "Ctrl+". Without the count the loop would also pass on
    // menus that had no shortcuts to compare.
    int withCtrl = 0;
    for (QAction* top : hostOf(w)->menuBar()->actions()) {
        QMenu* menu = top->menu();
        ASSERT_TRUE(menu);
        for (QAction* a : menu->actions()) {
            if (a->shortcut().isEmpty())
                continue;
            SCOPED_TRACE(a->text().toStdString());
            // What the menu bar shows after the title, and what a themed row makes of it.
            const QString shown = a->shortcut().toString(QKeySequence::NativeText);
            // Two routes to the same text: the shown text parsed back into a key sequence, and the
            // action's own sequence on the next line. Both must give what the menu bar shows, for
            // instance "Ctrl+S".
            EXPECT_EQ(ThemedMenuLayout::shortcutText(QKeySequence(shown)).toStdString(), shown.toStdString());
            EXPECT_EQ(ThemedMenuLayout::shortcutText(a->shortcut()).toStdString(), shown.toStdString());
            // U+2318 is the command sign of Mac keyboards, which must not turn up in a menu on
            // this desktop.
            EXPECT_FALSE(ThemedMenuLayout::shortcutText(a->shortcut()).contains(QChar(0x2318)));
            // The comparison yields true or false, which adds 1 or 0 to the count.
            withCtrl += shown.startsWith(QStringLiteral("Ctrl+"));
        }
    }
    EXPECT_GT(withCtrl, 10) << "Bewaar, Herstel, Toewijzen … Bespreken and more";
    EXPECT_EQ(menus(w)->action("save")->shortcut().toString(QKeySequence::NativeText), "Ctrl+S");
}

// Follows two menu items that exist for the teacher only in the grading step: absent at first,
// present and working after the step and the answer are chosen, and gone again in the analysis
// step.
TEST_F(AppWindows, TheGradingMethodItemsFollowTheFocusedWindowsGradingStep)
{
    app->launch();
    const Project p = analysisClass(QStringLiteral(ZERVIKON_SHARED_DATA) + "/klas-4b", false);
    ProjectMainWindow* w = open(projectFile("methods.zervik", p));
    ASSERT_TRUE(w);
    AppMenus* m = menus(w);
    // The undo action has its menu as parent, so the Wijzig menu is reached without searching the
    // bar by title.
    QMenu* edit = qobject_cast<QMenu*>(m->action(AppCommand::undo)->parent());
    ASSERT_TRUE(edit);
    // Kept as the baseline: after leaving the grading step the start of the menu must equal this
    // list again, separator included.
    const QStringList withoutItems = itemsOf(edit);
    EXPECT_FALSE(withoutItems.contains("Additief zervikon [=]"));

    // In the grading step: a separator and the two items after Undo and Redo, acting on the answer.
    w->content()->selectStep(WorkStep::marking);
    // The pupil's id is taken from the project as it was written. It also identifies the pupil in
    // the opened document, since ids are kept in the file.
    const QUuid pupil = p.students[0].id;
    // Chooses the pupil and the question directly in the window's state. The two commands act on
    // this answer, so the step alone is not enough to try them.
    w->content()->controller().update([&](WindowState& s) {
        s.studentID = pupil;
        s.questionNumber = p.questions[0].number;
    });
    settle();
    m->refresh();
    const QStringList items = itemsOf(edit);
    // Five entries must exist before the slice below is worth comparing: Undo, Redo, the separator
    // and the two grading items.
    ASSERT_GE(items.size(), 5);
    // Positions 0 and 1 are Undo and Redo, so the three entries from position 2 are the separator
    // and the two new items.
    EXPECT_EQ(items.mid(2, 3), (QStringList{"-", "Additief zervikon [=]", "Deductief zervikon [-]"}));
    QAction* additive = m->action(AppCommand::additiveGrading);
    ASSERT_TRUE(additive->isEnabled());
    additive->trigger();
    const Project& now = w->document().project();
    // The fallback handed in is deductive, the opposite of what is expected. Getting additive back
    // therefore means that the command stored a choice for this pupil and question.
    EXPECT_EQ(now.gradingMethodFor(now.students[0], p.questions[0].number, GradingMethod::deductive), GradingMethod::additive);
    m->action(AppCommand::deductiveGrading)->trigger();
    // The expected method now equals the fallback, so what this establishes is that the additive
    // choice no longer applies.
    EXPECT_EQ(w->document().project().gradingMethodFor(w->document().project().students[0], p.questions[0].number,
                                                      GradingMethod::deductive),
              GradingMethod::deductive);

    // Another step: neither the items nor their separator.
    w->content()->selectStep(WorkStep::analysis);
    settle();
    m->refresh();
    EXPECT_EQ(itemsOf(edit).mid(0, 4), withoutItems.mid(0, 4)); // Undo, Redo, then the clipboard section
    EXPECT_FALSE(itemsOf(edit).contains("Deductief zervikon [-]"));
}

// Triggers one menu action twice and reads the task panel in between. The panel belongs to the app
// and not to the project window, so it is found among the top-level widgets.
TEST_F(AppWindows, CommandNineShowsAndHidesTheTaskPanel)
{
    app->launch();
    ProjectMainWindow* w = open(projectFile("a.zervik"));
    ASSERT_TRUE(w);
    QAction* toggle = menus(w)->action("backgroundTasks");
    toggle->trigger();
    ASSERT_TRUE(BackgroundTasks::shared().panel());
    EXPECT_TRUE(BackgroundTasks::shared().panel()->isVisible());
    // The search by object name gives the plain widget, whose title and minimum size can be read
    // without knowing the panel's class.
    QWidget* panel = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == "background-tasks-panel")
            panel = top;
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->windowTitle(), "Achtergrondtaken");
    EXPECT_EQ(panel->minimumSize(), QSize(315, 185));
    toggle->trigger();
    // The second trigger hides the panel and keeps it: it is still there to be asked whether it is
    // visible.
    EXPECT_FALSE(BackgroundTasks::shared().panel()->isVisible());
}

// Walks a window from one page to two and back. The tab bar has to follow the number of pages:
// hidden for one, shown for two, and hidden again after the new tab is closed.
TEST_F(AppWindows, ANewTabJoinsTheWindowAndTheTabBarFollows)
{
    app->launch();
    ProjectMainWindow* w = open(projectFile("a.zervik"));
    ASSERT_TRUE(w);
    WindowTabHost* host = hostOf(w);
    host->activateWindow();
    settle();
    EXPECT_FALSE(host->isTabBarVisible());
    host->setTabBarVisible(true); // "Toon tabbladbalk" on a single window
    // The signal is emitted by hand, so the outcome does not hang on the window system activating
    // the window. Handling it hides the bar that was just switched on, as there is a single page.
    Q_EMIT host->becameActive();
    settle();
    EXPECT_FALSE(host->isTabBarVisible());

    menus(w)->action("newTab")->trigger();
    settle();
    ASSERT_EQ(host->pages().size(), 2);
    EXPECT_TRUE(host->isTabBarVisible());
    // The new tab comes to the front, so from here the current page is the untitled project and w
    // is the page behind it.
    EXPECT_NE(host->currentPage(), w);
    EXPECT_EQ(DocumentController::shared().documents().size(), 2);
    EXPECT_EQ(qobject_cast<ProjectMainWindow*>(host->currentPage())->document().displayName(), "Naamloos");
    // The tabs show the names; the modified mark only while a page has unsaved changes.
    auto* tabs = host->findChild<QTabWidget*>();
    ASSERT_TRUE(tabs);
    EXPECT_EQ(tabs->tabText(tabs->indexOf(w)), "a");
    EXPECT_EQ(tabs->tabText(tabs->indexOf(host->currentPage())), "Naamloos");
    // Sets the flag on the page widget, not on the document. The tab text changes from "a" to "a*"
    // while the project itself has no edits, so nothing has to be saved afterwards.
    w->setWindowModified(true);
    EXPECT_EQ(tabs->tabText(tabs->indexOf(w)), "a*");
    w->setWindowModified(false);
    EXPECT_EQ(tabs->tabText(tabs->indexOf(w)), "a");

    menus(w)->action("close")->trigger(); // an untouched new project closes without a question
    settle();
    EXPECT_EQ(host->pages().size(), 1);
    EXPECT_FALSE(host->isTabBarVisible());
    // keepQuestions counts the questions about untitled projects. Zero shows that the new tab went
    // away without asking.
    EXPECT_EQ(presenter.keepQuestions, 0);
}

// Takes one score through its whole life: set in the file, cleared by the reset command after its
// question, and brought back by undo. The end of the test then looks at what the window remembers
// about its step.
TEST_F(AppWindows, WorkStepsAndTheResetOfTheFocusedWindow)
{
    app->launch();
    Project graded = classProject();
    graded.students[0].scores.insert("1", 2);
    ProjectMainWindow* w = open(projectFile("graded.zervik", graded));
    ASSERT_TRUE(w);
    hostOf(w)->activateWindow();
    settle();
    AppMenus* m = menus(w);
    m->action("step.marking")->trigger();
    EXPECT_EQ(w->content()->workStep(), WorkStep::marking);
    m->refresh();
    QAction* reset = m->action("reset");
    // The reset is named after the step in front, so the step must be chosen and the menu
    // refreshed before this text can be expected.
    EXPECT_EQ(reset->text(), "Zervikon resetten…");
    ASSERT_TRUE(reset->isEnabled());
    reset->trigger();
    // The fake records a question as one string with "|" between title, explanation and button.
    // The checks take the beginning and the end, which leaves the middle of the explanation free
    // to change.
    ASSERT_EQ(alerts.asked.size(), 1);
    EXPECT_TRUE(alerts.asked[0].startsWith("Correcties en opmerkingen resetten?|Alle correcties"));
    EXPECT_TRUE(alerts.asked[0].endsWith("|Reset correcties en opmerkingen"));
    ProjectDocument& doc = w->document();
    EXPECT_TRUE(doc.project().students[0].scores.isEmpty());
    // The reset of the whole project is one undo step, however many scores it clears. That is why
    // a single undo below restores the score of 2.
    EXPECT_EQ(doc.undoStack().count(), 1);
    m->refresh();
    // With the scores gone there is nothing left to reset, so the same action is now disabled.
    EXPECT_FALSE(reset->isEnabled());
    EXPECT_EQ(m->action("undo")->text(), "Herstel Zervikon resetten");
    m->action("undo")->trigger();
    EXPECT_EQ(doc.project().students[0].scores.value("1"), 2);

    // The step change is the window's workspace position: written 0.35 s later.
    clock.scheduler.advance(350ms);
    EXPECT_TRUE(prefs.preferences.contains(ProjectSession::workspacePositionsKey));
    // The stored resume may be absent, so it is established before the next line reads a step from
    // it.
    ASSERT_TRUE(app->launchDelegate().projects().workspaceResume(doc.filePath()));
    EXPECT_EQ(app->launchDelegate().projects().workspaceResume(doc.filePath())->step, WorkStep::marking);
}

// Fills the record of open projects before launch, with a missing file between two that exist. The
// launch has to open the two in their stored order, drop the third from the record and stay silent
// about it.
TEST_F(AppWindows, RestoresTheProjectsThatWereOpenAndSkipsMissingOnes)
{
    const QString a = projectFile("a.zervik"), b = projectFile("b.zervik");
    prefs.preferences.setValue(ProjectSession::openProjectPathsKey, QStringList{a, dir.filePath("weg.zervik"), b});
    app->launch();
    // launch() itself opens nothing. The restore waits on the manual clock, which is why tests
    // that do not want it in their way advance the clock by 200 ms first.
    EXPECT_FALSE(DocumentController::shared().hasDocuments());
    clock.scheduler.advance(200ms);
    settle();
    ASSERT_EQ(DocumentController::shared().documents().size(), 2);
    EXPECT_EQ(DocumentController::shared().documents()[1]->displayName(), "b");
    EXPECT_TRUE(presenter.openErrors.isEmpty());
    // The record has been written anew without the missing path, so the next launch does not look
    // for it again.
    EXPECT_EQ(prefs.preferences.stringListValue(ProjectSession::openProjectPathsKey), (QStringList{a, b}));
    // Runs whatever is due at this moment, so that an Open panel still waiting would be counted.
    // None may come, as projects were restored.
    clock.scheduler.runDue();
    EXPECT_EQ(presenter.openPanels, 0);
}

// No project is recorded and the fake presenter chooses no file, which is how a dismissed Open
// panel looks to the app. The app then ends through its normal termination.
TEST_F(AppWindows, WithNothingOpenTheOpenPanelShowsAndDismissingItQuits)
{
    // The spy is connected before launch, so a termination at any point of the test is counted.
    QSignalSpy terminating(ZervikonApplication::instance(), &ZervikonApplication::willTerminate);
    app->launch();
    clock.scheduler.advance(200ms);
    clock.scheduler.runDue();
    EXPECT_EQ(presenter.openPanels, 1);
    // Quitting follows after the panel has returned, so the event loop has to turn before the
    // signal is counted.
    settle();
    EXPECT_EQ(terminating.count(), 1);
    EXPECT_EQ(prefs.preferences.stringListValue(ProjectSession::openProjectPathsKey), QStringList{});
}

// Quits twice with one saved and one changed untitled project open. The first time the question is
// answered with cancel and all must stay as it was; the second time the changes are discarded and
// the app ends.
TEST_F(AppWindows, ACancelledQuitKeepsTheWindowsAndTheRecord)
{
    app->launch();
    clock.scheduler.advance(200ms); // the restore at launch has ended
    const QString a = projectFile("a.zervik");
    open(a);
    Document* fresh = DocumentController::shared().openUntitledDocument(true);
    settle();
    // An untouched untitled project closes without a question, as the tab test shows. The edit
    // here makes sure that quitting has something to ask about.
    MarkingDocument changed = qobject_cast<ProjectDocument*>(fresh)->value();
    changed.project.className = QString("4b");
    qobject_cast<ProjectDocument*>(fresh)->write(changed);
    QSignalSpy terminating(ZervikonApplication::instance(), &ZervikonApplication::willTerminate);

    presenter.keepChoice = DocumentPresenter::KeepChoice::cancel;
    app->application().terminate();
    EXPECT_EQ(terminating.count(), 0);
    EXPECT_EQ(DocumentController::shared().documents().size(), 2);
    EXPECT_FALSE(app->launchDelegate().projects().isQuitting());
    // The untitled project has no path, so the record names just the saved one. A cancelled quit
    // must not empty or shorten it.
    EXPECT_EQ(prefs.preferences.stringListValue(ProjectSession::openProjectPathsKey), QStringList{a});

    presenter.keepChoice = DocumentPresenter::KeepChoice::discard;
    app->application().terminate();
    EXPECT_EQ(terminating.count(), 1);
    // The record survives the real quit as well, so the next launch can bring this project back.
    EXPECT_EQ(prefs.preferences.stringListValue(ProjectSession::openProjectPathsKey), QStringList{a});
}

// Drives the toolbar button from outside, by a preference and by the shared task registry, and
// reads what it would draw. Neither change needs a turn of the event loop before the button shows
// it.
TEST_F(AppWindows, TheToolbarButtonFollowsTheLabelStyleAndTheRegistry)
{
    app->launch();
    ProjectMainWindow* w = open(projectFile("a.zervik"));
    ASSERT_TRUE(w);
    BackgroundTasksToolbarButton* button = w->content()->backgroundTasksButton();
    ASSERT_TRUE(button);
    EXPECT_EQ(button->parentWidget()->objectName(), "workspace-toolbar");
    EXPECT_FALSE(button->showsCaption());
    EXPECT_EQ(button->sizeHint(), QSize(36, 36));
    prefs.preferences.setValue("ToolbarLabelStyle", QString("titleAndIcon"));
    EXPECT_TRUE(button->showsCaption());
    // With the caption shown, the button asks for more height than the 36 pixels of the icon
    // alone.
    EXPECT_GT(button->sizeHint().height(), 36);

    const QUuid id = QUuid::createUuid();
    // A running task at a quarter of its work. The button turns into a ring and its accessible
    // description must be built from the same 0.25.
    BackgroundTasks::shared().update(BackgroundTaskActivity{BackgroundTaskActivity::Kind::names, std::nullopt, 0.25, false}, id, "a");
    EXPECT_EQ(button->glyph().kind, BackgroundTasksButton::GlyphKind::ring);
    EXPECT_EQ(button->accessibleDescription(), BackgroundTasksButton::accessibilityStatus(true, 0.25));
    EXPECT_TRUE(button->isTransitioning());
    // Ends the task under the same id. A partial outcome leaves a warning symbol and starts a
    // short pulse.
    BackgroundTasks::shared().complete(id, BackgroundTaskOutcome::partial);
    EXPECT_EQ(button->glyph().symbol, "exclamationmark.circle");
    EXPECT_TRUE(button->showsPulse());
    // The pulse runs on the manual clock, so it ends at this call and not after a real three
    // quarters of a second.
    clock.scheduler.advance(740ms);
    EXPECT_FALSE(button->showsPulse());
    QImage image(button->size(), QImage::Format_ARGB32);
    // Runs the painting code in the settled state. The picture is checked for existence; its
    // pixels are not compared.
    button->render(&image);
    EXPECT_FALSE(image.isNull());

    // A click opens the task panel, the next one closes it.
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(BackgroundTasks::shared().panel());
    EXPECT_TRUE(BackgroundTasks::shared().panel()->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(BackgroundTasks::shared().panel()->isVisible());
}

// Destroys the app controller while a project window is still open. The fixture's own reset in
// TearDown then finds an empty pointer and does nothing.
TEST_F(AppWindows, EndingTheAppWithWindowsOpenClosesThemFirst)
{
    app->launch();
    ProjectMainWindow* w = open(projectFile("a.zervik"));
    ASSERT_TRUE(w);
    // A QPointer becomes null when its widget is deleted, so it can be asked after the window may
    // have gone. A plain pointer would dangle here.
    QPointer<WindowTabHost> host = hostOf(w);
    app.reset();
    settle();
    EXPECT_FALSE(host);
}

namespace {

// Reads a whole file for byte-by-byte comparison. A path that cannot be opened gives an empty
// array, so a test that has to tell a missing file from an empty one checks that separately.
QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// The standard small edit of these tests: it copies the document's value, changes the class name
// and writes the whole value back. Going through write() marks the document as edited and sets the
// autosave in motion.
void renameClass(ProjectMainWindow* w, const QString& name)
{
    MarkingDocument changed = w->document().value();
    changed.project.className = name;
    w->document().write(changed);
}

} // namespace

// Shows that an autosave and a discarded quit both leave the project file alone. The bytes are
// taken before opening and compared twice: after the recovery copy was written, and after the app
// has ended.
TEST_F(AppWindows, AResetThenQuitWithoutSavingLeavesTheFileAsItWas)
{
    // Replaces the fixture's zero delay by two minutes on the manual clock, so the autosave
    // happens where the test advances the clock and not in between. The next test's SetUp sets the
    // delay back to zero.
    DocumentController::shared().setAutosaveDelay(2min);
    app->launch();
    clock.scheduler.advance(200ms);
    Project graded = classProject();
    graded.students[0].scores.insert("1", 2);
    const QString path = projectFile("graded.zervik", graded);
    const QByteArray before = bytesOf(path);
    ProjectMainWindow* w = open(path);
    ASSERT_TRUE(w);
    hostOf(w)->activateWindow();
    settle();
    AppMenus* m = menus(w);
    m->action("step.marking")->trigger();
    m->refresh();
    m->action("reset")->trigger();
    ASSERT_TRUE(w->document().project().students[0].scores.isEmpty());
    // value(0) gives an empty string when no question was asked, so the check fails cleanly
    // instead of reading past the end of the list.
    EXPECT_TRUE(alerts.asked.value(0).contains("Je kunt dit ongedaan maken met Ctrl+Z."));
    clock.scheduler.advance(2min); // the autosave writes a recovery copy, not the file
    DocumentController::shared().waitForBackgroundSave(w->document());
    const RecoveryStore store = DocumentController::shared().recoveryStore();
    // The place of a recovery copy follows from the project's path, so the test can work it out
    // before and without asking the document.
    const QString copy = store.copyPath(RecoveryStore::keyForPath(path));
    EXPECT_TRUE(QFile::exists(copy));
    EXPECT_EQ(bytesOf(path), before);

    QSignalSpy terminating(ZervikonApplication::instance(), &ZervikonApplication::willTerminate);
    presenter.saveChoices = {DocumentPresenter::SaveChoice::discard};
    m->action("quit")->trigger();
    EXPECT_EQ(terminating.count(), 1);
    EXPECT_EQ(presenter.saveQuestions, QStringList{"graded"});
    EXPECT_EQ(bytesOf(path), before);
    // Choosing not to save also removes the recovery copy; otherwise the discarded reset would be
    // offered for recovery at the next opening.
    EXPECT_FALSE(QFile::exists(copy));
}

// Gives two changed projects different answers in one quit: save for the first, cancel for the
// second. What was saved before the cancel stays saved, and the rest is as before.
TEST_F(AppWindows, QuitAsksAboutEachChangedProjectAndStopsAtTheFirstCancel)
{
    app->launch();
    clock.scheduler.advance(200ms);
    const QString a = projectFile("a.zervik"), b = projectFile("b.zervik");
    const QByteArray bBefore = bytesOf(b);
    ProjectMainWindow* first = open(a);
    ProjectMainWindow* second = open(b);
    ASSERT_TRUE(first && second);
    renameClass(first, "4a");
    renameClass(second, "4b");
    QSignalSpy terminating(ZervikonApplication::instance(), &ZervikonApplication::willTerminate);
    // Answers are used in the order the questions come: a is saved, b is cancelled. The list of
    // questions checked below confirms that order.
    presenter.saveChoices = {DocumentPresenter::SaveChoice::save, DocumentPresenter::SaveChoice::cancel};
    menus(second)->action("quit")->trigger();
    EXPECT_EQ(terminating.count(), 0);
    EXPECT_EQ(presenter.saveQuestions, (QStringList{"a", "b"}));
    // The file is read back from disk, so this proves a finished save and not just a changed state
    // in memory.
    EXPECT_EQ(MarkingDocument::fromFile(a).project.className, QString("4a"));
    EXPECT_FALSE(first->document().isEdited());
    EXPECT_EQ(bytesOf(b), bBefore);
    // The cancelled project keeps its edit in memory while its file has the old bytes, so both
    // windows are still open and the quit is no longer under way.
    EXPECT_TRUE(second->document().isEdited());
    EXPECT_EQ(DocumentController::shared().documents().size(), 2);
    EXPECT_FALSE(app->launchDelegate().projects().isQuitting());
}

namespace {

// The files of a folder, by name, with their bytes.
QMap<QString, QByteArray> filesIn(const QString& folder)
{
    QMap<QString, QByteArray> out;
    // Hidden files are included, since a lock file or a half-written temporary file may be hidden.
    // Folders are left out. The map sorts by name, so two listings compare equal whatever order
    // the disk gives.
    for (const QFileInfo& f : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden))
        out.insert(f.fileName(), bytesOf(f.filePath()));
    return out;
}

} // namespace

// A save onto a disk that has a few KiB too little room: the old file stays byte for byte, the
// window keeps its changes unsaved, and the teacher reads why; once there is room it saves.
TEST_F(AppWindows, ASaveThatDoesNotFitLeavesTheFileAndKeepsTheChangesUnsaved)
{
    app->launch();
    // A generated class with a scan makes the file large enough to be cut off by a few KiB. A
    // plain class project could be smaller than the amounts taken off below.
    const QString path = projectFile("Wiskunde 4B.zervik", generatedClassWithBlankScan(24, 12, 24));
    ProjectMainWindow* w = open(path);
    ASSERT_TRUE(w);
    // The folder as the open window leaves it: the project and its lock file.
    const QMap<QString, QByteArray> before = filesIn(dir.path());
    WindowTabHost* host = hostOf(w);
    ProjectDocument& doc = w->document();
    renameClass(w, "4B (nieuw)");
    ASSERT_TRUE(host->isWindowModified());
    // Measured after the rename, so this is the length of the content about to be written and not
    // of the file on disk. The successful save at the end is checked against the same number.
    const qsizetype size = doc.value().fileContents().size();
    ASSERT_GT(size, 64 * 1024);

    for (const int kib : {1, 4, 8, 12}) {
        SCOPED_TRACE(std::to_string(kib) + " KiB too little");
        presenter.saveErrors.clear();
        {
            // Limits how large a file may grow: with a size of 100000 bytes and 4 KiB too little,
            // the limit is 95904. The braces end the limit before the folder is read and the next
            // round begins.
            const FileSizeLimit room(size - kib * 1024);
            menus(w)->action("save")->trigger();
            // The wait belongs inside the limited scope. A write still running when the limit is
            // lifted could succeed after all.
            DocumentController::shared().waitForSave(doc);
        }
        settle();
        EXPECT_EQ(filesIn(dir.path()), before) << "the old file as it was, and nothing left beside it";
        EXPECT_TRUE(doc.isEdited());
        EXPECT_TRUE(host->isWindowModified());
        EXPECT_EQ(presenter.saveErrors, QStringList{"Er is niet genoeg ruimte op de schijf om “Wiskunde 4B.zervik” te bewaren."});
    }

    // The limit is gone and the document is still edited, so the same command now saves the very
    // content that failed to fit four times.
    presenter.saveErrors.clear();
    menus(w)->action("save")->trigger();
    DocumentController::shared().waitForSave(doc);
    settle();
    EXPECT_TRUE(presenter.saveErrors.isEmpty()) << presenter.saveErrors.join(", ").toStdString();
    EXPECT_FALSE(host->isWindowModified());
    EXPECT_EQ(QFileInfo(path).size(), size);
    EXPECT_EQ(MarkingDocument::fromFile(path).project.className, QString("4B (nieuw)"));
}

// An autosave that does not fit keeps the recovery copy written before it and says so once, as a
// recovery copy that could not be made, not as a failed save; the next one with room writes the copy.
TEST_F(AppWindows, AnAutosaveThatDoesNotFitKeepsTheEarlierRecoveryCopy)
{
    // With two minutes on the manual clock, each advance below stands for one autosave of the edit
    // made just before it.
    DocumentController::shared().setAutosaveDelay(2min);
    app->launch();
    clock.scheduler.advance(200ms);
    const QString path = projectFile("Wiskunde 4B.zervik", generatedClassWithBlankScan(24, 12, 24));
    const QByteArray file = bytesOf(path);
    ProjectMainWindow* w = open(path);
    ASSERT_TRUE(w);
    ProjectDocument& doc = w->document();
    const RecoveryStore store = DocumentController::shared().recoveryStore();
    const QString copy = store.copyPath(RecoveryStore::keyForPath(path));
    renameClass(w, "4a");
    clock.scheduler.advance(2min);
    DocumentController::shared().waitForBackgroundSave(doc);
    settle();
    // The first copy, holding "4a", is the one that has to survive. Its bytes are kept for
    // comparison after each failed attempt.
    const QByteArray earlier = bytesOf(copy);
    ASSERT_GT(earlier.size(), 16 * 1024);

    // Two failing autosaves in a row, so that the single message checked below stands for two
    // failures. The names are as long as "4a", which keeps the new copies close to the earlier one
    // in size.
    for (const QString& name : {QString("4b"), QString("4c")}) {
        SCOPED_TRACE(name.toStdString());
        renameClass(w, name);
        {
            // Four KiB less than the earlier copy takes up, so a copy of nearly the same content
            // cannot be completed.
            const FileSizeLimit room(earlier.size() - 4 * 1024);
            clock.scheduler.advance(2min);
            DocumentController::shared().waitForBackgroundSave(doc);
        }
        settle();
        EXPECT_EQ(bytesOf(copy), earlier);
        EXPECT_TRUE(hostOf(w)->isWindowModified());
    }
    // The teacher is told once about two failures, and in the list for recovery copies. The list
    // of failed saves has to stay empty, as the teacher did not ask for a save.
    EXPECT_EQ(presenter.recoveryCopyErrors,
              QStringList{"Er is niet genoeg ruimte op de schijf om de herstelkopie van “Wiskunde 4B” te bewaren."});
    EXPECT_TRUE(presenter.saveErrors.isEmpty()) << presenter.saveErrors.join(", ").toStdString();
    EXPECT_EQ(bytesOf(path), file);

    renameClass(w, "4d");
    clock.scheduler.advance(2min);
    DocumentController::shared().waitForBackgroundSave(doc);
    settle();
    // With room again the copy holds the newest edit, skipping the two that never reached the
    // disk.
    EXPECT_EQ(MarkingDocument::fromFile(copy).project.className, QString("4d"));
    EXPECT_EQ(presenter.recoveryCopyErrors.size(), 1);
}

// A Save As that cannot be written says why about the file, as the exports do: a file where the
// folder should be, a folder where the file should go, a name too long, a folder that is not there,
// a place nobody may write. The project file stays as it was and the window keeps its changes.
TEST_F(AppWindows, ASaveThatCannotBeWrittenSaysWhyAboutTheFile)
{
    app->launch();
    clock.scheduler.advance(200ms);
    const QString path = projectFile("Wiskunde 4B.zervik");
    const QByteArray file = bytesOf(path);
    ProjectMainWindow* w = open(path);
    ASSERT_TRUE(w);
    ProjectDocument& doc = w->document();
    renameClass(w, "4B (nieuw)");
    // An ordinary file that the first case uses as if it were a folder.
    QFile notes(dir.filePath("notities.txt"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly) && notes.write("van de docent") > 0);
    notes.close();
    // A folder that already carries the name the second case wants to save under.
    ASSERT_TRUE(QDir(dir.path()).mkdir("Kopie.zervik"));
    const QString here = QDir::toNativeSeparators(dir.path());
    // 250 letters plus the 7 of ".zervik" make 257 characters, just over the 255 bytes that common
    // Linux file systems allow for one name.
    const QString longName = QString(250, QChar(u'k')) + ".zervik";
    // One row per cause: the path the save panel answers with and the sentence the teacher must
    // read. The last row relies on /sys, where Linux does not let ordinary files be created.
    const struct {
        const char* name;
        QString chosen, said;
    } cases[] = {
        {"into a file", notes.fileName() + "/Kopie.zervik",
         "Het bestand “Kopie.zervik” kan niet worden bewaard, omdat “" + QDir::toNativeSeparators(notes.fileName()) +
             "” een bestand is en geen map. Kies een andere map."},
        {"onto a folder", dir.filePath("Kopie.zervik"),
         "Het bestand “Kopie.zervik” kan niet worden bewaard, omdat er in de map “" + here +
             "” al een map met die naam staat. Kies een andere naam."},
        {"a name too long", dir.filePath(longName),
         "Het bestand “" + longName + "” kan niet worden bewaard, omdat de naam te lang is. Kies een kortere naam."},
        {"into a folder that is not there", dir.filePath("weg/Kopie.zervik"),
         "Het bestand “Kopie.zervik” kan niet worden bewaard, omdat de map “" +
             QDir::toNativeSeparators(dir.filePath("weg")) + "” niet bestaat. Kies een andere map."},
        {"where nobody may write", "/sys/Kopie.zervik",
         "Het bestand “Kopie.zervik” kan niet worden bewaard in de map “/sys”. Kies een andere map of controleer of je "
         "er mag schrijven."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        presenter.saveErrors.clear();
        presenter.savePath = c.chosen;
        menus(w)->action("saveAs")->trigger();
        DocumentController::shared().waitForSave(doc);
        settle();
        // Exactly one message per attempt. The assertion also guards the index in the next line.
        ASSERT_EQ(presenter.saveErrors.size(), 1) << presenter.saveErrors.join(" / ").toStdString();
        // The sentence is compared up to the bracket. The system's own message follows it, and its
        // wording depends on the system and its language.
        EXPECT_TRUE(presenter.saveErrors[0].startsWith(c.said + " (Systeemmelding: ")) << presenter.saveErrors[0].toStdString();
        // A failed Save As must not move the document to the chosen path. The next plain save
        // still has to go to the original file.
        EXPECT_EQ(doc.filePath(), path);
        EXPECT_TRUE(doc.isEdited());
        EXPECT_EQ(bytesOf(path), file);
    }
}

// A recovery copy that cannot be made for another reason than a full disk is told as well, once,
// with that reason: a file where the recovery folder should be, a recovery folder on a read-only
// disk. The project itself is left alone; once the folder can be written, the copy is made.
TEST_F(AppWindows, ARecoveryCopyThatCannotBeMadeIsToldWithItsReason)
{
    DocumentController::shared().setAutosaveDelay(2min);
    app->launch();
    clock.scheduler.advance(200ms);
    const QString path = projectFile("Wiskunde 4B.zervik");
    const QByteArray file = bytesOf(path);
    ProjectMainWindow* w = open(path);
    ASSERT_TRUE(w);
    ProjectDocument& doc = w->document();
    const QString standing = dir.filePath("Herstel-bestand");
    QFile plain(standing);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly) && plain.write("geen map") > 0);
    plain.close();
    // A small file system in memory, 8 << 20 bytes or 8 MiB, that can be made read-only without
    // touching the real disk.
    ScratchMount disk(ScratchMount::Kind::tmpfs, 8 << 20);
    // The order matters: the folder is made while the disk can still be written, and only then is
    // it set to read-only. The first step that fails ends the chain and leaves the case out.
    const bool readOnly = disk.isMounted() && QDir(disk.path()).mkdir("Herstel") && disk.makeReadOnly();
    // Mounting may not be permitted where the tests run. The reason is then printed and the test
    // goes on with the case that needs no mount.
    if (!readOnly)
        std::cout << "[ SKIPPED  ] the read-only disk: " << disk.skipReason().toStdString() << std::endl;

    struct Case {
        const char* name;
        QString folder, said;
    };
    // The recovery folder is placed below a plain file, so creating it is impossible for any user.
    // The expected text stops where the system's own message starts.
    QList<Case> cases{{"a file in its place", standing + "/Herstel",
                       "De map voor herstelkopieën “" + QDir::toNativeSeparators(standing + "/Herstel") +
                           "” kan niet worden gemaakt, omdat “" + QDir::toNativeSeparators(standing) +
                           "” een bestand is en geen map. (Systeemmelding: "}};
    if (readOnly)
        cases.append({"a read-only disk", disk.path() + "/Herstel",
                      "Zervikon mag niet schrijven in de map voor herstelkopieën “" +
                          QDir::toNativeSeparators(disk.path() + "/Herstel") + "”. (Systeemmelding: "});
    // Counts through all cases so that no two edits carry the same name. The first case fails on
    // 4b-1 and 4b-2 and writes 4b-3; the second goes on with 4b-4.
    int name = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Moving the recovery folder takes effect for the autosaves that follow, while the project
        // stays open with its changes.
        DocumentController::shared().setRecoveryFolder(c.folder);
        presenter.recoveryCopyErrors.clear();
        // Two edits with an autosave after each, so the cause is met twice and may still be told
        // only once.
        for (int change = 0; change < 2; ++change) {
            renameClass(w, QString("4b-%1").arg(++name));
            clock.scheduler.advance(2min);
            DocumentController::shared().waitForBackgroundSave(doc);
            settle();
        }
        ASSERT_EQ(presenter.recoveryCopyErrors.size(), 1) << "told once";
        EXPECT_TRUE(presenter.recoveryCopyErrors[0].startsWith(c.said)) << presenter.recoveryCopyErrors[0].toStdString();
        EXPECT_TRUE(presenter.recoveryCopyErrors[0].endsWith(")")) << presenter.recoveryCopyErrors[0].toStdString();
        EXPECT_TRUE(presenter.saveErrors.isEmpty()) << presenter.saveErrors.join(", ").toStdString();
        EXPECT_EQ(bytesOf(path), file);
        EXPECT_TRUE(hostOf(w)->isWindowModified());

        // A folder that can be written: the copy is made, and a later failure is told again.
        DocumentController::shared().setRecoveryFolder(dir.filePath("Herstel"));
        const QString written = QString("4b-%1").arg(++name);
        renameClass(w, written);
        clock.scheduler.advance(2min);
        DocumentController::shared().waitForBackgroundSave(doc);
        settle();
        // The store is fetched again after the folder was changed, because the path of the copy
        // depends on the folder.
        const QString copy = DocumentController::shared().recoveryStore().copyPath(RecoveryStore::keyForPath(path));
        EXPECT_EQ(MarkingDocument::fromFile(copy).project.className, written);
        // The successful copy adds no message. In the second round the count starts from zero
        // again and must reach one, which shows that a success makes the next failure worth
        // telling.
        EXPECT_EQ(presenter.recoveryCopyErrors.size(), 1);
    }
}

// Uses the real message boxes in place of the fake presenter. Each question is asked twice, once
// answered with Return and once with Escape, and the texts, buttons and modality are noted while
// the box is open.
TEST_F(AppWindows, TheQuestionsOfTheDocumentLayerAndTheirKeys)
{
    app->launch();
    ProjectMainWindow* w = open(projectFile("Wiskunde 4B.zervik"));
    ASSERT_TRUE(w);
    DocumentPanels panels;
    struct Shown {
        QString text, informative, defaultButton, escapeButton;
        QStringList buttons;
        Qt::WindowModality modality = Qt::NonModal;
        QWidget* over = nullptr;
    };
    // Answers the message box that comes up with `key` and notes what it showed.
    auto answer = [](int key, Shown& shown) {
        // The box blocks its caller, so the answer has to be queued beforehand; the timer fires
        // inside the box's own event loop. The note is held by reference, and therefore has to
        // live until the question returns.
        QTimer::singleShot(0, [key, &shown] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_TRUE(box);
            shown.text = box->text();
            shown.informative = box->informativeText();
            for (QAbstractButton* b : box->buttons())
                shown.buttons << b->text();
            shown.defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
            shown.escapeButton = box->escapeButton() ? box->escapeButton()->text() : QString();
            shown.modality = box->windowModality();
            // Takes the window of the parent, as a box may be attached to a page inside a window.
            // The checks compare it with the host.
            shown.over = box->parentWidget() ? box->parentWidget()->window() : nullptr;
            QTest::keyClick(box, Qt::Key(key));
        });
    };

    for (const auto& [key, expected] : {std::pair{int(Qt::Key_Return), DocumentPresenter::SaveChoice::save},
                                        std::pair{int(Qt::Key_Escape), DocumentPresenter::SaveChoice::cancel}}) {
        Shown shown;
        // Must come before the question. In the other order the box would wait for a key that
        // nobody presses.
        answer(key, shown);
        EXPECT_EQ(panels.askToSaveChanges(w->document()), expected);
        EXPECT_EQ(shown.text, "Wil je de wijzigingen in “Wiskunde 4B” bewaren?");
        EXPECT_EQ(shown.informative, "Als je ze niet bewaart, gaan je wijzigingen verloren.");
        // The order of buttons in a message box depends on the desktop's style, so the names are
        // sorted before they are compared.
        shown.buttons.sort();
        EXPECT_EQ(shown.buttons, (QStringList{"Annuleer", "Bewaar", "Niet bewaren"}));
        EXPECT_EQ(shown.defaultButton, "Bewaar");
        EXPECT_EQ(shown.escapeButton, "Annuleer");
        EXPECT_EQ(shown.modality, Qt::WindowModal);
        EXPECT_EQ(shown.over, hostOf(w));
    }

    const DocumentPresenter::RecoveryCopy copy{"Wiskunde 4B", QDateTime(QDate(2025, 3, 4), QTime(14, 5)), false};
    for (const auto& [key, expected] : {std::pair{int(Qt::Key_Return), DocumentPresenter::RecoveryChoice::recover},
                                        std::pair{int(Qt::Key_Escape), DocumentPresenter::RecoveryChoice::ignore}}) {
        Shown shown;
        answer(key, shown);
        EXPECT_EQ(panels.askToRecover(copy), expected);
        EXPECT_EQ(shown.text, "Wil je de niet-bewaarde wijzigingen in “Wiskunde 4B” herstellen?");
        EXPECT_TRUE(shown.informative.contains("Er is een herstelkopie van 4 maart 2025 om 14:05.")) << shown.informative.toStdString();
        shown.buttons.sort();
        EXPECT_EQ(shown.buttons, (QStringList{"Herstel", "Negeer"}));
        EXPECT_EQ(shown.defaultButton, "Herstel");
        EXPECT_EQ(shown.escapeButton, "Negeer");
    }

    // The file changed on disk: Return saves elsewhere, Escape cancels; over the window.
    for (const auto& [key, expected] : {std::pair{int(Qt::Key_Return), DocumentPresenter::ChangedFileChoice::saveElsewhere},
                                        std::pair{int(Qt::Key_Escape), DocumentPresenter::ChangedFileChoice::cancel}}) {
        Shown shown;
        answer(key, shown);
        EXPECT_EQ(panels.askAboutChangedFile(w->document()), expected);
        EXPECT_EQ(shown.text, "Het bestand “Wiskunde 4B.zervik” is gewijzigd door een ander programma.");
        EXPECT_TRUE(shown.informative.contains("Als je toch bewaart, gaan die wijzigingen verloren.")) << shown.informative.toStdString();
        shown.buttons.sort();
        EXPECT_EQ(shown.buttons, (QStringList{"Annuleer", "Bewaar als…", "Bewaar toch"}));
        EXPECT_EQ(shown.defaultButton, "Bewaar als…");
        EXPECT_EQ(shown.escapeButton, "Annuleer");
        EXPECT_EQ(shown.modality, Qt::WindowModal);
        EXPECT_EQ(shown.over, hostOf(w));
    }

    // The file open elsewhere, to be opened here or saved over from the window: Return and Escape
    // both leave it alone. Who has it open comes from a file anyone can write, so it shows as plain
    // text. The sentence says where: on another computer, in another window on this one, or, when
    // the lock file does not tell who, that it may be open elsewhere.
    const QDateTime since = QDateTime(QDate(2025, 3, 4), QTime(14, 5)).toUTC();
    // One row for each thing the lock can tell. The time is handed over in UTC and must be shown
    // in local time: on a machine at UTC+1 the row holds 13:05 and the box says 14:05. The name in
    // angle brackets would turn bold if it were taken for markup.
    const struct {
        const char* where;
        DocumentPresenter::FileInUse use;
        QString text;
        QString informative;
    } uses[] = {
        {"another computer", {"Wiskunde 4B", "<b>anna</b>", "lokaal-12", since},
         "Het project “Wiskunde 4B” is al geopend op een andere computer.",
         "Het is geopend door <b>anna</b> op lokaal-12 sinds 4 maart 2025 om 14:05. "},
        {"this computer", {"Wiskunde 4B", "anna", DocumentLock::thisProcess().host, since},
         "Het project “Wiskunde 4B” is al geopend in een ander Zervikon-venster.",
         "Het is geopend door anna op " + DocumentLock::thisProcess().host + " sinds 4 maart 2025 om 14:05. "},
        {"nobody named", {"Wiskunde 4B", {}, {}, {}}, "Het project “Wiskunde 4B” is mogelijk al ergens anders geopend.",
         "Zervikon kan niet nagaan wie het heeft geopend. "},
    };
    for (const auto& row : uses) {
        SCOPED_TRACE(row.where);
        const DocumentPresenter::FileInUse& use = row.use;
        // The same user is asked about in two ways, when opening and when saving over. A null
        // window stands for the first question, which has no project window to lie over.
        const struct {
            const char* question;
            std::function<bool()> leftAlone;
            QString anyway;
            QString consequence;
            Qt::WindowModality modality;
            QWidget* over;
        } inUse[] = {
            {"open", [&] { return panels.askToOpenFileInUse(use) == DocumentPresenter::InUseChoice::cancel; }, "Open toch",
             "Sluit het project eerst daar, of open het hier toch.", Qt::ApplicationModal, nullptr},
            {"save over",
             [&] { return panels.askToSaveOverFileInUse(w->document(), use) == DocumentPresenter::SaveInUseChoice::cancel; },
             "Bewaar toch", "Sluit het project eerst daar, of bewaar onder een andere naam.", Qt::WindowModal, hostOf(w)},
        };
        for (const auto& question : inUse) {
            SCOPED_TRACE(question.question);
            for (const int key : {int(Qt::Key_Return), int(Qt::Key_Escape)}) {
                Shown shown;
                QStringList formats;
                // Queued before the answering timer, so it runs first and sees the box while it is
                // still open. It looks at labels that have text and no picture, which leaves the
                // icon out.
                QTimer::singleShot(0, [&formats] {
                    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                        for (QLabel* label : box->findChildren<QLabel*>())
                            if (!label->text().isEmpty() && label->pixmap().isNull())
                                formats << (label->textFormat() == Qt::PlainText ? "plain" : "rich");
                });
                answer(key, shown);
                EXPECT_TRUE(question.leftAlone());
                EXPECT_EQ(shown.text, row.text);
                EXPECT_TRUE(shown.informative.startsWith(row.informative)) << shown.informative.toStdString();
                EXPECT_TRUE(shown.informative.endsWith(question.consequence)) << shown.informative.toStdString();
                // The two labels are the question and the explanation under it. Both must be plain
                // text, because both hold words read from files.
                EXPECT_EQ(formats, (QStringList{"plain", "plain"}));
                shown.buttons.sort();
                EXPECT_EQ(shown.buttons, (QStringList{"Annuleer", question.anyway}));
                // Cancel is the default and the escape button at once, so that a quick Return
                // cannot open or overwrite a project in use.
                EXPECT_EQ(shown.defaultButton, "Annuleer");
                EXPECT_EQ(shown.escapeButton, "Annuleer");
                // Modality and parent are compared for the question that belongs to a window.
                if (question.over) {
                    EXPECT_EQ(shown.modality, question.modality);
                    EXPECT_EQ(shown.over, question.over);
                }
            }
        }
    }
}

// Chooses Help twice and compares the window, its content object, the chapter, the search text and
// the selection before and after. Had the second command built the content anew, the pointer and
// the search would differ.
TEST_F(AppWindows, HelpOpensOneWindowThatKeepsItsPageSearchAndSelection)
{
    app->launch();
    ProjectMainWindow* w = open(projectFile("a.zervik"));
    ASSERT_TRUE(w);
    AppMenus* m = menus(w);
    m->action("help")->trigger();
    QWidget* help = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == HelpWindow::windowID)
            help = top;
    ASSERT_TRUE(help);
    EXPECT_TRUE(help->isVisible());
    auto* content = help->findChild<HelpWindowContent*>();
    ASSERT_TRUE(content);
    EXPECT_EQ(content->reader().current(), HelpChapter::home);
    // Another row is selected first, so the chapter found by the search below is a real change of
    // selection.
    content->chapterList()->setCurrentRow(3);
    content->searchField()->setText("norm");
    ASSERT_EQ(content->selectedChapter(), HelpChapter::analyze);

    // Chosen again: the same window, as it was.
    m->action("help")->trigger();
    // Counts windows by object name over the whole app, hidden ones included, so a second window
    // behind the first would be noticed.
    int windows = 0;
    for (QWidget* top : QApplication::topLevelWidgets())
        windows += top->objectName() == HelpWindow::windowID;
    EXPECT_EQ(windows, 1);
    EXPECT_EQ(help->findChild<HelpWindowContent*>(), content);
    EXPECT_EQ(content->reader().current(), HelpChapter::analyze);
    EXPECT_EQ(content->searchField()->text(), "norm");
    EXPECT_EQ(content->selectedChapter(), HelpChapter::analyze);
    help->close();
}

// A comment typed on the scan and left open, 50 times for each way of leaving the grade step:
// the work-step keys Ctrl+1, 2, 4 and 5, a click on another step's tab, and closing the window
// with Ctrl+W, saving the changes. Each try types its own text; the project (after the close, the
// saved file) holds it.
TEST_F(AppWindows, ACommentBeingTypedOnTheScanIsKeptWhenTheStepChangesOrTheWindowClosesWithSaving)
{
    app->launch();
    clock.scheduler.advance(200ms);
    // The clicks on the scan wait out the double-click interval; a short one keeps the tries quick.
    const int doubleClick = QApplication::doubleClickInterval();
    QApplication::setDoubleClickInterval(1);
    // The double-click interval holds for the whole application. The guard puts it back on each
    // way out of the test, including a failed assertion.
    const auto restore = qScopeGuard([&] { QApplication::setDoubleClickInterval(doubleClick); });
    const QString path = projectFile("anouk.zervik", framedPupil());
    // A key with Ctrl pressed in the window, the window active as after a click into it.
    const auto command = [&](ProjectMainWindow* w, Qt::Key key) {
        QWidget* host = hostOf(w);
        if (QApplication::activeWindow() != host) {
            host->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(host, 3000));
        }
        // The key goes to the widget with the focus when that is in this window, so an open editor
        // gets the first chance at it, as with a real keyboard. Otherwise the window itself
        // receives it.
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus && focus->window() == host ? focus : host, key, Qt::ControlModifier);
    };
    // Opens the grade step with Ctrl+3 and types `text` on a new mark of question 1; the editor stays open.
    const auto typeComment = [&](ProjectMainWindow* w, const QString& text) -> GradingStepPane* {
        command(w, Qt::Key_3);
        // The workspace is another pane in the other steps, so the cast gives null if Ctrl+3 did
        // not lead to the grading step. The caller then stops at its assertion.
        auto* pane = dynamic_cast<GradingStepPane*>(w->content()->workspace());
        auto* canvas = pane ? pane->findChild<ScanScrollView*>() : nullptr;
        if (!canvas)
            return nullptr;
        GradingStepHarness::selectAnswer(*pane, w->document().project(), 0, QStringLiteral("1"));
        const PageRef page = w->document().project().students[0].pages.first();
        // The page has to be on the canvas before a mark can be placed on it. The wait covers the
        // time the scan needs to appear.
        if (!GradingStepHarness::waitForPageOf(*canvas, page))
            return nullptr;
        InlineCommentView* editor = GradingStepHarness::openCommentOnNewMarkOf(*canvas, page, QPointF(0.5, 0.12));
        if (!editor)
            return nullptr;
        QTest::keyClicks(editor, text);
        return pane;
    };
    // Lists the text of the first pupil's marks. A mark without a comment gives an empty string,
    // so a mark that lost its text differs from one that was never made.
    const auto comments = [](const Project& p) {
        QStringList out;
        for (const ErrorMark& mark : p.students[0].paperMarks())
            out << mark.comment.value_or(QString());
        return out;
    };

    // While the editor has the focus the work-step keys do nothing; once the focus has gone,
    // in the same turn, they switch the step.
    const auto key = [&](Qt::Key k) {
        // The letter is captured by value because k ends with the call that builds this function,
        // while the function is used much later. The things taken by reference live in the test
        // itself.
        return [&, k](ProjectMainWindow* w, GradingStepPane* pane) {
            command(w, k);
            EXPECT_EQ(w->content()->controller().state().workStep, WorkStep::marking);
            EXPECT_TRUE(pane->findChild<InlineCommentView*>()) << "the editor stays open";
            // Moves the focus to the pupil list, which ends the typing. The same key pressed
            // straight after must both keep the comment and change the step.
            pane->sidebar()->list()->setFocus();
            command(w, k);
        };
    };
    // The number of the running try, set just before a way of leaving is used. The step-tab entry
    // reads it to choose its tab.
    int tries = 0;
    // Six ways of leaving, tried 50 times each, which makes 300 comments. The flag marks the way
    // that ends with the window closed, since its result has to be read from the file.
    const struct {
        const char* name;
        std::function<void(ProjectMainWindow*, GradingStepPane*)> leave;
        bool closes = false;
    } ways[] = {
        {"Ctrl+1", key(Qt::Key_1)},
        {"Ctrl+2", key(Qt::Key_2)},
        {"Ctrl+4", key(Qt::Key_4)},
        {"Ctrl+5", key(Qt::Key_5)},
        // A click on another step's tab, through the window.
        {"step tabs",
         [&](ProjectMainWindow* w, GradingStepPane*) {
             QWidget* host = hostOf(w);
             ToolbarModePicker* tabs = nullptr;
             // The window can hold several toolbars, so the tabs are taken from the one that is
             // visible.
             for (auto* toolbar : host->findChildren<WorkspaceToolbarView*>())
                 if (toolbar->isVisible())
                     tabs = toolbar->stepTabs();
             ASSERT_TRUE(tabs);
             // Cycles through the four other steps and leaves out tab 2, the grading step itself:
             // tries 0, 1, 2, 3 and 4 click tabs 0, 1, 3, 4 and 0.
             const int tab = std::array{0, 1, 3, 4}[tries % 4];
             // Sent to the native window with window coordinates, so Qt finds the widget under the
             // pointer by itself, as for a real click.
             QTest::mouseClick(host->windowHandle(), Qt::LeftButton, {},
                               tabs->mapTo(host, tabs->buttonRect(tab).center().toPoint()));
             // The step follows once the toolbar's transition has run on the window's clock.
             clock.scheduler.advance(WorkspaceSelection::toolbarTransitionDuration);
         }},
        {"close with saving", [&](ProjectMainWindow* w, GradingStepPane*) { command(w, Qt::Key_W); }, true},
    };
    // Kept between tries. The window stays open while steps are changed and is null after a close,
    // which makes the next try open it again.
    ProjectMainWindow* w = nullptr;
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        int lost = 0;
        for (int i = 0; i < 50; ++i) {
            SCOPED_TRACE(i);
            const QString text = QStringLiteral("%1, poging %2").arg(QString::fromLatin1(way.name)).arg(i);
            // Applies to the first closing try, when the window of the previous way is still open.
            // It is closed without saving, so that each closing try starts from a freshly written
            // file.
            if (way.closes && w) {
                presenter.saveChoices = {DocumentPresenter::SaveChoice::discard};
                command(w, Qt::Key_W);
                settle();
                w = nullptr;
            }
            if (!w) {
                // Writes the pupil without marks over the file again, as the previous closing try
                // saved its comment there.
                projectFile("anouk.zervik", framedPupil());
                w = open(path);
                ASSERT_TRUE(w);
                presenter.saveQuestions.clear();
                presenter.saveChoices = {DocumentPresenter::SaveChoice::save};
            }
            // Remembers where the undo history stood. Adding a mark and typing its comment may
            // take several steps, and the clean-up undoes back to this point however many there
            // were.
            const int before = w->document().undoStack().index();
            GradingStepPane* pane = typeComment(w, text);
            ASSERT_TRUE(pane);
            tries = i;
            way.leave(w, pane);
            settle();
            if (way.closes) {
                w = nullptr;
                // Exactly one question about this project: the typed comment counts as a change,
                // even though its editor was still open at the close.
                EXPECT_EQ(presenter.saveQuestions, QStringList{"anouk"});
                // Adds one when the saved file does not hold exactly this try's text. Counting,
                // rather than stopping at once, shows how often it goes wrong out of 50.
                lost += comments(MarkingDocument::fromFile(path).project) != QStringList{text};
                continue;
            }
            EXPECT_NE(w->content()->controller().state().workStep, WorkStep::marking);
            lost += comments(w->document().project()) != QStringList{text};
            // Back to the pupil without marks for the next try.
            while (w->document().undoStack().index() > before)
                w->document().undoStack().undo();
            // The next try compares the complete list of comments, so a mark left behind would
            // count as a loss there.
            ASSERT_TRUE(w->document().project().students[0].paperMarks().isEmpty());
        }
        EXPECT_EQ(lost, 0);
    }
}

// ---- The app-wide windows, opened from the menus over real project windows -------------------

namespace {

template <class T> T* topLevel(const QString& name = {})
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* w = qobject_cast<T*>(top); w && w->isVisible() && (name.isEmpty() || w->objectName() == name))
            return w;
    return nullptr;
}

} // namespace

// For windows that serve the whole app and follow the project in front. Which project window is
// active decides what they show and change, so these helpers bring a page forward and let the app
// react before a test goes on.
class AppWideWindows : public AppFixture {
protected:
    // The window comes forward as a click on it brings it; the app's deferred work follows.
    void activate(QWidget* page)
    {
        // The host is activated, then the events are delivered, then the work they put on the
        // manual clock is run, and then the events of that work. Stopping earlier could leave a
        // settings pane showing the previous project.
        hostOf(page)->activateWindow();
        settle();
        clock.scheduler.runDue();
        settle();
    }
    // Opens a project and brings it to the front; returns null when it did not open, without
    // touching the active window.
    ProjectMainWindow* openActive(const QString& name, const Project& project = classProject())
    {
        ProjectMainWindow* w = open(projectFile(name, project));
        if (w)
            activate(w);
        return w;
    }
};

// Keeps two projects open and checks after each change that one was written and the other was not.
// The settings window stays open while the projects take turns in front.
TEST_F(AppWideWindows, SettingsEditTheProjectOfTheWindowInFrontAndFollowTheNextOne)
{
    app->launch();
    clock.scheduler.advance(200ms);
    ProjectMainWindow* wiskunde = openActive("Wiskunde 4B.zervik");
    ProjectMainWindow* biologie = open(projectFile("Biologie 3A.zervik", classProject({"Sem Visser"})));
    ASSERT_TRUE(wiskunde && biologie);
    // The second project was opened last, so the first is brought forward before the settings are
    // opened.
    activate(wiskunde);

    menus(wiskunde)->action("settings")->trigger();
    ZervikonSettingsWindow* settings = ZervikonSettingsWindow::existing();
    ASSERT_TRUE(settings && settings->isVisible());
    settings->toolbarItem(SettingsPane::exportOptions)->click();
    SettingsForm* form = settings->content();
    // This label is read again after the other project comes forward, so the pane has to update it
    // in place.
    auto* active = form->findChild<QLabel*>("activeProject");
    ASSERT_TRUE(active);
    EXPECT_EQ(active->text(), "Wiskunde 4B");
    // Finds a colour by its tooltip, anew at each use, and gives null when there is none.
    auto swatch = [&](const QString& title) {
        for (SettingsSwatch* s : form->findChild<QWidget*>("swatches")->findChildren<SettingsSwatch*>())
            if (s->toolTip() == title)
                return s;
        return static_cast<SettingsSwatch*>(nullptr);
    };

    // A swatch writes the window's project as one undo step of its document, and only that one.
    swatch("Donkerblauw")->click();
    ASSERT_TRUE(wiskunde->document().project().exportOptions);
    EXPECT_EQ(wiskunde->document().project().exportOptions->correctionColor, "173A79");
    EXPECT_EQ(wiskunde->document().undoStack().count(), 1);
    EXPECT_TRUE(wiskunde->document().isEdited());
    // The project behind has no undo step, so the click on the colour did not reach it.
    EXPECT_EQ(biologie->document().undoStack().count(), 0);
    EXPECT_TRUE(swatch("Donkerblauw")->isSelected());

    // The other project window comes forward: the pane shows its project; the next click writes it.
    activate(biologie);
    EXPECT_EQ(active->text(), "Biologie 3A");
    EXPECT_FALSE(swatch("Donkerblauw")->isSelected());
    swatch("Groen")->click();
    EXPECT_EQ(biologie->document().undoStack().count(), 1);
    // The second click went to the other project; the colour chosen earlier for this one is
    // unchanged.
    EXPECT_EQ(wiskunde->document().project().exportOptions->correctionColor, "173A79");

    // The footer template: the pills carry the values of the project in front; a typed character
    // is stored for every project at once.
    settings->toolbarItem(SettingsPane::general)->click();
    QPushButton* footerButton = nullptr;
    for (QPushButton* b : settings->content()->findChildren<QPushButton*>())
        if (b->text() == "Voettekst bewerken…")
            footerButton = b;
    ASSERT_TRUE(footerButton);
    footerButton->click();
    TokenTemplateWindow* footer = TokenTemplateWindow::existing(TokenTemplateKind::footer);
    ASSERT_TRUE(footer && footer->isVisible());
    // Gathers the pills by their id, so the checks do not depend on the order in which the tokens
    // are listed.
    QMap<QString, QString> values;
    for (const TemplateToken& t : footer->tokens())
        values.insert(t.id, t.value);
    EXPECT_EQ(values.value("student"), "Sem Visser");
    EXPECT_EQ(values.value("reference"), "Biologie 3A");
    auto* text = footer->findChild<TokenTemplateTextEdit*>();
    ASSERT_TRUE(text);
    text->setFocus();
    text->moveCursor(QTextCursor::End);
    // Typed at the end of the default text, so the stored template must be that default with one
    // "!" after it.
    QTest::keyClicks(text, "!");
    // The text is found in the preferences and not in a project, which is what makes it hold for
    // all projects.
    EXPECT_EQ(prefs.preferences.stringValue(TokenTemplates::footerKey), TokenTemplates::defaultFooter() + "!");

    // Within half a second the pills follow the window that comes forward.
    activate(wiskunde);
    // The pills are refreshed on the manual clock. Half a second is the longest they may lag
    // behind the window in front.
    clock.scheduler.advance(500ms);
    values.clear();
    for (const TemplateToken& t : footer->tokens())
        values.insert(t.id, t.value);
    EXPECT_EQ(values.value("student"), "Anouk de Vries");
    EXPECT_EQ(values.value("reference"), "Wiskunde 4B");
    footer->close();
}

namespace {

// The exam-paper library windows of one test over the app's own library file, with the panels
// answered by the test.
struct LibraryPanels {
    // Handed to the library windows by address. It has to outlive them, which the destructor below
    // sees to.
    AnsweredExamPaperPanels panels;
    LibraryPanels()
    {
        // Windows that earlier tests left behind hold their own services.
        ExamPaperLibraryWindow::discardForTesting();
        // Set after old windows are discarded, as a window made earlier keeps the services it was
        // built with.
        ExamPaperLibraryWindow::setServicesForTesting(ExamPaperLibraryView::Services{std::nullopt, &panels, nullptr, {}});
    }
    // Discards the windows first, since they point at the panels that end with this object. As a
    // local of the test it also goes before the fixture's TearDown runs.
    ~LibraryPanels()
    {
        ExamPaperLibraryWindow::discardForTesting();
        ExamPaperLibraryWindow::setServicesForTesting(std::nullopt);
    }
};

} // namespace

// Takes one PDF from the import command to a new project: imported, adjusted in the editor,
// stored, made the standard, and then found in a fresh document. The project from which the
// command was given must not change.
TEST_F(AppWideWindows, TheExamPaperCommandImportsABlankPaperThatNewProjectsThenStartWith)
{
    LibraryPanels library;
    // The answer the open panel will give: a one-page blank A4 paper written to the temporary
    // folder, whose file name becomes the suggested name.
    library.panels.files = {writtenFile(dir.filePath("Schoolpapier.pdf"), blankA4Paper(1))};
    app->launch();
    clock.scheduler.advance(200ms);
    ProjectMainWindow* w = openActive("Wiskunde 4B.zervik");
    ASSERT_TRUE(w);

    // Wijzig > "Importeer examenpapier…": the manage window reads the library, then the panel.
    menus(w)->action("examPaper")->trigger();
    ExamPaperLibraryWindow* window = ExamPaperLibraryWindow::manager();
    ASSERT_TRUE(window && window->isVisible());
    EXPECT_EQ(window->windowTitle(), "Examenpapier beheren");
    ExamPaperLibraryView& view = *window->view();
    ASSERT_TRUE(editorSheetOpen(view));
    EXPECT_EQ(library.panels.panels, 1);
    ExamPaperTemplateEditor& editor = *view.editor();
    EXPECT_EQ(editor.nameField()->text(), "Schoolpapier");
    ExamPaperTemplateCanvas& canvas = *editor.canvas();
    ASSERT_TRUE(canvasPagesShown(canvas));

    // The grade frame dragged to the left on the canvas: one step of the sheet, none of the project.
    const QRectF grade = *editor.paper().manifest.logicalPages[0].fields.grade;
    const QPointF inside = canvasPoint(canvas, 0, grade.center());
    // The drag covers a tenth of the page's width on screen, whatever that is in pixels. In
    // fractions a left edge at 0.70 would end at 0.60; the check below allows 0.01 for rounding to
    // pixels.
    canvasDrag(canvas, inside, inside - QPointF(canvas.pageFrame(0).width() * 0.1, 0));
    const QRectF moved = *editor.paper().manifest.logicalPages[0].fields.grade;
    EXPECT_NEAR(moved.left(), grade.left() - 0.1, 0.01);
    // The editor has an undo history of its own. The drag counts there once, and not at all in the
    // project's history.
    EXPECT_EQ(editor.undoStack()->count(), 1);
    EXPECT_EQ(w->document().undoStack().count(), 0);

    // "Bewaar" stores it; made the standard, it is what the next new project starts with.
    editor.saveButton()->click();
    // The library already offered one paper, so the stored one is the second, at index 1.
    ASSERT_EQ(ExamPaperLibrary::variants().size(), 2);
    const ProjectExamPaper stored = ExamPaperLibrary::variants()[1];
    EXPECT_EQ(stored.manifest.displayName, "Schoolpapier");
    EXPECT_EQ(*stored.manifest.logicalPages[0].fields.grade, moved);
    EXPECT_EQ(view.state().selected, stored.id());
    view.standardButton()->click();
    EXPECT_EQ(ExamPaperLibrary::defaultID(), stored.id());
    view.doneButton()->click();
    EXPECT_FALSE(window->isVisible());

    // The command again opens the same window; the picked nothing changes nothing.
    activate(w);
    menus(w)->action("examPaper")->trigger();
    EXPECT_EQ(ExamPaperLibraryWindow::manager(), window);
    // The panel was asked a second time and gave no file, so the window is there without an
    // editor.
    EXPECT_EQ(library.panels.panels, 2);
    EXPECT_FALSE(view.editor());
    window->close();

    activate(w);
    menus(w)->action("new")->trigger();
    settle();
    ProjectMainWindow* fresh = nullptr;
    // The new project is found by its untitled name among the open documents, since the menu
    // command hands nothing back to the test.
    for (Document* d : DocumentController::shared().documents())
        if (d->displayName() == "Naamloos" && !d->windows().isEmpty())
            fresh = qobject_cast<ProjectMainWindow*>(d->windows().first());
    ASSERT_TRUE(fresh);
    ASSERT_TRUE(fresh->document().project().examPaper);
    // Compares the paper as a whole, so the moved grade frame and the name must have come along.
    EXPECT_EQ(*fresh->document().project().examPaper, stored);
}

// Opens two projects, chooses a paper from the settings of the one in front, and checks that the
// other is untouched. Undo in the project window then takes the paper out again.
TEST_F(AppWideWindows, TheChosenExamPaperGoesIntoTheProjectInFrontAsOneUndoStep)
{
    LibraryPanels library;
    const ProjectExamPaper school = ExamPaperLibrary::imported("Schoolpapier", blankA4Paper(1));
    // Stored without making it the standard. The projects opened below therefore do not get it by
    // themselves.
    ExamPaperLibrary::store(school, false);
    app->launch();
    clock.scheduler.advance(200ms);
    ProjectMainWindow* wiskunde = openActive("Wiskunde 4B.zervik");
    ProjectMainWindow* biologie = openActive("Biologie 3A.zervik");
    ASSERT_TRUE(wiskunde && biologie);
    activate(wiskunde);

    // Instellingen… > Projectinstellingen > "Examenpapier kiezen…".
    menus(wiskunde)->action("settings")->trigger();
    ZervikonSettingsWindow* settings = ZervikonSettingsWindow::existing();
    settings->toolbarItem(SettingsPane::exportOptions)->click();
    QPushButton* choose = nullptr;
    for (QPushButton* b : settings->content()->findChildren<QPushButton*>())
        if (b->text() == "Examenpapier kiezen…")
            choose = b;
    ASSERT_TRUE(choose && choose->isEnabled());
    choose->click();
    ExamPaperLibraryWindow* chooser = ExamPaperLibraryWindow::chooser();
    ASSERT_TRUE(chooser && chooser->isVisible());
    EXPECT_EQ(chooser->windowTitle(), "Examenpapier kiezen");
    ExamPaperLibraryView& view = *chooser->view();
    // The library is read in the background; the paper can be selected once both entries have
    // arrived.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.state().papers.size() == 2; }, 3000));
    view.select(school.id());
    ASSERT_TRUE(view.useButton()->isEnabled());
    view.useButton()->click();
    ASSERT_TRUE(wiskunde->document().project().examPaper);
    EXPECT_EQ(*wiskunde->document().project().examPaper, school);
    EXPECT_EQ(wiskunde->document().undoStack().count(), 1);
    // Compared as an optional, so a project with no paper at all also counts as different and no
    // value has to be present.
    EXPECT_NE(biologie->document().project().examPaper, std::optional<ProjectExamPaper>(school));
    EXPECT_EQ(biologie->document().undoStack().count(), 0);
    // Back in the settings window the pane names the paper; undo in the project window takes it
    // back out of the project.
    settings->activateWindow();
    settle();
    EXPECT_EQ(settings->content()->findChild<QLabel*>("examPaper")->text(), "Schoolpapier");
    activate(wiskunde);
    menus(wiskunde)->action("undo")->trigger();
    EXPECT_NE(wiskunde->document().project().examPaper, std::optional<ProjectExamPaper>(school));
}

// Takes the class and the questions of the project in front into the two list libraries, and
// renames a stored list in its row. The stored lists are read back through a new
// LocalAssessmentLists, independent of what the windows show.
TEST_F(AppWideWindows, TheListLibrariesKeepTheListsOfTheProjectInFrontAndRenameThemInPlace)
{
    app->launch();
    clock.scheduler.advance(200ms);
    // The three names, the class and the test title set here are what the entry sheets must
    // propose further down.
    Project klas = classProject({"Anouk de Vries", "Bram Jansen", "Chloé Bakker"});
    klas.className = QString("4B");
    klas.examTitle = QString("Proefwerk H3");
    ProjectMainWindow* w = openActive("Wiskunde 4B.zervik", klas);
    ASSERT_TRUE(w);

    // Archief > "Klassen beheren…", twice: one window, brought to the front.
    menus(w)->action("classes")->trigger();
    AssessmentListLibraryWindow* classes = AssessmentListLibraryWindow::existing(ManualAssessmentEntryKind::students);
    ASSERT_TRUE(classes && classes->isVisible());
    EXPECT_EQ(classes->windowTitle(), "Bewaarde klassenlijsten");
    AssessmentListLibraryView* view = classes->view();
    // The store of saved lists belongs to this test, so the library starts empty and the count of
    // 1 below is exact.
    EXPECT_EQ(view->panelTitle()->text(), "Geen bewaarde lijsten");
    activate(w);
    menus(w)->action("classes")->trigger();
    EXPECT_EQ(AssessmentListLibraryWindow::existing(ManualAssessmentEntryKind::students), classes);
    EXPECT_EQ(classes->view(), view) << "an open window keeps its view";
    int windows = 0;
    for (QWidget* top : QApplication::topLevelWidgets())
        windows += top->isVisible() && top->objectName() == "class-list-library";
    EXPECT_EQ(windows, 1);

    // "Importeer uit huidig project…": the class of the project in front in an entry sheet; saved,
    // it is a list of the library and the project is left as it was.
    ASSERT_TRUE(view->importButton()->isEnabled());
    QTest::mouseClick(view->importButton(), Qt::LeftButton);
    ManualAssessmentEntrySheet* sheet = view->editor();
    ASSERT_TRUE(sheet && sheet->isVisible());
    EXPECT_EQ(sheet->listNameField()->text(), "4B");
    // One row per pupil and no empty row after them, as the sheet was filled from the project.
    EXPECT_EQ(sheet->model().draft().rows.size(), 3);
    ASSERT_TRUE(sheet->saveButton()->isEnabled());
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    settle();
    const QList<SavedAssessmentList> stored = LocalAssessmentLists().load(ManualAssessmentEntryKind::students);
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].name, "4B");
    QStringList values;
    for (const auto& entry : stored[0].entries)
        values << entry.value;
    EXPECT_EQ(values, (QStringList{"Anouk de Vries", "Bram Jansen", "Chloé Bakker"}));
    // Taking a list from the project is a copy in one direction: nothing is added to the project's
    // undo history.
    EXPECT_EQ(w->document().undoStack().count(), 0);
    EXPECT_EQ(view->selectedID(), stored[0].id);

    // A click on the row puts its name into editing; what is typed there renames the stored list.
    AssessmentLibraryRow* row = view->row(stored[0].id);
    ASSERT_TRUE(row);
    classes->activateWindow();
    settle();
    // Clicks 4 pixels from the right edge at half height, away from the name itself: in a row of
    // 300 by 40 that is (296, 20). A click anywhere on the row has to start the editing.
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() - 4, row->height() / 2));
    settle();
    // The row is looked up again after the click, in case the list was rebuilt by the selection.
    AssessmentLibraryNameField* name = view->row(stored[0].id)->nameField();
    ASSERT_TRUE(name->hasFocus());
    // The whole name is selected, so typing replaces it. Otherwise the result would be the old and
    // new names run together.
    EXPECT_EQ(name->selectedText(), "4B");
    QTest::keyClicks(name, "Klas 4B");
    QTest::keyClick(name, Qt::Key_Return);
    settle();
    EXPECT_EQ(LocalAssessmentLists().load(ManualAssessmentEntryKind::students)[0].name, "Klas 4B");

    // "Toetsen beheren…": a window of its own for the questions, with their maxima.
    activate(w);
    menus(w)->action("tests")->trigger();
    AssessmentListLibraryWindow* tests = AssessmentListLibraryWindow::existing(ManualAssessmentEntryKind::questions);
    ASSERT_TRUE(tests && tests->isVisible());
    EXPECT_NE(tests, classes);
    EXPECT_TRUE(classes->isVisible());
    EXPECT_EQ(tests->windowTitle(), "Bewaarde opgavelijsten");
    QTest::mouseClick(tests->view()->importButton(), Qt::LeftButton);
    ManualAssessmentEntrySheet* questions = tests->view()->editor();
    ASSERT_TRUE(questions);
    EXPECT_EQ(questions->listNameField()->text(), "Proefwerk H3");
    QTest::mouseClick(questions->saveButton(), Qt::LeftButton);
    settle();
    const QList<SavedAssessmentList> tests_ = LocalAssessmentLists().load(ManualAssessmentEntryKind::questions);
    ASSERT_EQ(tests_.size(), 1);
    // Three entries must exist before the second one is read; it is question "2a" with a maximum
    // of 3 points.
    ASSERT_EQ(tests_[0].entries.size(), 3);
    EXPECT_EQ(tests_[0].entries[1].value, "2a");
    EXPECT_EQ(tests_[0].entries[1].maximum, 3);
}

// Position and step are not edits, so closing asks nothing and the file keeps its bytes. What was
// remembered has to come from the preferences when the same path is opened again.
TEST_F(AppWindows, AProjectClosedWithoutSavingComesBackAtItsFrameAndStep)
{
    app->launch();
    clock.scheduler.advance(200ms);
    const QString path = projectFile("a.zervik");
    const QByteArray before = bytesOf(path);
    ProjectMainWindow* w = open(path);
    ASSERT_TRUE(w);
    hostOf(w)->activateWindow();
    settle();

    // Moved, and on to the grading step; closed without a question, as nothing was edited.
    hostOf(w)->setGeometry(120, 70, 1100, 720);
    // Waits in real time for the window's new frame to be recorded. Closing earlier could store
    // the previous one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->document().value().windowPlacement()->frame() == QRectF(120, 70, 1100, 720); }));
    menus(w)->action("step.marking")->trigger();
    ASSERT_EQ(w->content()->workStep(), WorkStep::marking);
    settle();
    menus(w)->action("close")->trigger();
    settle();
    ASSERT_TRUE(DocumentController::shared().documents().isEmpty());
    EXPECT_EQ(presenter.saveQuestions, QStringList{});
    EXPECT_EQ(bytesOf(path), before) << "the file was not saved";
    // The place where the frame and step were kept, given that the file was shown not to have
    // changed.
    EXPECT_TRUE(prefs.preferences.contains(ProjectWorkspaceStore::preferencesKey));

    // Opened again: the frame and the step come back from the per-project store.
    ProjectMainWindow* again = open(path);
    ASSERT_TRUE(again);
    EXPECT_EQ(hostOf(again)->geometry(), QRect(120, 70, 1100, 720));
    EXPECT_EQ(again->content()->workStep(), WorkStep::marking);
    // The resume is optional, so its presence is established before its step is read.
    ASSERT_TRUE(again->document().value().windowPlacement()->resume());
    EXPECT_EQ(again->document().value().windowPlacement()->resume()->step, WorkStep::marking);
}

TEST_F(AppWindows, TheModelIsOfferedOnceAfterTheOpenPanelHasClosed)
{
    // A machine on which the local model can be downloaded: its helper is there, the model is not.
    QTemporaryDir models;
    QwenModelStore store(localStoreConfiguration(models.path(), SmallQwenModel::make(), &prefs.preferences));
    // The offer makes sense only where a download can start. Without this check a silent store
    // would look like a missing offer later on.
    ASSERT_TRUE(store.canStartDownload());
    // Records the titles of the alerts and answers at once, so no real dialog holds up the test.
    struct Offers final : QwenModelAlertPresenter {
        QStringList shown;
        std::optional<int> runModal(const QwenModelAlert& alert) override
        {
            shown << alert.title;
            return 1; // "Later"
        }
    } offers;
    ZervikonLaunchDelegate& delegate = app->launchDelegate();
    // Both hooks are replaced before launch, so the delegate asks about the small test store and
    // not about the models on this machine.
    delegate.needsFirstLaunchOffer = [&] { return QwenModelPrompts::needsFirstLaunchOffer(store, prefs.preferences); };
    delegate.offerOnFirstLaunch = [&] { QwenModelPrompts::offerOnFirstLaunch(store, prefs.preferences, offers); };

    // Nothing to restore: the Open panel shows, and for as long as it does the offer waits.
    presenter.openChoice = DocumentPresenter::OpenChoice{{projectFile("a.zervik")}, false};
    // Starts with a marker. The later comparison with an empty list can succeed only if the code
    // below really ran while the panel was up and replaced it.
    QStringList whilePanelShowed{"-"};
    // Runs while the app waits for its Open panel. It shows a real file dialog and lets two
    // seconds pass on the manual clock, far longer than the offer needs once the panel is gone.
    // The dialog is destroyed when this returns.
    presenter.whileOpenPanelShows = [&] {
        QFileDialog panel;
        panel.setOption(QFileDialog::DontUseNativeDialog);
        panel.show();
        panel.activateWindow();
        settle();
        clock.scheduler.advance(2s);
        whilePanelShowed = offers.shown;
    };
    app->launch();
    clock.scheduler.advance(200ms);
    clock.scheduler.runDue();
    ASSERT_EQ(presenter.openPanels, 1);
    EXPECT_EQ(whilePanelShowed, QStringList{});
    settle();
    ASSERT_EQ(DocumentController::shared().documents().size(), 1);

    // Closed, with the project it opened in front: the offer comes within a quarter second.
    clock.scheduler.advance(250ms);
    EXPECT_EQ(offers.shown, QStringList{"Qwen downloaden?"});
    // The offer is recorded as made although the answer was "Later", and that is what keeps it
    // from coming back.
    EXPECT_EQ(prefs.preferences.boolValue(QwenModelPrompts::offeredKey), std::optional<bool>(true));
    EXPECT_FALSE(delegate.waitingToOffer());

    // The app comes forward again later: no second offer.
    Q_EMIT ZervikonApplication::instance()->applicationStateChanged(Qt::ApplicationActive);
    // A full second, four times the quarter in which the first offer appeared.
    clock.scheduler.advance(1s);
    EXPECT_EQ(offers.shown.size(), 1);
}

// What the Account and Help menus cannot do is told: without a browser the address to open by
// hand; a sign-in stopped by the keychain or by the connection, with what stopped it.
TEST_F(AppWindows, TheAccountAndHelpMenusTellWhatIsMissing)
{
    // Starts from the built-in deployment and changes the server alone, so the addresses for the
    // account page and feedback stay as they are.
    OnlineDeployment deployment = OnlineDeployment::built();
    // A product server nobody listens on: the connection is refused.
    deployment.productServer = QUrl(QStringLiteral("https://127.0.0.1:1"));
    OnlineDeployment::setCurrentForTesting(deployment);
    QList<QUrl> opened;
    // Stands in for the browser: it notes the address and reports that it could not be opened,
    // which is what leads to the alert.
    ExternalBrowser::setOpenerForTesting([&](const QUrl& url) {
        opened << url;
        return false;
    });
    // No keychain to read: the launch's refresh of the session fails too, and says nothing.
    keychain.setFailing(true);
    app->launch();
    ProjectMainWindow* w = open(projectFile("a.zervik"));
    ASSERT_TRUE(w);
    AppMenus* m = menus(w);
    ASSERT_TRUE(m);
    m->refresh();

    m->action("accountManage")->trigger();
    m->action("feedback")->trigger();
    ASSERT_EQ(opened.size(), 2);
    ASSERT_EQ(alerts.presented.size(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(alerts.presented[i].startsWith("Geen browser gevonden|Zervikon kon geen webbrowser starten."));
        // The alert must end with the very address that was tried, in its encoded form, so that it
        // can be copied into a browser.
        EXPECT_TRUE(alerts.presented[i].endsWith(opened[i].toString(QUrl::FullyEncoded)));
    }

    alerts.presented.clear();
    m->action("signIn")->trigger();
    // Signing in reports its failure later, from background work, so the alert is awaited in real
    // time.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !alerts.presented.isEmpty(); }, 10000));
    EXPECT_EQ(alerts.presented.takeFirst(),
              "Aanmelden bij Zervikon|Zervikon kon de sessie niet in de sleutelhanger bijwerken. Controleer of de "
              "sleutelhanger van het bureaublad (GNOME Keyring of KWallet) draait en ontgrendeld is.");

    // The keychain works now, so the same command gets past it and is stopped by the refused
    // connection instead.
    keychain.setFailing(false);
    m->action("signIn")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !alerts.presented.isEmpty(); }, 20000));
    // Splits the recorded alert into title and text. value(1) below gives an empty string if there
    // is no text, and the check then fails without an invalid index.
    const QStringList parts = alerts.presented.takeFirst().split('|');
    EXPECT_EQ(parts[0], "Aanmelden bij Zervikon");
    EXPECT_TRUE(parts.value(1).startsWith("Aanmelden is niet gelukt. Probeer het opnieuw.\n\n")) << parts.value(1).toStdString();
    // Longer than the fixed sentence, so a cause follows it. Its wording comes from the network
    // layer and is not compared.
    EXPECT_GT(parts.value(1).size(), QString("Aanmelden is niet gelukt. Probeer het opnieuw.\n\n").size());

    // Both replacements hold for the whole process and the opener refers to a local list, so they
    // are taken back before that list goes.
    ExternalBrowser::setOpenerForTesting({});
    OnlineDeployment::setCurrentForTesting(std::nullopt);
}

// Windows of their own open where the teacher sees them: the help window in the middle of the
// screen, the exam-paper library's open panel over the library, the settings window inside the
// screen on every pane; a help search that finds nothing says so.
TEST_F(AppWindows, WindowsOfTheirOwnOpenWhereTheTeacherSeesThem)
{
    app->launch();
    ProjectMainWindow* w = open(projectFile("a.zervik"));
    ASSERT_TRUE(w);
    AppMenus* m = menus(w);
    // The area without panels and docks. Centring and fitting are measured against this rather
    // than the full screen.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();

    m->action("help")->trigger();
    QWidget* help = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == HelpWindow::windowID)
            help = top;
    ASSERT_TRUE(help);
    // Adds the horizontal and vertical distance. Two pixels are allowed because the centre of an
    // even or odd size is rounded to whole pixels.
    EXPECT_LE((help->frameGeometry().center() - screen.center()).manhattanLength(), 2) << "the help window is not centred";
    auto* content = help->findChild<HelpWindowContent*>();
    content->searchField()->setText("xyzzy");
    EXPECT_TRUE(content->listedChapters().isEmpty());
    auto* none = content->findChild<QLabel*>("help-no-results");
    ASSERT_TRUE(none);
    // Asks whether the label would show if the help window does, which does not depend on the
    // window really being on screen.
    EXPECT_TRUE(none->isVisibleTo(help));
    EXPECT_EQ(none->text(), "Geen hoofdstukken gevonden voor \u201cxyzzy\u201d.");
    content->searchField()->clear();
    EXPECT_FALSE(none->isVisibleTo(help));
    EXPECT_FALSE(content->listedChapters().isEmpty());
    help->close();

    m->action("examPaper")->trigger();
    settle();
    QFileDialog* panel = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QFileDialog*>(top); dialog && dialog->isVisible())
            panel = dialog;
    ASSERT_TRUE(panel) << "no open panel";
    ASSERT_TRUE(panel->parentWidget()) << "the open panel has no window to open over";
    // The panel's parent may be a view inside the library, so its window is what gets compared.
    EXPECT_EQ(panel->parentWidget()->window()->objectName(), "examPaperManageWindow");
    EXPECT_EQ(panel->windowModality(), Qt::WindowModal);
    panel->reject();
    panel->parentWidget()->window()->close();

    m->action("settings")->trigger();
    ZervikonSettingsWindow* settings = ZervikonSettingsWindow::existing();
    ASSERT_TRUE(settings);
    settle();
    // Empty until the first pane has been measured. Its top edge is then the measure for the other
    // panes, so no fixed position is presumed.
    std::optional<int> top;
    for (const SettingsPane pane : SettingsPanes::allCases()) {
        settings->toolbarItem(pane)->click();
        settle();
        // Lets the window take the height of the pane just chosen before its frame is measured, so
        // each pane is judged at its own size.
        settings->resizeToContent();
        const QRect frame = settings->frameGeometry();
        SCOPED_TRACE(SettingsPanes::rawValue(pane).toStdString());
        EXPECT_TRUE(screen.contains(frame)) << "past the screen: " << frame.y() << "+" << frame.height();
        if (!top)
            top = frame.top();
        EXPECT_EQ(frame.top(), *top) << "the window moved between panes";
    }
    settings->close();
}

// The divider between the scan and the documents beside it, dragged to a quarter, stays there
// through a step change and when the project is opened again.
TEST_F(AppWindows, TheScanDividerKeepsItsPlaceThroughAStepChangeAndAReopen)
{
    // A class with documents to link; the divider exists between the scan and those documents.
    const test::LinkStepClass klas = test::linkStepClass();
    ASSERT_FALSE(klas.project.students.isEmpty());
    app->launch();
    const QString path = projectFile("split.zervik", klas.project);
    ProjectMainWindow* w = open(path);
    ASSERT_TRUE(w);
    hostOf(w)->resize(1800, 1000);
    hostOf(w)->activateWindow();
    if (!QTest::qWaitForWindowActive(hostOf(w)))
        GTEST_SKIP() << "the platform does not activate windows";
    // Alternates events and due timers four times, as handling an event can put work on the manual
    // clock and that work can post events again. Layout is measured only after this has come to
    // rest.
    const auto run = [&] {
        for (int i = 0; i < 4; ++i) {
            settle();
            clock.scheduler.runDue();
        }
    };
    const auto linkPane = [&](ProjectMainWindow* window) {
        return dynamic_cast<LinkStepPane*>(window->findChild<QWidget*>(QStringLiteral("step-pane-linking")));
    };
    // The splitter is the parent of the comparison view. It is looked up again after a step change
    // or a reopening, because an earlier pointer may then belong to a pane that no longer exists.
    const auto splitOf = [&](ProjectMainWindow* window) {
        LinkStepPane* pane = linkPane(window);
        return pane ? qobject_cast<QSplitter*>(pane->comparisonView()->parentWidget()) : nullptr;
    };
    // The left part as a share of the width without the handle: with a width of 1808 and a handle
    // of 8, a left part of 450 is 0.25.
    const auto share = [](QSplitter* split) { return split->sizes().at(0) / double(split->width() - split->handleWidth()); };
    menus(w)->action("step.linking")->trigger();
    run();
    // Several buttons can carry this name, so the visible one is used.
    QAbstractButton* layout = nullptr;
    for (auto* b : w->findChildren<QAbstractButton*>(QStringLiteral("pdf-layout")))
        if (b->isVisible())
            layout = b;
    ASSERT_TRUE(layout);
    QTest::mouseClick(layout, Qt::LeftButton);
    run();
    QSplitter* split = splitOf(w);
    ASSERT_TRUE(split && split->isVisible() && split->widget(1)->isVisible());
    EXPECT_NEAR(share(split), 0.5, 0.01);
    // A splitter does not shrink a part below its minimum. If a quarter were narrower than that,
    // the drag would stop early and the test would measure the limit instead.
    ASSERT_LT(split->widget(0)->minimumSizeHint().width(), split->width() / 4) << "room for a quarter";

    // The teacher drags the divider to a quarter.
    QWidget* handle = split->handle(1);
    // The distance to drag is the wanted size minus the present one: with 1800 usable pixels and
    // 900 on the left, 450 - 900 moves the handle 450 pixels to the left.
    const int usable = split->width() - split->handleWidth();
    const QPoint from = handle->rect().center();
    const QPoint to = from + QPoint(usable / 4 - split->sizes().at(0), 0);
    QTest::mousePress(handle, Qt::LeftButton, {}, from);
    QTest::mouseMove(handle, to);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, to);
    run();
    const WindowState& state = w->content()->controller().state();
    // The drag must reach the window's state as a fraction, as this is what outlives the pane and
    // the window.
    EXPECT_NEAR(state.comparisonSplitFraction, 0.25, 0.01);

    menus(w)->action("step.marking")->trigger();
    run();
    menus(w)->action("step.linking")->trigger();
    run();
    split = splitOf(w);
    ASSERT_TRUE(split);
    EXPECT_NEAR(share(split), 0.25, 0.01) << "after a step change";

    // Closed and opened again: the window comes back with the divider at a quarter.
    DocumentController::shared().closeDocument(w->document());
    run();
    ProjectMainWindow* again = open(path);
    ASSERT_TRUE(again);
    // Given the same size as before, so that the fraction and not a stored pixel width decides
    // where the divider stands.
    hostOf(again)->resize(1800, 1000);
    hostOf(again)->activateWindow();
    run();
    EXPECT_EQ(again->content()->workStep(), WorkStep::linking);
    EXPECT_NEAR(again->content()->controller().state().comparisonSplitFraction, 0.25, 0.01);
    split = splitOf(again);
    ASSERT_TRUE(split && split->widget(1)->isVisible());
    EXPECT_NEAR(share(split), 0.25, 0.01) << "after a reopen";

    // A double-click on the divider puts it in the middle and stores that.
    hostOf(again)->activateWindow();
    run();
    QTest::mouseDClick(split->handle(1), Qt::LeftButton, {}, split->handle(1)->rect().center());
    run();
    EXPECT_NEAR(again->content()->controller().state().comparisonSplitFraction, 0.5, 0.01);
    EXPECT_NEAR(share(split), 0.5, 0.01);

    // With "Beide" the documents stand one above the other; their divider dragged is stored too.
    LinkStepReferenceView* reference = linkPane(again)->comparisonView();
    RoundedModePicker* tabs = reference->tabs();
    // Segment 2 is "Beide", confirmed by the state two lines below.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->segmentRect(2).center().toPoint());
    run();
    ASSERT_EQ(again->content()->controller().state().referenceTab, ReferenceTab::both);
    QSplitter* stacked = nullptr;
    for (QSplitter* s : reference->findChildren<QSplitter*>())
        if (s->orientation() == Qt::Vertical && s->isVisible())
            stacked = s;
    ASSERT_TRUE(stacked && stacked->count() == 2 && stacked->widget(1)->isVisible());
    // The same measure as for the other divider, taken over the height since these two documents
    // stand above each other.
    const int tall = stacked->height() - stacked->handleWidth();
    EXPECT_NEAR(stacked->sizes().at(0) / double(tall), 0.5, 0.02);
    QWidget* rail = stacked->handle(1);
    const QPoint grip = rail->rect().center();
    // A fifth of the usable height down from the middle: 0.5 + 0.2 gives the 0.7 expected below.
    const QPoint lower = grip + QPoint(0, tall / 5);
    QTest::mousePress(rail, Qt::LeftButton, {}, grip);
    QTest::mouseMove(rail, lower);
    QTest::mouseRelease(rail, Qt::LeftButton, {}, lower);
    run();
    EXPECT_NEAR(again->content()->controller().state().referenceSplitFraction, 0.7, 0.03);
    EXPECT_NEAR(again->content()->controller().state().comparisonSplitFraction, 0.5, 0.01) << "the other divider stays";
}

// Two project windows: the active one's toolbar takes the saturated colour of its step, the other
// the inactive tint; activating the other swaps them.
TEST_F(AppWindows, TheActiveWindowsToolbarTakesItsStepsColour)
{
    app->launch();
    ProjectMainWindow* first = open(projectFile("eerste.zervik"));
    ProjectMainWindow* second = open(projectFile("tweede.zervik"));
    ASSERT_TRUE(first && second);
    ASSERT_NE(hostOf(first), hostOf(second)) << "two windows";
    // Returns whether the platform really made the window active. The toolbar colour depends on
    // this, so the test cannot be run without it.
    const auto activate = [&](ProjectMainWindow* w) {
        hostOf(w)->activateWindow();
        return QTest::qWaitForWindowActive(hostOf(w));
    };
    const auto tint = [](ProjectMainWindow* w) { return w->content()->toolbarView()->backgroundColor(); };
    // Computed from the window's own step, so the test holds no colour value of its own.
    const auto colour = [](ProjectMainWindow* w) { return accent(w->content()->controller().state().toolbarStep); };
    if (!activate(first))
        GTEST_SKIP() << "the platform does not activate windows";
    settle();
    EXPECT_EQ(tint(first), colour(first));
    EXPECT_NE(tint(second), colour(second));
    // An assertion rather than a skip: the first window could be activated, so the platform
    // supports it.
    ASSERT_TRUE(activate(second));
    settle();
    EXPECT_EQ(tint(second), colour(second));
    EXPECT_NE(tint(first), colour(first));
}

// A change of the desktop's appearance while the window is open reaches the toolbar too: its own
// style sheet keeps the window's palette from passing down by itself.
TEST_F(AppWindows, TheToolbarFollowsAChangeOfAppearanceWhileTheWindowIsOpen)
{
    // The palette belongs to the whole application. This copy and the guard below give it back to
    // the tests that follow.
    const QPalette original = QApplication::palette();
    const auto back = qScopeGuard([&] { QApplication::setPalette(original); });
    // Starts from a known light palette, whatever the desktop uses, so that the first turn of the
    // loop is a real change.
    QApplication::setPalette(lightPalette());
    app->launch();
    ProjectMainWindow* w = open(projectFile("klas.zervik"));
    ASSERT_TRUE(w);
    settle();
    WorkspaceToolbarView* toolbar = w->content()->toolbarView();
    // Takes one pixel of the toolbar as drawn, a third of the way along and at half height. The
    // drawn result is examined because the palette alone does not show what the style sheet made
    // of it.
    const auto shown = [&] {
        const QImage image = toolbar->grab().toImage();
        return image.pixelColor(image.width() / 3, image.height() / 2);
    };
    const QColor light = shown();
    // Dark first and then light again. The second turn must bring back the very colour measured at
    // the start, so nothing of the dark look may remain.
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        QApplication::setPalette(dark ? darkPalette() : lightPalette());
        settle();
        EXPECT_EQ(toolbar->palette().color(QPalette::Window), w->palette().color(QPalette::Window));
        EXPECT_EQ(w->content()->controller().state().darkAppearance, dark);
        // The step's colour, a shade darker in the dark.
        if (dark)
            EXPECT_LT(shown().lightnessF(), light.lightnessF()) << shown().name().toStdString();
        else
            EXPECT_EQ(shown(), light) << shown().name().toStdString();
    }
}

// A version-1 file whose booklet scan holds A3 spreads opens in the app on the sheet's logical A4
// pages: the assign step lists them as the pupil's one set, the mark and the question pages sit on
// the halves they lay on, the scan has its overprint sheet, and saving writes the current version
// with all of it.
TEST_F(AppWindows, AVersionOneBookletFileOpensOnItsLogicalPagesAndSavesAsTheCurrentVersion)
{
    app->launch();
    clock.scheduler.advance(200ms);
    const Project old = version1BookletProject();
    const QString path = projectFile("Oud 4B.zervik", old);
    // Makes sure the file on disk really is of the old version. Had the fixture written the
    // current one, there would be no conversion to test.
    ASSERT_TRUE(bytesOf(path).contains(R"("version":1)"));
    ProjectMainWindow* w = open(path);
    ASSERT_TRUE(w);
    hostOf(w)->activateWindow();
    menus(w)->action("step.assignment")->trigger();
    settle();
    const QUuid scan = old.scans[0].id;
    // Two spreads with two halves each give four logical pages. Spread 0 holds page 3 on the left
    // and page 0 on the right; spread 1 holds page 1 on the left and page 2 on the right. The
    // checks below follow this order.
    const QList<PageRef> logical{{scan, 0}, {scan, 1}, {scan, 2}, {scan, 3}};
    auto* pane = w->findChild<AssignStepPane*>();
    ASSERT_TRUE(pane);
    ASSERT_EQ(pane->currentList().sets.size(), 1);
    EXPECT_EQ(pane->currentList().sets[0].pages, logical);
    EXPECT_EQ(pane->currentList().sets[0].ownerName, QStringLiteral("Sem Bakker"));

    const Project& shown = w->document().project();
    EXPECT_EQ(shown.version, Project::currentVersion);
    const Student& sem = shown.students[0];
    EXPECT_EQ(sem.pages, logical);
    ASSERT_EQ(sem.marks.size(), 1);
    EXPECT_EQ(sem.marks[0].page, logical[0]) << "spread 0's right half is the sheet's first page";
    // Positions are fractions of the page. The middle of a right half lies at 0.75 of the spread,
    // and 0.75 * 2 - 1 gives the 0.5 expected here.
    EXPECT_NEAR(sem.marks[0].x, 0.5, 1e-9);
    EXPECT_EQ(sem.questionPages.value("1"), logical[0]);
    EXPECT_EQ(sem.questionPages.value("2"), logical[1]) << "spread 1's left half";
    // A half was needed to say which side of a spread a question lay on. A logical page already is
    // one side, so nothing may be left here.
    EXPECT_TRUE(sem.questionHalves.isEmpty());
    // On a left half the fraction doubles: 0.1 of the spread becomes 0.2 of the page.
    EXPECT_NEAR(sem.questionAnchors->value("2").x(), 0.2, 1e-9);
    EXPECT_EQ(sem.scores, old.students[0].scores);
    const QList<OverprintSheet> sheets = BookletSupport::overprintSheets(shown.scans[0]);
    ASSERT_EQ(sheets.size(), 1);
    // Printing needs the pages back in pairs. The front has the last and the first page side by
    // side, the back the two inner ones, as in a folded booklet.
    EXPECT_EQ(sheets[0].front.leftPageIndex, 3);
    EXPECT_EQ(sheets[0].front.rightPageIndex, 0);
    ASSERT_TRUE(sheets[0].back);
    EXPECT_EQ(sheets[0].back->leftPageIndex, 1);
    EXPECT_EQ(sheets[0].back->rightPageIndex, 2);

    AppMenus* m = menus(w);
    m->refresh();
    // Save is offered although nothing was edited by hand since the file was opened.
    ASSERT_TRUE(m->action("save")->isEnabled());
    m->action("save")->trigger();
    // The save runs in the background, so the file is read until the new version number appears in
    // it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bytesOf(path).contains(R"("version":2)"); }, 10000));
    const QByteArray saved = bytesOf(path);
    EXPECT_FALSE(saved.contains(R"("version":1)"));
    // Empty preferences, so that what is read back comes from the saved bytes and not from
    // settings of this test.
    Preferences none;
    const MarkingDocument reread = MarkingDocument::fromData(saved, none);
    // Nothing lost on the way (the window's own state aside).
    const Project& now = w->document().project();
    // Compared part by part with the open document, which leaves the window's own state out of the
    // comparison.
    EXPECT_EQ(reread.project.scans, now.scans);
    EXPECT_EQ(reread.project.students, now.students);
    EXPECT_EQ(reread.project.questions, now.questions);
    EXPECT_EQ(reread.project.ocr, now.ocr);
}
