/*
 * Runs one project window by comparing snapshots. A change to the state goes through update(), and
 * signals from the document, the preferences and the model store lead to the same pass: runPass()
 * takes a new WindowWatch, compares it with the last one and gives the differences to react().
 * Reactions may change the state again, so the pass repeats until nothing differs, then updates
 * the sheets and tells the views. Reactions start with windowShown() and end with windowClosing().
 * A toolbar click goes through selectWorkStep() and applyStep(), and the pass then picks pages in
 * stepChanged().
 */
#include "Zervikon/MainWindow/ProjectWindowController.h"
#include "Zervikon/Workflow/WorkflowPresenter.h"

#include "Platform/Accessibility/Motion.h"
#include "Platform/Preferences/Preferences.h"
#include "Platform/Sound/SoundSink.h"
#include "Zervikon/Account/ZervikonAccount.h"
#include "Zervikon/Canvas/ScanPageSizeCache.h"
#include "Zervikon/Chrome/WorkspaceSelection.h"
#include "Zervikon/MainWindow/WindowActionMenus.h"
#include "Zervikon/MainWindow/WindowBackgroundWork.h"
#include "Zervikon/MainWindow/WindowKeys.h"
#include "Zervikon/MainWindow/WindowResets.h"
#include "Zervikon/MainWindow/WindowSheetRecords.h"
#include "Zervikon/MainWindow/WindowSheets.h"
#include "Zervikon/Model/ZervikonPreferences.h"
#include "Zervikon/ProjectFile/ProjectWindowPlacement.h"
#include "Zervikon/ProjectWindow/AutomaticWork.h"
#include "Zervikon/ProjectWindow/DiscussionQuestionOrder.h"
#include "Zervikon/ProjectWindow/WindowLookups.h"
#include "Zervikon/Recognition/QwenModelStore.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "Zervikon/Session/ProjectSession.h"

#include <QPointer>

#include <algorithm>

namespace zv {

namespace {

bool usesLinkingWorkspace(WorkStep step) { return step == WorkStep::assignment || step == WorkStep::linking; }

} // namespace

// --- Construction --------------------------------------------------------------------------------

ProjectWindowController::ProjectWindowController(const ProjectWindowContext& context, WindowPresenter& presenter,
                                                 QObject* parent)
    : QObject(parent), context_(context), presenter_(presenter), session_(context.session),
      selection_(std::make_unique<WorkspaceSelection>(context.clock)),
      transition_(std::make_unique<WorkspaceTransition>(context.clock)),
      self_(std::make_shared<ProjectWindowController*>(this)),
      scanPageSizeCache_(std::make_unique<ScanPageSizeCache>()),
      sheets_(std::make_unique<WindowSheets>(*this)), keys_(std::make_unique<WindowKeys>(*this)),
      menus_(std::make_unique<WindowActionMenus>(*this)), resets_(std::make_unique<WindowResets>(*this)),
      work_(std::make_unique<WindowBackgroundWork>(*this))
{
    ProjectDocument& document = context_.document;
    // The document must already have a window placement, since it is dereferenced here and again
    // in storedViews() and keepers().
    state_ = makeWindowState(WindowSeed{*document.value().windowPlacement(), document.filePath(), context_.session,
                                        context_.preferences});
    // Brings the toolbar to the seeded step before toolbarStepChanged is connected, so this
    // alignment starts no pass during construction.
    selection_->cancel(state_.workStep);
    state_.toolbarStep = selection_->toolbarStep();
    // First baseline for the comparison. watch() reads work_, so it can run only once the helpers
    // above exist.
    watched_ = watch();

    connect(selection_.get(), &WorkspaceSelection::toolbarStepChanged, this,
            [this](WorkStep step) { update([step](WindowState& s) { s.toolbarStep = step; }); });
    connect(&document, &ProjectDocument::valueChanged, this, &ProjectWindowController::documentChanged);
    connect(&context_.preferences, &Preferences::changed, this, [this](const QString& key) {
        if (WindowPreferences::isWindowKey(key))
            update([this](WindowState& s) { s.preferences = WindowPreferences::read(context_.preferences); });
        else if (key == Motion::reduceMotionKey)
            update([this](WindowState& s) { s.reduceMotion = Motion::reducesMotion(context_.preferences); });
    });
    // The local model's readiness is part of what the window schedules: the end of a download, or a
    // removal, is a change like any other.
    connect(&QwenModelStore::shared(), &QwenModelStore::changed, this, &ProjectWindowController::runPass);
    if (context_.account) {
        // The signed-in account gives the window its cloud client.
        cloud_.accountClient = [account = QPointer<ZervikonAccount>(context_.account)] {
            // The QPointer turns null when the account is destroyed, so a later call yields no
            // client instead of using a dead object.
            return account ? account->cloudClient() : nullptr;
        };
        signedIn_ = context_.account->isSignedIn();
        connect(context_.account, &ZervikonAccount::changed, this,
                [this] { setSignedIn(context_.account->isSignedIn()); });
    }
}

ProjectWindowController::~ProjectWindowController()
{
    // Closing comes first, while the helpers it stops still exist. It returns at once if the
    // window was closed before.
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

// Empty means the step is open; a value means something still blocks it. watch() and applyStep()
// rely on that reading.
std::optional<WindowLookups::WorkspaceGoal> ProjectWindowController::goal(WorkStep step) const
{
    return WindowLookups::blockedGoal(readiness(), step);
}

ProgressCounts ProjectWindowController::counts() const
{
    // A blocked step counts as 0 of 0, which completion() does not take as complete.
    if (isBlocked())
        return {};
    return derived_.workspaceCounts(linking(), context_.document.revision(), state_, state_.workStep);
}

ProgressCounts ProjectWindowController::pendingCounts(WorkStep step) const
{
    const StepReadiness r = readiness();
    // Unlike counts(), this also answers for a step that is not on screen. Assignment is reachable
    // at all times, while each later step needs its readiness flag or gets empty counts.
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
    // The total must be above 0, so an empty project is not complete: 12 of 12 is complete, 11 of
    // 12 and 0 of 0 are not.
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
    in.recognitionRunning = work_->recognition().progress().has_value();
    in.feedbackRunning = work_->feedback().isRunning();
    const QwenModelStore::State::Kind model = QwenModelStore::shared().state().kind;
    in.modelUnavailable = model == QwenModelStore::State::Kind::unavailable;
    in.modelReady = model == QwenModelStore::State::Kind::installed;
    // The page, target and student lists are passed as functions, so they are built only if
    // choose() asks for them. They capture locals by reference, so they must not be kept beyond
    // this call.
    in.recognitionPages = [&](ScanRecognitionScope scope) {
        return LocalWorkInputs::automaticRecognitionPages(linking(), state_, scope);
    };
    in.referenceTargets = [&] { return LocalWorkInputs::referenceRecognitionTargets(p, state_, true); };
    in.feedbackStudents = [&] { return AutomaticWork::feedbackCandidates(p, state_); };
    return AutomaticWork::choose(state_, readiness(), in);
}

bool ProjectWindowController::canUseToolbar(WorkStep step) const
{
    // While a step change is pending the toolbar is ahead of the workspace. With linking still
    // mounted and marking chosen, this is false for both, so neither step's tools act on the wrong
    // workspace.
    return step == state_.workStep && step == state_.toolbarStep;
}

std::optional<WorkspaceCompletionEvent> ProjectWindowController::shownCompletion() const
{
    // The banner belongs to the step it was earned in, and it stays hidden while the toolbar
    // already points to another step.
    if (state_.completionEffect && state_.completionEffect->step == state_.workStep &&
        state_.workStep == state_.toolbarStep)
        return state_.completionEffect;
    return std::nullopt;
}

bool ProjectWindowController::showsComparisonPane() const
{
    switch (state_.workStep) {
    case WorkStep::marking: return state_.markingPDFSplit;
    // In linking, an open assignment reference takes precedence over the split. Marking does not
    // look at that reference at all.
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
    // Tested before the split and the final fallback, because an open reference is shown instead
    // of the scan: the result then holds just that one pane.
    if (usesLinkingWorkspace(state_.workStep) && state_.assignmentReference)
        return {*state_.assignmentReference == InputKind::solution ? P::solution : P::exercise};
    if (showsComparisonPane()) {
        switch (state_.referenceTab) {
        case ReferenceTab::solution: return {P::scan, P::solution};
        case ReferenceTab::exercise: return {P::scan, P::exercise};
        case ReferenceTab::both: return {P::scan, P::solution, P::exercise};
        }
    }
    // Reached by assignment without a reference, and by linking and marking without their split.
    return {P::scan};
}

InfoPanelSnapshot ProjectWindowController::infoPanelSnapshot() const
{
    return InfoPanelSnapshot::of(linking(), WindowLookups::infoSnapshot(linking(), state_, storedViews()));
}

const Student* ProjectWindowController::currentStudent() const { return WindowLookups::student(project(), state_); }

// Collects the values whose change has consequences. State that is not captured here can still
// change through update() and reach the views, but it causes no reaction of its own.
WindowWatch ProjectWindowController::watch() const
{
    const Project& p = project();
    const StepReadiness r = readiness();
    WindowWatch w;
    w.position = WorkspacePosition::capture(state_);
    w.layout = WorkspacePosition::layout(state_);
    w.projectURL = state_.projectURL;
    w.autoInvert = state_.preferences.autoInvertPDFInDarkMode;
    // True only while the ungraded filter is on and nothing is left to grade. With the filter on,
    // 30 of 30 assessed gives true and 29 of 30 gives false; a count of 0 also passes as fully
    // assessed.
    w.allAssessed = r.assessedQuestionCount < r.assessmentCount ? false : state_.gradingOnlyUngraded;
    w.darkAppearance = state_.darkAppearance;
    w.recognitionActivity = WindowLookups::recognitionActivity(work_->recognitionRun());
    w.inspectingSpreadsheet = state_.inspectingSpreadsheet;
    // Names and numbers matter only for retrying automatic recognition, so they stay empty when it
    // is off. Switching the preference therefore changes these values as well, if the project has
    // students or questions.
    if (state_.preferences.automaticallyStartsLocalRecognition) {
        for (const Student& s : p.students)
            w.studentNames.insert(s.name);
        for (const Question& q : p.questions)
            w.questionNumbers.insert(q.number);
    }
    w.automaticWork = automaticLocalWork();
    w.analysisSelection = {state_.analysisStudentID, state_.analysisQuestionNumber};
    // The ids keep the project's order, so this list also differs when scans are only reordered.
    for (const ScanFile& scan : p.scans)
        w.scanFiles.append(scan.id);
    w.notBlocked = !WindowLookups::blockedGoal(r, state_.workStep);
    // The snapshot is built only for an open panel on an unblocked step. Otherwise it stays empty,
    // and react() checks for that before it refreshes the panel.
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
    // The change is applied at once, even from inside a reaction; only the pass is put off then.
    // An empty function is allowed and just runs a pass.
    if (change)
        change(state_);
    runPass();
}

void ProjectWindowController::write(const Project& changed, const QString& actionName)
{
    // Starts from a copy of the whole document value and replaces only the project, so the other
    // parts, such as the window placement, are written back as they were.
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
    // A reaction or sheet that calls update() lands here. The running loop takes one more round
    // instead of nesting a second pass within the first.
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
        // Before the window is shown the differences are dropped, yet the baseline still moves on.
        // windowShown() therefore takes a new one and makes the first reports itself.
        const QList<WindowReaction> changed = shown_ ? changedReactions(before, after) : QList<WindowReaction>();
        // Stored before the reactions run, so whatever they change shows up as a difference in the
        // next round.
        watched_ = after;
        // All reactions of a round get the same two snapshots, even when an earlier one has
        // already changed state_. A reaction that needs current values must read state_.
        for (WindowReaction r : changed) {
            lastReactions_.append(r);
            react(r, before, after);
        }
        // Sheets wait until a round finds no difference, so they are not presented from a state
        // that is still changing. If presenting them changes something, the loop starts over.
        if (!changed.isEmpty() || passAgain_)
            continue;
        sheets_->updatePresentation();
        if (!passAgain_)
            break;
    }
    // Cleared before the signals, so a slot that calls update() gets a full pass of its own. The
    // signals are sent even when no reaction ran.
    inPass_ = false;
    Q_EMIT stateChanged();
    Q_EMIT focusedValuesChanged();
}

void ProjectWindowController::react(WindowReaction reaction, const WindowWatch& before, const WindowWatch& after)
{
    using R = WindowReaction;
    switch (reaction) {
    case R::position:
        // Just after a step change the resume data still names the former step. Saving then would
        // store the old step's place under the new one, before stepChanged() has looked up what
        // was stored there.
        if (state_.workspaceResume.step == state_.workStep && after.notBlocked)
            remember(true);
        break;
    case R::layout:
    // Layout and file location are worth saving on a blocked step too; the position is included
    // only when the step is open.
    case R::projectURL: remember(after.notBlocked); break;
    case R::autoInvert:
    // An inversion chosen by hand lasts only until the preference or the appearance changes.
    case R::appearance: state_.darkPDFInversionOverride.reset(); break;
    case R::allAssessed:
        // Clearing the filter makes the watched value false in the next round. The test keeps that
        // second change from doing anything.
        if (after.allAssessed)
            state_.gradingOnlyUngraded = false;
        break;
    case R::recognitionActivity: work_->publishRecognition(); break;
    case R::spreadsheetActivity:
        context_.tasks.update(after.inspectingSpreadsheet
                                  ? std::optional(BackgroundTaskActivity{BackgroundTaskActivity::Kind::spreadsheet,
                                                                         std::nullopt, std::nullopt, false})
                                  : std::nullopt,
                              state_.spreadsheetActivityID, WindowLookups::footerReferenceName(state_));
        break;
    // New student names make an earlier attempt at the name scope out of date, so it may run
    // again. Question numbers do the same for their scope below.
    case R::studentNames: state_.automaticScanAttempts.remove(ScanRecognitionScope::names); break;
    case R::questionNumbers: state_.automaticScanAttempts.remove(ScanRecognitionScope::questions); break;
    case R::automaticWork: work_->startAutomaticWork(after.automaticWork); break;
    case R::analysisSelection:
        // A selection that was just restored keeps its restored page. Once another student or
        // question is chosen, that page no longer applies.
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
    // Runs when the banner is cleared as well as when it is set, so a pending timer is cancelled
    // in both cases.
    case R::completionEffect: scheduleCompletionClear(); break;
    case R::selection: selectionChanged(before.selection, after.selection); break;
    case R::referenceTab:
    // The visible pages belonged to the reference shown before and mean nothing in the new one.
    case R::assignmentReference: state_.referenceVisiblePages.clear(); break;
    case R::workStep: stepChanged(before.workStep, after.workStep); break;
    }
}

// Callers pass false while the step is blocked, when there is no position worth keeping. The
// keepers are made anew on each call, so a changed project URL takes effect at once.
void ProjectWindowController::remember(bool capturePosition)
{
    WorkspacePosition::remember(state_, capturePosition, keepers());
}

// --- Step, selection and blocked state -----------------------------------------------------------

void ProjectWindowController::stepChanged(WorkStep from, WorkStep to)
{
    menus_->dropActionMenu();
    const Project& p = project();
    const PDFViewMap views = storedViews();
    if (infoPanel_)
        infoPanel_->setWorkspaceStep(to);
    state_.completionEffect.reset();
    // The resume data already names this step, so its position is in place and must not be chosen
    // again.
    if (state_.workspaceResume.step == to)
        return;
    // Nothing is selected on a blocked step. blockedChanged() does that for assignment, linking
    // and marking once the step opens.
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
    // These markers describe an earlier restore. Left in place, they could make selectionChanged()
    // take a new selection for the restored one and skip its work.
    state_.restoredWorkspaceSelection.reset();
    state_.restoredScanPage.reset();
    state_.restoredReferencePages.clear();

    const bool sharesLayout = state_.linkingPDFSplit && state_.markingPDFSplit && !state_.assignmentReference &&
                              ((from == WorkStep::linking && to == WorkStep::marking) ||
                               (from == WorkStep::marking && to == WorkStep::linking));
    const QList<PageRef> gradingPages = WindowLookups::gradingPages(linking(), state_);
    // applyStep() has set both pages to the same one in this case, so there is nothing left to
    // choose. The first test keeps two empty pages from counting as equal.
    if (sharesLayout && state_.scanPage && state_.scanPage == state_.gradingScanPage &&
        gradingPages.contains(*state_.scanPage)) {
        remember(true);
        return;
    }
    switch (to) {
    // Analysis has a student and question selection of its own, so none is made here.
    case WorkStep::analysis: break;
    case WorkStep::discussion: {
        const QList<Question> visible =
            DiscussionQuestionOrder::visible(p.questions, state_.discussionSearch, state_.discussionSort);
        // The current question stays if the search still shows it; otherwise the first one in the
        // sorted list is taken. With 3, 1, 2 visible, question 2 is kept and question 5 becomes 3.
        // An empty result clears the selection.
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
        // Marking needs a student who takes part in grading. If none is left, the selection is
        // cleared.
        if (!student || !student->participatesInGrading()) {
            const QList<Student> students = WindowLookups::gradingWorkflowStudents(p, state_);
            state_.studentID = students.isEmpty() ? std::nullopt : std::optional(students.first().id);
        }
        // Read again because the student may just have changed; the list made above would then
        // belong to the former one.
        const QList<PageRef> pages = WindowLookups::gradingPages(linking(), state_);
        // Coming from assignment or linking picks a page anew. Coming from analysis or discussion
        // keeps the page if the student still has it.
        if (usesLinkingWorkspace(from) || !state_.gradingScanPage || !pages.contains(*state_.gradingScanPage))
            state_.gradingScanPage = WindowLookups::preferredPage(linking(), state_, views, pages);
        break;
    }
    case WorkStep::assignment:
    case WorkStep::linking: {
        if (!state_.studentID && !p.students.isEmpty())
            state_.studentID = p.students.first().id;
        // The page, the selection and the range anchor move together, so a later range selection
        // starts from the page shown.
        const auto select = [&](const PageRef& page) {
            state_.scanPage = page;
            state_.selectedScanPages = {page};
            state_.scanRangeAnchor = page;
        };
        bool carried = false;
        // The page seen in marking is carried over, the visible one first, unless two or more
        // pages are selected: such a selection is kept.
        if (from == WorkStep::marking && state_.selectedScanPages.size() < 2) {
            if (const auto page = state_.visibleScanPage ? state_.visibleScanPage : state_.gradingScanPage) {
                select(*page);
                carried = true;
            }
        }
        // The project's first page is the last resort, used only when no page was carried and the
        // selection or the current page is missing.
        if (!carried && (state_.selectedScanPages.isEmpty() || !state_.scanPage)) {
            const QList<PageRef> all = p.allPages();
            if (!all.isEmpty())
                select(all.first());
        }
        if (to == WorkStep::linking) {
            // Linking follows the scan page to the student who owns it. A page without an owner
            // leaves the student as is.
            if (const Student* owner = WindowLookups::owner(p, state_.scanPage))
                state_.studentID = owner->id;
            WorkspacePosition::restoreReferencePage(state_, p, std::nullopt);
        }
        break;
    }
    }
    WorkspacePosition::resetScanNavigation(state_);
    state_.referenceVisiblePages.clear();
    // Saved last, so the stored position holds the choices made above.
    remember(true);
}

void ProjectWindowController::selectionChanged(const WorkspacePositionSelection& from,
                                               const WorkspacePositionSelection& to)
{
    // This selection came from a restore, which also set its pages; choosing them again would lose
    // the restored place.
    if (state_.restoredWorkspaceSelection == to)
        return;
    state_.restoredWorkspaceSelection.reset();
    state_.restoredScanPage.reset();
    state_.restoredReferencePages.clear();
    const Project& p = project();
    if (state_.workStep == WorkStep::marking) {
        // Another student or question means another scan page, and preferredPage() reads the new
        // selection from state_.
        state_.gradingScanPage =
            WindowLookups::preferredPage(linking(), state_, storedViews(), WindowLookups::gradingPages(linking(), state_));
        WorkspacePosition::resetScanNavigation(state_);
    }
    // When only the student changed, the reference page still fits the question and stays where it
    // is.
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
        menus_->dropActionMenu();
        // The requests go now, so updatePresentation() no longer finds them when the pass has
        // settled.
        state_.sheetRequests.remove(WindowSheet::cloudSelection);
        state_.sheetRequests.remove(WindowSheet::cloudAssessmentRun);
        state_.sheetRequests.remove(WindowSheet::overprintOptions);
        sheets_->clearOverprint();
        return;
    }
    // A restored position is already in place for this step, so opening it must not replace the
    // selection.
    if (state_.workspaceResume.step == state_.workStep && state_.restoredWorkspaceSelection)
        return;
    const Project& p = project();
    const PDFViewMap views = storedViews();
    switch (state_.workStep) {
    case WorkStep::assignment:
    case WorkStep::linking: WorkspacePosition::restoreSelection(state_, p, views); break;
    case WorkStep::marking:
        WorkspacePosition::restoreSelection(state_, p, views);
        // Needs the selection restored just above, since the grading pages depend on it.
        state_.gradingScanPage = WindowLookups::preferredPage(linking(), state_, views, WindowLookups::gradingPages(linking(), state_));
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
    // Only a step that becomes complete while it is open earns a sound and a banner. Going from
    // marking 29 of 30 to 30 of 30 does; switching to a step that is already at 30 of 30 does not.
    // Undoing work takes the banner away.
    if (from.step != to.step || from.tracksComments != to.tracksComments || !to.isComplete) {
        state_.completionEffect.reset();
        return;
    }
    if (from.isComplete)
        return;
    if (soundsEnabled())
        context_.sounds.play(gradingSoundName(GradingSoundCue::progressComplete));
    // Without separate comment progress, finishing analysis plays the sound but shows no banner.
    if (to.step == WorkStep::analysis && !to.tracksComments)
        return;
    // The next round of the pass sees the new event and starts the timer that clears it.
    state_.completionEffect = WorkspaceCompletionEvent{to.step, QDateTime::currentDateTime()};
}

void ProjectWindowController::scheduleCompletionClear()
{
    // Cancelled first, so that the timer of an earlier banner cannot cut a newer one short.
    completionClear_.cancel();
    if (!state_.completionEffect)
        return;
    // Capturing this is fine because windowClosing(), which the destructor also calls, cancels the
    // timer.
    completionClear_ = context_.clock.after(completionBannerDuration, [this] {
        update([](WindowState& s) { s.completionEffect.reset(); });
    });
}

// --- Lifecycle -----------------------------------------------------------------------------------

void ProjectWindowController::windowShown()
{
    if (shown_ || closed_)
        return;
    // Set before the pass below, which would otherwise drop its differences.
    shown_ = true;
    // The baseline is taken before the restore, so runPass() sees what the restore changed and
    // reacts to it.
    watched_ = watch();
    WorkspacePosition::restoreWorkspace(state_, project(), storedViews(), keepers());
    if (infoPanel_)
        infoPanel_->setWorkspaceStep(state_.workStep);
    // Reported once on appearing, and after every change.
    work_->publishRecognition();
    // The same snapshot serves as before and after, since this reaction reads only the latter.
    react(WindowReaction::spreadsheetActivity, watched_, watched_);
    work_->startAutomaticWork(watched_.automaticWork);
    scheduleCompletionClear();
    runPass();
}

void ProjectWindowController::windowClosing()
{
    if (closed_)
        return;
    // The position is saved while the state is still whole, then flushed by the session if there
    // is one.
    if (shown_)
        remember(!isBlocked());
    if (session_)
        session_->flushWorkspacePositions();
    selection_->cancel(state_.workStep);
    state_.toolbarStep = state_.workStep;
    transition_->cancel(false);
    state_.queuedQwenRecognition.reset();
    // From here on passes return at once, so whatever the stopped work, the panel or the sheets
    // report back cannot start new reactions.
    closed_ = true;
    completionClear_.cancel();
    work_->recognition().abandon();
    work_->feedback().stop();
    context_.tasks.remove(state_.recognitionActivityID);
    context_.tasks.remove(state_.spreadsheetActivityID);
    if (infoPanel_)
        infoPanel_->close();
    sheets_->dismissPresented();
}

void ProjectWindowController::setProjectURL(std::optional<QString> url)
{
    if (url == state_.projectURL)
        return;
    update([&](WindowState& s) { s.projectURL = std::move(url); });
}

void ProjectWindowController::setSignedIn(bool signedIn)
{
    // Only going from signed in to signed out drops the cloud requests. Other account changes,
    // such as signing in, just update the flag.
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
    // Must be read before update(): the pass inside it runs stepChanged(), which may store a
    // position for this very step.
    const bool hasStored = state_.workspaceResume.positions.contains(rawValueString(step));
    update([&](WindowState& s) {
        // Between link and grade in the same split layout the scan page in view stays.
        const bool sharesLayout = s.linkingPDFSplit && s.markingPDFSplit && !s.assignmentReference &&
                                  ((s.workStep == WorkStep::linking && step == WorkStep::marking) ||
                                   (s.workStep == WorkStep::marking && step == WorkStep::linking));
        if (!hasStored && sharesLayout) {
            const auto target = WindowLookups::scanTargetPage(linking(), s, storedViews());
            // The page is carried only if it is among the grading pages. Otherwise stepChanged()
            // chooses one.
            if (target && WindowLookups::gradingPages(linking(), s).contains(*target)) {
                // The page in view can differ from the target page. The selection follows what is
                // seen, while both workspaces move to the target.
                const PageRef shown = s.visibleScanPage.value_or(*target);
                s.scanPage = *target;
                s.gradingScanPage = *target;
                s.selectedScanPages = {shown};
                s.scanRangeAnchor = shown;
            }
        }
        s.workStep = step;
    });
    // A reaction in the pass may have closed the window, and a blocked step has no position to
    // restore.
    if (closed_ || goal(step))
        return;
    const auto stored = state_.workspaceResume.positions.constFind(rawValueString(step));
    if (stored == state_.workspaceResume.positions.cend())
        return;
    // Copied, because remember(true) below can change the map this iterator points into.
    const ProjectWorkspaceResume::Position position = *stored;
    update([&](WindowState& s) {
        WorkspacePosition::restorePosition(s, project(), storedViews(), position);
        remember(true);
    });
}

void ProjectWindowController::selectWorkStep(WorkStep step)
{
    // Compared with the toolbar, not the mounted step, so a click back to the mounted step during
    // a pending change still gets through to the branch that cancels it.
    if (closed_ || selection_->toolbarStep() == step)
        return;
    // Open edits are committed before the position is saved and the step is left.
    if (commitEditing_)
        commitEditing_();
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
    // The toolbar moves first and applyStep() follows when the selection calls back. Until then
    // toolbarStep and workStep differ, which canUseToolbar() and shownCompletion() take into
    // account.
    selection_->afterToolbarEvent(step, state_.reduceMotion, [this](WorkStep chosen) { applyStep(chosen); });
}

void ProjectWindowController::selectWorkStepNow(WorkStep step)
{
    // Both must match to skip. If only the toolbar has moved, the pending change still has to be
    // replaced.
    if (closed_ || (state_.workStep == step && selection_->toolbarStep() == step))
        return;
    if (commitEditing_)
        commitEditing_();
    update([&](WindowState& s) {
        if (!isBlocked())
            remember(true);
        s.queuedQwenRecognition.reset();
    });
    // Drops a pending toolbar change first, so its callback cannot switch the step again later.
    selection_->cancel(step);
    applyStep(step);
}

// --- Cloud ---------------------------------------------------------------------------------------

std::optional<QString> ProjectWindowController::cloudLinkingUnavailableReason() const
{
    return CloudEntry::linkingUnavailableReason(project(), cloud_, work_->recognition().isRunning());
}

void ProjectWindowController::previewCloudRecognition()
{
    // An empty reason means linking in the cloud is available; a given one stops the request here.
    if (closed_ || state_.workStep != WorkStep::linking || cloudLinkingUnavailableReason())
        return;
    sheets_->presentSheet(WindowSheet::cloudSelection, QStringLiteral("linking"));
}

void ProjectWindowController::openCloudBatch(CloudAssessmentRun::Mode mode)
{
    if (closed_ || !cloudClient())
        return;
    sheets_->presentSheet(WindowSheet::cloudSelection, CloudAssessmentRun::rawValue(mode));
}

void ProjectWindowController::startIndividualCloudAssessment(CloudAssessmentRun::Mode mode)
{
    if (closed_ || !cloudClient())
        return;
    const Project& p = project();
    const Student* student = WindowLookups::student(p, state_);
    if (!student)
        return;
    CloudAssessmentRun::Target target;
    // Linking sends all pages of the student and needs no question. The other modes assess one
    // question, so nothing starts without a selected one.
    if (mode == CloudAssessmentRun::Mode::linking) {
        target.value = CloudAssessmentRun::LinkingTarget{student->name,
                                                         QSet<PageRef>(student->pages.cbegin(), student->pages.cend())};
    } else {
        const Question* question = WindowLookups::question(p, state_);
        if (!question)
            return;
        target.value = CloudAssessmentRun::GradingTarget{student->id, student->name, *question,
                                                         mode == CloudAssessmentRun::Mode::secondCorrector};
    }
    sheets_->presentCloudRun(CloudAssessmentRun(p, mode, {target}, WindowLookups::activeGradingMethod(p, state_)));
}

} // namespace zv
