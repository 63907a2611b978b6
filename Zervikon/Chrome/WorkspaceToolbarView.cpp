/*
 * Draws the tinted toolbar and keeps its contents in line with the selection, the preferences, the
 * window activity and the palette. A step change reported by WorkspaceSelection starts the colour
 * blend and goes on to rows_, whose callback rowsChanged matches the row widgets to the model by
 * row id. refreshAppearance then hands ink and appearance to the controls and runs layOut, which
 * places the children by hand. While a transition runs, a timer calls tick to fade and repaint.
 * tintStart_ and rowStart_ hold the start time, and a negative value means that nothing is
 * running.
 */
#include "Zervikon/Chrome/WorkspaceToolbarView.h"

#include "Platform/Accessibility/Motion.h"
#include "Platform/Preferences/Preferences.h"
#include "Zervikon/Chrome/DisabledReason.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QTimer>
#include <algorithm>

namespace zv {

namespace {
const QString saturatedKey = QStringLiteral("SaturatedToolbarColors");
// A step control's own reason for being disabled, shown while its step is not blocked.
const char* ownReasonProperty = "zvOwnDisabledReason";
using namespace WorkspaceToolbarLayout;
} // namespace

WorkspaceToolbarView::WorkspaceToolbarView(WorkspaceSelection& selection, Preferences& preferences, QWidget* parent)
    : QWidget(parent), selection_(selection), preferences_(preferences)
{
    setObjectName(QStringLiteral("workspace-toolbar"));
    // paintEvent fills the whole rectangle itself.
    setAutoFillBackground(false);
    // split_ is read when a row is built, not when the factory is stored, so a row made later gets
    // the current split state.
    factory_ = [this](WorkStep step, QWidget* p) { return standardControls(step, split_, p); };
    tabs_ = new ToolbarModePicker(QStringLiteral("Werkstap"), workStepTabOptions(), ToolbarModePicker::Placement::tabBar, this);
    tabs_->setObjectName(QStringLiteral("work-step-tabs"));
    tabs_->setFixedControlWidth(stepTabsWidth);
    // The index counts through allWorkSteps, while other places select a tab with int(step), so
    // the tab options, allWorkSteps and the enum must share one order. The pick is passed on as a
    // signal; tint and rows follow when the selection reports its toolbar step.
    connect(tabs_, &ToolbarModePicker::picked, this, [this](int i) { Q_EMIT stepPicked(allWorkSteps[size_t(i)]); });
    actions_ = new QWidget(this);
    actions_->setObjectName(QStringLiteral("workspace-actions"));
    common_ = standardCommonControls(this);
    rows_ = std::make_unique<WorkspaceToolbarRows>(selection.toolbarStep(), selection.scheduler(), [this] { rowsChanged(); });
    frames_ = new QTimer(this);
    frames_->setInterval(16);
    connect(frames_, &QTimer::timeout, this, &WorkspaceToolbarView::tick);
    activity_ = new WorkspaceWindowActivity(this);
    connect(activity_, &WorkspaceWindowActivity::changed, this, [this](bool) { refreshAppearance(); });
    connect(&selection_, &WorkspaceSelection::toolbarStepChanged, this, &WorkspaceToolbarView::toolbarStepChanged);
    // Turning reduced motion off needs no action here, because the setting is read afresh at the
    // next step change.
    connect(&preferences_, &Preferences::changed, this, [this](const QString& key) {
        if (key == saturatedKey)
            refreshAppearance();
        else if (key == Motion::reduceMotionKey && reduceMotion())
            rows_->reduceMotionTurnedOn();
    });
    tintFrom_ = tintTo_ = WorkspaceColors::TintBlends::of(selection.toolbarStep());
    // rowsChanged uses tabs_ and actions_ directly and reads activity_ through refreshAppearance,
    // so these must be made before this first call.
    rowsChanged();
    refreshAppearance();
}

WorkspaceToolbarView::~WorkspaceToolbarView() = default;

bool WorkspaceToolbarView::reduceMotion() const { return Motion::reducesMotion(preferences_); }

// leading_ is a QPointer: a control deleted elsewhere becomes null and drops out of the next
// layout. Null is accepted and gives its space to the tabs.
void WorkspaceToolbarView::setLeadingControl(QWidget* control)
{
    leading_ = control;
    if (control)
        control->setParent(this);
    layOut();
}

// The row ids stay the same, so rowsChanged would keep the old widgets if they were not removed
// here. They are deleted at once, so this must not run from a signal of a control inside a row.
void WorkspaceToolbarView::setControlsFactory(ControlsFactory factory)
{
    factory_ = std::move(factory);
    for (QWidget* w : std::as_const(rowWidgets_))
        delete w;
    rowWidgets_.clear();
    rowsChanged();
}

// The toolbar owns the controls it is given and deletes the previous ones at once, so the new list
// must not contain a control of the old one.
void WorkspaceToolbarView::setCommonControls(const QList<QWidget*>& controls)
{
    qDeleteAll(common_);
    common_ = controls;
    for (QWidget* w : common_)
        w->setParent(this);
    refreshAppearance();
}

void WorkspaceToolbarView::setLabelStyle(ToolbarLabelStyle style)
{
    appearance_.labelStyle = style;
    refreshAppearance();
}

void WorkspaceToolbarView::setSplitState(const WorkspacePDFSplitState& state)
{
    if (state == split_)
        return;
    // Goes through all rows, not just the visible one, and uses the row's own step, since the same
    // state can mean split for one step and not for another.
    split_ = state;
    // The layout buttons change in place: rebuilding the rows would delete the button being clicked.
    for (const WorkspaceToolbarRow& row : rows_->rows())
        if (QWidget* w = rowWidgets_.value(row.id))
            for (auto* b : w->findChildren<CircularToolbarButton*>(QStringLiteral("pdf-layout"), Qt::FindDirectChildrenOnly)) {
                showSplitState(b, row.step, split_);
                showReason(b);
            }
    layOut();
}

// Disabling the container disables the row controls through Qt's parent rule and leaves their own
// enabled flags alone, so a layout button that was disabled by itself stays so after unblocking.
// The common controls are not inside actions_: they stay enabled and take just the reason.
void WorkspaceToolbarView::setActionsEnabled(bool enabled, const QString& reason)
{
    actions_->setEnabled(enabled);
    actions_->setToolTip(enabled ? QString() : reason);
    // Blocking with an empty reason stores none, so the controls then fall back to their own
    // reasons.
    blockedReason_ = enabled || reason.isEmpty() ? std::nullopt : std::optional(reason);
    for (QWidget* row : std::as_const(rowWidgets_))
        for (QWidget* c : row->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            showReason(c);
    for (QWidget* c : std::as_const(common_))
        setDisabledReason(c, blockedReason_);
}

// Setting an invalid QVariant removes a dynamic property, which lets showReason tell "no reason"
// from an empty text. This stores the reason without showing it; showReason must follow.
void WorkspaceToolbarView::setOwnReason(QWidget* control, const std::optional<QString>& reason)
{
    control->setProperty(ownReasonProperty, reason ? QVariant(*reason) : QVariant());
}

void WorkspaceToolbarView::setControlReason(QWidget* control, const std::optional<QString>& reason)
{
    setOwnReason(control, reason);
    showReason(control);
}

void WorkspaceToolbarView::showReason(QWidget* control) const
{
    // A blocked step's reason stands over every control of its row.
    if (blockedReason_) {
        setDisabledReason(control, blockedReason_);
        return;
    }
    const QVariant own = control->property(ownReasonProperty);
    setDisabledReason(control, own.isValid() ? std::optional(own.toString()) : std::nullopt);
}

// Direct children only, so that widgets inside a picker are not listed as controls. The list is
// empty when the visible row has no widget yet.
QList<QWidget*> WorkspaceToolbarView::visibleActionControls() const
{
    QWidget* row = rowWidgets_.value(rows_->visibleRow().id);
    return row ? row->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly) : QList<QWidget*>{};
}

// Passing no value returns to the activity that activity_ reports.
void WorkspaceToolbarView::overrideWindowActivity(std::optional<bool> active)
{
    activityOverride_ = active;
    refreshAppearance();
}

QColor WorkspaceToolbarView::backgroundColor() const
{
    return WorkspaceColors::toolbarTint(currentBlends(), appearance_.saturated, appearance_.windowActive, appearance_.dark,
                                        palette().color(QPalette::Window));
}

// The blend on screen at this moment. The share of the duration that has passed is eased before
// mixing: halfway through, easeOut gets 0.5. At rest the target is returned without asking the
// clock.
WorkspaceColors::TintBlends WorkspaceToolbarView::currentBlends() const
{
    if (tintStart_.count() < 0)
        return tintTo_;
    const double t = double((selection_.scheduler().now() - tintStart_).count()) /
                     double(WorkspaceSelection::toolbarTransitionDuration.count());
    return WorkspaceColors::TintBlends::between(tintFrom_, tintTo_, easeOut(t));
}

void WorkspaceToolbarView::toolbarStepChanged(WorkStep step)
{
    const bool still = reduceMotion();
    // Taken before tintTo_ and tintStart_ change, so a pick in the middle of a blend carries on
    // from the colour on screen instead of jumping.
    tintFrom_ = still ? WorkspaceColors::TintBlends::of(step) : currentBlends();
    tintTo_ = WorkspaceColors::TintBlends::of(step);
    tintStart_ = still ? std::chrono::milliseconds(-1) : selection_.scheduler().now();
    // Must be set before rows_->stepChanged, because rowsChanged reads it to decide whether a new
    // row starts transparent.
    rowStart_ = tintStart_;
    tabs_->setSelectedIndex(int(step));
    tabs_->setSelectionTint(accent(step));
    // The width of the outgoing row has to be handed over now: after stepChanged, visibleRow may
    // name another row.
    if (QWidget* row = rowWidgets_.value(rows_->visibleRow().id))
        rows_->measuredVisibleWidth(row->width());
    rows_->stepChanged(step, still);
    if (!still)
        frames_->start();
    update();
}

// One frame of the transition. The tint needs just the repaint, as backgroundColor works it out
// from the clock, while the row's opacity is set here.
void WorkspaceToolbarView::tick()
{
    const auto elapsed = selection_.scheduler().now() - tintStart_;
    // A negative start counts as done. That settles a change without motion which arrives while
    // the timer is still running from an earlier one.
    const bool done = tintStart_.count() < 0 || elapsed >= WorkspaceSelection::toolbarTransitionDuration;
    // The row fades over 250 ms: at 125 ms easeOut gets 0.5.
    if (QWidget* row = rowWidgets_.value(rows_->visibleRow().id))
        if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(row->graphicsEffect()))
            effect->setOpacity(done ? 1.0 : easeOut(double(elapsed.count()) / 250.0));
    if (done) {
        tintStart_ = std::chrono::milliseconds(-1);
        // A row built from now on shows at once: no frames fade it in.
        rowStart_ = std::chrono::milliseconds(-1);
        tintFrom_ = tintTo_;
        frames_->stop();
        // Removing the effect deletes it and lets the row paint directly again, rather than
        // through an offscreen image.
        if (QWidget* row = rowWidgets_.value(rows_->visibleRow().id))
            row->setGraphicsEffect(nullptr);
    }
    update();
}

// Brings the widgets in line with the rows: widgets of vanished ids are deleted, new ids get a
// widget, and the others are kept so that their controls hold their state.
void WorkspaceToolbarView::rowsChanged()
{
    QSet<QUuid> alive;
    for (const WorkspaceToolbarRow& row : rows_->rows())
        alive.insert(row.id);
    for (auto it = rowWidgets_.begin(); it != rowWidgets_.end();) {
        if (!alive.contains(it.key())) {
            delete it.value();
            // erase returns the next entry; advancing the old iterator would be invalid.
            it = rowWidgets_.erase(it);
        } else {
            ++it;
        }
    }
    const WorkspaceToolbarRow& visible = rows_->visibleRow();
    for (const WorkspaceToolbarRow& row : rows_->rows()) {
        QWidget* w = rowWidgets_.value(row.id);
        if (!w) {
            w = new QWidget(actions_);
            // An empty factory gives a row without controls, which layOut sizes to zero width.
            for (QWidget* control : factory_ ? factory_(row.step, w) : QList<QWidget*>{}) {
                control->setParent(w);
                showReason(control);
            }
            rowWidgets_.insert(row.id, w);
            // Starting at opacity 0 relies on tick to raise it. Outside a transition no frames
            // run, and the row would stay invisible.
            if (rowStart_.count() >= 0 && row.id == visible.id) {
                auto* effect = new QGraphicsOpacityEffect(w);
                effect->setOpacity(0);
                w->setGraphicsEffect(effect);
            }
        }
        const bool isVisible = row.id == visible.id;
        // A child created under a parent that is already on screen stays hidden until it is shown
        // explicitly, so new rows need this too.
        w->setVisible(isVisible);
        w->setAttribute(Qt::WA_TransparentForMouseEvents, !isVisible);
    }
    tabs_->setSelectedIndex(int(selection_.toolbarStep()));
    tabs_->setSelectionTint(accent(selection_.toolbarStep()));
    refreshAppearance();
}

// A control of neither type is passed over and gets just the palette from refreshAppearance.
void WorkspaceToolbarView::applyAppearance(QWidget* control)
{
    if (auto* b = qobject_cast<CircularToolbarButton*>(control))
        b->setAppearance(appearance_);
    else if (auto* m = qobject_cast<ToolbarModePicker*>(control))
        m->setAppearance(appearance_);
}

void WorkspaceToolbarView::refreshAppearance()
{
    // Without a stored preference the colours are saturated.
    appearance_.saturated = preferences_.boolValue(saturatedKey).value_or(true);
    appearance_.windowActive = activityOverride_.value_or(activity_ ? activity_->isActive() : true);
    appearance_.dark = isDarkAppearance(palette());
    // The dark colour scheme on the saturated tint: white ink for every child.
    QPalette ink = palette();
    // The white ink goes into a copy for the children. Set on the toolbar itself, it would raise a
    // palette change that leads back here, and the dark check above would read the altered
    // palette.
    if (appearance_.whiteInk()) {
        ink.setColor(QPalette::WindowText, Qt::white);
        ink.setColor(QPalette::ButtonText, Qt::white);
    }
    for (QWidget* w : rowWidgets_)
        for (QWidget* c : w->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            c->setPalette(ink);
            applyAppearance(c);
        }
    for (QWidget* c : common_) {
        c->setPalette(ink);
        applyAppearance(c);
    }
    if (leading_) {
        leading_->setPalette(ink);
        applyAppearance(leading_);
    }
    tabs_->setPalette(ink);
    tabs_->setAppearance(appearance_);
    layOut();
    // The size hint depends on the label style and the step, so the surrounding layout must ask
    // for it again.
    updateGeometry();
    update();
}

// Leaves 8 pixels above and below the row: a row height of 40 would give 56.
QSize WorkspaceToolbarView::sizeHint() const
{
    const double h = toolbarRowHeight(appearance_.labelStyle) + 2 * 8;
    return QSize(int(requiredWidth(selection_.toolbarStep(), appearance_.labelStyle, ToolbarLook::captionMeasure(font()))),
                 int(h));
}

// Works inward from both edges. left and right mark the space still free, and the tabs come last
// because they take what remains between them.
void WorkspaceToolbarView::layOut()
{
    const int rowHeight = int(toolbarRowHeight(appearance_.labelStyle));
    const int top = (height() - rowHeight) / 2;
    auto place = [&](QWidget* w, int x) {
        const QSize s = w->sizeHint();
        w->setGeometry(x, top + (rowHeight - s.height()) / 2, s.width(), s.height());
        return x + s.width();
    };
    int left = int(margin);
    if (leading_)
        left = place(leading_, left) + int(itemSpacing);

    // From the trailing edge: the common controls, then the step's actions.
    int right = width() - int(margin);
    int commonWidth = 0;
    for (QWidget* c : common_)
        commonWidth += c->sizeHint().width();
    // Gaps lie between controls, so there is one fewer than controls, and none for an empty list.
    // With a spacing of 8, three controls of 40 would take 136.
    commonWidth += int(controlSpacing) * std::max<int>(int(common_.size()) - 1, 0);
    int x = right - commonWidth;
    for (QWidget* c : common_)
        x = place(c, x) + int(controlSpacing);
    right -= commonWidth + int(itemSpacing);

    // Hidden rows are measured as well, so a row has its size before it becomes visible.
    for (QWidget* row : std::as_const(rowWidgets_)) {
        int rx = 0;
        // The order on screen is the child order of the row widget, so it follows when a control
        // became a child, not its place in the factory's list.
        for (QWidget* c : row->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            const QSize s = c->sizeHint();
            c->setGeometry(rx, (rowHeight - s.height()) / 2, s.width(), s.height());
            rx += s.width() + int(controlSpacing);
        }
        // Takes off the gap after the last control. With a spacing of 8, widths 30 and 50 bring rx
        // to 96 and the row to 88. The lower bound keeps an empty row from getting a negative
        // width.
        row->setFixedSize(std::max(0, rx - int(controlSpacing)), rowHeight);
    }
    QWidget* visible = rowWidgets_.value(rows_->visibleRow().id);
    const int visibleWidth = visible ? visible->width() : 0;
    rows_->measuredVisibleWidth(visibleWidth);
    const int groupWidth = int(rows_->width(visibleWidth) + actionsTrailingPadding);
    actions_->setGeometry(right - groupWidth, top, groupWidth, rowHeight);
    // Rows share a right edge, whatever their widths. In a group of 200 with a padding of 4, a row
    // of 150 starts at 46; a wider row starts left of the group and is clipped there.
    for (QWidget* row : std::as_const(rowWidgets_))
        row->move(groupWidth - int(actionsTrailingPadding) - row->width(), 0);
    right -= groupWidth + int(itemSpacing);

    // The step tabs in the middle of the toolbar when there is room, else right after the leading control.
    const QSize t = tabs_->sizeHint();
    int tx = (width() - t.width()) / 2;
    // Off-centre tabs move just far enough to fit. At width 1000 with tabs of 400, the centre
    // gives 300, and a right limit of 650 moves them to 250. The inner max keeps the upper bound
    // from falling below left, which std::clamp does not allow; the tabs then start at left.
    tx = std::clamp(tx, left, std::max(left, right - t.width()));
    tabs_->setGeometry(tx, top + (rowHeight - t.height()) / 2, t.width(), t.height());
}

void WorkspaceToolbarView::resizeEvent(QResizeEvent*) { layOut(); }

// A new palette can switch between light and dark, so the appearance is worked out again.
void WorkspaceToolbarView::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::PaletteChange)
        refreshAppearance();
    QWidget::changeEvent(e);
}

// Passes the current step along, because rows_ was told that the toolbar was hidden and starts
// again from here.
void WorkspaceToolbarView::showEvent(QShowEvent*)
{
    rows_->shown(selection_.toolbarStep());
    layOut();
}

void WorkspaceToolbarView::hideEvent(QHideEvent*) { rows_->hidden(); }

void WorkspaceToolbarView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), backgroundColor());
    // The line along the bottom edge uses the toolbar's own text colour, not the white ink of its
    // children.
    QColor line = palette().color(QPalette::WindowText);
    line.setAlphaF(0.12f);
    p.fillRect(QRect(0, height() - 1, width(), 1), line);
}

// ---- The standard controls

void WorkspaceToolbarView::showSplitState(CircularToolbarButton* button, WorkStep step, const WorkspacePDFSplitState& split)
{
    const bool isSplit = split.isSplit(step);
    // The title names the view that a click leads to, while the symbol below shows the present
    // one.
    button->setTitle(!isSplit                        ? QStringLiteral("Splits weergave")
                     : step == WorkStep::discussion ? QStringLiteral("Enkele weergave")
                                                    : QStringLiteral("Alleen leerlingwerk"));
    button->setSymbol(isSplit ? QStringLiteral("rectangle.split.2x1") : QStringLiteral("rectangle"));
    button->setEnabled(split.isAvailable(step));
    // Stores the reason only, so a caller that changes a button on screen runs showReason
    // afterwards, as setSplitState does.
    setOwnReason(button, split.isAvailable(step) ? std::nullopt
                                                 : std::optional(QStringLiteral("Selecteer leerlingwerk om de weergave te splitsen.")));
}

// The parent owns the controls; the list just refers to them. The object names matter, since
// setSplitState finds the layout buttons by theirs.
QList<QWidget*> WorkspaceToolbarView::standardControls(WorkStep step, const WorkspacePDFSplitState& split, QWidget* parent)
{
    QList<QWidget*> out;
    auto pdfLayout = [&] {
        auto* b = new CircularToolbarButton(QString(), QString(), parent);
        b->setObjectName(QStringLiteral("pdf-layout"));
        // These are the three titles that showSplitState can set, so a title added there belongs
        // here too.
        b->setCaptions({QStringLiteral("Splits weergave"), QStringLiteral("Enkele weergave"), QStringLiteral("Alleen leerlingwerk")});
        showSplitState(b, step, split);
        return b;
    };
    // A step without a case would get an empty row.
    switch (step) {
    case WorkStep::assignment: {
        auto* b = new CircularToolbarButton(QStringLiteral("Importeer"), QStringLiteral("square.and.arrow.down"), parent);
        b->setObjectName(QStringLiteral("import"));
        out << b;
        break;
    }
    case WorkStep::marking: {
        auto* order = new ToolbarModePicker(QStringLiteral("Volgorde"), gradingOrderOptions(),
                                            ToolbarModePicker::Placement::toolbar, parent);
        order->setObjectName(QStringLiteral("order"));
        order->setSelectedIndex(0);
        order->setSelectionTint(accent(WorkStep::marking));
        out << order << pdfLayout();
        break;
    }
    case WorkStep::analysis: {
        auto* mode = new ToolbarModePicker(QStringLiteral("Analyseweergave"), analysisModeOptions(),
                                           ToolbarModePicker::Placement::toolbar, parent);
        mode->setObjectName(QStringLiteral("analysis-mode"));
        mode->setSelectedIndex(0);
        mode->setSelectionTint(controlTint(WorkStep::analysis));
        auto* exportMenu = new CircularToolbarMenu(QStringLiteral("Exporteren"), QStringLiteral("square.and.arrow.up"), parent);
        exportMenu->setObjectName(QStringLiteral("export"));
        out << mode << exportMenu;
        break;
    }
    case WorkStep::linking:
    case WorkStep::discussion: out << pdfLayout(); break;
    }
    return out;
}

// Relies on commonControlCaptions giving at least three entries in the order used here. The
// returned order is the order on screen, from left to right.
QList<QWidget*> WorkspaceToolbarView::standardCommonControls(QWidget* parent)
{
    const auto captions = commonControlCaptions();
    auto* invert = new CircularToolbarButton(QStringLiteral("Slim omkeren"), QStringLiteral("sun.max"), parent);
    invert->setObjectName(QStringLiteral("smart-invert"));
    invert->setCaptions(captions.at(0));
    auto* info = new CircularToolbarButton(QStringLiteral("Info"), QStringLiteral("info.circle"), parent);
    info->setObjectName(QStringLiteral("info"));
    info->setCaptions(captions.at(1));
    auto* sidebar = new CircularToolbarButton(QStringLiteral("Verberg zijbalk"), QStringLiteral("sidebar.right"), parent);
    sidebar->setObjectName(QStringLiteral("sidebar"));
    sidebar->setCaptions(captions.at(2));
    return {invert, info, sidebar};
}

} // namespace zv
