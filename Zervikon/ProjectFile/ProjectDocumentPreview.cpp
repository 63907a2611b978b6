/*
 * Encodes a project as JSON and puts up to two further members, a preview PDF and a JPEG, in front
 * of the closing brace of that text. prepare() makes all the parts before the sink gets a byte,
 * and Prepared then measures and writes them. The PDF comes from fullPDF(), which copies the scan
 * pages through plainPDF() or composes corrected A4 pages; the JPEG comes from
 * firstSheetPreview(). Between saves the object keeps the last first-sheet result, guarded by
 * cacheLock_, and the page store handed to composeA4().
 */
#include "Zervikon/ProjectFile/ProjectDocumentPreview.h"

#include "Platform/Json/Base64.h"
#include "Platform/Pdf/PdfComposer.h"
#include "Platform/Pdf/PdfRaster.h"
#include "Zervikon/Linking/BookletSupport.h"
#include "Zervikon/PDF/PageCorrections.h"
#include "Zervikon/Model/Project.h"
#include "Zervikon/PDF/PDFExport.h"
#include "Zervikon/PDF/PDFSupportError.h"
#include "Zervikon/ProjectFile/ProjectCorrectionLayers.h"
#include "shared/DocumentPreviewData.h"

namespace zv {

namespace {

// Blobs this long are encoded straight into the sink when the file is written; shorter ones go
// into the JSON text as they come.
constexpr qsizetype deferredBlob = qsizetype(64) << 10;

// Room for the JSON text without its big blobs, so it is written without regrowing.
qsizetype estimatedTextSize(const Project& p)
{
    // A flat allowance per entry, on top of 64 KiB: one scan and 30 students, with no OCR entries
    // and no exam paper, give 65536 + 512 + 122880 = 188928 bytes.
    qsizetype total = 1 << 16;
    total += p.scans.size() * 512 + p.students.size() * 4096 + p.ocr.size() * 2048;
    if (p.examPaper)
        total += 4096;
    return total;
}

// The JSON of the project, its big blobs left to be encoded when it is written.
json::Writer projectJson(const Project& project)
{
    json::Writer w(estimatedTextSize(project));
    // Set before writeValue(), because the blobs turn up while the project is being written.
    w.deferBlobsFrom(deferredBlob);
    writeValue(w, project);
    return w;
}

// The project pages of a scan, as page indices of its PDF.
QList<qint64> projectPageIndices(const ScanFile& scan)
{
    // Keeps the order of scan.pages(); firstSheetPreview() relies on it when it takes the front
    // entry as the first page.
    QList<qint64> indices;
    for (const PageRef& page : scan.pages())
        indices.append(page.pageIndex);
    return indices;
}

bool equalBytes(const QByteArray& a, const QByteArray& b)
{
    // Copies of a QByteArray share their buffer, so equal pointers and sizes settle the question
    // without reading the bytes. The full comparison runs only for separate buffers.
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}

// The scan the cached image was made from is this one (its name aside).
bool matches(const ScanFile& cached, const ScanFile& scan)
{
    // The bytes come last, so a difference in any of the other fields ends the test before a whole
    // PDF may have to be compared.
    return cached.id == scan.id && cached.pageCount() == scan.pageCount() &&
           cached.removedPageIndices == scan.removedPageIndices && cached.overprintSheets == scan.overprintSheets &&
           cached.bookletPageGroups == scan.bookletPageGroups && equalBytes(cached.data(), scan.data());
}

std::optional<QImage> renderPage(const QByteArray& pdf, int index)
{
    // A PDF that does not open and a page that does not draw give the same empty result, which
    // firstSheetPreview() turns into a missing JPEG.
    try {
        const pdf::RasterDocument document(pdf);
        return document.render(index, DocumentPreviewData::maximumDimension);
    } catch (const pdf::PdfError&) {
        return std::nullopt;
    }
}

std::optional<QByteArray> plainPDF(const Project& project)
{
    // Each scan adds at most one selection, in project order: a scan with booklet sheets as newly
    // rendered A3 sides, another scan as its own pages.
    QList<pdf::PageSelection> selections;
    qsizetype size = 0;
    for (const ScanFile& scan : project.scans) {
        const QList<qint64> pages = projectPageIndices(scan);
        const QSet<qint64> pageSet(pages.begin(), pages.end());
        const QList<OverprintSheet> sheets = BookletSupport::overprintSheets(scan);
        if (!sheets.isEmpty()) {
            QList<PDFOverprintSide> sides;
            for (const OverprintSheet& sheet : sheets) {
                QList<OverprintSide> sheetSides{sheet.front};
                if (sheet.back)
                    sheetSides.append(*sheet.back);
                for (const OverprintSide& side : sheetSides) {
                    // A side stays when at least one of its halves is still a project page, and
                    // the other half keeps its default index. With pages 0, 1 and 2 left, a front
                    // of 3 and 0 gets only its right half, while a back of 1 and 2 gets both.
                    const bool left = pageSet.contains(side.leftPageIndex), right = pageSet.contains(side.rightPageIndex);
                    if (!left && !right)
                        continue;
                    PDFOverprintSide s;
                    if (left)
                        s.left.scanPageIndex = side.leftPageIndex;
                    if (right)
                        s.right.scanPageIndex = side.rightPageIndex;
                    sides.append(s);
                }
            }
            if (sides.isEmpty())
                continue;
            const ExportedPDFDocument rendered =
                PDFSupport::renderA3Overprint(sides, scan.data(), false, PDFSupport::correctionInk());
            // Unlike a scan that does not open, which is skipped below, a rendered booklet that
            // does not open ends the whole plain PDF with a PDFSupportError; prepare() catches
            // that and saves without it.
            try {
                auto document = std::make_shared<pdf::SourceDocument>(rendered.data);
                QList<int> all;
                for (int i = 0; i < document->pageCount(); ++i)
                    all.append(i);
                selections.append({document, all});
                size += rendered.data.size();
            } catch (const pdf::PdfError&) {
                throw PDFSupportError::exportUnavailable();
            }
        } else {
            std::shared_ptr<pdf::SourceDocument> document;
            try {
                document = std::make_shared<pdf::SourceDocument>(scan.data());
            } catch (const pdf::PdfError&) {
                continue; // a scan that does not open adds nothing
            }
            QList<int> selected;
            // Indices past the end of the file are dropped: for a PDF of three pages, 0, 2 and 5
            // become 0 and 2.
            for (qint64 index : pages)
                if (index < document->pageCount())
                    selected.append(int(index));
            if (!selected.isEmpty()) {
                selections.append({document, selected});
                // Counts the whole file even when only some of its pages are selected, so the size
                // given to copyPages() is an estimate and not the length of the result.
                size += scan.data().size();
            }
        }
    }
    if (selections.isEmpty())
        return std::nullopt;
    try {
        return pdf::copyPages(selections, size + (1 << 16));
    } catch (const pdf::PdfError&) {
        throw PDFSupportError::exportUnavailable();
    }
}

} // namespace

// The preview PDF: written bytes (the plain form), or the corrected pages to be written.
struct ProjectDocumentPreview::PreviewPDF {
    // When set, this decides size(), head() and write(), and `bytes` is ignored; the plain form
    // leaves it empty.
    std::optional<pdf::PartsDocument> pages;
    QByteArray bytes;

    qsizetype size() const { return pages ? pages->size() : bytes.size(); }
    QByteArray head() const { return pages ? pages->head() : bytes.left(16); }
    void write(ByteSink& out) const
    {
        if (pages)
            pages->write(out);
        else
            out.write(bytes);
    }
};

ProjectDocumentPreview::ProjectDocumentPreview() = default;
ProjectDocumentPreview::~ProjectDocumentPreview() = default;

std::optional<ProjectDocumentPreview::PreviewPDF> ProjectDocumentPreview::fullPDF(const Project& project)
{
    QList<PageRef> allPages;
    for (const ScanFile& scan : project.scans)
        for (qint64 index : projectPageIndices(scan))
            allPages.append(PageRef{scan.id, index});
    if (allPages.isEmpty())
        return std::nullopt;

    const bool assigned = std::any_of(project.students.begin(), project.students.end(),
                                      [](const Student& s) { return !s.pages.isEmpty(); });
    // Corrected pages need both an assessment setup and at least one student with pages. Otherwise
    // the scans are copied without any overlay.
    if (!project.hasAssessmentSetup() || !assigned) {
        std::optional<QByteArray> plain = plainPDF(project);
        if (!plain)
            return std::nullopt;
        return PreviewPDF{std::nullopt, *plain};
    }

    const QSet<PageRef> pageSet(allPages.begin(), allPages.end());
    const QHash<PageRef, PageCorrections> overlays =
        ProjectCorrectionLayers::pageCorrections(project, pageSet, false, false, std::nullopt);
    QHash<QUuid, QByteArray> scanData;
    // Fetches the data once per scan instead of once per page; if an id occurred twice, the first
    // scan would count.
    for (const ScanFile& scan : project.scans)
        if (!scanData.contains(scan.id))
            scanData.insert(scan.id, scan.data());
    QList<PDFExportPage> pages;
    pages.reserve(allPages.size());
    for (const PageRef& ref : allPages) {
        const auto data = scanData.constFind(ref.scanID);
        // Only pages without scan data are left out. A page without corrections has no entry in
        // `overlays`, so value() supplies an empty PageCorrections and the page is still exported.
        if (data == scanData.constEnd() || data->isEmpty())
            continue;
        pages.append(overlays.value(ref).a4Page(*data, ref.pageIndex));
    }
    if (pages.isEmpty())
        return std::nullopt;
    // The pages of the last save are taken over where their page, corrections and ink are the
    // same: a save after one new mark draws the pages of that mark alone.
    PDFSupport::ComposedA4 composed =
        PDFSupport::composeA4(pages, true, project.resolvedExportOptions().correctionInk(), pages_);
    // Read before composed.pages is moved away, and kept even if building the PartsDocument
    // throws.
    drawn_ = composed.drawn;
    try {
        return PreviewPDF{pdf::PartsDocument(std::move(composed.pages)), {}};
    } catch (const pdf::PdfError& e) {
        throw PDFSupportError::from(e);
    }
}

std::optional<QByteArray> ProjectDocumentPreview::firstSheetPreview(const QList<ScanFile>& scans)
{
    // Points into `scans`, so it holds for this call only; the cache below stores a copy of the
    // scan.
    const ScanFile* first = nullptr;
    qint64 firstPage = -1;
    for (const ScanFile& scan : scans) {
        const QList<qint64> pages = projectPageIndices(scan);
        if (!pages.isEmpty()) {
            first = &scan;
            firstPage = pages.front();
            break;
        }
    }
    // Without any page there is no first sheet, so the entry of an earlier save is dropped too.
    if (!first) {
        std::lock_guard lock(cacheLock_);
        cached_.reset();
        return std::nullopt;
    }
    {
        // A hit may carry no JPEG: a failed attempt is cached as well and is not repeated until
        // the scan changes. The lock ends with this block, so rendering does not hold up
        // cachedPreview().
        std::lock_guard lock(cacheLock_);
        if (cached_ && matches(cached_->scan, *first))
            return cached_->jpeg;
    }

    std::optional<QImage> image;
    const QSet<qint64> removed = first->removedPageIndices.value_or(QSet<qint64>());
    for (const OverprintSheet& sheet : BookletSupport::overprintSheets(*first)) {
        if (!sheet.pageIndices().contains(firstPage))
            continue;
        // The A3 front is shown only when both of its halves are still in the project. If the
        // front holds pages 3 and 0 and page 3 was removed, `image` stays empty and page 0 is
        // rendered alone below.
        if (!removed.contains(sheet.front.leftPageIndex) && !removed.contains(sheet.front.rightPageIndex)) {
            PDFOverprintSide side;
            side.left.scanPageIndex = sheet.front.leftPageIndex;
            side.right.scanPageIndex = sheet.front.rightPageIndex;
            try {
                const ExportedPDFDocument front =
                    PDFSupport::renderA3Overprint({side}, first->data(), false, PDFSupport::correctionInk());
                image = renderPage(front.data, 0);
            } catch (const PDFSupportError&) {
                image.reset();
            }
        }
        // Only the sheet that holds the first page matters, whether or not its front could be
        // rendered.
        break;
    }
    if (!image)
        image = renderPage(first->data(), int(firstPage));
    const std::optional<QByteArray> jpeg = image ? DocumentPreviewData::encode(*image) : std::nullopt;

    // Locked again just for the store. Two calls that both missed the cache each render, and the
    // later store stays.
    std::lock_guard lock(cacheLock_);
    cached_ = SavedPreview{*first, jpeg};
    return jpeg;
}

std::optional<ProjectDocumentPreview::SavedPreview> ProjectDocumentPreview::cachedPreview()
{
    std::lock_guard lock(cacheLock_);
    return cached_;
}

void ProjectDocumentPreview::writeWithoutPreview(const Project& project, ByteSink& out) { projectJson(project).writeTo(out); }

QByteArray ProjectDocumentPreview::encodeWithoutPreview(const Project& project) { return projectJson(project).take(); }

// Everything a save writes, made before a byte is written.
struct ProjectDocumentPreview::Prepared {
    json::Writer text;
    std::optional<PreviewPDF> pdf;
    std::optional<QByteArray> jpeg;

    // The members go before the closing brace of the project's object.
    bool withPDF() const { return pdf && DocumentPreviewData::takesPDF(pdf->head(), pdf->size()) && closes(); }
    bool withJPEG() const { return jpeg && DocumentPreviewData::takesJPEG(jpeg->size()) && closes(); }
    bool closes() const { return text.bytes().endsWith('}'); }

    qsizetype size() const
    {
        // The encoded size already counts the closing brace that write() holds back and adds
        // again, so the brace needs no extra byte. A JPEG of 300 bytes takes 400 characters of
        // Base64, plus its marker and one more byte.
        qsizetype n = text.encodedSize();
        if (withPDF())
            n += DocumentPreviewData::pdfMarker.size() + base64::encodedLength(pdf->size()) + 1;
        if (withJPEG())
            n += DocumentPreviewData::jpegMarker.size() + base64::encodedLength(jpeg->size()) + 1;
        return n;
    }
    void write(ByteSink& out) const
    {
        // With nothing to append, the text goes out whole, its last character included.
        if (!withPDF() && !withJPEG()) {
            text.writeTo(out);
            return;
        }
        // Leaves off the final character, which closes() has confirmed to be the brace; the last
        // write below puts it back after the members.
        text.writeTo(out, 1);
        if (withPDF())
            DocumentPreviewData::writeMember(DocumentPreviewData::pdfMarker, [&](ByteSink& s) { pdf->write(s); }, out);
        if (withJPEG())
            DocumentPreviewData::writeMember(DocumentPreviewData::jpegMarker, [&](ByteSink& s) { s.write(*jpeg); }, out);
        out.write("}", 1);
    }
};

ProjectDocumentPreview::Prepared ProjectDocumentPreview::prepare(const Project& project)
{
    // Stands outside the try block, so an exception from encoding the project reaches the caller
    // instead of being taken for a missing preview.
    Prepared prepared{projectJson(project), std::nullopt, std::nullopt};
    // A page whose preview cannot be made (an empty crop box, say) leaves the preview PDF out; the
    // trailer allows that, and the project itself is still saved.
    try {
        prepared.pdf = fullPDF(project);
    } catch (const PDFSupportError&) {
        prepared.pdf.reset();
    }
    // Independent of the PDF above: a save whose preview PDF failed can still carry the JPEG.
    prepared.jpeg = firstSheetPreview(project.scans);
    return prepared;
}

void ProjectDocumentPreview::write(const Project& project, ByteSink& out) { prepare(project).write(out); }

QByteArray ProjectDocumentPreview::encode(const Project& project)
{
    const Prepared prepared = prepare(project);
    QByteArray bytes;
    // Uses the same withPDF() and withJPEG() tests as write(), so the reserved room covers the
    // members that are really appended.
    bytes.reserve(prepared.size());
    ByteArraySink sink(bytes);
    prepared.write(sink);
    return bytes;
}

} // namespace zv
