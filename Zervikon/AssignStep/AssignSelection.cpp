/*
 * Turns clicks on page rows into edits of the window state it is given. The click rules work out a
 * set of pages and an active page and hand both to selectScanPages, which writes selection, anchor
 * and page in view together. Choosing a reference page writes only the reference fields and leaves
 * the scan selection as it was.
 */
#include "Zervikon/AssignStep/AssignSelection.h"

#include "Zervikon/ProjectWindow/WorkspacePosition.h"

namespace zv::AssignSelection {

void selectScanPages(WindowState& state, const QSet<PageRef>& pages, const PageRef& active,
                     const std::optional<PageRef>& rangeAnchor, const std::optional<PageRef>& current,
                     const ProposedStudent& proposed)
{
    // Compared before the fields are overwritten; coming back from a reference page counts as a
    // change even with the same page and selection.
    const bool unchanged = !state.assignmentReference && current == active && state.selectedScanPages == pages;
    state.assignmentReference.reset();
    state.selectedScanPages = pages;
    state.scanRangeAnchor = rangeAnchor ? rangeAnchor : std::optional<PageRef>(active);
    if (unchanged)
        return;
    state.scanPage = active;
    WorkspacePosition::resetScanNavigation(state);
    if (proposed)
        if (const auto student = proposed(state))
            state.studentID = student;
}

void selectReferencePage(WindowState& state, const ReferencePageRow& row)
{
    state.assignmentReference = row.kind;
    state.referenceBrowsePages.insert(row.kind, row.index);
    state.referenceVisiblePages.remove(row.kind);
    (row.kind == InputKind::solution ? state.solutionFitRequest : state.exerciseFitRequest) = QUuid::createUuid();
}

void selectAssignmentScanPage(WindowState& state, const PageRef& ref, const QList<PageRef>& visibleOrder,
                              Modifiers modifiers, const std::optional<PageRef>& current,
                              const ProposedStudent& proposed)
{
    const bool scans = !state.assignmentReference;
    if (modifiers.shift && scans) {
        const std::optional<PageRef> anchor = state.scanRangeAnchor ? state.scanRangeAnchor : current;
        const qsizetype from = anchor ? visibleOrder.indexOf(*anchor) : -1;
        const qsizetype to = visibleOrder.indexOf(ref);
        // A missing anchor, or one filtered out of the list, falls through to the rules below.
        if (from >= 0 && to >= 0) {
            QSet<PageRef> range;
            // With the anchor at position 4, a click at 1 selects 1 to 4, and the anchor is kept
            // for the next Shift click.
            for (qsizetype i = std::min(from, to); i <= std::max(from, to); ++i)
                range.insert(visibleOrder[i]);
            selectScanPages(state, range, ref, anchor, current, proposed);
            return;
        }
    }
    if (modifiers.command && scans) {
        QSet<PageRef> selection = state.selectedScanPages;
        if (!selection.contains(ref)) {
            selection.insert(ref);
            selectScanPages(state, selection, ref, std::nullopt, current, proposed);
            return;
        }
        selection.remove(ref);
        std::optional<PageRef> active;
        if (current && selection.contains(*current)) {
            active = current;
        } else {
            for (const PageRef& p : visibleOrder)
                if (selection.contains(p)) {
                    active = p;
                    break;
                }
        }
        // With no remaining selected page in the list nothing is written, so the clicked page
        // stays selected.
        if (active)
            selectScanPages(state, selection, *active, std::nullopt, current, proposed);
        return;
    }
    selectScanPages(state, {ref}, ref, std::nullopt, current, proposed);
}

} // namespace zv::AssignSelection
