#include "Zervikon/MainWindow/ContentView.h"

#include "Platform/Preferences/Preferences.h"
#include "Platform/Sound/SoundSink.h"
#include "Zervikon/Chrome/MarkingCompletionCard.h"
#include "Zervikon/Chrome/MarkingCompletionEffect.h"
#include "Zervikon/Chrome/ToolbarControls.h"
#include "Zervikon/Chrome/WorkspaceBlockedView.h"
#include "Zervikon/Chrome/SplitDividerReset.h"
#include "Zervikon/Chrome/WorkspaceReadiness.h"
#include "Zervikon/Chrome/WorkspaceSelection.h"
#include "Zervikon/Chrome/WorkspaceSidebarSplit.h"
#include "Zervikon/Chrome/WorkspaceTheme.h"
#include "Zervikon/Chrome/WorkspaceToolbarView.h"
#include "Zervikon/MainWindow/DiscussionStepMount.h"
#include "Zervikon/Lists/ProjectListEntry.h"
#include "Zervikon/ProjectWindow/StepEntryPoints.h"
#include "Zervikon/Linking/ProjectLinking.h"
#include "Zervikon/MainWindow/ContentViewModel.h"
#include "Zervikon/LinkStep/LinkStepPane.h"
#include "Zervikon/MainWindow/ActionMenuOverlay.h"
#include "Zervikon/MainWindow/StepPlaceholderPane.h"
#include "Zervikon/MainWindow/WindowCloud.h"
#include "Zervikon/MainWindow/WorkflowStepActions.h"
#include "Zervikon/ProjectWindow/AutomaticWork.h"
#include "Zervikon/ProjectWindow/WorkspacePosition.h"
#include "Zervikon/Chrome/DisabledReason.h"
#include "Zervikon/Model/ZervikonPreferences.h"
#include "Zervikon/Workflow/OverprintOptionsSheet.h"
#include "Zervikon/Workflow/PDFDropTarget.h"
#include "Zervikon/MainWindow/ProjectInfoPanel.h"
#include "Zervikon/MainWindow/SpreadsheetEntry.h"
#include "Zervikon/MainWindow/WindowSheetRecords.h"
#include "Zervikon/Workflow/WidgetWorkflowPresenter.h"
#include "Zervikon/Workflow/WorkflowActions.h"
#include "Zervikon/Session/BackgroundTaskLaunchAnimation.h"
#include "Zervikon/Session/BackgroundTasksToolbarButton.h"
#include "Zervikon/Session/ProjectDocument.h"

#include <QActionGroup>
#include <QApplication>
#include <QContextMenuEvent>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QStackedWidget>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace zv {

namespace {

// The toolbar with the label-style choice in its context menu.
class WorkspaceToolbar final : public QToolBar {
public:
    explicit WorkspaceToolbar(QWidget* parent) : QToolBar(parent) {}
    std::function<void(ToolbarLabelStyle)> choose;
    ToolbarLabelStyle style = ToolbarLabelStyle::iconOnly;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override
    {
        QMenu menu(this);
        auto* group = new QActionGroup(&menu);
        for (const auto& choice : ContentViewPresentation::labelStyleChoices(style)) {
            QAction* a = menu.addAction(choice.title);
            a->setCheckable(true);
            a->setChecked(choice.checked);
            group->addAction(a);
            connect(a, &QAction::triggered, this, [this, s = choice.style] {
                if (choose)
                    choose(s);
            });
        }
        menu.exec(event->globalPos());
    }
};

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
    line->setFixedHeight(1);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

bool isDark(const QPalette& palette) { return palette.color(QPalette::Window).lightness() < 128; }

QString soundName(GradingSoundCue cue)
{
    switch (cue) {
    case GradingSoundCue::markPlaced: return QStringLiteral("Tink");
    case GradingSoundCue::markRemoved: return QStringLiteral("Pop");
    case GradingSoundCue::warning: return QStringLiteral("Ping");
    }
    return {};
}

ActionMenuPosition menuPosition(const ActionMenuAnchor::Location& anchor, ActionMenuPosition fallback)
{
    if (const auto p = anchor.position())
        return {p->top, p->trailing};
    return fallback;
}

QList<ToolbarMenuItem> toolbarItems(const QList<ActionMenuItem>& items)
{
    QList<ToolbarMenuItem> out;
    for (const ActionMenuItem& i : items)
        out << ToolbarMenuItem{i.title, i.enabled, i.help, i.symbol.value_or(QString()), i.perform};
    return out;
}

} // namespace

ContentView::ContentView(const ProjectWindowContext& context, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("workspace"));
    presenter_ = std::make_unique<WidgetWindowPresenter>(qobject_cast<QWidget*>(projectWindow()), context.alerts);
    controller_ = new ProjectWindowController(context, *presenter_, this);
    controller_->setWindowObject(projectWindow());
    {
        QPointer<ContentView> self(this);
        BackgroundTasks* tasks = &context.tasks;
        Scheduler* clock = &context.clock;
        controller_->setLaunchAnimation([self, tasks, clock] {
            if (self)
                BackgroundTaskLaunchAnimation::animate(qobject_cast<QWidget*>(self->projectWindow()), tasks, clock);
        });
    }
    infoPanel_ = new ProjectInfoPanel(this);
    controller_->setInfoPanel(infoPanel_);
    controller_->setDarkAppearance(isDark(palette()));
    stepPanes_ = std::make_unique<StepPaneMounts>(context, *controller_);

    WidgetWorkflowPresenter::Hooks hooks;
    Preferences& preferences = context.preferences;
    SoundSink& sounds = context.sounds;
    hooks.playSound = [&preferences, &sounds](GradingSoundCue cue) {
        if (preferences.boolValue(ZervikonPreferences::gradingSoundsKey).value_or(ZervikonPreferences::defaultGradingSounds))
            sounds.play(soundName(cue));
    };
    stepPanes_->setPlaySound(hooks.playSound);
    hooks.inspectSpreadsheet = [this](const QString& path) {
        if (spreadsheetEntry_)
            spreadsheetEntry_->inspect(path);
    };
    workflowPresenter_ = std::make_unique<WidgetWorkflowPresenter>(qobject_cast<QWidget*>(projectWindow()), hooks);
    WorkflowWindow hooksOfWindow;
    hooksOfWindow.currentPage = [this] {
        return WindowLookups::currentPage(controller_->linking(), controller_->state(), controller_->storedViews());
    };
    hooksOfWindow.recognitionScope = [this] { return controller_->recognition().scope(); };
    hooksOfWindow.canImportProjectFile = [this](InputKind kind) {
        return WindowMenus::canImportProjectFile(controller_->importConditions(), kind);
    };
    hooksOfWindow.closeImportMenu = [this] { controller_->closeImportMenu(); };
    hooksOfWindow.restoreSelection = [this] {
        const PDFViewMap views = controller_->storedViews();
        const Project p = controller_->project();
        controller_->update([&](WindowState& s) { WorkspacePosition::restoreSelection(s, p, views); });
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
    controller_->setOverprintExport([view](OverprintScope scope, const OverprintCalibration& calibration) {
        QMetaObject::invokeMethod(view, [view, scope, calibration] {
            if (view)
                view->actions_->exportOverprint(scope, calibration);
        }, Qt::QueuedConnection);
    });
    stepActions_ = std::make_unique<WorkflowStepActions>(*controller_, *actions_, *workflowPresenter_);
    const auto onLinkPane = [this](bool (LinkStepPane::*action)()) {
        return [this, action] {
            auto* pane = dynamic_cast<LinkStepPane*>(workspace());
            return pane && (pane->*action)();
        };
    };
    stepActions_->setLinkPaneKeys({onLinkPane(&LinkStepPane::acceptProposal),
                                   onLinkPane(&LinkStepPane::removeCurrentQuestionLink),
                                   onLinkPane(&LinkStepPane::markCurrentQuestionMissing)});
    stepPanes_->setActions(actions_.get());
    controller_->setStepActions(stepActions_.get());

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
    sidebarLayout->addStretch(1);
    split_ = new WorkspaceSidebarSplit(body_, sidebar_, this);
    split_->setObjectName(QStringLiteral("workspace-split"));
    split_->setPreferredWidth(controller_->state().sidebarWidth);
    connect(split_, &WorkspaceSidebarSplit::preferredWidthWritten, this, [this](std::optional<double> width) {
        if (controller_ && controller_->state().sidebarWidth != width)
            controller_->update([width](WindowState& s) { s.sidebarWidth = width; });
    });
    layout->addWidget(split_, 1);
    // A double-clicked divider between two panes goes back to the middle.
    new SplitDividerReset(this);
    layout->addWidget(contentDivider(this));

    auto* track = new QWidget(this);
    track->setObjectName(QStringLiteral("progress-track"));
    auto* trackLayout = new QHBoxLayout(track);
    trackLayout->setContentsMargins(14, 6, 14, 6);
    trackLayout->setSpacing(10);
    progressLabel_ = new QLabel(track);
    progressBar_ = new QProgressBar(track);
    progressBar_->setTextVisible(false);
    progressBar_->setFixedHeight(6);
    trackLayout->addWidget(progressLabel_);
    trackLayout->addWidget(progressBar_, 1);
    layout->addWidget(track);

    banner_ = new MarkingCompletionCard(this);

    // PDFs dropped on the body import as student work.
    dropTarget_ = new PDFDropTarget(body_, true, [this](PDFDropOutcome outcome) {
        if (actions_)
            actions_->importDroppedPDFs(std::move(outcome), InputKind::scan);
    });

    QPointer<ContentView> self(this);
    presenter_->setSheetFactory(WindowSheet::manualAssessmentEntry, [self](const WindowPresentation&, QWidget* parent) -> QDialog* {
        if (!self || !self->controller_ || !self->controller_->state().manualAssessmentEntry)
            return nullptr;
        ManualAssessmentEntrySheet::Options options;
        options.step = self->controller_->state().workStep;
        ManualAssessmentEntrySheet* sheet = ProjectListEntry::open(
            parent, self->controller_->document(), *self->controller_->state().manualAssessmentEntry, std::move(options));
        // The editor takes itself away after a save or a cancel.
        QObject::connect(sheet, &QObject::destroyed, self, [self] {
            if (self && self->controller_ && self->controller_->state().manualAssessmentEntry)
                self->controller_->closeSheet(WindowSheet::manualAssessmentEntry);
        });
        return sheet;
    });
    connect(controller_, &ProjectWindowController::stateChanged, this, &ContentView::refresh);
    connect(controller_, &ProjectWindowController::focusedValuesChanged, this, &ContentView::focusedValuesChanged);
    refresh();
}

ContentView::~ContentView()
{
    delete overlay_;
    overlay_ = nullptr;
    delete spreadsheetEntry_;
    spreadsheetEntry_ = nullptr;
    // The panes (they hold the context and the actions), the actions, and then the controller: it
    // takes its presentations away through the presenter.
    delete mounted_.data();
    stepPanes_.reset();
    if (controller_)
        controller_->setStepActions(&WindowStepActions::none());
    stepActions_.reset();
    actions_.reset();
    delete controller_;
    controller_ = nullptr;
}

QObject* ContentView::projectWindow() const
{
    return parentWidget() ? static_cast<QObject*>(parentWidget()) : static_cast<QObject*>(window());
}

QToolBar* ContentView::workspaceToolbar()
{
    if (toolbar_)
        return toolbar_;
    auto* bar = new WorkspaceToolbar(this);
    bar->choose = [this](ToolbarLabelStyle s) { Q_EMIT toolbarLabelStyleChosen(s); };
    toolbar_ = bar;
    toolbar_->setObjectName(QStringLiteral("workspace-toolbar"));
    toolbar_->setMovable(false);
    toolbar_->setFloatable(false);
    toolbar_->setContextMenuPolicy(Qt::DefaultContextMenu);
    toolbar_->setStyleSheet(QStringLiteral("QToolBar#workspace-toolbar { border: none; padding: 0px; spacing: 0px; }"));
    const ProjectWindowContext& context = controller_->context();
    toolbarView_ = new WorkspaceToolbarView(controller_->selection(), context.preferences, toolbar_);
    toolbarView_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    tasksButton_ = new BackgroundTasksToolbarButton(toolbarView_, &context.tasks, &context.clock, &context.preferences);
    toolbarView_->setLeadingControl(tasksButton_);
    auto* item = new QWidgetAction(toolbar_);
    item->setObjectName(QStringLiteral("background-tasks"));
    item->setText(QStringLiteral("Achtergrondtaken"));
    item->setDefaultWidget(toolbarView_);
    toolbar_->addAction(item);
    toolbarView_->setControlsFactory([this](WorkStep step, QWidget* parent) { return stepControls(step, parent); });
    connect(toolbarView_, &WorkspaceToolbarView::stepPicked, this, [this](WorkStep step) {
        controller_->transition().prepare(step, controller_->goal(step).has_value(), controller_->state().reduceMotion);
        controller_->selectWorkStep(step);
    });
    connect(toolbarView_, &WorkspaceToolbarView::stepPicked, this, [this](WorkStep step) { controller_->selectWorkStep(step); });
    const QList<QWidget*> common = toolbarView_->commonControls();
    for (QWidget* control : common) {
        auto* button = qobject_cast<QAbstractButton*>(control);
        if (!button)
            continue;
        const QString name = control->objectName();
        connect(button, &QAbstractButton::clicked, this, [this, name] {
            ProjectWindowController& c = *controller_;
            if (!c.canUseToolbar(c.state().toolbarStep))
                return;
            if (name == QLatin1String("sidebar")) {
                c.update([](WindowState& s) { s.sidebarVisible = !s.sidebarVisible; });
            } else if (name == QLatin1String("info")) {
                toggleInfoPanel();
            } else if (name == QLatin1String("smart-invert")) {
                if (c.state().darkAppearance) {
                    const bool inverted = WindowLookups::invertsPDFColors(c.state());
                    c.update([inverted](WindowState& s) { s.darkPDFInversionOverride = !inverted; });
                } else {
                    c.context().preferences.setValue(WindowPreferences::invertLightPDFColorsKey,
                                                     !c.state().preferences.invertLightPDFColors);
                }
            }
        });
    }
    setToolbarLabelStyle(labelStyle_);
    refreshToolbar();
    return toolbar_;
}

void ContentView::setToolbarLabelStyle(ToolbarLabelStyle style)
{
    labelStyle_ = style;
    if (!toolbar_)
        return;
    static_cast<WorkspaceToolbar*>(toolbar_)->style = style;
    toolbarView_->setLabelStyle(style);
    tasksButton_->setShowsCaption(style == ToolbarLabelStyle::titleAndIcon);
}

void ContentView::setProjectURL(std::optional<QString> url) { controller_->setProjectURL(std::move(url)); }

void ContentView::selectStep(WorkStep step) { controller_->selectWorkStepNow(step); }

bool ContentView::openAssessmentEditor(ManualAssessmentEntryKind kind)
{
    ProjectWindowController& c = *controller_;
    const std::optional<ScanRecognitionScope> running =
        c.recognition().isRunning() ? c.recognition().scope() : std::nullopt;
    if (StepEntryPoints::assessmentEditorUnavailableReason(c.state(), kind, running))
        return false;
    if (WindowMenus::assessmentEditorUnavailableReason(c.importConditions(), kind))
        return false;
    if (QApplication::activeModalWidget() || presenter_->shownSheet() || c.presented() || !c.state().sheetRequests.isEmpty())
        return false;
    c.closeImportMenu();
    c.update([kind](WindowState& s) { s.manualAssessmentEntry = kind; });
    return true;
}

QWidget* ContentView::workspace() const { return mounted_; }

void ContentView::setStepPanes(StepPaneFactories factories)
{
    stepPanes_->setFactories(std::move(factories));
    mountedStep_.reset();
    refresh();
}

std::optional<WorkflowResetAction> ContentView::workflowResetAction() { return controller_->workflowResetAction(); }

void ContentView::windowWillClose() { controller_->windowClosing(); }

void ContentView::toggleInfoPanel()
{
    QPointer<ContentView> self(this);
    infoPanel_->toggle(controller_->infoPanelSnapshot(), controller_->state().workStep,
                       [self](const QUuid& student, const QString& text) {
                           if (self && self->actions_)
                               self->actions_->saveGeneralComment(text, student);
                       });
    controller_->update({});
}

void ContentView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    infoPanel_->attach(window());
    controller_->windowShown();
}

void ContentView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && controller_)
        controller_->setDarkAppearance(isDark(palette()));
}

void ContentView::mount()
{
    const WindowState& s = controller_->state();
    const auto goal = controller_->goal();
    const bool restored = s.didRestoreWorkspace;
    if (mounted_ && mountedStep_ == s.workStep && mountedGoal_ == goal && mountedRestored_ == restored)
        return;
    if (mounted_) {
        body_->removeWidget(mounted_);
        mounted_->deleteLater();
    }
    const WorkStep step = s.workStep;
    if (!restored) {
        // Until the stored position is back both panes stay empty, so no step is built twice.
        mounted_ = new QWidget(body_);
        mounted_->setObjectName(QStringLiteral("workspace-unrestored"));
    } else if (goal) {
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
        mounted_ = DiscussionStepMount::workspace(*controller_, body_);
    } else if (QWidget* pane = stepPanes_->make(step, body_)) {
        mounted_ = pane;
    } else {
        mounted_ = new StepPlaceholderPane(step, body_);
    }
    const bool discussing = restored && !goal && step == WorkStep::discussion;
    if (discussing && !discussionSidebar_) {
        discussionSidebar_ = DiscussionStepMount::sidebar(*controller_, sidebar_);
        sidebar_->layout()->addWidget(discussionSidebar_);
    } else if (!discussing && discussionSidebar_) {
        discussionSidebar_->deleteLater();
        discussionSidebar_ = nullptr;
    }
    sidebar_->layout()->setContentsMargins(discussing ? QMargins() : QMargins(16, 16, 16, 16));
    sidebarTitle_->setVisible(restored && !discussing);
    if (auto* stretch = sidebar_->layout()->itemAt(1); stretch && stretch->spacerItem())
        stretch->spacerItem()->changeSize(0, 0, QSizePolicy::Minimum, discussing ? QSizePolicy::Fixed : QSizePolicy::Expanding);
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

void ContentView::refresh()
{
    if (!controller_)
        return;
    mount();
    const WindowState& s = controller_->state();
    const Project& p = controller_->project();
    if (auto* pane = qobject_cast<StepPlaceholderPane*>(mounted_.data())) {
        pane->setSummary(ContentViewPresentation::summary(p));
        const WorkspacePDFPanes panes = controller_->fadePanes();
        pane->setReadiness(controller_->transition().readiness(s.workStep, panes, controller_->selection()), panes);
    } else if (!controller_->isBlocked()) {
        const WorkspacePDFPanes panes = controller_->fadePanes();
        stepPanes_->refresh(mounted_, controller_->transition().readiness(s.workStep, panes, controller_->selection()), panes);
    }
    refreshDiscussion();
    // A mounted step pane holds its own sidebar.
    split_->setShowsSidebar(!controller_->isBlocked() && s.sidebarVisible && !stepPanes_->hasPane(s.workStep));
    split_->setPreferredWidth(s.sidebarWidth);
    sidebarTitle_->setText(workStepTitle(s.workStep));

    const ProgressTrackShown track = progressTrack(
        s.toolbarStep, s.workStep, controller_->counts(), s.preferences.separateAnalysisProgress, s.completionEffect,
        [this](WorkStep step) { return controller_->pendingCounts(step); });
    progressLabel_->setText(QStringLiteral("%1  %2/%3").arg(track.label).arg(track.counts.completed).arg(track.counts.total));
    const int maximum = int(std::max<qint64>(track.counts.total, 1));
    const int value = int(std::min<qint64>(track.counts.completed, maximum));
    if (progressBar_->maximum() != maximum || progressBar_->value() != value) {
        // A progress bar repaints itself and the toolbar beneath at once on each visible step;
        // with updates held it is drawn with the next frame.
        progressBar_->setUpdatesEnabled(false);
        progressBar_->setMaximum(maximum);
        progressBar_->setValue(value);
        progressBar_->setUpdatesEnabled(true);
    }

    if (const auto shown = controller_->shownCompletion())
        banner_->present(completionKind(shown->step), shown->started, s.reduceMotion);
    else
        banner_->dismiss();
    refreshToolbar();
    refreshActionMenu();
    if (dropTarget_)
        dropTarget_->setEnabled(s.workStep == WorkStep::assignment && !controller_->isBlocked()
                                && WindowMenus::canImportProjectFile(controller_->importConditions(), InputKind::scan));
}

void ContentView::refreshToolbar()
{
    if (!toolbarView_)
        return;
    const WindowState& s = controller_->state();
    toolbarView_->setSplitState(WorkspacePDFSplitState{s.assignmentReference.has_value(), s.linkingPDFSplit,
                                                       s.markingPDFSplit, s.discussionPDFSplit});
    const bool acceptsActions = !controller_->goal(s.toolbarStep);
    toolbarView_->setActionsEnabled(acceptsActions, s.toolbarStep == WorkStep::analysis
                                                        ? QStringLiteral("Kijk eerst minstens één opgave na.")
                                                        : QStringLiteral("Rond eerst Toewijzen af."));
    const bool enabled = controller_->canUseToolbar(s.toolbarStep);
    for (QWidget* control : toolbarView_->commonControls()) {
        control->setAttribute(Qt::WA_TransparentForMouseEvents, !enabled);
        if (control->objectName() == QLatin1String("sidebar"))
            if (auto* b = dynamic_cast<CircularToolbarButton*>(control))
                b->setTitle(s.sidebarVisible ? QStringLiteral("Verberg zijbalk") : QStringLiteral("Toon zijbalk"));
        if (control->objectName() == QLatin1String("smart-invert"))
            if (auto* b = dynamic_cast<CircularToolbarButton*>(control)) {
                const bool inverted = WindowLookups::invertsPDFColors(s);
                b->setTitle(inverted ? QStringLiteral("Schakel slim omkeren uit") : QStringLiteral("Slim omkeren"));
                b->setSymbol(inverted ? QStringLiteral("moon") : QStringLiteral("sun.max"));
                b->setEnabled(acceptsActions && (s.toolbarStep != WorkStep::analysis || analysisHasPDF()));
            }
        if (control->objectName() == QLatin1String("info") || control->objectName() == QLatin1String("sidebar"))
            control->setEnabled(acceptsActions);
    }
    for (QWidget* control : toolbarView_->visibleActionControls()) {
        control->setAttribute(Qt::WA_TransparentForMouseEvents, !enabled);
        const QString name = control->objectName();
        if (name == QLatin1String("import")) {
            const auto reason = WindowMenus::importButtonReason(controller_->importConditions());
            control->setEnabled(!reason);
            setDisabledReason(control, reason);
        } else if (name == QLatin1String("order")) {
            if (auto* picker = qobject_cast<ToolbarModePicker*>(control))
                picker->setSelectedIndex(s.horizontal ? 0 : 1);
        } else if (name == QLatin1String("analysis-mode")) {
            if (auto* picker = qobject_cast<ToolbarModePicker*>(control))
                picker->setSelectedIndex(int(s.analysisMode));
        } else if (name == QLatin1String("export")) {
            if (auto* menu = qobject_cast<CircularToolbarMenu*>(control)) {
                const auto reason = controller_->recognition().progress() ? std::optional(QStringLiteral("Wacht tot de herkenning klaar is."))
                                                                          : std::nullopt;
                menu->setItems(toolbarItems(exportMenuItems()), controlTint(s.toolbarStep));
                menu->setEnabled(!reason);
                setDisabledReason(menu, reason);
            }
        } else if (name == QLatin1String("pdf-layout")) {
            setDisabledReason(control, control->isEnabled() ? std::nullopt
                                                            : std::optional(QStringLiteral("Selecteer leerlingwerk om de weergave te splitsen.")));
        }
    }
}

bool ContentView::analysisHasPDF() const
{
    const Project& p = controller_->project();
    const WindowState& s = controller_->state();
    const auto hasPages = [](const Student& student) { return !student.pages.isEmpty(); };
    switch (s.analysisMode) {
    case AnalysisWorkspaceMode::statistics: return false;
    case AnalysisWorkspaceMode::overprint: return !actions_->overprintSources().isEmpty();
    case AnalysisWorkspaceMode::document: {
        if (s.workStep != WorkStep::analysis)
            return std::any_of(p.students.cbegin(), p.students.cend(), hasPages);
        const QList<Student> students = WorkflowStepActions::analysisStudents(p, s);
        for (const Student& student : students)
            if (s.analysisStudentID && student.id == *s.analysisStudentID)
                return hasPages(student);
        return !students.isEmpty() && hasPages(students.first());
    }
    }
    return false;
}

QList<QWidget*> ContentView::stepControls(WorkStep step, QWidget* parent)
{
    const WindowState& s = controller_->state();
    const WorkspacePDFSplitState split{s.assignmentReference.has_value(), s.linkingPDFSplit, s.markingPDFSplit,
                                       s.discussionPDFSplit};
    QList<QWidget*> controls = WorkspaceToolbarView::standardControls(step, split, parent);
    for (QWidget* control : controls) {
        const QString name = control->objectName();
        if (name == QLatin1String("import")) {
            auto* button = static_cast<CircularToolbarButton*>(control);
            importAnchor_.setView(button);
            connect(button, &QAbstractButton::clicked, this, [this] {
                controller_->toggleImportMenu(menuPosition(importAnchor_, {0, 8}));
            });
        } else if (name == QLatin1String("pdf-layout")) {
            connect(static_cast<QAbstractButton*>(control), &QAbstractButton::clicked, this, [this, step] {
                ProjectWindowController& c = *controller_;
                if (!c.canUseToolbar(step))
                    return;
                if (step == WorkStep::linking && c.state().assignmentReference)
                    return;
                c.update([step](WindowState& w) {
                    if (step == WorkStep::linking)
                        w.linkingPDFSplit = !w.linkingPDFSplit;
                    else if (step == WorkStep::discussion)
                        w.discussionPDFSplit = !w.discussionPDFSplit;
                    else if (step == WorkStep::marking)
                        w.markingPDFSplit = !w.markingPDFSplit;
                });
            });
        } else if (name == QLatin1String("order")) {
            auto* picker = static_cast<ToolbarModePicker*>(control);
            picker->setSelectedIndex(s.horizontal ? 0 : 1);
            connect(picker, &ToolbarModePicker::picked, this, [this](int index) {
                if (controller_->canUseToolbar(WorkStep::marking))
                    controller_->update([index](WindowState& w) { w.horizontal = index == 0; });
                else
                    refreshToolbar();
            });
        } else if (name == QLatin1String("analysis-mode")) {
            auto* picker = static_cast<ToolbarModePicker*>(control);
            picker->setSelectedIndex(int(s.analysisMode));
            connect(picker, &ToolbarModePicker::picked, this, [this](int index) {
                if (controller_->canUseToolbar(WorkStep::analysis) && index >= 0 && index <= 2)
                    controller_->update([index](WindowState& w) { w.analysisMode = AnalysisWorkspaceMode(index); });
                else
                    refreshToolbar();
            });
        } else if (name == QLatin1String("export")) {
            static_cast<CircularToolbarMenu*>(control)->setItems(toolbarItems(exportMenuItems()),
                                                                 controlTint(WorkStep::analysis));
        }
    }
    return controls;
}

QList<ActionMenuItem> ContentView::importMenuItems()
{
    const Project& p = controller_->project();
    QPointer<ContentView> self(this);
    WindowMenus::ImportMenuActions a;
    a.importFiles = [self](InputKind kind) {
        if (self && self->controller_->canUseToolbar(WorkStep::assignment))
            self->actions_->importFiles(kind);
    };
    a.openEditor = [self](ManualAssessmentEntryKind kind) {
        if (self)
            self->openAssessmentEditor(kind);
    };
    return WindowMenus::importMenuItems(controller_->importConditions(), !p.students.isEmpty(), !p.questions.isEmpty(), a);
}

QList<ActionMenuItem> ContentView::exportMenuItems()
{
    const Project& p = controller_->project();
    WindowMenus::ExportConditions conditions;
    conditions.canExportExcel = p.canExportExcel();
    conditions.hasScanPages = !p.allPages().isEmpty();
    conditions.canPreviewOverprint = !actions_->overprintSources().isEmpty();
    conditions.recognitionInProgress = controller_->recognition().progress().has_value();
    QPointer<ContentView> self(this);
    const auto guarded = [self](std::function<void(ContentView&)> run) {
        return [self, run] {
            if (self && self->controller_->canUseToolbar(WorkStep::analysis))
                run(*self);
        };
    };
    WindowMenus::ExportMenuActions a;
    a.exportExcel = guarded([](ContentView& v) { v.actions_->exportExcel(); });
    a.exportPDF = guarded([](ContentView& v) { v.actions_->exportPDF(); });
    a.prepareOverprint = guarded([](ContentView& v) { v.prepareOverprint(); });
    return WindowMenus::exportMenuItems(conditions, a);
}

QDialog* ContentView::overprintSheet(QWidget* parent)
{
    const std::optional<OverprintSummary>& summary = controller_->sheetRecords().overprintSummary;
    if (!summary)
        return nullptr;
    QPointer<ProjectWindowController> controller(controller_);
    return new OverprintOptionsSheet(
        controller_->stateRecord().overprintCalibration, *summary,
        [controller] {
            if (controller)
                controller->cancelOverprintOptions();
        },
        [controller](OverprintScope scope) {
            if (controller)
                controller->exportFromOverprintOptions(scope);
        },
        parent);
}

void ContentView::prepareOverprint()
{
    const OverprintSummary summary = actions_->overprintSummary();
    if (summary.sheetCount == 0) {
        controller_->reportFailure(QStringLiteral("Geen geldige A3-boekjes gevonden voor overdruk."));
        return;
    }
    controller_->presentOverprintOptions(summary);
}

QList<ActionMenuItem> ContentView::recognitionMenuItems()
{
    const Project& p = controller_->project();
    const WindowState& s = controller_->state();
    const ScanRecognitionScope scope = WindowMenus::recognitionMenuScope(s.workStep);
    const Project::Counts sets = assignmentSetCounts(controller_->linking());
    WindowMenus::RecognitionConditions c;
    c.workStep = s.workStep;
    c.recognitionInProgress = controller_->recognition().progress().has_value();
    c.unavailableReason = WindowMenus::recognitionUnavailableReason(
        {!p.allPages().isEmpty(), !p.students.isEmpty(), !p.questions.isEmpty(), sets.completed >= sets.total}, scope);
    c.hasSelectedScanPages = !s.selectedScanPages.isEmpty();
    c.cloudProposalCount = p.cloudLinkingProposals ? p.cloudLinkingProposals->size() : 0;
    // The cloud entries follow the window's own client rules.
    c.hasCloudClient = controller_->cloudClient() != nullptr;
    c.cloudLinkingUnavailableReason = controller_->cloudLinkingUnavailableReason();
    c.studentSelected = WindowLookups::student(p, s) != nullptr;
    c.build = WindowCloud::build();
    QPointer<ContentView> self(this);
    WindowMenus::RecognitionMenuActions a;
    a.recognize = [self](ScanRecognitionScope scope, bool selectedOnly) {
        if (!self)
            return;
        QList<PageRef> pages;
        if (selectedOnly) {
            const QSet<PageRef> selected = self->controller_->state().selectedScanPages;
            for (const PageRef& page : self->controller_->project().allPages())
                if (selected.contains(page))
                    pages << page;
            if (pages.isEmpty())
                return;
        }
        self->controller_->withQwenDownloadOffer([self, pages, scope] {
            if (self)
                self->controller_->recognizeScans(pages, scope, false);
        });
    };
    a.reviewCloudProposals = [self] {
        if (self)
            self->controller_->update([](WindowState& w) { w.showsCloudLinkingReview = true; });
    };
    return WindowMenus::recognitionMenuItems(c, a);
}

void ContentView::openRecognitionMenu(QWidget* button)
{
    ActionMenuAnchor::Location anchor;
    anchor.setView(button);
    const auto position = anchor.position();
    if (!position)
        return;
    controller_->openActionMenu({AssignmentActionMenu::Kind::recognition, {position->top, position->trailing}, {}});
}

void ContentView::showSortMenu(QWidget* button, StudentSort current, const QString& originalTitle,
                               std::function<void(StudentSort)> choose, const QList<ActionMenuItem>& extraItems)
{
    ActionMenuAnchor::Location anchor;
    anchor.setView(button);
    QList<WindowMenus::SortOption> options;
    for (const auto& [title, sort] : StudentSorting::options(originalTitle))
        options << WindowMenus::SortOption{title, int(sort)};
    const QList<ActionMenuItem> items = WindowMenus::sortMenuItems(
        options, int(current), [choose](int value) { if (choose) choose(StudentSort(value)); }, extraItems);
    controller_->openActionMenu({AssignmentActionMenu::Kind::sort, menuPosition(anchor, {0, 8}), items});
}

void ContentView::refreshActionMenu()
{
    const auto& menu = controller_->actionMenu();
    QWidget* host = window();
    if (!menu || controller_->isBlocked() || !host || host == this) {
        if (overlay_)
            overlay_->hide();
        return;
    }
    if (!overlay_ || overlay_->parentWidget() != host) {
        delete overlay_;
        QPointer<ContentView> self(this);
        overlay_ = new ActionMenuOverlay([self] {
            if (self)
                self->controller_->closeActionMenu();
        }, host);
    }
    overlay_->setGeometry(host->contentsRect());
    QList<ActionMenuItem> items;
    switch (menu->kind) {
    case AssignmentActionMenu::Kind::imports: items = importMenuItems(); break;
    case AssignmentActionMenu::Kind::recognition: items = recognitionMenuItems(); break;
    default: items = menu->items; break;
    }
    overlay_->show(*menu, items, controlTint(controller_->state().workStep));
}

} // namespace zv
