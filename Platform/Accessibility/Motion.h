#pragma once
// The desktop has no reduce-motion setting Qt can read; the app keeps its own preference for it.
#include <QString>

namespace zv {
class Preferences;

namespace Motion {

inline const QString reduceMotionKey = QStringLiteral("ReduceMotion");

// Whether animations give way to short fades (the key holds true); off when absent.
bool reducesMotion(const Preferences& preferences);
bool reducesMotion();

} // namespace Motion
} // namespace zv
