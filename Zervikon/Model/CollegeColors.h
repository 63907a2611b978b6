#pragma once
#include <QColor>

namespace zv::CollegeColors {

// The fixed palette: the five step colours, a light blue, and white for active controls.
inline QColor blue() { return QColor(50, 196, 220); }
inline QColor logoLightBlue() { return QColor(125, 212, 228); }
inline QColor logoDarkBlue() { return QColor(23, 58, 121); }
inline QColor purple() { return QColor(120, 47, 154); }
inline QColor greenInk() { return QColor(181, 220, 23); }
inline QColor green() { return greenInk(); }
inline QColor magentaInk() { return QColor(228, 4, 119); }
inline QColor magenta() { return magentaInk(); }
// Text and symbols on a filled, step-coloured control.
inline QColor activeControlNSInk() { return QColor(Qt::white); }
inline QColor activeControlInk() { return activeControlNSInk(); }

// Older names of the same colours.
inline QColor assignBlue() { return blue(); }
inline QColor linkPurple() { return purple(); }
inline QColor analyseGreen() { return green(); }
inline QColor discussDarkBlue() { return logoDarkBlue(); }
inline QColor lightBlue() { return logoLightBlue(); }

} // namespace zv::CollegeColors
