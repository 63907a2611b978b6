#include "Zervikon/MainWindow/ContentView.h"

#include "Platform/Preferences/Preferences.h"
#include "Zervikon/Chrome/MarkingCompletionEffect.h"
#include "Zervikon/Chrome/ToolbarControls.h"
#include "Zervikon/Chrome/WorkspaceBlockedView.h"
#include "Zervikon/Chrome/WorkspaceReadiness.h"
#include "Zervikon/Chrome/WorkspaceSelection.h"
#include "Zervikon/Chrome/WorkspaceTheme.h"
#include "Zervikon/Chrome/WorkspaceToolbarView.h"
#include "Zervikon/Linking/ProjectLinking.h"
#include "Zervikon/MainWindow/ContentViewModel.h"
#include "Zervikon/MainWindow/StepPlaceholderPane.h"
#include "Zervikon/Session/BackgroundTasksToolbarButton.h"
#include "Zervikon/Session/ProjectDocument.h"

#include <QActionGroup>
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

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

bool isDark(const QPalette& palette) { return palette.color(QPalette::Window).lightness() < 128; }

} // namespace

ContentView::ContentView(const ProjectWindowContext& context, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("workspace"));
    presenter_ = std::make_unique<WidgetWindowPresenter>(qobject_cast<QWidget*>(projectWindow()), context.alerts);
    controller_ = new ProjectWindowController(context, *presenter_, this);
    controller_->setWindowObject(projectWindow());
    controller_->setDarkAppearance(isDark(palette()));
    stepPanes_ = std::make_unique<StepPaneMounts>(context, *controller_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(divider(this));
    auto* split = new QHBoxLayout;
    split->setContentsMargins(0, 0, 0, 0);
    split->setSpacing(0);
    body_ = new QStackedWidget(this);
    body_->setObjectName(QStringLiteral("workspace-body"));
    split->addWidget(body_, 1);
    auto* sidebarDivider = new QFrame(this);
    sidebarDivider->setFrameShape(QFrame::VLine);
    sidebarDivider->setFixedWidth(1);
    sidebarDivider->setForegroundRole(QPalette::Mid);
    sidebar_ = new QWidget(this);
    sidebar_->setObjectName(QStringLiteral("workspace-sidebar"));
    sidebar_->setFixedWidth(int(WorkspaceLayoutMetrics::defaultSidebarWidth));
    auto* sidebarLayout = new QVBoxLayout(sidebar_);
    sidebarLayout->setContentsMargins(16, 16, 16, 16);
    sidebarTitle_ = new QLabel(sidebar_);
    sidebarTitle_->setTextFormat(Qt::PlainText);
    sidebarTitle_->setWordWrap(true);
    sidebarLayout->addWidget(sidebarTitle_);
    sidebarLayout->addStretch(1);
    split->addWidget(sidebarDivider);
    split->addWidget(sidebar_);
    connect(controller_, &ProjectWindowController::stateChanged, sidebarDivider,
            [this, sidebarDivider] { sidebarDivider->setVisible(sidebar_->isVisibleTo(this)); });
    layout->addLayout(split, 1);
    layout->addWidget(divider(this));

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

    banner_ = new QLabel(this);
    banner_->setObjectName(QStringLiteral("completion-banner"));
    banner_->setAlignment(Qt::AlignCenter);
    banner_->setMargin(14);
    banner_->hide();

    connect(controller_, &ProjectWindowController::stateChanged, this, &ContentView::refresh);
    connect(controller_, &ProjectWindowController::focusedValuesChanged, this, &ContentView::focusedValuesChanged);
    refresh();
}

ContentView::~ContentView()
{
    // The panes and then the controller: it takes its presentations away through the presenter.
    delete mounted_.data();
    stepPanes_.reset();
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
    connect(toolbarView_, &WorkspaceToolbarView::stepPicked, this, [this](WorkStep step) {
        controller_->transition().prepare(step, controller_->goal(step).has_value(), controller_->state().reduceMotion);
        controller_->selectWorkStep(step);
    });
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

QWidget* ContentView::workspace() const { return mounted_; }

void ContentView::setStepPanes(StepPaneFactories factories)
{
    stepPanes_->setFactories(std::move(factories));
    mountedStep_.reset();
    refresh();
}

std::optional<WorkflowResetAction> ContentView::workflowResetAction() { return controller_->workflowResetAction(); }

void ContentView::windowWillClose() { controller_->windowClosing(); }

void ContentView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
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
    if (mounted_ && mountedStep_ == s.workStep && mountedGoal_ == goal)
        return;
    if (mounted_) {
        body_->removeWidget(mounted_);
        mounted_->deleteLater();
    }
    const WorkStep step = s.workStep;
    if (goal) {
        const Project& p = controller_->project();
        const WorkspaceReadiness readiness =
            WorkspaceReadiness::of(p, assignmentSetCounts(p), p.assessmentCounts());
        const BlockedGoal blocked = blockedGoalOf(*goal);
        QPointer<ContentView> self(this);
        mounted_ = new WorkspaceBlockedView(blocked, readiness, ContentViewPresentation::stepColor(step), [self, blocked, readiness] {
            if (self)
                self->selectStep(WorkspaceBlocked::continueStep(blocked, readiness));
        }, step, body_);
    } else if (QWidget* pane = stepPanes_->make(step, body_)) {
        mounted_ = pane;
    } else {
        mounted_ = new StepPlaceholderPane(step, body_);
    }
    mountedStep_ = step;
    mountedGoal_ = goal;
    body_->addWidget(mounted_);
    body_->setCurrentWidget(mounted_);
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
    // A mounted step pane holds its own sidebar.
    sidebar_->setVisible(!controller_->isBlocked() && s.sidebarVisible && !stepPanes_->hasPane(s.workStep));
    sidebarTitle_->setText(workStepTitle(s.workStep));

    const ProgressTrackShown track = progressTrack(
        s.toolbarStep, s.workStep, controller_->counts(), s.preferences.separateAnalysisProgress, s.completionEffect,
        [this](WorkStep step) { return controller_->pendingCounts(step); });
    progressLabel_->setText(QStringLiteral("%1  %2/%3").arg(track.label).arg(track.counts.completed).arg(track.counts.total));
    progressBar_->setMaximum(int(std::max<qint64>(track.counts.total, 1)));
    progressBar_->setValue(int(std::min(track.counts.completed, std::max<qint64>(track.counts.total, 1))));

    if (const auto shown = controller_->shownCompletion()) {
        banner_->setText(MarkingCompletionEffect::subtitle(completionKind(shown->step), shown->started.toMSecsSinceEpoch()));
        banner_->adjustSize();
        banner_->move((width() - banner_->width()) / 2, (height() - banner_->height()) / 2);
        banner_->raise();
        banner_->show();
    } else {
        banner_->hide();
    }
    refreshToolbar();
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
                b->setEnabled(acceptsActions);
            }
    }
    for (QWidget* control : toolbarView_->visibleActionControls())
        control->setAttribute(Qt::WA_TransparentForMouseEvents, !enabled);
}

} // namespace zv
