#pragma once
// What the assign step's work area shows beside its sidebar: the scan canvas of the page in view
// (the selected set's pages with their text boxes and exam-paper header frames), the two header
// lines (whose scan or which reference document, which page), and the page of a reference
// document shown in place of the scans. Pure functions of the project and the window state; the
// window adds the page cache, zoom memory, fit requests, callbacks and drop target.
#include "Zervikon/Model/InputKind.h"
#include "Zervikon/Model/PageRef.h"
#include "Zervikon/ProjectWindow/GradingHeaderEffects.h"
#include "Zervikon/ProjectWindow/WindowState.h"
#include "Zervikon/ScanCanvas/ScanCanvas.h"

#include <QList>
#include <QString>
#include <optional>

namespace zv {
class LinkingValues;
struct Project;

namespace AssignWorkArea {

// The scan canvas with the target page in view; none without a target page (no page selected,
// or a reference document shown in place of the scans).
std::optional<ScanCanvas> scanCanvas(const LinkingValues& linking, const WindowState& state);

// The first line: the pupil whose sheet is in view ("Geen leerling" without one), or the title of
// the reference document shown; without a position (the header gives it the second line's).
GradingHeadingValue shownThing(const LinkingValues& linking, const WindowState& state, std::optional<InputKind> shown);
// The second line: "Pagina N" of the page in its set (sets in the sidebar's order), or the shown
// page of the reference document; none without a page or without the document's data. Its
// position follows the sidebar: the reference documents (sections 0 and 1, row the page index)
// before the sets (section 2 + the set's index, row the page's index in it).
std::optional<GradingHeadingValue> pageHeading(const LinkingValues& linking, const WindowState& state,
                                       std::optional<InputKind> shown);

// The page of a reference document the pane shows: the browsed page while the step browses
// reference pages, else the document's page of the selected question; the page scrolled into
// view replaces either; limited to the document's pages (0 without pages).
qint64 shownReferencePage(const WindowState& state, InputKind kind, qint64 pageCount);

} // namespace AssignWorkArea
} // namespace zv
