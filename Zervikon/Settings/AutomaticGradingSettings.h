#pragma once
// The account pane of the settings window: sign-in, the account's quota and the cloud grading
// options.
#include "Zervikon/Settings/SettingsForm.h"

namespace zv {
class ZervikonAccount;

namespace AutomaticGradingSettings {
// The pane's form; it reports its natural height through `reportHeight`.
SettingsForm* create(ZervikonAccount& account, SettingsForm::HeightReport reportHeight, QWidget* parent = nullptr);
} // namespace AutomaticGradingSettings

} // namespace zv
