// Placeholder until manual linking sets are built: the sets are left as stored, and the groups are
// the stored sets followed, for pages assigned to students but in no stored set, by each student's
// remaining pages as one set (as the merge of assigned sets will make them).
#include "Zervikon/Linking/ManualLinkingSets.h"

#include "Zervikon/Model/Project.h"

namespace zv::ManualLinkingSets {

void mergeAssignedSets(Project&) {}

QList<QList<PageRef>> groups(const Project& project)
{
    QList<QList<PageRef>> result = project.manualLinkingSets.value_or(QList<QList<PageRef>>());
    QSet<PageRef> grouped;
    for (const auto& set : result)
        for (const PageRef& page : set)
            grouped.insert(page);
    for (const Student& student : project.students) {
        QList<PageRef> rest;
        for (const PageRef& page : student.pages)
            if (!grouped.contains(page)) {
                rest.append(page);
                grouped.insert(page);
            }
        if (!rest.isEmpty())
            result.append(rest);
    }
    return result;
}

} // namespace zv::ManualLinkingSets
