/*
 * Holds a preview's input as a plain value that can be stripped, rendered and compared. The two
 * factories set kind and fill only the fields that belong to it; the other methods branch on kind
 * and read no fields of the other one. Stripping gives a new source and leaves the original as it
 * was. Comparison works from cheap checks to costly ones, so that asking whether a preview changed
 * rarely has to read PDF bytes.
 */
#include "Zervikon/Workflow/AnalysisPreviewSource.h"

#include "Zervikon/PDF/CorrectionLayout.h"
#include "Zervikon/ProjectWindow/WindowTypes.h"

namespace zv {

AnalysisPreviewSource AnalysisPreviewSource::a4(QList<PDFExportPage> pages)
{
    AnalysisPreviewSource s;
    s.kind = Kind::a4;
    s.pages = std::move(pages);
    return s;
}

AnalysisPreviewSource AnalysisPreviewSource::a3(QByteArray scanData, QList<PDFOverprintSide> sides)
{
    AnalysisPreviewSource s;
    s.kind = Kind::a3;
    s.scanData = std::move(scanData);
    s.sides = std::move(sides);
    return s;
}

// Copies only what identifies the background: the PDF bytes, which stay shared, and the page
// positions. Two sources that differ only in their corrections therefore give equal backgrounds.
AnalysisPreviewSource AnalysisPreviewSource::backgroundOnly() const
{
    AnalysisPreviewSource s;
    s.kind = kind;
    if (kind == Kind::a4) {
        s.pages.reserve(pages.size());
        for (const PDFExportPage& page : pages)
            s.pages.append(PDFExportPage{page.pdfData, page.pageIndex, {}, {}, {}});
    } else {
        s.scanData = scanData;
        s.sides.reserve(sides.size());
        for (const PDFOverprintSide& side : sides) {
            // Starts from an empty side and copies the page positions and the offset, so whatever
            // else a side carries is left behind.
            PDFOverprintSide bare;
            bare.left.scanPageIndex = side.left.scanPageIndex;
            bare.right.scanPageIndex = side.right.scanPageIndex;
            bare.offsetMM = side.offsetMM;
            s.sides.append(bare);
        }
    }
    return s;
}

ExportedPDFDocument AnalysisPreviewSource::render() const
{
    if (kind == Kind::a3)
        return PDFSupport::renderA3Overprint(sides, scanData, false, PDFSupport::correctionInk());
    return PDFSupport::renderA4(pages, false, PDFSupport::correctionInk());
}

namespace {

bool samePage(const PDFExportPage& a, const PDFExportPage& b)
{
    // The page index is compared first, so pages at different positions are told apart without
    // looking at their PDF data.
    return a.pageIndex == b.pageIndex && sameBytes(a.pdfData, b.pdfData) && a.marks == b.marks &&
           a.scores == b.scores && a.paperAnnotations == b.paperAnnotations;
}

} // namespace

bool operator==(const AnalysisPreviewSource& a, const AnalysisPreviewSource& b)
{
    if (a.kind != b.kind)
        return false;
    if (a.kind == AnalysisPreviewSource::Kind::a3)
        return a.sides == b.sides && sameBytes(a.scanData, b.scanData);
    if (a.pages.size() != b.pages.size())
        return false;
    // Lists that share one buffer hold the same elements, so an unmodified copy is equal without
    // comparing its pages. The sizes were found equal just above.
    if (a.pages.constData() == b.pages.constData())
        return true;
    for (qsizetype i = 0; i < a.pages.size(); ++i)
        if (!samePage(a.pages[i], b.pages[i]))
            return false;
    return true;
}

} // namespace zv
