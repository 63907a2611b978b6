#pragma once
// The logic of one project window: it owns the window's state record and its binding to the
// document. Actions change the state or write the project; after each change one reaction pass
// compares the watched values with those of the previous pass and runs the handlers of the values
// that changed, in table order, until nothing changes any more. Presentations go through a
// presenter, background jobs hold the window weakly, timers run on the context's clock. No widgets.
#include "Zervikon/Chrome/WorkspaceTransition.h"
#include "Zervikon/Grading/GradingMethodCommands.h"
#include "Zervikon/ProjectWindow/ProjectWindowContext.h"
#include "Zervikon/ProjectWindow/WindowMenus.h"
#include "Zervikon/MainWindow/WindowJobs.h"
#include "Zervikon/MainWindow/WindowPresentations.h"
#include "Zervikon/ProjectWindow/CloudEntry.h"
#include "Zervikon/ProjectWindow/InfoPanelSnapshot.h"
#include "Zervikon/ProjectWindow/StepReadiness.h"
#include "Zervikon/ProjectWindow/WindowDerivedData.h"
#include "Zervikon/ProjectWindow/WindowLookups.h"
#include "Zervikon/ProjectWindow/WindowState.h"
#include "Zervikon/ProjectWindow/WorkspacePosition.h"
#include "Zervikon/Session/BackgroundTasks.h"
#include "Zervikon/Session/WorkflowReset.h"
#include "Zervikon/ProjectWindow/MarkingKey.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

namespace zv {
class ScanPageSizeCache;
class WorkspaceSelection;
struct OverprintSummary;
struct SpreadsheetImportSelection;
struct SpreadsheetRangeReview;
struct WindowSheetRecords;
class WorkbookMerge;
enum class OverprintScope;
namespace ExcelSupport {
struct ImportResult;
}

// The reactions of the window body, in the order they run when several values change at once.
enum class WindowReaction {
    position,             // R1: the captured position of the step
    layout,               // R2
    projectURL,           // R3
    autoInvert,           // R4
    allAssessed,          // R5: the only-ungraded filter switches itself off
    appearance,           // R6
    recognitionActivity,  // R7
    spreadsheetActivity,  // R8
    studentNames,         // R9
    questionNumbers,      // R10
    automaticWork,        // T1
    analysisSelection,    // R11
    scanFiles,            // R12
    infoSnapshot,         // R13
    blocked,              // R14
    completion,           // R15
    completionEffect,     // T2
    selection,            // R16
    referenceTab,         // R17
    assignmentReference,  // R18
    workStep,             // R19
};

// The values the reactions watch, computed from the state and the project.
struct WindowWatch {
    ProjectWorkspaceResume::Position position;
    ProjectWorkspaceResume layout;
    std::optional<QString> projectURL;
    bool autoInvert = true;
    bool allAssessed = false;
    bool darkAppearance = false;
    std::optional<BackgroundTaskActivity> recognitionActivity;
    bool inspectingSpreadsheet = false;
    QSet<QString> studentNames;
    QSet<QString> questionNumbers;
    std::optional<AutomaticLocalWork> automaticWork;
    WorkspacePositionSelection analysisSelection;
    QList<QUuid> scanFiles;
    std::optional<InfoPanelSnapshot> infoSnapshot;
    bool notBlocked = true;
    WorkspaceCompletion completion;
    std::optional<WorkspaceCompletionEvent> completionEffect;
    WorkspacePositionSelection selection;
    ReferenceTab referenceTab = ReferenceTab::solution;
    std::optional<InputKind> assignmentReference;
    WorkStep workStep = WorkStep::assignment;
};

// The reactions whose watched value differs between two passes, in table order.
QList<WindowReaction> changedReactions(const WindowWatch& before, const WindowWatch& after);

// The window's floating info panel (Settings), as far as the window drives it.
class WindowInfoPanel {
public:
    virtual ~WindowInfoPanel() = default;
    virtual bool isOpen() const = 0;
    virtual void refresh(const InfoPanelSnapshot& snapshot) = 0;
    virtual void setWorkspaceStep(WorkStep step) = 0;
    virtual void close() = 0;
};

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
    // The actions until the work steps are built: none acts.
    static WindowStepActions& none();
};

class ProjectWindowController : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds completionBannerDuration{3000};

    ProjectWindowController(const ProjectWindowContext& context, WindowPresenter& presenter, QObject* parent = nullptr);
    ~ProjectWindowController() override;

    const ProjectWindowContext& context() const { return context_; }
    const WindowState& state() const { return state_; }
    const Project& project() const;
    // What the linking layers derive from the project, kept per revision by the document.
    const LinkingValues& linking() const;
    ProjectDocument& document() const { return context_.document; }
    WorkspaceSelection& selection() const { return *selection_; }
    PDFViewMap storedViews() const;
    WorkspacePosition::Keepers keepers() const;

    // --- Derived ---
    StepReadiness readiness() const;
    std::optional<WindowLookups::WorkspaceGoal> goal() const;
    std::optional<WindowLookups::WorkspaceGoal> goal(WorkStep step) const;
    bool isBlocked() const { return goal().has_value(); }
    ProgressCounts counts() const;
    ProgressCounts pendingCounts(WorkStep step) const;
    WorkspaceCompletion completion() const;
    std::optional<AutomaticLocalWork> automaticLocalWork() const;
    // The step equals both the content's and the toolbar's step.
    bool canUseToolbar(WorkStep step) const;
    // The completion banner's event while it shows.
    std::optional<WorkspaceCompletionEvent> shownCompletion() const;
    std::optional<WindowPresentation> presented() const { return presented_; }
    // The reference pane stands beside the scan.
    bool showsComparisonPane() const;
    // What the info panel shows for the current step and selection.
    InfoPanelSnapshot infoPanelSnapshot() const;
    // The cloud client the window may use now, and why there is none.
    std::shared_ptr<CloudAssessmentClient> cloudClient() const { return CloudEntry::client(project(), cloud_); }
    QString cloudAssessmentUnavailableReason() const { return CloudEntry::unavailableReason(project(), cloud_); }
    std::optional<QString> cloudLinkingUnavailableReason() const
    {
        return CloudEntry::linkingUnavailableReason(project(), cloud_, recognition_.isRunning());
    }
    // Opens the cloud batch dialog for question recognition: only in the link step and only while
    // the cloud question recognition has no reason against it.
    void previewCloudRecognition();
    void setCloudEnvironment(CloudEntry::Environment environment) { cloud_ = std::move(environment); }
    // The PDF panes the step fade waits for.
    WorkspacePDFPanes fadePanes() const;
    WorkspaceTransition& transition() { return *transition_; }

    // --- Changes ---
    // Changes the state and runs the reaction pass.
    void update(const std::function<void(WindowState&)>& change);
    // Writes a changed project through the document binding as one undo step.
    void write(const Project& changed, const QString& actionName);
    void setWindowObject(QObject* window) { window_ = window; }
    // The window's page sizes and images of the scans; keeps only the project's scans.
    ScanPageSizeCache& scanPageSizeCache() const { return *scanPageSizeCache_; }
    void setStepActions(WindowStepActions* actions) { actions_ = actions; }
    void setInfoPanel(WindowInfoPanel* panel) { infoPanel_ = panel; }
    void setLocalWorkService(std::shared_ptr<LocalWorkService> service)
    {
        service_ = std::move(service);
        feedback_.setService(service_);
    }
    // Plays the task launch animation towards this window's task button.
    void setLaunchAnimation(std::function<void()> animate) { launchAnimation_ = std::move(animate); }
    void setProjectURL(std::optional<QString> url);
    // The account's signed-in state: signing out closes the cloud sheets.
    void setSignedIn(bool signedIn);
    void setDarkAppearance(bool dark);

    // --- Lifecycle ---
    // The window came on screen: the stored workspace is restored and the tasks start.
    void windowShown();
    // The window goes away: the position is kept and written, pending step changes settle,
    // jobs are told to stop (not waited for), their rows leave the task panel. Idempotent.
    void windowClosing();
    bool isClosed() const { return closed_; }

    // --- Steps ---
    // The teacher's step switch: the toolbar shows the step at once, the content follows after
    // the toolbar transition.
    void selectWorkStep(WorkStep step);
    // The same switch at once, as the work-step menu commands make it.
    void selectWorkStepNow(WorkStep step);

    // --- Focused values ---
    std::optional<GradingMethodActions> gradingMethodActions();
    WorkflowResetAction workflowResetAction();

    // --- Reset and removal ---
    void requestWorkflowReset();
    // False when the project reset found nothing.
    bool resetWorkflow(WorkStep step);
    void requestBookletRemoval(const BookletToRemove& booklet);
    // Whether a removal of booklets may run now; the reason when not.
    MenuItemState removeBookletsItem() const;
    void removeBooklets(const QList<QList<PageRef>>& sets);

    // --- Failures and sheets ---
    void reportFailure(const QString& message);
    // Puts a sheet up with the identity of the value it shows.
    void presentSheet(WindowSheet sheet, const QString& identity);
    // Takes a sheet down; `afterClose` runs once the presenter has taken it away. The range
    // review and the overprint options clear their records and start what they parked then.
    void closeSheet(WindowSheet sheet, std::function<void()> afterClose = {});

    // --- Workbook and overprint sheets ---
    const WindowSheetRecords& sheetRecords() const { return *sheetRecords_; }
    // Shows the range review for a read workbook.
    void presentSpreadsheetReview(SpreadsheetRangeReview review);
    // The review's import: parks the selection and closes the review; the merge follows.
    void importFromSpreadsheetReview(const ExcelSupport::ImportResult& result);
    void cancelSpreadsheetReview();
    // Computes the merge of an accepted import: a failure shows in the alert, a merge with
    // warnings is confirmed first, one with additions only is applied, one adding nothing is not.
    void confirmSpreadsheetMerge(SpreadsheetImportSelection selection);
    // The merge confirmation's answers.
    void continueSpreadsheetMerge();
    void cancelSpreadsheetMerge();
    // Shows the overprint options for a prepared overprint.
    void presentOverprintOptions(const OverprintSummary& summary);
    // The options' export: parks the scope and closes them; the export runs once they are gone,
    // with the calibration of that moment.
    void exportFromOverprintOptions(OverprintScope scope);
    void cancelOverprintOptions();
    // The cloud linking review's rejection: the proposals with these ids leave the project, the
    // rest keep their order; with none left the list goes.
    void rejectCloudLinkingProposals(const QSet<QUuid>& ids);
    // The window's overprint export.
    void setOverprintExport(std::function<void(OverprintScope, const OverprintCalibration&)> run)
    {
        overprintExport_ = std::move(run);
    }

    // --- Keys ---
    bool handleMarkingKey(MarkingKey key);

    // --- Action menus ---
    // The one open action menu; opening one replaces the previous one.
    const std::optional<AssignmentActionMenu>& actionMenu() const { return actionMenu_; }
    void openActionMenu(AssignmentActionMenu menu);
    void closeActionMenu();
    // Closes the open menu only when it is the import menu.
    void closeImportMenu();
    // The import button: opens the import menu at the button, or closes it when it is open.
    void toggleImportMenu(std::optional<ActionMenuPosition> anchor);
    // What the import gate reads now.
    WindowMenus::ImportConditions importConditions() const;
    // The state record the workflow actions write; they report through `update({})`.
    WindowState& stateRecord() { return state_; }

    // --- Background work ---
    RecognitionJob& recognition() { return recognition_; }
    FeedbackJob& feedback() { return feedback_; }
    // Runs a local recognition the teacher started now, after the local model's download or never,
    // as the teacher answers the model offer. One action waits per window.
    void withQwenDownloadOffer(std::function<void()> action);
    // Starts one recognition run of the window; false when it did not start.
    bool recognizeScans(const QList<PageRef>& pages, ScanRecognitionScope scope, bool automatic);
    // Queues pupils for a proposed general comment. A finished comment is written only while the
    // pupil's proposal is the one seen here and the evidence it was written from still holds.
    bool enqueueStudentFeedback(const QList<QUuid>& students, bool allowPartial, bool automatic);
    // The comment list's command: queues the pupils due, after the repeat confirmation when a due
    // comment came from the model that would write them now. Nothing while the queue runs.
    void generatePendingFeedback();
    // The student the general-comment list highlights: the chosen one while a workflow student,
    // else the first participating student in the analysis order; none without one.
    std::optional<QUuid> activeFeedbackStudent() const;
    // Whether a workflow student's general comment needs review; the list's filter applies only then.
    bool canFilterFeedbackIssues() const;

    // The reactions that ran in the last pass, in order (for diagnostics and tests).
    const QList<WindowReaction>& lastReactions() const { return lastReactions_; }

Q_SIGNALS:
    // After every reaction pass that changed something.
    void stateChanged();
    void focusedValuesChanged();
    // The scan files of the project changed: caches keep only these.
    void scanFilesChanged(const QSet<QUuid>& scans);

private:
    WindowWatch watch() const;
    void runPass();
    void react(WindowReaction reaction, const WindowWatch& before, const WindowWatch& after);
    void remember(bool capturePosition);
    void stepChanged(WorkStep from, WorkStep to);
    void selectionChanged(const WorkspacePositionSelection& from, const WorkspacePositionSelection& to);
    void blockedChanged(bool notBlocked);
    void completionChanged(const WorkspaceCompletion& from, const WorkspaceCompletion& to);
    void scheduleCompletionClear();
    void startAutomaticWork(const std::optional<AutomaticLocalWork>& key);
    void updatePresentation();
    void presentationFinished(const WindowPresentation& presentation, std::optional<int> button);
    void applyStep(WorkStep step);
    void documentChanged();
    void publishRecognition();
    void sheetClosed(WindowSheet sheet);
    void applySpreadsheetMerge(const WorkbookMerge& merge);
    bool soundsEnabled() const;
    const Student* currentStudent() const;

    ProjectWindowContext context_;
    WindowPresenter& presenter_;
    QPointer<ProjectSession> session_;
    std::unique_ptr<WorkspaceSelection> selection_;
    std::unique_ptr<WorkspaceTransition> transition_;
    mutable WindowDerivedData derived_;
    WindowState state_;
    WindowWatch watched_;
    bool shown_ = false;
    bool closed_ = false;
    bool inPass_ = false;
    bool passAgain_ = false;
    QList<WindowReaction> lastReactions_;
    std::optional<WindowPresentation> presented_;
    QList<std::function<void()>> afterDismissal_;
    std::shared_ptr<ProjectWindowController*> self_;
    ScheduledCall completionClear_;
    // The project window; none once it is gone.
    QPointer<QObject> window_;
    bool signedIn_ = false;
    std::unique_ptr<WindowSheetRecords> sheetRecords_;
    std::unique_ptr<ScanPageSizeCache> scanPageSizeCache_;
    std::function<void(OverprintScope, const OverprintCalibration&)> overprintExport_;
    WindowStepActions* actions_ = &WindowStepActions::none();
    WindowInfoPanel* infoPanel_ = nullptr;
    std::shared_ptr<LocalWorkService> service_ = LocalWorkService::standard();
    CloudEntry::Environment cloud_;
    RecognitionJob recognition_;
    FeedbackJob feedback_;
    // Per queued pupil, the proposal it had when it was queued.
    QMap<QUuid, QString> feedbackProposals_;
    std::function<void()> launchAnimation_;
    std::optional<quint64> automaticStartedFor_;
    std::optional<AssignmentActionMenu> actionMenu_;
};

} // namespace zv
