#pragma once
// The school-service sign-in check window: one open instance for the app.
namespace zv {
class ZervikonAccount;

namespace SomtodayAuthenticationPilotWindow {

// Shows the open window again, or creates it for `account`; then brings it to the front.
void show(ZervikonAccount& account);

} // namespace SomtodayAuthenticationPilotWindow
} // namespace zv
