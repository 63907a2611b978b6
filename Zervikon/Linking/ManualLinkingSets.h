#pragma once
#include "Zervikon/Model/PageRef.h"

#include <QList>
#include <QSet>

namespace zv {
struct Project;

namespace ManualLinkingSets {

// Folds the scan pages already assigned to students into the manual linking sets so both agree.
void mergeAssignedSets(Project& project);

// The manual linking sets in display order.
QList<QList<PageRef>> groups(const Project& project);

// Takes `pages` out of the manual sets, the ungrouped pages and the set and page orders.
void removePages(const QSet<PageRef>& pages, Project& project);

} // namespace ManualLinkingSets
} // namespace zv
