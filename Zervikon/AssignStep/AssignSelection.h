#pragma once
// The assign step's scan selection: the one writer of selected pages, active page and range
// anchor, the choice of a reference page, and the click rules of the page rows (plain, Shift
// range, Command toggle).
#include "Zervikon/ProjectWindow/WindowState.h"

#include <QList>
#include <QSet>
#include <QUuid>
#include <functional>
#include <optional>

namespace zv::AssignSelection {

struct Modifiers {
    bool shift = false;
    bool command = false;
};

// The student proposed for a newly active page, if any.
using ProposedStudent = std::function<std::optional<QUuid>(const WindowState&)>;

// Sets the selection, its active page (callers pass one of `pages`) and the anchor (`active`
// without one); shows the scans. Moves the pane only when the active page or the set changed.
// `current` is the window's current page.
void selectScanPages(WindowState& state, const QSet<PageRef>& pages, const PageRef& active,
                     const std::optional<PageRef>& rangeAnchor, const std::optional<PageRef>& current,
                     const ProposedStudent& proposed = {});

// Shows a page of a reference document in place of the scans and asks its viewer to fit it.
void selectReferencePage(WindowState& state, const ReferencePageRow& row);

// A click on a page row with the list's visible page order.
void selectAssignmentScanPage(WindowState& state, const PageRef& ref, const QList<PageRef>& visibleOrder,
                              Modifiers modifiers, const std::optional<PageRef>& current,
                              const ProposedStudent& proposed = {});

} // namespace zv::AssignSelection
