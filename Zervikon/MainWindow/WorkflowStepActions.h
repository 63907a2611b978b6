#pragma once
// The step actions of a project window over its workflow actions: the arrow keys of each step move
// the selection (WindowNavigation), the grading keys edit the answer through the workflow actions.
#include "Zervikon/MainWindow/ProjectWindowController.h"
#include "Zervikon/MainWindow/WindowKeys.h"
#include "Zervikon/MainWindow/WindowNavigation.h"

#include <functional>

namespace zv {
class LinkingValues;
class WorkflowActions;
class WorkflowPresenter;

class WorkflowStepActions final : public WindowStepActions {
public:
    // The rows of the step sidebars as the lists build them, rebuilt on every key press; the
    // arrows walk them. `issuesOnly` is the step's filter while the step still has open work.
    struct Lists {
        struct AssignmentPages {
            QList<PageRef> all;                    // every set's pages, set after set, in the list's order
            std::optional<QList<PageRef>> visible; // under the search and filter; none: every page
        };
        std::function<AssignmentPages(const LinkingValues&, const WindowState&, bool issuesOnly)> assignmentPages;
        struct LinkRows {
            QList<QUuid> students; // the list's students in its order
            QList<ReferenceQuestionRow> referenceRows;
            QList<StudentQuestionRow> studentRows;
        };
        std::function<LinkRows(const LinkingValues&, const WindowState&, bool issuesOnly)> linkRows;
    };

    WorkflowStepActions(ProjectWindowController& window, WorkflowActions& actions, WorkflowPresenter& presenter,
                        Lists lists = {});

    void advanceAssignmentPage(int step) override;
    void advanceAssignmentQuestion(int step) override;
    void advance(int step) override;
    // Return, N and C act on the mounted pane of the assign or link step.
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
    // The assign step's Return (its name proposal) and C (the sheet's link) on its mounted pane;
    // false while none is mounted.
    struct AssignPaneKeys {
        std::function<bool()> acceptProposal;
        std::function<bool()> removeActiveAssignmentLink;
    };
    void setAssignPaneKeys(AssignPaneKeys keys) { assignKeys_ = std::move(keys); }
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
    // The step's issues-only filter, on only while the step has open work.
    bool navigationIssuesOnly() const;

    ProjectWindowController& window_;
    WorkflowActions& actions_;
    WorkflowPresenter& presenter_;
    Lists lists_;
    LinkPaneKeys linkKeys_;
    GradingPaneKeys gradingKeys_;
    AssignPaneKeys assignKeys_;
};

} // namespace zv
