/*
 * Checks when the step items in a project window's menus can be used: enabled in the active
 * window, disabled while a window-modal sheet is up or a text field is being edited, and enabled
 * again afterwards. One test carries the window through these situations in turn, so each block
 * has to undo its own before the next starts. Activation and focus arrive through events, so the
 * test settles first, then refreshes the menus, and only then reads an action.
 */
#include "Zervikon/MainWindow/ContentView.h"
#include "Zervikon/MainWindow/MarkingKeys.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "Zervikon/Session/WorkspaceStepMenuRouter.h"
#include "tests/ui/AppFixture.h"

#include <QDialog>
#include <QLineEdit>

using namespace zv;
using namespace zv::test;

using ControlsWindow = AppFixture;

TEST_F(ControlsWindow, StepItemsFollowTheActiveProjectWindow)
{
    app->launch();
    ProjectMainWindow* w = open(projectFile("klas.zervik"));
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->markingKeys());
    hostOf(w)->activateWindow();
    QApplication::setActiveWindow(hostOf(w));
    settle();
    AppMenus* m = menus(w);
    m->refresh();
    EXPECT_TRUE(m->action("step.linking")->isEnabled());
    EXPECT_EQ(m->action("fullScreen")->shortcut(), QKeySequence(Qt::Key_F11));

    // While a sheet is attached the step items are disabled and do nothing.
    auto* sheet = new QDialog(hostOf(w));
    sheet->setWindowModality(Qt::WindowModal);
    sheet->show();
    settle();
    m->refresh();
    EXPECT_FALSE(m->action("step.linking")->isEnabled());
    // Goes past the disabled item straight to the router, which has to refuse as well: the step
    // stays assignment. The same step is accepted further down, once nothing is in the way.
    WorkspaceStepMenuRouter::shared().select(WorkStep::linking);
    EXPECT_EQ(w->content()->workStep(), WorkStep::assignment);
    sheet->close();
    delete sheet;
    hostOf(w)->activateWindow();
    QApplication::setActiveWindow(hostOf(w));
    settle();

    // A field being edited in the window.
    auto* field = new QLineEdit(w->content());
    field->show();
    field->setFocus();
    settle();
    m->refresh();
    EXPECT_FALSE(m->action("step.linking")->isEnabled());
    field->clearFocus();
    delete field;
    settle();
    m->refresh();
    EXPECT_TRUE(m->action("step.linking")->isEnabled());
    m->action("step.linking")->trigger();
    EXPECT_EQ(w->content()->workStep(), WorkStep::linking);

    // Closing the last project window leaves the step items disabled.
    DocumentController::shared().closeDocument(w->document());
    settle();
    EXPECT_FALSE(WorkspaceStepMenuRouter::shared().hasActiveTarget());
}
