// The A3 overprint: which sheet sides go into a file and in which order, the calibration, the
// test sheet and the batch, their export and print, the options sheet's content and the preview.
#include "Platform/Pdf/PdfComposer.h"
#include "Zervikon/ProjectFile/ProjectCorrectionLayers.h"
#include "Zervikon/Linking/BookletSupport.h"
#include "Zervikon/PDF/PDFSupportError.h"
#include "Zervikon/ProjectWindow/WindowLookups.h"
#include "Zervikon/Session/BackgroundTasks.h"
#include "Zervikon/Workflow/WorkflowActions.h"
#include "Zervikon/Workflow/WorkflowActions_p.h"

#include <QPointer>

namespace zv {

using namespace WorkflowInternal;

// The method is const, yet it may fill the cache, which the window state holds through a pointer.
QList<OverprintSheet> WorkflowActions::cachedOverprintSheets(const ScanFile& scan) const
{
    return state_.overprintSheetCache->sheets(scan, [](const ScanFile& s) { return BookletSupport::overprintSheets(s); });
}

// Scans that yield no A3 sheets are left out, so every source in the result has at least one
// sheet. overprintExportFiles relies on this when it takes the first sheet of the first source.
QList<WorkflowActions::OverprintSource> WorkflowActions::overprintSources(const Project& project,
                                                                         OverprintSheetCache& cache)
{
    QList<OverprintSource> sources;
    for (const ScanFile& scan : project.scans) {
        QList<OverprintSheet> sheets =
            cache.sheets(scan, [](const ScanFile& s) { return BookletSupport::overprintSheets(s); });
        if (!sheets.isEmpty())
            sources.append({scan.id, std::move(sheets)});
    }
    return sources;
}

QList<WorkflowActions::OverprintSource> WorkflowActions::overprintSources() const
{
    return overprintSources(project(), *state_.overprintSheetCache);
}

// Flattens the sheets into the sequence front, back, front, back and gives each side the
// calibration offset of its face. A sheet without a back adds one entry, so a side's index isn't
// simply twice its sheet's: with sheets of two, one and two sides, the third sheet starts at index
// 3. The print range and the preview index both count positions in this sequence.
QList<WorkflowActions::OrderedSide> WorkflowActions::overprintSideOrder(const QList<OverprintSheet>& sheets,
                                                                        const OverprintCalibration& c)
{
    QList<OrderedSide> sides;
    for (const OverprintSheet& sheet : sheets) {
        sides.append({sheet.front, QPointF(c.frontX, c.frontY)});
        if (sheet.back)
            sides.append({*sheet.back, QPointF(c.backX, c.backY)});
    }
    return sides;
}

// Gives two pages per side, left before right, in the order of the sides.
QList<PageRef> WorkflowActions::overprintPageRefs(const QUuid& scanID, const QList<OrderedSide>& sides)
{
    QList<PageRef> pages;
    for (const OrderedSide& s : sides) {
        pages.append(PageRef{scanID, s.side.leftPageIndex});
        pages.append(PageRef{scanID, s.side.rightPageIndex});
    }
    return pages;
}

// Turns ordered sides into what the PDF writer draws: per side a left half, a right half and the
// offset in millimetres. Every side yields an entry even when it has nothing to draw, which keeps
// fronts and backs in step on paper.
QList<PDFOverprintSide> WorkflowActions::overprintPDFSides(const QUuid& scanID, const QList<OrderedSide>& sides,
                                                           const QHash<PageRef, PageCorrections>& corrections,
                                                           const QSet<qint64>& retainedPages)
{
    const auto half = [&](qint64 index) {
        // A page that is no longer among the scan's pages becomes an empty half instead of being
        // skipped, so the other half keeps its place on the sheet.
        if (!retainedPages.contains(index))
            return PDFOverprintHalf{};
        // A page without an entry gets default corrections, so its half still carries the page
        // index. The preview depends on this, as it passes no corrections at all.
        const PageCorrections overlay = corrections.value(PageRef{scanID, index});
        PDFOverprintHalf h;
        h.scanPageIndex = index;
        h.marks = overlay.exportMarks();
        for (const ScanScoreLabel& label : overlay.scores)
            h.scores.append(label.score);
        h.paperAnnotations = overlay.paperAnnotations;
        return h;
    };
    QList<PDFOverprintSide> result;
    for (const OrderedSide& s : sides)
        result.append({half(s.side.leftPageIndex), half(s.side.rightPageIndex), s.offsetMM});
    return result;
}

// Builds one export item per scan in two passes: the first decides which sides stay and gathers
// their pages, the second combines them with the corrections. An empty result means there is
// nothing to export, be it through an invalid calibration, no sheets or a range that excludes
// every side; callers then stop without a message.
QList<PDFExportFiles::Item> WorkflowActions::overprintExportFiles(OverprintScope scope,
                                                                  const OverprintCalibration& calibration) const
{
    QList<OverprintSource> sources = overprintSources();
    if (!isValidCalibration(calibration) || sources.isEmpty())
        return {};
    // Reduces the batch to the first sheet of the first scan. An explicit print range is still
    // applied to it afterwards.
    if (scope == OverprintScope::testSheet)
        sources = {{sources.first().scanID, {sources.first().sheets.first()}}};
    const Project& current = project();
    // No value means that every side is included; an explicit but empty selection includes none.
    const std::optional<QSet<AnalysisOverprintPage>> range =
        state_.a3PrintRange.isExplicit ? std::optional(state_.a3PrintRange.selected) : std::nullopt;
    struct Plan {
        QUuid scanID;
        QString name;
        QList<OrderedSide> sides;
        QSet<qint64> retained;
    };
    QList<Plan> plans;
    QSet<PageRef> pages;
    for (const OverprintSource& source : sources) {
        const QList<OrderedSide> ordered = overprintSideOrder(source.sheets, calibration);
        QList<OrderedSide> kept;
        // The index counts sides before filtering, because the range refers to positions in the
        // full order. With four sides and a range holding 0 and 3, the first and last side are
        // kept and come out next to each other.
        for (qsizetype i = 0; i < ordered.size(); ++i)
            if (!range || range->contains(AnalysisOverprintPage{source.scanID, i}))
                kept.append(ordered[i]);
        if (kept.isEmpty())
            continue;
        Plan plan{source.scanID, QStringLiteral("Scan"), kept, {}};
        // Looks up the scan for its name and its current pages. Pages missing from this set become
        // empty halves later on.
        for (const ScanFile& scan : current.scans)
            if (scan.id == source.scanID) {
                plan.name = scan.name;
                for (const PageRef& p : scan.pages())
                    plan.retained.insert(p.pageIndex);
                break;
            }
        // Pages of all scans go into one set, so the corrections are fetched in a single call
        // after the loop.
        for (const PageRef& p : overprintPageRefs(source.scanID, kept))
            pages.insert(p);
        plans.append(std::move(plan));
    }
    if (plans.isEmpty())
        return {};
    const QHash<PageRef, PageCorrections> overlays = ProjectCorrectionLayers::pageCorrections(
        linking(), pages, true, false, WindowLookups::projectReferenceName(state_));
    const QColor ink = current.resolvedExportOptions().correctionInk();
    QList<PDFExportFiles::Item> items;
    for (const Plan& plan : plans) {
        const QList<PDFOverprintSide> sides = overprintPDFSides(plan.scanID, plan.sides, overlays, plan.retained);
        // The closure owns copies of the sides and the ink, since build may run later and on
        // another thread, as it does in printOverprint. It must not read the project or the window
        // state.
        items.append({plan.name, [sides, ink] { return PDFSupport::exportA3Overprint(sides, ink); }});
    }
    return items;
}

void WorkflowActions::exportOverprint(OverprintScope scope, const OverprintCalibration& calibration)
{
    // The items come first, so the question about an incomplete export isn't asked when there is
    // nothing to export.
    const QList<PDFExportFiles::Item> items = overprintExportFiles(scope, calibration);
    if (items.isEmpty() || !confirmIncompleteExport())
        return;
    savePDFExports(items, scope == OverprintScope::testSheet ? QStringLiteral("A3-overdruk proefvel.pdf")
                                                             : QStringLiteral("A3-overdruk correcties.pdf"));
}

// Prints the whole batch, within the print range, as one job. The items, the title and the
// confirmation are settled on the UI thread; building and joining the PDFs happens in the pool,
// and the finished bytes return to the UI thread for the print dialog.
void WorkflowActions::printOverprint(const OverprintCalibration& calibration)
{
    const QList<PDFExportFiles::Item> items = overprintExportFiles(OverprintScope::batch, calibration);
    if (items.isEmpty() || !confirmIncompleteExport())
        return;
    const QString title = WindowLookups::footerReferenceName(state_);
    QObject* receiver = receiver_.get();
    const QUuid taskID = QUuid::createUuid();
    tasks_.update(BackgroundTaskActivity{BackgroundTaskActivity::Kind::exporting, std::nullopt, std::nullopt, false},
                  taskID, title);
    pending_->pool.start([this, items, title, receiver, taskID] {
        std::shared_ptr<QByteArray> combined;
        std::optional<QString> failure;
        try {
            QList<pdf::PageSelection> selections;
            for (const PDFExportFiles::Item& item : items) {
                // Each scan's PDF is built and opened as a source of its own, then all its pages
                // are selected. The selections keep the order of the items, so the printed scans
                // follow the project's order.
                auto source = std::make_shared<pdf::SourceDocument>(item.build());
                pdf::PageSelection selection{source, {}};
                for (int i = 0; i < source->pageCount(); ++i)
                    selection.pages.append(i);
                selections.append(std::move(selection));
            }
            QByteArray data = selections.isEmpty() ? QByteArray() : pdf::copyPages(selections);
            // An empty result is thrown as an error so that it ends up in failure below; past this
            // point either combined or failure is set.
            if (data.isEmpty())
                throw PDFSupportError::exportUnavailable();
            combined = std::make_shared<QByteArray>(std::move(data));
        } catch (const pdf::PdfError&) {
            // Errors from the PDF library are replaced by one general text, while other errors
            // keep their own description.
            failure = PDFSupportError::invalidPDF().description();
        } catch (const std::exception& error) {
            failure = workflowErrorDescription(error);
        }
        onUIThread(receiver, [this, combined, failure, title, taskID, receiver] {
            // Comes before the check for failure, so the task row disappears whether or not
            // printing goes ahead.
            tasks_.remove(taskID);
            if (failure) {
                setFailure(*failure);
                return;
            }
            try {
                // The error callback can arrive long after this call has returned. The guard turns
                // null once the receiver is destroyed, and this is used only while it still
                // exists.
                presenter_.printPDF(*combined, title, true, [this, guard = QPointer<QObject>(receiver)](const QString& text) {
                    if (guard)
                        setFailure(text);
                });
            } catch (const std::exception& error) {
                setFailure(workflowErrorDescription(error));
            }
        });
    });
}

// Counts the sheets and sides of the whole project, regardless of the print range, and notes
// whether some page falls outside every sheet. Two sheets of which one has no back give a
// sheetCount of 2 and a sideCount of 3.
OverprintSummary WorkflowActions::overprintSummary() const
{
    OverprintSummary summary;
    QSet<PageRef> covered;
    for (const OverprintSource& source : overprintSources()) {
        summary.sheetCount += source.sheets.size();
        for (const OverprintSheet& sheet : source.sheets) {
            summary.sideCount += sheet.back ? 2 : 1;
            // A missing back becomes a null pointer, which lets one loop body serve both faces.
            for (const OverprintSide* side : {&sheet.front, sheet.back ? &*sheet.back : nullptr})
                if (side) {
                    covered.insert(PageRef{source.scanID, side->leftPageIndex});
                    covered.insert(PageRef{source.scanID, side->rightPageIndex});
                }
        }
    }
    // One uncovered page is enough for the note in the options sheet, so the search stops there.
    for (const PageRef& page : project().allPages())
        if (!covered.contains(page)) {
            summary.hasOtherPages = true;
            break;
        }
    return summary;
}

// Derives all texts of the options sheet from the summary and the calibration, without reading the
// project, so it has to be made again when either changes.
OverprintOptionsContent OverprintOptionsContent::make(const OverprintSummary& summary,
                                                      const OverprintCalibration& calibration)
{
    OverprintOptionsContent c;
    c.title = QStringLiteral("A3-overdruk");
    c.counts = QStringLiteral("%1 A3-vellen · %2 zijden").arg(summary.sheetCount).arg(summary.sideCount);
    c.explanation = QStringLiteral("Alleen correctietekens, opmerkingen en scores worden afgedrukt. Lege zijden blijven "
                                   "in de oorspronkelijke volgorde staan.");
    if (summary.hasOtherPages)
        c.otherPagesNote =
            QStringLiteral("Los geïmporteerde pagina\u2019s worden niet meegenomen in de A3-overdruk.");
    c.headers = {QStringLiteral("Verschuiving"), QStringLiteral("Horizontaal (mm)"), QStringLiteral("Verticaal (mm)")};
    // The rows follow the front and back offsets; the field labels below run through them row by
    // row, horizontal before vertical.
    c.rowTitles = {QStringLiteral("Eerste scanzijde"), QStringLiteral("Tweede scanzijde")};
    c.fieldLabels = {QStringLiteral("Eerste scanzijde horizontaal"), QStringLiteral("Eerste scanzijde verticaal"),
                     QStringLiteral("Tweede scanzijde horizontaal"), QStringLiteral("Tweede scanzijde verticaal")};
    c.advice = QStringLiteral("Positief verschuift naar rechts of omlaag. Het proefvel gebruikt het eerste vel van de "
                              "batch. Druk op A3 af op 100% en controleer de invoerrichting en duplexrand.");
    c.cancelTitle = QStringLiteral("Annuleer");
    c.testSheetTitle = QStringLiteral("Exporteer proefvel\u2026");
    c.batchTitle = QStringLiteral("Exporteer batch\u2026");
    // The same check guards overprintExportFiles and the preview, so the sheet offers an export
    // only for offsets those accept. The reason is filled in only when the export is disabled.
    c.canExport = isValidCalibration(calibration);
    if (!c.canExport)
        c.disabledReason = QStringLiteral("Gebruik een verschuiving tussen \u221250 en 50 mm.");
    return c;
}

// Builds the preview of one scan's sheet sides. It shows every side, including those outside the
// print range, and pageIndex is a position in the side order rather than a page of the scan.
AnalysisDocumentPreview WorkflowActions::analysisOverprintPreview(const QUuid& scanID, qint64 pageIndex,
                                                                  const OverprintCalibration& calibration,
                                                                  std::optional<QUuid> navigationID,
                                                                  std::optional<PDFPageFitRequest> pageFitRequest,
                                                                  std::shared_ptr<WorkspacePDFZoom> workspaceZoom,
                                                                  bool invertsPDFColors, bool showsPrintableMargins,
                                                                  std::function<void(qint64)> onVisiblePageChanged) const
{
    const Project& current = project();
    // Points into the project's own list, so it is used only within this call and must not be kept
    // in the preview.
    const ScanFile* scan = nullptr;
    for (const ScanFile& s : current.scans)
        if (s.id == scanID) {
            scan = &s;
            break;
        }
    AnalysisDocumentPreview preview;
    if (!scan || !isValidCalibration(calibration)) {
        // An unknown scan or an invalid calibration gives an empty preview. The remaining fields
        // keep their defaults, so the visible page callback isn't connected either.
        preview.source = AnalysisPreviewSource::a3({}, {});
        return preview;
    }
    const QList<OrderedSide> sides = overprintSideOrder(cachedOverprintSheets(*scan), calibration);
    QSet<qint64> retained;
    // Collects the pages the scan still has, by the same rule as the export, so that removed pages
    // are blank in both.
    for (const PageRef& p : scan->pages())
        retained.insert(p.pageIndex);
    const QList<PageRef> refs = overprintPageRefs(scanID, sides);
    const QHash<PageRef, PageCorrections> overlays = ProjectCorrectionLayers::pageCorrections(
        linking(), QSet<PageRef>(refs.cbegin(), refs.cend()), true, false, WindowLookups::projectReferenceName(state_));
    // The sides are made without corrections here; the marks travel separately in pageCorrections
    // below, next to the scan's own data.
    preview.source = AnalysisPreviewSource::a3(scan->data(), overprintPDFSides(scanID, sides, {}, retained));
    // Keeps the index within the sides: with 5 sides a request for 7 becomes 4. Without sides the
    // upper bound would be -1, so it is raised to 0 to keep the clamp's range valid.
    preview.index = std::clamp<qint64>(pageIndex, 0, std::max<qint64>(sides.size() - 1, 0));
    preview.correctionInk = current.resolvedExportOptions().correctionInk();
    preview.navigationID = navigationID;
    preview.pageFitRequest = pageFitRequest;
    preview.workspaceZoom = std::move(workspaceZoom);
    preview.invertsPDFColors = invertsPDFColors;
    preview.showsPrintableMargins = showsPrintableMargins;
    preview.onVisiblePageChanged = std::move(onVisiblePageChanged);
    preview.pageCorrections = overlays;
    preview.overprintScanID = scanID;
    preview.correctionActions = analysisCorrectionActions(std::nullopt);
    return preview;
}

} // namespace zv
