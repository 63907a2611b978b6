/*
 * Passes search text and sort choices on through replaceable callbacks. A click on the sort button
 * reaches showSortMenu, which fetches fresh items and hands them to openMenu with a position; the
 * constructor installs the default openMenu, which shows a real menu.
 */
#include "Zervikon/Workflow/SidebarSearchControls.h"

#include "Zervikon/Chrome/Symbols.h"
#include "Zervikon/Settings/NativeActionMenu.h"
#include "Zervikon/Settings/SidebarSearchField.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>

namespace zv {

SidebarSearchControls::SidebarSearchControls(const QString& prompt, const QString& sortTitle, const QColor& tint,
                                             QWidget* parent)
    : QWidget(parent), tint_(tint)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(4);
    field_ = new SidebarSearchField(prompt, tint, this);
    connect(field_, &SidebarSearchField::queryChanged, this, [this](const QString& query) {
        if (queryChanged)
            queryChanged(query);
    });
    sort_ = new QToolButton(this);
    sort_->setToolTip(sortTitle);
    sort_->setAccessibleName(sortTitle);
    sort_->setAutoRaise(true);
    sort_->setIcon(Symbols::icon(QStringLiteral("line.3.horizontal"), tint));
    connect(sort_, &QToolButton::clicked, this, [this] { showSortMenu(); });
    row->addWidget(field_, 1);
    row->addWidget(sort_);
    // exec blocks until the menu closes and returns null when it is dismissed. The chosen action's
    // data is used as an index into the items, and an index out of range or a disabled item runs
    // nothing.
    openMenu = [this](const QList<ActionMenuItem>& items, const QPoint& at) {
        QMenu* menu = NativeActionMenu::makeMenu(items, this, tint_);
        QAction* chosen = menu->exec(at);
        std::function<void()> perform;
        if (chosen) {
            const int i = chosen->data().toInt();
            if (i >= 0 && i < items.size() && items[i].enabled)
                perform = items[i].perform;
        }
        // The callback was copied out first, so it runs after the menu has closed and been
        // scheduled for deletion.
        menu->deleteLater();
        if (perform)
            perform();
    };
}

void SidebarSearchControls::showSortMenu()
{
    // A missing provider counts as an empty list, and an empty list opens no menu.
    const QList<ActionMenuItem> items = menuItems ? menuItems() : QList<ActionMenuItem>();
    if (!items.isEmpty() && openMenu)
        openMenu(items, sort_->mapToGlobal(QPoint(0, sort_->height() + ActionMenuLayout::menuOffset)));
}

} // namespace zv
