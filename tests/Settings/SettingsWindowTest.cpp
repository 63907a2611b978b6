// The settings window over in-memory preferences and fake project windows: every control shows
// its key's default, writes the key and follows other writers; from the running app's menus, one
// window whose changes reach the open project window; the window remembers its pane and takes the
// height of the shown form; the export pane edits the active project as one undo step per change.
#include "Platform/Preferences/Preferences.h"
#include "Zervikon/App/AppMenus.h"
#include "Zervikon/Chrome/DisabledReason.h"
#include "Zervikon/Online/OnlineDeployment.h"
#include "Zervikon/Updates/UsageStatisticsReporter.h"
#include "Zervikon/Account/ZervikonAccount.h"
#include "Zervikon/MainWindow/ContentView.h"
#include "Zervikon/MainWindow/ProjectMainWindow.h"
#include "Zervikon/MainWindow/ProjectWindowController.h"
#include "Zervikon/Canvas/ScanPaperView.h"
#include "Zervikon/GradingStep/GradingStepPane.h"
#include "Zervikon/ScanCanvas/ScanScrollView.h"
#include "Zervikon/Model/ZervikonPreferences.h"
#include "Zervikon/Session/ProjectExportSettings.h"
#include "Zervikon/Chrome/SettingsControls.h"
#include "Zervikon/Chrome/SettingsForm.h"
#include "Zervikon/Settings/ZervikonSettingsWindow.h"
#include "tests/support/Appearance.h"
#include "tests/support/Fakes.h"
#include "tests/support/OnlineFixtures.h"
#include "tests/support/OpenProject.h"
#include "tests/support/ProjectBuilder.h"
#include "tests/support/GradingStepFixtures.h"
#include "tests/support/WindowServices.h"
#include "tests/ui/AppFixture.h"
#include "tests/ui/RealInputFixture.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGuiApplication>
#include <QStyleHints>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QScopeGuard>
#include <QProgressBar>
#include <QTest>
#include <QUndoStack>
#include "Zervikon/Recognition/QwenModelSettingsWidget.h"

#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;

namespace SettingsWindowTest {

// What the window is opened with: the app's stores, over a window system without project windows.
struct App {
    // Members are built from top to bottom and destroyed in reverse. The session gets the
    // addresses of the four members above it, so it has to stay below them.
    ScopedPreferences prefs;
    DocumentsFixture docs;
    FakeWindowSystem windows;
    ManualScheduler clock;
    ProjectSession session{prefs.preferences, &docs.controller, &windows, &clock};
    MemoryKeychain keychain;
    ZervikonAccount account;

    ProjectExportSettings& projectExport() { return session.exportSettings(); }
    // Without a pane the window chooses the one remembered in the preferences. The reference
    // belongs to the window itself, not to App, which merely closes it.
    ZervikonSettingsWindow& open(std::optional<SettingsPane> pane)
    {
        return ZervikonSettingsWindow::show(account, projectExport(), pane);
    }
    ~App()
    {
        // A destructor's body runs before the members are destroyed, so the window closes while
        // the account and export settings it was opened with still exist. A test that opened no
        // window has nothing to close.
        if (ZervikonSettingsWindow* window = ZervikonSettingsWindow::existing())
            window->close();
    }
};

template <class T> T* control(ZervikonSettingsWindow& window, const QString& name)
{
    // Only the shown pane's form is searched, so a control is looked up after its pane has been
    // selected. A switch or picker that edits a preference has the preference key as its object
    // name. The result is null for a missing form or name, so callers assert it before use.
    return window.content() ? window.content()->findChild<T*>(name) : nullptr;
}

// Until the window took the shown form's height.
bool settles(ZervikonSettingsWindow& window)
{
    // The wait runs the event loop, so the pending layout and resize can happen, and gives false
    // after three seconds.
    return QTest::qWaitFor(
        [&] {
            // The form is fetched again in each round, as selecting a pane replaces it. The window
            // must have a form by now, since the pointer is followed without a check.
            const SettingsForm& form = *window.content();
            // The natural height may have a fraction while widgets have whole heights, hence the
            // margin of one. A form too tall for the screen does not meet this condition, so the
            // helper suits panes that fit. The viewport has to agree as well, or the form would
            // still carry the measurements of its former size.
            return window.naturalHeight() && std::abs(form.height() - *window.naturalHeight()) <= 1 &&
                   form.metrics().viewport == form.height();
        },
        3000);
}

} // namespace SettingsWindowTest

using namespace SettingsWindowTest;

TEST(SettingsWindow, EverySwitchShowsItsDefaultWritesItsKeyAndFollowsOtherWriters)
{
    const struct Row {
        SettingsPane pane;
        QString key;
        // What the switch shows while the key is absent from the store.
        bool fallback;
    } rows[] = {
        {SettingsPane::general, ZervikonPreferences::autoInvertPDFInDarkModeKey, true},
        {SettingsPane::general, ZervikonPreferences::saturatedToolbarColorsKey, true},
        {SettingsPane::general, ZervikonPreferences::gradingSoundsKey, true},
        {SettingsPane::general, UsageStatisticsReporter::enabledKey, false},
        {SettingsPane::grading, ZervikonPreferences::numberGradingCurlsKey, false},
        {SettingsPane::analysis, ZervikonPreferences::separateAnalysisProgressKey, false},
    };
    for (const Row& row : rows) {
        // Each row starts with its own empty preferences, so a key written for one row cannot hide
        // a wrong default in the next.
        App app;
        Preferences& store = app.prefs.preferences;
        ZervikonSettingsWindow& window = app.open(row.pane);
        auto* toggle = control<SettingsSwitch>(window, row.key);
        ASSERT_TRUE(toggle) << row.key.toStdString();
        EXPECT_TRUE(toggle->isEnabled()) << row.key.toStdString();
        EXPECT_EQ(toggle->isChecked(), row.fallback) << row.key.toStdString();
        // Showing a default must not store it. A key that was written merely by opening the pane
        // would look like a choice of the user.
        EXPECT_FALSE(store.contains(row.key)) << row.key.toStdString();

        toggle->click();
        EXPECT_EQ(store.boolValue(row.key), !row.fallback) << row.key.toStdString();
        // The second click goes back to the value of the default and still has to go through the
        // store, where it is then read.
        toggle->click();
        EXPECT_EQ(store.boolValue(row.key), row.fallback) << row.key.toStdString();

        // Another writer: the switch follows without writing back.
        store.setValue(row.key, !row.fallback);
        EXPECT_EQ(toggle->isChecked(), !row.fallback) << row.key.toStdString();
        store.remove(row.key);
        EXPECT_EQ(toggle->isChecked(), row.fallback) << row.key.toStdString();
        // If the switch wrote back what it follows, the key just removed would be present again.
        EXPECT_FALSE(store.contains(row.key)) << row.key.toStdString();
    }
}

TEST(SettingsWindow, TheGradingMethodPickerReadsDeductiveForAnythingElse)
{
    App app;
    Preferences& store = app.prefs.preferences;
    ZervikonSettingsWindow& window = app.open(SettingsPane::grading);
    auto* method = control<QComboBox>(window, ZervikonPreferences::gradingMethodKey);
    ASSERT_TRUE(method);
    EXPECT_EQ(method->currentText(), "Deductief");
    EXPECT_FALSE(control<SettingsSwitch>(window, ZervikonPreferences::numberGradingCurlsKey)->isChecked());

    const int additive = method->findText("Additief");
    method->setCurrentIndex(additive);
    // QComboBox sends activated for a choice by the user, not for setCurrentIndex, so the test
    // sends it by hand. Without this line the index would change on screen while the choice goes
    // unreported.
    Q_EMIT method->activated(additive);
    EXPECT_EQ(store.stringValue(ZervikonPreferences::gradingMethodKey), "additive");
    // An unknown text falls back to the deductive method. The valid text stored next shows that
    // the picker still follows the store after such a value.
    store.setValue(ZervikonPreferences::gradingMethodKey, QString("sideways"));
    EXPECT_EQ(method->currentText(), "Deductief");
    store.setValue(ZervikonPreferences::gradingMethodKey, QString("additive"));
    EXPECT_EQ(method->currentText(), "Additief");
}

// "Instellingen…" and "Accountinstellingen…" from the running app's menus over an open project:
// one settings window, on the pane shown last; a switch of "Algemeen" reaches the project window
// at once, and "Additief" on the "Zervikon" pane makes the next mark there an addition.
class SettingsFromTheMenus : public AppFixture {};

TEST_F(SettingsFromTheMenus, OneWindowOnThePaneShownLastWhoseChoicesReachTheOpenProject)
{
    // This key counts as true when absent, so false is stored before the launch and holds for the
    // mark placed at the end of the test.
    prefs.preferences.setValue(ZervikonPreferences::gradingSoundsKey, false);
    app->launch();
    ProjectMainWindow* w = open(projectFile("framed.zervik", framedPupil()));
    ASSERT_TRUE(w);
    // The project window is made active before its menus are used, as commands and the active
    // project depend on the window in front.
    hostOf(w)->activateWindow();
    settle();
    AppMenus* m = menus(w);
    ProjectWindowController& controller = w->content()->controller();
    // Hidden windows are left out, so a closed settings window does not count. The comparison
    // below would give 2 if a menu command had opened a second one.
    const auto settingsWindows = [] {
        int count = 0;
        for (QWidget* top : QApplication::topLevelWidgets())
            count += qobject_cast<ZervikonSettingsWindow*>(top) && top->isVisible();
        return count;
    };

    EXPECT_EQ(m->action("settings")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    m->action("settings")->trigger();
    ZervikonSettingsWindow* window = ZervikonSettingsWindow::existing();
    ASSERT_TRUE(window && window->isVisible());
    EXPECT_EQ(window->pane(), SettingsPane::general);
    EXPECT_EQ(window->windowTitle(), "Algemeen");
    // The starting value is asserted first: if it were false already, the check after the click
    // would prove nothing.
    ASSERT_TRUE(controller.state().preferences.autoInvertPDFInDarkMode);
    control<SettingsSwitch>(*window, ZervikonPreferences::autoInvertPDFInDarkModeKey)->click();
    EXPECT_FALSE(controller.state().preferences.autoInvertPDFInDarkMode);

    // The account command: the same window on "Account"; the settings command then keeps it there.
    m->action("accountSettings")->trigger();
    EXPECT_EQ(ZervikonSettingsWindow::existing(), window);
    EXPECT_EQ(window->pane(), SettingsPane::account);
    window->close();
    // The remembered pane survives the closing of the window, so the command without a pane of its
    // own returns to "Account".
    m->action("settings")->trigger();
    EXPECT_EQ(ZervikonSettingsWindow::existing(), window);
    EXPECT_EQ(window->pane(), SettingsPane::account);
    EXPECT_EQ(settingsWindows(), 1);

    // "Zervikon": the method picked with the keyboard becomes the window's method for questions
    // without one of their own.
    window->toolbarItem(SettingsPane::grading)->click();
    // The picker is part of the grading pane's form, so it can be found only after the toolbar
    // click has put that form in the window.
    auto* method = control<QComboBox>(*window, ZervikonPreferences::gradingMethodKey);
    ASSERT_TRUE(method);
    EXPECT_EQ(method->currentText(), "Deductief");
    method->setFocus();
    // On a closed combo box the Down key picks the next entry and counts as a choice by the user,
    // so activated is sent by the control itself here.
    QTest::keyClick(method, Qt::Key_Down);
    EXPECT_EQ(method->currentText(), "Additief");
    EXPECT_EQ(prefs.preferences.stringValue(ZervikonPreferences::gradingMethodKey), "additive");
    // The controller holds its own copy of the preferences in its state. This checks that the copy
    // has followed, as the grading step works from an open window.
    EXPECT_EQ(controller.state().preferences.defaultGradingMethod, GradingMethod::additive);
    control<SettingsSwitch>(*window, ZervikonPreferences::numberGradingCurlsKey)->click();
    EXPECT_TRUE(controller.state().preferences.numberGradingCurls);
    window->toolbarItem(SettingsPane::analysis)->click();
    control<SettingsSwitch>(*window, ZervikonPreferences::separateAnalysisProgressKey)->click();
    EXPECT_TRUE(controller.state().preferences.separateAnalysisProgress);
    window->close();

    // The next mark in the grading step adds a point.
    hostOf(w)->activateWindow();
    settle();
    // The settings window was in front until now, so the menu works out again which commands are
    // enabled for the project window.
    m->refresh();
    ASSERT_TRUE(m->action("step.marking")->isEnabled());
    m->action("step.marking")->trigger();
    // Work that is due does not run by itself on this scheduler. Running it may queue events, and
    // these may schedule more work, so the two take turns for a few rounds.
    for (int i = 0; i < 4; ++i) {
        settle();
        clock.scheduler.runDue();
    }
    // The cast gives null if another step is shown, so the assertion also tells whether the menu
    // command opened the grading step.
    auto* grading = dynamic_cast<GradingStepPane*>(w->content()->workspace());
    ASSERT_TRUE(grading);
    const Student pupil = w->document().project().students.first();
    // A mark is placed for one pupil and one question, so both are put in the window's state
    // before the click.
    controller.update([&](WindowState& s) {
        s.studentID = pupil.id;
        s.questionNumber = QStringLiteral("1");
    });
    auto* canvas = grading->findChild<ScanScrollView*>();
    ASSERT_TRUE(canvas);
    const PageRef page = pupil.pages.first();
    // The paper and its picture can arrive later than the step itself. Until the picture is there,
    // a place on the page has no dependable counterpart in the widget.
    ASSERT_TRUE(QTest::qWaitFor([&] { return canvas->paper(page) && !canvas->paper(page)->image().isNull(); }, 10000));
    ScanPaperView* paper = canvas->paper(page);
    // The point is a fraction of the page: half of the width and 12% of the height. It goes
    // through the view's coordinates to those of the widget, so the test does not depend on zoom.
    const QPoint at = paper->toWidget(paper->state().viewPoint(QPointF(0.5, 0.12))).toPoint();
    // ensureVisible expects coordinates of the scrolled content, so the paper's own position is
    // added to the point within the paper. The 40s keep it clear of the edges.
    canvas->ensureVisible(paper->x() + at.x(), paper->y() + at.y(), 40, 40);
    settle();
    // The place is worked out anew rather than taken from the earlier value, since scrolling and
    // settling may have changed the paper's geometry.
    QTest::mouseClick(paper, Qt::LeftButton, {}, paper->toWidget(paper->state().viewPoint(QPointF(0.5, 0.12))).toPoint());
    // Until the double-click interval has passed, a click can still turn out to be the first half
    // of a double click. The 20 ms on top put the checks beyond it.
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 20);
    // The pupil is read from the document again, as the copy taken earlier does not contain the
    // new mark.
    const QList<ErrorMark> marks = w->document().project().students.first().paperMarks();
    ASSERT_EQ(marks.size(), 1);
    EXPECT_EQ(marks.first().kindOnPaper(), CorrectionMarkKind::addition);
    // With the additive method the question starts at 0, so one mark makes it 1.
    EXPECT_EQ(w->document().project().students.first().awardedPoints("1"), 1);
}

TEST(SettingsWindow, RemembersThePaneAndRebuildsNothingForTheShownOne)
{
    App app;
    Preferences& store = app.prefs.preferences;
    ZervikonSettingsWindow& window = app.open(std::nullopt);
    EXPECT_EQ(window.pane(), SettingsPane::general);
    // Even the fallback is remembered: the store was empty when the window opened, and now names
    // the pane shown.
    EXPECT_EQ(store.stringValue(SettingsPanes::rememberedPaneKey), "general");
    EXPECT_EQ(window.windowTitle(), "Algemeen");
    EXPECT_TRUE(window.toolbarItem(SettingsPane::general)->isChecked());

    SettingsForm* shown = window.content();
    window.toolbarItem(SettingsPane::general)->click();
    // The same pointer means the same form. A rebuild for the pane already shown would lose the
    // state of its controls, such as focus and scroll position.
    EXPECT_EQ(window.content(), shown);

    window.toolbarItem(SettingsPane::account)->click();
    EXPECT_EQ(window.pane(), SettingsPane::account);
    // The old form may be gone by now, so its pointer is compared but not followed.
    EXPECT_NE(window.content(), shown);
    EXPECT_EQ(store.stringValue(SettingsPanes::rememberedPaneKey), "account");
    EXPECT_TRUE(window.toolbarItem(SettingsPane::account)->isChecked());
    EXPECT_FALSE(window.toolbarItem(SettingsPane::general)->isChecked());

    // Closed and opened again without a pane: the pane shown last.
    window.close();
    ZervikonSettingsWindow& again = app.open(std::nullopt);
    // Closing hides the window without destroying it, so the next opening returns the same object.
    EXPECT_EQ(&again, &window);
    EXPECT_EQ(again.pane(), SettingsPane::account);
    EXPECT_TRUE(again.isVisible());

    // A stored text that names no pane opens "Algemeen" in a new window.
    window.close();
    {
        // This App has preferences of its own, so the pane remembered above plays no part. Its
        // destructor closes its window at the end of the block, before the outer App goes.
        App other;
        other.prefs.preferences.setValue(SettingsPanes::rememberedPaneKey, QString("sideways"));
        EXPECT_EQ(other.open(std::nullopt).pane(), SettingsPane::general);
    }
}

TEST(SettingsWindow, TakesTheHeightOfTheShownFormWithItsTopEdgeInPlace)
{
    App app;
    ZervikonSettingsWindow& window = app.open(SettingsPane::general);
    // Heights and positions are read after the window has settled. Earlier they could belong to
    // the size it had before the form was measured.
    ASSERT_TRUE(settles(window));
    EXPECT_FALSE(window.content()->hasOverflow());
    // The top edge is taken from the frame, title bar included, while height() below leaves the
    // frame out. The two are compared separately and not added up.
    const int top = window.frameGeometry().top();
    const int generalHeight = window.height();

    window.selectPane(SettingsPane::analysis);
    ASSERT_TRUE(settles(window));
    EXPECT_LT(window.height(), generalHeight);
    EXPECT_EQ(window.frameGeometry().top(), top);
    EXPECT_EQ(window.width(), 620);

    window.selectPane(SettingsPane::general);
    ASSERT_TRUE(settles(window));
    // Going to a shorter pane and back gives exactly the first height, so no rounding adds up from
    // switch to switch.
    EXPECT_EQ(window.height(), generalHeight);
    EXPECT_EQ(window.frameGeometry().top(), top);
}

TEST(GeneralSettings, WithoutAnUpdaterTheUpdateSwitchIsOffAndDisabledAndTheButtonsWorkWithoutAProject)
{
    App app;
    ZervikonSettingsWindow& window = app.open(SettingsPane::general);
    auto* updates = control<SettingsSwitch>(window, "automaticUpdateChecks");
    ASSERT_TRUE(updates);
    EXPECT_FALSE(updates->isChecked());
    // A disabled switch that showed "on" would promise update checks that nothing carries out, so
    // both states are checked.
    EXPECT_FALSE(updates->isEnabled());

    // The pane's own buttons (the local model's section keeps its own).
    QStringList buttons;
    for (QPushButton* button : window.content()->findChildren<QPushButton*>()) {
        bool inModelSection = false;
        // The parent chain is climbed to the top, because a button may sit several layouts and
        // containers below the section it belongs to.
        for (QWidget* w = button->parentWidget(); w; w = w->parentWidget())
            inModelSection = inModelSection || qobject_cast<QwenModelSettingsWidget*>(w);
        if (inModelSection)
            continue;
        buttons << button->text();
        EXPECT_TRUE(button->isEnabled()) << button->text().toStdString();
    }
    // The list is compared in order as well as by text, so a moved button also fails the test.
    EXPECT_EQ(buttons, QStringList({"Examenpapier beheren…", "Importeer examenpapier…", "Voettekst bewerken…"}));

    // Statistics stay voluntary: off, and off again is stored as false.
    auto* statistics = control<SettingsSwitch>(window, UsageStatisticsReporter::enabledKey);
    // The first click turns the statistics on and the second one off again, starting from the
    // default that holds for a missing key.
    statistics->click();
    statistics->click();
    EXPECT_EQ(app.prefs.preferences.boolValue(UsageStatisticsReporter::enabledKey), false);
}

// --- The export pane --------------------------------------------------------------------------

namespace SettingsWindowTest {

struct ExportPane : App {
    // The project belongs to the derived part, so it is destroyed before the body of ~App runs and
    // while the session it was opened in still exists.
    std::unique_ptr<OpenProject> project;

    // Opens `value` as the active project.
    void openProject(Project value)
    {
        project = std::make_unique<OpenProject>(session, "/tmp/Wiskunde 4B.zervik", std::move(value));
        // The project counts as active once its window is the key window. The fake window system
        // takes a plain assignment, so refresh() has to come after it to make the export settings
        // look again.
        windows.key = &project->window;
        projectExport().refresh();
    }
    QList<SettingsSwatch*> swatches(ZervikonSettingsWindow& window)
    {
        // The container is found by name in the shown form, so the export pane must be selected
        // before this is called. The swatches come in the order in which they were added.
        return window.content()->findChild<QWidget*>("swatches")->findChildren<SettingsSwatch*>();
    }
    SettingsSwatch* swatch(ZervikonSettingsWindow& window, const QString& title)
    {
        // A swatch has no text on it, so its tool tip serves as its title. Without a match the
        // result is null.
        for (SettingsSwatch* s : swatches(window))
            if (s->toolTip() == title)
                return s;
        return nullptr;
    }
    QStringList selectedSwatches(ZervikonSettingsWindow& window)
    {
        // A list, so that a test can tell no selection from one, and would also notice two
        // swatches selected at once.
        QStringList titles;
        for (SettingsSwatch* s : swatches(window))
            if (s->isSelected())
                titles << s->toolTip();
        return titles;
    }
    // A reference to the project in the document, asked for anew at each check so that it reflects
    // the latest edit.
    const Project& stored() const { return project->document.project(); }
    // QUndoStack counts its commands whether or not they have been undone, so the number does not
    // drop after undo().
    int undoSteps() const { return project->document.undoStack().count(); }
};

} // namespace SettingsWindowTest

TEST(ExportSettingsPane, WithoutAProjectTheNewRecordsValuesAreShownDisabled)
{
    ExportPane app;
    ZervikonSettingsWindow& window = app.open(SettingsPane::exportOptions);
    SettingsForm& form = *window.content();
    // isVisibleTo asks whether the widget would show if the form did, so the answer does not
    // depend on the window being on screen.
    EXPECT_TRUE(form.findChild<QWidget*>("noProjectRow")->isVisibleTo(&form));
    EXPECT_FALSE(form.findChild<QLabel*>("activeProject")->isVisibleTo(&form));
    EXPECT_FALSE(form.findChild<QLabel*>("examPaper")->isVisibleTo(&form));
    const QList<SettingsSection*> sections = form.sections();
    // The number is asserted first, because the lines below pick sections by index.
    ASSERT_EQ(sections.size(), 5);
    EXPECT_EQ(sections[0]->header(), "Deze instellingen gelden per project");
    EXPECT_EQ(sections[1]->header(), "Pdf-export");
    EXPECT_EQ(sections[3]->header(), "Zichtbare onderdelen");

    for (const char* name : {"correctionColor", "footerLanguage", "gradeFrame", "totalFrame", "footer"})
        EXPECT_FALSE(form.findChild<QWidget*>(name)->isEnabled()) << name;
    for (SettingsSwatch* s : app.swatches(window))
        EXPECT_FALSE(s->isEnabled());
    // The default colour is E40477, in decimal 228, 4 and 119, and its text is that of the Magenta
    // swatch. The swatch and the colour well therefore agree even though neither can be used.
    EXPECT_EQ(app.selectedSwatches(window), QStringList{"Magenta"});
    EXPECT_EQ(form.findChild<SettingsColorWell*>("correctionColor")->color(), QColor(228, 4, 119));
    EXPECT_EQ(form.findChild<QComboBox*>("footerLanguage")->currentText(), "Nederlands");
    for (const char* name : {"gradeFrame", "totalFrame", "footer"})
        EXPECT_TRUE(form.findChild<SettingsSwitch*>(name)->isChecked()) << name;
}

TEST(ExportSettingsPane, ASwatchStoresItsColourInTheProjectAsOneUndoStep)
{
    ExportPane app;
    Project value = classProject();
    value.exportOptions = ProjectExportOptions(QString("#E40477"), ExamPaperFooterLanguage::dutch);
    app.openProject(value);
    ZervikonSettingsWindow& window = app.open(SettingsPane::exportOptions);
    SettingsForm& form = *window.content();
    EXPECT_EQ(form.findChild<QLabel*>("activeProject")->text(), "Wiskunde 4B");
    EXPECT_FALSE(form.findChild<QWidget*>("noProjectRow")->isVisibleTo(&form));

    // "#E40477" draws magenta but is not the swatch's text.
    EXPECT_EQ(form.findChild<SettingsColorWell*>("correctionColor")->color(), QColor(228, 4, 119));
    // The colour well reads the text as a colour, while a swatch is selected when the texts are
    // equal. With the leading # the two differ, so no swatch is marked.
    EXPECT_TRUE(app.selectedSwatches(window).isEmpty());
    const QStringList titles{"Lichtblauw", "Donkerblauw", "Paars", "Magenta", "Groen"};
    QStringList shown;
    for (SettingsSwatch* s : app.swatches(window))
        shown << s->toolTip();
    EXPECT_EQ(shown, titles);

    app.swatch(window, "Magenta")->click();
    // The drawn colour stays the same, but the stored text loses its #, so this is a real change
    // and takes an undo step.
    EXPECT_EQ(app.stored().exportOptions->correctionColor, "E40477");
    EXPECT_EQ(app.undoSteps(), 1);
    EXPECT_EQ(app.selectedSwatches(window), QStringList{"Magenta"});
    // The selected swatch again: nothing stored, no undo step.
    app.swatch(window, "Magenta")->click();
    EXPECT_EQ(app.undoSteps(), 1);

    app.swatch(window, "Donkerblauw")->click();
    // 17, 3A and 79 are 23, 58 and 121 in decimal, the ink that the export is checked for further
    // on.
    EXPECT_EQ(app.stored().exportOptions->correctionColor, "173A79");
    EXPECT_EQ(app.undoSteps(), 2);
    EXPECT_EQ(app.selectedSwatches(window), QStringList{"Donkerblauw"});
    // The next export draws in the chosen colour.
    EXPECT_EQ(app.stored().resolvedExportOptions().correctionInk(), QColor(23, 58, 121));

    // The colour well stores what was picked, as text.
    form.findChild<SettingsColorWell*>("correctionColor")->pick(QColor(10, 20, 30));
    // Each channel becomes two capital hex digits without a #: 10 is 0A, 20 is 14 and 30 is 1E.
    // The leading zero keeps the text at six digits.
    EXPECT_EQ(app.stored().exportOptions->correctionColor, "0A141E");
    EXPECT_TRUE(app.selectedSwatches(window).isEmpty());

    // Undo in the project window: the pane follows.
    app.project->document.undoStack().undo();
    // The undo goes straight to the document's stack and not through the pane, so the export
    // settings are told to read the project again. The colour before the well's pick returns.
    app.projectExport().refresh();
    EXPECT_EQ(app.selectedSwatches(window), QStringList{"Donkerblauw"});
}

TEST(ExportSettingsPane, ATurnedOffPartStoresOnlyItsFlagOrAlsoTheLegacyOnes)
{
    for (const bool legacy : {false, true}) {
        ExportPane app;
        // The project may start without an export record, and the click further on has to create
        // one.
        Project value = classProject();
        if (legacy)
            value.overprintHeaderFields = OverprintHeaderFields{true, true};
        app.openProject(value);
        ZervikonSettingsWindow& window = app.open(SettingsPane::exportOptions);
        auto* total = window.content()->findChild<SettingsSwitch*>("totalFrame");
        ASSERT_TRUE(total->isEnabled());
        ASSERT_TRUE(total->isChecked());
        total->click();
        ASSERT_TRUE(app.stored().exportOptions);
        const ProjectExportOptions& options = *app.stored().exportOptions;
        // The flag is optional, and an empty optional does not equal false. The check so demands
        // that false was really stored.
        EXPECT_EQ(options.totalFrameVisible, false) << legacy;
        // A project with the older header fields has its other flag carried over at the first
        // change, so the grade frame becomes true. Without those fields it stays unset and goes on
        // following the default, just like the footer in both rounds.
        EXPECT_EQ(options.gradeFrameVisible, legacy ? std::optional<bool>(true) : std::nullopt) << legacy;
        EXPECT_EQ(options.footerVisible, std::nullopt) << legacy;
        // Creating the record, carrying over the older flag and storing the new one together form
        // a single step, so one undo takes it all back.
        EXPECT_EQ(app.undoSteps(), 1) << legacy;
        EXPECT_FALSE(total->isChecked());
    }
}

TEST(ExportSettingsPane, TheFooterLanguageAndTheExamPaperOfTheProject)
{
    ExportPane app;
    Project value = classProject();
    ProjectExamPaper paper;
    paper.manifest.displayName = QString("Examenpapier havo 2026");
    value.examPaper = paper;
    app.openProject(value);
    ZervikonSettingsWindow& window = app.open(SettingsPane::exportOptions);
    SettingsForm& form = *window.content();
    EXPECT_TRUE(form.findChild<QLabel*>("examPaper")->isVisibleTo(&form));
    EXPECT_EQ(form.findChild<QLabel*>("examPaper")->text(), "Examenpapier havo 2026");

    auto* language = form.findChild<QComboBox*>("footerLanguage");
    const int english = language->findText("Engels");
    language->setCurrentIndex(english);
    // As with the grading method, setting the index is not a choice by the user, so the signal
    // that stores the language is sent here.
    Q_EMIT language->activated(english);
    EXPECT_EQ(app.stored().exportOptions->footerLanguage, ExamPaperFooterLanguage::english);
    EXPECT_EQ(app.undoSteps(), 1);

    // Another project comes forward: the pane shows it; a project without exam paper shows the
    // button alone.
    OpenProject other(app.session, "/tmp/Biologie 3A.zervik", classProject());
    // Both projects are open in the same session, and the key window alone decides which one the
    // pane shows and edits.
    app.windows.key = &other.window;
    app.projectExport().refresh();
    EXPECT_EQ(form.findChild<QLabel*>("activeProject")->text(), "Biologie 3A");
    // The English chosen above belongs to the first project. This one has no language stored, so
    // the picker goes back to the default.
    EXPECT_EQ(language->currentText(), "Nederlands");
    EXPECT_FALSE(form.findChild<QLabel*>("examPaper")->isVisibleTo(&form));
    EXPECT_TRUE(form.findChild<QPushButton*>()->isEnabled());
}

TEST(SettingsForm, SecondaryTextsFollowTheAppearance)
{
    QWidget window;
    window.setPalette(lightPalette());
    // The form is a child of the window but lives on the stack. Declared after the window, it is
    // destroyed first and leaves its parent, so the window does not delete it a second time.
    SettingsForm form({}, &window);
    SettingsSection* section = form.addSection("Weergave", "Een toelichting.");
    auto* note = new SettingsSecondaryLabel("Open een project om deze instellingen te wijzigen.");
    section->addRow(note);
    // A secondary text is the normal text colour at 60% opacity, so it has to be worked out from
    // the palette in force.
    const auto expected = [](const QPalette& p) {
        QColor c = p.color(QPalette::WindowText);
        c.setAlphaF(0.6);
        return c;
    };
    const QList<SettingsSecondaryLabel*> texts = section->findChildren<SettingsSecondaryLabel*>();
    // One is the explanation given to addSection, the other the note added as a row.
    ASSERT_EQ(texts.size(), 2);
    for (SettingsSecondaryLabel* text : texts)
        EXPECT_EQ(text->palette().color(QPalette::WindowText), expected(lightPalette())) << text->text().toStdString();
    window.setPalette(darkPalette());
    for (SettingsSecondaryLabel* text : texts) {
        // A colour set on a widget itself no longer follows its parent in Qt, so the label has to
        // work out its text colour again when the palette changes.
        EXPECT_EQ(text->palette().color(QPalette::WindowText), expected(darkPalette())) << text->text().toStdString();
        // The background was not set by the label and must still come from the parent. A label
        // that kept a whole copy of the light palette would fail here.
        EXPECT_EQ(text->palette().color(QPalette::Window), darkPalette().color(QPalette::Window));
    }
}

// "Inloggen…" of the account pane tells why a sign-in failed, as the Account menu does: at once the
// account at work while the keychain is asked, then the keychain's sentence; a sign-in that the
// connection stopped says what stopped it, in the words of the menu's alert.
TEST_F(SettingsFromTheMenus, TheAccountPanesSignInTellsWhyItFailed)
{
    OnlineDeployment deployment = OnlineDeployment::built();
    // A product server nobody listens on: the connection is refused.
    deployment.productServer = QUrl(QStringLiteral("https://127.0.0.1:1"));
    // The deployment holds for the whole process and is replaced before the launch, so that the
    // app starts with this server.
    OnlineDeployment::setCurrentForTesting(deployment);
    // The guard also runs when an assertion ends the test early, so later tests get the built
    // deployment back.
    const auto restore = qScopeGuard([] { OnlineDeployment::setCurrentForTesting(std::nullopt); });
    keychain.setFailing(true);
    app->launch();
    ProjectMainWindow* w = open(projectFile("framed.zervik", framedPupil()));
    ASSERT_TRUE(w);
    AppMenus* m = menus(w);
    m->action("accountSettings")->trigger();
    ZervikonSettingsWindow* window = ZervikonSettingsWindow::existing();
    ASSERT_TRUE(window && window->isVisible());
    ASSERT_EQ(window->pane(), SettingsPane::account);
    ZervikonAccount& account = app->account();
    auto* signIn = control<QPushButton>(*window, QStringLiteral("Inloggen…"));
    ASSERT_TRUE(signIn);
    // The section is looked up at each call, so the text is the one shown at that moment.
    const auto footer = [&] { return window->content()->sections().first()->footer(); };
    const auto busyShown = [&] {
        // The bar is recognised by its accessible name, and it has to be visible: a hidden one
        // that merely exists does not count as an answer to the click.
        for (auto* bar : window->content()->findChildren<QProgressBar*>())
            if (bar->accessibleName() == QStringLiteral("Account wordt gecontroleerd") && bar->isVisible())
                return true;
        return false;
    };
    // Showing the account pane already starts a look at the account. The button is disabled during
    // that time, so a click before its end would have no effect.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !account.isBusy() && signIn->isEnabled(); }, 10000));
    const QString keychainText = text(AccountNotice::keychainFailed);
    EXPECT_EQ(footer().toStdString(), keychainText.toStdString()) << "the refresh of the shown pane could not read the keychain";

    QTest::mouseClick(signIn, Qt::LeftButton);
    // No events are processed between the click and these checks, so the pane has to change within
    // the click itself and not when the keychain answers.
    EXPECT_TRUE(busyShown()) << "the click is answered while the keychain is asked";
    EXPECT_FALSE(signIn->isEnabled());
    EXPECT_EQ(disabledReason(signIn), "Account wordt gecontroleerd");
    EXPECT_EQ(footer().toStdString(), "Meld aan met je Zervikon-account.") << "the answer of the last try is gone";
    // The second answer equals the first. Since the footer changed in between, the same sentence
    // now shows that the new attempt has ended.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !account.isBusy() && signIn->isEnabled(); }, 10000));
    EXPECT_FALSE(busyShown());
    EXPECT_EQ(footer().toStdString(), keychainText.toStdString());
    EXPECT_TRUE(alerts.presented.isEmpty()) << "the pane tells in its footer";

    // The keychain answers, the connection does not.
    keychain.setFailing(false);
    QTest::mouseClick(signIn, Qt::LeftButton);
    // A failed connection leaves a notice, while an account that is merely no longer busy might
    // have none, so the wait asks for both.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !account.isBusy() && account.notice(); }, 20000));
    const QString failed = QStringLiteral("Aanmelden is niet gelukt. Probeer het opnieuw.\n\n");
    EXPECT_TRUE(footer().startsWith(failed)) << footer().toStdString();
    // The reason depends on the network error of the system, so the test asks for some text after
    // the fixed sentence without fixing its words.
    EXPECT_GT(footer().size(), failed.size()) << "what stopped it";
    // The sign-in command is brought up to date first, since the account's state has changed since
    // the menus were last looked at.
    m->refresh();
    m->action("signIn")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !alerts.presented.isEmpty(); }, 20000));
    // The fake alerts keep the title and text joined by a bar. Apart from the title, the alert
    // must equal the pane's footer, reason included.
    EXPECT_EQ(alerts.presented.takeFirst().toStdString(), ("Aanmelden bij Zervikon|" + footer()).toStdString()) << "the menu says the same";
}

// On the X server, with or without a window manager (the suite runs where the real-input tests
// run: on a bare server and under openbox): every pane fits the screen's visible area, title bar
// included, or scrolls, and scrolled to the bottom its lowest control is in view; the toolbar's
// titles follow a change of appearance. Screenshots of each pane scrolled to the bottom, light and
// dark.
using XvfbRealInput = RealInputFixture;

TEST_F(XvfbRealInput, EverySettingsPaneFitsTheScreenAndScrollsToItsLowestControl)
{
    const QPalette previous = QApplication::palette();
    // The guard stands before App, so it runs after App has closed its window, and the window does
    // not change its appearance once more on the way out.
    const auto restore = qScopeGuard([&] { QApplication::setPalette(previous); });
    App app;
    for (const bool dark : {false, true}) {
        QApplication::setPalette(dark ? darkPalette() : lightPalette());
        for (const SettingsPane pane : SettingsPanes::allCases()) {
            // Adds the pane and appearance to each failure below, which a line number alone would
            // not tell apart in ten rounds.
            SCOPED_TRACE(SettingsPanes::rawValue(pane).toStdString() + (dark ? " dark" : " light"));
            ZervikonSettingsWindow& window = app.open(pane);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
            const QRect visible = window.screen()->availableGeometry();
            // The window manager's frame comes after the first resize: wait for the window to fit.
            const bool fits = QTest::qWaitFor([&] { return window.naturalHeight() && visible.contains(window.frameGeometry()); }, 3000);
            const QRect frame = window.frameGeometry();
            // An expectation and not an assertion, so the toolbar, the lowest control and the
            // screenshot are still dealt with when the window does not fit.
            EXPECT_TRUE(fits) << "the window " << frame.top() << "+" << frame.height() << " runs off the visible area "
                              << visible.top() << "+" << visible.height();
            // The toolbar's titles follow the appearance the window was opened in or switched to.
            // Each is grabbed from the screen until it shows, as the window manager may still move
            // the window after it fits.
            window.repaint();
            for (const SettingsPane item : SettingsPanes::allCases()) {
                QAbstractButton* button = window.toolbarItem(item);
                // Kept outside the lambda, so that the failure message can give the value of the
                // last attempt.
                int contrast = 0;
                const auto shows = [&] {
                    // The position is asked for in each attempt. One taken beforehand would point
                    // next to the button once the window manager moves the window.
                    const QPoint at = button->mapToGlobal(QPoint(0, 0));
                    const QImage shot =
                        window.screen()->grabWindow(0, at.x(), at.y(), button->width(), button->height()).toImage();
                    int light = 0, darkest = 255;
                    // The title stands below the symbol, so only the lowest third is read: rows 40
                    // to 59 of a button 60 high. The symbol's colour thus can't pass for the
                    // title.
                    for (int row = shot.height() * 2 / 3; row < shot.height(); ++row)
                        for (int column = 0; column < shot.width(); ++column) {
                            light = std::max(light, shot.pixelColor(column, row).lightness());
                            darkest = std::min(darkest, shot.pixelColor(column, row).lightness());
                        }
                    // In the dark the brightest pixel must be above 160. In the light the darkest
                    // must be below 95, as 255 - 94 = 161. A title left in the colour of the other
                    // appearance blends into its background and stays under the limit.
                    contrast = dark ? light : 255 - darkest;
                    return contrast > 160;
                };
                EXPECT_TRUE(x.waitFor(shows, 3000)) << "the title of " << SettingsPanes::rawValue(item).toStdString() << ": "
                                                    << contrast;
            }
            SettingsForm* form = window.content();
            QWidget* content = form->widget();
            QWidget* lowest = nullptr;
            // Starts below zero so that the first visible control is taken even if it ends at 0.
            // After that only a strictly lower one replaces it.
            int bottom = -1;
            for (QWidget* w : content->findChildren<QWidget*>()) {
                const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w);
                // The lower edge is measured in the coordinates of the whole content, so it does
                // not matter how far the form is scrolled at this moment.
                const int b = w->mapTo(content, QPoint(0, w->height())).y();
                // isVisibleTo leaves out hidden controls but keeps those scrolled out of sight,
                // which are the ones this test is about.
                if (control && w->isVisibleTo(content) && b > bottom) {
                    bottom = b;
                    lowest = w;
                }
            }
            ASSERT_TRUE(lowest) << "no control";
            // For a form that fits, the maximum is 0 and nothing moves, so panes with and without
            // scrolling take the same path.
            form->verticalScrollBar()->setValue(form->verticalScrollBar()->maximum());
            QApplication::processEvents();
            // Both rectangles are in global coordinates and are taken after the scroll. Only then
            // can they be compared with each other and with the visible area.
            const QRect shown(lowest->mapToGlobal(QPoint(0, 0)), lowest->size());
            const QRect viewport(form->viewport()->mapToGlobal(QPoint(0, 0)), form->viewport()->size());
            // The control must lie within the form's viewport and on the screen: a viewport that
            // itself ran off the screen would satisfy the first part alone.
            EXPECT_TRUE(viewport.contains(shown) && visible.contains(shown))
                << lowest->metaObject()->className() << " \"" << lowest->property("text").toString().toStdString()
                << "\" at " << shown.top() << ".." << shown.bottom() << ", the form shows " << viewport.top() << ".."
                << viewport.bottom() << " of the visible " << visible.top() << ".." << visible.bottom();
            // Window 0 stands for the whole screen, so the picture also shows the title bar and
            // where the window lies.
            window.screen()->grabWindow(0).save(screenshotFolder() + QStringLiteral("/settings-%1-bottom-%2.png")
                                                                       .arg(SettingsPanes::rawValue(pane), dark ? "dark" : "light"));
        }
    }
}
