#pragma once
// The project window's confirmations and notices as window-modal alerts; tests answer them.
#include <QString>

class QWidget;

namespace zv {

class WindowAlerts {
public:
    virtual ~WindowAlerts() = default;
    // A confirmation with a destructive button and "Annuleer"; true when confirmed.
    virtual bool confirm(QWidget* window, const QString& title, const QString& message, const QString& destructive) = 0;

    static WindowAlerts& shared();
    static void setSharedForTesting(WindowAlerts* alerts);
};

} // namespace zv
