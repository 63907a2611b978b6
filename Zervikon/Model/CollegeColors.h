#pragma once
#include <QColor>

namespace zv::CollegeColors {

// The fixed palette: the five step colours, a light blue, and white for active controls.
inline QColor assignBlue() { return QColor(50, 196, 220); }
inline QColor linkPurple() { return QColor(120, 47, 154); }
inline QColor magentaInk() { return QColor(228, 4, 119); }
inline QColor analyseGreen() { return QColor(181, 220, 23); }
inline QColor discussDarkBlue() { return QColor(23, 58, 121); }
inline QColor lightBlue() { return QColor(125, 212, 228); }
inline QColor activeControlInk() { return QColor(255, 255, 255); }

} // namespace zv::CollegeColors
