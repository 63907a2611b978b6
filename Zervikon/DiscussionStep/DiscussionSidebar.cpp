/*
 * Draws the question list and the completion button, and passes what the user does to the owner's
 * callbacks without changing its own data. A click, a search or a sort choice becomes visible when
 * the owner answers with show, which stores the new Input and calls rebuild. That replaces the
 * rows with new ones, filtered and ordered by DiscussionQuestionOrder::visible, scrolls to a newly
 * selected row and sets the completion button. Between two calls of show, unlock and presentSort
 * read the stored input.
 */
#include "Zervikon/DiscussionStep/DiscussionSidebar.h"
#include "Zervikon/Model/DisplayNumbers.h"

#include "Zervikon/Chrome/SidebarSelectionReveal.h"
#include "Zervikon/Chrome/Symbols.h"
#include "Zervikon/DiscussionStep/DiscussionFeed.h"
#include "Zervikon/Model/CollegeColors.h"
#include "Zervikon/Model/WorkStep.h"
#include "Zervikon/ProjectWindow/DiscussionQuestionOrder.h"
#include "Zervikon/Chrome/ActionMenuPopover.h"
#include "Zervikon/Chrome/SidebarSearchControls.h"
#include "Zervikon/Chrome/SidebarSearchField.h"
#include "Zervikon/Chrome/ThemedMenuRows.h"

#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace zv {

namespace {

QColor tint() { return controlTint(WorkStep::discussion); }

// One question: its label on the left, its maximum points right-aligned, on the step's tint when
// selected.
class DiscussionRow final : public QAbstractButton {
public:
    // The texts and the selected state are taken once and have no setters, so a changed question
    // or selection needs a new row, which rebuild makes.
    DiscussionRow(const Question& q, bool selected, QWidget* parent) : QAbstractButton(parent), label_(q.displayLabel()),
        points_(DisplayNumbers::locale().toString(q.maxPoints)), selected_(selected)
    {
        setObjectName(QStringLiteral("discussion-row-%1").arg(q.number));
        setAccessibleName(DiscussionFeed::rowAccessibleName(q));
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(30);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // A click on a row leaves the keyboard focus where it was, for example in the search
        // field.
        setFocusPolicy(Qt::NoFocus);
        setCheckable(false);
    }
    bool isSelected() const { return selected_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(8, 1, -8, -1);
        if (selected_) {
            QPainterPath path;
            path.addRoundedRect(box, 7, 7);
            p.fillPath(path, tint());
        }
        const QColor ink = selected_ ? CollegeColors::activeControlInk() : palette().color(QPalette::WindowText);
        p.setPen(ink);
        const QRectF text = box.adjusted(8, 0, -8, 0);
        QFont digits = font();
        const QFontMetricsF metrics(digits);
        // The points column is at least 25 wide, so short numbers get the same column in each row
        // and longer ones widen it. In a row 240 wide, box runs from 8 to 232 and text from 16 to
        // 224; the points then take 199 to 224, and the label ends 9 before them, at 190, which
        // leaves it 174.
        const double pointsWidth = std::max(25.0, metrics.horizontalAdvance(points_));
        const QRectF pointsRect(text.right() - pointsWidth, text.top(), pointsWidth, text.height());
        // The width is held at zero or more, since a very narrow row would otherwise give a
        // negative one.
        const QRectF labelRect(text.left(), text.top(), std::max(0.0, pointsRect.left() - 4 - 5 - text.left()), text.height());
        p.drawText(labelRect, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(font()).elidedText(label_, Qt::ElideRight, labelRect.width()));
        p.setFont(digits);
        p.drawText(pointsRect, Qt::AlignRight | Qt::AlignVCenter, points_);
    }

private:
    QString label_;
    QString points_;
    bool selected_;
};

} // namespace

// "Besproken": filled in the tint while it can complete, faint once discussed; the context menu
// and an accessibility action unlock it.
class DiscussionCompleteButton final : public QAbstractButton {
public:
    explicit DiscussionCompleteButton(QWidget* parent) : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("discussion-complete"));
        setText(QStringLiteral("Besproken"));
        setFixedHeight(44);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setCursor(Qt::PointingHandCursor);
        // Once discussed the button is disabled, and a disabled widget gets no context menu
        // event; its own filter still sees it.
        installEventFilter(this);
    }
    // Set by the sidebar to its own unlock, and called from the menu item; while it is empty the
    // item does nothing.
    std::function<void()> unlock;
    bool completed = false;
    bool canComplete = false;

    // The two flags are separate because a project without questions is neither completed nor able
    // to complete: the button is then faint and disabled, and its menu item is disabled too.
    void set(bool isCompleted, bool can, const std::optional<QString>& reason)
    {
        completed = isCompleted;
        canComplete = can;
        setEnabled(can);
        // A disabled widget shows no tooltip, so the reason is read from the parent's hover too.
        setToolTip(reason.value_or(QString()));
        setAccessibleDescription(reason.value_or(QString()));
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = tint();
        // The fill follows canComplete and not completed, so the button is also faint when there
        // are no questions to discuss.
        fill.setAlphaF(canComplete ? 1.0 : 0.3);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 10, 10);
        p.fillPath(path, fill);
        QFont headline = font();
        headline.setWeight(QFont::DemiBold);
        headline.setPointSizeF(font().pointSizeF() * 1.1);
        p.setFont(headline);
        const QColor ink = CollegeColors::activeControlInk();
        const QFontMetricsF m(headline);
        const double symbol = 18;
        const double width = symbol + 6 + m.horizontalAdvance(text());
        // Symbol, gap and text are centred as one block. With a button 200 wide and 44 high and a
        // text of 76, the block is 18 + 6 + 76 = 100 wide, so the symbol starts at x 50 and y 13,
        // and the text at x 74.
        const QPointF origin((this->width() - width) / 2, (height() - symbol) / 2);
        Symbols::draw(p, completed ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("checkmark.circle"),
                      QRectF(origin, QSizeF(symbol, symbol)), ink);
        p.setPen(ink);
        p.drawText(QRectF(origin.x() + symbol + 6, 0, width, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Returning false lets other events take their normal course; the context menu event is
        // consumed below once its menu has closed.
        if (watched != this || event->type() != QEvent::ContextMenu)
            return false;
        showLockMenu(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    }
    void showLockMenu(const QPoint& at)
    {
        // The menu can live on the stack because exec returns only after it has closed, and a
        // chosen action is triggered before that.
        QMenu menu(this);
        QAction* a = menu.addAction(QStringLiteral("Ontgrendel bespreking"));
        a->setEnabled(completed);
        connect(a, &QAction::triggered, this, [this] {
            if (unlock)
                unlock();
        });
        ThemedMenuRows::apply(&menu, accent(WorkStep::discussion));
        menu.exec(at);
    }
};

DiscussionSidebar::DiscussionSidebar(Actions actions, QWidget* parent) : QWidget(parent), actions_(std::move(actions))
{
    setObjectName(QStringLiteral("discussion-sidebar"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->setSpacing(8);

    auto* heading = new QWidget(this);
    auto* headingLayout = new QVBoxLayout(heading);
    headingLayout->setContentsMargins(11, 0, 11, 0);
    headingLayout->setSpacing(0);
    className_ = new QLabel(heading);
    // Plain text keeps a name that contains markup characters from being read as rich text, which
    // QLabel would otherwise detect by itself.
    className_->setTextFormat(Qt::PlainText);
    QFont semibold = className_->font();
    semibold.setWeight(QFont::DemiBold);
    className_->setFont(semibold);
    className_->setFixedHeight(22);
    examTitle_ = new QLabel(heading);
    examTitle_->setTextFormat(Qt::PlainText);
    examTitle_->setForegroundRole(QPalette::PlaceholderText);
    examTitle_->setFixedHeight(19);
    headingLayout->addWidget(className_);
    headingLayout->addWidget(examTitle_);
    layout->addWidget(heading);

    auto* controls = new SidebarSearchControls(QStringLiteral("Zoek opgave"), QStringLiteral("Sorteer opgaven"), tint(), this);
    controls_ = controls;
    searchField_ = controls->field();
    searchField_->setObjectName(QStringLiteral("discussion-search"));
    // The query only goes out to the owner here; the list is filtered when the search text comes
    // back in an Input.
    connect(searchField_, &SidebarSearchField::queryChanged, this, [this](const QString& query) {
        if (actions_.search)
            actions_.search(query);
    });
    sortButton_ = controls->sortButton();
    sortButton_->setObjectName(QStringLiteral("discussion-sort"));
    connect(sortButton_, &QToolButton::clicked, this, &DiscussionSidebar::presentSort);
    layout->addWidget(controls_);

    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    // The list widget takes the viewport's width, so the rows fill it and no horizontal scrolling
    // is needed.
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    list_ = new QWidget(scroll_);
    list_->setAutoFillBackground(false);
    listLayout_ = new QVBoxLayout(list_);
    listLayout_->setContentsMargins(0, 0, 0, 0);
    listLayout_->setSpacing(2);
    scroll_->setWidget(list_);
    reveal_ = new SidebarSelectionReveal(scroll_);
    layout->addWidget(scroll_, 1);

    auto* foot = new QWidget(this);
    auto* footLayout = new QVBoxLayout(foot);
    footLayout->setContentsMargins(8, 0, 8, 8);
    complete_ = new DiscussionCompleteButton(foot);
    complete_->unlock = [this] { unlock(); };
    connect(complete_, &QAbstractButton::clicked, this, [this] {
        if (actions_.complete)
            actions_.complete();
    });
    footLayout->addWidget(complete_);
    layout->addWidget(foot);
}

QWidget* DiscussionSidebar::row(const QString& number) const
{
    // The pattern must stay the same as the object name set in DiscussionRow's constructor, or no
    // row is found.
    return list_->findChild<QWidget*>(QStringLiteral("discussion-row-%1").arg(number));
}

QWidget* DiscussionSidebar::completeButton() const { return complete_; }

void DiscussionSidebar::show(const Input& input)
{
    // built_ lets the first call through even when its input equals the default input_; without
    // it, an empty first input would leave the labels and the list unset.
    if (built_ && input == input_)
        return;
    input_ = input;
    built_ = true;
    rebuild();
}

void DiscussionSidebar::rebuild()
{
    ++derivations_;
    className_->setText(input_.className.value_or(QStringLiteral("Klas")));
    examTitle_->setText(input_.examTitle.value_or(QStringLiteral("Toetsaanduiding")));
    // The field often holds this text already, because the input is the answer to the user's own
    // typing; it is then left alone.
    if (searchField_->query() != input_.search)
        searchField_->setQuery(input_.search);

    // takeAt hands over the layout item, which has to be deleted here. The widget goes later,
    // because rebuild may be running inside the clicked signal of one of these rows: select can
    // lead the owner straight back to show. The stretch at the end has no widget.
    while (QLayoutItem* item = listLayout_->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    const QList<Question> visible = DiscussionQuestionOrder::visible(input_.questions, input_.search, input_.sort);
    // True only if the selected question passed the search. This also guards the dereference of
    // the selection in the loop below, which would be invalid without a selection.
    const bool shown = input_.selection && std::any_of(visible.cbegin(), visible.cend(), [&](const Question& q) {
                           return q.number == *input_.selection;
                       });
    QWidget* selectedRow = nullptr;
    if (const auto empty = DiscussionFeed::emptyListText(input_.questions, visible)) {
        auto* label = new QLabel(*empty, list_);
        label->setObjectName(QStringLiteral("discussion-empty"));
        label->setForegroundRole(QPalette::PlaceholderText);
        label->setContentsMargins(18, 4, 8, 4);
        listLayout_->addWidget(label);
    }
    for (const Question& q : visible) {
        const bool selected = shown && q.number == *input_.selection;
        auto* row = new DiscussionRow(q, selected, list_);
        // The number is copied into the handler, since q refers to a local list that is gone when
        // the click comes.
        connect(row, &QAbstractButton::clicked, this, [this, number = q.number] {
            if (actions_.select)
                actions_.select(number);
        });
        listLayout_->addWidget(row);
        if (selected)
            selectedRow = row;
    }
    // The stretch takes the spare height, so a short list stays at the top.
    listLayout_->addStretch(1);
    // A new selection is revealed, again when the rows came anew while its reveal was under way.
    const std::optional<QString> revealing = selectedRow ? input_.selection : std::nullopt;
    // An unchanged selection is not revealed again, so a rebuild for another reason, such as
    // changed points, does not ask for a scroll away from where the user is.
    if (selectedRow && (revealing != revealed_ || reveal_->isRunning()))
        reveal_->reveal(selectedRow);
    // A selection hidden by the search is stored as none. With question 3 selected, a search that
    // hides it clears this, and emptying the search then counts as a new selection and reveals the
    // row again.
    revealed_ = revealing;
    complete_->set(input_.completed, !input_.completed && !input_.questions.isEmpty(),
                   input_.completed ? std::optional(QStringLiteral(
                                          "De toets is besproken. Klik rechts om de bespreking te ontgrendelen."))
                                    : std::nullopt);
}

void DiscussionSidebar::unlock()
{
    // The completed test is repeated here because this method is public and can be called without
    // the menu, whose item is disabled otherwise.
    if (input_.completed && actions_.unlock)
        actions_.unlock();
}

void DiscussionSidebar::presentSort()
{
    // One popup at a time: sortPopup_ is a QPointer and becomes null by itself once the popup is
    // destroyed.
    if (sortPopup_)
        return;
    auto* popup = new QWidget(this, Qt::Popup);
    // Without deletion on close, the hidden popup would live on, sortPopup_ would stay set and the
    // sort button would not open it again.
    popup->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(popup);
    layout->setContentsMargins(0, 0, 0, 0);
    const auto item = [this, popup](const QString& title, DiscussionSort sort) {
        ActionMenuItem i;
        i.title = title;
        i.state = input_.sort == sort ? ActionMenuItemState::on : ActionMenuItemState::off;
        i.perform = [this, popup, sort] {
            // The popup is closed before the choice is reported, so it is already hidden when the
            // owner reacts with a new input.
            popup->close();
            if (actions_.sort)
                actions_.sort(sort);
        };
        return i;
    };
    ActionMenuPopover::Options options;
    options.closeMenu = [popup] { popup->close(); };
    auto* list = new ActionMenuPopover({item(QStringLiteral("Toetsvolgorde"), DiscussionSort::testOrder),
                                        item(QStringLiteral("Meeste punten"), DiscussionSort::mostPoints)},
                                       tint(), options, popup);
    layout->addWidget(list);
    sortPopup_ = popup;
    popup->adjustSize();
    // The popup's right edge lies 8 inside that of the controls, and its top 2 below them. With
    // controls 240 wide and a popup of 160, x is 240 - 160 - 8 = 72. This needs the final width,
    // so adjustSize comes first.
    popup->move(controls_->mapToGlobal(QPoint(controls_->width() - popup->width() - 8, controls_->height() + 2)));
    popup->show();
}

} // namespace zv
