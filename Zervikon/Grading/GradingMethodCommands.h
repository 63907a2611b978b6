#pragma once
// The Edit menu's grading-method items, present while the focused window offers the actions.
#include "Zervikon/Model/Records.h"

#include <functional>

namespace zv {

struct GradingMethodActions {
    bool isEnabled = false;
    std::function<void(GradingMethod)> set;
};

namespace GradingMethodCommands {
inline QString additiveTitle() { return QStringLiteral("Additief zervikon"); }
inline QString deductiveTitle() { return QStringLiteral("Deductief zervikon"); }
} // namespace GradingMethodCommands

} // namespace zv
