/*
 * Turns the project's overprint sheets into a flat, zero-based numbering of sides per scan file,
 * and derives the list, selection, navigation and heading from it. Sources are sorted and searched
 * into sections, which step() flattens to find the neighbouring side. The window state holds a
 * chosen side and a visible side; selection() checks both against the current pages, and step()
 * and heading() go through it instead of trusting the state. choose() renews a token that
 * reportVisibleSide() compares, so reports from an earlier choice are dropped.
 */
#include "Zervikon/AnalysisStep/AnalysisOverprint.h"

#include "Zervikon/Grading/SidebarSearch.h"
#include "Zervikon/Model/StudentSort.h"
#include "Zervikon/Workflow/WorkflowActions.h"

#include <algorithm>

namespace zv {

QList<AnalysisOverprintPage> AnalysisOverprintSource::pages() const
{
    QList<AnalysisOverprintPage> result;
    for (qint64 i = 0; i < pageCount; ++i)
        result.append({id, i});
    return result;
}

namespace AnalysisOverprint {

QString pageLabel(qint64 pageIndex) { return QStringLiteral("Pagina %1").arg(pageIndex + 1); }

QString sortTitle(AnalysisOverprintSort sort)
{
    switch (sort) {
    case AnalysisOverprintSort::importOrder: return QStringLiteral("Importvolgorde");
    case AnalysisOverprintSort::nameAscending: return QStringLiteral("Bestandsnaam A–Z");
    case AnalysisOverprintSort::nameDescending: return QStringLiteral("Bestandsnaam Z–A");
    }
    // Reached only for a value outside the enumerators; the title is then empty.
    return {};
}

QList<AnalysisOverprintSource> sources(const Project& project, OverprintSheetCache& cache)
{
    QList<AnalysisOverprintSource> result;
    for (const WorkflowActions::OverprintSource& source : WorkflowActions::overprintSources(project, cache)) {
        // Counts the printable sides of the file: two sheets of which one has a back give 3, so
        // the page indexes run from 0 to 2.
        qint64 sides = 0;
        for (const OverprintSheet& sheet : source.sheets)
            sides += sheet.back ? 2 : 1;
        // The name comes from the project's scan with the same id; a source without such a scan is
        // left out.
        for (const ScanFile& scan : project.scans)
            if (scan.id == source.scanID) {
                result.append({scan.id, scan.name, sides});
                break;
            }
    }
    return result;
}

QList<AnalysisOverprintSection> sections(AnalysisOverprintSort sort, const QList<AnalysisOverprintSource>& sources,
                                         const QString& search)
{
    QList<AnalysisOverprintSource> ordered = sources;
    // Import order is simply the order in which the sources came in, so it needs no sorting.
    if (sort != AnalysisOverprintSort::importOrder) {
        const bool ascending = sort == AnalysisOverprintSort::nameAscending;
        // The sort is stable and descending tests c > 0 instead of reversing the list, so files
        // with equal names keep their import order in both directions.
        std::stable_sort(ordered.begin(), ordered.end(), [&](const auto& a, const auto& b) {
            const int c = StudentSorting::compareNames(a.name, b.name);
            return ascending ? c < 0 : c > 0;
        });
    }
    const SidebarSearch terms(search);
    QList<AnalysisOverprintSection> result;
    for (const AnalysisOverprintSource& source : std::as_const(ordered)) {
        const QList<AnalysisOverprintPage> all = source.pages();
        QList<AnalysisOverprintPage> listed;
        // A file whose name passes on its own keeps all its sides. Otherwise each side is tested
        // on name and label together, so page index 1 of "toets.pdf" is tested as "toets.pdf
        // Pagina 2".
        if (terms.matches(source.name, true)) {
            listed = all;
        } else {
            for (const AnalysisOverprintPage& page : all)
                if (terms.matches(source.name + QLatin1Char(' ') + pageLabel(page.pageIndex), true))
                    listed.append(page);
        }
        // Keeps the rule that a section is never empty; a source with zero sides drops out here
        // too.
        if (!listed.isEmpty())
            result.append({source.id, source.name, listed});
    }
    return result;
}

QList<AnalysisOverprintPage> flattened(const QList<AnalysisOverprintSection>& sections)
{
    QList<AnalysisOverprintPage> pages;
    for (const AnalysisOverprintSection& section : sections)
        pages.append(section.pages);
    return pages;
}

QList<AnalysisOverprintPage> allPages(const QList<AnalysisOverprintSource>& sources)
{
    QList<AnalysisOverprintPage> pages;
    for (const AnalysisOverprintSource& source : sources)
        pages.append(source.pages());
    return pages;
}

Selection selection(const WindowState& state, const QList<AnalysisOverprintPage>& all)
{
    Selection s;
    // A stored side that no longer exists falls back to the first side; with no sides at all
    // nothing is selected.
    if (state.analysisOverprintPage && all.contains(*state.analysisOverprintPage))
        s.selected = state.analysisOverprintPage;
    else if (!all.isEmpty())
        s.selected = all.first();
    // The visible side counts only while it lies in the selected file and still exists, so
    // scrolling within a file is followed but a leftover from another file is ignored.
    if (s.selected && state.visibleOverprintPage && state.visibleOverprintPage->scanID == s.selected->scanID &&
        all.contains(*state.visibleOverprintPage))
        s.visible = state.visibleOverprintPage;
    return s;
}

void choose(WindowState& state, const AnalysisOverprintPage& page)
{
    // With the visible side cleared, step() starts from the chosen side until the preview reports
    // again. The new token makes reports captured before this choice fail.
    state.visibleOverprintPage.reset();
    state.analysisOverprintPage = page;
    state.overprintNavigationID = QUuid::createUuid();
}

Step step(const WindowState& state, const QList<AnalysisOverprintSource>& sources, bool forward)
{
    const QList<AnalysisOverprintPage> listed =
        flattened(sections(state.analysisOverprintSort, sources, state.analysisOverprintSearch));
    if (listed.isEmpty())
        return {};
    // Resolved against every side, not just the listed ones, so the starting side may be hidden by
    // the search; indexOf then gives -1 and the step enters the list at one end.
    const Selection s = selection(state, allPages(sources));
    const std::optional<AnalysisOverprintPage> from = s.visible ? s.visible : s.selected;
    const qsizetype at = from ? listed.indexOf(*from) : -1;
    if (at < 0)
        return {true, forward ? listed.first() : listed.last()};
    const qsizetype next = at + (forward ? 1 : -1);
    // At either end the key still counts as used, but there is nothing to move to: from the last
    // of 3 sides, forward gives next = 3.
    if (next < 0 || next >= listed.size())
        return {true, std::nullopt};
    return {true, listed[next]};
}

bool reportVisibleSide(WindowState& state, const QUuid& capturedToken, const QList<AnalysisOverprintPage>& capturedAll,
                       const AnalysisOverprintPage& capturedSelected, qint64 index)
{
    // A report can arrive after the mode or the choice has changed; it must not touch the state
    // then.
    if (state.workStep != WorkStep::analysis || state.analysisMode != AnalysisWorkspaceMode::overprint ||
        state.overprintNavigationID != capturedToken)
        return false;
    // Also refuses a report when the state's side is known to the pane but lies in another file
    // than the one the pane was built for.
    if (state.analysisOverprintPage && capturedAll.contains(*state.analysisOverprintPage) &&
        state.analysisOverprintPage->scanID != capturedSelected.scanID)
        return false;
    const AnalysisOverprintPage v{capturedSelected.scanID, index};
    // An unchanged side returns false, so the caller can tell that nothing changed.
    if (state.visibleOverprintPage == v)
        return false;
    state.visibleOverprintPage = v;
    return true;
}

Heading heading(const WindowState& state, const QList<AnalysisOverprintSource>& sources)
{
    const Selection s = selection(state, allPages(sources));
    const AnalysisOverprintSource* source = nullptr;
    for (const AnalysisOverprintSource& candidate : sources)
        if (s.selected && candidate.id == s.selected->scanID) {
            source = &candidate;
            break;
        }
    std::optional<std::pair<qint64, qint64>> position;
    if (source && s.visible) {
        // Uses the sort but not the user's search, so the position doesn't shift while filtering.
        // Pages are listed from index 0 up, so the page index serves as the row: the third side of
        // the second file gives (1, 2).
        const QList<AnalysisOverprintSection> unfiltered = sections(state.analysisOverprintSort, sources, QString());
        for (qsizetype i = 0; i < unfiltered.size(); ++i)
            if (unfiltered[i].id == source->id)
                position = std::pair<qint64, qint64>(i, s.visible->pageIndex);
    }
    Heading h;
    h.file.id = source ? std::optional(source->id.toString(QUuid::WithoutBraces).toUpper()) : std::nullopt;
    h.file.title = source ? source->name : QStringLiteral("Overdruk");
    h.file.position = position;
    // The page's id joins scan id and page index, so it differs for each side, while the file's id
    // stays the same across its sides.
    if (s.visible)
        h.page = AnalysisHeadingValue{s.visible->scanID.toString(QUuid::WithoutBraces).toUpper() + QLatin1Char('-') +
                                          QString::number(s.visible->pageIndex),
                                      pageLabel(s.visible->pageIndex), position};
    return h;
}

} // namespace AnalysisOverprint
} // namespace zv
