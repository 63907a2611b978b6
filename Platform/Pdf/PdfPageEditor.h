#pragma once
// Page-level rewriting of scan PDFs: cutting A3 spreads into A4 halves, blanking removed pages and
// turning pages upright.
// Everything stays vector: a half is the spread drawn through a form XObject under a clip.
#include "Platform/Pdf/PdfError.h"

#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QSet>
#include <memory>
#include <optional>

namespace zv::pdf {

// The visible box of a page: its crop box (clipped to the media box) in points, unrotated, and
// the page's rotation in degrees (0, 90, 180 or 270).
struct PageFrame {
    QRectF cropBox;
    int rotation = 0;
    // Width and height as the page is shown, rotation applied.
    double shownWidth() const { return rotation % 180 == 0 ? cropBox.width() : cropBox.height(); }
    double shownHeight() const { return rotation % 180 == 0 ? cropBox.height() : cropBox.width(); }
};

// One page of a rewritten PDF: a whole source page, or the left (0) or right (1) half of a spread.
struct PagePart {
    qint64 sourceIndex = 0;
    std::optional<int> half;
};

// The A4 page size of every drawn page, in points.
inline constexpr double a4Width = 595.28;
inline constexpr double a4Height = 841.89;

// An opened PDF whose pages can be inspected and rewritten. Not thread-safe; one per job.
class PdfPageEditor {
public:
    // Opens the bytes (kept shared, not copied). Empty when they do not open as a PDF or need a
    // password.
    static std::unique_ptr<PdfPageEditor> open(const QByteArray& data);
    ~PdfPageEditor();

    qint64 pageCount() const;
    // The page's visible box; empty when the index is out of range or the page has no usable box.
    std::optional<PageFrame> frame(qint64 index) const;

    // A new PDF of the given pages in order: whole pages copied unchanged, halves drawn on A4
    // pages from one shared form XObject per spread. Throws PdfError: pageUnavailable with the
    // source index, or writeFailed (also for a page tree that lists pages more often than the file
    // holds objects).
    QByteArray writeParts(const QList<PagePart>& parts) const;

    // A clean copy with every page upright: each page becomes a page of its visible box's shown
    // size (rotation applied) with its media box at the origin and no rotation, the page drawn
    // into it through a form XObject. Nothing but the pages' drawings is carried over (no document
    // information, outlines, annotations or forms). Throws PdfError: pageUnavailable with the page
    // index, or writeFailed.
    QByteArray writeUpright() const;

    // A copy with the pages at `blanked` replaced by empty A4 pages, keeping the document
    // information. Resources no kept page uses are not written, so nothing of a blanked page
    // survives in the bytes. Throws PdfError: pageUnavailable with the page index, or
    // writeFailed (also when the work would outgrow the file: pages listed more often than the
    // file holds objects, or kept pages sharing more content than the file holds).
    QByteArray writeBlanking(const QSet<qint64>& blanked) const;

private:
    struct Impl;
    explicit PdfPageEditor(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d;
};

} // namespace zv::pdf
