#include "Zervikon/MainWindow/ProjectWindowController.h"

#include "Platform/Document/WindowSystem.h"
#include "Platform/Preferences/Preferences.h"
#include "Platform/Sound/SoundSink.h"
#include "Zervikon/Account/ZervikonAccount.h"
#include "Zervikon/Canvas/ScanPageSizeCache.h"
#include "Zervikon/Chrome/WorkspaceSelection.h"
#include "Zervikon/ProjectFile/ProjectWindowPlacement.h"
#include "Zervikon/ProjectWindow/LinkStepNavigation.h"
#include "Zervikon/Linking/BookletRemoval.h"
#include "Zervikon/MainWindow/WindowSheetRecords.h"
#include "Zervikon/MainWindow/WorkflowStepActions.h"
#include "Zervikon/ProjectWindow/AnalysisFeedbackSidebar.h"
#include "Zervikon/PDF/PDFSupportError.h"
#include "Zervikon/ProjectWindow/AutomaticWork.h"
#include "Zervikon/ProjectWindow/DiscussionQuestionOrder.h"
#include "Zervikon/ProjectWindow/FeedbackQueue.h"
#include "Zervikon/ProjectWindow/RecognitionControls.h"
#include "Zervikon/ProjectWindow/StepEntryPoints.h"
#include "Zervikon/Recognition/QwenModelStore.h"
#include "Zervikon/Session/ProjectChange.h"
#include "Zervikon/Session/WindowAlerts.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "Zervikon/Session/ProjectSession.h"
#include "Zervikon/Model/ZervikonPreferences.h"

#include <QLocale>
#include <algorithm>

namespace zv {

// --- Reactions -----------------------------------------------------------------------------------

QList<WindowReaction> changedReactions(const WindowWatch& a, const WindowWatch& b)
{
    using R = WindowReaction;
    QList<R> out;
    const auto add = [&](bool differs, R r) {
        if (differs)
            out.append(r);
    };
    add(a.position != b.position, R::position);
    add(a.layout != b.layout, R::layout);
    add(a.projectURL != b.projectURL, R::projectURL);
    add(a.autoInvert != b.autoInvert, R::autoInvert);
    add(a.allAssessed != b.allAssessed, R::allAssessed);
    add(a.darkAppearance != b.darkAppearance, R::appearance);
    add(a.recognitionActivity != b.recognitionActivity, R::recognitionActivity);
    add(a.inspectingSpreadsheet != b.inspectingSpreadsheet, R::spreadsheetActivity);
    add(a.studentNames != b.studentNames, R::studentNames);
    add(a.questionNumbers != b.questionNumbers, R::questionNumbers);
    add(a.automaticWork != b.automaticWork, R::automaticWork);
    add(a.analysisSelection != b.analysisSelection, R::analysisSelection);
    add(a.scanFiles != b.scanFiles, R::scanFiles);
    add(a.infoSnapshot != b.infoSnapshot, R::infoSnapshot);
    add(a.notBlocked != b.notBlocked, R::blocked);
    add(a.completion != b.completion, R::completion);
    add(a.completionEffect != b.completionEffect, R::completionEffect);
    add(a.selection != b.selection, R::selection);
    add(a.referenceTab != b.referenceTab, R::referenceTab);
    add(a.assignmentReference != b.assignmentReference, R::assignmentReference);
    add(a.workStep != b.workStep, R::workStep);
    return out;
}

namespace {

class NoStepActions final : public WindowStepActions {
public:
    void advanceAssignmentPage(int) override {}
    void advanceAssignmentQuestion(int) override {}
    void advance(int) override {}
    bool acceptProposal() override { return false; }
    bool markCurrentQuestionMissing() override { return false; }
    bool removeActiveAssignmentLink() override { return false; }
    bool resolveAutomaticProposal(bool) override { return false; }
    bool resolveSecondCorrection(bool) override { return false; }
    bool confirmAnswer() override { return false; }
    void markNotAttempted() override {}
    bool canResetCorrection() override { return false; }
    void resetCorrection() override {}
    void duplicateLastCorrectionComment() override {}
    void switchGradingMethod(GradingMethod) override {}
    bool handleAnalysisKey(MarkingKey) override { return false; }
};

bool usesLinkingWorkspace(WorkStep step) { return step == WorkStep::assignment || step == WorkStep::linking; }

WindowLookups::RecognitionRun runOf(const RecognitionJob& job)
{
    WindowLookups::RecognitionRun run;
    run.scope = job.scope();
    run.progress = job.progress();
    run.completedUnitCount = job.completedUnitCount();
    run.totalUnitCount = job.totalUnitCount();
    run.isStopping = job.isStopping();
    return run;
}

// The local model's offer before a recognition the teacher starts: the download or the wait for it,
// recognising without the model, or nothing.
WindowAlert qwenChoiceAlert(bool waitingForDownload)
{
    constexpr qint64 modelBytes = 3105282933;
    WindowAlert alert;
    if (waitingForDownload) {
        alert.title = QStringLiteral("Qwen wordt gedownload");
        alert.message = QStringLiteral("Je kunt wachten tot het model klaar is of alvast herkennen zonder Qwen.");
        alert.buttons << WindowAlertButton{QStringLiteral("Wacht op download")};
    } else {
        alert.title = QStringLiteral("Qwen downloaden?");
        alert.message = QStringLiteral("Zervikon downloadt %1 aan modelbestanden. Qwen helpt daarna bij naam- en "
                                       "opgaveherkenning op je Mac. Je leerlingwerk blijft lokaal. Volg de voortgang bij "
                                       "Instellingen \u203a Algemeen.")
                            .arg(QLocale(QLocale::Dutch, QLocale::Netherlands)
                                     .formattedDataSize(modelBytes, 1, QLocale::DataSizeSIFormat));
        alert.buttons << WindowAlertButton{QStringLiteral("Download Qwen")};
    }
    alert.buttons << WindowAlertButton{QStringLiteral("Herken zonder Qwen")}
                  << WindowAlertButton{QStringLiteral("Annuleer"), WindowAlertButton::Role::cancel};
    return alert;
}

RecognitionControls::ModelState modelStateOf(QwenModelStore::State::Kind kind)
{
    using K = QwenModelStore::State::Kind;
    using M = RecognitionControls::ModelState;
    switch (kind) {
    case K::downloading: return M::downloading;
    case K::failed: return M::failed;
    case K::unavailable: return M::unavailable;
    case K::notInstalled: return M::notInstalled;
    case K::installed: return M::installed;
    }
    return M::unavailable;
}

// Calls `done` on the UI thread once the model store no longer downloads (true: the model is in),
// looking every half second.
void awaitQwenDownload(Scheduler& clock, std::function<void(bool)> done)
{
    clock.after(std::chrono::milliseconds(500), [&clock, done = std::move(done)]() mutable {
        const QwenModelStore::State::Kind kind = QwenModelStore::shared().state().kind;
        if (kind == QwenModelStore::State::Kind::downloading)
            awaitQwenDownload(clock, std::move(done));
        else
            done(kind == QwenModelStore::State::Kind::installed);
    });
}

// The recognition read these parts of the project; a result for a project that changed in them
// since the run started no longer fits it.
constexpr ProjectChange::Aspects recognitionInputs = ProjectChange::Aspect::scans | ProjectChange::Aspect::roster |
                                                     ProjectChange::Aspect::questions |
                                                     ProjectChange::Aspect::references;

} // namespace

WindowStepActions& WindowStepActions::none()
{
    static NoStepActions actions;
    return actions;
}

// --- Construction --------------------------------------------------------------------------------

ProjectWindowController::ProjectWindowController(const ProjectWindowContext& context, WindowPresenter& presenter,
                                                 QObject* parent)
    : QObject(parent), context_(context), presenter_(presenter), session_(context.session),
      selection_(std::make_unique<WorkspaceSelection>(context.clock)),
      transition_(std::make_unique<WorkspaceTransition>(context.clock)),
      self_(std::make_shared<ProjectWindowController*>(this)),
      sheetRecords_(std::make_unique<WindowSheetRecords>()), scanPageSizeCache_(std::make_unique<ScanPageSizeCache>())
{
    ProjectDocument& document = context_.document;
    state_ = makeWindowState(WindowSeed{*document.value().windowPlacement(), document.filePath(), context_.session,
                                        context_.preferences});
    selection_->cancel(state_.workStep);
    state_.toolbarStep = selection_->toolbarStep();
    watched_ = watch();

    connect(selection_.get(), &WorkspaceSelection::toolbarStepChanged, this,
            [this](WorkStep step) { update([step](WindowState& s) { s.toolbarStep = step; }); });
    connect(&document, &ProjectDocument::valueChanged, this, &ProjectWindowController::documentChanged);
    feedback_.setService(service_);
    feedback_.setTasks(&context_.tasks);
    feedback_.setChanged([weak = std::weak_ptr<ProjectWindowController*>(self_)] {
        if (const auto held = weak.lock())
            (*held)->runPass();
    });
    connect(&context_.preferences, &Preferences::changed, this, [this](const QString& key) {
        if (WindowPreferences::isWindowKey(key))
            update([this](WindowState& s) { s.preferences = WindowPreferences::read(context_.preferences); });
    });
    if (context_.account) {
        signedIn_ = context_.account->isSignedIn();
        connect(context_.account, &ZervikonAccount::changed, this,
                [this] { setSignedIn(context_.account->isSignedIn()); });
    }
}

ProjectWindowController::~ProjectWindowController()
{
    windowClosing();
    self_.reset();
}

const Project& ProjectWindowController::project() const { return context_.document.project(); }

const LinkingValues& ProjectWindowController::linking() const { return context_.document.derived().linking(); }

PDFViewMap ProjectWindowController::storedViews() const
{
    return context_.document.value().windowPlacement()->workspacePDFViews();
}

WorkspacePosition::Keepers ProjectWindowController::keepers() const
{
    return WorkspacePosition::Keepers::of(*context_.document.value().windowPlacement(), session_.data(),
                                          state_.projectURL);
}

// --- Derived -------------------------------------------------------------------------------------

StepReadiness ProjectWindowController::readiness() const
{
    return derived_.readiness(linking(), context_.document.revision());
}

std::optional<WindowLookups::WorkspaceGoal> ProjectWindowController::goal() const { return goal(state_.workStep); }

std::optional<WindowLookups::WorkspaceGoal> ProjectWindowController::goal(WorkStep step) const
{
    return WindowLookups::blockedGoal(readiness(), step);
}

ProgressCounts ProjectWindowController::counts() const
{
    if (isBlocked())
        return {};
    return derived_.workspaceCounts(linking(), context_.document.revision(), state_, state_.workStep);
}

ProgressCounts ProjectWindowController::pendingCounts(WorkStep step) const
{
    const StepReadiness r = readiness();
    const bool reachable = step == WorkStep::assignment || (step == WorkStep::linking && r.canLink) ||
                           (step == WorkStep::marking && r.canGrade) || (step == WorkStep::analysis && r.canAnalyze) ||
                           (step == WorkStep::discussion && r.canDiscuss);
    return reachable ? derived_.workspaceCounts(linking(), context_.document.revision(), state_, step) : ProgressCounts{};
}

WorkspaceCompletion ProjectWindowController::completion() const
{
    const ProgressCounts c = counts();
    WorkspaceCompletion completion;
    completion.step = state_.workStep;
    completion.tracksComments = state_.workStep == WorkStep::analysis && state_.preferences.separateAnalysisProgress;
    completion.isComplete = c.total > 0 && c.completed == c.total;
    return completion;
}

std::optional<AutomaticLocalWork> ProjectWindowController::automaticLocalWork() const
{
    const Project& p = project();
    AutomaticWork::Inputs in;
    in.importDialogAvailable = AutomaticWork::importDialogAvailable(state_);
    in.cloudSheetOpen = state_.sheetRequests.contains(WindowSheet::cloudSelection) ||
                        state_.sheetRequests.contains(WindowSheet::cloudAssessmentRun);
    in.recognitionRunning = recognition_.progress().has_value();
    in.feedbackRunning = feedback_.isRunning();
    const QwenModelStore::State::Kind model = QwenModelStore::shared().state().kind;
    in.modelUnavailable = model == QwenModelStore::State::Kind::unavailable;
    in.modelReady = model == QwenModelStore::State::Kind::installed;
    in.recognitionPages = [&](ScanRecognitionScope scope) {
        return LocalWorkInputs::automaticRecognitionPages(linking(), state_, scope);
    };
    in.referenceTargets = [&] { return LocalWorkInputs::referenceRecognitionTargets(p, state_, true); };
    in.feedbackStudents = [&] { return AutomaticWork::feedbackCandidates(p, state_); };
    return AutomaticWork::choose(state_, readiness(), in);
}

bool ProjectWindowController::canUseToolbar(WorkStep step) const
{
    return step == state_.workStep && step == state_.toolbarStep;
}

std::optional<WorkspaceCompletionEvent> ProjectWindowController::shownCompletion() const
{
    if (state_.completionEffect && state_.completionEffect->step == state_.workStep &&
        state_.workStep == state_.toolbarStep)
        return state_.completionEffect;
    return std::nullopt;
}

bool ProjectWindowController::showsComparisonPane() const
{
    switch (state_.workStep) {
    case WorkStep::marking: return state_.markingPDFSplit;
    case WorkStep::linking: return state_.linkingPDFSplit && !state_.assignmentReference;
    default: return false;
    }
}

WorkspacePDFPanes ProjectWindowController::fadePanes() const
{
    using P = WorkspacePDFPane;
    if (isBlocked())
        return {};
    switch (state_.workStep) {
    case WorkStep::analysis:
        return state_.analysisMode == AnalysisWorkspaceMode::statistics ? WorkspacePDFPanes{} : WorkspacePDFPanes{P::analysis};
    case WorkStep::discussion:
        if (state_.discussionPDFSplit)
            return {P::exercise, P::solution};
        return {state_.discussionDocument == DiscussionDocument::exercise ? P::exercise : P::solution};
    default: break;
    }
    if (usesLinkingWorkspace(state_.workStep) && state_.assignmentReference)
        return {*state_.assignmentReference == InputKind::solution ? P::solution : P::exercise};
    if (showsComparisonPane()) {
        switch (state_.referenceTab) {
        case ReferenceTab::solution: return {P::scan, P::solution};
        case ReferenceTab::exercise: return {P::scan, P::exercise};
        case ReferenceTab::both: return {P::scan, P::solution, P::exercise};
        }
    }
    return {P::scan};
}

InfoPanelSnapshot ProjectWindowController::infoPanelSnapshot() const
{
    return InfoPanelSnapshot::of(linking(), WindowLookups::infoSnapshot(linking(), state_, storedViews()));
}

const Student* ProjectWindowController::currentStudent() const { return WindowLookups::student(project(), state_); }

WindowWatch ProjectWindowController::watch() const
{
    const Project& p = project();
    const StepReadiness r = readiness();
    WindowWatch w;
    w.position = WorkspacePosition::capture(state_);
    w.layout = WorkspacePosition::layout(state_);
    w.projectURL = state_.projectURL;
    w.autoInvert = state_.preferences.autoInvertPDFInDarkMode;
    w.allAssessed = r.assessedQuestionCount < r.assessmentCount ? false : state_.gradingOnlyUngraded;
    w.darkAppearance = state_.darkAppearance;
    w.recognitionActivity = WindowLookups::recognitionActivity(runOf(recognition_));
    w.inspectingSpreadsheet = state_.inspectingSpreadsheet;
    if (state_.preferences.automaticallyStartsLocalRecognition) {
        for (const Student& s : p.students)
            w.studentNames.insert(s.name);
        for (const Question& q : p.questions)
            w.questionNumbers.insert(q.number);
    }
    w.automaticWork = automaticLocalWork();
    w.analysisSelection = {state_.analysisStudentID, state_.analysisQuestionNumber};
    for (const ScanFile& scan : p.scans)
        w.scanFiles.append(scan.id);
    w.notBlocked = !WindowLookups::blockedGoal(r, state_.workStep);
    if (w.notBlocked && infoPanel_ && infoPanel_->isOpen())
        w.infoSnapshot = infoPanelSnapshot();
    w.completion = completion();
    w.completionEffect = state_.completionEffect;
    w.selection = {state_.studentID, state_.questionNumber};
    w.referenceTab = state_.referenceTab;
    w.assignmentReference = state_.assignmentReference;
    w.workStep = state_.workStep;
    return w;
}

// --- Changes and the reaction pass ---------------------------------------------------------------

void ProjectWindowController::update(const std::function<void(WindowState&)>& change)
{
    if (change)
        change(state_);
    runPass();
}

void ProjectWindowController::write(const Project& changed, const QString& actionName)
{
    MarkingDocument value = context_.document.value();
    value.project = changed;
    context_.document.write(value, actionName);
}

void ProjectWindowController::documentChanged()
{
    if (closed_)
        return;
    runPass();
}

void ProjectWindowController::runPass()
{
    if (closed_)
        return;
    if (inPass_) {
        passAgain_ = true;
        return;
    }
    inPass_ = true;
    lastReactions_.clear();
    // Handlers change watched values in turn; a chain that never settles is cut off. Until the
    // window is shown only its presentations follow the state.
    for (int round = 0; round < 32 && !closed_; ++round) {
        passAgain_ = false;
        const WindowWatch before = watched_;
        const WindowWatch after = watch();
        const QList<WindowReaction> changed = shown_ ? changedReactions(before, after) : QList<WindowReaction>();
        watched_ = after;
        for (WindowReaction r : changed) {
            lastReactions_.append(r);
            react(r, before, after);
        }
        if (!changed.isEmpty() || passAgain_)
            continue;
        updatePresentation();
        if (!passAgain_)
            break;
    }
    inPass_ = false;
    Q_EMIT stateChanged();
    Q_EMIT focusedValuesChanged();
}

void ProjectWindowController::react(WindowReaction reaction, const WindowWatch& before, const WindowWatch& after)
{
    using R = WindowReaction;
    switch (reaction) {
    case R::position:
        if (state_.workspaceResume.step == state_.workStep && after.notBlocked)
            remember(true);
        break;
    case R::layout:
    case R::projectURL: remember(after.notBlocked); break;
    case R::autoInvert:
    case R::appearance: state_.darkPDFInversionOverride.reset(); break;
    case R::allAssessed:
        if (after.allAssessed)
            state_.gradingOnlyUngraded = false;
        break;
    case R::recognitionActivity: publishRecognition(); break;
    case R::spreadsheetActivity:
        context_.tasks.update(after.inspectingSpreadsheet
                                  ? std::optional(BackgroundTaskActivity{BackgroundTaskActivity::Kind::spreadsheet,
                                                                         std::nullopt, std::nullopt, false})
                                  : std::nullopt,
                              state_.spreadsheetActivityID, WindowLookups::footerReferenceName(state_));
        break;
    case R::studentNames: state_.automaticScanAttempts.remove(ScanRecognitionScope::names); break;
    case R::questionNumbers: state_.automaticScanAttempts.remove(ScanRecognitionScope::questions); break;
    case R::automaticWork: startAutomaticWork(after.automaticWork); break;
    case R::analysisSelection:
        if (!state_.restoredAnalysisSelection || after.analysisSelection != *state_.restoredAnalysisSelection) {
            state_.visibleAnalysisPage.reset();
            state_.restoredAnalysisPage.reset();
            state_.restoredAnalysisSelection.reset();
        }
        break;
    case R::scanFiles: {
        const QSet<QUuid> scans(after.scanFiles.cbegin(), after.scanFiles.cend());
        scanPageSizeCache_->retainScans(scans);
        state_.overprintSheetCache->retainScans(scans);
        Q_EMIT scanFilesChanged(scans);
        break;
    }
    case R::infoSnapshot:
        if (after.infoSnapshot && infoPanel_)
            infoPanel_->refresh(*after.infoSnapshot);
        break;
    case R::blocked: blockedChanged(after.notBlocked); break;
    case R::completion: completionChanged(before.completion, after.completion); break;
    case R::completionEffect: scheduleCompletionClear(); break;
    case R::selection: selectionChanged(before.selection, after.selection); break;
    case R::referenceTab:
    case R::assignmentReference: state_.referenceVisiblePages.clear(); break;
    case R::workStep: stepChanged(before.workStep, after.workStep); break;
    }
}

void ProjectWindowController::remember(bool capturePosition)
{
    WorkspacePosition::remember(state_, capturePosition, keepers());
}

void ProjectWindowController::publishRecognition()
{
    std::weak_ptr<ProjectWindowController*> weak = self_;
    context_.tasks.update(WindowLookups::recognitionActivity(runOf(recognition_)), state_.recognitionActivityID,
                          WindowLookups::footerReferenceName(state_), [weak] {
                              if (const auto held = weak.lock())
                                  (*held)->recognition_.stop();
                          });
}

// --- Step, selection and blocked state -----------------------------------------------------------

void ProjectWindowController::stepChanged(WorkStep from, WorkStep to)
{
    actionMenu_.reset();
    const Project& p = project();
    const PDFViewMap views = storedViews();
    if (infoPanel_)
        infoPanel_->setWorkspaceStep(to);
    state_.completionEffect.reset();
    if (state_.workspaceResume.step == to)
        return;
    if (isBlocked()) {
        remember(false);
        return;
    }
    const auto stored = state_.workspaceResume.positions.constFind(rawValueString(to));
    if (stored != state_.workspaceResume.positions.cend()) {
        WorkspacePosition::restorePosition(state_, p, views, *stored);
        remember(true);
        return;
    }
    state_.restoredWorkspaceSelection.reset();
    state_.restoredScanPage.reset();
    state_.restoredReferencePages.clear();

    const bool sharesLayout = state_.linkingPDFSplit && state_.markingPDFSplit && !state_.assignmentReference &&
                              ((from == WorkStep::linking && to == WorkStep::marking) ||
                               (from == WorkStep::marking && to == WorkStep::linking));
    const QList<PageRef> gradingPages = WindowLookups::gradingPages(linking(), state_);
    if (sharesLayout && state_.scanPage && state_.scanPage == state_.gradingScanPage &&
        gradingPages.contains(*state_.scanPage)) {
        remember(true);
        return;
    }
    switch (to) {
    case WorkStep::analysis: break;
    case WorkStep::discussion: {
        const QList<Question> visible =
            DiscussionQuestionOrder::visible(p.questions, state_.discussionSearch, state_.discussionSort);
        const bool keeps = state_.questionNumber && std::any_of(visible.cbegin(), visible.cend(), [&](const Question& q) {
                               return q.number == *state_.questionNumber;
                           });
        if (!keeps)
            state_.questionNumber = visible.isEmpty() ? std::nullopt : std::optional(visible.first().number);
        WorkspacePosition::restoreReferencePage(state_, p, std::nullopt);
        break;
    }
    case WorkStep::marking: {
        const Student* student = currentStudent();
        if (!student || !student->participatesInGrading()) {
            const QList<Student> students = WindowLookups::gradingWorkflowStudents(p, state_);
            state_.studentID = students.isEmpty() ? std::nullopt : std::optional(students.first().id);
        }
        const QList<PageRef> pages = WindowLookups::gradingPages(linking(), state_);
        if (usesLinkingWorkspace(from) || !state_.gradingScanPage || !pages.contains(*state_.gradingScanPage))
            state_.gradingScanPage = WindowLookups::preferredPage(linking(), state_, views, pages);
        break;
    }
    case WorkStep::assignment:
    case WorkStep::linking: {
        if (!state_.studentID && !p.students.isEmpty())
            state_.studentID = p.students.first().id;
        const auto select = [&](const PageRef& page) {
            state_.scanPage = page;
            state_.selectedScanPages = {page};
            state_.scanRangeAnchor = page;
        };
        bool carried = false;
        if (from == WorkStep::marking && state_.selectedScanPages.size() < 2) {
            if (const auto page = state_.visibleScanPage ? state_.visibleScanPage : state_.gradingScanPage) {
                select(*page);
                carried = true;
            }
        }
        if (!carried && (state_.selectedScanPages.isEmpty() || !state_.scanPage)) {
            const QList<PageRef> all = p.allPages();
            if (!all.isEmpty())
                select(all.first());
        }
        if (to == WorkStep::linking) {
            if (const Student* owner = WindowLookups::owner(p, state_.scanPage))
                state_.studentID = owner->id;
            WorkspacePosition::restoreReferencePage(state_, p, std::nullopt);
        }
        break;
    }
    }
    WorkspacePosition::resetScanNavigation(state_);
    state_.referenceVisiblePages.clear();
    remember(true);
}

void ProjectWindowController::selectionChanged(const WorkspacePositionSelection& from,
                                               const WorkspacePositionSelection& to)
{
    if (state_.restoredWorkspaceSelection == to)
        return;
    state_.restoredWorkspaceSelection.reset();
    state_.restoredScanPage.reset();
    state_.restoredReferencePages.clear();
    const Project& p = project();
    if (state_.workStep == WorkStep::marking) {
        state_.gradingScanPage =
            WindowLookups::preferredPage(linking(), state_, storedViews(), WindowLookups::gradingPages(linking(), state_));
        WorkspacePosition::resetScanNavigation(state_);
    }
    if (from.question == to.question)
        return;
    if (state_.workStep == WorkStep::linking && state_.assignmentReference)
        return;
    WorkspacePosition::restoreReferencePage(state_, p, std::nullopt);
}

void ProjectWindowController::blockedChanged(bool notBlocked)
{
    if (!notBlocked) {
        if (infoPanel_)
            infoPanel_->close();
        actionMenu_.reset();
        state_.sheetRequests.remove(WindowSheet::cloudSelection);
        state_.sheetRequests.remove(WindowSheet::cloudAssessmentRun);
        state_.sheetRequests.remove(WindowSheet::overprintOptions);
        sheetRecords_->overprintSummary.reset();
        sheetRecords_->pendingOverprint.reset();
        return;
    }
    if (state_.workspaceResume.step == state_.workStep && state_.restoredWorkspaceSelection)
        return;
    const Project& p = project();
    const PDFViewMap views = storedViews();
    switch (state_.workStep) {
    case WorkStep::assignment:
    case WorkStep::linking: WorkspacePosition::restoreSelection(state_, p, views); break;
    case WorkStep::marking:
        WorkspacePosition::restoreSelection(state_, p, views);
        state_.gradingScanPage =
            WindowLookups::preferredPage(linking(), state_, views, WindowLookups::gradingPages(linking(), state_));
        WorkspacePosition::resetScanNavigation(state_);
        break;
    case WorkStep::analysis:
    case WorkStep::discussion: break;
    }
}

// --- Completion banner ---------------------------------------------------------------------------

bool ProjectWindowController::soundsEnabled() const
{
    return context_.preferences.boolValue(ZervikonPreferences::gradingSoundsKey)
        .value_or(ZervikonPreferences::defaultGradingSounds);
}

void ProjectWindowController::completionChanged(const WorkspaceCompletion& from, const WorkspaceCompletion& to)
{
    if (from.step != to.step || from.tracksComments != to.tracksComments || !to.isComplete) {
        state_.completionEffect.reset();
        return;
    }
    if (from.isComplete)
        return;
    if (soundsEnabled())
        context_.sounds.play(QStringLiteral("Ping"));
    if (to.step == WorkStep::analysis && !to.tracksComments)
        return;
    state_.completionEffect = WorkspaceCompletionEvent{to.step, QDateTime::currentDateTime()};
}

void ProjectWindowController::scheduleCompletionClear()
{
    completionClear_.cancel();
    if (!state_.completionEffect)
        return;
    completionClear_ = context_.clock.after(completionBannerDuration, [this] {
        update([](WindowState& s) { s.completionEffect.reset(); });
    });
}

// --- Lifecycle -----------------------------------------------------------------------------------

void ProjectWindowController::windowShown()
{
    if (shown_ || closed_)
        return;
    shown_ = true;
    watched_ = watch();
    WorkspacePosition::restoreWorkspace(state_, project(), storedViews(), keepers());
    if (infoPanel_)
        infoPanel_->setWorkspaceStep(state_.workStep);
    // Reported once on appearing, and after every change.
    publishRecognition();
    react(WindowReaction::spreadsheetActivity, watched_, watched_);
    startAutomaticWork(watched_.automaticWork);
    scheduleCompletionClear();
    runPass();
}

void ProjectWindowController::windowClosing()
{
    if (closed_)
        return;
    if (shown_)
        remember(!isBlocked());
    if (session_)
        session_->flushWorkspacePositions();
    selection_->cancel(state_.workStep);
    state_.toolbarStep = state_.workStep;
    transition_->cancel(false);
    state_.queuedQwenRecognition.reset();
    closed_ = true;
    completionClear_.cancel();
    recognition_.stop();
    feedback_.stop();
    context_.tasks.remove(state_.recognitionActivityID);
    context_.tasks.remove(state_.spreadsheetActivityID);
    if (infoPanel_)
        infoPanel_->close();
    if (presented_) {
        const WindowPresentation shown = *presented_;
        presented_.reset();
        presenter_.dismiss(shown);
    }
}

void ProjectWindowController::setProjectURL(std::optional<QString> url)
{
    if (url == state_.projectURL)
        return;
    update([&](WindowState& s) { s.projectURL = std::move(url); });
}

void ProjectWindowController::setSignedIn(bool signedIn)
{
    const bool signedOut = signedIn_ && !signedIn;
    signedIn_ = signedIn;
    if (!signedOut || closed_)
        return;
    update([](WindowState& s) {
        s.sheetRequests.remove(WindowSheet::cloudSelection);
        s.sheetRequests.remove(WindowSheet::cloudAssessmentRun);
    });
}

void ProjectWindowController::setDarkAppearance(bool dark)
{
    if (dark != state_.darkAppearance)
        update([dark](WindowState& s) { s.darkAppearance = dark; });
}

// --- Steps ---------------------------------------------------------------------------------------

void ProjectWindowController::applyStep(WorkStep step)
{
    const bool hasStored = state_.workspaceResume.positions.contains(rawValueString(step));
    update([&](WindowState& s) {
        // Between link and grade in the same split layout the scan page in view stays.
        const bool sharesLayout = s.linkingPDFSplit && s.markingPDFSplit && !s.assignmentReference &&
                                  ((s.workStep == WorkStep::linking && step == WorkStep::marking) ||
                                   (s.workStep == WorkStep::marking && step == WorkStep::linking));
        if (!hasStored && sharesLayout) {
            const auto target = WindowLookups::scanTargetPage(linking(), s, storedViews());
            if (target && WindowLookups::gradingPages(linking(), s).contains(*target)) {
                const PageRef shown = s.visibleScanPage.value_or(*target);
                s.scanPage = *target;
                s.gradingScanPage = *target;
                s.selectedScanPages = {shown};
                s.scanRangeAnchor = shown;
            }
        }
        s.workStep = step;
    });
    if (closed_ || goal(step))
        return;
    const auto stored = state_.workspaceResume.positions.constFind(rawValueString(step));
    if (stored == state_.workspaceResume.positions.cend())
        return;
    const ProjectWorkspaceResume::Position position = *stored;
    update([&](WindowState& s) {
        WorkspacePosition::restorePosition(s, project(), storedViews(), position);
        remember(true);
    });
}

void ProjectWindowController::selectWorkStep(WorkStep step)
{
    if (closed_ || selection_->toolbarStep() == step)
        return;
    update([&](WindowState& s) {
        if (!isBlocked())
            remember(true);
        s.queuedQwenRecognition.reset();
    });
    if (step == state_.workStep) {
        // Back to the step still mounted while a change was pending: nothing else changes.
        transition_->cancel(!state_.reduceMotion);
        selection_->cancel(step);
        return;
    }
    const bool blocked = step != WorkStep::assignment && goal(step).has_value();
    transition_->prepare(step, blocked, state_.reduceMotion);
    selection_->afterToolbarEvent(step, state_.reduceMotion, [this](WorkStep chosen) { applyStep(chosen); });
}

void ProjectWindowController::selectWorkStepNow(WorkStep step)
{
    if (closed_ || (state_.workStep == step && selection_->toolbarStep() == step))
        return;
    update([&](WindowState& s) {
        if (!isBlocked())
            remember(true);
        s.queuedQwenRecognition.reset();
    });
    selection_->cancel(step);
    applyStep(step);
}

// --- Focused values ------------------------------------------------------------------------------

std::optional<GradingMethodActions> ProjectWindowController::gradingMethodActions()
{
    if (state_.workStep != WorkStep::marking)
        return std::nullopt;
    GradingMethodActions actions;
    actions.isEnabled = !isBlocked() && currentStudent() && WindowLookups::question(project(), state_);
    std::weak_ptr<ProjectWindowController*> weak = self_;
    actions.set = [weak](GradingMethod method) {
        if (const auto held = weak.lock())
            (*held)->actions_->switchGradingMethod(method);
    };
    return actions;
}

WorkflowResetAction ProjectWindowController::workflowResetAction()
{
    WorkflowResetAction action;
    action.step = state_.toolbarStep;
    if (state_.toolbarStep != state_.workStep) {
        action.disabledReason = QStringLiteral("Wacht tot de werkstap is geladen.");
    } else if (state_.inspectingSpreadsheet) {
        action.disabledReason = QStringLiteral("Wacht tot het spreadsheet is gecontroleerd.");
    } else {
        action.isEnabled = WorkflowReset::hasWorkflowProgress(project(), state_.workStep);
    }
    std::weak_ptr<ProjectWindowController*> weak = self_;
    action.confirm = [weak] {
        if (const auto held = weak.lock())
            (*held)->requestWorkflowReset();
    };
    return action;
}

// --- Reset and removal ---------------------------------------------------------------------------

void ProjectWindowController::requestWorkflowReset()
{
    const WindowSystem& windows = context_.windows;
    if (closed_ || !window_ || windows.keyWindow() != window_)
        return;
    if (windows.hasAttachedSheet(window_) || windows.hasModalWindow() || WindowPresentations::hasSheet(state_))
        return;
    if (state_.toolbarStep != state_.workStep || state_.inspectingSpreadsheet)
        return;
    if (!WorkflowReset::hasWorkflowProgress(project(), state_.workStep))
        return;
    actionMenu_.reset();
    update([](WindowState& s) { s.workflowReset = s.workStep; });
}

bool ProjectWindowController::resetWorkflow(WorkStep step)
{
    Project copy = project();
    if (!WorkflowReset::resetWorkflow(copy, step))
        return false;
    state_.completionEffect.reset();
    if (step == WorkStep::assignment || step == WorkStep::linking) {
        state_.queuedQwenRecognition.reset();
        if (step == WorkStep::assignment || recognition_.scope() == ScanRecognitionScope::questions)
            recognition_.stop();
        state_.scanNameHint.reset();
        state_.completedReferenceRequests.clear();
        state_.exerciseSections.clear();
        state_.solutionSections.clear();
    }
    feedback_.stop();
    QString name = WorkflowReset::resetMenuTitle(step);
    name.remove(QChar(0x2026));
    write(copy, name);
    runPass();
    return true;
}

MenuItemState ProjectWindowController::removeBookletsItem() const
{
    MenuItemState item;
    item.title = QStringLiteral("Verwijder set");
    if (!usesLinkingWorkspace(state_.workStep)) {
        item.enabled = false;
    } else if (recognition_.progress()) {
        item.enabled = false;
        item.help = QStringLiteral("Wacht tot de herkenning klaar is of stop deze eerst.");
    }
    return item;
}

void ProjectWindowController::requestBookletRemoval(const BookletToRemove& booklet)
{
    if (closed_ || booklet.sets.isEmpty() || !removeBookletsItem().enabled)
        return;
    update([&](WindowState& s) { s.bookletToRemove = booklet; });
}

void ProjectWindowController::removeBooklets(const QList<QList<PageRef>>& sets)
{
    if (!usesLinkingWorkspace(state_.workStep))
        return;
    // A recognition that started while the confirmation was up still reads these pages.
    if (const MenuItemState item = removeBookletsItem(); !item.enabled) {
        reportFailure(item.help);
        return;
    }
    const Project& before = project();
    const QList<PageRef> pagesBefore = before.allPages();
    const std::optional<PageRef> current =
        WindowLookups::currentPage(linking(), state_, storedViews()) ? WindowLookups::currentPage(linking(), state_, storedViews())
                                                                  : state_.scanPage;
    Project copy = before;
    try {
        BookletRemoval::remove(sets, copy);
    } catch (const BookletRemoval::InvalidSelection& e) {
        reportFailure(e.description());
        return;
    } catch (const PDFSupportError& e) {
        reportFailure(e.description());
        return;
    }
    write(copy, QStringLiteral("Verwijder set"));
    // The scan selection keeps only pages that still exist; a removed current page gives way to
    // the nearest remaining page after it, else before it; with no page left a document shows.
    update([&](WindowState& s) {
        LinkStepNavigation::repairScanSelection(s, project(), pagesBefore, current);
        if (s.scanRangeAnchor && !project().allPages().contains(*s.scanRangeAnchor))
            s.scanRangeAnchor = s.scanPage;
        LinkStepNavigation::ensureAvailableLinkingDocument(s, project(), storedViews());
    });
}

// --- Failures and sheets -------------------------------------------------------------------------

void ProjectWindowController::reportFailure(const QString& message)
{
    update([&](WindowState& s) { s.failure = message; });
}

void ProjectWindowController::presentSheet(WindowSheet sheet, const QString& identity)
{
    update([&](WindowState& s) {
        if (sheet == WindowSheet::cloudLinkingReview)
            s.showsCloudLinkingReview = true;
        else
            s.sheetRequests.insert(sheet, identity);
    });
}

void ProjectWindowController::closeSheet(WindowSheet sheet, std::function<void()> afterClose)
{
    if (afterClose)
        afterDismissal_.append(std::move(afterClose));
    sheetClosed(sheet);
    update([&](WindowState& s) {
        if (sheet == WindowSheet::cloudLinkingReview)
            s.showsCloudLinkingReview = false;
        else if (sheet == WindowSheet::manualAssessmentEntry)
            s.manualAssessmentEntry.reset();
        else
            s.sheetRequests.remove(sheet);
    });
}

void ProjectWindowController::updatePresentation()
{
    if (closed_)
        return;
    // The work parked by a sheet starts once the sheet has gone.
    if (!presented_ && !afterDismissal_.isEmpty()) {
        const QList<std::function<void()>> calls = std::exchange(afterDismissal_, {});
        for (const auto& call : calls)
            call();
        passAgain_ = true;
        return;
    }
    const std::optional<WindowPresentation> wanted = WindowPresentations::current(state_);
    if (wanted == presented_)
        return;
    if (presented_) {
        const WindowPresentation gone = *presented_;
        presented_.reset();
        presenter_.dismiss(gone);
        passAgain_ = true;
        return;
    }
    presented_ = wanted;
    std::weak_ptr<ProjectWindowController*> weak = self_;
    const WindowPresentation shown = *wanted;
    presenter_.present(shown, [weak, shown](std::optional<int> button) {
        if (const auto held = weak.lock())
            (*held)->presentationFinished(shown, button);
    });
}

void ProjectWindowController::presentationFinished(const WindowPresentation& shown, std::optional<int> button)
{
    if (closed_ || presented_ != shown)
        return;
    presented_.reset();
    const auto isDestructive = [&] {
        return button && *button >= 0 && *button < shown.alert.buttons.size() &&
               shown.alert.buttons[*button].role == WindowAlertButton::Role::destructive;
    };
    switch (shown.kind) {
    case WindowPresentation::Kind::failure: update([](WindowState& s) { s.failure.reset(); }); break;
    case WindowPresentation::Kind::workflowReset: {
        const std::optional<WorkStep> step = state_.workflowReset;
        state_.workflowReset.reset();
        if (step && isDestructive())
            resetWorkflow(*step);
        runPass();
        break;
    }
    case WindowPresentation::Kind::bookletRemoval: {
        const std::optional<BookletToRemove> booklet = state_.bookletToRemove;
        state_.bookletToRemove.reset();
        if (booklet && isDestructive())
            removeBooklets(booklet->sets);
        runPass();
        break;
    }
    case WindowPresentation::Kind::sheet:
        if (shown.sheet)
            closeSheet(*shown.sheet);
        break;
    }
}

// --- Keys ----------------------------------------------------------------------------------------

void ProjectWindowController::openActionMenu(AssignmentActionMenu menu)
{
    if (closed_)
        return;
    actionMenu_ = std::move(menu);
    update({});
}

void ProjectWindowController::closeActionMenu()
{
    if (!actionMenu_)
        return;
    actionMenu_.reset();
    update({});
}

void ProjectWindowController::closeImportMenu()
{
    if (actionMenu_ && actionMenu_->kind == AssignmentActionMenu::Kind::imports)
        closeActionMenu();
}

void ProjectWindowController::toggleImportMenu(std::optional<ActionMenuPosition> anchor)
{
    if (!canUseToolbar(WorkStep::assignment))
        return;
    if (actionMenu_ && actionMenu_->kind == AssignmentActionMenu::Kind::imports) {
        closeActionMenu();
        return;
    }
    openActionMenu({AssignmentActionMenu::Kind::imports, anchor.value_or(ActionMenuPosition{0, 8}), {}});
}

WindowMenus::ImportConditions ProjectWindowController::importConditions() const
{
    return {AutomaticWork::importDialogAvailable(state_), recognition_.scope()};
}

bool ProjectWindowController::handleMarkingKey(MarkingKey key)
{
    if (closed_ || state_.failure || presented_ || actionMenu_ || isBlocked())
        return false;
    const int direction = key == MarkingKey::left || key == MarkingKey::up ? -1 : 1;
    WindowStepActions& a = *actions_;
    switch (state_.workStep) {
    case WorkStep::analysis: return a.handleAnalysisKey(key);
    case WorkStep::discussion: {
        if (!isArrow(key))
            return false;
        const auto next = DiscussionQuestionOrder::next(state_.questionNumber, project().questions,
                                                        state_.discussionSearch, state_.discussionSort, direction > 0);
        if (next)
            update([&](WindowState& s) { s.questionNumber = next; });
        return true;
    }
    case WorkStep::assignment:
    case WorkStep::linking:
        switch (key) {
        case MarkingKey::left:
        case MarkingKey::up:
        case MarkingKey::right:
        case MarkingKey::down:
            if (state_.workStep == WorkStep::assignment)
                a.advanceAssignmentPage(direction);
            else
                a.advanceAssignmentQuestion(direction);
            return true;
        case MarkingKey::enter: return a.acceptProposal();
        case MarkingKey::notAttempted: return a.markCurrentQuestionMissing();
        case MarkingKey::reset: return a.removeActiveAssignmentLink();
        default: return false;
        }
    case WorkStep::marking:
        switch (key) {
        case MarkingKey::left:
        case MarkingKey::up:
        case MarkingKey::right:
        case MarkingKey::down: a.advance(direction); return true;
        case MarkingKey::enter:
            return a.resolveAutomaticProposal(true) || a.resolveSecondCorrection(true) || a.confirmAnswer();
        case MarkingKey::notAttempted:
            if (!WindowLookups::canSetNotAttempted(project(), state_))
                return false;
            a.markNotAttempted();
            return true;
        case MarkingKey::reset:
            if (a.resolveAutomaticProposal(false) || a.resolveSecondCorrection(false))
                return true;
            if (!a.canResetCorrection())
                return false;
            a.resetCorrection();
            return true;
        case MarkingKey::duplicateComment: a.duplicateLastCorrectionComment(); return true;
        case MarkingKey::additive: a.switchGradingMethod(GradingMethod::additive); return true;
        case MarkingKey::deductive: a.switchGradingMethod(GradingMethod::deductive); return true;
        }
        return false;
    }
    return false;
}

// --- Background work -----------------------------------------------------------------------------

void ProjectWindowController::startAutomaticWork(const std::optional<AutomaticLocalWork>& key)
{
    if (!key || closed_)
        return;
    const std::optional<AutomaticLocalWork> now = automaticLocalWork();
    if (!now || *now != *key)
        return;
    if (const auto* feedback = std::get_if<AutomaticFeedbackWork>(&*now))
        enqueueStudentFeedback(feedback->students, false, true);
    else if (const auto* scans = std::get_if<AutomaticScanWork>(&*now))
        recognizeScans(scans->pages, scans->scope, true);
}

void ProjectWindowController::previewCloudRecognition()
{
    if (closed_ || state_.workStep != WorkStep::linking || cloudLinkingUnavailableReason())
        return;
    presentSheet(WindowSheet::cloudSelection, QStringLiteral("linking"));
}

void ProjectWindowController::withQwenDownloadOffer(std::function<void()> action)
{
    if (closed_ || !action)
        return;
    using RecognitionControls::ModelChoice;
    std::weak_ptr<ProjectWindowController*> weak = self_;
    Scheduler* clock = &context_.clock;
    RecognitionControls::DownloadOffer::Services services;
    services.installed = [] { return QwenModelStore::shared().state().kind == QwenModelStore::State::Kind::installed; };
    services.state = [] { return modelStateOf(QwenModelStore::shared().state().kind); };
    services.failureMessage = [] { return std::optional(QwenModelStore::shared().state().message); };
    services.ask = [weak](bool waiting, std::function<void(ModelChoice)> answered) {
        const auto held = weak.lock();
        if (!held || (*held)->closed_)
            return;
        (*held)->context_.alerts.present((*held)->window_, qwenChoiceAlert(waiting), [answered](std::optional<int> button) {
            answered(button == 0 ? ModelChoice::download
                                 : button == 1 ? ModelChoice::continueWithoutModel : ModelChoice::cancel);
        });
    };
    services.startDownload = [] { QwenModelStore::shared().startDownload(); };
    services.waitForDownload = [clock](std::function<void(bool)> done) { awaitQwenDownload(*clock, std::move(done)); };
    RecognitionControls::DownloadOffer::Window window;
    window.queued = [weak]() -> std::optional<QUuid> {
        const auto held = weak.lock();
        return held ? (*held)->state_.queuedQwenRecognition : std::nullopt;
    };
    window.setQueued = [weak](std::optional<QUuid> token) {
        if (const auto held = weak.lock(); held && !(*held)->closed_)
            (*held)->update([&](WindowState& s) { s.queuedQwenRecognition = token; });
    };
    window.recognitionRuns = [weak] {
        const auto held = weak.lock();
        return !held || (*held)->recognition_.isRunning();
    };
    window.reportFailure = [weak](QString message) {
        if (const auto held = weak.lock(); held && !(*held)->closed_)
            (*held)->reportFailure(message);
    };
    RecognitionControls::DownloadOffer(std::move(services), std::move(window)).run(std::move(action));
}

bool ProjectWindowController::recognizeScans(const QList<PageRef>& pages, ScanRecognitionScope scope, bool automatic)
{
    if (closed_ || recognition_.isRunning())
        return false;
    const Project& p = project();
    if (p.allPages().isEmpty())
        return false;
    if (const auto reason = service_ ? service_->unavailableReason() : std::optional(QString())) {
        if (!automatic && !reason->isEmpty())
            reportFailure(*reason);
        return false;
    }
    if (!automatic) {
        // A run the teacher starts goes on with missing input files only when confirmed.
        if (const auto ask = StepEntryPoints::missingInputConfirmation(p))
            if (!context_.alerts.confirm(window_, ask->message, ask->informativeText, ask->proceed))
                return false;
        if (closed_ || recognition_.isRunning())
            return false;
    }
    RecognitionRequest request;
    request.scope = scope;
    request.pages = pages;
    request.automatic = automatic;
    request.project = p;
    if (scope == ScanRecognitionScope::questions)
        request.references = LocalWorkInputs::referenceRecognitionTargets(p, state_, automatic);
    LocalWorkInputs::rememberRecognitionAttempt(state_, p, scope, pages, request.references);
    const Project started = p;
    std::weak_ptr<ProjectWindowController*> weak = self_;
    WindowJob::Callbacks callbacks;
    callbacks.changed = [weak] {
        if (const auto held = weak.lock())
            (*held)->runPass();
    };
    callbacks.finished = [weak, started](const ProjectEdit& edit) {
        const auto held = weak.lock();
        if (!held)
            return;
        ProjectWindowController& self = **held;
        if (self.closed_)
            return;
        if (ProjectChange::between(started, self.project()).touchesAny(recognitionInputs)) {
            WindowLookups::finishRecognition(self.context_.tasks, self.state_, BackgroundTaskOutcome::cancelled);
            return;
        }
        Project copy = self.project();
        if (edit(copy))
            self.write(copy, QStringLiteral("Herkenning"));
        WindowLookups::finishRecognition(self.context_.tasks, self.state_, BackgroundTaskOutcome::success);
    };
    callbacks.failed = [weak, automatic](const QString& message) {
        const auto held = weak.lock();
        if (!held || (*held)->closed_)
            return;
        WindowLookups::finishRecognition((*held)->context_.tasks, (*held)->state_, BackgroundTaskOutcome::failed);
        if (!automatic)
            (*held)->reportFailure(message);
    };
    if (!recognition_.start(service_, std::move(request), std::move(callbacks)))
        return false;
    WindowLookups::trackRecognitionStart(context_.tasks, state_, runOf(recognition_),
                                         [weak] {
                                             if (const auto held = weak.lock())
                                                 (*held)->recognition_.stop();
                                         },
                                         automatic);
    runPass();
    return true;
}

bool ProjectWindowController::enqueueStudentFeedback(const QList<QUuid>& students, bool allowPartial, bool automatic)
{
    if (closed_ || students.isEmpty())
        return false;
    if (automatic && QwenModelStore::shared().state().kind != QwenModelStore::State::Kind::installed)
        return false;
    if (const auto reason = service_ ? service_->unavailableReason() : std::optional(QString())) {
        if (!automatic && !reason->isEmpty())
            reportFailure(*reason);
        return false;
    }
    const Project& p = project();
    QSet<QUuid> waiting;
    for (const FeedbackQueue::Request& r : feedback_.pending())
        waiting.insert(r.studentID);
    const QMap<QUuid, QString> proposals = FeedbackQueue::proposalsAtQueue(p, students);
    for (const QUuid& id : students) {
        if (waiting.contains(id))
            continue;
        feedbackProposals_.remove(id);
        if (const auto it = proposals.constFind(id); it != proposals.cend())
            feedbackProposals_.insert(id, *it);
    }
    FeedbackQueue::rememberAttempts(state_, p, students);
    const StudentFeedbackReferences references{p.questions, p.exercise, p.solution};
    const bool wasRunning = feedback_.isRunning();
    std::weak_ptr<ProjectWindowController*> weak = self_;
    const auto currentEvidence = [weak](const FeedbackQueue::Request& request) -> std::optional<StudentFeedbackEvidence> {
        const auto held = weak.lock();
        if (!held || (*held)->closed_)
            return std::nullopt;
        return FeedbackQueue::currentEvidence((*held)->project(), request);
    };
    const auto save = [weak](const FeedbackQueue::Request& request, const StudentFeedbackEvidence& evidence,
                             const QString& text, const QSet<LocalRecognitionModel>& models) {
        const auto held = weak.lock();
        if (!held || (*held)->closed_)
            return;
        ProjectWindowController& self = **held;
        Project copy = self.project();
        if (FeedbackQueue::save(copy, request, self.feedbackProposals_, evidence, text, models))
            self.write(copy, QStringLiteral("Opmerking voorstellen"));
    };
    feedback_.enqueue(students, allowPartial, automatic, WindowLookups::footerReferenceName(state_), references,
                      currentEvidence, save);
    if (!automatic && !wasRunning && feedback_.isRunning() && launchAnimation_)
        launchAnimation_();
    runPass();
    return true;
}

void ProjectWindowController::generatePendingFeedback()
{
    if (closed_ || feedback_.isRunning())
        return;
    const QList<QUuid> due = FeedbackQueue::studentsNeedingFeedback(project());
    if (due.isEmpty())
        return;
    // No system language model writes Dutch comments on this platform.
    constexpr bool appleFeedbackAvailable = false;
    const bool modelReady = QwenModelStore::shared().state().kind == QwenModelStore::State::Kind::installed;
    const LocalRecognitionModel model = FeedbackQueue::preferredModel(modelReady, appleFeedbackAvailable);
    if (FeedbackQueue::repeatedWith(project(), due, model)) {
        const FeedbackQueue::RepeatConfirmation ask = FeedbackQueue::repeatConfirmation(model);
        if (!context_.alerts.confirm(window_, ask.title, ask.message, ask.proceed))
            return;
    }
    if (closed_ || feedback_.isRunning())
        return;
    enqueueStudentFeedback(FeedbackQueue::stillDue(project(), due), true, false);
}

std::optional<QUuid> ProjectWindowController::activeFeedbackStudent() const
{
    const Project& p = project();
    const QList<Student> workflow = p.workflowStudents();
    if (const std::optional<QUuid> chosen = state_.feedbackStudentID)
        if (std::any_of(workflow.cbegin(), workflow.cend(), [&](const Student& s) { return s.id == *chosen; }))
            return chosen;
    const QList<Student> listed = WorkflowStepActions::analysisStudents(p, state_);
    return listed.isEmpty() ? std::nullopt : std::optional(listed.first().id);
}

bool ProjectWindowController::canFilterFeedbackIssues() const
{
    const QList<Student> workflow = project().workflowStudents();
    return std::any_of(workflow.cbegin(), workflow.cend(),
                       [](const Student& s) { return AnalysisFeedbackSidebar::needsReview(s); });
}

} // namespace zv
