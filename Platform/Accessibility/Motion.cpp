/*
 * Looks one boolean up in a preference store; the overload without arguments passes the standard
 * store to the other.
 */
#include "Platform/Accessibility/Motion.h"

#include "Platform/Preferences/Preferences.h"

namespace zv::Motion {

bool reducesMotion(const Preferences& preferences) { return preferences.boolValue(reduceMotionKey).value_or(false); }

bool reducesMotion() { return reducesMotion(Preferences::standard()); }

} // namespace zv::Motion
