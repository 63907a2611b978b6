#pragma once
// The body of one project window: the toolbar, the sidebar and the workspace of the current step
// (or its blocked screen), the progress track, and the window's sheets and alerts. It renders
// what its ProjectWindowController derives and hands the user's actions to it.
#include "Zervikon/Chrome/ToolbarLabelStyle.h"
#include "Zervikon/Grading/GradingMethodCommands.h"
#include "Zervikon/Chrome/ActionMenuAnchor.h"
#include "Zervikon/MainWindow/ActionMenuOverlay.h"
#include "Zervikon/MainWindow/ProjectWindowController.h"
#include "Zervikon/MainWindow/StepPaneMounts.h"
#include "Zervikon/MainWindow/WidgetWindowPresenter.h"
#include "Zervikon/Model/StudentSort.h"
#include "Zervikon/Model/SavedAssessmentList.h"
#include "Zervikon/Model/WorkStep.h"
#include "Zervikon/ProjectWindow/MarkingKey.h"
#include "Zervikon/Session/WorkflowReset.h"

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

class QDialog;
class QLabel;
class QStackedWidget;
class QToolBar;

namespace zv {
class AnimationClock;
class BackgroundTasksToolbarButton;
class DiscussionSidebar;
class DiscussionWorkspace;
class MarkingCompletionCard;
class MarkingProgressBar;
class WorkspaceTabFade;
class WorkspaceSidebarSplit;
class CircularToolbarButton;
class SplitDividerReset;
class ProjectInfoPanel;
class SpreadsheetEntry;
class WidgetWorkflowPresenter;
class WorkflowActions;
class WorkflowStepActions;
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
    // Where the step's sidebar goes.
    QWidget* sidebar() const { return sidebar_; }
    // The discussion step's panes while that step is mounted.
    DiscussionWorkspace* discussionWorkspace() const;
    DiscussionSidebar* discussionSidebar() const;

    // What the focused window offers the menus.
    std::optional<WorkflowResetAction> workflowResetAction();
    std::optional<GradingMethodActions> gradingMethodActions();

    // The window's grading keys: true when the command was used.
    bool handleMarkingKey(MarkingKey key);

    // The list editor rows of the assign sidebar: opens the editor sheet for the project's students
    // or questions unless an import, a recognition run, a modal window or another sheet is in the way.
    bool openAssessmentEditor(ManualAssessmentEntryKind kind);

    void requestWorkflowReset();
    void resetWorkflow(WorkStep step);

    // The window closes: the position is kept and written, jobs stop.
    void windowWillClose();

    // The project's imports, exports and edits, as the menus, keys and drops run them.
    WorkflowActions& workflowActions() const { return *actions_; }
    // The workbook import that the import menu starts.
    SpreadsheetEntry& spreadsheetEntry() const { return *spreadsheetEntry_; }
    // The floating info panel; the "Info" control toggles it with the current snapshot.
    ProjectInfoPanel& infoPanel() const { return *infoPanel_; }
    void toggleInfoPanel();
    // The items of the menus as the window derives them now.
    QList<ActionMenuItem> importMenuItems();
    QList<ActionMenuItem> exportMenuItems();
    QList<ActionMenuItem> recognitionMenuItems();
    // Opens the recognition menu at its button; nothing while the button is not on screen.
    void openRecognitionMenu(QWidget* button);
    // Opens a sort menu of the student orders (`choose` stores the chosen order).
    void showSortMenu(QWidget* button, StudentSort current, const QString& originalTitle,
                      std::function<void(StudentSort)> choose, const QList<ActionMenuItem>& extraItems = {});
    ActionMenuOverlay* actionMenuOverlay() const { return overlay_; }
    // The window's effects: their animation clock, the progress bar, the completion banner and
    // the cover of a step change.
    AnimationClock& animationClock() const { return *clock_; }
    MarkingProgressBar* progressBar() const { return progressBar_; }
    MarkingCompletionCard* completionBanner() const { return banner_; }
    WorkspaceTabFade* tabFade() const { return fade_; }
    // Starts the A3 overprint: the options sheet, or the failure when there is nothing to print.
    void prepareOverprint();
    QDialog* overprintSheet(QWidget* parent);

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
    void installPaneKeys();
    void buildLayout(const ProjectWindowContext& context);
    void installManualEntrySheet();
    void mount();
    // Saves the comment being typed on a page of the mounted step before it goes: the step
    // changes, the window closes, the document is saved, closed or reviewed at quit.
    void commitOpenEdits();
    void refreshToolbar();
    void refreshActionMenu();
    // The analysis step shows a PDF (the smart inversion acts on it).
    bool analysisHasPDF() const;
    QList<QWidget*> stepControls(WorkStep step, QWidget* parent);
    void refreshDiscussion();
    // The window's split fractions bound to the dividers of the panes shown beside the scan.
    void bindSplitFractions();
    QObject* projectWindow() const;

    std::unique_ptr<WidgetWindowPresenter> presenter_;
    ProjectWindowController* controller_;
    QToolBar* toolbar_ = nullptr;
    WorkspaceToolbarView* toolbarView_ = nullptr;
    BackgroundTasksToolbarButton* tasksButton_ = nullptr;
    WorkspaceSidebarSplit* split_ = nullptr;
    QWidget* sidebar_;
    QLabel* sidebarTitle_;
    QPointer<QWidget> discussionSidebar_;
    QStackedWidget* body_;
    std::unique_ptr<StepPaneMounts> stepPanes_;
    QPointer<QWidget> mounted_;
    std::optional<WorkStep> mountedStep_;
    std::optional<WindowLookups::WorkspaceGoal> mountedGoal_;
    bool mountedRestored_ = false;
    AnimationClock* clock_;
    MarkingProgressBar* progressBar_;
    MarkingCompletionCard* banner_;
    WorkspaceTabFade* fade_ = nullptr;
    SplitDividerReset* dividerReset_ = nullptr;
    ToolbarLabelStyle labelStyle_ = ToolbarLabelStyle::iconOnly;
    std::unique_ptr<WidgetWorkflowPresenter> workflowPresenter_;
    std::unique_ptr<WorkflowActions> actions_;
    std::unique_ptr<WorkflowStepActions> stepActions_;
    ActionMenuAnchor::Location importAnchor_;
    QPointer<ActionMenuOverlay> overlay_;
    SpreadsheetEntry* spreadsheetEntry_ = nullptr;
    ProjectInfoPanel* infoPanel_ = nullptr;
};

} // namespace zv
