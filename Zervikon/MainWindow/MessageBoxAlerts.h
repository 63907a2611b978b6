#pragma once
// The window alerts as message boxes, window-modal over the top-level window of the project window.
#include "Zervikon/MainWindow/WindowAlerts.h"

namespace zv {

class MessageBoxAlerts final : public WindowAlerts {
public:
    bool confirm(QObject* window, const QString& title, const QString& message, const QString& destructive) override;
};

} // namespace zv
