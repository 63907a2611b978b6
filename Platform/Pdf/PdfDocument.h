#pragma once
// Reading PDFs with Poppler: open, lock state, pages, their displayed size and rotation,
// rendering and the text layer. Nothing here throws; failures give invalid documents, absent
// pages, null images or empty text.
//
// A Document and its Pages may be used from any thread: calls on one document are serialised by
// its own lock. Work that should run in parallel opens one Document per thread from the same
// (implicitly shared) bytes.
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <memory>
#include <optional>

namespace zv::pdf {

struct DocumentImpl;
struct PageImpl;

// Boxes in unit coordinates of the displayed page: origin at the top-left corner of the crop box
// after the page's rotation, x to the right, y downwards, 1 = the full width or height.
struct TextWord {
    QString text;
    QRectF bounds;
    QList<QRectF> characterBounds; // one per UTF-16 unit of `text`
    bool hasSpaceAfter = false;
};

struct TextLine {
    QList<TextWord> words;
    QRectF bounds; // union of the words' bounds
    QString text() const; // the words, separated where the layout has a space
};

class Page {
public:
    int index() const { return index_; }
    // The crop box in points as displayed: width and height exchanged for 90° and 270°.
    QSizeF size() const;
    // The page's rotation, clockwise: 0, 90, 180 or 270.
    int rotation() const;
    // The displayed crop box rendered to exactly `pixels` (opaque, Format_RGB32, white paper), its
    // resolution recorded in the image's dots per metre. Null when the page cannot be drawn.
    QImage render(QSize pixels) const;
    // The rectangle `part` of the page rendered at `pixels`: the same pixels as cropping the whole
    // render, without rendering the rest. Null when `part` is not inside the page's pixels.
    QImage render(QSize pixels, QRect part) const;
    // Whether the page shows one scanned image and nothing else, which render() and renderGrey()
    // draw from the image itself rather than through Poppler.
    bool isScanImage() const;
    // The page rendered to exactly `pixels` in grey (Format_Grayscale8, white paper), for reading.
    QImage renderGrey(QSize pixels) const;
    // render(pixels, part) always through Poppler, also for a page that is one scanned image,
    // which render() draws from the image itself.
    QImage renderedByPoppler(QSize pixels, QRect part) const;
    // The page's text layer, line by line in reading order.
    QList<TextLine> textLines() const;

private:
    friend class Document;
    Page(std::shared_ptr<PageImpl> page, int index) : page_(std::move(page)), index_(index) {}
    std::shared_ptr<PageImpl> page_;
    int index_ = 0;
};

class Document {
public:
    Document() = default;
    // Invalid when the bytes do not open as a PDF.
    static Document open(const QByteArray& data);

    bool isValid() const { return bool(doc_); }
    // True when the document needs a password to be read.
    bool isLocked() const;
    // 0 for invalid and locked documents.
    int pageCount() const;
    // Absent when the index is out of range, the document is invalid or locked, or the page does
    // not load.
    std::optional<Page> page(int index) const;

private:
    std::shared_ptr<DocumentImpl> doc_;
};

} // namespace zv::pdf
