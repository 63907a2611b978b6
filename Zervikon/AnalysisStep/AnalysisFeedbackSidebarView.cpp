/*
 * Shows the students with their general comments, lets one comment at a time be edited in its row,
 * and reports what the user does through callbacks. display takes the project and window state,
 * works out the visible students and the selection, and has rebuild fill the list anew; the
 * delegate and the accessibility classes then read each row through its item roles. The edit in
 * progress lives in editing_ and draft_, not in the widget, so it outlasts a refill. Widgets of a
 * row are replaced by rebuild, so a button inside a row must not call it directly but through a
 * zero timer.
 */
#include "Zervikon/AnalysisStep/AnalysisFeedbackSidebarView.h"

#include "Zervikon/AnalysisStep/AnalysisStudents.h"
#include "Zervikon/Chrome/SidebarSelectionReveal.h"
#include "Zervikon/Chrome/Symbols.h"
#include "Zervikon/Chrome/SidebarSearchControls.h"
#include "Zervikon/Chrome/SidebarSearchField.h"
#include "Zervikon/Chrome/ThemedMenuRows.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>

#include <cmath>

namespace zv {

namespace {

// Set on student rows only. A row without it is the heading or the line for an empty list, and the
// delegate, the click handler and the accessibility rows all tell the two kinds apart by that.
constexpr int feedbackIdRole = Qt::UserRole + 1;
constexpr int feedbackNameRole = Qt::UserRole + 2;
constexpr int feedbackTextRole = Qt::UserRole + 3;
constexpr int feedbackDotRole = Qt::UserRole + 4;
constexpr int feedbackSelectedRole = Qt::UserRole + 5;
constexpr int feedbackEditedRole = Qt::UserRole + 6; // the row's texts are the editor's
constexpr int feedbackHeaderRole = Qt::UserRole + 7; // the section heading
constexpr int feedbackInset = 8;   // the selection shape from the list's edges
constexpr int feedbackPadding = 10; // the texts from the selection shape's edges

// A student's row: the name in semibold, the comment text under it, the status dot on the right,
// the selection as a rounded shape in the step's tint.
class FeedbackRowDelegate final : public QStyledItemDelegate {
public:
    FeedbackRowDelegate(QListWidget* list, QColor tint) : QStyledItemDelegate(list), list_(list), tint_(tint) {}

    // Paint moves this rectangle down by 3, which puts the dot's centre one pixel below the middle
    // of the name. With a right edge at 299 the dot starts at 299 - 8 - 10 - 8 = 273.
    static QRectF dotRect(const QRect& row, const QFontMetrics& name)
    {
        return QRectF(row.right() - feedbackInset - feedbackPadding - 8, row.top() + 3 + (name.height() - 8) / 2.0 + 1,
                      8, 8);
    }
    // Used both for measuring and for painting, which have to agree or a comment would wrap to
    // more lines than its row has room for. A viewport of 260 gives 260 - 36 - 14 = 210, the 14
    // being kept free for the dot; the floor of 60 keeps a very narrow sidebar from giving a zero
    // or negative width.
    int textWidth() const { return std::max(60, list_->viewport()->width() - 2 * (feedbackInset + feedbackPadding) - 14); }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (index.data(feedbackIdRole).isNull()) {
            // The heading as the other sidebars' section headings; the empty text a plain row.
            const int line = QFontMetrics(option.font).height();
            return QSize(0, index.data(feedbackHeaderRole).toBool() ? line + 14 : line + 10);
        }
        // The edited row is as tall as its editor.
        if (const QVariant given = index.data(Qt::SizeHintRole); given.isValid())
            return given.toSize();
        QFont bold = option.font;
        bold.setWeight(QFont::DemiBold);
        // The parts add up to what paint draws. With a name height of 16 and a comment measured at
        // 32 the row is 3 + 16 + 3 + 3 + 32 + 6 = 63: the name starts at 6, the comment at 25 and
        // ends at 57, which leaves 6 below it.
        int height = 3 + QFontMetrics(bold).height() + 3;
        const QString text = index.data(feedbackTextRole).toString();
        if (!text.isEmpty())
            height += 3 + QFontMetrics(option.font)
                              .boundingRect(QRect(0, 0, textWidth(), 10000), Qt::TextWordWrap, text)
                              .height();
        return QSize(0, height + 6);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (index.data(feedbackIdRole).isNull()) {
            const QRect text = option.rect.adjusted(feedbackInset + 6, 0, -feedbackInset, 0);
            painter->save();
            if (index.data(feedbackHeaderRole).toBool()) {
                QFont bold = option.font;
                bold.setBold(true);
                painter->setFont(bold);
                painter->setPen(list_->palette().color(QPalette::WindowText));
                painter->drawText(text.adjusted(0, 4, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                                  QFontMetrics(bold).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                                                text.width()));
            } else {
                painter->setFont(option.font);
                painter->setPen(list_->palette().color(QPalette::PlaceholderText));
                painter->drawText(text.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                                  index.data(Qt::DisplayRole).toString());
            }
            painter->restore();
            return;
        }
        // Selection comes from the item's role and not from the option's state, because the list
        // itself runs without a Qt selection.
        const bool selected = index.data(feedbackSelectedRole).toBool();
        const QPalette& palette = list_->palette();
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (selected) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(tint_);
            painter->drawRoundedRect(QRectF(option.rect).adjusted(feedbackInset, 1, -feedbackInset, -1), 7, 7);
        }
        QFont bold = option.font;
        bold.setWeight(QFont::DemiBold);
        const QFontMetrics nameMetrics(bold);
        const int left = option.rect.left() + feedbackInset + feedbackPadding;
        const int top = option.rect.top() + 3 + 3;
        const QColor ink = selected ? QColor(Qt::white) : palette.color(QPalette::Text);
        const bool edited = index.data(feedbackEditedRole).toBool();
        // The edited row's name is the editor's own label.
        if (!edited) {
            painter->setFont(bold);
            painter->setPen(ink);
            painter->drawText(QRect(left, top, textWidth(), nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                              nameMetrics.elidedText(index.data(feedbackNameRole).toString(), Qt::ElideRight,
                                                     textWidth()));
        }
        const QString text = index.data(feedbackTextRole).toString();
        if (!text.isEmpty() && !edited) {
            painter->setFont(option.font);
            painter->setPen(selected ? QColor(Qt::white) : palette.color(QPalette::PlaceholderText));
            // The height of 10000 only means no limit; the row is already as tall as the wrapped
            // text through sizeHint.
            painter->drawText(QRect(left, top + nameMetrics.height() + 3, textWidth(), 10000),
                              Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
        }
        const QRectF dot = dotRect(option.rect, nameMetrics).translated(0, 3);
        painter->setPen(Qt::NoPen);
        painter->setBrush(index.data(feedbackDotRole).value<QColor>());
        painter->drawEllipse(dot);
        // The white ring sets the status colour off against the tint that now lies behind it.
        if (selected) {
            QColor ring(Qt::white);
            ring.setAlphaF(0.85);
            painter->setPen(QPen(ring, 1));
            painter->setBrush(Qt::NoBrush);
            painter->drawEllipse(dot.adjusted(0.5, 0.5, -0.5, -0.5));
        }
        painter->restore();
    }

private:
    // Not owned. The list is also the delegate's QObject parent, so it outlives the delegate.
    QListWidget* list_;
    QColor tint_;
};

// The comment list. Its rows wrap their comments at the list's width: whenever that width changes
// (the sidebar laid out after the list was filled, the sidebar dragged, the scroll bar coming or
// going) the rows are measured and placed anew, so that no comment runs into the next row.
class FeedbackList final : public QListWidget {
public:
    using QListWidget::QListWidget;

protected:
    bool viewportEvent(QEvent* event) override
    {
        if (event->type() == QEvent::Resize) {
            const auto* resize = static_cast<QResizeEvent*>(event);
            // A change of height alone does not alter the wrapping, so it costs no new measuring.
            // The layout is delayed to the event loop, where sizeHint reads the viewport's new
            // width.
            if (resize->size().width() != resize->oldSize().width())
                scheduleDelayedItemsLayout();
        }
        return QListWidget::viewportEvent(event);
    }
};

// The comment list as assistive technology reads it: one element per row, named by its texts, with
// the status as description, selected as shown, and on a pupil's row the named action that opens
// the editor as a double click does.
class FeedbackRowAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    FeedbackRowAccessible(QListWidget* list, int row, std::function<void(const QUuid&)> edit)
        : list_(list), row_(row), edit_(std::move(edit))
    {
    }
    // The interface stands for a row number, not for a student: after a refill it speaks for
    // whoever is in that row now. When the list has become shorter than row_ or is gone, item()
    // gives null and the other methods fall back to empty answers.
    bool isValid() const override { return list_ && row_ < list_->count(); }
    // A row has no QObject or widget of its own, so its place in the tree comes from parent() and
    // its area from rect().
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return list_ ? list_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return list_ ? QAccessible::queryAccessibleInterface(list_) : nullptr; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        const QListWidgetItem* it = item();
        if (!it)
            return {};
        // The item's text is the name and the comment joined by a line break, so it is read as
        // "name, comment". Line breaks inside the comment become commas too. For the edited row it
        // is the name alone.
        if (t == QAccessible::Name)
            return it->text().replace(QLatin1Char('\n'), QStringLiteral(", "));
        if (t == QAccessible::Description)
            return it->toolTip();
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        const QListWidgetItem* it = item();
        if (!it)
            return {};
        const QRect r = list_->visualItemRect(it);
        return QRect(list_->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return isPupil() ? QAccessible::ListItem : QAccessible::StaticText; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        const QListWidgetItem* it = item();
        s.invisible = !it || list_->visualItemRect(it).isEmpty();
        s.selectable = isPupil();
        s.selected = it && it->data(feedbackSelectedRole).toBool();
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The result is an untyped pointer, so the cast to the second base class has to happen
        // here; a plain this would point at the wrong part of the object.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override { return isPupil() ? QStringList{editName()} : QStringList{}; }
    void doAction(const QString& name) override
    {
        // isPupil has already checked that the item exists, so item() can be dereferenced in the
        // next line.
        if (name == editName() && isPupil() && edit_)
            edit_(item()->data(feedbackIdRole).toUuid());
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
    static QString editName() { return QStringLiteral("Wijzig opmerking"); }

private:
    QListWidgetItem* item() const { return isValid() ? list_->item(row_) : nullptr; }
    bool isPupil() const
    {
        const QListWidgetItem* it = item();
        return it && !it->data(feedbackIdRole).isNull();
    }

    // Assistive technology can keep a row's interface longer than the list lives. The guarded
    // pointer then turns null and isValid reports it.
    QPointer<QListWidget> list_;
    int row_;
    std::function<void(const QUuid&)> edit_;
};

// Stands in for Qt's own interface of the comment list and hands out one FeedbackRowAccessible per
// row. The rows are made on demand, registered with Qt and kept by id, and this object deletes
// them at its own end.
class FeedbackListAccessible final : public QAccessibleWidget {
public:
    FeedbackListAccessible(QListWidget* list, std::function<void(const QUuid&)> edit)
        : QAccessibleWidget(list, QAccessible::List), edit_(std::move(edit))
    {
    }
    ~FeedbackListAccessible() override
    {
        for (const QAccessible::Id id : std::as_const(rows_))
            QAccessible::deleteAccessibleInterface(id);
    }

    // Makes the interface of the list named `objectName` this one, editing through its sidebar.
    static void install(QListWidget* list)
    {
        // A factory applies to the whole application, so it is installed once, with the first
        // list, however many sidebars are made. For any other object it returns null, which leaves
        // that object to the other factories.
        static const bool installed = [] {
            QAccessible::installFactory([](const QString&, QObject* object) -> QAccessibleInterface* {
                auto* list = qobject_cast<QListWidget*>(object);
                if (!list || list->objectName() != objectName)
                    return nullptr;
                const QPointer<QListWidget> held(list);
                // The sidebar is searched for among the list's parents at the moment of the
                // action. The guarded pointer makes a late action on a destroyed list do nothing.
                return new FeedbackListAccessible(list, [held](const QUuid& student) {
                    for (QObject* up = held ? held->parent() : nullptr; up; up = up->parent())
                        if (auto* sidebar = qobject_cast<AnalysisFeedbackSidebarView*>(up)) {
                            sidebar->editComment(student);
                            return;
                        }
                });
            });
            return true;
        }();
        (void)installed;
        // The factory goes by this name; without it the list would get Qt's standard interface and
        // lose the edit action.
        list->setObjectName(objectName);
    }

    int childCount() const override { return list()->count(); }
    QAccessibleInterface* child(int index) const override
    {
        if (index < 0 || index >= list()->count())
            return nullptr;
        // Fills up to the asked index so that the position in rows_ equals the row number:
        // child(2) on an empty rows_ registers rows 0, 1 and 2. The entries are not removed when
        // the list shrinks; they turn invalid and serve again when it grows.
        while (rows_.size() <= index)
            rows_.append(QAccessible::registerAccessibleInterface(
                new FeedbackRowAccessible(list(), int(rows_.size()), edit_)));
        return QAccessible::accessibleInterface(rows_[index]);
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        for (qsizetype i = 0; i < rows_.size(); ++i)
            if (QAccessible::accessibleInterface(rows_[i]) == child)
                return int(i);
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        // Accessibility coordinates are on the screen, while itemAt expects them relative to the
        // viewport.
        const QPoint local = list()->viewport()->mapFromGlobal(QPoint(x, y));
        const QListWidgetItem* it = list()->itemAt(local);
        return it ? child(list()->row(it)) : nullptr;
    }

private:
    static constexpr const char* objectName = "analysis-feedback-list";
    QListWidget* list() const { return static_cast<QListWidget*>(widget()); }

    std::function<void(const QUuid&)> edit_;
    // Mutable because child() is const in Qt's interface but registers rows as they are asked for.
    mutable QList<QAccessible::Id> rows_;
};

QString feedbackColorName(QColor color, double alpha)
{
    color.setAlphaF(alpha);
    // Gives the colour in style sheet form: QColor(52, 199, 89) with alpha 0.12 becomes
    // "rgba(52,199,89,0.12)".
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(alpha);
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
    className_->setFixedHeight(22);
    examTitle_ = new QLabel(this);
    // Plain text keeps a title with angle brackets from being read as rich text; the class name
    // gets the same in the next line.
    examTitle_->setTextFormat(Qt::PlainText);
    className_->setTextFormat(Qt::PlainText);
    examTitle_->setContentsMargins(11, 0, 11, 0);
    examTitle_->setFixedHeight(19);
    examTitle_->setForegroundRole(QPalette::PlaceholderText);
    auto* heading = new QVBoxLayout;
    heading->setSpacing(0);
    heading->addWidget(className_);
    heading->addWidget(examTitle_);
    column->addLayout(heading);

    auto* controls = new SidebarSearchControls(QStringLiteral("Zoek leerling"), QStringLiteral("Sorteer leerlingen"),
                                               controlTint(WorkStep::analysis), this);
    search_ = controls->field();
    connect(search_, &SidebarSearchField::queryChanged, this, [this](const QString& text) {
        // Every callback may be left empty, so each is tested before it is called.
        if (callbacks_.search)
            callbacks_.search(text);
    });
    sort_ = controls->sortButton();
    controls->attachSortMenu(controlTint(WorkStep::analysis));
    column->addWidget(controls);

    list_ = new FeedbackList(this);
    list_->setFrameShape(QFrame::NoFrame);
    // Qt's own selection is off. A click only reports the student through the select callback, and
    // the highlight follows from selection_ when rebuild sets the roles.
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setFocusPolicy(Qt::NoFocus);
    // Rows differ much in height, and rebuild puts the scroll bar's old value back. Counted in
    // pixels, that value keeps its place within a long comment too.
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setResizeMode(QListView::Adjust);
    list_->setUniformItemSizes(false);
    list_->setItemDelegate(new FeedbackRowDelegate(list_, controlTint(WorkStep::analysis)));
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    reveal_ = new SidebarSelectionReveal(list_);
    // On the sidebar's own background, as the other steps' lists.
    list_->viewport()->setAutoFillBackground(false);
    column->addWidget(list_, 1);
    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        // The heading and the line for an empty list carry no id and give a null one here, so a
        // click on them is ignored.
        const QUuid id = item->data(feedbackIdRole).toUuid();
        if (id.isNull())
            return;
        // A click on another student closes the edit without saving and drops its draft. A click
        // on the edited row itself leaves it open.
        if (editing_ && *editing_ != id)
            endEditing();
        if (callbacks_.select)
            callbacks_.select(id);
    });
    connect(list_, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { editComment(item->data(feedbackIdRole).toUuid()); });
    FeedbackListAccessible::install(list_);
    connect(list_, &QListWidget::customContextMenuRequested, this, [this](const QPoint& at) { showMenu(at); });

    bottom_ = new QToolButton(this);
    bottom_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bottom_->setIconSize(QSize(16, 16));
    bottom_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    bottom_->setMinimumHeight(40);
    bottom_->setAutoRaise(true);
    connect(bottom_, &QToolButton::clicked, this, [this] {
        if (callbacks_.generate)
            callbacks_.generate();
    });
    auto* bottomRow = new QHBoxLayout;
    bottomRow->setContentsMargins(8, 0, 8, 0);
    bottomRow->addWidget(bottom_);
    column->addLayout(bottomRow);
}

void AnalysisFeedbackSidebarView::editComment(const QUuid& student)
{
    // Only students now in the list can be edited; for one hidden by the search or the filter
    // nothing happens. The loop must end after beginEditing, because that runs the select
    // callback, which can lead back to display and replace shown_.
    for (const Student& s : std::as_const(shown_))
        if (s.id == student) {
            beginEditing(student, AnalysisFeedback::editableText(s));
            return;
        }
}

void AnalysisFeedbackSidebarView::display(const Project& project, const WindowState& state,
                                          const StudentFeedbackJobStatus& job)
{
    className_->setText(AnalysisStudents::classHeadingTitle(project));
    examTitle_->setText(AnalysisStudents::classHeadingSubtitle(project));
    search_->setQuery(state.feedbackSearch);
    const bool canFilter = AnalysisFeedback::canFilterIssues(project);
    const bool issuesOnly = AnalysisFeedback::effectiveIssuesOnly(project, state);
    shown_ = AnalysisFeedback::filteredStudents(AnalysisFeedback::listedStudents(project, state), state.feedbackSearch,
                                                issuesOnly);
    const std::optional<QUuid> selection = AnalysisFeedback::activeStudent(project, state);
    // Ends the edit only when the selection moves to someone other than the edited student. While
    // A is edited, a display that still has A selected keeps the draft, and one that brings B
    // drops it. This has to come before rebuild, which would otherwise place the editor again.
    if (selection != selection_ && editing_ && selection != editing_)
        endEditing();
    selection_ = selection;
    rebuild();

    QMenu* menu = sort_->menu();
    // The menu is refilled on each display, so its check marks follow the window state rather than
    // Qt's own toggling on a click.
    menu->clear();
    for (const auto& [title, order] : StudentSorting::options(QStringLiteral("Excel-volgorde"))) {
        // The init capture gives each action its own copy of the order, as the loop's binding is
        // gone by the time the action fires.
        QAction* action = menu->addAction(title, this, [this, order = order] {
            if (callbacks_.sort)
                callbacks_.sort(order);
        });
        action->setCheckable(true);
        action->setChecked(state.analysisSort == order);
    }
    menu->setToolTipsVisible(true);
    menu->addSeparator();
    QAction* filter = menu->addAction(QStringLiteral("Alleen oranje en rode opmerkingen"), this, [this] {
        if (callbacks_.toggleIssuesOnly)
            callbacks_.toggleIssuesOnly();
    });
    filter->setCheckable(true);
    // Shows the filter in effect, not the stored flag: with nothing left to review the entry is
    // unchecked and disabled, even if the flag is still on.
    filter->setChecked(issuesOnly);
    filter->setEnabled(canFilter);
    filter->setToolTip(canFilter ? QString() : QStringLiteral("Er zijn geen opmerkingen meer om te controleren."));
    ThemedMenuRows::apply(menu, controlTint(WorkStep::analysis), true);

    const AnalysisFeedback::BottomControl control = AnalysisFeedback::bottomControl(project, job);
    // The same button serves both states, so each branch sets the same properties. A property set
    // in only one of them would linger after a switch.
    if (control.completion) {
        bottom_->setText(QString());
        bottom_->setToolButtonStyle(Qt::ToolButtonIconOnly);
        bottom_->setIcon(Symbols::icon(QStringLiteral("checkmark"), Qt::white));
        bottom_->setEnabled(false);
        bottom_->setToolTip(QStringLiteral("Alle opmerkingen bevestigd"));
        bottom_->setAccessibleName(QStringLiteral("Alle opmerkingen bevestigd"));
    } else {
        bottom_->setText(QStringLiteral("Opmerkingen genereren"));
        bottom_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        bottom_->setIcon(Symbols::icon(QStringLiteral("sparkles"),
                                       control.enabled ? QColor(Qt::white) : palette().color(QPalette::PlaceholderText)));
        bottom_->setEnabled(control.enabled);
        bottom_->setToolTip(control.reason.value_or(QString()));
        bottom_->setAccessibleName(QStringLiteral("Opmerkingen genereren"));
    }
    styleBottom(control.completion, control.enabled);
}

void AnalysisFeedbackSidebarView::styleBottom(bool completion, bool enabled)
{
    const QColor tint = accent(WorkStep::analysis);
    QString sheet;
    // The completed state and a disabled button both have the tint at 12 percent; only an enabled
    // button gets it in full, with white text.
    if (completion)
        sheet = QStringLiteral("QToolButton { background: %1; color: white; border: none; border-radius: 10px;"
                               " font-weight: 600; font-size: 15px; }")
                    .arg(feedbackColorName(tint, 0.12));
    else
        sheet = QStringLiteral("QToolButton { background: %1; color: %2; border: none; border-radius: 10px;"
                               " font-weight: 600; }")
                    .arg(feedbackColorName(tint, enabled ? 1.0 : 0.12),
                         enabled ? QStringLiteral("white") : QStringLiteral("palette(placeholder-text)"));
    // Setting a sheet makes Qt style the button anew, so an unchanged one is left alone.
    if (bottom_->styleSheet() != sheet)
        bottom_->setStyleSheet(sheet);
}

// Null while no row holds an editor, for instance when the edited student is filtered out of the
// list.
QPlainTextEdit* AnalysisFeedbackSidebarView::editor() const { return editor_.data(); }

int AnalysisFeedbackSidebarView::rowOf(const QUuid& student) const
{
    // Searches by id because row numbers do not match positions in shown_: the heading takes row
    // 0, so the first student is in row 1. Returns -1 for a student who is not listed.
    for (int i = 0; i < list_->count(); ++i)
        if (list_->item(i)->data(feedbackIdRole).toUuid() == student)
            return i;
    return -1;
}

void AnalysisFeedbackSidebarView::rebuild()
{
    // The list is filled anew; its scroll position stays and the selected row is kept in view.
    const int scrolled = list_->verticalScrollBar()->value();
    // Focus and text have to be read before the list is cleared, as the editor goes with its row.
    // editorRow puts the text back from draft_.
    const bool editorHadFocus = editor_ && editor_->hasFocus();
    if (editor_)
        draft_ = editor_->toPlainText();
    // Reset by hand, so that the focus step at the end cannot reach the old editor when the edited
    // student is no longer listed.
    editor_.clear();
    list_->clear();
    auto* header = new QListWidgetItem(QStringLiteral("Opmerkingen"), list_);
    header->setFlags(Qt::NoItemFlags);
    header->setData(feedbackHeaderRole, true);
    if (shown_.isEmpty()) {
        auto* none = new QListWidgetItem(QStringLiteral("Geen leerlingen gevonden"), list_);
        none->setFlags(Qt::NoItemFlags);
        return;
    }
    QListWidgetItem* revealed = nullptr;
    for (const Student& student : std::as_const(shown_)) {
        const AnalysisFeedback::CommentState state = AnalysisFeedback::commentState(student);
        // False for every row when nothing is being edited, as an empty optional equals no id.
        const bool edited = editing_ == student.id;
        // Plain text of the row, as read by assistive technology.
        auto* item = new QListWidgetItem(
            edited ? student.name : student.name + QLatin1Char('\n') + AnalysisFeedback::shownText(student), list_);
        item->setData(feedbackIdRole, student.id);
        item->setData(feedbackNameRole, student.name);
        item->setData(feedbackTextRole, edited ? QString() : AnalysisFeedback::shownText(student));
        item->setData(feedbackDotRole, AnalysisFeedback::statusColor(state));
        item->setData(feedbackSelectedRole, selection_ == student.id);
        item->setToolTip(AnalysisFeedback::statusText(state));
        if (selection_ == student.id)
            revealed = item;
        item->setData(feedbackEditedRole, edited);
        if (edited) {
            QWidget* row = editorRow(student);
            // The list takes ownership of the row widget here. The size hint set after it is what
            // the delegate's sizeHint returns for this row instead of measuring a text.
            list_->setItemWidget(item, row);
            item->setSizeHint(QSize(0, row->sizeHint().height()));
        }
    }
    list_->verticalScrollBar()->setValue(scrolled);
    // A new selection is revealed, again when the refill came while its reveal was under way.
    if (revealed && (selection_ != revealed_ || reveal_->isRunning()))
        reveal_->reveal(list_->model()->index(list_->row(revealed), 0));
    // Emptied when the selected student is not in the list, so that the row is revealed again once
    // a search or filter lets it back in.
    revealed_ = revealed ? selection_ : std::nullopt;
    // Two cases need the focus: a refill while the user was typing, and a fresh edit, for which
    // beginEditing sets focusEditor_. That request counts once and stays open until an editor
    // exists.
    if (editor_ && (editorHadFocus || focusEditor_)) {
        focusEditor_ = false;
        editor_->setFocus();
    }
}


// Builds the widget that covers the edited student's row: name, text field and the two buttons. It
// sets editor_ and returns the row without a parent; the caller hands it to the list.
QWidget* AnalysisFeedbackSidebarView::editorRow(const Student& student)
{
    auto* row = new QWidget;
    row->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(row);
    // The left margin of 18 and the top margin of 6 are where the delegate paints the name, so the
    // name stays in place when the editor opens.
    column->setContentsMargins(feedbackInset + feedbackPadding, 6, feedbackInset + feedbackPadding, 8);
    column->setSpacing(5);
    auto* name = new QLabel(student.name, row);
    name->setTextFormat(Qt::PlainText);
    QFont bold = name->font();
    bold.setWeight(QFont::DemiBold);
    name->setFont(bold);
    // The row's selection shape and status dot are drawn behind the editor by the list.
    if (selection_ == student.id) {
        QPalette ink = name->palette();
        ink.setColor(QPalette::WindowText, Qt::white);
        name->setPalette(ink);
    }
    column->addWidget(name);
    auto* editor = new QPlainTextEdit(row);
    editor->setPlaceholderText(QStringLiteral("Algemene opmerking"));
    // Filled from draft_ and not from the student, so a refill in the middle of an edit keeps what
    // was typed. The signal is connected further down, so this does not count as a change.
    editor->setPlainText(draft_);
    editor->moveCursor(QTextCursor::End);
    const int line = editor->fontMetrics().lineSpacing();
    editor->setMinimumHeight(line * 2 + 12);
    editor->setMaximumHeight(line * 6 + 12);
    editor->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    editor->setFixedHeight(line * 2 + 12);
    // The field grows with its text from two to six lines.
    const auto fit = [this, row, editor, line] {
        // The document of a QPlainTextEdit gives its height in lines, not pixels. With a line of
        // 16, three lines make 16 * 3 + 12 = 60; nine lines are held at six, 108, and the field
        // scrolls.
        const int lines = std::clamp(int(std::ceil(editor->document()->size().height())), 2, 6);
        if (editor->height() == line * lines + 12)
            return;
        editor->setFixedHeight(line * lines + 12);
        // The row does not follow its widget by itself. Its stored size hint has to be renewed
        // after the field's new height is set, or the editor would run into the next row.
        if (editing_)
            if (const int at = rowOf(*editing_); at >= 0)
                list_->item(at)->setSizeHint(QSize(0, row->sizeHint().height()));
    };
    connect(editor, &QPlainTextEdit::textChanged, this, [this, editor, fit] {
        // Keeps the draft current with each change, so that it never lags behind the field.
        draft_ = editor->toPlainText();
        fit();
    });
    // Wrapped lines can only be counted once the field has its real width, which it gets after
    // this method returns. With the editor as context the call lapses if the editor is gone by
    // then.
    QTimer::singleShot(0, editor, fit);
    column->addWidget(editor);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("Annuleer"), row);
    auto* save = new QPushButton(QStringLiteral("Bewaar"), row);
    cancel->setAutoDefault(false);
    save->setAutoDefault(false);
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, [this] {
        endEditing();
        // The list is refilled only after the click has been handled, because the refill removes
        // the very button that is sending the signal.
        QTimer::singleShot(0, this, [this] { rebuild(); });
    });
    connect(save, &QPushButton::clicked, this, [this] {
        // Id and text are taken first because endEditing clears both the id and the draft. The
        // edit ends before the callback, so a display that the callback sets off does not build
        // the editor again.
        const std::optional<QUuid> id = editing_;
        const QString text = editor_ ? editor_->toPlainText() : draft_;
        endEditing();
        if (id && callbacks_.save)
            callbacks_.save(text, *id);
        QTimer::singleShot(0, this, [this] { rebuild(); });
    });
    editor_ = editor;
    return row;
}

void AnalysisFeedbackSidebarView::endEditing()
{
    // Only forgets the edit. The editor widget stays in its row until the next rebuild, so a
    // caller has to see to a refill if none follows anyway.
    editing_.reset();
    draft_.clear();
}

QStringList AnalysisFeedbackSidebarView::contextItems(const Student& student) const
{
    QStringList items;
    // A confirmed comment gets both entries, a proposal only the removal, and a student without a
    // text none, in which case showMenu opens no menu.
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
    const QUuid id = item->data(feedbackIdRole).toUuid();
    for (const Student& student : std::as_const(shown_)) {
        if (student.id != id)
            continue;
        QMenu menu(this);
        for (const QString& title : contextItems(student)) {
            QAction* action = menu.addAction(title);
            // The entries are told apart by their title, so it must match contextItems exactly.
            // Any other title is wired to the removal below, and a new entry therefore needs its
            // own branch here.
            if (title == QLatin1String("Bevestiging intrekken")) {
                action->setShortcut(QKeySequence(Qt::Key_C));
                connect(action, &QAction::triggered, this, [this, id] {
                    if (callbacks_.revokeConfirmation)
                        callbacks_.revokeConfirmation(id);
                });
            } else {
                connect(action, &QAction::triggered, this, [this, id] {
                    // Removing the comment under edit ends that edit first, so the refill does not
                    // bring its old draft back. The removal itself goes through the same callback
                    // as the editor's save button.
                    if (editing_ == id)
                        endEditing();
                    if (callbacks_.save)
                        callbacks_.save(QString(), id);
                    QTimer::singleShot(0, this, [this] { rebuild(); });
                });
            }
        }
        ThemedMenuRows::apply(&menu, controlTint(WorkStep::analysis));
        if (!menu.isEmpty())
            menu.exec(list_->viewport()->mapToGlobal(at));
        // The chosen action has run inside exec and may have replaced shown_, so neither student
        // nor the loop can be used after it.
        return;
    }
}

void AnalysisFeedbackSidebarView::beginEditing(const QUuid& student, const std::optional<QString>& text)
{
    // A second double click on the edited row keeps the text typed so far instead of starting
    // again from the stored comment.
    if (editing_ == student)
        return;
    // Set here without waiting for display, so that the rebuild below already draws the row as
    // selected and brings it into view.
    selection_ = student;
    if (callbacks_.select)
        callbacks_.select(student);
    // Set after the callback, because a display run from within it can end the previous edit and
    // clear the draft.
    editing_ = student;
    draft_ = text.value_or(QString());
    // Lets go of a previous editor before rebuild, which would otherwise copy its text over the
    // new draft: going from A with "abc" to B with "def" would open B with "abc".
    editor_.clear();
    focusEditor_ = true;
    rebuild();
}

} // namespace zv
