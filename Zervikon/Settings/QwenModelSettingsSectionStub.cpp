// Stub until the local model client is built: the General pane ends without a model section.
#include "Zervikon/Settings/QwenModelSettingsSection.h"

namespace zv::QwenModelSettingsSection {

void addTo(SettingsForm&, Preferences&) {}

} // namespace zv::QwenModelSettingsSection
