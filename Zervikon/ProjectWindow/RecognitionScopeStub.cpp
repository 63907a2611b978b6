// Stand-in until the recognition job is built: the pages of the project a run of the scope has
// still to read, by the assigned sets (names) and the done question groups (questions).
#include "Zervikon/Linking/LinkingValues.h"
#include "Zervikon/Model/Project.h"
#include "Zervikon/ProjectWindow/AutomaticWork.h"
#include "Zervikon/Recognition/QuestionRecognitionGroup.h"

namespace zv::LocalWorkInputs {

QList<PageRef> pendingPages(const Project& project, ScanRecognitionScope scope,
                            const std::optional<QList<PageRef>>& selection)
{
    return pendingPages(LinkingValues(project), scope, selection);
}

QList<PageRef> pendingPages(const LinkingValues& linking, ScanRecognitionScope scope,
                            const std::optional<QList<PageRef>>& selection)
{
    const Project& project = linking.project();
    QList<PageRef> candidates = project.allPages();
    if (selection) {
        const QSet<PageRef> chosen(selection->cbegin(), selection->cend());
        candidates.removeIf([&](const PageRef& p) { return !chosen.contains(p); });
    }
    QSet<PageRef> dropped;
    if (scope == ScanRecognitionScope::names) {
        for (const QList<PageRef>& set : project.assignedSets(linking.sheets()))
            dropped.unite(QSet<PageRef>(set.cbegin(), set.cend()));
    } else {
        for (const QuestionRecognitionGroup& group : QuestionRecognitionGroup::groups(linking))
            if (group.known.size() + group.missingWork.size() == project.questions.size())
                dropped.unite(QSet<PageRef>(group.pages.cbegin(), group.pages.cend()));
    }
    candidates.removeIf([&](const PageRef& p) { return dropped.contains(p); });
    return candidates;
}

} // namespace zv::LocalWorkInputs
