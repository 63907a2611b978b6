/*
 * Decides what the preview pane shows and where the editable correction layers lie on each
 * rendered page. display() compares the source with the last render by background only, so changed
 * corrections do not bring back the loading state. correctionRegions() keys its result by rendered
 * page index and joins each rectangle with the corrections held for that page.
 */
#include "Zervikon/AnalysisStep/AnalysisCorrectionRegions.h"

namespace zv::AnalysisPreview {

Display display(const AnalysisPreviewSource& source, const std::optional<Rendered>& rendered)
{
    if (source.isEmpty())
        return Display::empty;
    // A render of another source counts as loading, even a failed one, so its pages or error never
    // appear under the new source.
    if (!rendered || !(rendered->source == source.backgroundOnly()))
        return Display::loading;
    return rendered->result.ok() ? Display::viewer : Display::failed;
}

QString emptyTitle(AnalysisPreviewSource::Kind kind)
{
    return kind == AnalysisPreviewSource::Kind::a4 ? QStringLiteral("Geen gekoppelde pagina’s")
                                                   : QStringLiteral("Geen A3-vellen");
}

namespace {

AnalysisCorrectionRegion region(const PageRef& page, const QRectF& bounds,
                                const QHash<PageRef, PageCorrections>& pageCorrections)
{
    AnalysisCorrectionRegion r{page, bounds, {}, {}, {}};
    const auto found = pageCorrections.constFind(page);
    // A page without an entry still gets a region, with its bounds and empty lists.
    if (found != pageCorrections.cend()) {
        r.marks = found->marks;
        r.scores = found->scores;
        r.paperAnnotations = found->paperAnnotations;
    }
    return r;
}

} // namespace

QMap<qint64, QList<AnalysisCorrectionRegion>> correctionRegions(const AnalysisDocumentPreview& preview,
                                                               const ExportedPDFDocument& document)
{
    const AnalysisPreviewSource& source = preview.source;
    const QHash<PageRef, PageCorrections>& pageCorrections = preview.pageCorrections;
    const QList<PageRef>& correctionPages = preview.correctionPages;
    const std::optional<QUuid>& overprintScanID = preview.overprintScanID;
    QMap<qint64, QList<AnalysisCorrectionRegion>> regions;
    if (source.kind == AnalysisPreviewSource::Kind::a4) {
        // Pages and bounds pair up by index; with 3 pages and 2 bounds, only pages 0 and 1 get a
        // region.
        const qsizetype n = std::min(correctionPages.size(), document.imageBounds.size());
        for (qsizetype i = 0; i < n; ++i)
            regions.insert(i, {region(correctionPages[i], document.imageBounds[i], pageCorrections)});
        return regions;
    }
    if (!overprintScanID)
        return regions;
    for (qsizetype s = 0; s < source.sides.size(); ++s) {
        const PDFOverprintSide& side = source.sides[s];
        QList<AnalysisCorrectionRegion> list;
        for (const bool right : {false, true}) {
            const PDFOverprintHalf& half = right ? side.right : side.left;
            // A side with only a right half yields one region; a side with neither half still gets
            // an entry, holding an empty list.
            if (!half.scanPageIndex)
                continue;
            list.append(region(PageRef{*overprintScanID, *half.scanPageIndex},
                               PDFSupport::a3OverprintImageBounds(right, side.offsetMM), pageCorrections));
        }
        regions.insert(s, list);
    }
    return regions;
}

} // namespace zv::AnalysisPreview
