#pragma once
// A warning that only tells: its text, the detail beneath it and one "OK", sheet-like over a
// window when one is given.
#include <QString>

class QWidget;

namespace zv {

void showWarningNotice(QWidget* over, const QString& text, const QString& detail,
                       const QString& windowTitle = QString());

} // namespace zv
