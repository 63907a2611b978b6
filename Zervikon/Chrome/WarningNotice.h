#pragma once
// The plain warning boxes: one that only tells, and one that asks before something is destroyed.
// Each is window-modal over the window of `over` when one is given.
#include <QString>

class QWidget;

namespace zv {

// Its text, the detail beneath it and one "OK".
void showWarningNotice(QWidget* over, const QString& text, const QString& detail,
                       const QString& windowTitle = QString());
// Its text, the detail beneath it, the `destructive` button and "Annuleer", the default; true
// only when the destructive button was chosen.
bool confirmDestructive(QWidget* over, const QString& text, const QString& detail, const QString& destructive,
                        const QString& windowTitle = QString());

} // namespace zv
