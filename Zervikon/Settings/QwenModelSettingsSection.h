#pragma once
// The local vision-language model's section, the last one of the General settings pane:
// download, removal and the switch "AutomaticallyStartsLocalRecognition", with its own header,
// controls and texts, over the shared model store.
namespace zv {
class Preferences;
class SettingsForm;

namespace QwenModelSettingsSection {
// Appends the section (or sections) to the General pane's form; the controls read and write
// `preferences`.
void addTo(SettingsForm& form, Preferences& preferences);
} // namespace QwenModelSettingsSection

} // namespace zv
