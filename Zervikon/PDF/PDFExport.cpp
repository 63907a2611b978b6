/*
 * Builds the PDF pages of an export in two layers: corrections are painted into an overlay PDF,
 * and the composer then lays each overlay page over the scan pages placed beneath it. The A4 and
 * A3 renderers paint all pages into one overlay and return finished bytes. The composing A4 path
 * instead gives each corrected page its own overlay and returns separately written parts, which a
 * store keeps for the next call. Overlay page and composed page are matched by index alone, so
 * both must be added in step. Composer errors are turned into PDFSupportError on the way out, and
 * cancellation is polled at the start of each page.
 */
#include "Zervikon/PDF/PDFExport.h"

#include "Platform/Pdf/PdfComposer.h"
#include "Zervikon/PDF/CorrectionDrawing.h"
#include "Zervikon/PDF/PDFSupportError.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>

#include <QHash>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

namespace zv {

// Maps a rectangle in unit coordinates of the scan image to unit coordinates of the exported page.
// With an image at left 0.1 and width 0.8, a location at left 0.5 and width 0.25 lands at 0.1 +
// 0.5 * 0.8 = 0.5, with width 0.2. A page index outside imageBounds gives no location, which holds
// for every index when the list is empty.
std::optional<ReferenceLocation> ExportedPDFDocument::exportLocation(const ReferenceLocation& location) const
{
    if (location.pageIndex < 0 || location.pageIndex >= imageBounds.size())
        return std::nullopt;
    const QRectF& i = imageBounds[location.pageIndex];
    const QRectF& b = location.bounds;
    return ReferenceLocation{location.pageIndex, QRectF(i.left() + b.left() * i.width(), i.top() + b.top() * i.height(),
                                                        b.width() * i.width(), b.height() * i.height())};
}

namespace PDFSupport {

namespace {

// Drawing text needs the font database of a GUI application; without one (a command-line tool)
// no PDF context can be made.
void requireFonts()
{
    // The cast also yields null when no application object exists at all, so both cases end in the
    // same error.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        throw PDFSupportError::exportUnavailable();
}

// Compares addresses first, so copies that share one buffer cost nothing; the contents are read
// only for different buffers of equal size.
bool sameBytes(const QByteArray& a, const QByteArray& b)
{
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}

// The corrections of every output page, drawn with QPainter into one PDF (points, y down) whose
// pages the composer then lays over the scan pages.
class OverlayWriter {
public:
    OverlayWriter() : buffer_(&bytes_)
    {
        buffer_.open(QIODevice::WriteOnly);
        writer_ = std::make_unique<QPdfWriter>(&buffer_);
        // At 72 dots per inch one painter unit is one point, the unit all rectangles here are in.
        writer_->setResolution(72);
        writer_->setCreator(QStringLiteral("Zervikon"));
        writer_->setPageMargins(QMarginsF(0, 0, 0, 0));
    }

    // Starts a page of the given size; the painter then draws in points from its top-left corner.
    QPainter& beginPage(QSizeF size)
    {
        // The size has to be set before begin() or newPage(), because it applies to the page those
        // calls start.
        if (!writer_->setPageSize(QPageSize(size, QPageSize::Point, QString(), QPageSize::ExactMatch)))
            throw PDFSupportError::exportUnavailable();
        // begin() opens the first page by itself; calling newPage() for it as well would leave a
        // blank page in front and shift every overlay index by one.
        if (pages_ == 0) {
            if (!painter_.begin(writer_.get()))
                throw PDFSupportError::exportUnavailable();
        } else if (!writer_->newPage()) {
            throw PDFSupportError::exportUnavailable();
        }
        ++pages_;
        // The writer's page height is whole points; shift so that the exact page's top is y 0.
        const qreal writerHeight = writer_->pageLayout().fullRectPoints().height();
        // One painter lives through all pages, so the shift and any clip of the previous page
        // would otherwise carry over and add up.
        painter_.resetTransform();
        painter_.setClipping(false);
        // If the writer rounds a height of 841.89 to 842, the drawing moves down by 0.11 points.
        painter_.translate(0, writerHeight - size.height());
        return painter_;
    }

    QByteArray finish()
    {
        // The order matters: the painter must end while its writer exists, and the writer must be
        // gone before the buffer closes, so that the end of the PDF is in the bytes. The writer is
        // null afterwards, so no page can be begun after this call.
        if (painter_.isActive())
            painter_.end();
        writer_.reset();
        buffer_.close();
        return bytes_;
    }

private:
    // The declaration order is needed: the buffer points at the bytes, the writer at the buffer
    // and the painter at the writer. Destruction runs in reverse, so an exception halfway through
    // an export still ends the painter before its writer goes.
    QByteArray bytes_;
    QBuffer buffer_;
    std::unique_ptr<QPdfWriter> writer_;
    QPainter painter_;
    int pages_ = 0;
};

// Meant for bytes that come from the caller: a parse failure is reported as an invalid PDF.
// overlaySource does the same for bytes made here and reports a failed export instead.
std::shared_ptr<pdf::SourceDocument> openSource(const QByteArray& bytes)
{
    try {
        return std::make_shared<pdf::SourceDocument>(bytes);
    } catch (const pdf::PdfError&) {
        throw PDFSupportError::invalidPDF();
    }
}

// Tests for the same buffer, not for equal contents: two separately loaded copies of one scan
// count as different.
bool identical(const QByteArray& a, const QByteArray& b) { return a.constData() == b.constData() && a.size() == b.size(); }

// The opened scans of one export, each opened once: pages of one scan share its objects. Kept
// pages know their scan by its buffer, so a store's scans are found by theirs.
enum class SameScan { byBytes, byBuffer };
// Returns the opened document for these bytes, or opens and appends it. When opening throws, the
// list is unchanged.
std::shared_ptr<pdf::SourceDocument> sourceFor(const QByteArray& bytes, QList<std::shared_ptr<pdf::SourceDocument>>& opened,
                                               SameScan same = SameScan::byBytes)
{
    for (const auto& source : std::as_const(opened))
        if (same == SameScan::byBuffer ? identical(source->bytes(), bytes) : sameBytes(source->bytes(), bytes))
            return source;
    opened.append(openSource(bytes));
    return opened.back();
}

// Without an overlay the page is written from its placements alone, and overlayPage then has
// nothing to select.
std::shared_ptr<const pdf::WrittenPage> composeOrThrow(const pdf::ComposedPage& page,
                                                    const std::shared_ptr<pdf::SourceDocument>& overlay = {},
                                                    int overlayPage = 0)
{
    try {
        return pdf::composePage(page, overlay, overlayPage);
    } catch (const pdf::PdfError& e) {
        throw PDFSupportError::from(e);
    }
}

std::shared_ptr<pdf::SourceDocument> overlaySource(const QByteArray& overlay)
{
    try {
        return std::make_shared<pdf::SourceDocument>(overlay);
    } catch (const pdf::PdfError&) {
        throw PDFSupportError::exportUnavailable();
    }
}

QByteArray writeOrThrow(QList<std::shared_ptr<const pdf::WrittenPage>> pages)
{
    try {
        return pdf::PartsDocument(std::move(pages)).bytes();
    } catch (const pdf::PdfError& e) {
        throw PDFSupportError::from(e);
    }
}

// Page i of the overlay over `composed[i]`, written.
QByteArray composeUnder(const QByteArray& overlay, const QList<pdf::ComposedPage>& composed)
{
    // The overlay is opened once and shared by all parts. It needs a page for every entry of
    // `composed`, including those on which nothing was drawn.
    const std::shared_ptr<pdf::SourceDocument> drawn = overlaySource(overlay);
    QList<std::shared_ptr<const pdf::WrittenPage>> parts;
    parts.reserve(composed.size());
    for (qsizetype i = 0; i < composed.size(); ++i)
        parts.append(composeOrThrow(composed[i], drawn, int(i)));
    return writeOrThrow(std::move(parts));
}

// A scan page on its A4 page: fitted into A4 and centred, on white.
struct A4Page {
    pdf::ComposedPage composed;
    QRectF image;      // points of the A4 page
    QRectF unitBounds; // the same in unit coordinates
};

// Scales by the smaller of the two ratios, so the whole scan page fits. On a 595 x 842 page, a
// scan of 1190 x 842 gets s = min(1, 0.5) = 0.5. It becomes 595 x 421 with its top at 210.5, and
// its unit bounds are (0, 0.25, 1, 0.5).
A4Page a4Page(const std::shared_ptr<pdf::SourceDocument>& source, qint64 pageIndex)
{
    if (pageIndex < 0 || pageIndex >= source->pageCount())
        throw PDFSupportError::pageUnavailable(pageIndex);
    const QSizeF size = source->pageSize(int(pageIndex));
    // Written as negated comparisons so that a NaN size is refused along with zero and negative
    // ones, before it is divided by.
    if (!(size.width() > 0) || !(size.height() > 0))
        throw PDFSupportError::imageUnavailable();
    const qreal s = std::min(a4PageSize.height() / size.height(), a4PageSize.width() / size.width());
    const QSizeF fitted = size * s;
    A4Page page;
    page.image = QRectF(QPointF((a4PageSize.width() - fitted.width()) / 2, (a4PageSize.height() - fitted.height()) / 2),
                        fitted);
    page.unitBounds = QRectF(page.image.left() / a4PageSize.width(), page.image.top() / a4PageSize.height(),
                             page.image.width() / a4PageSize.width(), page.image.height() / a4PageSize.height());
    page.composed = {a4PageSize, true, {{source, int(pageIndex), page.image}}};
    return page;
}

// False also when corrections are asked for but the page has none. composeA4 then skips the
// overlay, and a kept page may be reused for another ink.
bool drawsOn(const PDFExportPage& page, bool includeCorrections)
{
    return includeCorrections && !(page.marks.isEmpty() && page.scores.isEmpty() && page.paperAnnotations.isEmpty());
}

void drawA4Corrections(QPainter& painter, const PDFExportPage& page, const A4Page& placed, const QColor& ink)
{
    drawCorrections(page.marks, page.scores, page.paperAnnotations, placed.image, painter, ink, true, Qt::white);
}

} // namespace

// What a store remembers of the last export that completed. Entries and sources are replaced
// together, and both are touched only under the lock.
struct A4PageStore::Impl {
    struct Entry {
        // This copy shares the scan's buffer and so keeps it alive. That makes comparing addresses
        // sound: the address cannot be reused for other bytes while the entry exists.
        PDFExportPage page;
        bool includeCorrections = true;
        QRgb ink = 0;
        std::shared_ptr<const pdf::WrittenPage> part;
        QRectF unitBounds;

        // Decides whether the kept part can stand in for the requested page. A page without marks
        // kept in red also serves a request in blue, but a differing includeCorrections always
        // misses, even if there is nothing to draw.
        bool shows(const PDFExportPage& p, bool include, QRgb withInk) const
        {
            // A page without corrections looks the same in any ink.
            return identical(page.pdfData, p.pdfData) && page.pageIndex == p.pageIndex && includeCorrections == include &&
                   (ink == withInk || !drawsOn(p, include)) && page.marks == p.marks && page.scores == p.scores &&
                   page.paperAnnotations == p.paperAnnotations;
        }
    };
    std::mutex lock;
    QList<Entry> entries;
    QList<std::shared_ptr<pdf::SourceDocument>> sources;
};

A4PageStore::A4PageStore() : d(std::make_unique<Impl>()) {}
// Defined here because destroying the unique_ptr needs the complete Impl.
A4PageStore::~A4PageStore() = default;

ExportedPDFDocument renderA4(const QList<PDFExportPage>& pages, bool includeCorrections, const QColor& ink,
                             std::stop_token cancel)
{
    if (pages.isEmpty())
        throw PDFSupportError::exportUnavailable();
    requireFonts();
    ExportedPDFDocument result;
    // One overlay document for all pages: a font is embedded once for the whole export.
    OverlayWriter overlay;
    QList<pdf::ComposedPage> composed;
    composed.reserve(pages.size());
    QList<std::shared_ptr<pdf::SourceDocument>> opened;
    for (const PDFExportPage& page : pages) {
        throwIfCancelled(cancel);
        const A4Page placed = a4Page(sourceFor(page.pdfData, opened), page.pageIndex);
        result.imageBounds.append(placed.unitBounds);
        // A page is begun even when no corrections are drawn; skipping it would put later
        // corrections on the wrong scan pages.
        QPainter& painter = overlay.beginPage(a4PageSize);
        if (includeCorrections)
            drawA4Corrections(painter, page, placed, ink);
        composed.append(placed.composed);
    }
    result.data = composeUnder(overlay.finish(), composed);
    return result;
}

QByteArray exportA4(const QList<PDFExportPage>& pages, const QColor& ink, std::stop_token cancel)
{
    return renderA4(pages, true, ink, std::move(cancel)).data;
}

// Works on a snapshot of the store, so composing runs without the lock. Of two calls that overlap,
// the one that finishes last determines what is kept.
ComposedA4 composeA4(const QList<PDFExportPage>& pages, bool includeCorrections, const QColor& ink, A4PageStore& store,
                     std::stop_token cancel)
{
    if (pages.isEmpty())
        throw PDFSupportError::exportUnavailable();
    requireFonts();
    QList<A4PageStore::Impl::Entry> kept;
    QList<std::shared_ptr<pdf::SourceDocument>> sources;
    {
        std::lock_guard lock(store.d->lock);
        kept = store.d->entries;
        sources = store.d->sources;
    }
    // A multi-hash, since one scan page may be kept several times with different corrections. The
    // key only narrows the search, and shows() decides.
    QMultiHash<std::pair<const char*, qint64>, qsizetype> keptAt;
    for (qsizetype i = 0; i < kept.size(); ++i)
        keptAt.insert({kept[i].page.pdfData.constData(), kept[i].page.pageIndex}, i);

    const QRgb rgb = ink.rgba();
    ComposedA4 result;
    QList<A4PageStore::Impl::Entry> entries;
    entries.reserve(pages.size());
    // Collects, once each, the opened scans that this export's pages refer to. If the store held
    // scans A and B and the export uses only B, A is dropped.
    QList<std::shared_ptr<pdf::SourceDocument>> used;
    for (const PDFExportPage& page : pages) {
        throwIfCancelled(cancel);
        // Points into `kept`, which is not resized after this. Pages composed during this call are
        // not searched, so a new page listed twice is drawn twice and counted twice.
        const A4PageStore::Impl::Entry* same = nullptr;
        for (auto it = keptAt.constFind({page.pdfData.constData(), page.pageIndex}); it != keptAt.constEnd() &&
                                                                                      it.key() == std::pair{page.pdfData.constData(), page.pageIndex};
             ++it)
            if (kept[*it].shows(page, includeCorrections, rgb)) {
                same = &kept[*it];
                break;
            }
        A4PageStore::Impl::Entry entry;
        if (same) {
            entry = *same;
        } else {
            // Drawn on its own, with an overlay document of its own: the page comes out the same
            // whatever else the export holds, so it can be kept.
            const std::shared_ptr<pdf::SourceDocument> source = sourceFor(page.pdfData, sources, SameScan::byBuffer);
            const A4Page placed = a4Page(source, page.pageIndex);
            if (drawsOn(page, includeCorrections)) {
                OverlayWriter overlay;
                drawA4Corrections(overlay.beginPage(a4PageSize), page, placed, ink);
                entry.part = composeOrThrow(placed.composed, overlaySource(overlay.finish()), 0);
            } else {
                entry.part = composeOrThrow(placed.composed);
            }
            entry.page = page;
            entry.includeCorrections = includeCorrections;
            entry.ink = rgb;
            entry.unitBounds = placed.unitBounds;
            ++result.drawn;
        }
        // The scan's opened document stays with the store while its pages do.
        for (const auto& source : std::as_const(sources))
            if (identical(source->bytes(), page.pdfData) &&
                std::none_of(used.cbegin(), used.cend(), [&](const auto& u) { return u == source; }))
                used.append(source);
        result.pages.append(entry.part);
        result.imageBounds.append(entry.unitBounds);
        entries.append(std::move(entry));
    }
    // Reached only when every page succeeded, so an error or a cancel leaves the store as it was.
    // The lists are replaced, not merged: pages absent from this export are forgotten.
    std::lock_guard lock(store.d->lock);
    store.d->entries = std::move(entries);
    store.d->sources = std::move(used);
    return result;
}

// Leaves imageBounds empty, so exportLocation finds nothing for this result. Without scan data
// only the corrections are put on the sheet.
ExportedPDFDocument renderA3Overprint(const QList<PDFOverprintSide>& sides, const std::optional<QByteArray>& scanData,
                                      bool includeCorrections, const QColor& ink, std::stop_token cancel)
{
    if (sides.isEmpty())
        throw PDFSupportError::exportUnavailable();
    // All sides are checked before anything is drawn, as an infinite or NaN offset would spoil the
    // painter's transform.
    for (const PDFOverprintSide& side : sides)
        if (!std::isfinite(side.offsetMM.x()) || !std::isfinite(side.offsetMM.y()))
            throw PDFSupportError::exportUnavailable();
    std::shared_ptr<pdf::SourceDocument> scan;
    if (scanData)
        scan = openSource(*scanData);
    requireFonts();

    const QRectF sheet(QPointF(0, 0), a3SheetSize);
    const QRectF leftHalf(0, 0, a3SheetSize.width() / 2, a3SheetSize.height());
    const QRectF rightHalf(a3SheetSize.width() / 2, 0, a3SheetSize.width() / 2, a3SheetSize.height());
    OverlayWriter overlay;
    QList<pdf::ComposedPage> composed;
    composed.reserve(sides.size());

    for (const PDFOverprintSide& side : sides) {
        throwIfCancelled(cancel);
        QPainter& painter = overlay.beginPage(a3SheetSize);
        pdf::ComposedPage page{a3SheetSize, bool(scan), {}};
        if (scan) {
            for (const auto& [half, rect] : {std::pair{&side.left, leftHalf}, std::pair{&side.right, rightHalf}}) {
                // A half without a scan page index gets no scan, but its corrections are still
                // drawn below.
                if (!half->scanPageIndex)
                    continue;
                const qint64 index = *half->scanPageIndex;
                if (index < 0 || index >= scan->pageCount())
                    throw PDFSupportError::pageUnavailable(index);
                page.placements.append({scan, int(index), rect});
            }
        }
        if (includeCorrections) {
            // The clip is set before the shift, so it stays on the sheet while the drawing moves:
            // an offset of 10 mm moves corrections by about 28.35 points and cuts off what passes
            // the edge. The scans were placed without the offset and do not move.
            painter.save();
            painter.setClipRect(sheet);
            painter.translate(side.offsetMM.x() * pointsPerMillimetre, side.offsetMM.y() * pointsPerMillimetre);
            drawCorrections(side.left.marks, side.left.scores, side.left.paperAnnotations, leftHalf, painter, ink, false,
                            Qt::white);
            drawCorrections(side.right.marks, side.right.scores, side.right.paperAnnotations, rightHalf, painter, ink,
                            false, Qt::white);
            painter.restore();
        }
        composed.append(std::move(page));
    }
    ExportedPDFDocument result;
    result.data = composeUnder(overlay.finish(), composed);
    return result;
}

QByteArray exportA3Overprint(const QList<PDFOverprintSide>& sides, const QColor& ink, std::stop_token cancel)
{
    return renderA3Overprint(sides, std::nullopt, true, ink, std::move(cancel)).data;
}

// The half of a 420 x 297 mm sheet, in unit coordinates, moved by the offset. The right half with
// an offset of 21 mm starts at 0.5 + 0.05 = 0.55 and ends at 1.05; the result is not cut to the
// sheet.
QRectF a3OverprintImageBounds(bool right, QPointF offsetMM)
{
    return QRectF((right ? 0.5 : 0.0) + offsetMM.x() / 420.0, offsetMM.y() / 297.0, 0.5, 1);
}

QRectF a3PrintableBounds(const QPageLayout& printSettings)
{
    // Works on a copy, so the caller's settings keep their size and orientation. The layout's own
    // minimum margins are passed along with the new size because the default argument would reset
    // them to zero.
    QPageLayout layout = printSettings;
    layout.setOrientation(QPageLayout::Landscape);
    // Qt's page sizes are portrait; the orientation turns them.
    layout.setPageSize(QPageSize(a3PaperSize.transposed(), QPageSize::Point), layout.minimumMargins());
    const QRectF paper = layout.fullRect(QPageLayout::Point);
    const qreal w = paper.width(), h = paper.height();
    const QRectF printable = layout.paintRect(QPageLayout::Point).intersected(QRectF(0, 0, w, h));
    // A layout that yields no usable area counts as printable over the whole sheet, which also
    // avoids dividing by zero.
    if (!(w > 0) || !(h > 0) || printable.isEmpty())
        return QRectF(0, 0, 1, 1);
    return QRectF(printable.left() / w, printable.top() / h, printable.width() / w, printable.height() / h);
}

} // namespace PDFSupport
} // namespace zv
