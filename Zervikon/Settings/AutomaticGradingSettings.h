#pragma once
// The account pane of the settings window: the sign-in state of the app's account with its
// buttons, the notice of the last account action as the footer, and while signed in the cloud
// quota with a refresh button. The pane holds no account data: it renders
// AccountPane::present() of the account, the maintenance state and its own quota state.
#include "Zervikon/Account/AccountCloudLink.h"
#include "Zervikon/Account/WebAuthenticator.h"
#include "Zervikon/Chrome/SettingsForm.h"

#include <QLocale>

#include <functional>
#include <memory>

namespace zv {
class ZervikonAccount;

namespace AutomaticGradingSettings {

// What the pane takes from its surroundings; the defaults are the app's own.
struct Environment {
    QLocale locale;
    // Opens an address in the default browser.
    std::function<void(const QUrl&)> openURL;
    // The sign-in browser shown on the pane's window.
    std::function<std::shared_ptr<WebAuthenticator>(QWidget* anchor)> webAuthenticationSession;
    // The quota request of a cloud client.
    std::function<QFuture<AccountQuota>(const std::shared_ptr<CloudAssessmentClient>&, bool allowMaintenanceProbe)> quota;
};

// The pane's form; it reports its natural height through `reportHeight`.
SettingsForm* create(ZervikonAccount& account, SettingsForm::HeightReport reportHeight, QWidget* parent = nullptr);
SettingsForm* create(ZervikonAccount& account, SettingsForm::HeightReport reportHeight, Environment environment,
                     QWidget* parent);

} // namespace AutomaticGradingSettings
} // namespace zv
