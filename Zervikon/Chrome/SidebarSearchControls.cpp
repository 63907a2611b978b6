/*
 * Puts a search field and a sort button in one row and passes what happens in them to callbacks
 * its owner assigns. An edited query arrives as the field's signal and goes on to `queryChanged`.
 * A click on the button runs `showSortMenu`, which fetches the items and gives them to `openMenu`;
 * `attachSortMenu` is the other route, where the button opens a menu of its own. The row, the
 * field and the button each hold a copy of the tint, so `setTint` on the row updates them
 * together.
 */
#include "Zervikon/Chrome/SidebarSearchControls.h"

#include "Zervikon/Chrome/Symbols.h"
#include "Zervikon/Chrome/NativeActionMenu.h"
#include "Zervikon/Chrome/SidebarSearchField.h"

#include <QAction>
#include <QMenu>

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace zv {

namespace {
constexpr int glyphGap = 5;
constexpr int sidePadding = 6;
constexpr int leastHeight = 22;     // the label alone; the row gives it the search field's height
constexpr int arrowsSize = 15;
constexpr int chevronSize = 9;
} // namespace

WorkspaceSortButton::WorkspaceSortButton(const QString& title, const QColor& tint, QWidget* parent)
    : QToolButton(parent), tint_(tint)
{
    setAutoRaise(true);
    setPopupMode(QToolButton::InstantPopup);
    setFocusPolicy(Qt::TabFocus);
    setToolTip(title);
    setAccessibleName(title);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void WorkspaceSortButton::setTint(const QColor& tint)
{
    tint_ = tint;
    update();
}

QSize WorkspaceSortButton::sizeHint() const
{
    // With these constants the hint is 6 + 15 + 5 + 9 + 6 = 41 wide and max(22, 26) = 26 high.
    return {sidePadding + arrowsSize + glyphGap + chevronSize + sidePadding, std::max(leastHeight, 26)};
}

void WorkspaceSortButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (isEnabled() && (underMouse() || isDown() || hasFocus())) {
        QColor wash = tint_;
        wash.setAlphaF(isDown() ? 0.22 : 0.12);
        p.setPen(Qt::NoPen);
        p.setBrush(wash);
        p.drawRoundedRect(r, 6, 6);
    }
    // A light tint (the analysis green) on a light sidebar is darkened until it reads.
    QColor ink = tint_;
    // The parent's window colour decides, since that is what shows behind the glyphs. Each step
    // divides the brightness by 1.12: a lightness of 0.60 goes to about 0.54, 0.48, 0.43 and stops
    // at 0.38.
    const QColor around = parentWidget() ? parentWidget()->palette().color(QPalette::Window) : palette().color(QPalette::Window);
    if (around.lightnessF() > 0.6)
        while (ink.lightnessF() > 0.42)
            ink = ink.darker(112);
    if (!isEnabled())
        ink.setAlphaF(0.4);
    const qreal content = arrowsSize + glyphGap + chevronSize;
    const qreal left = (width() - content) / 2.0;
    const qreal middle = height() / 2.0;
    Symbols::draw(p, QStringLiteral("arrow.up.arrow.down"),
                  QRectF(left, middle - arrowsSize / 2.0, arrowsSize, arrowsSize), ink);
    // The chevron drawn as a semibold stroke: the symbol's own line is too thin at this size.
    const qreal x = left + arrowsSize + glyphGap;
    QPainterPath chevron;
    chevron.moveTo(x + 1, middle - 1.5);
    chevron.lineTo(x + chevronSize / 2.0, middle + 2.5);
    chevron.lineTo(x + chevronSize - 1, middle - 1.5);
    p.setPen(QPen(ink, 1.7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(chevron);
}

SidebarSearchControls::SidebarSearchControls(const QString& searchPrompt, const QString& sortTitle, const QColor& tint,
                                             QWidget* parent)
    : QWidget(parent), tint_(tint)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(6);
    field_ = new SidebarSearchField(searchPrompt, tint, this);
    sort_ = new WorkspaceSortButton(sortTitle, tint, this);
    row->addWidget(field_, 1);
    row->addWidget(sort_, 0, Qt::AlignVCenter);
    connect(field_, &SidebarSearchField::queryChanged, this, [this](const QString& query) {
        if (queryChanged)
            queryChanged(query);
    });
    connect(sort_, &QToolButton::clicked, this, [this] { showSortMenu(); });
    // The default reads `tint_` when it is called, so a menu opened after `setTint` gets the new
    // colour.
    openMenu = [this](const QList<ActionMenuItem>& items, const QPoint& at) {
        NativeActionMenu::runAt(items, at, this, tint_, true);
    };
}

void SidebarSearchControls::showSortMenu()
{
    // An empty list opens nothing, as does an unset callback. The point lies at the button's left
    // edge, `menuOffset` below its bottom.
    const QList<ActionMenuItem> items = menuItems ? menuItems() : QList<ActionMenuItem>();
    if (!items.isEmpty() && openMenu)
        openMenu(items, sort_->mapToGlobal(QPoint(0, sort_->height() + ActionMenuLayout::menuOffset)));
}

QMenu* SidebarSearchControls::attachSortMenu(const QColor& highlight)
{
    // `setMenu` does not take ownership; the button as parent is what deletes the menu. Left
    // without `menuItems`, `showSortMenu` stays idle beside it.
    auto* menu = new QMenu(sort_);
    menu->setToolTipsVisible(true);
    QPalette ink = menu->palette();
    ink.setColor(QPalette::Highlight, highlight);
    ink.setColor(QPalette::HighlightedText, Qt::white);
    menu->setPalette(ink);
    sort_->setMenu(menu);
    return menu;
}

void SidebarSearchControls::setTint(const QColor& tint)
{
    tint_ = tint;
    field_->setTint(tint);
    sort_->setTint(tint);
}

} // namespace zv
