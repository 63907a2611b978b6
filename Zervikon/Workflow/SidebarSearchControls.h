#pragma once
// The search field and the sort button at the top of the assign and link sidebars, in the step's
// tint. The button opens the menu of `menuItems` below itself and runs the chosen item once the
// menu has closed.
#include "Zervikon/Settings/ActionMenuItem.h"

#include <QColor>
#include <QWidget>
#include <functional>

class QToolButton;

namespace zv {
class SidebarSearchField;

class SidebarSearchControls final : public QWidget {
public:
    SidebarSearchControls(const QString& prompt, const QString& sortTitle, const QColor& tint, QWidget* parent = nullptr);

    SidebarSearchField* field() const { return field_; }
    QToolButton* sortButton() const { return sort_; }

    // The items of the sort menu, asked for each time it opens.
    std::function<QList<ActionMenuItem>()> menuItems;
    // The teacher typed or cleared the search.
    std::function<void(const QString&)> queryChanged;
    // Shows the menu at a global position and runs the chosen item; tests replace it.
    std::function<void(const QList<ActionMenuItem>&, const QPoint&)> openMenu;

    // Opens the sort menu as a click on the button does.
    void showSortMenu();

private:
    QColor tint_;
    SidebarSearchField* field_;
    QToolButton* sort_;
};

} // namespace zv
