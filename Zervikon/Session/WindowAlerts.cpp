/*
 * Reduces alerts with several buttons to the yes-or-no question of confirm(), for implementations
 * that do not override present().
 */
#include "Zervikon/Session/WindowAlerts.h"

namespace zv {

bool WindowAlerts::confirmAssignmentLinkRemoval(QObject* window, const QString& message)
{
    return confirm(window, QStringLiteral("Koppelingen verbreken?"), message, QStringLiteral("Verbreek koppelingen"));
}

void WindowAlerts::present(QObject* window, const WindowAlert& alert, std::function<void(std::optional<int>)> answered)
{
    std::optional<int> destructive, cancel;
    // The first enabled destructive button is the one offered; a disabled one is passed over.
    for (int i = 0; i < alert.buttons.size(); ++i) {
        if (alert.buttons[i].role == WindowAlertButton::Role::destructive && alert.buttons[i].enabled && !destructive)
            destructive = i;
        if (alert.buttons[i].role == WindowAlertButton::Role::cancel && !cancel)
            cancel = i;
    }
    // Nothing to confirm: answers with button 0, or with none for an alert without buttons.
    if (!destructive) {
        if (answered)
            answered(alert.buttons.isEmpty() ? std::nullopt : std::optional(0));
        return;
    }
    const bool confirmed = confirm(window, alert.title, alert.message, alert.buttons[*destructive].title);
    // A refusal reports the first cancel button, or none if the alert has none.
    if (answered)
        answered(confirmed ? destructive : cancel);
}

} // namespace zv
