#pragma once
// Vector composition of PDF pages: pages of source PDFs placed as form XObjects beneath the pages
// of an overlay PDF, and plain page copies. Image streams of the sources are carried over byte for
// byte; nothing is rasterised or re-encoded. Composed pages are made one by one (composePage) and
// written by PdfParts; their big streams stay slices of the sources' bytes.
#include "Platform/Pdf/PdfError.h"
#include "Platform/Pdf/PdfParts.h"

#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <memory>

namespace zv::pdf {

// One opened source PDF. It reads straight from the shared bytes (no copy) and keeps them alive.
// Pages composed from it share its objects; it may be used from several threads.
class SourceDocument {
public:
    // Throws PdfError: unreadable, or locked when the document needs a password.
    explicit SourceDocument(QByteArray bytes);
    ~SourceDocument();
    SourceDocument(const SourceDocument&) = delete;
    SourceDocument& operator=(const SourceDocument&) = delete;

    const QByteArray& bytes() const;
    int pageCount() const;
    // The page's visible size in points as displayed: its crop box (within the media box) turned
    // by the page's rotation. Empty for a page without area. Throws PdfError::pageUnavailable.
    QSizeF pageSize(int index) const;

    // The qpdf side, for the composer only.
    struct Impl;
    Impl& impl() const { return *d; }

private:
    std::unique_ptr<Impl> d;
};

// A source page drawn into a rectangle of an output page (points, origin at the top-left corner).
// The page's visible area fills the rectangle exactly and is clipped to it.
struct PagePlacement {
    std::shared_ptr<SourceDocument> source;
    int pageIndex = 0;
    QRectF target;
};

struct ComposedPage {
    QSizeF size;                     // the media box, in points
    bool whiteBackground = false;    // fill the page white before anything else
    QList<PagePlacement> placements; // drawn in order, beneath the overlay page's own content
};

// One page of a composed document: `page` with page `overlayPage` of `overlay` drawn over its
// placements (no overlay when null), its media box `page.size`. Throws PdfError.
std::shared_ptr<const WrittenPage> composePage(const ComposedPage& page, const std::shared_ptr<SourceDocument>& overlay = {},
                                            int overlayPage = 0);

// Page i of the result is page i of `overlay` with `pages[i]` drawn beneath it and its media box
// set to `pages[i].size`. Throws PdfError.
QByteArray compose(const QByteArray& overlay, const QList<ComposedPage>& pages);

struct PageSelection {
    std::shared_ptr<SourceDocument> source;
    QList<int> pages;
};

// A new PDF holding copies of the selected pages, in order. Throws PdfError.
QByteArray copyPages(const QList<PageSelection>& selections, qsizetype sizeHint = 0);

} // namespace zv::pdf
