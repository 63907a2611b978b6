/*
 * Finds the pages a recognition still has to read, picks the local model that would read them and
 * tells whether a model has read any of them before. Pending pages start as all pages of the
 * project, are narrowed to the selection and then lose the pages that count as done. The model
 * choice looks at what is ready now, the history at the project's records per page.
 */
#include "Zervikon/ProjectWindow/RecognitionScope.h"

#include "Zervikon/Linking/LinkingValues.h"
#include "Zervikon/Model/Project.h"
#include "Zervikon/ProjectWindow/AutomaticWork.h"
#include "Zervikon/Recognition/QuestionRecognitionGroup.h"
#include "Zervikon/Recognition/QwenModelStore.h"
#include "Zervikon/Recognition/SystemLanguageModel.h"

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
    // No selection means all pages, while an empty selection leaves none. The result keeps the
    // project's page order, not that of the selection.
    if (selection) {
        const QSet<PageRef> chosen(selection->cbegin(), selection->cend());
        candidates.removeIf([&](const PageRef& p) { return !chosen.contains(p); });
    }
    QSet<PageRef> dropped;
    // For names, a page is done once it lies in an assigned set.
    if (scope == ScanRecognitionScope::names) {
        for (const QList<PageRef>& set : project.assignedSets(linking.sheets()))
            dropped.unite(QSet<PageRef>(set.cbegin(), set.cend()));
    } else {
        // A group is done or pending as a whole. With 5 questions, 3 known and 2 with missing work
        // drop its pages; 3 and 1 keep all of them pending.
        for (const QuestionRecognitionGroup& group : QuestionRecognitionGroup::groups(linking))
            if (group.known.size() + group.missingWork.size() == project.questions.size())
                dropped.unite(QSet<PageRef>(group.pages.cbegin(), group.pages.cend()));
    }
    candidates.removeIf([&](const PageRef& p) { return dropped.contains(p); });
    return candidates;
}

} // namespace zv::LocalWorkInputs

namespace zv::RecognitionScope {

LocalRecognitionModel preferredModel(ScanRecognitionScope scope)
{
    // Question labels are read from page images, which the system model reads only where it takes
    // image attachments.
    const bool appleAvailable = scope == ScanRecognitionScope::questions
                                    ? Recognition::systemModelReadsImages() && Recognition::localModelReady()
                                    : Recognition::localModelReady();
    // This model goes first for both scopes, also when the system model could read.
    if (QwenModelStore::shared().isReady())
        return LocalRecognitionModel::qwen;
    return appleAvailable ? LocalRecognitionModel::appleIntelligence : LocalRecognitionModel::ocr;
}

bool hasRun(ScanRecognitionScope scope, LocalRecognitionModel model, const Project& project, const QList<PageRef>& pages)
{
    for (const PageRef& page : pages) {
        const auto it = project.ocr.constFind(page);
        // A page without a record, or whose record has no model set for the scope, counts as not
        // read; one matching page is enough for true.
        if (it == project.ocr.cend())
            continue;
        const std::optional<QSet<LocalRecognitionModel>>& models =
            scope == ScanRecognitionScope::names ? it->nameRecognitionModels : it->questionRecognitionModels;
        if (models && models->contains(model))
            return true;
    }
    return false;
}

} // namespace zv::RecognitionScope
