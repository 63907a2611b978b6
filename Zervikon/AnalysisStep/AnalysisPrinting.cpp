/*
 * Decides whether the print button is usable and turns the sidebar print ranges into the pages
 * they cover. The A4 and A3 state functions reduce their own conditions to the flags of
 * buttonState, which picks the single reason to show. An A4 range holds student and question pairs
 * that first have to be resolved to pages, while an A3 range already holds sides and is passed
 * through.
 */
#include "Zervikon/AnalysisStep/AnalysisPrinting.h"

#include "Zervikon/ProjectFile/ProjectCorrectionLayers.h"
#include "Zervikon/QuestionLayout/StudentQuestionPlacement.h"

namespace zv::AnalysisPrinting {

ButtonState buttonState(bool enabled, const QString& unavailableReason, bool emptySelection, bool recognitionActive)
{
    // The order ranks the reasons: with an empty explicit range and nothing available, the request
    // to select a page wins over unavailableReason.
    if (emptySelection)
        return {false, QStringLiteral("Selecteer minstens één pagina.")};
    if (!enabled)
        return {false, unavailableReason};
    if (recognitionActive)
        return {false, QStringLiteral("Wacht tot de herkenning klaar is.")};
    return {true, std::nullopt};
}

ButtonState a4ButtonState(const Project& project, const WindowState& state, bool recognitionActive)
{
    const std::optional<QList<PageRef>> pages = selectedA4ExportPages(project, state);
    // Without an explicit range pages is unset and does not count as empty; an explicit range
    // whose rows resolve to no page does.
    return buttonState(!project.allPages().isEmpty(), a4UnavailableReason, pages && pages->isEmpty(),
                       recognitionActive);
}

ButtonState a3ButtonState(const WindowState& state, bool listsPages, bool recognitionActive)
{
    return buttonState(listsPages, a3UnavailableReason,
                       state.a3PrintRange.isExplicit && state.a3PrintRange.selected.isEmpty(), recognitionActive);
}

std::optional<QList<PageRef>> selectedA4ExportPages(const Project& project, const WindowState& state)
{
    if (!state.a4PrintRange.isExplicit)
        return std::nullopt;
    QSet<PageRef> collected;
    for (const GradingSidebarSelection& row : state.a4PrintRange.selected) {
        const Student* student = nullptr;
        for (const Student& s : project.students)
            if (s.id == row.studentID) {
                student = &s;
                break;
            }
        // A range row whose student is not in the project adds nothing.
        if (!student)
            continue;
        const QList<PageRef> pages = analysisStudentPages(project, *student);
        const std::optional<ScanQuestionRange> range =
            studentQuestionPlacement(project, *student, pages).linkedRange(row.questionNumber);
        if (range) {
            for (const ScanFragment& part : range->parts)
                collected.insert(part.page);
            continue;
        }
        const std::optional<PageRef> unframed = ProjectCorrectionLayers::unframedCorrectionPage(
            project, *student, row.questionNumber, QSet<PageRef>(pages.cbegin(), pages.cend()));
        // With neither a linked range nor a single correction page, all of the student's pages are
        // taken.
        if (unframed)
            collected.insert(*unframed);
        else
            collected.unite(QSet<PageRef>(pages.cbegin(), pages.cend()));
    }
    QList<PageRef> result;
    // The set has no order and merges pages shared by several questions; walking the project's
    // pages gives the result its order.
    for (const PageRef& page : project.allPages())
        if (collected.contains(page))
            result.append(page);
    return result;
}

std::optional<QSet<AnalysisOverprintPage>> selectedA3ExportPages(const WindowState& state)
{
    if (!state.a3PrintRange.isExplicit)
        return std::nullopt;
    return state.a3PrintRange.selected;
}

} // namespace zv::AnalysisPrinting
