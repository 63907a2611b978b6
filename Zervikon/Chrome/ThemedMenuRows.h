#pragma once
// Menus drawn in the workspace's theme: rows with state mark, image, title and key-equivalent
// columns lined up over the whole menu, and a rounded highlight in the caller's tint.
#include "Zervikon/Chrome/ThemedMenuLayout.h"

#include <QColor>
#include <functional>
#include <optional>

class QAction;
class QMenu;

namespace zv::ThemedMenuRows {

// Given, a click on an enabled plain row calls it with the row's item instead of the menu's own
// handling; the callee closes the menu. The release of the button that opened the menu counts as
// a click only once the pointer has moved past the drag distance (a press-drag-release onto the
// row): released in place it chooses nothing and the menu stays open.
using OnClick = std::function<void(QAction*)>;

// Themes the menu with `tint`; without a tint the menu returns to the system's look.
void apply(QMenu* menu, const std::optional<QColor>& tint, bool showsState = false, OnClick onClick = {});
bool isThemed(const QMenu* menu);

// What a themed menu's rows were given.
struct Rows {
    QColor tint;
    ThemedMenuLayout::Columns columns;
    bool takesClicks = false;
};
std::optional<Rows> rows(const QMenu* menu);

} // namespace zv::ThemedMenuRows
