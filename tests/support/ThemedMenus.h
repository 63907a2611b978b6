#pragma once
// The workspace's menus as the teacher opens them in the window: the open menu handed to a check,
// and the check of its themed rows (columns lined up over the menu, the highlight in the caller's
// tint, row clicks taken only where the caller asks for them).
#include "Zervikon/Chrome/ThemedMenuRows.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <functional>

namespace zv::test {

// Runs `open` (the click on the menu's control) and hands the menu to `look` once it is open;
// a menu still open afterwards is closed. False when no menu opened.
inline bool withOpenMenu(const std::function<void()>& open, const std::function<void(QMenu&)>& look)
{
    bool looked = false;
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const QPointer<QMenu> menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible())
            return;
        poll.stop();
        looked = true;
        look(*menu);
        if (menu && menu->isVisible())
            menu->close();
    });
    poll.start();
    open();
    if (!looked)
        QTest::qWaitFor([&] { return looked; }, 3000);
    return looked;
}

// What the rows of a menu are asked to be: the caller's tint, a state column even without states,
// row clicks going to the caller.
struct MenuRowsLook {
    QColor tint;
    bool showsState = false;
    bool takesClicks = false;
};

// Empty when the open menu's plain items have themed rows as `want` asks; else what is wrong.
inline QString themedRowsFault(QMenu& menu, const MenuRowsLook& want)
{
    const std::optional<ThemedMenuRows::Rows> rows = ThemedMenuRows::rows(&menu);
    if (!rows)
        return QStringLiteral("the menu keeps the system's rows");
    if (rows->tint != want.tint)
        return QStringLiteral("tint %1, not %2").arg(rows->tint.name(), want.tint.name());
    if (rows->takesClicks != want.takesClicks)
        return want.takesClicks ? QStringLiteral("row clicks are left to the menu") : QStringLiteral("the rows take clicks");
    QList<QAction*> plain;
    bool stated = false, imaged = false;
    double shortcut = 0;
    const QFontMetricsF metrics(menu.font());
    for (QAction* a : menu.actions()) {
        if (a->isSeparator() || !a->isVisible() || a->menu())
            continue;
        plain << a;
        stated |= a->isChecked();
        imaged |= !a->icon().isNull();
        if (const QString text = ThemedMenuLayout::shortcutText(a->shortcut()); !text.isEmpty())
            shortcut = std::max(shortcut, std::ceil(metrics.horizontalAdvance(text)));
    }
    if (plain.isEmpty())
        return QStringLiteral("no plain items");
    const ThemedMenuLayout::Columns& c = rows->columns;
    if (c.stateWidth != (want.showsState || stated ? 21 : 0))
        return QStringLiteral("state column %1").arg(c.stateWidth);
    if (c.imageWidth != (imaged ? 20 : 0))
        return QStringLiteral("image column %1").arg(c.imageWidth);
    if (c.shortcutWidth != (shortcut > 0 ? shortcut + 16 : 0))
        return QStringLiteral("shortcut column %1 for a widest text of %2").arg(c.shortcutWidth).arg(shortcut);
    const QRect first = menu.actionGeometry(plain.first());
    if (first.width() < c.width)
        return QStringLiteral("rows %1 wide, narrower than %2").arg(first.width()).arg(c.width);
    for (QAction* a : plain) {
        const QRect g = menu.actionGeometry(a);
        if (g.height() != int(ThemedMenuLayout::rowHeight) || g.left() != first.left() || g.width() != first.width())
            return QStringLiteral("the row of \"%1\" is out of line").arg(a->text());
    }
    // The highlight of the first enabled row, looked at beside its trailing text.
    const auto enabled = std::find_if(plain.cbegin(), plain.cend(), [](QAction* a) { return a->isEnabled(); });
    if (enabled != plain.cend()) {
        menu.setActiveAction(*enabled);
        const QImage shot = menu.grab().toImage();
        const QRect g = menu.actionGeometry(*enabled);
        const qreal ratio = shot.devicePixelRatio();
        const QColor fill = shot.pixelColor(int((g.right() - 6) * ratio), int(g.center().y() * ratio));
        if (fill.rgb() != want.tint.rgb())
            return QStringLiteral("highlight %1, not %2").arg(fill.name(), want.tint.name());
    }
    return {};
}

// Clicks the item titled `title` in the open menu with the mouse; false without such an item.
inline bool clickMenuItem(QMenu& menu, const QString& title)
{
    for (QAction* a : menu.actions())
        if (!a->isSeparator() && a->text() == title) {
            QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(a).center());
            return true;
        }
    return false;
}

} // namespace zv::test
