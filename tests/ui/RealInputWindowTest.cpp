// A project window opened by the app, driven by real X input: the grade step's screen for a pupil
// without pages, the View menu's step items while the caret is in the sidebar's search field, and
// Ctrl+W on the settings window in front.
#include "Zervikon/App/AppMenus.h"
#include "Zervikon/Chrome/TextEntry.h"
#include "Zervikon/Chrome/SidebarSearchField.h"
#include "Zervikon/GradingStep/GradingStepPane.h"
#include "Zervikon/LinkStep/LinkStepPanes.h"
#include "Zervikon/MainWindow/ContentView.h"
#include "Zervikon/MainWindow/ProjectWindowController.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "Zervikon/Settings/ZervikonSettingsWindow.h"
#include "tests/support/AnalysisFixtures.h"
#include "tests/support/Appearance.h"
#include "tests/ui/RealInputWindow.h"

#include <QListView>
#include <QMenuBar>
#include <QPushButton>
#include <cstdlib>

namespace zv::test {
namespace {

using XvfbRealInputWindow = RealInputWindow;

// The class with one more pupil, who has no pages.
Project classWithAPupilWithoutPages(QUuid& pupil)
{
    Project project = analysisClass(QStringLiteral(ZERVIKON_SHARED_DATA "/klas-4b"), false);
    Student fenna = Student::create(QStringLiteral("Fenna Kuipers"));
    pupil = fenna.id;
    project.students << fenna;
    return project;
}

GradingStepPane* gradingPane(ProjectMainWindow* window) { return dynamic_cast<GradingStepPane*>(window->content()->workspace()); }

// A real click on the pupil's row of question 1 in the grade step's sidebar.
void clickAnswer(RealXInput& x, GradingStepPane& pane, const QUuid& pupil)
{
    const int row = pane.sidebarModel().indexOf(pupil, QStringLiteral("1"));
    ASSERT_GE(row, 0);
    QListView* list = pane.sidebar()->list();
    const QModelIndex index = pane.sidebarModel().index(row);
    list->scrollTo(index);
    x.settle(50);
    x.click(list->viewport(), list->visualRect(index).center());
}

// In a fresh window of the app, the first time the grade step shows "Geen gekoppelde pagina’s"
// (the teacher clicks a pupil without pages in its sidebar), "Naar Toewijzen" stands under the
// text, centred; light and dark, each in a window of its own. The button leads to the assign step.
TEST_F(XvfbRealInputWindow, TheGradeStepsFirstScreenWithoutPagesHasItsButtonUnderTheText)
{
    const QPalette previous = QApplication::palette();
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        QApplication::setPalette(dark ? darkPalette() : lightPalette());
        QUuid pupil;
        ProjectMainWindow* window = show(classWithAPupilWithoutPages(pupil));
        ASSERT_TRUE(window);
        ProjectWindowController& controller = window->content()->controller();
        controller.selectWorkStepNow(WorkStep::marking);
        x.settle(100);
        GradingStepPane* pane = gradingPane(window);
        ASSERT_TRUE(pane) << "the grade step is blocked";
        auto* screen = pane->findChild<LinkStepPlaceholder*>(QStringLiteral("grading-scan-placeholder"));
        ASSERT_TRUE(screen);
        ASSERT_FALSE(screen->isVisible()) << "not the first showing";

        clickAnswer(x, *pane, pupil);
        ASSERT_TRUE(x.waitFor([&] { return screen->isVisible(); })) << "the scan's place shows no screen";
        x.settle(100);
        EXPECT_EQ(screen->title(), QStringLiteral("Geen gekoppelde pagina’s"));
        QPushButton* button = screen->actionButton();
        ASSERT_TRUE(button->isVisible());
        EXPECT_EQ(button->text(), QStringLiteral("Naar Toewijzen"));
        // Symbol, title and description stand above it, the whole block centred in the screen.
        const auto underTheText = [&]() -> ::testing::AssertionResult {
            const QRect at = button->geometry();
            if (std::abs(at.center().x() - screen->width() / 2) > 2 || at.top() <= screen->height() / 2 ||
                at.bottom() > screen->height() / 2 + 120)
                return ::testing::AssertionFailure() << "the button stands at " << at.x() << "," << at.y() << " in "
                                                     << screen->width() << "x" << screen->height();
            return ::testing::AssertionSuccess();
        };
        EXPECT_TRUE(underTheText());
        // The header's roll to the pupil runs on the window's clock.
        clock.scheduler.advance(std::chrono::milliseconds(1000));
        x.settle(100);
        EXPECT_TRUE(underTheText()) << "once the window has settled";
        EXPECT_TRUE(window->window()->grab().save(screenshotFolder() + "/real-input-grading-without-pages-" +
                                                  (dark ? "dark" : "light") + ".png"));

        x.click(button);
        EXPECT_TRUE(x.waitFor([&] {
            clock.scheduler.advance(std::chrono::milliseconds(50)); // the step fade runs on the window's clock
            return controller.state().workStep == WorkStep::assignment;
        })) << "the button did not lead to the assign step";
        for (Document* d : DocumentController::shared().documents())
            DocumentController::shared().closeDocument(*d);
        x.settle(100);
    }
    QApplication::setPalette(previous);
}

// The caret in the grade step's sidebar search field (a real click into it): the View menu, opened
// by a click on its title, offers the five step items disabled, and a click on one leaves the step;
// Ctrl+1 does nothing either. Once the teacher has clicked an answer in the list, the items are
// enabled and a click on one switches the step.
TEST_F(XvfbRealInputWindow, TheViewMenusStepItemsAreOffWhileTheCaretIsInTheSidebarSearch)
{
    QUuid pupil;
    ProjectMainWindow* window = show(classWithAPupilWithoutPages(pupil));
    ASSERT_TRUE(window);
    ProjectWindowController& controller = window->content()->controller();
    controller.selectWorkStepNow(WorkStep::marking);
    x.settle(100);
    GradingStepPane* pane = gradingPane(window);
    ASSERT_TRUE(pane) << "the grade step is blocked";
    SidebarSearchField* search = pane->sidebar()->search();
    ASSERT_TRUE(search && search->isVisible());
    AppMenus* appMenus = menus(window);
    ASSERT_TRUE(appMenus);
    QMenuBar* bar = hostOf(window)->menuBar();
    QMenu* view = nullptr;
    for (QMenu* m : appMenus->menus())
        if (m->title() == QStringLiteral("Weergave"))
            view = m;
    ASSERT_TRUE(view);
    const AppCommand steps[] = {AppCommand::stepAssignment, AppCommand::stepLinking, AppCommand::stepMarking,
                                AppCommand::stepAnalysis, AppCommand::stepDiscussion};
    // Opens the View menu with a click on its title; the titles of its enabled step items.
    const auto openView = [&]() -> std::optional<QStringList> {
        x.click(bar->mapToGlobal(bar->actionGeometry(view->menuAction()).center()));
        if (!x.waitFor([&] { return openMenu() == view; }))
            return std::nullopt;
        x.settle(50);
        QStringList enabled;
        for (const AppCommand command : steps)
            if (QAction* a = appMenus->action(command); a && a->isVisible() && a->isEnabled())
                enabled << a->text();
        return enabled;
    };
    // Lets a chosen step take over: the step's fade runs on the window's clock.
    const auto stepAfterwards = [&] {
        for (int i = 0; i < 20; ++i) {
            clock.scheduler.advance(std::chrono::milliseconds(50));
            x.settle(10);
        }
        return controller.state().workStep;
    };

    x.click(search);
    ASSERT_TRUE(x.waitFor([&] { return search->hasFocus(); })) << "the click did not put the caret in the field";
    std::optional<QStringList> enabled = openView();
    ASSERT_TRUE(enabled) << "the View menu did not open";
    EXPECT_EQ(enabled->join(QStringLiteral(", ")).toStdString(), "") << "enabled while the caret is in the search field";
    x.click(centreOf(view, appMenus->action(AppCommand::stepAssignment)));
    x.settle(50);
    // A click on the title again closes the menu (Escape would leave the menu bar in its keyboard mode).
    if (openMenu() == view)
        x.click(bar->mapToGlobal(bar->actionGeometry(view->menuAction()).center()));
    ASSERT_TRUE(x.waitFor([&] { return !openMenu(); }));
    ASSERT_EQ(stepAfterwards(), WorkStep::marking) << "a disabled step item switched the step";
    EXPECT_TRUE(search->hasFocus()) << "the caret left the field";
    x.key(Qt::Key_1, Qt::ControlModifier);
    ASSERT_EQ(stepAfterwards(), WorkStep::marking) << "Ctrl+1 switched the step while the caret is in the field";

    // The teacher leaves the field for the list.
    clickAnswer(x, *pane, pupil);
    ASSERT_TRUE(x.waitFor([&] { return !TextEntry::isTextEntry(QApplication::focusWidget()); }))
        << "the click left the caret in a text field";
    enabled = openView();
    ASSERT_TRUE(enabled) << "the View menu did not open";
    EXPECT_EQ(enabled->size(), 5) << enabled->join(QStringLiteral(", ")).toStdString();
    x.click(centreOf(view, appMenus->action(AppCommand::stepLinking)));
    ASSERT_TRUE(x.waitFor([&] { return !openMenu(); }));
    EXPECT_EQ(stepAfterwards(), WorkStep::linking) << "the enabled item did not switch the step";
}

// The settings window opened with Ctrl+, over a project window: Ctrl+W closes it and leaves the
// project window open; Ctrl+W on the project window then closes that.
TEST_F(XvfbRealInputWindow, CtrlWClosesTheSettingsWindowInFrontAndThenTheProjectWindow)
{
    ProjectMainWindow* window = show(classProject());
    ASSERT_TRUE(window);
    QWidget* host = window->window();
    x.key(Qt::Key_Comma, Qt::ControlModifier);
    ASSERT_TRUE(x.waitFor([] {
        ZervikonSettingsWindow* settings = ZervikonSettingsWindow::existing();
        return settings && settings->isVisible() && settings->isActiveWindow();
    }, 5000)) << "Ctrl+, did not bring the settings window to the front";
    QPointer<ZervikonSettingsWindow> settings = ZervikonSettingsWindow::existing();
    x.settle(100);

    x.key(Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(x.waitFor([&] { return !settings || !settings->isVisible(); }, 3000)) << "Ctrl+W left the settings window open";
    x.settle(100);
    EXPECT_TRUE(host->isVisible()) << "Ctrl+W closed the project window behind the settings";
    ASSERT_EQ(DocumentController::shared().documents().size(), 1);

    ASSERT_TRUE(x.activate(host));
    x.key(Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(x.waitFor([] { return DocumentController::shared().documents().isEmpty(); }, 3000))
        << "Ctrl+W left the project window open";
}

} // namespace
} // namespace zv::test
