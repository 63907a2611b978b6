#pragma once
// The alerts of the entry sheet and the list library: window-modal message boxes in the app,
// answered by tests.
#include <QString>

class QWidget;

namespace zv {

class ListAlerts {
public:
    virtual ~ListAlerts() = default;
    // A confirmation with a destructive button and "Annuleer"; true when confirmed.
    virtual bool confirm(QWidget* over, const QString& title, const QString& message, const QString& destructive) = 0;
    // A message with one "OK" button.
    virtual void notice(QWidget* over, const QString& title, const QString& message) = 0;

    // The message boxes of the app.
    static ListAlerts& messageBoxes();
};

} // namespace zv
