// Stub of the workspace view until the work steps are built: it renders what the
// ContentViewModel derives (a summary of the project and its step) and passes the user's choices
// on to it.
#include "Zervikon/MainWindow/ContentView.h"

#include "Platform/Preferences/Preferences.h"
#include "Zervikon/MainWindow/MarkingKeyCommands.h"
#include "Zervikon/Session/BackgroundTasksToolbarButton.h"
#include "Zervikon/Session/ProjectDocument.h"

#include <QActionGroup>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace zv {

namespace {

// The toolbar with the label-style choice in its context menu.
class WorkspaceToolbar final : public QToolBar {
public:
    explicit WorkspaceToolbar(QWidget* parent) : QToolBar(parent) {}
    // Called with the picked style; may be empty, which the slot below tests. The toolbar leaves
    // its own style alone until the view sets it.
    std::function<void(ToolbarLabelStyle)> choose;
    // Written by ContentView::setToolbarLabelStyle() and read when the menu opens, to mark the
    // current choice.
    ToolbarLabelStyle style = ToolbarLabelStyle::iconOnly;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override
    {
        QMenu menu(this);
        auto* group = new QActionGroup(&menu);
        // The titles and the check mark come from the presentation functions, so this class only
        // turns choices into actions.
        for (const auto& choice : ContentViewPresentation::labelStyleChoices(style)) {
            QAction* a = menu.addAction(choice.title);
            a->setCheckable(true);
            a->setChecked(choice.checked);
            group->addAction(a);
            // The style is copied into the lambda, since `choice` refers to an entry of a
            // temporary list that is gone when the loop ends, while the slot runs later, during
            // exec().
            connect(a, &QAction::triggered, this, [this, s = choice.style] {
                if (choose)
                    choose(s);
            });
        }
        menu.exec(event->globalPos());
    }
};

} // namespace

// The model is built first and restores the workspace position in its constructor, so the
// refresh() at the end already shows the restored step. The toolbar follows later, on the first
// call of workspaceToolbar().
ContentView::ContentView(const ProjectWindowContext& context, QWidget* parent) : QWidget(parent), model_(context)
{
    setObjectName(QStringLiteral("workspace"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 40, 40, 40);
    // The stretch of 2 here and of 3 at the end share the free height, so the texts sit slightly
    // above the middle.
    layout->addStretch(2);
    title_ = new QLabel(this);
    // The title is the document's name, and without this the label could take tags in it for rich
    // text.
    title_->setTextFormat(Qt::PlainText);
    title_->setAlignment(Qt::AlignCenter);
    QFont big = font();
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
    secondary.setColor(QPalette::WindowText, palette().color(QPalette::PlaceholderText));
    summary_->setPalette(secondary);
    auto* note = new QLabel(ContentViewPresentation::pendingWorkspaceNote(), this);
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

    ProjectDocument& document = context.document;
    // Connected before focusedValuesChanged on purpose or not, the order counts: slots run as
    // connected, so the labels are current when that signal goes out.
    connect(&document, &ProjectDocument::valueChanged, this, &ContentView::refresh);
    connect(&document, &ProjectDocument::valueChanged, this, &ContentView::focusedValuesChanged);
    // Which keys matter is the model's decision, so a new preference that changes shown() has to
    // be added to showsPreference() as well. The context object `this` ends the connection with
    // the view.
    connect(&context.preferences, &Preferences::changed, this, [this](const QString& key) {
        if (ContentViewModel::showsPreference(key))
            refresh();
    });
    refresh();
}

ContentView::~ContentView() = default;

// Creates the toolbar once and returns it from then on. Style and contents come last, because both
// functions need toolbar_ and tasksButton_ to be set.
QToolBar* ContentView::workspaceToolbar()
{
    if (toolbar_)
        return toolbar_;
    auto* bar = new WorkspaceToolbar(this);
    bar->choose = [this](ToolbarLabelStyle s) { Q_EMIT toolbarLabelStyleChosen(s); };
    toolbar_ = bar;
    // The selectors in refresh() depend on this name.
    toolbar_->setObjectName(QStringLiteral("workspace-toolbar"));
    toolbar_->setMovable(false);
    toolbar_->setFloatable(false);
    toolbar_->setContextMenuPolicy(Qt::DefaultContextMenu);
    toolbar_->setIconSize(QSize(18, 18));
    stepTitle_ = new QLabel(toolbar_);
    QFont f = stepTitle_->font();
    f.setPointSizeF(f.pointSizeF() * 1.15);
    f.setBold(true);
    stepTitle_->setFont(f);
    stepTitle_->setContentsMargins(10, 0, 10, 0);
    toolbar_->addWidget(stepTitle_);
    auto* spacer = new QWidget(toolbar_);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar_->addWidget(spacer);
    const ProjectWindowContext& context = model_.context();
    tasksButton_ = new BackgroundTasksToolbarButton(toolbar_, &context.tasks, &context.clock, &context.preferences);
    auto* item = new QWidgetAction(toolbar_);
    item->setObjectName(QStringLiteral("background-tasks"));
    item->setText(QStringLiteral("Achtergrondtaken"));
    // Passes ownership of the button to the action, which in turn belongs to the toolbar.
    item->setDefaultWidget(tasksButton_);
    toolbar_->addAction(item);
    auto* trailing = new QWidget(toolbar_);
    trailing->setFixedWidth(6);
    toolbar_->addWidget(trailing);
    setToolbarLabelStyle(labelStyle_);
    refresh();
    return toolbar_;
}

void ContentView::setToolbarLabelStyle(ToolbarLabelStyle style)
{
    labelStyle_ = style;
    if (!toolbar_)
        return;
    // Holds as long as workspaceToolbar() assigns nothing but a WorkspaceToolbar to toolbar_.
    static_cast<WorkspaceToolbar*>(toolbar_)->style = style;
    switch (style) {
    case ToolbarLabelStyle::iconOnly: toolbar_->setToolButtonStyle(Qt::ToolButtonIconOnly); break;
    case ToolbarLabelStyle::titleOnly: toolbar_->setToolButtonStyle(Qt::ToolButtonTextOnly); break;
    case ToolbarLabelStyle::titleAndIcon: toolbar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon); break;
    }
    tasksButton_->setShowsCaption(style == ToolbarLabelStyle::titleAndIcon);
}

// The model compares and stores the address; false means nothing changed, and the refresh is
// spared.
void ContentView::setProjectURL(std::optional<QString> url)
{
    if (model_.setProjectURL(std::move(url)))
        refresh();
}

// When the model returns true it has already stored the step, so refresh() shows the new one, and
// the signal goes out only after that.
void ContentView::selectStep(WorkStep step)
{
    if (!model_.selectStep(step))
        return;
    refresh();
    Q_EMIT focusedValuesChanged();
}

void ContentView::windowWillClose() { model_.windowWillClose(); }

std::optional<WorkflowResetAction> ContentView::workflowResetAction()
{
    WorkflowResetAction action = model_.workflowResetAction();
    QPointer<ContentView> self(this);
    // Replaces the model's confirmation with one that goes through the view, which knows the
    // project window. The guarded pointer makes a late call harmless once the view is gone.
    action.confirm = [self] {
        if (self)
            self->requestWorkflowReset();
    };
    return action;
}

// The window system knows the project window as the page this view sits in, hence the parent.
// Without a parent the view is its own window, and window() returns that.
QObject* ContentView::projectWindow() const
{
    return parentWidget() ? static_cast<QObject*>(parentWidget()) : static_cast<QObject*>(window());
}

bool ContentView::handleMarkingKey(MarkingKey key)
{
    // The steps' workspaces that carry out these commands are not built yet: no key is used.
    const std::optional<WorkspaceKeyCommand> command = MarkingKeyCommands::command(MarkingKeyWindowState{workStep()}, key);
    return command && false;
}

// The model tests whether the reset may be asked for and asks the question; the view only supplies
// the window for it.
void ContentView::requestWorkflowReset() { model_.requestWorkflowReset(projectWindow()); }

// There is no refresh here because the view follows the document's valueChanged. The model's
// result, false when there was nothing to reset, is not needed.
void ContentView::resetWorkflow(WorkStep step) { model_.resetWorkflow(step); }

void ContentView::refresh()
{
    // Taken once, so the labels and the toolbar show the same state.
    const ContentViewShown shown = model_.shown();
    title_->setText(shown.title);
    stepLine_->setText(shown.stepLine);
    summary_->setText(shown.summary);
    if (!toolbar_)
        return;
    stepTitle_->setText(shown.toolbarTitle);
    // The colour is present only with saturated toolbar colours. Without it the plain sheet
    // replaces the earlier one, and the white label text goes along with the background.
    if (shown.toolbarColor)
        toolbar_->setStyleSheet(QStringLiteral("QToolBar#workspace-toolbar { background: %1; border: none; padding: 4px; }"
                                               "QToolBar#workspace-toolbar QLabel { color: white; }")
                                    .arg(shown.toolbarColor->name()));
    else
        toolbar_->setStyleSheet(QStringLiteral("QToolBar#workspace-toolbar { border: none; padding: 4px; }"));
    tasksButton_->update();
}

} // namespace zv
