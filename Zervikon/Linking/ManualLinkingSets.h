#pragma once
#include "Zervikon/Model/PageRef.h"

#include <QList>

namespace zv {
struct Project;

namespace ManualLinkingSets {

// Folds the scan pages already assigned to students into the manual linking sets so both agree.
void mergeAssignedSets(Project& project);

// The teacher's linking sets in display order, each in set order. Never fails.
QList<QList<PageRef>> groups(const Project& project);

} // namespace ManualLinkingSets
} // namespace zv
