#pragma once
// The thumbnail of a project file: the first-sheet JPEG of its preview trailer, scaled to fit the
// requested size (enlarged too). Only the tail of the file is read; nothing is rebuilt.
#include <QByteArray>
#include <QImage>
#include <QSizeF>
#include <QString>

namespace zv::quicklook {

struct ThumbnailReply {
    QSizeF contextSize; // the JPEG's pixel size scaled to fit the maximum size
    QByteArray jpeg;

    // Draws the JPEG over the whole of `context` with high-quality scaling; false (nothing drawn)
    // when the JPEG does not decode.
    bool draw(QImage& context) const;
};

class ThumbnailProvider {
public:
    // Throws DocumentPreviewData::ReadError when the file has no readable JPEG.
    ThumbnailReply provideThumbnail(const QString& path, QSizeF maximumSize) const;
};

// The reply drawn on an image of its context size in whole pixels (each side at least 1); a null
// image when it does not draw.
QImage thumbnailImage(const ThumbnailReply& reply);

} // namespace zv::quicklook
