#pragma once
// The panes of the settings window, in toolbar order, the pane remembered between openings, and
// how the window follows the height of the pane's form.
#include <QList>
#include <QRect>
#include <QString>
#include <optional>

namespace zv {
class Preferences;

enum class SettingsPane { general, account, grading, analysis, exportOptions };

namespace SettingsPanes {

// The preference that holds the raw value of the pane shown last.
inline const QString rememberedPaneKey = QStringLiteral("ZervikonSettingsPane");

QList<SettingsPane> allCases();
// "general", "account", "grading", "analysis", "export": also the toolbar item's identifier.
QString rawValue(SettingsPane pane);
std::optional<SettingsPane> fromRawValue(const QString& raw);
// The toolbar label and window title.
QString title(SettingsPane pane);
// The toolbar symbol.
QString symbol(SettingsPane pane);

// The pane stored under "ZervikonSettingsPane"; the General pane when none is stored.
SettingsPane lastSelected(const Preferences& preferences);
void remember(SettingsPane pane, Preferences& preferences);

// The window frame for a form of `naturalHeight`: as tall as the form and the window's chrome
// (frame height minus the height of the form's area), capped by the screen's visible area, with
// the top edge kept (inside that area). None when the height would change by less than 1 point
// and the frame lies inside that area.
std::optional<QRect> resizedFrame(const QRect& frame, int formAreaHeight, const QRect& visibleFrame, double naturalHeight);

} // namespace SettingsPanes
} // namespace zv
