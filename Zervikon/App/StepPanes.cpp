/*
 * Builds the pane of each work step and joins it to the window's state, controller and workflow
 * actions. The map returned at the end holds one factory per step; a factory gives back the widget
 * to mount and a function that refreshes it. Data flows down on refresh, when a workspace reads
 * the window state and the project afresh and hands them to its pane and canvas. Control flows up
 * through callbacks, which change the state by updateState or run a workflow action. The
 * workspaces keep little state of their own: the page shown, the last fit request and a copy of
 * the stored views.
 */
#include "Zervikon/App/StepPanes.h"

#include "Zervikon/AnalysisStep/AnalysisFeedbackSidebarView.h"
#include "Zervikon/AnalysisStep/AnalysisStepPane.h"
#include "Zervikon/AssignStep/AssignStepPane.h"
#include "Zervikon/Canvas/ScanPageSizeCache.h"
#include "Zervikon/GradingStep/GradingScanCanvas.h"
#include "Zervikon/GradingStep/GradingStepPane.h"
#include "Zervikon/MainWindow/ContentView.h"
#include "Zervikon/MainWindow/LinkStepMount.h"
#include "Zervikon/MainWindow/ProjectWindowController.h"
#include "Zervikon/ResultsView/ResultsView.h"
#include "Zervikon/ProjectWindow/WindowLookups.h"
#include "Zervikon/ScanCanvas/ScanScrollView.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "Zervikon/Workflow/WorkflowActions.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>

namespace zv {

namespace {

// The window's workflow actions, as the panes call them and as the analysis step prints through.
class WindowWorkflow final : public AnalysisPrintActions {
public:
    // Keeps a reference to the host's actions, so host.actions must be set and must outlive this
    // object.
    explicit WindowWorkflow(const StepPaneHost& host) : actions_(*host.actions) {}

    // Runs a function on the actions and passes its result on, so one wrapper serves both plain
    // commands and questions such as canDuplicateCorrectionComment(). The result comes back by
    // value, even where the action returns a reference.
    template <class Action>
    auto run(Action action)
    {
        return action(actions_);
    }

    void printA4() override { actions_.printA4(); }
    void exportPDF() override { actions_.exportPDF(); }
    void printOverprint(const OverprintCalibration& calibration) override { actions_.printOverprint(calibration); }
    void exportOverprint(OverprintScope scope, const OverprintCalibration& calibration) override
    {
        actions_.exportOverprint(scope, calibration);
    }

private:
    WorkflowActions& actions_;
};

QFrame* verticalLine(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedWidth(1);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

// The bytes of each scan under its id, for the canvas to find a page's file by. Without scans the
// map is empty; of two scans with the same id the later one would stay.
QHash<QUuid, QByteArray> scanSources(const Project& project)
{
    QHash<QUuid, QByteArray> sources;
    for (const ScanFile& scan : project.scans)
        sources.insert(scan.id, scan.data());
    return sources;
}

// The window's recognition run as the step actions read it.
std::function<WindowLookups::RecognitionRun()> recognitionRun(ProjectWindowController& controller)
{
    // Reads scope and progress at each call, so a caller sees the run as it is then and not as it
    // was when the pane was built. The controller is held by plain pointer and must outlive the
    // returned function.
    return [controller = &controller] {
        WindowLookups::RecognitionRun run;
        run.scope = controller->recognition().scope();
        run.progress = controller->recognition().progress();
        return run;
    };
}

// The project window a pane is mounted in.
ContentView* windowContent(QWidget* widget)
{
    // Starts at the widget itself and climbs through its parents. A null widget, or one outside a
    // content view, gives null, so the callbacks below do nothing once their body widget is gone.
    for (; widget; widget = widget->parentWidget())
        if (auto* content = qobject_cast<ContentView*>(widget))
            return content;
    return nullptr;
}

// The assign step: its sidebar beside the scan pages, the selected set's page in view.
class AssignStepWorkspace final : public QWidget {
public:
    // The callbacks reach the host through the member copy host_, or through copies of its
    // functions, because the parameter is only lent for the construction.
    AssignStepWorkspace(ProjectWindowContext& context, const StepPaneHost& host, QWidget* parent)
        : QWidget(parent), context_(context), host_(host)
    {
        AssignStepCallbacks callbacks;
        callbacks.changeState = host.updateState;
        callbacks.currentPage = [this] { return host_.state().scanPage; };
        workflow_ = std::make_unique<WindowWorkflow>(host);
        callbacks.importFiles = [this](InputKind kind) { workflow_->run([&](WorkflowActions& a) { a.importFiles(kind); }); };
        ProjectWindowController* controller = &host.controller;
        callbacks.recognition = recognitionRun(host.controller);
        // A run the teacher starts goes through the local model's download offer first.
        callbacks.recognizeScans = [controller](ScanRecognitionScope scope) {
            // The offer may be answered after the window has closed; the guarded pointer then
            // reads null and no run starts.
            QPointer<ProjectWindowController> window(controller);
            controller->withQwenDownloadOffer([window, scope] {
                if (window)
                    window->recognizeScans({}, scope, false);
            });
        };
        callbacks.openRecognitionMenu = [controller](ActionMenuPosition at) {
            controller->openActionMenu({AssignmentActionMenu::Kind::recognition, at, {}});
        };
        // The list sheets open as the window's own sheet, the way the import menu opens them.
        QPointer<QWidget> body(parent);
        // The content view is looked up when the command is given, not here, so it need not be an
        // ancestor yet while the pane is being built.
        callbacks.openManualEntry = [body](ManualAssessmentEntryKind kind) {
            if (ContentView* content = windowContent(body))
                content->openAssessmentEditor(kind);
        };
        callbacks.addStudent = [body] {
            if (ContentView* content = windowContent(body))
                content->openAssessmentEditor(ManualAssessmentEntryKind::students);
        };
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        // The window around the parent is passed along as it is at this moment; without a parent
        // it is null.
        pane_ = new AssignStepPane(context, host.state, std::move(callbacks), parent ? parent->window() : nullptr, this);
        pane_->setObjectName(QStringLiteral("assign-step-pane"));
        pane_->setFixedWidth(300);
        row->addWidget(pane_);
        line_ = verticalLine(this);
        row->addWidget(line_);
        canvas_ = new ScanScrollView;
        canvas_->setParent(this);
        row->addWidget(canvas_, 1);
    }

    AssignStepPane* pane() const { return pane_; }

    // Brings the sidebar and the canvas in line with the window state. The canvas gets a complete
    // new description each time, so whatever is left out of it falls back to its default.
    void refresh()
    {
        const WindowState& s = host_.state();
        pane_->setVisible(s.sidebarVisible);
        line_->setVisible(s.sidebarVisible);
        pane_->refresh();
        const Project& project = context_.document.project();
        ScanCanvas c;
        c.pages = WindowLookups::orderedScanPages(project);
        c.sources = scanSources(project);
        c.pageSizeCache = &host_.controller.scanPageSizeCache();
        // The state's page may have gone with a removed scan. With pages A, B and C in order, a
        // stored B shows B, while a stored D, or none, shows A. The state itself is not corrected
        // here, and with no pages at all the index keeps its default value.
        if (!c.pages.isEmpty())
            c.index = s.scanPage && c.pages.contains(*s.scanPage) ? *s.scanPage : c.pages.first();
        // A new id marks a move to another page. Refreshes that stay on the page repeat the old
        // id, so the canvas can tell a real navigation from a mere update: going from A to B makes
        // one new id, and ten refreshes on B make none.
        if (c.index != shown_) {
            navigation_ = QUuid::createUuid();
            shown_ = c.index;
        }
        c.navigationID = navigation_;
        c.invertsPDFColors = WindowLookups::invertsPDFColors(s);
        // Taken after the pane's refresh above, so the drop target comes from actions that have
        // seen the current state.
        c.assignmentDrop = pane_->actions().canvasDrop();
        canvas_->update(c);
    }

private:
    ProjectWindowContext& context_;
    StepPaneHost host_;
    std::unique_ptr<WindowWorkflow> workflow_;
    AssignStepPane* pane_;
    QFrame* line_;
    ScanScrollView* canvas_;
    PageRef shown_;
    QUuid navigation_;
};

// The grading step: the pane around a scan canvas of the selected pupil's pages, whose clicks
// place and remove marks.
class GradingStepWorkspace final : public QObject {
public:
    // Not a widget itself: it builds the pane, becomes its child and keeps what the callbacks
    // need. The pane is what gets mounted, and deleting it deletes this object too.
    GradingStepWorkspace(ProjectWindowContext& context, const StepPaneHost& host, QWidget* parent)
        : context_(context), host_(host)
    {
        workflow_ = std::make_unique<WindowWorkflow>(host);
        GradingStepCallbacks callbacks;
        callbacks.updateState = host.updateState;
        // The window's sort menu, at the sort button, with the pane's filter after the orders.
        QPointer<QWidget> body(parent);
        callbacks.openSortMenu = [this, body](QWidget* anchor, const QList<ActionMenuItem>& extraItems) {
            ContentView* content = windowContent(body);
            if (!content)
                return;
            // Copied into the menu's handler so that a choice made later does not depend on this
            // workspace. The edit itself holds the chosen order by reference, so updateState has
            // to run it before returning.
            const auto update = host_.updateState;
            content->showSortMenu(anchor, host_.state().studentSort, QStringLiteral("Excel-volgorde"),
                                  [update](StudentSort sort) { update([&](WindowState& w) { w.studentSort = sort; }); },
                                  extraItems);
        };
        callbacks.confirmAnswer = [this] { workflow_->run([](WorkflowActions& a) { return a.confirmAnswer(); }); };
        callbacks.markNotAttempted = [this] { workflow_->run([](WorkflowActions& a) { a.markNotAttempted(); }); };
        callbacks.resetCorrection = [this] { workflow_->run([](WorkflowActions& a) { a.resetCorrection(); }); };
        callbacks.duplicateComment = [this] {
            workflow_->run([](WorkflowActions& a) { a.duplicateLastCorrectionComment(); });
        };
        callbacks.canDuplicateComment = [this] {
            return workflow_->run([](WorkflowActions& a) { return a.canDuplicateCorrectionComment(); });
        };
        callbacks.resetCorrections = [this](const GradingCorrectionReset& scope) {
            workflow_->run([&](WorkflowActions& a) { a.resetSidebarCorrections(scope); });
        };
        // The score menu's fit items: one fit of the scan per request.
        callbacks.fitScan = [this](bool wholePage) {
            // Each choice makes a new request, also when the same item is chosen twice. The
            // request stays in fitRequest_ and goes along with every later refresh, so the canvas
            // must go by the request and not fit again merely because one is present. No window
            // state changes here, hence the direct refresh.
            fitRequest_ = PDFPageFitRequest(wholePage ? PDFPageFitRequest::Mode::page : PDFPageFitRequest::Mode::width);
            refresh();
        };
        // The caller gets a reference, so the views are kept in a member that outlives the call.
        // The next call overwrites them; a caller that needs them longer must copy.
        callbacks.views = [this]() -> const PDFViewMap& {
            views_ = host_.controller.storedViews();
            return views_;
        };
        pane_ = new GradingStepPane(context, host.state, std::move(callbacks), parent);
        pane_->setObjectName(QStringLiteral("step-pane-marking"));
        // Ties the lifetime of this object to the pane, whose callbacks point back to it. Without
        // a parent it would never be deleted.
        setParent(pane_);
        canvas_ = new ScanScrollView;
        pane_->setCanvas(canvas_);
    }

    GradingStepPane* pane() const { return pane_; }

    void refresh()
    {
        const WindowState& s = host_.state();
        pane_->sidebar()->setVisible(s.sidebarVisible);
        pane_->refresh();
        const Project& project = context_.document.project();
        ScanCanvas c = GradingScanCanvas::make(project, s, host_.controller.storedViews());
        c.pageSizeCache = &host_.controller.scanPageSizeCache();
        // The canvas callbacks run on later clicks and hold the pane weakly: a click that arrives
        // after the pane has gone is dropped.
        QPointer<GradingStepPane> pane(pane_);
        c.callbacks.onMark = [pane](PageRef page, QPointF point) {
            if (pane)
                pane->actions().placeMark(page, point);
        };
        c.callbacks.onRemoveMark = [pane](QUuid id) {
            if (pane)
                pane->actions().removeMark(id);
        };
        c.assignmentDrop = pane_->actions().canvasDrop();
        c.pageFitRequest = fitRequest_;
        // The canvas is updated before the marks are reported to the sounds, since the report says
        // that a placement is on screen. All marks are reported at each refresh, not just new
        // ones.
        canvas_->update(c);
        // The canvas draws every mark it is given.
        for (const ErrorMark& m : c.marks)
            pane_->actions().sounds().didDisplayPlacement(m.id);
    }

private:
    ProjectWindowContext& context_;
    StepPaneHost host_;
    std::unique_ptr<WindowWorkflow> workflow_;
    GradingStepPane* pane_;
    ScanScrollView* canvas_;
    PDFViewMap views_;
    std::optional<PDFPageFitRequest> fitRequest_;
};

// The analysis step: the statistics page beside the general-comment list, or the document and
// overprint modes with the window's print and export actions and correction edits.
class AnalysisStepWorkspace final : public QStackedWidget {
public:
    // Stacks two pages, statistics and the document and overprint pane; refresh() picks one by the
    // analysis mode. Both are built at once and kept, so switching modes does not rebuild them.
    AnalysisStepWorkspace(ProjectWindowContext& context, const StepPaneHost& host, QWidget* parent)
        : QStackedWidget(parent), context_(context), host_(host)
    {
        // Made before the pane, which receives a plain pointer to it below. Members are destroyed
        // before Qt deletes child widgets, so the pane must not call its print actions from its
        // destructor.
        workflow_ = std::make_unique<WindowWorkflow>(host);
        ProjectWindowController* controller = &host.controller;
        statistics_ = new QWidget(this);
        auto* row = new QHBoxLayout(statistics_);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        feedback_ = new AnalysisFeedbackSidebarView(feedbackCallbacks(), statistics_);
        feedback_->setObjectName(QStringLiteral("analysis-feedback-sidebar"));
        feedback_->setFixedWidth(300);
        row->addWidget(feedback_);
        line_ = verticalLine(statistics_);
        row->addWidget(line_);
        // Designated initializers have to follow the declaration order of the context's fields; a
        // field moved there must move here as well.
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
        callbacks.printActions = workflow_.get();
        callbacks.recognitionActive = [controller] { return controller->recognition().isRunning(); };
        // The owner is optional and is passed on as it came, so an empty one reaches the workflow,
        // which decides what it means.
        callbacks.correctionActions = [this](const std::optional<QUuid>& owner) {
            return workflow_->run([&](WorkflowActions& a) { return a.analysisCorrectionActions(owner); });
        };
        pane_ = new AnalysisStepPane(context, host.state, std::move(callbacks), nullptr, this);
        pane_->setObjectName(QStringLiteral("analysis-step-pane"));
        addWidget(pane_);
    }

    void refresh()
    {
        const WindowState& s = host_.state();
        // Told in both modes, so the statistics page already knows of a running recognition when
        // it comes back into view.
        results_->setRecognizing(host_.controller.recognition().isRunning());
        // Only the page in view is refreshed. The other one may be out of date until a refresh
        // finds its mode selected, so a change of mode has to be followed by a refresh.
        if (s.analysisMode == AnalysisWorkspaceMode::statistics) {
            setCurrentWidget(statistics_);
            feedback_->setVisible(s.sidebarVisible);
            line_->setVisible(s.sidebarVisible);
            const Project& project = context_.document.project();
            // The bottom control follows the window's comment job.
            feedback_->display(project, s, StudentFeedbackJob{host_.controller.feedback().isRunning()});
            // Once no comment needs review the filter switches itself off.
            if (s.feedbackIssuesOnly && !host_.controller.canFilterFeedbackIssues())
                QTimer::singleShot(0, feedback_, [this] {
                    // Looked at again because a turn of the event loop has passed: the teacher may
                    // have switched the filter off, or a comment may need review again. The delay
                    // keeps refresh() from changing the window state while it is still reading it.
                    // With the sidebar as context, the call lapses if that is deleted first.
                    if (host_.state().feedbackIssuesOnly && !host_.controller.canFilterFeedbackIssues())
                        host_.updateState([](WindowState& w) { w.feedbackIssuesOnly = false; });
                });
        } else {
            setCurrentWidget(pane_);
            pane_->refresh();
        }
    }

private:
    // The sidebar's edits go two ways: comment texts and confirmations run through the workflow
    // actions, while selection, search, order and filter only change the window state.
    AnalysisFeedbackCallbacks feedbackCallbacks()
    {
        AnalysisFeedbackCallbacks c;
        c.save = [this](const QString& text, const QUuid& student) {
            workflow_->run([&](WorkflowActions& a) { a.saveGeneralComment(text, student); });
        };
        c.revokeConfirmation = [this](const QUuid& student) {
            workflow_->run([&](WorkflowActions& a) { a.revokeGeneralCommentConfirmation(student); });
        };
        // An empty value clears the selection.
        c.select = [this](const std::optional<QUuid>& student) {
            host_.updateState([&](WindowState& w) { w.feedbackStudentID = student; });
        };
        c.search = [this](const QString& text) { host_.updateState([&](WindowState& w) { w.feedbackSearch = text; }); };
        // The window queues the pupils due, behind its repeat confirmation.
        c.generate = [this] { host_.controller.generatePendingFeedback(); };
        // The analysis step has an order of its own; the grading step's studentSort stays as it
        // is.
        c.sort = [this](StudentSort order) { host_.updateState([&](WindowState& w) { w.analysisSort = order; }); };
        c.toggleIssuesOnly = [this] {
            // Flips the value found in the state at that moment rather than one the sidebar
            // remembers, so two quick clicks end where they began.
            host_.updateState([](WindowState& w) { w.feedbackIssuesOnly = !w.feedbackIssuesOnly; });
        };
        return c;
    }

    ProjectWindowContext& context_;
    StepPaneHost host_;
    std::unique_ptr<WindowWorkflow> workflow_;
    QWidget* statistics_;
    AnalysisFeedbackSidebarView* feedback_;
    QFrame* line_;
    ResultsView* results_;
    AnalysisStepPane* pane_;
};

} // namespace

StepPaneFactories stepPaneFactories()
{
    StepPaneFactories factories;
    factories[WorkStep::assignment] = [](ProjectWindowContext& context, const StepPaneHost& host, QWidget* parent) {
        auto* w = new AssignStepWorkspace(context, host, parent);
        w->setObjectName(QStringLiteral("step-pane-assignment"));
        // The refresh function holds the widget by plain pointer, so it may not be called after
        // the mounted widget is deleted. The same goes for the other steps.
        return MountedStepPane{w, [w] { w->refresh(); }};
    };
    factories[WorkStep::linking] = [](ProjectWindowContext& context, const StepPaneHost& host, QWidget* parent) {
        // Ownership leaves the smart pointer here; from now on the widget tree has to delete the
        // pane.
        LinkStepPane* pane = mountLinkStep(host.controller, host.playSound, parent, host.actions).release();
        // The imported files' menus and removals are the assign step's.
        AssignStepCallbacks callbacks;
        callbacks.changeState = host.updateState;
        // Copies the state function out of the host, which is only lent to the factory, while this
        // callback lives on with the file actions.
        callbacks.currentPage = [state = host.state] { return state().scanPage; };
        callbacks.recognition = recognitionRun(host.controller);
        // Shared by the two functions handed to the pane below, and kept alive as long as either
        // of them exists. Only the three callbacks set above are filled in; the others keep their
        // defaults.
        auto files = std::make_shared<AssignStepActions>(context.document, context.alerts,
                                                         parent ? parent->window() : nullptr, host.state, callbacks);
        pane->setFileActions(
            [files](InputKind kind) -> QList<ActionMenuItem> {
                // Workbooks and scans have a full list of heading items. An exercise or solution
                // gives a list of one: its removal menu, titled after the kind.
                switch (kind) {
                case InputKind::workbook: return files->assessmentHeadingItems();
                case InputKind::scan: return files->scanHeadingItems();
                case InputKind::exercise:
                    return {files->removeFileMenu(ImportedFileRemoval::exercise(), inputKindTitle(kind))};
                case InputKind::solution:
                    return {files->removeFileMenu(ImportedFileRemoval::solution(), inputKindTitle(kind))};
                }
                // Reached only by a value outside the four kinds, which gets no menu. Without a
                // default case the compiler can warn when a new kind is not handled.
                return {};
            },
            [files] { files->confirmPendingRemovals(); });
        pane->setObjectName(QStringLiteral("step-pane-linking"));
        return MountedStepPane{pane, [pane] { pane->refresh(); }};
    };
    factories[WorkStep::marking] = [](ProjectWindowContext& context, const StepPaneHost& host, QWidget* parent) {
        auto* w = new GradingStepWorkspace(context, host, parent);
        // The pane is mounted, not the workspace, which lives as the pane's child; the captured
        // pointer is therefore good for as long as the pane is.
        return MountedStepPane{w->pane(), [w] { w->refresh(); }};
    };
    factories[WorkStep::analysis] = [](ProjectWindowContext& context, const StepPaneHost& host, QWidget* parent) {
        auto* w = new AnalysisStepWorkspace(context, host, parent);
        w->setObjectName(QStringLiteral("step-pane-analysis"));
        return MountedStepPane{w, [w] { w->refresh(); }};
    };
    return factories;
}

} // namespace zv
