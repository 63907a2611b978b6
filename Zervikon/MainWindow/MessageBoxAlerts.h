#pragma once
// The window alerts as message boxes, window-modal over the top-level window of the project window.
#include "Zervikon/Session/WindowAlerts.h"

#include <QHash>
#include <QPointer>

class QMessageBox;

namespace zv {

class MessageBoxAlerts final : public WindowAlerts {
public:
    bool confirm(QObject* window, const QString& title, const QString& message, const QString& destructive) override;
    // Opens the box and returns; the answer comes when a button is clicked.
    void present(QObject* window, const WindowAlert& alert, std::function<void(std::optional<int>)> answered) override;
    void dismiss(QObject* window) override;

private:
    QHash<QObject*, QPointer<QMessageBox>> shown_;
};

} // namespace zv
