#pragma once
// The workspace view of one project window. Until the work steps are built it shows a summary of
// the project and the current step; it already keeps the workspace position, publishes the reset
// action of its step and carries the window's toolbar. Its logic is the ContentViewModel; the
// view renders it and passes the user's choices on.
#include "Zervikon/Chrome/ToolbarLabelStyle.h"
#include "Zervikon/Model/WorkStep.h"
#include "Zervikon/Grading/GradingMethodCommands.h"
#include "Zervikon/MainWindow/ContentViewModel.h"
#include "Zervikon/Settings/MarkingKey.h"
#include "Zervikon/Session/WorkflowReset.h"

#include <QPointer>
#include <QWidget>
#include <optional>

class QLabel;
class QToolBar;

namespace zv {
class BackgroundTasksToolbarButton;

class ContentView : public QWidget {
    Q_OBJECT
public:
    explicit ContentView(const ProjectWindowContext& context, QWidget* parent = nullptr);
    ~ContentView() override;

    // The window's toolbar; the task button sits under the item identifier "background-tasks".
    QToolBar* workspaceToolbar();
    BackgroundTasksToolbarButton* backgroundTasksButton() const { return tasksButton_; }
    void setToolbarLabelStyle(ToolbarLabelStyle style);

    void setProjectURL(std::optional<QString> url);
    WorkStep workStep() const { return model_.state().step; }
    const ContentViewModel& model() const { return model_; }
    void selectStep(WorkStep step);

    // What the focused window offers the menus.
    std::optional<WorkflowResetAction> workflowResetAction();
    std::optional<GradingMethodActions> gradingMethodActions() const { return std::nullopt; }

    // The window's grading keys: true when the command was used.
    bool handleMarkingKey(MarkingKey key);

    // Asks for the confirmation of the reset of the current step (only for the key window without
    // a sheet while no modal window runs) and resets when confirmed.
    void requestWorkflowReset();
    // Resets the project from `step` on a copy and writes it back as one undo step.
    void resetWorkflow(WorkStep step);

    // The window closes: the position is captured once more and written at once.
    void windowWillClose();

Q_SIGNALS:
    // The reset action or another focused value changed.
    void focusedValuesChanged();
    // The toolbar's label style was changed in this window.
    void toolbarLabelStyleChosen(zv::ToolbarLabelStyle style);

private:
    void refresh();
    // The project window this view is the content of, as the window system names it.
    QObject* projectWindow() const;

    ContentViewModel model_;
    QToolBar* toolbar_ = nullptr;
    QLabel* stepTitle_ = nullptr;
    BackgroundTasksToolbarButton* tasksButton_ = nullptr;
    QLabel* title_;
    QLabel* summary_;
    QLabel* stepLine_;
    ToolbarLabelStyle labelStyle_ = ToolbarLabelStyle::iconOnly;
};

} // namespace zv
