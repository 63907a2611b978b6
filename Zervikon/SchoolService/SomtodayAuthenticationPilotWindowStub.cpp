// Stub until the school-service sign-in check is built: opens nothing.
#include "Zervikon/SchoolService/SomtodayAuthenticationPilotWindow.h"

namespace zv::SomtodayAuthenticationPilotWindow {

void show(ZervikonAccount&) {}

} // namespace zv::SomtodayAuthenticationPilotWindow
