#include "Zervikon/AnalysisStep/AnalysisFeedbackSidebarView.h"

#include "Zervikon/AnalysisStep/AnalysisStudents.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

namespace zv {

namespace {

constexpr int idRole = Qt::UserRole + 1;

QIcon dot(const QColor& color)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QRectF(4, 4, 8, 8));
    return QIcon(pixmap);
}

} // namespace

AnalysisFeedbackSidebarView::AnalysisFeedbackSidebarView(AnalysisFeedbackCallbacks callbacks, QWidget* parent)
    : QWidget(parent), callbacks_(std::move(callbacks))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 6);
    column->setSpacing(8);
    className_ = new QLabel(this);
    QFont semibold = className_->font();
    semibold.setWeight(QFont::DemiBold);
    className_->setFont(semibold);
    className_->setContentsMargins(11, 0, 11, 0);
    examTitle_ = new QLabel(this);
    examTitle_->setTextFormat(Qt::PlainText);
    className_->setTextFormat(Qt::PlainText);
    examTitle_->setContentsMargins(11, 0, 11, 0);
    examTitle_->setForegroundRole(QPalette::PlaceholderText);
    auto* heading = new QVBoxLayout;
    heading->setSpacing(0);
    heading->addWidget(className_);
    heading->addWidget(examTitle_);
    column->addLayout(heading);

    search_ = new QLineEdit(this);
    search_->setPlaceholderText(QStringLiteral("Zoek leerling"));
    search_->setClearButtonEnabled(true);
    connect(search_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (callbacks_.search)
            callbacks_.search(text);
    });
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(8, 0, 8, 0);
    searchRow->addWidget(search_);
    column->addLayout(searchRow);

    list_ = new QListWidget(this);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setWordWrap(true);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    column->addWidget(list_, 1);
    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const QUuid id = item->data(idRole).toUuid();
        if (id.isNull())
            return;
        if (editing_ && *editing_ != id) {
            editing_.reset();
            editorBox_->hide();
        }
        if (callbacks_.select)
            callbacks_.select(id);
    });
    connect(list_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        const QUuid id = item->data(idRole).toUuid();
        for (const Student& s : std::as_const(shown_))
            if (s.id == id)
                beginEditing(id, AnalysisFeedback::editableText(s));
    });
    connect(list_, &QListWidget::customContextMenuRequested, this, [this](const QPoint& at) { showMenu(at); });

    editorBox_ = new QWidget(this);
    auto* editorColumn = new QVBoxLayout(editorBox_);
    editorColumn->setContentsMargins(8, 0, 8, 0);
    editor_ = new QPlainTextEdit(editorBox_);
    editor_->setPlaceholderText(QStringLiteral("Algemene opmerking"));
    editor_->setFixedHeight(editor_->fontMetrics().lineSpacing() * 6 + 12);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("Annuleer"), editorBox_);
    auto* save = new QPushButton(QStringLiteral("Bewaar"), editorBox_);
    cancel->setAutoDefault(false);
    save->setAutoDefault(false);
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    editorColumn->addWidget(editor_);
    editorColumn->addLayout(buttons);
    editorBox_->hide();
    column->addWidget(editorBox_);
    connect(cancel, &QPushButton::clicked, this, [this] {
        editing_.reset();
        editorBox_->hide();
    });
    connect(save, &QPushButton::clicked, this, [this] {
        const std::optional<QUuid> id = editing_;
        editing_.reset();
        editorBox_->hide();
        if (id && callbacks_.save)
            callbacks_.save(editor_->toPlainText(), *id);
    });

    bottom_ = new QToolButton(this);
    bottom_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bottom_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    bottom_->setMinimumHeight(40);
    connect(bottom_, &QToolButton::clicked, this, [this] {
        if (callbacks_.generate)
            callbacks_.generate();
    });
    auto* bottomRow = new QHBoxLayout;
    bottomRow->setContentsMargins(8, 0, 8, 0);
    bottomRow->addWidget(bottom_);
    column->addLayout(bottomRow);
}

void AnalysisFeedbackSidebarView::display(const Project& project, const WindowState& state,
                                          const StudentFeedbackJob& job)
{
    className_->setText(AnalysisStudents::classHeadingTitle(project));
    examTitle_->setText(AnalysisStudents::classHeadingSubtitle(project));
    if (search_->text() != state.feedbackSearch)
        search_->setText(state.feedbackSearch);
    shown_ = AnalysisFeedback::filteredStudents(AnalysisFeedback::listedStudents(project, state), state.feedbackSearch,
                                                AnalysisFeedback::effectiveIssuesOnly(project, state));
    const std::optional<QUuid> selection = AnalysisFeedback::activeStudent(project, state);
    if (selection != selection_ && editing_ && selection != editing_) {
        editing_.reset();
        editorBox_->hide();
    }
    selection_ = selection;
    rebuild();

    const AnalysisFeedback::BottomControl control = AnalysisFeedback::bottomControl(project, job);
    if (control.completion) {
        bottom_->setText(QStringLiteral("✓"));
        bottom_->setEnabled(false);
        bottom_->setToolTip(QStringLiteral("Alle opmerkingen bevestigd"));
        bottom_->setAccessibleName(QStringLiteral("Alle opmerkingen bevestigd"));
    } else {
        bottom_->setText(QStringLiteral("Opmerkingen genereren"));
        bottom_->setEnabled(control.enabled);
        bottom_->setToolTip(control.reason.value_or(QString()));
        bottom_->setAccessibleName(QStringLiteral("Opmerkingen genereren"));
    }
}

void AnalysisFeedbackSidebarView::rebuild()
{
    list_->clear();
    auto* header = new QListWidgetItem(QStringLiteral("Opmerkingen"), list_);
    header->setFlags(Qt::NoItemFlags);
    QFont bold = header->font();
    bold.setWeight(QFont::DemiBold);
    header->setFont(bold);
    if (shown_.isEmpty()) {
        auto* none = new QListWidgetItem(QStringLiteral("Geen leerlingen gevonden"), list_);
        none->setFlags(Qt::NoItemFlags);
        none->setForeground(palette().color(QPalette::PlaceholderText));
        return;
    }
    const QColor tint = controlTint(WorkStep::analysis);
    for (const Student& student : std::as_const(shown_)) {
        const AnalysisFeedback::CommentState state = AnalysisFeedback::commentState(student);
        const bool edited = editing_ == student.id;
        auto* item = new QListWidgetItem(
            dot(AnalysisFeedback::statusColor(state)),
            edited ? student.name : student.name + QLatin1Char('\n') + AnalysisFeedback::shownText(student), list_);
        item->setData(idRole, student.id);
        item->setToolTip(AnalysisFeedback::statusText(state));
        if (selection_ == student.id) {
            item->setBackground(tint);
            item->setForeground(Qt::white);
        }
    }
}

QStringList AnalysisFeedbackSidebarView::contextItems(const Student& student) const
{
    QStringList items;
    if (student.confirmedGeneralComment())
        items.append(QStringLiteral("Bevestiging intrekken"));
    if (AnalysisFeedback::editableText(student))
        items.append(QStringLiteral("Verwijder opmerking"));
    return items;
}

void AnalysisFeedbackSidebarView::showMenu(const QPoint& at)
{
    QListWidgetItem* item = list_->itemAt(at);
    if (!item)
        return;
    const QUuid id = item->data(idRole).toUuid();
    for (const Student& student : std::as_const(shown_)) {
        if (student.id != id)
            continue;
        QMenu menu(this);
        for (const QString& title : contextItems(student)) {
            QAction* action = menu.addAction(title);
            if (title == QLatin1String("Bevestiging intrekken")) {
                action->setShortcut(QKeySequence(Qt::Key_C));
                connect(action, &QAction::triggered, this, [this, id] {
                    if (callbacks_.revokeConfirmation)
                        callbacks_.revokeConfirmation(id);
                });
            } else {
                connect(action, &QAction::triggered, this, [this, id] {
                    if (editing_ == id) {
                        editing_.reset();
                        editorBox_->hide();
                    }
                    if (callbacks_.save)
                        callbacks_.save(QString(), id);
                });
            }
        }
        if (!menu.isEmpty())
            menu.exec(list_->viewport()->mapToGlobal(at));
        return;
    }
}

void AnalysisFeedbackSidebarView::beginEditing(const QUuid& student, const std::optional<QString>& text)
{
    if (editing_ == student)
        return;
    selection_ = student;
    if (callbacks_.select)
        callbacks_.select(student);
    editor_->setPlainText(text.value_or(QString()));
    editing_ = student;
    editorBox_->show();
    editor_->setFocus();
    rebuild();
}

} // namespace zv
