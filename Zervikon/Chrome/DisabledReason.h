#pragma once
// A control's reason why it cannot act: its tooltip and accessibility hint, shown also while the
// control is disabled.
#include <QString>
#include <optional>

class QWidget;

namespace zv {

void setDisabledReason(QWidget* control, const std::optional<QString>& reason);
std::optional<QString> disabledReason(const QWidget* control);

} // namespace zv
