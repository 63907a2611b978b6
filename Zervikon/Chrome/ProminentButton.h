#pragma once
// The default button of a sheet or pane in its step's style: filled with the accent, a white
// label while enabled, greyed while disabled.
#include <QColor>

class QPushButton;

namespace zv {

void makeProminent(QPushButton* button, const QColor& accent);

} // namespace zv
