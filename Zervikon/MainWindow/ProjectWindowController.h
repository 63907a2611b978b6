#pragma once
// The logic of one project window: it owns the window's state record and its binding to the
// document. Actions change the state or write the project; after each change one reaction pass
// compares the watched values with those of the previous pass and runs the handlers of the values
// that changed, in table order, until nothing changes any more. The window's sheets, keys, action
// menus, resets and background work are parts of their own that work on this state and pass.
// Presentations go through a presenter, background jobs hold the window weakly, timers run on the
// context's clock. No widgets.
#include "Platform/Timing/Scheduler.h"
#include "Zervikon/Chrome/WorkspaceTransition.h"
#include "Zervikon/Cloud/CloudAssessmentRun.h"
#include "Zervikon/ProjectWindow/CloudEntry.h"
#include "Zervikon/ProjectWindow/InfoPanelSnapshot.h"
#include "Zervikon/ProjectWindow/ProjectWindowContext.h"
#include "Zervikon/ProjectWindow/StepReadiness.h"
#include "Zervikon/ProjectWindow/WindowDerivedData.h"
#include "Zervikon/ProjectWindow/WindowLookups.h"
#include "Zervikon/ProjectWindow/WindowReactions.h"
#include "Zervikon/ProjectWindow/WindowState.h"
#include "Zervikon/ProjectWindow/WorkspacePosition.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

namespace zv {
class ScanPageSizeCache;
class WindowActionMenus;
class WindowBackgroundWork;
class WindowKeys;
class WindowPresenter;
class WindowResets;
class WindowSheets;
class WorkspaceSelection;

// The window's floating info panel (Settings), as far as the window drives it.
class WindowInfoPanel {
public:
    virtual ~WindowInfoPanel() = default;
    virtual bool isOpen() const = 0;
    virtual void refresh(const InfoPanelSnapshot& snapshot) = 0;
    virtual void setWorkspaceStep(WorkStep step) = 0;
    virtual void close() = 0;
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

    // --- Parts ---
    // Failures, confirmations and sheets: what shows, what each sheet parks until it has gone.
    WindowSheets& sheets() const { return *sheets_; }
    // The grading keys and the step actions they call.
    WindowKeys& keys() const { return *keys_; }
    // The one open action menu and the import gate.
    WindowActionMenus& menus() const { return *menus_; }
    // The reset of a step's work and the removal of sets.
    WindowResets& resets() const { return *resets_; }
    // The recognition runs and the queue of proposed general comments.
    WindowBackgroundWork& work() const { return *work_; }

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
    // The reference pane stands beside the scan.
    bool showsComparisonPane() const;
    // What the info panel shows for the current step and selection.
    InfoPanelSnapshot infoPanelSnapshot() const;
    // The cloud client the window may use now, and why there is none.
    std::shared_ptr<CloudAssessmentClient> cloudClient() const { return CloudEntry::client(project(), cloud_); }
    QString cloudAssessmentUnavailableReason() const { return CloudEntry::unavailableReason(project(), cloud_); }
    std::optional<QString> cloudLinkingUnavailableReason() const;
    // Opens the cloud batch dialog for question recognition: only in the link step and only while
    // the cloud question recognition has no reason against it.
    void previewCloudRecognition();
    // The batch dialog of the mode; nothing without a cloud client.
    void openCloudBatch(CloudAssessmentRun::Mode mode);
    // Opens the run sheet for one cloud run on the current selection: the selected student's set
    // (linking), or the selected answer (grading, second corrector). Nothing without a client or
    // without the selection the mode needs.
    void startIndividualCloudAssessment(CloudAssessmentRun::Mode mode);
    void setCloudEnvironment(CloudEntry::Environment environment) { cloud_ = std::move(environment); }
    // The student of the selection, if any.
    const Student* currentStudent() const;
    // The PDF panes the step fade waits for.
    WorkspacePDFPanes fadePanes() const;
    WorkspaceTransition& transition() { return *transition_; }

    // --- Changes ---
    // Changes the state and runs the reaction pass.
    void update(const std::function<void(WindowState&)>& change);
    // Writes a changed project through the document binding as one undo step.
    void write(const Project& changed, const QString& actionName);
    // The state record the workflow actions write; they report through `update({})`.
    WindowState& stateRecord() { return state_; }
    void setWindowObject(QObject* window) { window_ = window; }
    // The project window as the window system and the alerts name it.
    QObject* windowObject() const { return window_; }
    // Where the window's presentations go.
    WindowPresenter& presenter() const { return presenter_; }
    // What background jobs and timers hold: empty once the controller has gone.
    std::weak_ptr<ProjectWindowController*> handle() const { return self_; }
    // The window's page sizes and images of the scans; keeps only the project's scans.
    ScanPageSizeCache& scanPageSizeCache() const { return *scanPageSizeCache_; }
    void setInfoPanel(WindowInfoPanel* panel) { infoPanel_ = panel; }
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
    // Finishes an edit still open in the mounted step (a comment being typed) into the project;
    // every step switch runs it before the step's panes go.
    void setCommitEditing(std::function<void()> commit) { commitEditing_ = std::move(commit); }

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
    void applyStep(WorkStep step);
    void documentChanged();
    bool soundsEnabled() const;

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
    std::function<void()> commitEditing_;
    bool inPass_ = false;
    bool passAgain_ = false;
    QList<WindowReaction> lastReactions_;
    std::shared_ptr<ProjectWindowController*> self_;
    ScheduledCall completionClear_;
    // The project window; none once it is gone.
    QPointer<QObject> window_;
    bool signedIn_ = false;
    std::unique_ptr<ScanPageSizeCache> scanPageSizeCache_;
    WindowInfoPanel* infoPanel_ = nullptr;
    CloudEntry::Environment cloud_;
    std::unique_ptr<WindowSheets> sheets_;
    std::unique_ptr<WindowKeys> keys_;
    std::unique_ptr<WindowActionMenus> menus_;
    std::unique_ptr<WindowResets> resets_;
    std::unique_ptr<WindowBackgroundWork> work_;
};

} // namespace zv
