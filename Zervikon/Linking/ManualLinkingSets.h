#pragma once

namespace zv {
struct Project;

namespace ManualLinkingSets {

// Folds the scan pages already assigned to students into the manual linking sets so both agree.
void mergeAssignedSets(Project& project);

} // namespace ManualLinkingSets
} // namespace zv
