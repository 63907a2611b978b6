#pragma once
// Which scan pages the link step's scan pane shows, the page a student's question goes to, how the
// selection is repaired after scan pages were removed, and which reference document stands in
// when no scan page is left. Window state only; the project is never changed here.
#include "Zervikon/Model/Project.h"
#include "Zervikon/ProjectWindow/WindowState.h"
#include "Zervikon/ProjectWindow/WindowTypes.h"

#include <QList>
#include <QSet>
#include <optional>

namespace zv {
class LinkingValues;
}

namespace zv::LinkStepNavigation {

// The pages the scan pane shows with `page` in view: outside the assign and link steps the
// selected student's pages; in the assign step with several pages selected, those pages; else the
// pages of the student who owns `page`, else its set when that has more pages, else its scan file.
// Always in the order of the page sets.
QList<PageRef> scanNavigationPages(const Project& project, const WindowState& state, const PageRef& page);
QList<PageRef> scanNavigationPages(const LinkingValues& linking, const WindowState& state, const PageRef& page);

// The scan pane rendered for `target` and `navigation` scrolled `page` into view: it becomes the
// page in view and, in the assign and link steps while at most one page is selected, the
// selection and its anchor. False, with the state unchanged, for a report of an earlier
// navigation, a page the pane does not show for that target, or the page already in view.
bool followVisibleScanPage(WindowState& state, const LinkingValues& linking, const PageRef& page,
                           const std::optional<PageRef>& target, const QUuid& navigation);

struct QuestionPage {
    std::optional<PageRef> page;
    bool shouldNavigate = true;
};
// The page selecting the student's question goes to: the start of its linked or proposed range;
// without one the page in view when it is one of the student's pages (the pane stays), else the
// student's first page.
QuestionPage assignmentPage(const Project& project, const WindowState& state, const Student& student,
                            const QString& number, const QSet<PageRef>& available);

// Selects a row of the link step as its sidebar does, so that the list's highlight, the header
// and the panes show the same question: a reference question shows its document, at the
// question's frame unless that document was shown already and has no frame for it; a student's
// question selects the page it goes to (`assignmentPage`) and scrolls there when it must.
void selectQuestion(WindowState& state, const LinkingValues& linking, const AssignmentQuestionRow& row);

// After pages of `before` left the project: drops them from the selection, replaces the page in
// view (`current`) by the nearest remaining page at or after it, else before it, and asks the scan
// view to navigate again. Nothing changes when no page of `before` was removed.
void repairScanSelection(WindowState& state, const Project& project, const QList<PageRef>& before,
                         const std::optional<PageRef>& current);

// Repairs the student and question selection; with neither a reference document nor a scan page
// left, shows the solution (else the exercise) at its first page.
void ensureAvailableLinkingDocument(WindowState& state, const Project& project, const PDFViewMap& views);

} // namespace zv::LinkStepNavigation
