/*
 * Opens a PDF once in the constructor and renders its pages on request. Impl holds the bytes, a
 * device reading them and the Poppler document reading that device, each depending on the one
 * before. The public methods fetch their page through Impl::page(), which checks the index, and
 * failures surface as PdfError.
 */
#include "Platform/Pdf/PdfRaster.h"

#include "Platform/Pdf/QpdfSupport_p.h"

#include <poppler-qt6.h>

#include <QBuffer>

#include <cmath>
#include <mutex>

namespace zv::pdf {

namespace {
// Poppler reports damaged input on stderr; the callers get a PdfError instead.
void quietPoppler()
{
    // The handler is global to the process, so it is set once, even when several threads open
    // documents.
    static std::once_flag once;
    std::call_once(once, [] { Poppler::setDebugErrorFunction([](const QString&, const QVariant&) {}, QVariant()); });
}
} // namespace

struct RasterDocument::Impl {
    QByteArray bytes;
    QBuffer device;
    std::unique_ptr<Poppler::Document> document;

    std::unique_ptr<Poppler::Page> page(int index) const
    {
        std::unique_ptr<Poppler::Page> p;
        if (index >= 0 && index < document->numPages())
            p = document->page(index);
        if (!p)
            throw PdfError(PdfError::Kind::pageUnavailable, index, "page outside the document");
        return p;
    }
};

RasterDocument::RasterDocument(QByteArray bytes) : d(std::make_unique<Impl>())
{
    // Has to come before loading, which may already report errors.
    quietPoppler();
    d->bytes = std::move(bytes);
    // Poppler reads through the device; loadFromData would copy the bytes.
    d->device.setData(d->bytes);
    if (d->bytes.isEmpty() || !d->device.open(QIODevice::ReadOnly))
        throw PdfError(PdfError::Kind::unreadable, -1, "no bytes");
    if (!popplerMayLoad(d->bytes))
        throw PdfError(PdfError::Kind::unreadable, -1, "a structure the layer does not read");
    d->document = Poppler::Document::load(&d->device);
    if (!d->document)
        throw PdfError(PdfError::Kind::unreadable, -1, "the PDF does not open");
    // Checked before any page is requested, so a constructed object always has an unlocked
    // document.
    if (d->document->isLocked())
        throw PdfError(PdfError::Kind::locked, -1, "the PDF needs a password");
    d->document->setRenderHint(Poppler::Document::Antialiasing);
    d->document->setRenderHint(Poppler::Document::TextAntialiasing);
}

RasterDocument::~RasterDocument()
{
    // The document goes first, while the device it reads from still exists.
    d->document.reset();
}

int RasterDocument::pageCount() const { return d->document->numPages(); }

QSizeF RasterDocument::pageSize(int index) const { return d->page(index)->pageSizeF(); }

QImage RasterDocument::render(int index, int maxDimension) const
{
    const auto page = d->page(index);
    const QSizeF size = page->pageSizeF();
    if (!(size.width() > 0) || !(size.height() > 0) || maxDimension <= 0)
        throw PdfError(PdfError::Kind::imageUnavailable, index, "the page has no area");
    // A page of 595 x 842 points at 1000 gives a scale of about 1.188 and a target of 707 x 1000.
    // The lower bound of 1 matters for thin pages: 10000 x 1 at 1000 would round to a height of 0.
    const double scale = maxDimension / std::max(size.width(), size.height());
    const QSize target(std::max(1, int(std::lround(size.width() * scale))),
                       std::max(1, int(std::lround(size.height() * scale))));
    // A point is 1/72 inch, so 72 * scale pixels per inch draws each point `scale` pixels wide.
    QImage image = page->renderToImage(72.0 * scale, 72.0 * scale, 0, 0, target.width(), target.height());
    if (image.isNull())
        throw PdfError(PdfError::Kind::imageUnavailable, index, "the page could not be rendered");
    // Callers get exactly the target size, even if the renderer returned another.
    if (image.size() != target)
        image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

QImage RasterDocument::renderAtResolution(int index, double dpi) const
{
    const auto page = d->page(index);
    const QSizeF size = page->pageSizeF();
    // Written as negated comparisons so that NaN is refused along with zero and negative values.
    if (!(size.width() > 0) || !(size.height() > 0) || !(dpi > 0))
        throw PdfError(PdfError::Kind::imageUnavailable, index, "the page has no area");
    // Without a target rectangle the whole page is drawn, and its size follows from the
    // resolution: 612 points at 144 give about 1224 pixels.
    QImage image = page->renderToImage(dpi, dpi);
    if (image.isNull())
        throw PdfError(PdfError::Kind::imageUnavailable, index, "the page could not be rendered");
    return image;
}

} // namespace zv::pdf
