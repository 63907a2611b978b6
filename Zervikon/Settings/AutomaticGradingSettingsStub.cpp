// Stub until the account is built: the pane says that this version has no account.
#include "Zervikon/Settings/AutomaticGradingSettings.h"

namespace zv::AutomaticGradingSettings {

SettingsForm* create(ZervikonAccount&, SettingsForm::HeightReport reportHeight, QWidget* parent)
{
    auto* form = new SettingsForm(std::move(reportHeight), parent);
    form->setObjectName(QStringLiteral("settings-account"));
    form->addSection(QStringLiteral("Account"),
                     QStringLiteral("Inloggen en automatisch nakijken zijn niet beschikbaar in deze versie van Zervikon."));
    return form;
}

} // namespace zv::AutomaticGradingSettings
