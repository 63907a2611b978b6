/*
 * Draws a round glass button and opens a pop-up menu when it is clicked. The setters and the
 * enabled, enter and leave events change the stored title, symbol, reason and hover flag, and what
 * shows on screen is then repainted from them. Painting and hit testing share one circle, so the
 * corners of the square widget do not react to clicks. Creating the first button also registers
 * how screen readers see this class.
 */
#include "Zervikon/ScanCanvas/ScoreMenuButton.h"

#include "Zervikon/Chrome/WorkspaceTheme.h"
#include "Zervikon/Chrome/Symbols.h"
#include "Zervikon/Chrome/ToolbarControls.h"
#include "Zervikon/Chrome/WorkspaceThemeScope.h"
#include "Zervikon/Model/WorkStep.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEnterEvent>
#include <QPainter>
#include <QPainterPath>

namespace zv {

namespace ScoreMenuButtonFile {

// Qt offers each class name to the installed factories in turn, so null for other names leaves
// those objects to the other factories.
QAccessibleInterface* accessibleMenuButton(const QString& className, QObject* object)
{
    if (className == QLatin1String("zv::ScoreMenuButton") && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::ButtonMenu);
    return nullptr;
}


} // namespace ScoreMenuButtonFile

using namespace ScoreMenuButtonFile;

ScoreMenuButton::ScoreMenuButton(QList<NativeActionMenu::Item> items, const QString& title, const QString& symbol,
                                 const QString& unavailableReason, QWidget* parent)
    : QAbstractButton(parent), menu_(new NativeActionMenu(this)), symbol_(symbol), unavailableReason_(unavailableReason)
{
    // The static initialiser runs once per process, so a second button does not install the
    // factory again.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(accessibleMenuButton);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    menu_->items = std::move(items);
    setFixedSize(diameter, diameter);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::ArrowCursor);
    setAttribute(Qt::WA_Hover);
    // Also fills the accessible name and the tooltip; the tooltip may read unavailableReason_,
    // which the initialiser list has already set.
    setTitle(title);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // Read at each click, because the work step around the button can change between two
        // openings.
        menu_->tint = menuTint();
        menu_->open(this);
    });
}

void ScoreMenuButton::setItems(QList<NativeActionMenu::Item> items) { menu_->items = std::move(items); }

void ScoreMenuButton::setTitle(const QString& title)
{
    title_ = title;
    setAccessibleName(title);
    updateTooltip();
}

void ScoreMenuButton::setSymbol(const QString& symbol)
{
    symbol_ = symbol;
    update();
}

bool ScoreMenuButton::hasSymbolImage() const { return !Symbols::resourcePath(symbol_).isEmpty(); }

void ScoreMenuButton::setUnavailableReason(const QString& reason)
{
    unavailableReason_ = reason;
    updateTooltip();
}

QColor ScoreMenuButton::menuTint() const { return controlTint(workspaceStep(this)); }

// Depends on the enabled state as well as both texts, so a change to any of the three must end up
// here.
void ScoreMenuButton::updateTooltip() { setToolTip(isEnabled() ? title_ : unavailableReason_); }

QRectF ScoreMenuButton::circle() const
{
    const qreal side = std::min(width(), height());
    return QRectF((width() - side) / 2, (height() - side) / 2, side, side);
}

bool ScoreMenuButton::hitButton(const QPoint& pos) const
{
    const QRectF c = circle();
    // Measures from the middle of the pixel. With a 34-point circle the squared radius is 289:
    // pixel (0, 0) lies 16.5 off on both axes, gives 544.5 and misses, while (17, 0) gives 272.5
    // and hits.
    const QPointF d = QPointF(pos) + QPointF(0.5, 0.5) - c.center();
    return d.x() * d.x() + d.y() * d.y() <= c.width() * c.width() / 4;
}

void ScoreMenuButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-point inset keeps the smoothed edge inside the widget.
    const QRectF c = circle().adjusted(0.5, 0.5, -0.5, -0.5);
    const bool dark = isDarkAppearance(palette());
    QPainterPath shape;
    shape.addEllipse(c);
    ToolbarAppearance glass;
    glass.saturated = false;
    glass.dark = dark;
    ToolbarLook::paintGlass(p, shape, glass);
    if (showsHoverCircle())
        ToolbarLook::paintHoverCircle(p, c, false, dark, palette());
    if (isEnabled() && hasFocus()) {
        QColor ring = palette().color(QPalette::Highlight);
        p.setPen(QPen(ring, 2));
        p.setBrush(Qt::NoBrush);
        // One point further in, so the two-point pen reaches exactly to the edge of the circle and
        // is not cut off.
        p.drawEllipse(c.adjusted(1, 1, -1, -1));
    }
    if (hasSymbolImage()) {
        const QColor ink = palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText);
        const qreal glyph = 16;
        Symbols::draw(p, symbol_, QRectF(c.center() - QPointF(glyph / 2, glyph / 2), QSizeF(glyph, glyph)), ink);
    }
}

void ScoreMenuButton::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    hovered_ = true;
    update();
}

void ScoreMenuButton::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    hovered_ = false;
    update();
}

void ScoreMenuButton::changeEvent(QEvent* event)
{
    QAbstractButton::changeEvent(event);
    // Qt also sends this when a parent is enabled or disabled, so the tooltip and ink follow that
    // too.
    if (event->type() == QEvent::EnabledChange) {
        updateTooltip();
        update();
    }
}

} // namespace zv
