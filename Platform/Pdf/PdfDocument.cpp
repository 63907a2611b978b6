// qpdf 11: use std::shared_ptr throughout, without the PointerHolder compatibility layer.
#define POINTERHOLDER_TRANSITION 4
#include "Platform/Pdf/PdfDocument.h"

#include "Platform/Pdf/PdfScanImage_p.h"
#include "Platform/Pdf/QpdfSupport_p.h"

#include <poppler-qt6.h>
#include <qpdf/QPDF.hh>

#include <QBuffer>

#include <cmath>
#include <mutex>

namespace zv::pdf {

struct DocumentImpl {
    QByteArray data; // the bytes Poppler reads, shared with the caller's buffer
    // Poppler reads through this device: loading from a QByteArray would call data() on the shared
    // buffer and deep-copy the whole scan on every open.
    QBuffer device;
    std::unique_ptr<Poppler::Document> document;
    // The same bytes in qpdf, for finding pages that are one scanned image; absent when qpdf does
    // not open them or counts their pages otherwise than Poppler.
    std::unique_ptr<QPDF> structure;
    std::mutex lock;
};

struct PageImpl {
    std::shared_ptr<DocumentImpl> doc;
    std::unique_ptr<Poppler::Page> page;
    // Looked up on the first render: the page's scan image, or none.
    bool scanLookedUp = false;
    std::shared_ptr<const ScanImage> scan;
    ~PageImpl()
    {
        std::lock_guard guard(doc->lock);
        page.reset();
    }
};

namespace {

void discardPopplerMessage(const QString&, const QVariant&) {}

// Silences Poppler's diagnostics on damaged files and keeps its global state alive for the whole
// process, so opening and closing documents on several threads never tears it down.
void preparePoppler()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Poppler::setDebugErrorFunction(discardPopplerMessage, QVariant());
        static const QByteArray minimal =
            "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
            "2 0 obj<</Type/Pages/Kids[]/Count 0>>endobj\n"
            "trailer<</Root 1 0 R>>\n%%EOF\n";
        // Never deleted: Poppler's global state lives while any document does. Held by a static,
        // so that it counts as reachable, not leaked.
        static const Poppler::Document* const kept = Poppler::Document::loadFromData(minimal).release();
        (void)kept;
    });
}

} // namespace

QString TextLine::text() const
{
    QString out;
    for (qsizetype i = 0; i < words.size(); ++i) {
        out += words[i].text;
        if (i + 1 < words.size() && words[i].hasSpaceAfter)
            out += u' ';
    }
    return out;
}

QSizeF Page::size() const
{
    std::lock_guard guard(page_->doc->lock);
    return page_->page->pageSizeF();
}

int Page::rotation() const
{
    std::lock_guard guard(page_->doc->lock);
    switch (page_->page->orientation()) {
    case Poppler::Page::Portrait: return 0;
    case Poppler::Page::Landscape: return 90;
    case Poppler::Page::UpsideDown: return 180;
    case Poppler::Page::Seascape: return 270;
    }
    return 0;
}

QImage Page::render(QSize pixels) const
{
    return render(pixels, QRect(QPoint(0, 0), pixels));
}

namespace {

// The page's scan image, looked up once; the caller holds the document's lock.
std::shared_ptr<const ScanImage> scanOf(PageImpl& page, int index)
{
    if (!page.scanLookedUp) {
        page.scanLookedUp = true;
        if (page.doc->structure) {
            std::optional<ScanImage> scan = scanImage(*page.doc->structure, index);
            // Poppler and qpdf must see the same page.
            const QSizeF points = page.page->pageSizeF();
            if (scan && page.page->orientation() == Poppler::Page::Portrait &&
                std::abs(points.width() - scan->points.width()) < 0.05 &&
                std::abs(points.height() - scan->points.height()) < 0.05)
                page.scan = std::make_shared<const ScanImage>(std::move(*scan));
        }
    }
    return page.scan;
}

void setResolution(QImage& image, QSize pixels, QSizeF points)
{
    image.setDotsPerMeterX(qRound(72.0 * pixels.width() / points.width() / 0.0254));
    image.setDotsPerMeterY(qRound(72.0 * pixels.height() / points.height() / 0.0254));
}

} // namespace

bool Page::isScanImage() const
{
    std::lock_guard guard(page_->doc->lock);
    return bool(scanOf(*page_, index_));
}

QImage Page::renderGrey(QSize pixels) const
{
    if (pixels.width() <= 0 || pixels.height() <= 0)
        return {};
    std::shared_ptr<const ScanImage> scan;
    QSizeF points;
    {
        std::lock_guard guard(page_->doc->lock);
        points = page_->page->pageSizeF();
        scan = scanOf(*page_, index_);
    }
    if (!(points.width() > 0) || !(points.height() > 0))
        return {};
    if (scan) {
        QImage image = drawScanImage(*scan, pixels, QRect(QPoint(0, 0), pixels), true);
        if (!image.isNull()) {
            setResolution(image, pixels, points);
            return image;
        }
    }
    QImage colour = render(pixels);
    if (colour.isNull())
        return {};
    QImage grey = colour.convertToFormat(QImage::Format_Grayscale8);
    grey.setDotsPerMeterX(colour.dotsPerMeterX());
    grey.setDotsPerMeterY(colour.dotsPerMeterY());
    return grey;
}

QImage Page::render(QSize pixels, QRect part) const
{
    if (pixels.width() <= 0 || pixels.height() <= 0 || part.isEmpty() || !QRect(QPoint(0, 0), pixels).contains(part))
        return {};
    std::shared_ptr<const ScanImage> scan;
    {
        std::lock_guard guard(page_->doc->lock);
        scan = scanOf(*page_, index_);
    }
    if (scan) {
        QImage image = drawScanImage(*scan, pixels, part, false);
        if (!image.isNull()) {
            std::lock_guard guard(page_->doc->lock);
            setResolution(image, pixels, page_->page->pageSizeF());
            return image;
        }
    }
    return renderedByPoppler(pixels, part);
}

QImage Page::renderedByPoppler(QSize pixels, QRect part) const
{
    if (pixels.width() <= 0 || pixels.height() <= 0 || part.isEmpty() || !QRect(QPoint(0, 0), pixels).contains(part))
        return {};
    std::lock_guard guard(page_->doc->lock);
    const QSizeF points = page_->page->pageSizeF();
    if (!(points.width() > 0) || !(points.height() > 0))
        return {};
    const double xres = 72.0 * pixels.width() / points.width();
    const double yres = 72.0 * pixels.height() / points.height();
    QImage image = page_->page->renderToImage(xres, yres, part.x(), part.y(), part.width(), part.height());
    if (image.isNull() || image.size() != part.size())
        return {};
    image.setDotsPerMeterX(qRound(xres / 0.0254));
    image.setDotsPerMeterY(qRound(yres / 0.0254));
    return image;
}

QList<TextLine> Page::textLines() const
{
    QList<TextLine> lines;
    std::lock_guard guard(page_->doc->lock);
    const QSizeF points = page_->page->pageSizeF();
    if (!(points.width() > 0) || !(points.height() > 0))
        return lines;
    const auto unit = [&](const QRectF& r) {
        return QRectF(r.x() / points.width(), r.y() / points.height(), r.width() / points.width(),
                      r.height() / points.height());
    };
    const std::vector<std::unique_ptr<Poppler::TextBox>> boxes = page_->page->textList();
    const Poppler::TextBox* previous = nullptr;
    for (const auto& box : boxes) {
        // Poppler links each word to the next word of its line; a word that is not the
        // continuation of the previous one starts a new line.
        if (!previous || previous->nextWord() != box.get())
            lines.append(TextLine{});
        TextWord word;
        word.text = box->text();
        word.bounds = unit(box->boundingBox());
        word.hasSpaceAfter = box->hasSpaceAfter();
        word.characterBounds.reserve(word.text.size());
        for (qsizetype i = 0; i < word.text.size(); ++i)
            word.characterBounds.append(unit(box->charBoundingBox(int(i))));
        TextLine& line = lines.last();
        line.bounds = line.words.isEmpty() ? word.bounds : line.bounds.united(word.bounds);
        line.words.append(std::move(word));
        previous = box.get();
    }
    return lines;
}

Document Document::open(const QByteArray& data)
{
    Document result;
    if (data.isEmpty())
        return result;
    auto impl = std::make_shared<DocumentImpl>();
    impl->data = data;
    // qpdf reads straight from the shared bytes and vets them before Poppler is handed them.
    bool mayLoad = true;
    impl->structure = openVetted(impl->data, mayLoad);
    if (!mayLoad)
        return result;
    preparePoppler();
    impl->device.setBuffer(&impl->data);
    if (!impl->device.open(QIODevice::ReadOnly))
        return result;
    impl->document = Poppler::Document::load(&impl->device);
    if (!impl->document)
        return result;
    impl->document->setRenderHint(Poppler::Document::Antialiasing);
    impl->document->setRenderHint(Poppler::Document::TextAntialiasing);
    if (impl->structure) {
        try {
            if (impl->document->isLocked() ||
                impl->structure->getAllPages().size() != size_t(std::max(0, impl->document->numPages())))
                impl->structure.reset();
        } catch (const std::exception&) {
            impl->structure.reset();
        }
    }
    result.doc_ = std::move(impl);
    return result;
}

bool Document::isLocked() const
{
    if (!doc_)
        return false;
    std::lock_guard guard(doc_->lock);
    return doc_->document->isLocked();
}

int Document::pageCount() const
{
    if (!doc_)
        return 0;
    std::lock_guard guard(doc_->lock);
    // Poppler has no page tree for a locked document (and crashes when asked for it).
    if (doc_->document->isLocked())
        return 0;
    return doc_->document->numPages();
}

std::optional<Page> Document::page(int index) const
{
    if (!doc_ || index < 0)
        return std::nullopt;
    std::lock_guard guard(doc_->lock);
    if (doc_->document->isLocked() || index >= doc_->document->numPages())
        return std::nullopt;
    std::unique_ptr<Poppler::Page> page = doc_->document->page(index);
    if (!page)
        return std::nullopt;
    auto impl = std::make_shared<PageImpl>();
    impl->doc = doc_;
    impl->page = std::move(page);
    return Page(std::move(impl), index);
}

} // namespace zv::pdf
