// The toolbar menus, the action-menu overlay and the step keys of a project window over fakes.
#include "Zervikon/MainWindow/ProjectMainWindow.h"
#include "Zervikon/Chrome/ToolbarControls.h"
#include "Zervikon/Chrome/WorkspaceToolbarView.h"
#include "Zervikon/MainWindow/ActionMenuOverlay.h"
#include "Zervikon/MainWindow/ContentView.h"
#include "Zervikon/MainWindow/WindowActionMenus.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "Zervikon/Chrome/ActionMenuPopover.h"
#include "Zervikon/GradingStep/GradingStepPane.h"
#include "tests/support/Appearance.h"
#include "tests/support/Fakes.h"
#include "tests/support/LinkStepWindow.h"
#include "tests/support/ProjectBuilder.h"
#include "tests/support/ReferencePdfs.h"
#include "tests/support/WindowFixtures.h"
#include "tests/support/WindowServices.h"
#include "tests/ui/RealInputFixture.h"

#include <QTest>
#include <QApplication>
#include <QHelpEvent>
#include <QToolTip>
#include <QScreen>
#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;
using namespace std::chrono_literals;

namespace WindowMenusWidgetsTest {

QWidget* toolbarControl(ContentView* content, const QString& name)
{
    for (QWidget* w : content->toolbarView()->visibleActionControls())
        if (w->objectName() == name)
            return w;
    return nullptr;
}

// What hovering a control shows: the tooltip that a help event on the control brings up.
QString hoverText(QWidget* control)
{
    QToolTip::hideText();
    const QPoint at = control->rect().center();
    QHelpEvent help(QEvent::ToolTip, at, control->mapToGlobal(at));
    QApplication::sendEvent(control, &help);
    const QString text = QToolTip::text();
    QToolTip::hideText();
    return text;
}

} // namespace WindowMenusWidgetsTest

using namespace WindowMenusWidgetsTest;

TEST(WindowMenus, ImportButtonOpensAndClosesTheOverlayMenu)
{
    WindowServices services;
    ProjectDocument document(documentOf(classProject()));
    ProjectMainWindow window(services.contextFor(document));
    window.resize(1200, 800);
    window.show();
    ContentView* content = window.content();
    ProjectWindowController& controller = content->controller();
    ASSERT_EQ(controller.state().workStep, WorkStep::assignment);

    auto* import = qobject_cast<QAbstractButton*>(toolbarControl(content, "import"));
    ASSERT_TRUE(import);
    EXPECT_TRUE(import->isEnabled());
    import->click();
    ASSERT_TRUE(controller.menus().actionMenu());
    EXPECT_EQ(controller.menus().actionMenu()->kind, AssignmentActionMenu::Kind::imports);
    ActionMenuOverlay* overlay = content->actionMenuOverlay();
    ASSERT_TRUE(overlay && overlay->isVisible());
    ASSERT_TRUE(overlay->popover());
    ASSERT_EQ(overlay->popover()->items().size(), 6);
    EXPECT_EQ(overlay->popover()->items()[4].title, QStringLiteral("Leerlingen wijzigen…"));
    // The menu opens under its button, inside the window.
    EXPECT_GE(overlay->card()->geometry().top(), 4);
    EXPECT_LE(overlay->card()->geometry().right(), overlay->width() - 8);

    import->click();
    EXPECT_FALSE(controller.menus().actionMenu());
    EXPECT_FALSE(overlay->isVisible());

    // A sort menu replaces the import menu; a click beside the menu closes it.
    import->click();
    content->showSortMenu(import, StudentSort::givenName, QStringLiteral("Werkboek"), [](StudentSort) {});
    ASSERT_TRUE(controller.menus().actionMenu());
    EXPECT_EQ(controller.menus().actionMenu()->kind, AssignmentActionMenu::Kind::sort);
    ASSERT_TRUE(overlay->popover());
    EXPECT_EQ(overlay->popover()->items()[1].state, ActionMenuItemState::on);
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(10, overlay->height() - 10));
    EXPECT_FALSE(controller.menus().actionMenu());

    // A step change closes the open menu; an editor item opens the manual list sheet.
    import->click();
    controller.selectWorkStepNow(WorkStep::linking);
    EXPECT_FALSE(controller.menus().actionMenu());
    controller.selectWorkStepNow(WorkStep::assignment);
    import = qobject_cast<QAbstractButton*>(toolbarControl(content, "import"));
    ASSERT_TRUE(import);
    import->click();
    const QList<ActionMenuItem> items = content->importMenuItems();
    items[5].perform();
    EXPECT_EQ(controller.state().manualAssessmentEntry, ManualAssessmentEntryKind::questions);
    EXPECT_FALSE(controller.menus().actionMenu());
    window.prepareToClose();
}

// A class with an unassigned set: the grade and analysis steps are blocked, and every control of
// their toolbar rows and the common controls give the step's reason, whatever their own; once the
// step can be worked in, a disabled control gives its own reason.
TEST(WindowMenus, EveryDisabledToolbarControlOfABlockedStepGivesTheStepsReason)
{
    WindowServices services;
    ProjectDocument document(documentOf(windowClass().project));
    ProjectMainWindow window(services.contextFor(document));
    window.resize(1400, 800);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ContentView* content = window.content();
    ProjectWindowController& controller = content->controller();
    const struct {
        WorkStep step;
        bool split;
        QStringList controls;
        QString reason;
    } cases[] = {
        {WorkStep::marking, false, {"order", "pdf-layout"}, "Rond eerst Toewijzen af."},
        {WorkStep::marking, true, {"order", "pdf-layout"}, "Rond eerst Toewijzen af."},
        {WorkStep::analysis, false, {"analysis-mode", "export"}, "Kijk eerst minstens één opgave na."},
    };
    for (const auto& c : cases) {
        controller.update([&](WindowState& s) { s.markingPDFSplit = c.split; });
        controller.selectWorkStepNow(c.step);
        ASSERT_TRUE(controller.isBlocked());
        QList<QWidget*> controls;
        for (const QString& name : c.controls) {
            controls << toolbarControl(content, name);
            ASSERT_TRUE(controls.last()) << name.toStdString();
        }
        controls << content->toolbarView()->commonControls();
        for (QWidget* control : controls) {
            const std::string what = control->objectName().toStdString() + " in " + rawValueString(c.step).toStdString() +
                                     (c.split ? ", split" : "");
            EXPECT_FALSE(control->isEnabled()) << what;
            EXPECT_EQ(hoverText(control), c.reason) << what;
        }
    }

    // A class with every set assigned: the grade step opens and its layout button takes clicks; in
    // the link step, while a test document is shown, the button gives its own reason.
    Project assigned = generatedClass(3, 2, 6);
    assigned.exercise = assigned.solution = referencePdf({{{QStringLiteral("Opgave 1")}}});
    controller.write(assigned, {});
    controller.selectWorkStepNow(WorkStep::marking);
    ASSERT_FALSE(controller.isBlocked());
    QWidget* layout = toolbarControl(content, "pdf-layout");
    ASSERT_TRUE(layout);
    EXPECT_TRUE(layout->isEnabled());
    controller.selectWorkStepNow(WorkStep::linking);
    ASSERT_FALSE(controller.isBlocked());
    controller.update([](WindowState& s) { s.assignmentReference = InputKind::exercise; });
    layout = toolbarControl(content, "pdf-layout");
    ASSERT_TRUE(layout);
    EXPECT_FALSE(layout->isEnabled());
    EXPECT_EQ(hoverText(layout), QStringLiteral("Selecteer leerlingwerk om de weergave te splitsen."));
    window.prepareToClose();
}

TEST(WindowMenus, GradingArrowsMoveAndBounceOnTheWindowClock)
{
    WindowServices services;
    services.prefs.preferences.setValue(QStringLiteral("GradingSounds"), true);
    ProjectDocument document(documentOf(generatedClass(3, 2, 6)));
    ProjectMainWindow window(services.contextFor(document));
    ContentView* content = window.content();
    ProjectWindowController& controller = content->controller();
    content->selectStep(WorkStep::marking);
    ASSERT_FALSE(controller.isBlocked());
    const Project& p = document.project();
    const QList<Student> students = WindowLookups::gradingWorkflowStudents(p, controller.state());
    ASSERT_EQ(students.size(), 3);
    controller.update([&](WindowState& s) {
        s.horizontal = true;
        s.studentID = students[1].id;
        s.questionNumber = p.questions[1].number;
    });
    EXPECT_TRUE(content->handleMarkingKey(MarkingKey::right));
    EXPECT_EQ(controller.state().studentID, students[2].id);
    // The last answer: one bounce and one warning, then nothing until 0.65 s have passed.
    services.sounds.played.clear();
    EXPECT_TRUE(content->handleMarkingKey(MarkingKey::down));
    ASSERT_TRUE(controller.state().gradingBoundaryFeedback);
    const QUuid first = controller.state().gradingBoundaryFeedback->id;
    EXPECT_EQ(services.sounds.played, QStringList{"Basso"});
    services.clock.advance(300ms);
    content->handleMarkingKey(MarkingKey::right);
    EXPECT_EQ(controller.state().gradingBoundaryFeedback->id, first);
    EXPECT_EQ(services.sounds.played.size(), 1);
    services.clock.advance(400ms);
    content->handleMarkingKey(MarkingKey::right);
    EXPECT_NE(controller.state().gradingBoundaryFeedback->id, first);
    EXPECT_EQ(services.sounds.played.size(), 2);
    // Back moves at once and clears the bounce.
    content->handleMarkingKey(MarkingKey::left);
    EXPECT_EQ(controller.state().studentID, students[1].id);
    EXPECT_FALSE(controller.state().gradingBoundaryFeedback);
    window.prepareToClose();
}

TEST(WindowMenus, ExportMenuFollowsTheProject)
{
    WindowServices services;
    ProjectDocument document(documentOf(classProject()));
    ProjectMainWindow window(services.contextFor(document));
    ContentView* content = window.content();
    const QList<ActionMenuItem> items = content->exportMenuItems();
    ASSERT_EQ(items.size(), 3);
    EXPECT_TRUE(items[0].enabled);
    EXPECT_FALSE(items[1].enabled);
    EXPECT_EQ(items[1].help, QStringLiteral("Importeer leerlingwerk"));
    EXPECT_FALSE(items[2].enabled);
    window.prepareToClose();
}

TEST(WindowMenus, SmartInversionNeedsAPDFInTheAnalysisStep)
{
    WindowServices services;
    ProjectDocument document(documentOf(generatedClass(3, 2, 6)));
    ProjectMainWindow window(services.contextFor(document));
    ContentView* content = window.content();
    ProjectWindowController& controller = content->controller();
    content->selectStep(WorkStep::analysis);
    ASSERT_FALSE(controller.isBlocked());
    QWidget* invert = nullptr;
    for (QWidget* w : content->toolbarView()->commonControls())
        if (w->objectName() == "smart-invert")
            invert = w;
    ASSERT_TRUE(invert);
    controller.update([](WindowState& s) { s.analysisMode = AnalysisWorkspaceMode::statistics; });
    EXPECT_FALSE(invert->isEnabled());
    controller.update([](WindowState& s) { s.analysisMode = AnalysisWorkspaceMode::document; });
    EXPECT_TRUE(invert->isEnabled());
    // A selected student marked missing shows no PDF (one merely without pages is not listed: the
    // first student's document is shown instead).
    Project changed = document.project();
    changed.students[1].setPages({});
    changed.students[1].assignmentStatus = StudentAssignmentStatus::missing;
    controller.write(changed, {});
    const QUuid id = changed.students[1].id;
    controller.update([id](WindowState& s) { s.analysisStudentID = id; });
    EXPECT_FALSE(invert->isEnabled());
    window.prepareToClose();
}

// The grade step's toolbar by the mouse: "Volgorde" switches the grading order, the sidebar
// button hides and shows the sidebar, "Slim omkeren" in the dark overrides this window's PDF
// inversion until the appearance changes; while a step change runs the controls do nothing.
TEST(WindowMenus, TheToolbarsOrderSidebarAndInversionButtonsActWhenClicked)
{
    WindowServices services;
    ProjectDocument document(documentOf(generatedClass(3, 2, 6)));
    ProjectMainWindow window(services.contextFor(document));
    window.resize(1400, 800);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ContentView* content = window.content();
    ProjectWindowController& controller = content->controller();
    content->selectStep(WorkStep::marking);
    ASSERT_FALSE(controller.isBlocked());
    const auto common = [&](const QString& name) -> CircularToolbarButton* {
        for (QWidget* w : content->toolbarView()->commonControls())
            if (w->objectName() == name)
                return dynamic_cast<CircularToolbarButton*>(w);
        return nullptr;
    };

    auto* order = qobject_cast<ToolbarModePicker*>(toolbarControl(content, QStringLiteral("order")));
    ASSERT_TRUE(order);
    const auto pick = [&](int index) {
        QTest::mouseClick(order, Qt::LeftButton, {}, order->buttonRect(index).center().toPoint());
    };
    pick(1);
    EXPECT_FALSE(controller.state().horizontal);
    EXPECT_EQ(order->selectedIndex(), 1);
    // Vertical: Down goes to the same pupil's next question.
    const Project& p = document.project();
    controller.update([&](WindowState& s) {
        s.studentID = p.students[0].id;
        s.questionNumber = p.questions[0].number;
    });
    EXPECT_TRUE(content->handleMarkingKey(MarkingKey::down));
    EXPECT_EQ(controller.state().studentID, p.students[0].id);
    EXPECT_EQ(controller.state().questionNumber, p.questions[1].number);
    pick(0);
    EXPECT_TRUE(controller.state().horizontal);
    EXPECT_TRUE(content->handleMarkingKey(MarkingKey::down));
    EXPECT_NE(controller.state().studentID, p.students[0].id) << "horizontal: the next pupil";

    CircularToolbarButton* sidebar = common(QStringLiteral("sidebar"));
    ASSERT_TRUE(sidebar);
    auto* grading = dynamic_cast<GradingStepPane*>(content->workspace());
    ASSERT_TRUE(grading);
    QWidget* pane = grading->sidebar();
    ASSERT_TRUE(pane->isVisible());
    QTest::mouseClick(sidebar, Qt::LeftButton, {}, sidebar->rect().center());
    EXPECT_FALSE(controller.state().sidebarVisible);
    EXPECT_EQ(sidebar->title(), QStringLiteral("Toon zijbalk"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !pane->isVisible(); }, 2000));

    // During the step change the toolbar leads and its controls are inert.
    controller.selectWorkStep(WorkStep::assignment);
    ASSERT_EQ(controller.state().toolbarStep, WorkStep::assignment);
    ASSERT_EQ(controller.state().workStep, WorkStep::marking);
    QTest::mouseClick(sidebar, Qt::LeftButton, {}, sidebar->rect().center());
    EXPECT_FALSE(controller.state().sidebarVisible) << "inert during the change";
    services.clock.advance(std::chrono::milliseconds(300));
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.state().workStep == WorkStep::assignment; }, 2000));
    ASSERT_FALSE(controller.isBlocked());
    QTest::mouseClick(sidebar, Qt::LeftButton, {}, sidebar->rect().center());
    EXPECT_TRUE(controller.state().sidebarVisible);
    EXPECT_EQ(sidebar->title(), QStringLiteral("Verberg zijbalk"));

    // "Slim omkeren" in the dark: this window only, the preference untouched; a switch of the
    // appearance drops the override.
    window.setPalette(darkPalette());
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.state().darkAppearance; }, 2000));
    const bool inverts = WindowLookups::invertsPDFColors(controller.state());
    const bool preference = controller.state().preferences.autoInvertPDFInDarkMode;
    CircularToolbarButton* invert = common(QStringLiteral("smart-invert"));
    ASSERT_TRUE(invert);
    ASSERT_TRUE(invert->isEnabled());
    QTest::mouseClick(invert, Qt::LeftButton, {}, invert->rect().center());
    EXPECT_EQ(WindowLookups::invertsPDFColors(controller.state()), !inverts);
    EXPECT_EQ(controller.state().preferences.autoInvertPDFInDarkMode, preference);
    EXPECT_EQ(invert->title(), !inverts ? QStringLiteral("Schakel slim omkeren uit") : QStringLiteral("Slim omkeren"));
    window.setPalette(lightPalette());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller.state().darkAppearance; }, 2000));
    window.setPalette(darkPalette());
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.state().darkAppearance; }, 2000));
    EXPECT_FALSE(controller.state().darkPDFInversionOverride);
    EXPECT_EQ(WindowLookups::invertsPDFColors(controller.state()), inverts);
    window.prepareToClose();
}

namespace WindowMenusWidgetsTest {

using XvfbRealInput = RealInputFixture;

// How many pixels of a toolbar control, as the toolbar draws it now, stand out from the toolbar
// behind it: none when the control is not drawn.
int drawnPixels(QWidget* toolbar, const QWidget* control, const QColor& background)
{
    const QRect area(control->mapTo(toolbar, QPoint(0, 0)), control->size());
    const QImage shot = toolbar->grab(area).toImage();
    int drawn = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            if (std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
                    std::abs(c.blue() - background.blue()) > 60)
                ++drawn;
        }
    return drawn;
}

TEST_F(XvfbRealInput, TheGradeStepsSplitButtonStaysInTheToolbarAfterEachToggle)
{
    WindowServices services;
    ProjectDocument document(documentOf(generatedClass(3, 2, 6)));
    ProjectMainWindow window(services.contextFor(document));
    window.resize(1400, 800);
    ASSERT_TRUE(x.activate(&window));
    ContentView* content = window.content();
    ProjectWindowController& controller = content->controller();
    WorkspaceToolbarView* toolbar = content->toolbarView();

    // The teacher picks "Zervikon" in the step tabs.
    ToolbarModePicker* tabs = toolbar->stepTabs();
    x.click(tabs, tabs->buttonRect(int(WorkStep::marking)).center().toPoint());
    ASSERT_TRUE(x.waitFor([&] { return controller.state().toolbarStep == WorkStep::marking; }));
    for (int i = 0; i < 20 && controller.state().workStep != WorkStep::marking; ++i) {
        services.clock.advance(50ms);
        x.settle(20);
    }
    ASSERT_EQ(controller.state().workStep, WorkStep::marking);
    ASSERT_FALSE(controller.isBlocked());
    // The toolbar's change of rows runs its course: the new row has faded in.
    services.clock.advance(500ms);
    ASSERT_TRUE(x.waitFor([&] {
        QWidget* order = toolbarControl(content, QStringLiteral("order"));
        return order && !order->parentWidget()->graphicsEffect();
    }));

    const QColor background = toolbar->backgroundColor();
    const auto onScreen = [&](const QString& name) {
        return x.waitFor([&] {
            QWidget* control = toolbarControl(content, name);
            return control && control->isVisible() && drawnPixels(toolbar, control, background) > 40;
        });
    };
    ASSERT_TRUE(onScreen(QStringLiteral("order")));
    ASSERT_TRUE(onScreen(QStringLiteral("pdf-layout")));
    // From the layout the step opens with to the other and back: after each click the buttons are
    // on screen and the next click takes.
    const bool opening = controller.state().markingPDFSplit;
    for (const bool split : {!opening, opening}) {
        auto* layout = qobject_cast<QAbstractButton*>(toolbarControl(content, QStringLiteral("pdf-layout")));
        ASSERT_TRUE(layout);
        x.click(layout);
        ASSERT_TRUE(x.waitFor([&] { return controller.state().markingPDFSplit == split; })) << split;
        // The toolbar has taken the change once the button names the other layout.
        const QString title = split ? QStringLiteral("Alleen leerlingwerk") : QStringLiteral("Splits weergave");
        ASSERT_TRUE(x.waitFor([&] {
            auto* b = dynamic_cast<CircularToolbarButton*>(toolbarControl(content, QStringLiteral("pdf-layout")));
            return b && b->title() == title;
        })) << title.toStdString();
        EXPECT_TRUE(onScreen(QStringLiteral("order"))) << "split " << split;
        EXPECT_TRUE(onScreen(QStringLiteral("pdf-layout"))) << "split " << split;
    }
    window.prepareToClose();
}

// The pointer resting on a disabled control of the blocked grade step brings up the step's reason.
TEST_F(XvfbRealInput, APointerRestingOnADisabledToolbarControlShowsTheBlockedStepsReason)
{
    WindowServices services;
    ProjectDocument document(documentOf(windowClass().project));
    ProjectMainWindow window(services.contextFor(document));
    window.resize(1400, 800);
    ASSERT_TRUE(x.activate(&window));
    ContentView* content = window.content();
    ProjectWindowController& controller = content->controller();
    controller.selectWorkStepNow(WorkStep::marking);
    ASSERT_TRUE(controller.isBlocked());
    QWidget* sidebar = nullptr;
    for (QWidget* w : content->toolbarView()->commonControls())
        if (w->objectName() == QStringLiteral("sidebar"))
            sidebar = w;
    for (QWidget* control : {toolbarControl(content, QStringLiteral("pdf-layout")), sidebar}) {
        ASSERT_TRUE(control);
        // From the middle of the window (the pointer may rest where an earlier test left it).
        x.moveTo(window.mapToGlobal(window.rect().center()));
        x.settle();
        QToolTip::hideText();
        x.moveTo(control);
        EXPECT_TRUE(x.waitFor([] { return QToolTip::isVisible() && QToolTip::text() == QStringLiteral("Rond eerst Toewijzen af."); }))
            << control->objectName().toStdString() << ": " << QToolTip::text().toStdString();
    }
    QToolTip::hideText();
    window.prepareToClose();
}

} // namespace WindowMenusWidgetsTest
