// A project window built over a context of fakes: it works with what the context holds.
#include "Platform/Preferences/Preferences.h"
#include "Zervikon/MainWindow/ProjectMainWindow.h"
#include "Zervikon/Chrome/WorkspaceToolbarView.h"
#include "Zervikon/MainWindow/ContentView.h"
#include "Zervikon/Session/BackgroundTasks.h"
#include "Zervikon/Session/BackgroundTasksToolbarButton.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "Zervikon/Session/ProjectSession.h"
#include "Zervikon/Model/ZervikonPreferences.h"
#include "tests/support/Fakes.h"
#include "tests/support/ProjectBuilder.h"
#include "tests/support/WindowServices.h"

#include <QToolBar>
#include <QUndoStack>
#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;
using namespace std::chrono_literals;

TEST(ProjectWindowContext, TheWindowUsesTheTasksClockPreferencesWindowsAndAlertsItIsGiven)
{
    WindowServices services;
    auto& [prefs, docs, windows, clock, sounds, alerts, tasks, session] = services;
    MarkingDocument value;
    value.project = classProject();
    value.project.students[0].scores.insert("1", 2);
    ProjectDocument document(value);
    document.setFilePath(QString("/tmp/klas.zervik"));
    ProjectMainWindow window(services.contextFor(document));
    ContentView* content = window.content();

    // The toolbar button shows the context's task centre and pulses on its clock.
    BackgroundTasksToolbarButton* button = content->backgroundTasksButton();
    ASSERT_TRUE(button);
    const QUuid id = QUuid::createUuid();
    tasks.update(BackgroundTaskActivity{BackgroundTaskActivity::Kind::names, std::nullopt, 0.5, false}, id, "klas");
    EXPECT_EQ(button->glyph().kind, BackgroundTasksButton::GlyphKind::ring);
    EXPECT_TRUE(BackgroundTasks::shared().entries().isEmpty());
    tasks.complete(id, BackgroundTaskOutcome::success);
    EXPECT_TRUE(button->showsPulse());
    clock.advance(740ms);
    EXPECT_FALSE(button->showsPulse());

    // The toolbar follows the context's preferences.
    QToolBar* toolbar = window.findChild<QToolBar*>("workspace-toolbar");
    ASSERT_TRUE(toolbar);
    WorkspaceToolbarView* toolbarView = content->toolbarView();
    ASSERT_TRUE(toolbarView);
    EXPECT_EQ(toolbarView->parentWidget(), toolbar);
    prefs.preferences.setValue(ZervikonPreferences::saturatedToolbarColorsKey, false);
    EXPECT_FALSE(toolbarView->appearance().saturated);
    prefs.preferences.setValue(ZervikonPreferences::saturatedToolbarColorsKey, true);
    EXPECT_TRUE(toolbarView->appearance().saturated);

    // The reset asks the context's alerts, for the key window of the context's window system.
    content->selectStep(WorkStep::marking);
    const auto reset = content->workflowResetAction();
    ASSERT_TRUE(reset && reset->isEnabled && reset->confirm);
    reset->confirm();
    EXPECT_TRUE(alerts.asked.isEmpty());
    windows.key = &window;
    reset->confirm();
    ASSERT_EQ(alerts.asked.size(), 1);
    EXPECT_EQ(alerts.windows[0], &window);
    EXPECT_TRUE(document.project().students[0].scores.isEmpty());
    EXPECT_EQ(document.undoStack().count(), 1);
    window.prepareToClose();
}
