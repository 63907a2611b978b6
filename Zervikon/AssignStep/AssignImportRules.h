#pragma once
// The rule that gates every import path of a window, with its reason.
#include "Zervikon/Model/InputKind.h"
#include "Zervikon/Model/Project.h"
#include "Zervikon/ProjectWindow/WindowState.h"

#include <QString>
#include <optional>

namespace zv {

// Why files of the kind cannot be imported now; none while they can.
std::optional<QString> importUnavailableReason(const Project& project, const WindowState& state, InputKind kind);

} // namespace zv
