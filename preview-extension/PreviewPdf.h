#pragma once
// The preview program's own PDF layer over qpdf: opening untrusted PDF bytes and reading what a
// preview needs of their pages (lock state, page count, crop box, rotation), and composing a new
// PDF whose pages draw pages of open documents as vector content (form XObjects), or a JPEG.
// Every qpdf failure becomes a PdfError; qpdf's headers stay in the source file.
#include <QByteArray>
#include <QRectF>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>

namespace zv::quicklook {

class PdfError : public std::runtime_error {
public:
    enum class Kind {
        unreadable, // no PDF document opens from the bytes
        locked,     // the document needs a password to open
        noPage,     // a page is not a page dictionary
        refused,    // the output grew past its limit
    };
    PdfError(Kind kind, const std::string& what) : std::runtime_error(what), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

class PdfComposer;

// A PDF opened from bytes. Its bytes are kept for as long as the document lives.
class PdfDocument {
public:
    // Throws PdfError (unreadable or locked).
    explicit PdfDocument(const QByteArray& bytes);
    ~PdfDocument();
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    qint64 pageCount() const;
    qint64 byteSize() const;
    // The page at the index is a page dictionary (qpdf keeps what a damaged page tree lists).
    bool hasPage(qint64 index) const;
    // The crop box (the media box when there is none; inherited) cut to the media box, in the
    // page's user space; nothing when neither is a rectangle. The values are as stored: they may
    // be infinite or empty.
    std::optional<QRectF> cropBox(qint64 index) const;
    // The page's /Rotate (inherited) in degrees: 0, 90, 180 or 270; any other value counts as 0.
    int rotation(qint64 index) const;

private:
    friend class PdfComposer;
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Builds a new PDF page by page and writes it into a buffer of bounded size.
class PdfComposer {
public:
    PdfComposer();
    ~PdfComposer();
    PdfComposer(const PdfComposer&) = delete;
    PdfComposer& operator=(const PdfComposer&) = delete;

    // Starts a page with this media box at the origin, filled with opaque white.
    void beginPage(double width, double height);
    // Draws the page's crop box into `target` of the current page: turned by the page's own
    // rotation, scaled uniformly to fit, centred, clipped to `target`. The document must outlive
    // the composer. Throws PdfError (noPage).
    void drawPage(const PdfDocument& document, qint64 index, const QRectF& target);
    // Draws JPEG bytes (1 or 3 colour components, kept as they are; others decoded) over the
    // whole current page. Throws PdfError (unreadable) when the JPEG cannot be used.
    void drawJpeg(const QByteArray& jpeg);
    void endPage();
    qint64 pageCount() const;

    // The bytes of the document. Throws PdfError (refused) when they would pass `maximumBytes`:
    // the sink refuses the write that passes it, so no more than that is ever held. Room for
    // `expectedBytes` (at most the maximum) is taken up front.
    QByteArray write(qint64 maximumBytes, qint64 expectedBytes = 0);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace zv::quicklook
