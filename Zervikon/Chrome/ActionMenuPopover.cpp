/*
 * Builds a fixed-size list of menu rows and keeps one highlight that the pointer and the arrow
 * keys share. The rows read items, columns and highlight from the list and report pointer events
 * back to it. Clicks and Return both end in activate, which closes the list and queues the item's
 * callback, or runs it at once when the list stays open. How the list closes depends on its
 * options and on the kind of window around it.
 */
#include "Zervikon/Chrome/ActionMenuPopover.h"

#include "Zervikon/Chrome/FocusKeeper.h"
#include "Zervikon/Chrome/Symbols.h"
#include "Zervikon/Chrome/DisabledReason.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace zv {

namespace L = ActionMenuLayout;

// One row: check column, symbol column, title; highlighted in the tint.
class ActionMenuRow final : public QWidget {
public:
    ActionMenuRow(ActionMenuPopover& list, int index, QWidget* parent) : QWidget(parent), list_(list), index_(index)
    {
        const ActionMenuItem& item = list.items_[index];
        setFixedHeight(L::rowHeight);
        setEnabled(item.enabled);
        setAccessibleName(item.title);
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_Hover);
    }

    // The columns count for the list as a whole, so checkColumn_ and symbolColumn_ must be set
    // before a row is asked. A title 100 wide with both columns needs 133 + 19 + 23 = 175.
    int idealWidth() const
    {
        int w = L::rowInset + fontMetrics().horizontalAdvance(list_.items_[index_].title) + L::columnGap +
                L::minimumTrailingSpace + L::rowInset;
        if (list_.checkColumn_)
            w += L::checkColumnWidth + L::columnGap;
        if (list_.symbolColumn_)
            w += L::symbolColumnWidth + L::columnGap;
        return w;
    }
    QSize sizeHint() const override { return QSize(idealWidth(), L::rowHeight); }

protected:
    void enterEvent(QEnterEvent*) override { list_.pointerEntered(index_); }
    void leaveEvent(QEvent*) override { list_.pointerLeft(index_); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Releasing outside the row drops the click, so a press can be taken back by dragging off.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            list_.activate(index_);
    }
    void paintEvent(QPaintEvent*) override
    {
        const ActionMenuItem& item = list_.items_[index_];
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool highlighted = item.enabled && list_.highlighted_ == index_;
        // The Active group is named because a disabled row would otherwise use the palette's
        // Disabled colours; the dimming is done below.
        QColor ink = palette().color(QPalette::Active, QPalette::Text);
        if (highlighted) {
            QPainterPath shape;
            shape.addRoundedRect(QRectF(rect()), L::cornerRadius, L::cornerRadius);
            p.fillPath(shape, list_.tint_);
            ink = Qt::white;
        } else if (!item.enabled) {
            ink = palette().color(QPalette::Active, QPalette::PlaceholderText);
            ink.setAlphaF(ink.alphaF() * 0.6);
        }
        qreal x = L::rowInset;
        const qreal mid = height() / 2.0;
        if (list_.checkColumn_) {
            if (item.state == ActionMenuItemState::on)
                Symbols::draw(p, QStringLiteral("checkmark"), QRectF(x, mid - 5, L::checkColumnWidth, 10), ink);
            // Moves on even without a checkmark, keeping the titles aligned.
            x += L::checkColumnWidth + L::columnGap;
        }
        if (list_.symbolColumn_) {
            if (item.symbol)
                Symbols::draw(p, *item.symbol, QRectF(x, mid - 7, L::symbolColumnWidth, 14), ink);
            x += L::symbolColumnWidth + L::columnGap;
        }
        p.setPen(ink);
        // The title gets what is left and is elided there; with both columns it starts at 9 + 19 +
        // 23 = 51.
        const QRectF text(x, 0, width() - x - L::rowInset, height());
        p.drawText(text, Qt::AlignVCenter | Qt::AlignLeading | Qt::TextSingleLine,
                   fontMetrics().elidedText(item.title, Qt::ElideRight, int(text.width())));
    }

private:
    ActionMenuPopover& list_;
    int index_;
};

namespace {

// The line before a group: 1 point, 8 points in from either side, 3 points above and below.
class GroupDivider final : public QWidget {
public:
    explicit GroupDivider(QWidget* parent) : QWidget(parent)
    {
        setFixedHeight(L::dividerHeight);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QColor line = palette().color(QPalette::WindowText);
        line.setAlphaF(0.15);
        p.fillRect(QRect(L::dividerInset, (L::dividerHeight - 1) / 2, width() - 2 * L::dividerInset, 1), line);
    }
};

} // namespace

ActionMenuPopover::ActionMenuPopover(QList<Item> items, QColor tint, QWidget* parent)
    : ActionMenuPopover(std::move(items), std::move(tint), Options{}, parent)
{
}

ActionMenuPopover::ActionMenuPopover(QList<Item> items, QColor tint, Options options, QWidget* parent)
    : QFrame(parent), items_(std::move(items)), tint_(std::move(tint)), options_(std::move(options))
{
    setObjectName(QStringLiteral("action-menu-list"));
    setFocusPolicy(Qt::StrongFocus);
    // It takes the focus while it is open and gives it back when it closes.
    FocusKeeper::markPopover(this);
    setFrameShape(QFrame::NoFrame);
    checkColumn_ = L::hasCheckColumn(items_);
    symbolColumn_ = L::hasSymbolColumn(items_);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(L::padding, L::padding, L::padding, L::padding);
    column->setSpacing(L::spacing);
    int widest = 0;
    for (int i = 0; i < items_.size(); ++i) {
        if (items_[i].startsNewGroup)
            column->addWidget(new GroupDivider(content));
        auto* row = new ActionMenuRow(*this, i, content);
        column->addWidget(row);
        rows_.append(row);
        widest = std::max(widest, row->idealWidth());
        // Parented first: the reason's filter sits on the row and on the list around it.
        if (!items_[i].enabled)
            setDisabledReason(row, items_[i].help);
    }

    // The formula must agree with the margins, spacing and fixed heights laid out above, since it
    // sets the height of the list or of its scrolled content.
    const int natural = L::height(items_);
    int width = std::max(options_.minimumWidth, widest + 2 * L::padding);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    if (L::scrolls(items_, options_.maximumHeight)) {
        scrollArea_ = new QScrollArea(this);
        scrollArea_->setFrameShape(QFrame::NoFrame);
        scrollArea_->setWidgetResizable(true);
        scrollArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scrollArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        scrollArea_->setFocusPolicy(Qt::NoFocus);
        scrollArea_->viewport()->setAutoFillBackground(false);
        content->setAutoFillBackground(false);
        content->setFixedHeight(natural);
        scrollArea_->setWidget(content);
        outer->addWidget(scrollArea_);
        // The bar is shown at all times beside the rows, so its width is added rather than taken
        // from the titles.
        width += scrollArea_->verticalScrollBar()->sizeHint().width();
        setFixedSize(width, *options_.maximumHeight);
    } else {
        outer->addWidget(content);
        setFixedSize(width, natural);
    }
}

// Only the row losing and the row gaining the highlight are repainted. For an index outside the
// rows value() gives null, which skips that row.
void ActionMenuPopover::setHighlighted(std::optional<int> index)
{
    if (highlighted_ == index)
        return;
    const std::optional<int> before = highlighted_;
    highlighted_ = index;
    if (before && rows_.value(*before))
        rows_[*before]->update();
    if (index && rows_.value(*index)) {
        rows_[*index]->update();
        // Arrow keys can reach a row that is scrolled out of sight.
        if (scrollArea_)
            scrollArea_->ensureWidgetVisible(rows_[*index], 0, 0);
    }
}

void ActionMenuPopover::step(int delta) { setHighlighted(L::step(items_, highlighted_, delta)); }

void ActionMenuPopover::pointerEntered(int index)
{
    if (items_.value(index).enabled)
        setHighlighted(index);
}

void ActionMenuPopover::pointerLeft(int index)
{
    // The arrow keys may have moved the highlight elsewhere, and then the pointer leaving this row
    // must not clear it.
    if (highlighted_ == index)
        setHighlighted(std::nullopt);
}

void ActionMenuPopover::activate(int index)
{
    // canActivate does not look at enabled, so it is tested here for clicks and keys alike.
    if (index < 0 || index >= items_.size() || !items_[index].enabled)
        return;
    // Copied first, as closing may destroy the list and its items.
    std::function<void()> perform = items_[index].perform;
    if (options_.keepsOpenOnSelection) {
        if (perform)
            perform();
        return;
    }
    closeList();
    // Runs from the event loop after the current event; with qApp as context it runs even if the
    // list is gone by then.
    if (perform)
        QTimer::singleShot(0, qApp, std::move(perform));
}

void ActionMenuPopover::closeList()
{
    if (options_.closeMenu) {
        // The local copy keeps the callback alive should it destroy the list while running.
        const auto close = options_.closeMenu;
        close();
        return;
    }
    // A list inside a pop-up window closes that window, one that is itself the pop-up closes
    // itself, and one embedded in an ordinary window is hidden.
    if (window() != this && window()->windowType() == Qt::Popup)
        window()->close();
    else if (windowType() == Qt::Popup)
        QWidget::close();
    else
        hide();
}

void ActionMenuPopover::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Up: step(-1); return;
    case Qt::Key_Down: step(+1); return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (L::canActivate(items_, highlighted_)) {
            activate(*highlighted_);
            return;
        }
        // Without a highlight the key is left to the parent widget.
        event->ignore();
        return;
    case Qt::Key_Escape: closeList(); return;
    default: QFrame::keyPressEvent(event);
    }
}

void ActionMenuPopover::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    // The rows and the scroll area refuse focus, so the list must hold it for keyPressEvent to get
    // the keys.
    setFocus(Qt::PopupFocusReason);
}

} // namespace zv
