#pragma once
// What the window's menus read of the cloud assessment client.
#include "Zervikon/ProjectWindow/WindowMenus.h"

#include <QString>
#include <optional>

namespace zv::WindowCloud {
// Whether the window has a cloud client to run assessments with.
bool hasClient();
// Why no cloud run can start now; none when one can.
std::optional<QString> unavailableReason();
WindowMenus::CloudBuild build();
} // namespace zv::WindowCloud
