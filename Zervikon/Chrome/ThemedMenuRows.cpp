/*
 * Restyles a QMenu's plain rows and can take over their clicks. apply measures the visible plain
 * actions and creates one MenuRowStyle that is both the menu's style and its event filter. A
 * dynamic property on the menu holds that object, which isThemed and rows read and the next apply
 * replaces. The widths are fixed when apply runs, so it must run again after the actions or the
 * font change. With a click handler, the filter follows the pointer from the menu's opening to the
 * release and passes the chosen action to the handler.
 */
#include "Zervikon/Chrome/ThemedMenuRows.h"

#include "Zervikon/Chrome/ThemedMenuLayout.h"
#include "Zervikon/Chrome/Symbols.h"
#include "Zervikon/Model/CollegeColors.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>
#include <cmath>

namespace zv::ThemedMenuRows {

namespace {

// Colours and columns are copies made at construction. Whatever the overrides do not handle falls
// through to the proxied style.
class MenuRowStyle final : public QProxyStyle {
public:
    MenuRowStyle(QColor tint, ThemedMenuLayout::Columns columns, OnClick onClick)
        : tint_(tint), columns_(columns), onClick_(std::move(onClick))
    {
    }

    Rows rows() const { return {tint_, columns_, bool(onClick_)}; }

    // The rows of a click handler take a click as the teacher means it: the release of the button
    // that opened the menu chooses a row only after the pointer has been dragged onto it, so a
    // right-click in place leaves the menu open; a press on a row and its release choose it.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Without a handler the filter stays out and QMenu deals with clicks itself.
        auto* menu = qobject_cast<QMenu*>(watched);
        if (!onClick_ || !menu)
            return false;
        switch (event->type()) {
        case QEvent::Show:
            // The same menu can open many times, so each Show starts from a new position with both
            // flags cleared.
            openedAt_ = QCursor::pos();
            dragged_ = pressed_ = false;
            return false;
        case QEvent::MouseMove:
            // Once set this stays true, even if the pointer returns to where the menu opened.
            dragged_ = dragged_ || movedFromOpening(static_cast<QMouseEvent*>(event));
            return false;
        case QEvent::MouseButtonPress: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // Presses on separators, submenu rows or outside go on to QMenu.
            if (!plainRowAt(menu, mouse->position().toPoint()))
                return false;
            // Qt closes a menu on a press that has not moved since it opened; a row takes it.
            pressed_ = true;
            return true;
        }
        case QEvent::MouseButtonRelease: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // The release position is tested as well, in case no move event came before it.
            const bool chooses = pressed_ || dragged_ || movedFromOpening(mouse);
            pressed_ = false;
            QAction* a = plainRowAt(menu, mouse->position().toPoint());
            if (!chooses) // the opening click's own release
                return true;
            // A release off the plain rows is left to QMenu.
            if (!a)
                return false;
            // A disabled row swallows the release without a call. QMenu does not see a release
            // handled here, so closing the menu is up to the handler.
            if (a->isEnabled())
                onClick_(a);
            return true;
        }
        default: return false;
        }
    }

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size, const QWidget* widget) const override
    {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        // Rows with a submenu take this size too, although drawControl leaves their painting to
        // the base style.
        if (type == CT_MenuItem && item && item->menuItemType != QStyleOptionMenuItem::Separator)
            return QSize(int(columns_.width), int(ThemedMenuLayout::rowHeight));
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* p, const QWidget* widget) const override
    {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (element != CE_MenuItem || !item || item->menuItemType == QStyleOptionMenuItem::Separator ||
            item->menuItemType == QStyleOptionMenuItem::SubMenu) {
            QProxyStyle::drawControl(element, option, p, widget);
            return;
        }
        using namespace ThemedMenuLayout;
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRectF r = item->rect;
        const bool enabled = item->state & State_Enabled;
        const bool highlighted = enabled && (item->state & State_Selected);
        QColor ink = enabled ? item->palette.color(QPalette::Text) : item->palette.color(QPalette::Disabled, QPalette::Text);
        if (highlighted) {
            QPainterPath path;
            path.addRoundedRect(r.adjusted(highlightInset, 0, -highlightInset, 0), highlightRadius, highlightRadius);
            p->fillPath(path, tint_);
            ink = CollegeColors::activeControlInk();
        }
        // Used for the mark and the image only; the text of a disabled row is already dimmed by
        // its palette colour.
        const double opacity = enabled ? 1.0 : 0.45;
        double x = r.left() + textInset;
        // The column is skipped over in unmarked rows as well, so that titles line up. From a left
        // edge of 0, with both columns, the title starts at 21 + 12 + 20 = 53.
        if (columns_.stateWidth > 0) {
            if (item->checked) {
                p->setOpacity(opacity);
                Symbols::draw(*p, QStringLiteral("checkmark"), QRectF(r.left() + 12, r.center().y() - 6, 12, 12), ink);
                p->setOpacity(1);
            }
            x = r.left() + columns_.stateWidth + textInset;
        }
        // A 14 pixel image in a column of 20 leaves a gap of 6 before the title.
        if (columns_.imageWidth > 0) {
            if (!item->icon.isNull()) {
                p->setOpacity(opacity);
                item->icon.paint(p, QRect(int(x), int(r.center().y() - 7), 14, 14));
                p->setOpacity(1);
            }
            x += columns_.imageWidth;
        }
        QString title = item->text;
        QString shortcut;
        // QMenu hands over the title and shortcut joined by a tab. Parsing the second part and
        // formatting it again draws the same text that columns measured.
        if (const qsizetype tab = title.indexOf('\t'); tab >= 0) {
            shortcut = ThemedMenuLayout::shortcutText(QKeySequence(title.mid(tab + 1)));
            title = title.left(tab);
        }
        title.remove('&');
        // In a row 215 wide, right() is 214, so 214 - 53 - 66 - 13 leaves 82 for a title measured
        // at 80. Zero is the floor for a row too narrow.
        const double titleWidth = std::max(0.0, r.right() - x - columns_.shortcutWidth - trailingInset);
        p->setFont(item->font);
        p->setPen(ink);
        const QFontMetricsF fm(item->font);
        p->drawText(QRectF(x, r.top(), titleWidth, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    fm.elidedText(title, Qt::ElideRight, titleWidth));
        if (!shortcut.isEmpty()) {
            QColor faded = ink;
            faded.setAlphaF(ink.alphaF() * 0.7f);
            p->setPen(faded);
            // The text starts its own width plus the inset before the right edge, so shortcuts of
            // different lengths end at the same place.
            const double b = std::ceil(fm.horizontalAdvance(shortcut));
            p->drawText(QRectF(r.right() - b - trailingInset, r.top(), b, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                        shortcut);
        }
        p->restore();
    }

private:
    static QAction* plainRowAt(QMenu* menu, const QPoint& at)
    {
        // Null stands for anything a click handler must not receive: empty space, separators and
        // rows that open a submenu.
        QAction* a = menu->actionAt(at);
        if (!a || a->isSeparator() || a->menu() || !menu->actionGeometry(a).contains(at))
            return nullptr;
        return a;
    }
    bool movedFromOpening(const QMouseEvent* event) const
    {
        // Both points are in global coordinates, as openedAt_ comes from QCursor.
        return (event->globalPosition().toPoint() - openedAt_).manhattanLength() > QApplication::startDragDistance();
    }

    QColor tint_;
    ThemedMenuLayout::Columns columns_;
    OnClick onClick_;
    QPoint openedAt_;
    bool dragged_ = false; // moved past the drag distance since the menu opened
    bool pressed_ = false; // a press on a row of this menu
};

const char* styleProperty = "zervikonThemedMenuStyle";

} // namespace

void apply(QMenu* menu, const std::optional<QColor>& tint, bool showsState, OnClick onClick)
{
    if (!menu)
        return;
    // The old filter goes first, so that two styles never handle the same click.
    auto* old = menu->property(styleProperty).value<QObject*>();
    if (old)
        menu->removeEventFilter(old);
    if (!tint) {
        // A null style returns the menu to the application's, and an invalid QVariant removes the
        // property, so isThemed turns false.
        if (old) {
            menu->setStyle(nullptr);
            menu->setProperty(styleProperty, QVariant());
            old->deleteLater();
        }
        return;
    }
    QList<ThemedMenuLayout::Item> items;
    for (QAction* a : menu->actions()) {
        // Separators, hidden actions and submenu rows are not drawn by this style and must not
        // widen its columns.
        if (a->isSeparator() || !a->isVisible() || a->menu())
            continue;
        items.append({a->text().remove('&'), a->shortcut(), !a->icon().isNull(), a->isChecked(), false});
    }
    const QFontMetricsF fm(menu->font());
    const auto columns = ThemedMenuLayout::columns(items, showsState, [&](const QString& s) { return fm.horizontalAdvance(s); });
    auto* style = new MenuRowStyle(*tint, columns, std::move(onClick));
    // setStyle does not take ownership; as a child, the style is deleted with the menu.
    style->setParent(menu);
    menu->setStyle(style);
    menu->installEventFilter(style);
    menu->setProperty(styleProperty, QVariant::fromValue<QObject*>(style));
    // Deleted only after the menu has its new style, and deferred so that the old one outlives a
    // call of apply made from its own click handler.
    if (old)
        old->deleteLater();
}

bool isThemed(const QMenu* menu) { return menu && menu->property(styleProperty).value<QObject*>() != nullptr; }

std::optional<Rows> rows(const QMenu* menu)
{
    // MenuRowStyle has no Q_OBJECT, so dynamic_cast is used rather than qobject_cast. A null or
    // unthemed menu gives nullopt.
    if (const auto* style = menu ? dynamic_cast<const MenuRowStyle*>(menu->property(styleProperty).value<QObject*>()) : nullptr)
        return style->rows();
    return std::nullopt;
}

} // namespace zv::ThemedMenuRows
