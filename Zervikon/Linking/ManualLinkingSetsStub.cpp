// Placeholder until manual linking sets are built: the sets are left as stored.
#include "Zervikon/Linking/ManualLinkingSets.h"

namespace zv::ManualLinkingSets {

void mergeAssignedSets(Project&) {}

} // namespace zv::ManualLinkingSets
