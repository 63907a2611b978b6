#pragma once
// What the grading step hands its scan canvas for the window state: the selected pupil's pages and
// their scans, the page to show, the pupil's marks, scores, totals, grade and footers as the export
// prints them, the tick numbers while the preference asks for them, the marks of a pending proposal
// or second correction, the recognised text boxes, and the selected question's linked region, which
// the canvas brings into view and pulses on request. The window adds the page cache, the zoom
// memory, the callbacks, the drop target and the fit request.
#include "Zervikon/Linking/LinkingValues.h"
#include "Zervikon/Model/Project.h"
#include "Zervikon/Model/WorkspaceState.h"
#include "Zervikon/ProjectWindow/WindowState.h"
#include "Zervikon/ScanCanvas/ScanCanvas.h"

#include <optional>

namespace zv::GradingScanCanvas {

// The region of the selected question on the pupil's pages: none without a pupil or question,
// or when the question's work is missing.
std::optional<ScanQuestionRange> questionRange(const LinkingValues& linking, const WindowState& state,
                                               const QList<PageRef>& pages);
// The regions the canvas focuses on: the range's, except none while the window restores a page
// that is not where the range starts (the view then keeps that page).
QHash<PageRef, QList<QRectF>> focusRegions(const std::optional<ScanQuestionRange>& range, const WindowState& state,
                                           const PageRef& target);
// From the document's per-revision linking values; the project form derives them for this call.
ScanCanvas make(const LinkingValues& linking, const WindowState& state, const PDFViewMap& views);
ScanCanvas make(const Project& project, const WindowState& state, const PDFViewMap& views);

} // namespace zv::GradingScanCanvas
