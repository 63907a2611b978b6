#pragma once
// The project window's confirmations, notices and sheets; the app shows them window-modal over the
// window, tests answer them.
#include <QList>
#include <QString>
#include <functional>
#include <optional>

class QObject;

namespace zv {

// One button of an alert, in the order shown.
struct WindowAlertButton {
    enum class Role { normal, destructive, cancel };
    QString title;
    Role role = Role::normal;
    // A button that cannot be pressed now, and why (its help text).
    bool enabled = true;
    QString help;
    // The button Return presses; without one it is the cancel button, else the first.
    bool isDefault = false;
    friend bool operator==(const WindowAlertButton&, const WindowAlertButton&) = default;
};

// An alert or confirmation: a title, a message shown as plain text, and its buttons.
struct WindowAlert {
    QString title;
    QString message;
    QList<WindowAlertButton> buttons;
    friend bool operator==(const WindowAlert&, const WindowAlert&) = default;
};

class WindowAlerts {
public:
    virtual ~WindowAlerts() = default;
    // A confirmation over `window` (a project window as the window system names it) with a
    // destructive button and "Annuleer"; true when confirmed.
    virtual bool confirm(QObject* window, const QString& title, const QString& message, const QString& destructive) = 0;
    // The one confirmation before links are broken: "Koppelingen verbreken?" with `message`;
    // true only when "Verbreek koppelingen" was chosen.
    bool confirmAssignmentLinkRemoval(QObject* window, const QString& message);

    // Shows `alert` over `window` and reports the index of the chosen button, or none when it went
    // away otherwise. `answered` runs at most once, on the UI thread, possibly before this returns.
    // By default a confirmation goes through confirm() and a notice is answered with its first
    // button at once.
    virtual void present(QObject* window, const WindowAlert& alert, std::function<void(std::optional<int>)> answered);
    // Takes the alert shown over `window` away without an answer.
    virtual void dismiss(QObject* window) { (void)window; }
};

} // namespace zv
