// Placeholder until booklet support is built: the per-page tables of the project lose the pages;
// the students' pages, links, marks and scores are left as they are.
#include "Zervikon/Linking/BookletRemoval.h"
#include "Zervikon/Model/Project.h"

namespace zv::BookletRemoval {

namespace {
template <class V> void dropPages(QMap<PageRef, V>& map, FunctionRef<bool(const PageRef&)> matches)
{
    map.removeIf([&](const auto& it) { return matches(it.key()); });
}
template <class V> void dropPages(std::optional<QMap<PageRef, V>>& map, FunctionRef<bool(const PageRef&)> matches)
{
    if (map)
        dropPages(*map, matches);
}
} // namespace

void removeReferences(Project& project, FunctionRef<bool(const PageRef&)> matches)
{
    dropPages(project.ocr, matches);
    dropPages(project.manualNameRegions, matches);
    dropPages(project.manualExamScoreRegions, matches);
    dropPages(project.suppressedExamFields, matches);
    dropPages(project.suppressedStudentQuestionPages, matches);
}

} // namespace zv::BookletRemoval
