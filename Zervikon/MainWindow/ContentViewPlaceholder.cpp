// The workspace view until the work steps are built: a summary of the project and its step.
#include "Zervikon/MainWindow/ContentView.h"

#include "Platform/Document/WidgetWindowSystem.h"
#include "Platform/Document/WindowSystem.h"
#include "Platform/Preferences/Preferences.h"
#include "Zervikon/Model/CollegeColors.h"
#include "Zervikon/MainWindow/WindowAlerts.h"
#include "Zervikon/Document/ProjectWindowPlacement.h"
#include "Zervikon/Session/BackgroundTasksToolbarButton.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "Zervikon/Session/ProjectSession.h"
#include "Zervikon/Session/WorkspaceCommands.h"
#include "Zervikon/Settings/WorkspaceStepMenuRouter.h"
#include "Zervikon/Settings/ZervikonPreferences.h"

#include <QActionGroup>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace zv {

namespace {

// Takes the title from the list behind the step commands, so the view names a step as those items
// do. A step that has no item there gives a null string.
QString stepTitle(WorkStep step)
{
    for (const auto& item : WorkspaceStepCommands::stepItems())
        if (item.step == step)
            return item.title;
    return {};
}

// The switch has no default, so a compiler can report a step that was added without a colour. The
// return after it covers a value outside the enumerators, which gets the assignment colour.
QColor stepColor(WorkStep step)
{
    switch (step) {
    case WorkStep::assignment: return CollegeColors::assignBlue();
    case WorkStep::linking: return CollegeColors::linkPurple();
    case WorkStep::marking: return CollegeColors::magentaInk();
    case WorkStep::analysis: return CollegeColors::analyseGreen();
    case WorkStep::discussion: return CollegeColors::discussDarkBlue();
    }
    return CollegeColors::assignBlue();
}

// The toolbar with the label-style choice in its context menu.
class WorkspaceToolbar final : public QToolBar {
public:
    WorkspaceToolbar(ContentView* view) : QToolBar(view), view_(view) {}
    // Receives the picked style. The toolbar does not change its own style on a pick: the check
    // mark moves once setToolbarLabelStyle() writes `style`.
    std::function<void(ToolbarLabelStyle)> choose;
    // The view's labelStyle_ as last passed on by setToolbarLabelStyle(); it decides which entry
    // is checked when the menu opens.
    ToolbarLabelStyle style = ToolbarLabelStyle::iconOnly;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override
    {
        // The menu can live on the stack because exec() below blocks until it closes; the group
        // and the actions are its children and go with it.
        QMenu menu(this);
        // An action group is exclusive by default, so the three checkable entries behave as radio
        // buttons.
        auto* group = new QActionGroup(&menu);
        const std::pair<ToolbarLabelStyle, QString> choices[] = {
            {ToolbarLabelStyle::titleAndIcon, QStringLiteral("Symbool en tekst")},
            {ToolbarLabelStyle::iconOnly, QStringLiteral("Alleen symbool")},
            {ToolbarLabelStyle::titleOnly, QStringLiteral("Alleen tekst")},
        };
        for (const auto& [s, title] : choices) {
            QAction* a = menu.addAction(title);
            a->setCheckable(true);
            a->setChecked(s == style);
            group->addAction(a);
            // `s = s` copies the style into the lambda: the slot runs during exec(), after the
            // loop and its bindings have ended, and a structured binding cannot be captured by
            // name before C++20.
            connect(a, &QAction::triggered, this, [this, s = s] {
                if (choose)
                    choose(s);
            });
        }
        menu.exec(event->globalPos());
    }

private:
    ContentView* view_;
};

} // namespace

// The position is restored before the first refresh(), so the view opens on the restored step
// instead of showing another step first. The toolbar is not built here but on the first call of
// workspaceToolbar(). The `projectURL` parameter has been moved from, so the body reads
// projectURL_.
ContentView::ContentView(ProjectDocument& document, std::optional<QString> projectURL, ProjectSession* session,
                         ZervikonAccount* account, QWidget* parent)
    : QWidget(parent), document_(document), projectURL_(std::move(projectURL)), session_(session), account_(account)
{
    setObjectName(QStringLiteral("workspace"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 40, 40, 40);
    // Together with the stretch of 3 at the end this puts the texts a little above the middle: of
    // 500 free pixels 200 go above and 300 below.
    layout->addStretch(2);
    title_ = new QLabel(this);
    // A label guesses its format by default; plain text keeps a document name with tags in it from
    // being rendered as rich text.
    title_->setTextFormat(Qt::PlainText);
    title_->setAlignment(Qt::AlignCenter);
    QFont big = font();
    // Relative to the widget's own font, so the title follows the user's font size: 10 points
    // become 20, and the step line below becomes 13.
    big.setPointSizeF(big.pointSizeF() * 2.0);
    big.setBold(true);
    title_->setFont(big);
    stepLine_ = new QLabel(this);
    stepLine_->setAlignment(Qt::AlignCenter);
    QFont mid = font();
    mid.setPointSizeF(mid.pointSizeF() * 1.3);
    stepLine_->setFont(mid);
    summary_ = new QLabel(this);
    summary_->setTextFormat(Qt::PlainText);
    summary_->setAlignment(Qt::AlignCenter);
    summary_->setWordWrap(true);
    QPalette secondary = summary_->palette();
    // The placeholder colour sets the summary and the note back against the title.
    secondary.setColor(QPalette::WindowText, palette().color(QPalette::PlaceholderText));
    summary_->setPalette(secondary);
    auto* note = new QLabel(QStringLiteral("De werkruimte voor deze stap volgt in een volgende versie van Zervikon."), this);
    note->setAlignment(Qt::AlignCenter);
    note->setWordWrap(true);
    note->setPalette(secondary);
    layout->addWidget(title_);
    layout->addSpacing(6);
    layout->addWidget(stepLine_);
    layout->addSpacing(14);
    layout->addWidget(summary_);
    layout->addSpacing(4);
    layout->addWidget(note);
    layout->addStretch(3);

    // The position the window left off at: the local state of the file wins over the file's own.
    const auto placement = document_.value().windowPlacement();
    // Has to come before resume() is read, or the position below would lack what the local state
    // holds.
    placement->restoreLocalState(projectURL_);
    resume_ = placement->resume();
    // The session's record is the last resort, asked only when the file gave no position and there
    // is a session.
    if (!resume_ && session_)
        resume_ = session_->workspaceResume(projectURL_);
    // Without a position from either source step_ keeps its initial value, and resume_ stays empty
    // until a step is chosen.
    if (resume_)
        step_ = resume_->step;

    // Slots run in the order they were connected, so the labels are up to date before
    // focusedValuesChanged reaches its listeners.
    connect(&document_, &ProjectDocument::valueChanged, this, &ContentView::refresh);
    connect(&document_, &ProjectDocument::valueChanged, this, &ContentView::focusedValuesChanged);
    // Passing `this` as context ends the connection with the view, while the shared preferences
    // live on. One key is enough, because it is the only preference refresh() reads.
    connect(&Preferences::standard(), &Preferences::changed, this, [this](const QString& key) {
        if (key == ZervikonPreferences::saturatedToolbarColorsKey)
            refresh();
    });
    refresh();
}

ContentView::~ContentView() = default;

// Builds the toolbar on the first call and returns the same one afterwards. The style and the
// contents are applied at the end, since setToolbarLabelStyle() and refresh() leave the toolbar
// out until toolbar_ is set.
QToolBar* ContentView::workspaceToolbar()
{
    if (toolbar_)
        return toolbar_;
    auto* bar = new WorkspaceToolbar(this);
    bar->choose = [this](ToolbarLabelStyle s) { Q_EMIT toolbarLabelStyleChosen(s); };
    toolbar_ = bar;
    // The style sheets in refresh() select the toolbar by this name; with another name here they
    // would no longer match.
    toolbar_->setObjectName(QStringLiteral("workspace-toolbar"));
    toolbar_->setMovable(false);
    toolbar_->setFloatable(false);
    // With this policy Qt delivers the event to contextMenuEvent(), where the label-style menu is
    // built.
    toolbar_->setContextMenuPolicy(Qt::DefaultContextMenu);
    toolbar_->setIconSize(QSize(18, 18));
    stepTitle_ = new QLabel(toolbar_);
    QFont f = stepTitle_->font();
    f.setPointSizeF(f.pointSizeF() * 1.15);
    f.setBold(true);
    stepTitle_->setFont(f);
    stepTitle_->setContentsMargins(10, 0, 10, 0);
    toolbar_->addWidget(stepTitle_);
    // The expanding spacer takes the free width and so pushes the tasks button to the far end.
    auto* spacer = new QWidget(toolbar_);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar_->addWidget(spacer);
    tasksButton_ = new BackgroundTasksToolbarButton(toolbar_);
    auto* item = new QWidgetAction(toolbar_);
    item->setObjectName(QStringLiteral("background-tasks"));
    item->setText(QStringLiteral("Achtergrondtaken"));
    // The widget action takes ownership of the button; tasksButton_ is a plain way to reach it
    // later.
    item->setDefaultWidget(tasksButton_);
    toolbar_->addAction(item);
    auto* trailing = new QWidget(toolbar_);
    trailing->setFixedWidth(6);
    toolbar_->addWidget(trailing);
    // Applies a style that may have been set while there was no toolbar yet.
    setToolbarLabelStyle(labelStyle_);
    refresh();
    return toolbar_;
}

// The style is kept even without a toolbar, and workspaceToolbar() applies it when it builds one.
void ContentView::setToolbarLabelStyle(ToolbarLabelStyle style)
{
    labelStyle_ = style;
    if (!toolbar_)
        return;
    // The cast holds because workspaceToolbar() is where toolbar_ is set, and it creates a
    // WorkspaceToolbar.
    static_cast<WorkspaceToolbar*>(toolbar_)->style = style;
    switch (style) {
    case ToolbarLabelStyle::iconOnly: toolbar_->setToolButtonStyle(Qt::ToolButtonIconOnly); break;
    case ToolbarLabelStyle::titleOnly: toolbar_->setToolButtonStyle(Qt::ToolButtonTextOnly); break;
    case ToolbarLabelStyle::titleAndIcon: toolbar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon); break;
    }
    tasksButton_->setShowsCaption(style == ToolbarLabelStyle::titleAndIcon);
}

// A new place for the document brings its own local state into the placement. The step on screen
// stays as it is, because resume_ and step_ are not read again.
void ContentView::setProjectURL(std::optional<QString> url)
{
    if (url == projectURL_)
        return;
    projectURL_ = std::move(url);
    document_.value().windowPlacement()->restoreLocalState(projectURL_);
    refresh();
}

// The order matters: rememberWorkspacePosition() reads step_, so it is set first, and the view is
// refreshed before the signal so that listeners find it up to date. Choosing the current step does
// nothing and sends no signal.
void ContentView::selectStep(WorkStep step)
{
    if (step == step_)
        return;
    step_ = step;
    rememberWorkspacePosition();
    refresh();
    Q_EMIT focusedValuesChanged();
}

void ContentView::rememberWorkspacePosition()
{
    // Starts from the position kept so far, so that whatever else it holds survives and just the
    // step is replaced.
    ProjectWorkspaceResume next = resume_.value_or(ProjectWorkspaceResume());
    next.step = step_;
    // An equal position needs no writing. With resume_ still empty the test fails, so the first
    // choice is recorded.
    if (resume_ && *resume_ == next)
        return;
    resume_ = next;
    if (session_)
        session_->rememberWorkspace(next, projectURL_);
    const auto placement = document_.value().windowPlacement();
    // A save is scheduled only when the placement reports that it took over something new.
    if (placement->remember(next))
        placement->scheduleSave(projectURL_);
}

// Hands over resume_ once more and then flushes; the flush comes last so that it includes this
// position. If no position was ever kept nothing is handed over, but the session still writes what
// it has.
void ContentView::windowWillClose()
{
    if (resume_) {
        if (session_)
            session_->rememberWorkspace(*resume_, projectURL_);
        if (document_.value().windowPlacement()->remember(*resume_))
            document_.value().windowPlacement()->scheduleSave(projectURL_);
    }
    if (session_)
        session_->flushWorkspacePositions();
}

std::optional<WorkflowResetAction> ContentView::workflowResetAction()
{
    WorkflowResetAction action;
    action.step = step_;
    // Measured when the action is made, so it can be out of date by the time it is used;
    // requestWorkflowReset() tests again.
    action.isEnabled = WorkflowReset::hasWorkflowProgress(document_.project(), step_);
    QPointer<ContentView> self(this);
    // The action may be held longer than the view exists. The guarded pointer then turns the call
    // into one that does nothing.
    action.confirm = [self] {
        if (self)
            self->requestWorkflowReset();
    };
    return action;
}

// Keeps the question from appearing over something else: the project window must be the key
// window, have no sheet, and no modal window may be running.
bool ContentView::isKeyWindowWithoutSheet() const
{
    WindowSystem& windows = WindowSystem::shared();
    // The project window is the page this view is the content of.
    QObject* me = parentWidget() ? static_cast<QObject*>(parentWidget()) : window();
    return windows.keyWindow() == me && !windows.hasAttachedSheet(me) && !windows.hasModalWindow();
}

void ContentView::requestWorkflowReset()
{
    if (!isKeyWindowWithoutSheet() || !WorkflowReset::hasWorkflowProgress(document_.project(), step_))
        return;
    // The step is fixed before the question is asked, so the step named in the dialog is the one
    // that is reset, even if step_ changes while it is open.
    const WorkStep step = step_;
    if (WindowAlerts::shared().confirm(window(), WorkflowReset::resetWarningTitle(step),
                                       WorkflowReset::confirmationMessage(step), WorkflowReset::resetConfirmation(step)))
        resetWorkflow(step);
}

// Works on a copy, so the document stays untouched when there is nothing to reset, and all changes
// arrive in a single write under one name.
void ContentView::resetWorkflow(WorkStep step)
{
    MarkingDocument copy = document_.value();
    if (!WorkflowReset::resetWorkflow(copy.project, step))
        return;
    QString name = WorkflowReset::resetMenuTitle(step);
    // Removes the ellipsis (U+2026) that a menu title carries: a title "Reset…" would name the
    // change "Reset".
    name.remove(QChar(0x2026));
    document_.write(copy, name);
}

// Derives all texts afresh from the document and step_, so it can be called after any change. The
// toolbar half is skipped until workspaceToolbar() has built it.
void ContentView::refresh()
{
    const Project& p = document_.project();
    title_->setText(document_.displayName());
    stepLine_->setText(QStringLiteral("Werkstap: %1").arg(stepTitle(step_)));
    qint64 pages = 0;
    for (const ScanFile& scan : p.scans)
        pages += scan.pageCount();
    QStringList parts;
    // Singular for exactly 1, plural otherwise, so an empty project reads "0 leerlingen".
    parts << (p.students.size() == 1 ? QStringLiteral("1 leerling") : QStringLiteral("%1 leerlingen").arg(p.students.size()));
    parts << (p.questions.size() == 1 ? QStringLiteral("1 opgave") : QStringLiteral("%1 opgaven").arg(p.questions.size()));
    parts << (p.scans.size() == 1 ? QStringLiteral("1 scan") : QStringLiteral("%1 scans").arg(p.scans.size()));
    // The page count joins the scans part, which is the last one: two scans of 20 and 28 pages
    // give "2 scans (48 pagina's)". With no pages the brackets are left out.
    if (pages > 0)
        parts.last() += pages == 1 ? QStringLiteral(" (1 pagina)") : QStringLiteral(" (%1 pagina's)").arg(pages);
    QString summary = parts.join(QStringLiteral(" · "));
    // The class and test get a line of their own above the counts: class 4B and test Toets 3 give
    // "4B – Toets 3", a line break and then the counts. With neither, the counts stand alone.
    if (p.className || p.examTitle)
        summary.prepend(QStringList{p.className.value_or(QString()), p.examTitle.value_or(QString())}.join(QStringLiteral(" – ")).trimmed() +
                        QStringLiteral("\n"));
    summary_->setText(summary);

    if (toolbar_) {
        stepTitle_->setText(stepTitle(step_));
        // A preference that was never set falls back to the default.
        const bool saturated = Preferences::standard()
                                   .boolValue(ZervikonPreferences::saturatedToolbarColorsKey)
                                   .value_or(ZervikonPreferences::defaultSaturatedToolbarColors);
        if (saturated) {
            const QColor c = stepColor(step_);
            // The sheet is replaced as a whole, so the other branch also takes away the white
            // label text that belongs to the coloured background. QColor::name() gives the #rrggbb
            // form the sheet needs.
            toolbar_->setStyleSheet(QStringLiteral("QToolBar#workspace-toolbar { background: %1; border: none; padding: 4px; }"
                                                   "QToolBar#workspace-toolbar QLabel { color: white; }")
                                        .arg(c.name()));
        } else {
            toolbar_->setStyleSheet(QStringLiteral("QToolBar#workspace-toolbar { border: none; padding: 4px; }"));
        }
        tasksButton_->update();
    }
}

} // namespace zv
