#pragma once
// The structure of PDFs with qpdf: page boxes and rotation as the file states them, and new
// documents made of copied and blank pages. Every failure of qpdf, including its exceptions on
// damaged files, is reported as a PdfError; nothing else escapes.
//
// A Structure is not safe for concurrent use; use each one (and the documents it copies pages
// from) on one thread at a time.
#include "Platform/Pdf/PdfError.h"

#include <QByteArray>
#include <QRectF>
#include <QSizeF>

#include <memory>

namespace zv::pdf {

// Boxes in PDF points, in the page's default user space (origin bottom-left, y up), normalised
// so that width and height are not negative.
struct PageGeometry {
    QRectF mediaBox;
    QRectF cropBox;   // the stated crop box, the media box when there is none
    int rotation = 0; // clockwise: 0, 90, 180 or 270
    // The crop box's size as displayed: width and height exchanged for 90° and 270°.
    QSizeF displaySize() const;
};

class Structure {
public:
    // A new document without pages.
    Structure();
    // Throws PdfError: unreadable, or locked when a user password is needed.
    static Structure open(const QByteArray& data);

    Structure(Structure&&) noexcept;
    Structure& operator=(Structure&&) noexcept;
    ~Structure();

    int pageCount() const;
    // Throws PdfError::pageUnavailable.
    PageGeometry geometry(int index) const;

    // Appends a copy of page `index` of `source` (which may be this document). The copy keeps its
    // content, resources, boxes and rotation. Throws PdfError::pageUnavailable with `index`.
    void appendCopy(const Structure& source, int index);
    // Appends an empty page with the given media box (points).
    void appendBlank(const QRectF& mediaBox);
    // Removes page `index`; the others move up. Throws PdfError::pageUnavailable.
    void remove(int index);
    // Gives this document the document information (title, author, …) of `source`.
    void copyDocumentInfo(const Structure& source);

    // The document as PDF bytes; the same structure gives the same bytes. Throws
    // PdfError::writeFailed.
    QByteArray save() const;

private:
    struct Impl;
    explicit Structure(std::shared_ptr<Impl> impl);
    std::shared_ptr<Impl> d;
};

} // namespace zv::pdf
