#pragma once
// The grading keys of one project window: what a key does in the window's step, through the step
// actions of the mounted work steps, and the grading method commands. A part of the window's
// controller. No widgets.
#include "Zervikon/Grading/GradingMethodCommands.h"
#include "Zervikon/ProjectWindow/MarkingKey.h"

#include <optional>

namespace zv {
class ProjectWindowController;

// The step actions of the work steps, which the grading keys call; each answers whether it acted.
class WindowStepActions {
public:
    virtual ~WindowStepActions() = default;
    virtual void advanceAssignmentPage(int step) = 0;
    virtual void advanceAssignmentQuestion(int step) = 0;
    virtual void advance(int step) = 0;
    virtual bool acceptProposal() = 0;
    virtual bool markCurrentQuestionMissing() = 0;
    virtual bool removeActiveAssignmentLink() = 0;
    virtual bool resolveAutomaticProposal(bool accept) = 0;
    virtual bool resolveSecondCorrection(bool accept) = 0;
    virtual bool confirmAnswer() = 0;
    virtual void markNotAttempted() = 0;
    virtual bool canResetCorrection() = 0;
    virtual void resetCorrection() = 0;
    virtual void duplicateLastCorrectionComment() = 0;
    virtual void switchGradingMethod(GradingMethod method) = 0;
    virtual bool handleAnalysisKey(MarkingKey key) = 0;
};

class WindowKeys {
public:
    explicit WindowKeys(ProjectWindowController& controller);

    // Until the work steps are built (and after they went) no key is used.
    void setStepActions(WindowStepActions* actions) { actions_ = actions; }
    // Whether the key was used; none while a failure, a sheet or an action menu shows, or the
    // step is blocked.
    bool handleMarkingKey(MarkingKey key);
    // The grading method commands, while the window grades.
    std::optional<GradingMethodActions> gradingMethodActions();

private:
    ProjectWindowController& controller_;
    WindowStepActions* actions_ = nullptr;
};

} // namespace zv
