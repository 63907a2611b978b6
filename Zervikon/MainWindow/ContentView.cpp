/*
 * Builds the project window's content and keeps it in line with the window state. The constructor
 * creates the presenter, the controller, the actions and the layout in order of dependence, then
 * connects the controller's stateChanged signal to refresh. From there control runs in a circle: a
 * key, a divider or a dialog changes the state through the controller, and refresh mounts the
 * fitting workspace and brings sidebar, progress bar, banner and toolbar up to date. Callbacks
 * that write state compare values first, so the circle comes to rest. The destructor takes the
 * parts down in a fixed order, with the controller last.
 */
#include "Zervikon/MainWindow/ContentView.h"

#include "Platform/Preferences/Preferences.h"
#include "Platform/Sound/SoundSink.h"
#include "Zervikon/AnalysisStep/AnalysisPrinting.h"
#include "Zervikon/AssignStep/AssignScanSets.h"
#include "Zervikon/AssignStep/AssignStepPane.h"
#include "Zervikon/Canvas/ScanPaperView.h"
#include "Zervikon/Chrome/AnimationClock.h"
#include "Zervikon/Chrome/MarkingCompletionCard.h"
#include "Zervikon/Chrome/MarkingCompletionEffect.h"
#include "Zervikon/Chrome/MarkingProgressBar.h"
#include "Zervikon/Chrome/SplitDividerReset.h"
#include "Zervikon/Chrome/WorkspaceThemeScope.h"
#include "Zervikon/Chrome/WorkspaceBlockedView.h"
#include "Zervikon/Chrome/WorkspaceReadiness.h"
#include "Zervikon/Chrome/WorkspaceSidebarSplit.h"
#include "Zervikon/Chrome/WorkspaceTabFade.h"
#include "Zervikon/Chrome/WorkspaceTheme.h"
#include "Zervikon/Chrome/WorkspaceToolbarView.h"
#include "Zervikon/GradingStep/GradingStepPane.h"
#include "Zervikon/Grading/SidebarSearch.h"
#include "Zervikon/LinkStep/LinkStepLists.h"
#include "Zervikon/LinkStep/LinkStepPane.h"
#include "Zervikon/Linking/ProjectLinking.h"
#include "Zervikon/Lists/ProjectListEntry.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "Zervikon/MainWindow/CloudSheetMounts.h"
#include "Zervikon/MainWindow/ContentViewModel.h"
#include "Zervikon/MainWindow/DiscussionStepMount.h"
#include "Zervikon/MainWindow/ProjectInfoPanel.h"
#include "Zervikon/MainWindow/SpreadsheetEntry.h"
#include "Zervikon/MainWindow/StepPanes.h"
#include "Zervikon/MainWindow/WindowActionMenus.h"
#include "Zervikon/MainWindow/WindowBackgroundWork.h"
#include "Zervikon/MainWindow/WindowKeys.h"
#include "Zervikon/MainWindow/WindowResets.h"
#include "Zervikon/MainWindow/WindowSheets.h"
#include "Zervikon/MainWindow/WorkflowStepActions.h"
#include "Zervikon/Model/ZervikonPreferences.h"
#include "Zervikon/ProjectWindow/StepEntryPoints.h"
#include "Zervikon/ProjectWindow/WorkspacePosition.h"
#include "Zervikon/Session/BackgroundTaskLaunchAnimation.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "Zervikon/Workflow/WidgetWorkflowPresenter.h"
#include "Zervikon/Workflow/WorkflowActions.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace zv {

namespace {

// The switch has no default, so a compiler that checks enum switches can point out a goal added
// later. The final return only serves a value outside the enum.
BlockedGoal blockedGoalOf(WindowLookups::WorkspaceGoal goal)
{
    switch (goal) {
    case WindowLookups::WorkspaceGoal::linking: return BlockedGoal::linking;
    case WindowLookups::WorkspaceGoal::grading: return BlockedGoal::grading;
    case WindowLookups::WorkspaceGoal::analysis: return BlockedGoal::analysis;
    case WindowLookups::WorkspaceGoal::discussion: return BlockedGoal::discussion;
    }
    return BlockedGoal::linking;
}

// The names match except for marking, whose completion kind is called grading; that is also the
// fallback for a value outside the enum.
MarkingCompletionEffect::Kind completionKind(WorkStep step)
{
    switch (step) {
    case WorkStep::assignment: return MarkingCompletionEffect::Kind::assignment;
    case WorkStep::linking: return MarkingCompletionEffect::Kind::linking;
    case WorkStep::marking: return MarkingCompletionEffect::Kind::grading;
    case WorkStep::analysis: return MarkingCompletionEffect::Kind::analysis;
    case WorkStep::discussion: return MarkingCompletionEffect::Kind::discussion;
    }
    return MarkingCompletionEffect::Kind::grading;
}

QFrame* contentDivider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    // The fixed height keeps the layout from stretching the line, and the Mid role below lets its
    // colour follow the palette.
    line->setFixedHeight(1);
    line->setForegroundRole(QPalette::Mid);
    return line;
}


// The rows the step's sidebar shows, built by the lists' own functions: the arrows walk them.
WorkflowStepActions::Lists sidebarLists()
{
    WorkflowStepActions::Lists lists;
    lists.assignmentPages = [](const LinkingValues& linking, const WindowState& s, bool issuesOnly) {
        const QList<AssignmentScanSet> sets = AssignScanSets::scanSets(linking, s.assignmentStudentSort);
        WorkflowStepActions::Lists::AssignmentPages pages;
        for (const AssignmentScanSet& set : sets)
            pages.all += set.pages;
        const SidebarSearch search(s.assignmentSearch);
        // The visible pages are filled in only when a search text or the issues filter is active;
        // otherwise the field is left as it was created. The full list in pages.all is built in
        // both cases.
        if (!search.isEmpty() || issuesOnly) {
            QList<PageRef> visible;
            for (const AssignmentScanVisibility::Set& set :
                 AssignScanSets::visibility(linking.project(), sets, search, issuesOnly).sets)
                for (const AssignmentScanVisibility::Page& page : set.pages)
                    visible.append(page.ref);
            pages.visible = std::move(visible);
        }
        return pages;
    };
    lists.linkRows = [](const LinkingValues& linking, const WindowState& s, bool issuesOnly) {
        const Project& p = linking.project();
        const SidebarSearch search(s.assignmentSearch);
        WorkflowStepActions::Lists::LinkRows rows;
        for (const Student& student : LinkStepLists::students(p, s))
            rows.students.append(student.id);
        for (const ReferenceQuestionGroup& group : LinkStepLists::referenceGroups(p, s, search, issuesOnly))
            for (const AssignmentQuestionEntry& entry : group.rows)
                if (const auto* row = std::get_if<ReferenceQuestionRow>(&entry.row))
                    rows.referenceRows.append(*row);
        // The same search and issues filter apply as for the reference rows, so both lists follow
        // what the sidebar is asked to show.
        for (const AssignmentQuestionSection& section :
             LinkStepLists::sections(linking, s, search, issuesOnly, WindowLookups::orderedScanPages(linking)))
            for (const AssignmentQuestionEntry& entry : section.rows)
                if (const auto* row = std::get_if<StudentQuestionRow>(&entry.row))
                    rows.studentRows.append(*row);
        return rows;
    };
    return lists;
}

} // namespace

// The order matters: the controller needs the presenter, the step actions need the workflow
// actions, and refresh needs the layout and the pane factories. Moving a step up can make it use a
// member that is still null.
ContentView::ContentView(const ProjectWindowContext& context, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("workspace"));
    // The one animation clock of the window's effects.
    clock_ = new AnimationClock(this, context.clock);
    presenter_ = std::make_unique<WidgetWindowPresenter>(qobject_cast<QWidget*>(projectWindow()), context.alerts);
    controller_ = new ProjectWindowController(context, *presenter_, this);
    controller_->setWindowObject(projectWindow());
    {
        // The animation can be asked for late, so the view is guarded. Tasks and scheduler belong
        // to the context and are held by plain address, so they must outlive the controller's
        // background work.
        QPointer<ContentView> self(this);
        BackgroundTasks* tasks = &context.tasks;
        Scheduler* clock = &context.clock;
        controller_->work().setLaunchAnimation([self, tasks, clock] {
            if (self)
                BackgroundTaskLaunchAnimation::animate(qobject_cast<QWidget*>(self->projectWindow()), tasks, clock);
        });
    }
    infoPanel_ = new ProjectInfoPanel(this);
    controller_->setInfoPanel(infoPanel_);
    controller_->setDarkAppearance(isDarkAppearance(palette()));
    stepPanes_ = std::make_unique<StepPaneMounts>(context, *controller_);

    WidgetWorkflowPresenter::Hooks hooks;
    Preferences& preferences = context.preferences;
    SoundSink& sounds = context.sounds;
    // The preference is read at each cue, so switching sounds on or off takes effect at once; an
    // unset preference falls back to the default. Step panes and cloud sheets receive this same
    // function and follow the same setting.
    hooks.playSound = [&preferences, &sounds](GradingSoundCue cue) {
        if (preferences.boolValue(ZervikonPreferences::gradingSoundsKey).value_or(ZervikonPreferences::defaultGradingSounds))
            sounds.play(gradingSoundName(cue));
    };
    stepPanes_->setPlaySound(hooks.playSound);
    CloudSheetMounts::install(*presenter_, *controller_, context.alerts, hooks.playSound);
    // The spreadsheet entry is created further down, so the hook looks the member up when it is
    // called and does nothing while it is null.
    hooks.inspectSpreadsheet = [this](const QString& path) {
        if (spreadsheetEntry_)
            spreadsheetEntry_->inspect(path);
    };
    workflowPresenter_ = std::make_unique<WidgetWorkflowPresenter>(qobject_cast<QWidget*>(projectWindow()), hooks);
    WorkflowWindow hooksOfWindow;
    // These hooks capture the view without a guard and use the controller directly. That holds
    // because the destructor releases the actions, which own the hooks, before it deletes the
    // controller.
    hooksOfWindow.currentPage = [this] {
        return WindowLookups::currentPage(controller_->linking(), controller_->state(), controller_->storedViews());
    };
    hooksOfWindow.recognitionScope = [this] { return controller_->work().recognition().scope(); };
    hooksOfWindow.canImportProjectFile = [this](InputKind kind) {
        return WindowMenus::canImportProjectFile(controller_->menus().importConditions(), kind);
    };
    hooksOfWindow.closeImportMenu = [this] { controller_->menus().closeImportMenu(); };
    hooksOfWindow.restoreSelection = [this] {
        // Views and project are read before the update, so the change works on fixed copies while
        // the state is being altered.
        const PDFViewMap views = controller_->storedViews();
        const Project p = controller_->project();
        controller_->update([&](WindowState& s) { WorkspacePosition::restoreSelection(s, p, views); });
    };
    // The A4 print and export follow the print range of the analysis sidebar.
    hooksOfWindow.selectedA4ExportPages = [this] {
        return AnalysisPrinting::selectedA4ExportPages(controller_->project(), controller_->state());
    };
    hooksOfWindow.stateChanged = [this] { controller_->update({}); };
    actions_ = std::make_unique<WorkflowActions>(context.document, controller_->stateRecord(), *workflowPresenter_,
                                                 context.tasks, hooksOfWindow);
    spreadsheetEntry_ = new SpreadsheetEntry(*controller_, *presenter_, this);
    QPointer<ContentView> view(this);
    presenter_->setSheetFactory(WindowSheet::overprintOptions, [view](const WindowPresentation&, QWidget* parent) {
        return view ? view->overprintSheet(parent) : nullptr;
    });
    // The export starts after the options sheet has gone, with the offsets of that moment.
    controller_->sheets().setOverprintExport([view](OverprintScope scope, const OverprintCalibration& calibration) {
        // Queued with the view as context, the call runs in a later turn of the event loop, and Qt
        // drops it if the view is destroyed before then.
        QMetaObject::invokeMethod(view, [view, scope, calibration] {
            if (view)
                view->actions_->exportOverprint(scope, calibration);
        }, Qt::QueuedConnection);
    });
    // The step actions are built on the workflow actions and their presenter, so both must exist
    // by now; the pane keys are set on them directly after.
    stepActions_ = std::make_unique<WorkflowStepActions>(*controller_, *actions_, *workflowPresenter_, sidebarLists());
    installPaneKeys();
    stepPanes_->setActions(actions_.get());
    controller_->keys().setStepActions(stepActions_.get());

    buildLayout(context);

    installManualEntrySheet();
    controller_->setCommitEditing([this] { commitOpenEdits(); });
    connect(&context.document, &ProjectDocument::editingCommitRequested, this, &ContentView::commitOpenEdits);
    // Connected only after buildLayout, because refresh writes to the split, the progress bar and
    // the banner without testing them for null.
    connect(controller_, &ProjectWindowController::stateChanged, this, &ContentView::refresh);
    connect(controller_, &ProjectWindowController::focusedValuesChanged, this, &ContentView::focusedValuesChanged);
    // The factories must be in place before the first refresh, since mount asks stepPanes_ for the
    // pane of the current step.
    stepPanes_->setFactories(stepPaneFactories());
    refresh();
}

// The keys of the link, grading and assign steps act on the mounted pane.
void ContentView::installPaneKeys()
{
    // Wraps a pane method as a key action. The pane is looked up at each key press because mount
    // replaces it on a step change; a stored pointer would go stale. With another step mounted the
    // cast gives null and the action returns false.
    const auto onLinkPane = [this](bool (LinkStepPane::*action)()) {
        return [this, action] {
            auto* pane = dynamic_cast<LinkStepPane*>(workspace());
            return pane && (pane->*action)();
        };
    };
    stepActions_->setLinkPaneKeys({onLinkPane(&LinkStepPane::acceptProposal),
                                   onLinkPane(&LinkStepPane::removeCurrentQuestionLink),
                                   onLinkPane(&LinkStepPane::markCurrentQuestionMissing)});
    // Works as for the link pane, but the method sits on the pane's actions object and takes a
    // flag, so one key action covers both accepting and declining.
    const auto onGradingPane = [this](bool (GradingStepActions::*action)(bool)) {
        return [this, action](bool accept) {
            auto* pane = dynamic_cast<GradingStepPane*>(workspace());
            return pane && (pane->actions().*action)(accept);
        };
    };
    stepActions_->setGradingPaneKeys({onGradingPane(&GradingStepActions::resolveAutomaticProposal),
                                      onGradingPane(&GradingStepActions::resolveSecondCorrection)});
    const auto onAssignPane = [this](bool (AssignStepActions::*action)()) {
        return [this, action] {
            // The assign pane is not the workspace itself but lies inside a widget that also holds
            // the scan canvas, so it is searched among the children; a cast of the workspace would
            // not find it.
            QWidget* shown = workspace();
            auto* pane = shown ? shown->findChild<AssignStepPane*>() : nullptr;
            return pane && (pane->actions().*action)();
        };
    };
    stepActions_->setAssignPaneKeys({onAssignPane(&AssignStepActions::acceptNameProposal),
                                     onAssignPane(&AssignStepActions::removeActiveAssignmentLink)});
}

// The divider, the body beside the sidebar under the step fade, and the progress track.
void ContentView::buildLayout(const ProjectWindowContext& context)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(contentDivider(this));
    body_ = new QStackedWidget(this);
    body_->setObjectName(QStringLiteral("workspace-body"));
    sidebar_ = new QWidget(this);
    sidebar_->setObjectName(QStringLiteral("workspace-sidebar"));
    auto* sidebarLayout = new QVBoxLayout(sidebar_);
    sidebarLayout->setContentsMargins(16, 16, 16, 16);
    sidebarTitle_ = new QLabel(sidebar_);
    sidebarTitle_->setTextFormat(Qt::PlainText);
    sidebarTitle_->setWordWrap(true);
    sidebarLayout->addWidget(sidebarTitle_);
    // This stretch must stay item 1 of the layout, directly after the title: mount fetches it by
    // that index to collapse or expand it. A widget inserted before it would shift the index.
    sidebarLayout->addStretch(1);
    split_ = new WorkspaceSidebarSplit(body_, sidebar_, this);
    split_->setObjectName(QStringLiteral("workspace-split"));
    split_->setPreferredWidth(controller_->state().sidebarWidth);
    connect(split_, &WorkspaceSidebarSplit::preferredWidthWritten, this, [this](std::optional<double> width) {
        // refresh sets the preferred width from the state. Comparing first keeps an unchanged
        // width from causing another update and another refresh; an empty width counts as
        // different from any number.
        if (controller_ && controller_->state().sidebarWidth != width)
            controller_->update([width](WindowState& s) { s.sidebarWidth = width; });
    });
    // The stretch factor of 1 gives the split all spare height, so the dividers and the progress
    // track keep their own.
    layout->addWidget(split_, 1);
    // The cover of a step change over sidebar and workspace.
    fade_ = new WorkspaceTabFade(split_, controller_->transition(), controller_->selection(), context.preferences, clock_);
    // A dragged divider between two panes keeps its fraction; a double-clicked one goes back to the
    // middle.
    dividerReset_ = new SplitDividerReset(this);
    layout->addWidget(contentDivider(this));

    auto* track = new QWidget(this);
    track->setObjectName(QStringLiteral("progress-track"));
    auto* trackLayout = new QHBoxLayout(track);
    trackLayout->setContentsMargins(14, 6, 14, 6);
    progressBar_ = new MarkingProgressBar(context.preferences, track, clock_);
    trackLayout->addWidget(progressBar_, 1);
    layout->addWidget(track);

    // The banner is in no layout, so it floats over the content. As the child created last it is
    // also stacked above its earlier siblings.
    banner_ = new MarkingCompletionCard(this, clock_);
}

// The list editor's sheet over the window's document.
void ContentView::installManualEntrySheet()
{
    QPointer<ContentView> self(this);
    presenter_->setSheetFactory(WindowSheet::manualAssessmentEntry, [self](const WindowPresentation&, QWidget* parent) -> QDialog* {
        // The kind of list comes from the state, so without an entry there is nothing to edit and
        // no sheet is built. This test also covers the dereference below.
        if (!self || !self->controller_ || !self->controller_->state().manualAssessmentEntry)
            return nullptr;
        ManualAssessmentEntrySheet::Options options;
        options.step = self->controller_->state().workStep;
        const ManualAssessmentEntryKind kind = *self->controller_->state().manualAssessmentEntry;
        ProjectListEntry::SaveHooks hooks;
        // Detected reference frames matter only when the question list is edited; for another kind
        // the hook stays empty.
        if (kind == ManualAssessmentEntryKind::questions)
            hooks.preparing = [self](const QList<ManualAssessmentDraftRow>& rows, Project& copy) {
                if (self && self->controller_)
                    StepEntryPoints::preserveDetectedReferenceFrames(rows, copy, self->controller_->state());
            };
        // The selected question and the analysis step's stay on their questions through a
        // renumbering; the rest of the selection is repaired after the write.
        hooks.write = [self](const Project& copy, const MarkingDocument& edited) {
            if (!self || !self->controller_)
                return;
            ProjectWindowController& c = *self->controller_;
            // Noted before the write, while the state still points at the questions by their old
            // place. After the write a number could already belong to another question.
            const StepEntryPoints::QuestionSelection noted = StepEntryPoints::noteQuestionSelection(c.state(), copy);
            c.document().write(edited);
            // Read after the write, so the repair below sees the project with its new numbering.
            const PDFViewMap views = c.storedViews();
            const Project p = c.project();
            c.update([&](WindowState& s) {
                // Following comes before the repair, which then starts from the questions' new
                // places. In the other order the repair would judge a selection that still uses
                // the old ones.
                StepEntryPoints::followQuestionSelection(s, noted, p);
                WorkspacePosition::restoreSelection(s, p, views);
            });
        };
        ManualAssessmentEntrySheet* sheet = ProjectListEntry::open(parent, self->controller_->document(), kind,
                                                                   std::move(options), std::move(hooks));
        // The editor takes itself away after a save or a cancel.
        QObject::connect(sheet, &QObject::destroyed, self, [self] {
            // If the entry has already been cleared from the state there is nothing left to close.
            // The guards also cover a sheet that is destroyed while the view itself goes away.
            if (self && self->controller_ && self->controller_->state().manualAssessmentEntry)
                self->controller_->sheets().closeSheet(WindowSheet::manualAssessmentEntry);
        });
        return sheet;
    });
}

// Child widgets left to the base class are deleted only after this class's members are gone. The
// parts that use the controller or the actions are therefore deleted here by hand, users before
// what they use.
ContentView::~ContentView()
{
    // The cover ends its transition, which the controller owns.
    delete fade_;
    fade_ = nullptr;
    delete overlay_;
    overlay_ = nullptr;
    delete spreadsheetEntry_;
    spreadsheetEntry_ = nullptr;
    // The panes (they hold the context and the actions), the actions, and then the controller: it
    // takes its presentations away through the presenter.
    delete mounted_.data();
    stepPanes_.reset();
    // The controller's key handling holds the step actions by plain pointer, so it is cleared
    // before they are freed.
    if (controller_)
        controller_->keys().setStepActions(nullptr);
    // The step actions refer to the workflow actions and go first; swapping these two resets would
    // leave them with a dangling reference for a moment.
    stepActions_.reset();
    actions_.reset();
    // The presenter is a member and is destroyed only after this body, so the controller can still
    // reach it here.
    delete controller_;
    controller_ = nullptr;
}

QObject* ContentView::projectWindow() const
{
    // Without a parent, window() returns the view itself, so the result is never null. It is
    // worked out at each call and follows the view if it is given another parent later.
    return parentWidget() ? static_cast<QObject*>(parentWidget()) : static_cast<QObject*>(window());
}

void ContentView::setProjectURL(std::optional<QString> url) { controller_->setProjectURL(std::move(url)); }

void ContentView::selectStep(WorkStep step) { controller_->selectWorkStepNow(step); }

// Returns false without changing anything when the editor may not open now. The checks run from
// the step's own rules through the import menu's conditions to dialogs already in the way.
bool ContentView::openAssessmentEditor(ManualAssessmentEntryKind kind)
{
    ProjectWindowController& c = *controller_;
    // The scope counts only while recognition is running; a scope left from a finished run must
    // not block the editor.
    const std::optional<ScanRecognitionScope> running =
        c.work().recognition().isRunning() ? c.work().recognition().scope() : std::nullopt;
    // A filled optional is a reason to refuse, so the true branch is the refusal, here and in the
    // next test.
    if (StepEntryPoints::assessmentEditorUnavailableReason(c.state(), kind, running))
        return false;
    if (WindowMenus::assessmentEditorUnavailableReason(c.menus().importConditions(), kind))
        return false;
    // Sheets come one at a time: another modal widget, a sheet on screen, one being presented or
    // one still queued all refuse the request.
    if (QApplication::activeModalWidget() || presenter_->shownSheet() || c.sheets().presented() ||
        !c.state().sheetRequests.isEmpty())
        return false;
    c.menus().closeImportMenu();
    // Only the state is set here. The factory from installManualEntrySheet reads the kind from it
    // when the sheet is built.
    c.update([kind](WindowState& s) { s.manualAssessmentEntry = kind; });
    return true;
}

QWidget* ContentView::workspace() const { return mounted_; }

std::optional<WorkflowResetAction> ContentView::workflowResetAction()
{
    return controller_->resets().workflowResetAction();
}

std::optional<GradingMethodActions> ContentView::gradingMethodActions()
{
    return controller_->keys().gradingMethodActions();
}

bool ContentView::handleMarkingKey(MarkingKey key) { return controller_->keys().handleMarkingKey(key); }

void ContentView::requestWorkflowReset() { controller_->resets().requestWorkflowReset(); }

void ContentView::resetWorkflow(WorkStep step) { controller_->resets().resetWorkflow(step); }

void ContentView::windowWillClose()
{
    // Open edits go first, because commitOpenEdits does nothing once the controller reports itself
    // closed and the text would be lost.
    commitOpenEdits();
    controller_->windowClosing();
}

void ContentView::commitOpenEdits()
{
    // The request can come from the document, the controller or the closing window, so it must
    // also be harmless when nothing is mounted.
    if (mounted_ && controller_ && !controller_->isClosed())
        ScanPaperView::commitOpenComments(mounted_, true);
}

void ContentView::toggleInfoPanel()
{
    QPointer<ContentView> self(this);
    infoPanel_->toggle(controller_->infoPanelSnapshot(), controller_->state().workStep,
                       [self](const QUuid& student, const QString& text) {
                           // The panel is a child that the base class deletes after the actions
                           // are gone, so its callback tests for both the view and the actions.
                           if (self && self->actions_)
                               self->actions_->saveGeneralComment(text, student);
                       });
    controller_->update({});
}

void ContentView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The top-level window is certain only once the view is shown. Qt sends this event again after
    // a hide, so both calls can happen more than once.
    infoPanel_->attach(window());
    controller_->windowShown();
}

void ContentView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The toolbar's own style sheet keeps the window's palette from reaching it and its controls.
    if (event->type() == QEvent::PaletteChange && toolbar_) {
        toolbar_->setPalette(palette());
        toolbarView_->setPalette(palette());
    }
    // Follows a switch between light and dark while the window is open; the constructor set the
    // first value. The controller is tested because a palette event can arrive when there is none.
    if (event->type() == QEvent::PaletteChange && controller_)
        controller_->setDarkAppearance(isDarkAppearance(palette()));
}

// Replaces the workspace only when the step, the blocking goal or the restored flag differs from
// what is mounted. Everything else that changes in the state reaches the existing pane through
// refresh.
void ContentView::mount()
{
    const WindowState& s = controller_->state();
    const auto goal = controller_->goal();
    const bool restored = s.didRestoreWorkspace;
    // Going from linking to marking, the stored step differs and the pane is rebuilt; the next
    // refresh with marking unchanged stops here, so the pane keeps its scroll position and open
    // edits.
    if (mounted_ && mountedStep_ == s.workStep && mountedGoal_ == goal && mountedRestored_ == restored)
        return;
    if (mounted_) {
        body_->removeWidget(mounted_);
        // removeWidget only takes the pane out of the stack. It is deleted later because the state
        // change may have been raised from inside that pane, whose code must still be able to
        // return.
        mounted_->deleteLater();
    }
    const WorkStep step = s.workStep;
    if (!restored) {
        // Until the stored position is back both panes stay empty, so no step is built twice.
        mounted_ = new QWidget(body_);
        mounted_->setObjectName(QStringLiteral("workspace-unrestored"));
    } else if (goal) {
        // A goal means the step cannot be worked on yet. The page in its place leads to the step
        // that has to be continued first, worked out from the same readiness it displays.
        const Project& p = controller_->project();
        const WorkspaceReadiness readiness =
            WorkspaceReadiness::of(p, assignmentSetCounts(controller_->linking()), p.assessmentCounts());
        const BlockedGoal blocked = blockedGoalOf(*goal);
        QPointer<ContentView> self(this);
        mounted_ = new WorkspaceBlockedView(blocked, readiness, ContentViewPresentation::stepColor(step), [self, blocked, readiness] {
            if (self)
                self->controller_->selectWorkStep(WorkspaceBlocked::continueStep(blocked, readiness));
        }, step, body_);
    } else if (step == WorkStep::discussion) {
        // The discussion step has its own mount and is tested before the pane factories, so it
        // never reaches the missing-pane branch below.
        mounted_ = DiscussionStepMount::workspace(*controller_, body_);
    } else if (QWidget* pane = stepPanes_->make(step, body_)) {
        mounted_ = pane;
        // The pane's menus and selections take the step's colour.
        applyWorkspaceTheme(pane, step);
    } else {
        // Every step has its pane; one without is a programming error.
        qCritical("No pane is registered for the step %s", qPrintable(rawValueString(step)));
        Q_ASSERT_X(false, "ContentView::mount", "a step without its pane");
        mounted_ = new QWidget(body_);
    }
    // Only a discussion workspace that is really mounted counts; a blocked or not yet restored
    // discussion step keeps the plain sidebar.
    const bool discussing = restored && !goal && step == WorkStep::discussion;
    if (discussing && !discussionSidebar_) {
        discussionSidebar_ = DiscussionStepMount::sidebar(*controller_, sidebar_);
        // Added behind the title and the stretch, as item 2, so the stretch keeps the index used
        // below.
        sidebar_->layout()->addWidget(discussionSidebar_);
    } else if (!discussing && discussionSidebar_) {
        discussionSidebar_->deleteLater();
        // Cleared at once, because the widget lives on until the event loop deletes it and
        // refreshDiscussion must no longer reach it.
        discussionSidebar_ = nullptr;
    }
    sidebar_->layout()->setContentsMargins(discussing ? QMargins() : QMargins(16, 16, 16, 16));
    sidebarTitle_->setVisible(restored && !discussing);
    // In the discussion step the stretch shrinks to a fixed zero, so the discussion sidebar gets
    // the full height. In the other steps it expands and holds the title at the top.
    if (auto* stretch = sidebar_->layout()->itemAt(1); stretch && stretch->spacerItem())
        stretch->spacerItem()->changeSize(0, 0, QSizePolicy::Minimum, discussing ? QSizePolicy::Fixed : QSizePolicy::Expanding);
    // These three values are what the test at the top compares with next time, so they must be
    // stored on each path that mounts something.
    mountedStep_ = step;
    mountedGoal_ = goal;
    mountedRestored_ = restored;
    body_->addWidget(mounted_);
    body_->setCurrentWidget(mounted_);
}

DiscussionWorkspace* ContentView::discussionWorkspace() const { return DiscussionStepMount::workspaceOf(mounted_); }

DiscussionSidebar* ContentView::discussionSidebar() const { return DiscussionStepMount::sidebarOf(discussionSidebar_); }

void ContentView::refreshDiscussion()
{
    DiscussionStepMount::refresh(*controller_, discussionWorkspace(), discussionSidebar());
}

void ContentView::bindSplitFractions()
{
    const bool comparison = controller_->showsComparisonPane();
    // The second divider exists only inside the comparison pane, so the reference tab alone is not
    // enough.
    const bool both = comparison && controller_->state().referenceTab == ReferenceTab::both;
    QPointer<ProjectWindowController> controller(controller_);
    // Takes a pointer to a state field and returns its setter, so both dividers share one piece of
    // code. The setter writes only a changed value, which saves a needless update, and does
    // nothing once the controller is gone.
    const auto write = [controller](double WindowState::*fraction) {
        return [controller, fraction](double value) {
            if (controller && controller->state().*fraction != value)
                controller->update([&](WindowState& s) { s.*fraction = value; });
        };
    };
    // An empty function unbinds a divider that is not shown. With the comparison pane open on a
    // single reference tab, the comparison setter is bound and the reference one is cleared.
    dividerReset_->setComparisonFraction(comparison ? write(&WindowState::comparisonSplitFraction)
                                                    : std::function<void(double)>());
    dividerReset_->setReferenceFraction(both ? write(&WindowState::referenceSplitFraction)
                                             : std::function<void(double)>());
}

void ContentView::refresh()
{
    if (!controller_)
        return;
    // Mounting comes first, because the fade, the pane refresh and the sidebar below all act on
    // the workspace that belongs to the current step.
    mount();
    const WindowState& s = controller_->state();
    // The mounted step's readiness; the cover states its panes and waits for their reports.
    const WorkspacePDFPanes panes = controller_->fadePanes();
    // The fade's answer is handed on to the pane, so this must run before the pane refresh.
    const std::optional<WorkspaceFadeReadiness> readiness = fade_->update(s.workStep, panes);
    // A blocked step shows its own page instead of a pane, so there is no step pane to bring up to
    // date.
    if (!controller_->isBlocked())
        stepPanes_->refresh(mounted_, readiness, panes);
    refreshDiscussion();
    // A mounted step pane holds its own sidebar.
    split_->setShowsSidebar(!controller_->isBlocked() && s.sidebarVisible && !stepPanes_->hasPane(s.workStep));
    split_->setPreferredWidth(s.sidebarWidth);
    bindSplitFractions();
    sidebarTitle_->setText(workStepTitle(s.workStep));

    const ProgressTrackShown track = progressTrack(
        s.toolbarStep, s.workStep, controller_->counts(), s.preferences.separateAnalysisProgress, s.completionEffect,
        [this](WorkStep step) { return controller_->pendingCounts(step); });
    progressBar_->set(track.counts.completed, track.counts.total, accent(track.step), track.label, track.completion);

    if (const auto shown = controller_->shownCompletion())
        banner_->present(completionKind(shown->step), shown->started,
                         shown->step != WorkStep::marking || !s.preferences.separateAnalysisProgress, s.reduceMotion);
    else
        banner_->dismiss();
    refreshToolbar();
    refreshActionMenu();
}

} // namespace zv
