#pragma once
// The step panes built above the window: a factory per step, registered by the app, makes the
// pane the window mounts for that step; a step without one shows its placeholder. The mounted
// pane reports the step fade's panes ready once it has been shown and laid out.
#include "Zervikon/Chrome/WorkspaceTransition.h"
#include "Zervikon/ProjectWindow/ProjectWindowContext.h"
#include "Zervikon/Model/WorkStep.h"
#include "Zervikon/ProjectWindow/WindowState.h"
#include "Zervikon/Workflow/WorkflowPresenter.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace zv {
class ProjectWindowController;
class WorkflowActions;

// What the window gives a step pane.
struct StepPaneHost {
    ProjectWindowController& controller;
    // The window's state, read at each call.
    std::function<const WindowState&()> state;
    // Changes the state through the controller: one reaction pass, after which the window
    // refreshes the mounted pane.
    std::function<void(const std::function<void(WindowState&)>&)> updateState;
    // The window's workflow actions (imports, exports, printing, corrections).
    WorkflowActions* actions = nullptr;
    // Sounds a grading cue when the teacher's preference allows it.
    std::function<void(GradingSoundCue)> playSound;
};

struct MountedStepPane {
    QWidget* widget = nullptr;
    // Redraws the pane from the state and the project; the window calls it after every pass.
    std::function<void()> refresh;
};

using StepPaneFactory = std::function<MountedStepPane(ProjectWindowContext&, const StepPaneHost&, QWidget* parent)>;
using StepPaneFactories = std::map<WorkStep, StepPaneFactory>;

class StepPaneMounts {
public:
    StepPaneMounts(const ProjectWindowContext& context, ProjectWindowController& controller);
    ~StepPaneMounts();

    void setFactories(StepPaneFactories factories) { factories_ = std::move(factories); }
    void setActions(WorkflowActions* actions) { host_.actions = actions; }
    void setPlaySound(std::function<void(GradingSoundCue)> play) { host_.playSound = std::move(play); }
    bool hasPane(WorkStep step) const { return factories_.count(step) > 0; }
    // The step's pane, or null when the step has no factory.
    QWidget* make(WorkStep step, QWidget* parent);
    // Refreshes the mounted pane and hands it the fade's readiness; false when `widget` is not
    // a pane made here.
    bool refresh(QWidget* widget, std::optional<WorkspaceFadeReadiness> readiness, const WorkspacePDFPanes& panes);

private:
    class Reporter;
    ProjectWindowContext context_;
    ProjectWindowController& controller_;
    StepPaneHost host_;
    StepPaneFactories factories_;
    QPointer<QWidget> mounted_;
    std::function<void()> refresh_;
    Reporter* reporter_ = nullptr;
    bool refreshing_ = false;
};

} // namespace zv
