#pragma once
// The step panes built above the window: a factory per step (StepPanes.h) makes the
// pane the window mounts for that step (the discussion step has its own mount). The views of the
// mounted pane report the step fade's panes they show once their pages are drawn; the window reports
// the fade's other panes once the pane has been shown and laid out.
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
    // What a view showing `pane` reports into once it is drawn, while the step fade waits for that
    // pane; none otherwise. Read it while refreshing.
    std::function<std::optional<WorkspacePDFReadiness>(WorkspacePDFPane pane)> readiness;
};

struct MountedStepPane {
    QWidget* widget = nullptr;
    // Redraws the pane from the state and the project; the window calls it after every pass.
    std::function<void()> refresh;
    // The fade's panes whose views report themselves (through StepPaneHost::readiness).
    WorkspacePDFPanes reportsDrawn;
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
    WorkspacePDFPanes reportsDrawn_;
    Reporter* reporter_ = nullptr;
    // The fade's readiness and panes while the mounted pane refreshes.
    std::optional<WorkspaceFadeReadiness> readiness_;
    WorkspacePDFPanes panes_;
    bool refreshing_ = false;
};

} // namespace zv
