#pragma once
// The content of each pane of the settings window. A pane is added in one place,
// makeSettingsPane(); a section of the General pane that another part of the app owns is added
// by that part's own function (the local model's QwenModelSettingsSection::addTo).
#include "Zervikon/Chrome/SettingsForm.h"
#include "Zervikon/Settings/SettingsPane.h"

#include <QColor>
#include <QList>
#include <QString>

class QWidget;

namespace zv {
class Preferences;
class ProjectExportSettings;
class ZervikonAccount;

// What every pane is built with: the app's account and active-project export settings, the
// preference store its controls read and write, and the window's height callback.
struct SettingsPaneContext {
    ZervikonAccount& account;
    ProjectExportSettings& projectExport;
    Preferences& preferences;
    SettingsForm::HeightReport reportHeight;
};

// The pane's content, a form that reports its height through the context.
SettingsForm* makeSettingsPane(SettingsPane pane, const SettingsPaneContext& context, QWidget* parent = nullptr);

namespace GeneralSettings {
SettingsForm* create(const SettingsPaneContext& context, QWidget* parent = nullptr);
} // namespace GeneralSettings

namespace GradingSettings {
SettingsForm* create(const SettingsPaneContext& context, QWidget* parent = nullptr);
} // namespace GradingSettings

namespace AnalysisSettings {
SettingsForm* create(const SettingsPaneContext& context, QWidget* parent = nullptr);
} // namespace AnalysisSettings

namespace ExportSettings {
// A house-style colour offered as a swatch.
struct Preset {
    QString title;
    QColor color;
};
// "Lichtblauw", "Donkerblauw", "Paars", "Magenta", "Groen" from the palette, in this order.
QList<Preset> presets();
SettingsForm* create(const SettingsPaneContext& context, const QList<Preset>& presets, QWidget* parent = nullptr);
} // namespace ExportSettings

} // namespace zv
