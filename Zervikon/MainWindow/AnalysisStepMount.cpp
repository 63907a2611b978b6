/*
 * Shows the analysis step as a stack of two pages, and refresh() picks the page from the window
 * state's analysis mode. The widgets own no project data: they are filled from the document and
 * the window state on refresh, and what the teacher does goes back through the workflow, the state
 * update or the background work. The constructor only builds and connects, so the mounted refresh
 * function has to run before the pages show current content.
 */
#include "Zervikon/MainWindow/AnalysisStepMount.h"

#include "Zervikon/AnalysisStep/AnalysisFeedbackSidebarView.h"
#include "Zervikon/AnalysisStep/AnalysisStepPane.h"
#include "Zervikon/MainWindow/ProjectWindowController.h"
#include "Zervikon/MainWindow/WindowBackgroundWork.h"
#include "Zervikon/MainWindow/StepMounts_p.h"
#include "Zervikon/ResultsView/ResultsView.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "Zervikon/Workflow/WorkflowActions.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QStackedWidget>
#include <QTimer>

namespace zv {

namespace {

// The analysis step: the statistics page beside the general-comment list, or the document and
// overprint modes with the window's print and export actions and correction edits.
class AnalysisStepWorkspace final : public QStackedWidget {
public:
    AnalysisStepWorkspace(ProjectWindowContext& context, const StepPaneHost& host, QWidget* parent)
        : QStackedWidget(parent), context_(context), host_(host)
    {
        // Made before the widgets because their callbacks run through it; they read the member
        // when called, not when they are created.
        workflow_ = std::make_unique<StepMounts::WindowWorkflow>(host);
        // The callbacks below capture this pointer instead of the host argument, which is a
        // reference that needn't outlive the constructor.
        ProjectWindowController* controller = &host.controller;
        statistics_ = new QWidget(this);
        auto* row = new QHBoxLayout(statistics_);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        // The callbacks capture this workspace, which is the list's ancestor in the widget tree.
        feedback_ = new AnalysisFeedbackSidebarView(feedbackCallbacks(), statistics_);
        feedback_->setObjectName(QStringLiteral("analysis-feedback-sidebar"));
        feedback_->setFixedWidth(300);
        row->addWidget(feedback_);
        line_ = StepMounts::verticalLine(statistics_);
        row->addWidget(line_);
        results_ = new ResultsView(ResultsViewContext{.document = context.document,
                                                      .preferences = context.preferences,
                                                      .alerts = context.alerts,
                                                      .clock = context.clock,
                                                      .account = context.account,
                                                      .exportExcel = [this] {
                                                          workflow_->run([](WorkflowActions& a) { a.exportExcel(); });
                                                      }},
                                   statistics_);
        results_->setObjectName(QStringLiteral("analysis-statistics"));
        row->addWidget(results_, 1);
        addWidget(statistics_);
        AnalysisStepCallbacks callbacks;
        callbacks.updateState = host.updateState;
        callbacks.recognitionActive = [controller] { return controller->work().recognition().isRunning(); };
        // The readiness function is copied into the callback, and an unset one yields no readiness
        // instead of a call on an empty function.
        callbacks.readiness = [readiness = host.readiness]() -> std::optional<WorkspacePDFReadiness> {
            return readiness ? readiness(WorkspacePDFPane::analysis) : std::nullopt;
        };
        pane_ = new AnalysisStepPane(context, host.state, *host.actions, std::move(callbacks), nullptr, this);
        pane_->setObjectName(QStringLiteral("analysis-step-pane"));
        addWidget(pane_);
    }

    // Brings the visible page in line with the window state. The page not shown isn't filled,
    // except that the results view is told about a recognition run in both modes, so it already
    // knows when the teacher switches back to the statistics.
    void refresh()
    {
        const WindowState& s = host_.state();
        results_->setRecognizing(host_.controller.work().recognition().isRunning());
        if (s.analysisMode == AnalysisWorkspaceMode::statistics) {
            setCurrentWidget(statistics_);
            // The dividing line follows the sidebar; left visible, it would stand alone at the
            // left edge of the results.
            feedback_->setVisible(s.sidebarVisible);
            line_->setVisible(s.sidebarVisible);
            const Project& project = context_.document.project();
            // The bottom control follows the window's comment job.
            feedback_->display(project, s, StudentFeedbackJobStatus{host_.controller.work().feedback().isRunning()});
            // Once no comment needs review the filter switches itself off.
            if (s.feedbackIssuesOnly && !host_.controller.work().canFilterFeedbackIssues())
                QTimer::singleShot(0, feedback_, [this] {
                    if (host_.state().feedbackIssuesOnly && !host_.controller.work().canFilterFeedbackIssues())
                        host_.updateState([](WindowState& w) { w.feedbackIssuesOnly = false; });
                });
        } else {
            setCurrentWidget(pane_);
            pane_->refresh();
        }
    }

private:
    // Routes the list's events by their effect: saving a comment and revoking a confirmation go
    // through the workflow, selection, search, sorting and the filter change just the window
    // state, and generating goes to the background work.
    AnalysisFeedbackCallbacks feedbackCallbacks()
    {
        AnalysisFeedbackCallbacks c;
        c.save = [this](const QString& text, const QUuid& student) {
            workflow_->run([&](WorkflowActions& a) { a.saveGeneralComment(text, student); });
        };
        c.revokeConfirmation = [this](const QUuid& student) {
            workflow_->run([&](WorkflowActions& a) { a.revokeGeneralCommentConfirmation(student); });
        };
        c.select = [this](const std::optional<QUuid>& student) {
            host_.updateState([&](WindowState& w) { w.feedbackStudentID = student; });
        };
        c.search = [this](const QString& text) { host_.updateState([&](WindowState& w) { w.feedbackSearch = text; }); };
        // The window queues the pupils due, behind its repeat confirmation.
        c.generate = [this] { host_.controller.work().generatePendingFeedback(); };
        c.sort = [this](StudentSort order) { host_.updateState([&](WindowState& w) { w.analysisSort = order; }); };
        // The flag is flipped on the state handed to the update, not on a value captured earlier,
        // so two quick toggles cancel out.
        c.toggleIssuesOnly = [this] {
            host_.updateState([](WindowState& w) { w.feedbackIssuesOnly = !w.feedbackIssuesOnly; });
        };
        return c;
    }

    ProjectWindowContext& context_;
    // Held by value, since the callbacks and refresh() use it long after the constructor's
    // argument is gone.
    StepPaneHost host_;
    std::unique_ptr<StepMounts::WindowWorkflow> workflow_;
    QWidget* statistics_;
    AnalysisFeedbackSidebarView* feedback_;
    QFrame* line_;
    ResultsView* results_;
    AnalysisStepPane* pane_;
};

} // namespace

// The returned refresh function holds the workspace by plain pointer, so it must not be called
// once the widget is destroyed. Until its first call the statistics page is current, as the page
// added first to the stack.
MountedStepPane mountAnalysisStep(ProjectWindowContext& context, const StepPaneHost& host, QWidget* parent)
{
    auto* w = new AnalysisStepWorkspace(context, host, parent);
    w->setObjectName(QStringLiteral("step-pane-analysis"));
    return MountedStepPane{w, [w] { w->refresh(); }, {WorkspacePDFPane::analysis}};
}

} // namespace zv
