// The project window's toolbar: its step controls and common buttons, the import, export,
// recognition and sort menus with their enabled reasons, and the one action menu over the window.
#include "Zervikon/MainWindow/ContentView.h"

#include "Platform/Preferences/Preferences.h"
#include "Zervikon/AnalysisStep/AnalysisStudents.h"
#include "Zervikon/Chrome/ThemedMenuRows.h"
#include "Zervikon/Chrome/ToolbarControls.h"
#include "Zervikon/Chrome/WorkspaceTheme.h"
#include "Zervikon/Chrome/WorkspaceToolbarView.h"
#include "Zervikon/Linking/ProjectLinking.h"
#include "Zervikon/MainWindow/ActionMenuOverlay.h"
#include "Zervikon/MainWindow/ContentViewModel.h"
#include "Zervikon/MainWindow/WindowActionMenus.h"
#include "Zervikon/MainWindow/WindowBackgroundWork.h"
#include "Zervikon/MainWindow/WindowCloud.h"
#include "Zervikon/MainWindow/WindowResets.h"
#include "Zervikon/MainWindow/WindowSheetRecords.h"
#include "Zervikon/MainWindow/WindowSheets.h"
#include "Zervikon/MainWindow/WorkflowStepActions.h"
#include "Zervikon/ProjectWindow/AutomaticWork.h"
#include "Zervikon/ProjectWindow/RecognitionControls.h"
#include "Zervikon/Session/BackgroundTasksToolbarButton.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "Zervikon/Workflow/OverprintOptionsSheet.h"
#include "Zervikon/Workflow/WorkflowActions.h"

#include <QActionGroup>
#include <QContextMenuEvent>
#include <QMenu>
#include <QToolBar>
#include <QWidgetAction>

namespace zv {

namespace {

// The toolbar with the label-style choice in its context menu.
class WorkspaceToolbar final : public QToolBar {
public:
    explicit WorkspaceToolbar(QWidget* parent) : QToolBar(parent) {}
    // Gets the picked style; the toolbar keeps showing the old one until setToolbarLabelStyle() is
    // called.
    std::function<void(ToolbarLabelStyle)> choose;
    // A function instead of a colour, so the menu takes the tint of the step that is current when
    // it opens. Left empty, the menu gets no tint.
    std::function<QColor()> tint;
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
            // Copies the style, because the entry it comes from no longer exists when the slot
            // runs.
            connect(a, &QAction::triggered, this, [this, s = choice.style] {
                if (choose)
                    choose(s);
            });
        }
        // Comes after the loop, so the rows it themes are all in the menu.
        ThemedMenuRows::apply(&menu, tint ? std::optional(tint()) : std::nullopt, true);
        menu.exec(event->globalPos());
    }
};

// The anchor's position when it has one, otherwise the fallback. Callers here pass {0, 8}: top 0,
// trailing 8.
ActionMenuPosition menuPosition(const ActionMenuAnchor::Location& anchor, ActionMenuPosition fallback)
{
    if (const auto p = anchor.position())
        return {p->top, p->trailing};
    return fallback;
}

// Translates the window's menu entries for the toolbar's own menu control, in the same order. An
// entry without a symbol gets a null string.
QList<ToolbarMenuItem> toolbarItems(const QList<ActionMenuItem>& items)
{
    QList<ToolbarMenuItem> out;
    for (const ActionMenuItem& i : items)
        out << ToolbarMenuItem{i.title, i.enabled, i.help, i.symbol.value_or(QString()), i.perform};
    return out;
}

} // namespace

// Builds the toolbar on the first call. The QToolBar is just a shell around one
// WorkspaceToolbarView, which holds the controls: the common ones are connected here once, those
// of a step in stepControls(). The style and the state are applied last, since they need
// toolbarView_ and tasksButton_.
QToolBar* ContentView::workspaceToolbar()
{
    if (toolbar_)
        return toolbar_;
    auto* bar = new WorkspaceToolbar(this);
    bar->choose = [this](ToolbarLabelStyle s) { Q_EMIT toolbarLabelStyleChosen(s); };
    bar->tint = [this] { return controlTint(controller_->state().workStep); };
    toolbar_ = bar;
    toolbar_->setObjectName(QStringLiteral("workspace-toolbar"));
    toolbar_->setMovable(false);
    toolbar_->setFloatable(false);
    toolbar_->setContextMenuPolicy(Qt::DefaultContextMenu);
    // Without padding and spacing the toolbar view fills the whole bar.
    toolbar_->setStyleSheet(QStringLiteral("QToolBar#workspace-toolbar { border: none; padding: 0px; spacing: 0px; }"));
    const ProjectWindowContext& context = controller_->context();
    toolbarView_ = new WorkspaceToolbarView(controller_->selection(), context.preferences, toolbar_);
    toolbarView_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    tasksButton_ = new BackgroundTasksToolbarButton(toolbarView_, &context.tasks, &context.clock, &context.preferences);
    toolbarView_->setLeadingControl(tasksButton_);
    auto* item = new QWidgetAction(toolbar_);
    item->setObjectName(QStringLiteral("background-tasks"));
    item->setText(QStringLiteral("Achtergrondtaken"));
    // This one action carries the complete toolbar view, the tasks button included, and takes
    // ownership of it.
    item->setDefaultWidget(toolbarView_);
    toolbar_->addAction(item);
    // The view calls back for the controls of a step, so they are created and connected to the
    // controller in one place.
    toolbarView_->setControlsFactory([this](WorkStep step, QWidget* parent) { return stepControls(step, parent); });
    // The controller starts the cover of the change (or ends it on a pick back) and commits the step.
    connect(toolbarView_, &WorkspaceToolbarView::stepPicked, this, [this](WorkStep step) { controller_->selectWorkStep(step); });
    const QList<QWidget*> common = toolbarView_->commonControls();
    for (QWidget* control : common) {
        auto* button = qobject_cast<QAbstractButton*>(control);
        if (!button)
            continue;
        // The slot recognises the button by its object name. A name not handled below does
        // nothing, so renaming a control means changing it here and in refreshToolbar() too.
        const QString name = control->objectName();
        connect(button, &QAbstractButton::clicked, this, [this, name] {
            ProjectWindowController& c = *controller_;
            // Tested again at the click, because refreshToolbar() blocks just the mouse: a focused
            // button can still be pressed from the keyboard.
            if (!c.canUseToolbar(c.state().toolbarStep))
                return;
            if (name == QLatin1String("sidebar")) {
                c.update([](WindowState& s) { s.sidebarVisible = !s.sidebarVisible; });
            } else if (name == QLatin1String("info")) {
                toggleInfoPanel();
            } else if (name == QLatin1String("smart-invert")) {
                // In dark appearance the button sets an override in this window's state, the
                // opposite of what is shown now: inverted pages give an override of false. In
                // light appearance it flips the stored preference instead.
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

// Keeps the style for a toolbar that is built later; an existing one is updated in its menu, its
// view and the tasks button.
void ContentView::setToolbarLabelStyle(ToolbarLabelStyle style)
{
    labelStyle_ = style;
    if (!toolbar_)
        return;
    static_cast<WorkspaceToolbar*>(toolbar_)->style = style;
    toolbarView_->setLabelStyle(style);
    // The tasks button gets its caption with titles and icons together, not with titles alone.
    tasksButton_->setShowsCaption(style == ToolbarLabelStyle::titleAndIcon);
}

// Brings the controls in line with the controller's state without changing that state, so it can
// be called after any change, and also to put back a picker whose choice was refused.
void ContentView::refreshToolbar()
{
    if (!toolbarView_)
        return;
    const WindowState& s = controller_->state();
    // The assignment step counts as split when a reference is open; the other three have a flag of
    // their own.
    toolbarView_->setSplitState(WorkspacePDFSplitState{s.assignmentReference.has_value(), s.linkingPDFSplit,
                                                       s.markingPDFSplit, s.discussionPDFSplit});
    // A goal is something that has to be done before the step can be used. While there is one the
    // actions are disabled with a reason: for analysis that a question must be marked first, for
    // other steps that the assignment must be finished.
    const bool acceptsActions = !controller_->goal(s.toolbarStep);
    toolbarView_->setActionsEnabled(acceptsActions, s.toolbarStep == WorkStep::analysis
                                                        ? QStringLiteral("Kijk eerst minstens één opgave na.")
                                                        : QStringLiteral("Rond eerst Toewijzen af."));
    // Differs from acceptsActions: this one decides whether the mouse reaches the controls, the
    // other whether they look enabled.
    const bool enabled = controller_->canUseToolbar(s.toolbarStep);
    for (QWidget* control : toolbarView_->commonControls()) {
        // A control that ignores the mouse keeps its normal look, so a toolbar that is blocked for
        // a moment does not turn grey.
        control->setAttribute(Qt::WA_TransparentForMouseEvents, !enabled);
        if (control->objectName() == QLatin1String("sidebar"))
            if (auto* b = dynamic_cast<CircularToolbarButton*>(control))
                b->setTitle(s.sidebarVisible ? QStringLiteral("Verberg zijbalk") : QStringLiteral("Toon zijbalk"));
        if (control->objectName() == QLatin1String("smart-invert"))
            if (auto* b = dynamic_cast<CircularToolbarButton*>(control)) {
                // Title and symbol follow what the pages look like now, and the title names what a
                // click will do: with inverted pages it offers to switch inverting off.
                const bool inverted = WindowLookups::invertsPDFColors(s);
                b->setTitle(inverted ? QStringLiteral("Schakel slim omkeren uit") : QStringLiteral("Slim omkeren"));
                b->setSymbol(inverted ? QStringLiteral("moon") : QStringLiteral("sun.max"));
                // In the analysis step the button also needs a PDF on screen, so it is disabled in
                // the statistics mode.
                b->setEnabled(acceptsActions && (s.toolbarStep != WorkStep::analysis || analysisHasPDF()));
            }
        if (control->objectName() == QLatin1String("info") || control->objectName() == QLatin1String("sidebar"))
            control->setEnabled(acceptsActions);
    }
    for (QWidget* control : toolbarView_->visibleActionControls()) {
        control->setAttribute(Qt::WA_TransparentForMouseEvents, !enabled);
        const QString name = control->objectName();
        if (name == QLatin1String("import")) {
            // The absence of a reason is what enables the button, so it is never disabled without
            // an explanation.
            const auto reason = WindowMenus::importButtonReason(controller_->menus().importConditions());
            control->setEnabled(!reason);
            toolbarView_->setControlReason(control, reason);
        } else if (name == QLatin1String("order")) {
            // The first segment, index 0, stands for horizontal. The same mapping is used in
            // stepControls() for both directions.
            if (auto* picker = qobject_cast<ToolbarModePicker*>(control))
                picker->setSelectedIndex(s.horizontal ? 0 : 1);
        } else if (name == QLatin1String("analysis-mode")) {
            // The enumerator's number is the picker's index, so the order of AnalysisWorkspaceMode
            // and that of the segments have to stay the same.
            if (auto* picker = qobject_cast<ToolbarModePicker*>(control))
                picker->setSelectedIndex(int(s.analysisMode));
        } else if (name == QLatin1String("export")) {
            if (auto* menu = qobject_cast<CircularToolbarMenu*>(control)) {
                // While recognition reports progress the export menu is closed off, with this text
                // as the reason.
                const auto reason = controller_->work().recognition().progress()
                                        ? std::optional(QStringLiteral("Wacht tot de herkenning klaar is."))
                                        : std::nullopt;
                // Built again at each refresh, because which exports are possible depends on the
                // project and on running recognition.
                menu->setItems(toolbarItems(exportMenuItems()), controlTint(s.toolbarStep));
                menu->setEnabled(!reason);
                toolbarView_->setControlReason(menu, reason);
            }
        }
    }
}

// Tells whether the analysis step has pages to show, which decides if the smart-invert button can
// be used there. Statistics have none, the overprint mode needs at least one source, and the
// document mode depends on the student shown.
bool ContentView::analysisHasPDF() const
{
    const Project& p = controller_->project();
    const WindowState& s = controller_->state();
    const auto hasPages = [](const Student& student) { return !student.pages.isEmpty(); };
    switch (s.analysisMode) {
    case AnalysisWorkspaceMode::statistics: return false;
    case AnalysisWorkspaceMode::overprint: return !actions_->overprintSources().isEmpty();
    case AnalysisWorkspaceMode::document: {
        // The caller goes by toolbarStep, which can be analysis while workStep is still another
        // step. No particular student is on show then, so any student with pages will do.
        if (s.workStep != WorkStep::analysis)
            return std::any_of(p.students.cbegin(), p.students.cend(), hasPages);
        // Sorted as the analysis step sorts them, because the first of this list stands in when no
        // student is selected.
        const QList<Student> students = AnalysisStudents::analysisStudents(p, s.analysisSort);
        for (const Student& student : students)
            if (s.analysisStudentID && student.id == *s.analysisStudentID)
                return hasPages(student);
        return !students.isEmpty() && hasPages(students.first());
    }
    }
    return false;
}

// Called by the toolbar view through the factory set in workspaceToolbar(). The standard controls
// come back ready made; here they get their current values and their connections. The static casts
// rely on standardControls() giving each object name the matching control type.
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
            // The anchor is a member, so it points at the import button built last, and the
            // position is worked out at the click, not now.
            importAnchor_.setView(button);
            connect(button, &QAbstractButton::clicked, this, [this] {
                controller_->menus().toggleImportMenu(menuPosition(importAnchor_, {0, 8}));
            });
        } else if (name == QLatin1String("pdf-layout")) {
            // Captures the step the button was built for, so it switches the split of that step.
            connect(static_cast<QAbstractButton*>(control), &QAbstractButton::clicked, this, [this, step] {
                ProjectWindowController& c = *controller_;
                if (!c.canUseToolbar(step))
                    return;
                // While an assignment reference is open the linking split is left as it is.
                if (step == WorkStep::linking && c.state().assignmentReference)
                    return;
                // Steps without a branch here, assignment and analysis, change nothing.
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
            // The picker has already moved when this runs. If the step cannot be used,
            // refreshToolbar() sets it back to the value in the state.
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
                // The range is tested before the cast, so the state never gets a value outside the
                // three modes: index 2 is accepted, index 3 leads to a refresh.
                if (controller_->canUseToolbar(WorkStep::analysis) && index >= 0 && index <= 2)
                    controller_->update([index](WindowState& w) { w.analysisMode = AnalysisWorkspaceMode(index); });
                else
                    refreshToolbar();
            });
        } else if (name == QLatin1String("export")) {
            // The entries for the start; refreshToolbar() replaces them as the conditions change.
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
    // The permission is tested when the entry is picked, not when the menu is built, since the
    // state can change while the menu is open. The guarded pointer covers a view that is gone by
    // then.
    a.importFiles = [self](InputKind kind) {
        if (self && self->controller_->canUseToolbar(WorkStep::assignment))
            self->actions_->importFiles(kind);
    };
    a.openEditor = [self](ManualAssessmentEntryKind kind) {
        if (self)
            self->openAssessmentEditor(kind);
    };
    return WindowMenus::importMenuItems(controller_->menus().importConditions(), !p.students.isEmpty(),
                                        !p.questions.isEmpty(), a);
}

QList<ActionMenuItem> ContentView::exportMenuItems()
{
    const Project& p = controller_->project();
    WindowMenus::ExportConditions conditions;
    conditions.canExportExcel = p.canExportExcel();
    conditions.hasScanPages = !p.allPages().isEmpty();
    conditions.canPreviewOverprint = !actions_->overprintSources().isEmpty();
    conditions.recognitionInProgress = controller_->work().recognition().progress().has_value();
    QPointer<ContentView> self(this);
    // Wraps an export so that it runs only if the view still exists and the analysis step can be
    // used at the moment of the pick. `run` is copied into the returned function, which outlives
    // this call.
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

// Returns null when no overprint summary is recorded, so there is no sheet without something to
// show. The callbacks hold the controller through a guarded pointer and do nothing once it is
// gone.
QDialog* ContentView::overprintSheet(QWidget* parent)
{
    const std::optional<OverprintSummary>& summary = controller_->sheets().records().overprintSummary;
    if (!summary)
        return nullptr;
    QPointer<ProjectWindowController> controller(controller_);
    return new OverprintOptionsSheet(
        controller_->stateRecord().overprintCalibration, *summary,
        [controller] {
            if (controller)
                controller->sheets().cancelOverprintOptions();
        },
        [controller](OverprintScope scope) {
            if (controller)
                controller->sheets().exportFromOverprintOptions(scope);
        },
        parent);
}

void ContentView::prepareOverprint()
{
    const OverprintSummary summary = actions_->overprintSummary();
    // With no sheets to print the options would have nothing to apply to, so a failure is reported
    // and the sheet does not open.
    if (summary.sheetCount == 0) {
        controller_->sheets().reportFailure(QStringLiteral("Geen geldige A3-boekjes gevonden voor overdruk."));
        return;
    }
    controller_->sheets().presentOverprintOptions(summary);
}

// Collects the conditions of this moment and the actions for the entries; refreshActionMenu()
// calls it again on a refresh, so the entries follow the state while the menu is open.
QList<ActionMenuItem> ContentView::recognitionMenuItems()
{
    const Project& p = controller_->project();
    const WindowState& s = controller_->state();
    const ScanRecognitionScope scope = WindowMenus::recognitionMenuScope(s.workStep);
    WindowMenus::RecognitionConditions c;
    c.workStep = s.workStep;
    c.recognitionInProgress = controller_->work().recognition().progress().has_value();
    // The reason the sidebar's recognition row gives.
    c.unavailableReason = RecognitionControls::unavailableReason(controller_->linking(), scope);
    c.hasSelectedScanPages = !s.selectedScanPages.isEmpty();
    // A project without proposals counts as zero.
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
        // No value means that recognition is not limited to chosen pages. That differs from an
        // empty list, with which the function returns below.
        std::optional<QList<PageRef>> pages;
        if (selectedOnly) {
            pages.emplace();
            const QSet<PageRef> selected = self->controller_->state().selectedScanPages;
            // Walking the project's pages instead of the set gives them in project order and drops
            // references the project no longer has: with pages 1 to 5 and a selection of 4, 2 and
            // 9 the result is 2, 4.
            for (const PageRef& page : self->controller_->project().allPages())
                if (selected.contains(page))
                    *pages << page;
            if (pages->isEmpty())
                return;
        }
        // Recognition is passed on as a follow-up to the download offer. It may run later, so the
        // view is tested once more inside it.
        self->controller_->work().withQwenDownloadOffer([self, pages, scope] {
            if (self)
                self->controller_->work().recognizeScans(pages, scope, true, false);
        });
    };
    a.reviewCloudProposals = [self] {
        if (self)
            self->controller_->update([](WindowState& w) { w.showsCloudLinkingReview = true; });
    };
    a.previewCloud = [self] {
        if (self)
            self->controller_->previewCloudRecognition();
    };
    a.startCloudForCurrentSet = [self] {
        if (self)
            self->controller_->startIndividualCloudAssessment(CloudAssessmentRun::Mode::linking);
    };
    return WindowMenus::recognitionMenuItems(c, a);
}

// Opens the menu only when the button has a position; there is no fallback here as there is for
// the sort menu. The entries are left empty because refreshActionMenu() builds them itself.
void ContentView::openRecognitionMenu(QWidget* button)
{
    ActionMenuAnchor::Location anchor;
    anchor.setView(button);
    const auto position = anchor.position();
    if (!position)
        return;
    controller_->menus().openActionMenu(
        {AssignmentActionMenu::Kind::recognition, {position->top, position->trailing}, {}});
}

void ContentView::showSortMenu(QWidget* button, StudentSort current, const QString& originalTitle,
                               std::function<void(StudentSort)> choose, const QList<ActionMenuItem>& extraItems)
{
    ActionMenuAnchor::Location anchor;
    anchor.setView(button);
    QList<WindowMenus::SortOption> options;
    for (const auto& [title, sort] : StudentSorting::options(originalTitle))
        options << WindowMenus::SortOption{title, int(sort)};
    // The menu works with plain numbers, so the sort order goes in as an int and is cast back on a
    // pick. An empty `choose` is allowed and makes the pick do nothing.
    const QList<ActionMenuItem> items = WindowMenus::sortMenuItems(
        options, int(current), [choose](int value) { if (choose) choose(StudentSort(value)); }, extraItems);
    // The entries travel with the menu, as refreshActionMenu() has no other source for those of a
    // sort menu.
    controller_->menus().openActionMenu({AssignmentActionMenu::Kind::sort, menuPosition(anchor, {0, 8}), items});
}

// Brings the overlay in line with the menu the controller has open: hides it, or creates it when
// needed, fills it and shows it.
void ContentView::refreshActionMenu()
{
    const auto& menu = controller_->menus().actionMenu();
    QWidget* host = window();
    // Without a surrounding window there is nothing to lay the overlay over. A blocked controller
    // just hides it: the menu record stays, so a later refresh can show the menu again.
    if (!menu || controller_->isBlocked() || !host || host == this) {
        if (overlay_)
            overlay_->hide();
        return;
    }
    // The overlay is a child of the window it covers. When the view has moved to another window
    // the old one is deleted and a new one made there.
    if (!overlay_ || overlay_->parentWidget() != host) {
        delete overlay_;
        QPointer<ContentView> self(this);
        // Closing goes through the controller, so its menu record and the overlay do not drift
        // apart.
        overlay_ = new ActionMenuOverlay([self] {
            if (self)
                self->controller_->menus().closeActionMenu();
        }, host);
    }
    // Set at each refresh, because the window may have been resized since the last one.
    overlay_->setGeometry(host->contentsRect());
    QList<ActionMenuItem> items;
    // Import and recognition entries are built afresh, so their enabled states match the project
    // now; other menus show the entries they were opened with.
    switch (menu->kind) {
    case AssignmentActionMenu::Kind::imports: items = importMenuItems(); break;
    case AssignmentActionMenu::Kind::recognition: items = recognitionMenuItems(); break;
    default: items = menu->items; break;
    }
    overlay_->show(*menu, items, controlTint(controller_->state().workStep));
}

} // namespace zv
