#pragma once
// What the window's menus read of the build's cloud stage. The window's client and the reasons
// without one are the controller's (`ProjectWindowController::cloudClient`).
#include "Zervikon/ProjectWindow/WindowMenus.h"

namespace zv::WindowCloud {
// The release stage that names the cloud menu items.
WindowMenus::CloudBuild build();
} // namespace zv::WindowCloud
