/*
 * Lays a single action menu as a card over the window content. show() compares a signature of the
 * menu with the last one, rebuilds the list when they differ, and then lets place() set the card's
 * geometry; a resize runs place() again. The kind, position and natural height of the last menu
 * are kept as shared state, so the card can be placed again without the items. The close callback
 * goes to the list and also serves a press beside the card, so both ways out end in the same
 * function.
 */
#include "Zervikon/MainWindow/ActionMenuOverlay.h"

#include "Zervikon/Chrome/ActionMenuPopover.h"
#include "Zervikon/Chrome/FocusKeeper.h"

#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace zv {

namespace {

// The rounded card the list sits on: the window material, a faint border, a soft shadow.
class MenuCard final : public QWidget {
public:
    explicit MenuCard(QWidget* parent) : QWidget(parent)
    {
        auto* shadow = new QGraphicsDropShadowEffect(this);
        shadow->setBlurRadius(24);
        shadow->setOffset(0, 5);
        shadow->setColor(QColor(0, 0, 0, 51));
        setGraphicsEffect(shadow);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // The half-pixel inset keeps the whole one-pixel border inside the widget; drawn on the
        // edge itself, its outer half would be cut off.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
        p.fillPath(shape, palette().color(QPalette::Window));
        QColor border = palette().color(QPalette::WindowText);
        border.setAlphaF(0.12);
        p.setPen(QPen(border, 1));
        p.drawPath(shape);
    }
};

// Joins what decides the list's look into one string. An enabled item "Kopieer" without help, with
// state 0 and no new group, under kind 0 gives "0", the separator, then "Kopieer10-".
QString signatureOf(AssignmentActionMenu::Kind kind, const QList<ActionMenuItem>& items)
{
    QString s = QString::number(int(kind));
    for (const ActionMenuItem& i : items)
        s += QLatin1Char('\x1f') + i.title + QLatin1Char(i.enabled ? '1' : '0') + i.help.value_or(QString())
             + QString::number(int(i.state)) + QLatin1Char(i.startsNewGroup ? 'g' : '-');
    return s;
}

} // namespace

ActionMenuOverlay::ActionMenuOverlay(std::function<void()> close, QWidget* parent)
    : QWidget(parent), close_(std::move(close))
{
    setObjectName(QStringLiteral("action-menu-overlay"));
    setAttribute(Qt::WA_NoSystemBackground);
    setAccessibleName(QString());
    // A click beside the menu closes it; the focus goes back where it was.
    FocusKeeper::markPopover(this);
    card_ = new MenuCard(this);
    card_->setObjectName(QStringLiteral("action-menu-card"));
    auto* layout = new QVBoxLayout(card_);
    layout->setContentsMargins(2, 2, 2, 2);
}

void ActionMenuOverlay::show(const AssignmentActionMenu& menu, const QList<ActionMenuItem>& items, const QColor& tint)
{
    kind_ = menu.kind;
    position_ = menu.position;
    const QString signature = signatureOf(menu.kind, items);
    // A change of position alone keeps the list and just moves the card.
    if (signature != signature_ || !popover_) {
        signature_ = signature;
        if (popover_) {
            // Hiding takes the old list out of the layout at once, while deleteLater keeps it
            // alive until the event loop runs again, so a call from one of its own handlers stays
            // valid.
            popover_->hide();
            popover_->deleteLater();
        }
        naturalHeight_ = ActionMenuPopover::naturalHeight(items);
        const WindowMenus::OverlayPlacement placement =
            WindowMenus::overlayPlacement(kind_, position_, width(), height(), naturalHeight_);
        ActionMenuPopover::Options options;
        options.minimumWidth = placement.minimumWidth;
        if (placement.maximumHeight)
            options.maximumHeight = int(*placement.maximumHeight);
        options.keepsOpenOnSelection = placement.keepsOpenOnSelection;
        options.closeMenu = close_;
        popover_ = new ActionMenuPopover(items, tint, options, card_);
        popover_->setObjectName(QStringLiteral("action-menu"));
        card_->layout()->addWidget(popover_);
    }
    place();
    QWidget::show();
    raise();
}

void ActionMenuOverlay::place()
{
    if (!popover_)
        return;
    const WindowMenus::OverlayPlacement placement =
        WindowMenus::overlayPlacement(kind_, position_, width(), height(), naturalHeight_);
    // The list is at least the placement's minimum width, and the 4 added are the layout's margins
    // of 2 on each side. With a width of 800, a trailing of 20 and a list 200 wide, the card is
    // 204 wide and starts at 576.
    const QSize list(std::max(popover_->width(), placement.minimumWidth), int(placement.height));
    const QSize size = list + QSize(4, 4);
    card_->setGeometry(int(width() - placement.trailing) - size.width(), int(placement.top), size.width(), size.height());
}

void ActionMenuOverlay::mousePressEvent(QMouseEvent* event)
{
    // A press the card's widgets leave unhandled propagates up to this layer; it ends here and
    // doesn't close the menu.
    if (card_->geometry().contains(event->position().toPoint()))
        return;
    event->accept();
    if (close_)
        close_();
}

void ActionMenuOverlay::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

} // namespace zv
