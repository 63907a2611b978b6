#pragma once
#include <QString>

namespace zv {

// The state of one menu item: its title, whether it can be chosen, and its help text (the reason
// of a disabled item).
struct MenuItemState {
    QString title;
    bool enabled = true;
    QString help;
    friend bool operator==(const MenuItemState&, const MenuItemState&) = default;
};

} // namespace zv
