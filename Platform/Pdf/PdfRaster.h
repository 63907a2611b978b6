#pragma once
// Rendering PDF pages to images with Poppler.
#include "Platform/Pdf/PdfError.h"

#include <QByteArray>
#include <QImage>
#include <QSizeF>
#include <memory>

namespace zv::pdf {

// One PDF opened for rendering. It reads from the shared bytes through a device (no copy) and keeps
// them alive. Use one per thread.
class RasterDocument {
public:
    // Throws PdfError: unreadable, or locked when the document needs a password.
    explicit RasterDocument(QByteArray bytes);
    ~RasterDocument();
    RasterDocument(const RasterDocument&) = delete;
    RasterDocument& operator=(const RasterDocument&) = delete;

    int pageCount() const;
    // The page's crop box in points, as displayed (after its rotation). Throws pageUnavailable.
    QSizeF pageSize(int index) const;
    // The page's crop box rendered so that its longer side is `maxDimension` pixels (small pages
    // are scaled up too). Throws pageUnavailable, or imageUnavailable for a page without area, a
    // size that is not positive, or a failed render.
    QImage render(int index, int maxDimension) const;
    // The page rendered at the given resolution in pixels per inch.
    QImage renderAtResolution(int index, double dpi) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace zv::pdf
