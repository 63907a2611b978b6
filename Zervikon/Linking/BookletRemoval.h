#pragma once
#include "Platform/Json/FunctionRef.h"
#include "Zervikon/Model/PageRef.h"

namespace zv {
struct Project;

namespace BookletRemoval {

// Removes every reference to the pages `matches` accepts: their recognition results, manual
// regions and suppressions, and everything placed on or linked to them in every student.
void removeReferences(Project& project, FunctionRef<bool(const PageRef&)> matches);

} // namespace BookletRemoval
} // namespace zv
