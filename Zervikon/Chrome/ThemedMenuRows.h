#pragma once
// Menus drawn in the workspace's theme: rows with state mark, image, title and key-equivalent
// columns lined up over the whole menu, and a rounded highlight in the caller's tint.
#include <QColor>
#include <optional>

class QMenu;

namespace zv::ThemedMenuRows {

// Themes the menu with `tint`; without a tint the menu returns to the system's look.
void apply(QMenu* menu, const std::optional<QColor>& tint, bool showsState = false);
bool isThemed(const QMenu* menu);

} // namespace zv::ThemedMenuRows
