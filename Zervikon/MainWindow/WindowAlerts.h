#pragma once
// The project window's confirmations and notices; the app shows them as window-modal alerts,
// tests answer them.
#include <QString>

class QObject;

namespace zv {

class WindowAlerts {
public:
    virtual ~WindowAlerts() = default;
    // A confirmation over `window` (a project window as the window system names it) with a
    // destructive button and "Annuleer"; true when confirmed.
    virtual bool confirm(QObject* window, const QString& title, const QString& message, const QString& destructive) = 0;
};

} // namespace zv
