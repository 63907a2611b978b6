/*
 * Turns a project file's stored JPEG into a thumbnail. `provideThumbnail` only works out the size
 * and hands the bytes on still encoded; decoding happens when `thumbnailImage` makes an image of
 * that size and has `draw` fill it.
 */
#include "thumbnail-extension/ThumbnailProvider.h"

#include "shared/DocumentPreviewData.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <cmath>

namespace zv::quicklook {

ThumbnailReply ThumbnailProvider::provideThumbnail(const QString& path, QSizeF maximumSize) const
{
    DocumentPreviewData::JPEGPreview preview = DocumentPreviewData::read(path);
    const double w = preview.size.width(), h = preview.size.height();
    // Not capped at 1: a small image is enlarged to the requested size.
    const double scale = std::min(maximumSize.height() / h, maximumSize.width() / w);
    // The smaller factor wins: 600 x 800 within 256 x 256 is scaled by 0.32 to 192 x 256.
    return ThumbnailReply{QSizeF(w * scale, h * scale), std::move(preview.bytes)};
}

bool ThumbnailReply::draw(QImage& context) const
{
    QByteArray bytes = jpeg;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    reader.setAutoDetectImageFormat(false);
    // The decoder scales as it decodes (libjpeg's DCT scaling, then Qt's smooth scaling).
    reader.setScaledSize(context.size());
    QImage image = reader.read();
    if (image.isNull())
        return false;
    if (image.size() != context.size())
        image = image.scaled(context.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Assigned only after decoding succeeded, and in the format the caller chose.
    context = image.convertToFormat(context.format());
    return !context.isNull();
}

QImage thumbnailImage(const ThumbnailReply& reply)
{
    // A 1000 x 1 preview within 256 x 256 comes to a height of 0.256, which rounds to 0 and would
    // make a null image.
    const QSize pixels(std::max(1, int(std::lround(reply.contextSize.width()))),
                       std::max(1, int(std::lround(reply.contextSize.height()))));
    QImage image(pixels, QImage::Format_RGB32);
    if (image.isNull() || !reply.draw(image))
        return {};
    return image;
}

} // namespace zv::quicklook
