// Placeholder until manual linking sets are built: the stored sets in stored order, then every
// other project page as a set of its own; removal filters the stored sets and orders.
#include "Zervikon/Linking/ManualLinkingSets.h"
#include "Zervikon/Model/Project.h"

namespace zv::ManualLinkingSets {

QList<QList<PageRef>> groups(const Project& project)
{
    QList<QList<PageRef>> result;
    QSet<PageRef> inSets;
    if (project.manualLinkingSets)
        for (const auto& set : *project.manualLinkingSets) {
            result.append(set);
            for (const auto& page : set)
                inSets.insert(page);
        }
    for (const auto& page : project.allPages())
        if (!inSets.contains(page))
            result.append(QList<PageRef>{page});
    return result;
}

void removePages(const QSet<PageRef>& pages, Project& project)
{
    auto filter = [&](QList<PageRef>& list) { list.removeIf([&](const PageRef& p) { return pages.contains(p); }); };
    if (project.manualLinkingSets) {
        for (auto& set : *project.manualLinkingSets)
            filter(set);
        project.manualLinkingSets->removeIf([](const QList<PageRef>& set) { return set.isEmpty(); });
    }
    if (project.ungroupedLinkingPages)
        project.ungroupedLinkingPages->removeIf([&](const PageRef& p) { return pages.contains(p); });
    if (project.linkingSetOrder)
        filter(*project.linkingSetOrder);
    if (project.linkingPageOrder)
        filter(*project.linkingPageOrder);
}

} // namespace zv::ManualLinkingSets
