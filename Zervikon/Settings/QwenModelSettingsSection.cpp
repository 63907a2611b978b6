#include "Zervikon/Settings/QwenModelSettingsSection.h"

#include "Zervikon/Recognition/QwenModelAlertBox.h"
#include "Zervikon/Recognition/QwenModelSettingsWidget.h"
#include "Zervikon/Recognition/QwenModelStore.h"
#include "Zervikon/Chrome/SettingsForm.h"

namespace zv::QwenModelSettingsSection {

// The section keeps itself up to date over the app's model store and the pane's preferences.
void addTo(SettingsForm& form, Preferences& preferences)
{
    form.addWidget(new QwenModelSettingsWidget(QwenModelStore::shared(), preferences, QwenModelAlertBox::shared()));
}

} // namespace zv::QwenModelSettingsSection
