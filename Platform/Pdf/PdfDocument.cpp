#include "Platform/Pdf/PdfDocument.h"

#include "Platform/Pdf/QpdfSupport_p.h"

#include <poppler-qt6.h>

#include <QBuffer>

#include <mutex>

namespace zv::pdf {

struct DocumentImpl {
    QByteArray data; // the bytes Poppler reads, shared with the caller's buffer
    // Poppler reads through this device: loading from a QByteArray would call data() on the shared
    // buffer and deep-copy the whole scan on every open.
    QBuffer device;
    std::unique_ptr<Poppler::Document> document;
    std::mutex lock;
};

struct PageImpl {
    std::shared_ptr<DocumentImpl> doc;
    std::unique_ptr<Poppler::Page> page;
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
        // Never deleted: Poppler's global state lives while any document does.
        (void)Poppler::Document::loadFromData(minimal).release();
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

QImage Page::render(QSize pixels, QRect part) const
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
    if (data.isEmpty() || !popplerMayLoad(data))
        return result;
    preparePoppler();
    auto impl = std::make_shared<DocumentImpl>();
    impl->data = data;
    impl->device.setBuffer(&impl->data);
    if (!impl->device.open(QIODevice::ReadOnly))
        return result;
    impl->document = Poppler::Document::load(&impl->device);
    if (!impl->document)
        return result;
    impl->document->setRenderHint(Poppler::Document::Antialiasing);
    impl->document->setRenderHint(Poppler::Document::TextAntialiasing);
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
