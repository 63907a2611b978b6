/*
 * Builds the input of a preview by pairing scan pages with their corrections. Both kinds first
 * collect the page corrections for the pages involved, then make a source from them: A4 pages for
 * a student, or A3 sides made of two halves for a scan file. The overloads that take a project
 * wrap it in linking values and forward, so a caller that already has those values can pass them
 * in directly.
 */
#include "Zervikon/AnalysisStep/AnalysisPreviewBuilders.h"

#include "Zervikon/ProjectFile/ProjectCorrectionLayers.h"
#include "Zervikon/Linking/BookletSupport.h"
#include "Zervikon/Linking/LinkingValues.h"
#include "Zervikon/QuestionLayout/StudentQuestionPlacement.h"

#include <QSet>

namespace zv::AnalysisPreviewBuilders {

QList<PageRef> studentPages(const Project& project, const Student& student)
{
    // The set gives quick lookup and drops duplicates; the order comes from the project's pages,
    // not from the student's own list. Pages the project no longer has fall away.
    const QSet<PageRef> own(student.pages.cbegin(), student.pages.cend());
    QList<PageRef> pages;
    for (const PageRef& page : project.allPages())
        if (own.contains(page))
            pages.append(page);
    return pages;
}

QList<PDFExportPage> a4ExportPages(const Project& project, const QList<PageRef>& pages,
                                   const std::optional<QString>& referenceName)
{
    const QHash<PageRef, PageCorrections> overlays = ProjectCorrectionLayers::pageCorrections(
        project, QSet<PageRef>(pages.cbegin(), pages.cend()), false, false, referenceName);
    QList<PDFExportPage> result;
    // Follows the order of the given pages. A page whose scan isn't in the project is skipped, so
    // the result can be shorter than the input.
    for (const PageRef& page : pages)
        for (const ScanFile& scan : project.scans)
            if (scan.id == page.scanID) {
                result.append(overlays.value(page).a4Page(scan.data(), page.pageIndex));
                break;
            }
    return result;
}

AnalysisPreviewInput studentPreview(const Project& project, const Student& student, const Question* question,
                                    const std::optional<QString>& referenceName)
{
    return studentPreview(LinkingValues(project), student, question, referenceName);
}

AnalysisPreviewInput studentPreview(const LinkingValues& linking, const Student& student, const Question* question,
                                    const std::optional<QString>& referenceName)
{
    const Project& project = linking.project();
    AnalysisPreviewInput input;
    const QList<PageRef> pages = studentPages(project, student);
    input.pageCorrections = ProjectCorrectionLayers::pageCorrections(linking, QSet<PageRef>(pages.cbegin(), pages.cend()),
                                                                     false, false, referenceName);
    // Export pages and correction pages are appended together, so index i means the same page in
    // both. The focus and the page to open rely on this.
    QList<PDFExportPage> exportPages;
    for (const PageRef& page : pages)
        for (const ScanFile& scan : project.scans)
            if (scan.id == page.scanID) {
                exportPages.append(input.pageCorrections.value(page).a4Page(scan.data(), page.pageIndex));
                input.correctionPages.append(page);
                break;
            }
    input.source = AnalysisPreviewSource::a4(exportPages);
    // Without a question the preview opens at index 0 with no focus.
    if (question) {
        input.questionNumber = question->number;
        // Looks up where the question lies on the pages that made it into the preview.
        const std::optional<ScanQuestionRange> range =
            studentQuestionPlacement(project, student, input.correctionPages).linkedRange(question->number);
        if (range && !range->parts.isEmpty()) {
            const PageRef first = range->parts.first().page;
            // Translates the question's first scan page into an index of the preview. If that page
            // is third in the list, both index and focus use 2; if it isn't in the list, the
            // number is still set but the preview opens at the start.
            const qsizetype at = input.correctionPages.indexOf(first);
            if (at >= 0) {
                input.index = at;
                input.focus = ReferenceLocation{at, range->regions.value(first)};
            }
        }
    }
    return input;
}

namespace {

// Fills one half of an A3 side with the marks, scores and paper annotations of a scan page.
PDFOverprintHalf half(const ScanFile& scan, const QSet<PageRef>& present, qint64 pageIndex,
                      const QHash<PageRef, PageCorrections>& corrections)
{
    PDFOverprintHalf h;
    const PageRef ref{scan.id, pageIndex};
    // A sheet can refer to a page the scan doesn't have; that half stays in its default state,
    // without a page index or corrections.
    if (!present.contains(ref))
        return h;
    h.scanPageIndex = pageIndex;
    const PageCorrections c = corrections.value(ref);
    h.marks = c.exportMarks();
    for (const ScanScoreLabel& label : c.scores)
        h.scores.append(label.score);
    h.paperAnnotations = c.paperAnnotations;
    return h;
}

} // namespace

AnalysisPreviewInput overprintPreview(const Project& project, OverprintSheetCache& cache, const QUuid& scanID,
                                      qint64 pageIndex, const OverprintCalibration& calibration,
                                      const std::optional<QString>& referenceName)
{
    return overprintPreview(LinkingValues(project), cache, scanID, pageIndex, calibration, referenceName);
}

AnalysisPreviewInput overprintPreview(const LinkingValues& linking, OverprintSheetCache& cache, const QUuid& scanID,
                                      qint64 pageIndex, const OverprintCalibration& calibration,
                                      const std::optional<QString>& referenceName)
{
    const Project& project = linking.project();
    AnalysisPreviewInput input;
    // Set before the checks below, so an early return still hands back an a3 source without data
    // or sides.
    input.source = AnalysisPreviewSource::a3({}, {});
    const ScanFile* scan = nullptr;
    for (const ScanFile& s : project.scans)
        if (s.id == scanID)
            scan = &s;
    if (!scan || !isValid(calibration))
        return input;
    // The cache is given the function that works out the sheets from the scan.
    const QList<OverprintSheet> sheets =
        cache.sheets(*scan, [](const ScanFile& s) { return BookletSupport::overprintSheets(s); });
    const QList<PageRef> scanPages = scan->pages();
    const QSet<PageRef> present(scanPages.cbegin(), scanPages.cend());
    // Collected for all pages of the scan at once, since each side takes its two halves from this
    // table.
    input.pageCorrections = ProjectCorrectionLayers::pageCorrections(linking, present, true, false, referenceName);
    QList<PDFOverprintSide> sides;
    // The offset belongs to the whole side, so both halves move together; front and back have
    // their own.
    const auto addSide = [&](const OverprintSide& side, QPointF offset) {
        sides.append({half(*scan, present, side.leftPageIndex, input.pageCorrections),
                      half(*scan, present, side.rightPageIndex, input.pageCorrections), offset});
    };
    // Front before back, sheet by sheet, is the order in which AnalysisOverprint::sources counts
    // sides. A sheet with a back followed by one without gives front 0, back 1, front 2, so a page
    // index from the list points at the same side here.
    for (const OverprintSheet& sheet : sheets) {
        addSide(sheet.front, {calibration.frontX, calibration.frontY});
        if (sheet.back)
            addSide(*sheet.back, {calibration.backX, calibration.backY});
    }
    input.source = AnalysisPreviewSource::a3(scan->data(), sides);
    // Keeps an outdated index within the sides: 5 with 3 sides becomes 2. The inner maximum keeps
    // the upper bound at 0 when there are no sides, as clamp needs a bound that isn't below the
    // lower one.
    input.index = std::clamp<qint64>(pageIndex, 0, std::max<qint64>(0, sides.size() - 1));
    input.overprintScanID = scanID;
    return input;
}

} // namespace zv::AnalysisPreviewBuilders
