#pragma once
// The label style of every project window's toolbar, kept under "ToolbarLabelStyle".
#include <QString>

namespace zv {
class Preferences;

enum class ToolbarLabelStyle { iconOnly, titleOnly, titleAndIcon };

namespace ToolbarLabelStyles {
inline const QString key = QStringLiteral("ToolbarLabelStyle");
// Icons only when absent or unknown.
ToolbarLabelStyle read(const Preferences& preferences);
void write(Preferences& preferences, ToolbarLabelStyle style);
QString raw(ToolbarLabelStyle style);
} // namespace ToolbarLabelStyles

} // namespace zv
