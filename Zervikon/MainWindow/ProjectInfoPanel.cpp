#include "Zervikon/MainWindow/ProjectInfoPanel.h"

#include "Zervikon/Chrome/ToolbarControls.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QLineEdit>
#include <algorithm>
#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QTextCursor>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace zv {

namespace {

QFrame* infoDivider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

QLabel* infoLabel(const QString& text, QWidget* parent, bool secondary = false, bool selectable = false)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (secondary)
        label->setForegroundRole(QPalette::PlaceholderText);
    if (selectable)
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// The lowest edge, in screen coordinates, of the bars across the top of `owner`: its menu bar, the
// tab bar of its tabs and the tool bars at the top of the windows in them. Below it the window
// has no more bars, only its content.
int topBarsBottom(const QWidget& owner)
{
    int bottom = owner.mapToGlobal(QPoint(0, 0)).y();
    const auto take = [&bottom](const QWidget* bar) {
        if (bar && bar->isVisible())
            bottom = std::max(bottom, bar->mapToGlobal(QPoint(0, bar->height())).y());
    };
    if (const auto* host = qobject_cast<const QMainWindow*>(&owner)) {
        take(host->menuWidget());
        if (const auto* tabs = qobject_cast<const QTabWidget*>(host->centralWidget()))
            take(tabs->tabBar());
    }
    for (QToolBar* bar : owner.findChildren<QToolBar*>()) {
        const auto* window = qobject_cast<const QMainWindow*>(bar->parentWidget());
        if (window && window->toolBarArea(bar) == Qt::TopToolBarArea)
            take(bar);
    }
    return bottom;
}

// The parts of the controls of `owner` that show on the screen: buttons, fields, menus, sliders,
// tab bars and pickers, in screen coordinates: a place is looked for that covers none of them.
QList<QRect> shownControls(const QWidget& owner)
{
    QList<QRect> controls;
    for (const QWidget* w : owner.findChildren<QWidget*>()) {
        if (!w->isVisible() || w->window() != &owner)
            continue;
        if (!qobject_cast<const QAbstractButton*>(w) && !qobject_cast<const QLineEdit*>(w) &&
            !qobject_cast<const QComboBox*>(w) && !qobject_cast<const QAbstractSpinBox*>(w) &&
            !qobject_cast<const QAbstractSlider*>(w) && !qobject_cast<const QTabBar*>(w) &&
            !qobject_cast<const RoundedModePicker*>(w) && !qobject_cast<const ToolbarModePicker*>(w))
            continue;
        const QRect shown = w->visibleRegion().boundingRect();
        if (!shown.isEmpty())
            controls << QRect(w->mapToGlobal(shown.topLeft()), shown.size());
    }
    return controls;
}

// A value of a section's row on one line: a long one (a scan file's name) is cut in the middle to
// the width the panel leaves it, so the values below it stay in view; the whole value is its tip.
class InfoValueLabel final : public QLabel {
public:
    InfoValueLabel(const QString& text, QWidget* parent) : QLabel(parent), full_(text)
    {
        setTextFormat(Qt::PlainText);
        setWordWrap(false);
        setTextInteractionFlags(Qt::TextSelectableByMouse);
        refit();
    }
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(full_) + 2, QLabel::sizeHint().height()}; }
    QSize minimumSizeHint() const override { return {20, QLabel::minimumSizeHint().height()}; }
    const QString& fullText() const { return full_; }

protected:
    void resizeEvent(QResizeEvent* e) override
    {
        QLabel::resizeEvent(e);
        refit();
    }

private:
    void refit()
    {
        const QString shown = fontMetrics().elidedText(full_, Qt::ElideMiddle, std::max(0, width()));
        setToolTip(shown == full_ ? QString() : full_);
        if (text() != shown)
            setText(shown);
    }
    QString full_;
};

QFont infoSemibold(QFont font)
{
    font.setWeight(QFont::DemiBold);
    return font;
}

} // namespace

// The panel's window: closing it by its close button ends like every other close.
class ProjectInfoPanel::PanelWindow final : public QWidget {
public:
    PanelWindow(ProjectInfoPanel& panel, QWidget* owner) : QWidget(owner, Qt::Tool), panel_(panel)
    {
        setObjectName(QStringLiteral("info-panel"));
        setWindowTitle(QStringLiteral("Info"));
        setAttribute(Qt::WA_ShowWithoutActivating);
        setMinimumSize(ProjectInfoPanel::minimumSize);
        resize(ProjectInfoPanel::defaultSize);
    }
    // Taken away with its owner window: the panel is closed.
    ~PanelWindow() override
    {
        panel_.closed();
        panel_.content_ = nullptr;
        panel_.stack_ = nullptr;
        panel_.commentBox_ = nullptr;
        panel_.editor_ = nullptr;
        panel_.editorStudent_.reset();
    }

protected:
    void closeEvent(QCloseEvent* event) override
    {
        QWidget::closeEvent(event);
        panel_.closed();
    }

private:
    ProjectInfoPanel& panel_;
};

ProjectInfoPanel::ProjectInfoPanel(QObject* parent) : QObject(parent) {}

ProjectInfoPanel::~ProjectInfoPanel()
{
    open_ = false;
    delete window_.data();
}

void ProjectInfoPanel::attach(QWidget* owner)
{
    if (owner == owner_)
        return;
    close();
    // The panel belongs to one window; a new owner gets a new panel.
    delete window_.data();
    owner_ = owner;
}

void ProjectInfoPanel::toggle(const InfoPanelSnapshot& snapshot, WorkStep step, CommentHandler onStudentComment)
{
    if (open_) {
        close();
        return;
    }
    if (!owner_)
        return;
    setWorkspaceStep(step);
    onStudentComment_ = std::move(onStudentComment);
    snapshot_ = snapshot;
    if (!window_) {
        create();
        // Placed once beside the owner's right edge, below its bars (the toolbar lies inside the
        // window, under the title bar and the menu bar); where that would cover a control of the
        // content, further down, or further left where the whole height is taken, at the first
        // place that covers none. Later openings keep where the teacher left it.
        const QRect ownerFrame = owner_->frameGeometry();
        const int top = std::max(ownerFrame.top() + 64, topBarsBottom(*owner_) + 8);
        const QRect area = owner_->screen() ? owner_->screen()->availableGeometry() : QRect();
        const auto onScreen = [&area](QRect frame) {
            if (area.isEmpty())
                return frame;
            frame.moveRight(std::min(frame.right(), area.right()));
            frame.moveBottom(std::min(frame.bottom(), area.bottom()));
            frame.moveLeft(std::max(frame.left(), area.left()));
            frame.moveTop(std::max(frame.top(), area.top()));
            return frame;
        };
        const QRect first = onScreen(QRect(QPoint(ownerFrame.right() + 1 - window_->width() - 18, top), window_->size()));
        const QList<QRect> controls = shownControls(*owner_);
        const auto free = [&](const QRect& frame) {
            const auto covered = [&frame](const QRect& control) { return control.intersects(frame); };
            return onScreen(frame) == frame && frame.bottom() <= ownerFrame.bottom() &&
                   frame.left() >= ownerFrame.left() && std::none_of(controls.cbegin(), controls.cend(), covered);
        };
        QRect frame = first; // no free place: at least none of the window's bars is covered
        constexpr int step = 8;
        bool found = free(first);
        for (int x = first.left(); !found && x >= ownerFrame.left(); x -= step)
            for (int y = first.top(); !found && y + first.height() - 1 <= ownerFrame.bottom(); y += step)
                if (const QRect candidate(QPoint(x, y), first.size()); free(candidate)) {
                    frame = candidate;
                    found = true;
                }
        window_->move(frame.topLeft());
    }
    open_ = true;
    redraw();
    window_->show();
    window_->raise();
}

void ProjectInfoPanel::refresh(const InfoPanelSnapshot& snapshot)
{
    if (!open_ || snapshot_ == snapshot)
        return;
    snapshot_ = snapshot;
    redraw();
}

void ProjectInfoPanel::setWorkspaceStep(WorkStep step)
{
    if (step == step_)
        return;
    step_ = step;
    if (open_)
        redraw();
}

void ProjectInfoPanel::close()
{
    if (open_ && window_)
        window_->close();
}

void ProjectInfoPanel::closed()
{
    onStudentComment_ = {};
    open_ = false;
}

void ProjectInfoPanel::create()
{
    window_ = new PanelWindow(*this, owner_->window());
    auto* outer = new QVBoxLayout(window_);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(window_);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    content_ = new QWidget(scroll);
    stack_ = new QVBoxLayout(content_);
    stack_->setContentsMargins(14, 14, 14, 14);
    stack_->setSpacing(12);
    scroll->setWidget(content_);

    // The comment editor stays while the content is redrawn, so typing keeps its place.
    commentBox_ = new QWidget(content_);
    auto* box = new QVBoxLayout(commentBox_);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(5);
    auto* title = infoLabel(QStringLiteral("Algemene opmerking"), commentBox_);
    title->setFont(infoSemibold(title->font()));
    editor_ = new QPlainTextEdit(commentBox_);
    editor_->setObjectName(QStringLiteral("info-comment"));
    editor_->setAccessibleName(QStringLiteral("Algemene opmerking"));
    editor_->setFixedHeight(72);
    editor_->setTabChangesFocus(true);
    box->addWidget(title);
    box->addWidget(editor_);
    connect(editor_, &QPlainTextEdit::textChanged, this, [this] {
        if (updatingEditor_ || !editorStudent_ || !onStudentComment_)
            return;
        onStudentComment_(*editorStudent_, editor_->toPlainText());
    });
}

void ProjectInfoPanel::showComment(const InfoPanelSnapshot::StudentComment& comment)
{
    QPalette p = editor_->palette();
    p.setColor(QPalette::Highlight, accent(step_));
    editor_->setPalette(p);
    const bool sameStudent = editorStudent_ == comment.studentID;
    editorStudent_ = comment.studentID;
    if (sameStudent && editor_->toPlainText() == comment.text)
        return;
    updatingEditor_ = true;
    if (sameStudent) {
        // Keeps the teacher's place and undo history.
        QTextCursor cursor(editor_->document());
        cursor.select(QTextCursor::Document);
        cursor.insertText(comment.text);
    } else {
        editor_->setPlainText(comment.text);
        editor_->moveCursor(QTextCursor::Start);
        editor_->ensureCursorVisible();
    }
    updatingEditor_ = false;
}

QWidget* ProjectInfoPanel::sectionView(const InfoPanelSnapshot::Section& section, QWidget* parent)
{
    auto* view = new QWidget(parent);
    view->setObjectName(QStringLiteral("info-section-") + section.id);
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);
    auto* header = new QToolButton(view);
    header->setObjectName(QStringLiteral("info-section-toggle"));
    header->setText(section.title);
    header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    header->setAutoRaise(true);
    header->setCheckable(true);
    // A disclosure heading, not a button that stays pressed.
    header->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 0px; }"));
    header->setFont(infoSemibold(header->font()));
    const bool expanded = expanded_.value(section.id, section.expanded);
    expanded_.insert(section.id, expanded);
    header->setChecked(expanded);
    header->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    column->addWidget(header);

    auto* body = new QWidget(view);
    auto* grid = new QGridLayout(body);
    grid->setContentsMargins(0, 5, 0, 0);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(5);
    int row = 0;
    for (const InfoPanelSnapshot::Row& r : section.rows) {
        grid->addWidget(infoLabel(r.label, body, true), row, 0);
        auto* value = new InfoValueLabel(r.value, body);
        value->setObjectName(QStringLiteral("info-value"));
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(value, row, 1);
        ++row;
    }
    grid->setColumnStretch(0, 1);
    if (section.detail) {
        QLabel* detail = infoLabel(*section.detail, body, true);
        QFont small = detail->font();
        small.setPointSizeF(small.pointSizeF() * 0.85);
        detail->setFont(small);
        grid->addWidget(detail, row, 0, 1, 2);
    }
    body->setVisible(expanded);
    column->addWidget(body);
    const QString id = section.id;
    connect(header, &QToolButton::toggled, body, [this, id, header, body](bool on) {
        expanded_.insert(id, on);
        header->setArrowType(on ? Qt::DownArrow : Qt::RightArrow);
        body->setVisible(on);
    });
    return view;
}

void ProjectInfoPanel::redraw()
{
    if (!window_ || !stack_)
        return;
    ++redraws_;
    // Everything but the comment editor is built anew; the editor keeps its focus and text.
    while (QLayoutItem* item = stack_->takeAt(0)) {
        if (QWidget* w = item->widget(); w && w != commentBox_)
            delete w;
        delete item;
    }
    QPalette tinted = window_->palette();
    tinted.setColor(QPalette::Highlight, accent(step_));
    tinted.setColor(QPalette::Link, accent(step_));
    window_->setPalette(tinted);
    if (!snapshot_) {
        commentBox_->hide();
        stack_->addStretch(1);
        return;
    }
    const InfoPanelSnapshot& s = *snapshot_;
    auto* heading = new QWidget(content_);
    auto* headingColumn = new QVBoxLayout(heading);
    headingColumn->setContentsMargins(0, 0, 0, 0);
    headingColumn->setSpacing(3);
    QLabel* title = infoLabel(s.title, heading);
    title->setObjectName(QStringLiteral("info-title"));
    QFont headline = infoSemibold(title->font());
    headline.setPointSizeF(headline.pointSizeF() * 1.15);
    title->setFont(headline);
    headingColumn->addWidget(title);
    if (s.context) {
        QLabel* context = infoLabel(*s.context, heading, true, true);
        context->setObjectName(QStringLiteral("info-context"));
        headingColumn->addWidget(context);
    }
    stack_->addWidget(heading);
    for (int i = 0; i < s.sections.size(); ++i) {
        stack_->addWidget(infoDivider(content_));
        stack_->addWidget(sectionView(s.sections[i], content_));
        // The comment stands under the first section.
        if (i == 0 && s.studentComment) {
            stack_->addWidget(infoDivider(content_));
            stack_->addWidget(commentBox_);
        }
    }
    if (s.sections.isEmpty() && s.studentComment) {
        stack_->addWidget(infoDivider(content_));
        stack_->addWidget(commentBox_);
    }
    commentBox_->setVisible(s.studentComment.has_value());
    if (s.studentComment)
        showComment(*s.studentComment);
    stack_->addStretch(1);
}

} // namespace zv
