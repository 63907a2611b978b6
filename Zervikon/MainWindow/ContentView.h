#pragma once
// The body of one project window: the toolbar, the sidebar and the workspace of the current step
// (or its blocked screen), the progress track, and the window's sheets and alerts. It renders
// what its ProjectWindowController derives and hands the user's actions to it.
#include "Zervikon/Chrome/ToolbarLabelStyle.h"
#include "Zervikon/Grading/GradingMethodCommands.h"
#include "Zervikon/MainWindow/ProjectWindowController.h"
#include "Zervikon/MainWindow/StepPaneMount.h"
#include "Zervikon/MainWindow/WidgetWindowPresenter.h"
#include "Zervikon/Model/WorkStep.h"
#include "Zervikon/Settings/MarkingKey.h"
#include "Zervikon/Session/WorkflowReset.h"

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

class QLabel;
class QProgressBar;
class QStackedWidget;
class QToolBar;

namespace zv {
class BackgroundTasksToolbarButton;
class CircularToolbarButton;
class WorkspaceToolbarView;

class ContentView : public QWidget {
    Q_OBJECT
public:
    explicit ContentView(const ProjectWindowContext& context, QWidget* parent = nullptr);
    ~ContentView() override;

    ProjectWindowController& controller() const { return *controller_; }
    WidgetWindowPresenter& presenter() const { return *presenter_; }

    // The window's toolbar; the task button sits under the item identifier "background-tasks".
    QToolBar* workspaceToolbar();
    WorkspaceToolbarView* toolbarView() const { return toolbarView_; }
    BackgroundTasksToolbarButton* backgroundTasksButton() const { return tasksButton_; }
    void setToolbarLabelStyle(ToolbarLabelStyle style);

    void setProjectURL(std::optional<QString> url);
    WorkStep workStep() const { return controller_->state().workStep; }
    // Switches the step at once (the work-step menu commands).
    void selectStep(WorkStep step);

    // The step's workspace: a step pane, or the blocked screen.
    QWidget* workspace() const;
    // The panes of the steps built above this view; the others keep their placeholder.
    void setStepPanes(StepPaneFactories factories);
    // Where the step's sidebar goes.
    QWidget* sidebar() const { return sidebar_; }

    // What the focused window offers the menus.
    std::optional<WorkflowResetAction> workflowResetAction();
    std::optional<GradingMethodActions> gradingMethodActions() { return controller_->gradingMethodActions(); }

    // The window's grading keys: true when the command was used.
    bool handleMarkingKey(MarkingKey key) { return controller_->handleMarkingKey(key); }

    void requestWorkflowReset() { controller_->requestWorkflowReset(); }
    void resetWorkflow(WorkStep step) { controller_->resetWorkflow(step); }

    // The window closes: the position is kept and written, jobs stop.
    void windowWillClose();

Q_SIGNALS:
    // The reset action or another focused value changed.
    void focusedValuesChanged();
    // The toolbar's label style was changed in this window.
    void toolbarLabelStyleChosen(zv::ToolbarLabelStyle style);

protected:
    void showEvent(QShowEvent*) override;
    void changeEvent(QEvent*) override;

private:
    void refresh();
    void mount();
    void refreshToolbar();
    QObject* projectWindow() const;

    std::unique_ptr<WidgetWindowPresenter> presenter_;
    ProjectWindowController* controller_;
    QToolBar* toolbar_ = nullptr;
    WorkspaceToolbarView* toolbarView_ = nullptr;
    BackgroundTasksToolbarButton* tasksButton_ = nullptr;
    QWidget* sidebar_;
    QLabel* sidebarTitle_;
    QStackedWidget* body_;
    std::unique_ptr<StepPaneMounts> stepPanes_;
    QPointer<QWidget> mounted_;
    std::optional<WorkStep> mountedStep_;
    std::optional<WindowLookups::WorkspaceGoal> mountedGoal_;
    QLabel* progressLabel_;
    QProgressBar* progressBar_;
    QLabel* banner_;
    ToolbarLabelStyle labelStyle_ = ToolbarLabelStyle::iconOnly;
};

} // namespace zv
