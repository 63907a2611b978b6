#pragma once
// The step actions of a project window over its workflow actions: the arrow keys of each step move
// the selection (WindowNavigation), the grading keys edit the answer through the workflow actions.
#include "Zervikon/MainWindow/ProjectWindowController.h"
#include "Zervikon/MainWindow/WindowKeys.h"
#include "Zervikon/MainWindow/WindowNavigation.h"

#include <functional>

namespace zv {
class WorkflowActions;
class WorkflowPresenter;

class WorkflowStepActions final : public WindowStepActions {
public:
    // The lists of the step sidebars, where they filter beyond the plain project order.
    struct Lists {
        // The assign list's pages under its search and issues-only filter; none: every page.
        std::function<std::optional<QList<PageRef>>(const Project&, const WindowState&)> assignmentVisiblePages;
        // The link list's student rows under its search and filter.
        std::function<QList<StudentQuestionRow>(const Project&, const WindowState&)> linkVisibleStudentRows;
        // Whether a reference question row is proposed or unresolved.
        std::function<bool(const Project&, const WindowState&, InputKind, const Question&)> referenceIsIssue;
    };

    WorkflowStepActions(ProjectWindowController& window, WorkflowActions& actions, WorkflowPresenter& presenter,
                        Lists lists = {});

    void advanceAssignmentPage(int step) override;
    void advanceAssignmentQuestion(int step) override;
    void advance(int step) override;
    // The link step's Return, N and C act on its mounted pane, the assign step's Return on its own.
    bool acceptProposal() override;
    bool markCurrentQuestionMissing() override;
    bool removeActiveAssignmentLink() override;
    // The grade step's Return and C resolve the selected answer's proposal and second correction
    // on its mounted pane.
    bool resolveAutomaticProposal(bool accept) override;
    bool resolveSecondCorrection(bool accept) override;
    bool confirmAnswer() override;
    void markNotAttempted() override;
    bool canResetCorrection() override;
    void resetCorrection() override;
    void duplicateLastCorrectionComment() override;
    void switchGradingMethod(GradingMethod method) override;
    bool handleAnalysisKey(MarkingKey key) override;

    // The link step's own actions on its mounted pane; each answers whether it acted, false
    // while no link pane is mounted.
    struct LinkPaneKeys {
        std::function<bool()> acceptProposal;
        std::function<bool()> removeCurrentQuestionLink;
        std::function<bool()> markCurrentQuestionMissing;
    };
    void setLinkPaneKeys(LinkPaneKeys keys) { linkKeys_ = std::move(keys); }
    // The assign step's acceptance of its name proposal on its mounted pane; false while none is
    // mounted.
    void setAssignPaneAccept(std::function<bool()> accept) { assignAccept_ = std::move(accept); }
    // The grade step's resolutions on its mounted pane; each answers whether it acted, false while
    // no grading pane is mounted.
    struct GradingPaneKeys {
        std::function<bool(bool accept)> resolveAutomaticProposal;
        std::function<bool(bool accept)> resolveSecondCorrection;
    };
    void setGradingPaneKeys(GradingPaneKeys keys) { gradingKeys_ = std::move(keys); }

    // The students of the analysis lists: in the analysis order, taking part in grading.
    static QList<Student> analysisStudents(const Project& project, const WindowState& state);

private:
    double uptime() const;
    bool inLinkStep() const;
    bool inGradeStep() const;

    ProjectWindowController& window_;
    WorkflowActions& actions_;
    WorkflowPresenter& presenter_;
    Lists lists_;
    LinkPaneKeys linkKeys_;
    GradingPaneKeys gradingKeys_;
    std::function<bool()> assignAccept_;
};

} // namespace zv
