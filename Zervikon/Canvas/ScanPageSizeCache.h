#pragma once
// Per imported scan, the page sizes measured once from its PDF (so pages are laid out before any
// image exists), the recently rendered page images, and the one preview renderer. UI thread only.
#include "Zervikon/Canvas/ScanPreviewRenderer.h"
#include "Zervikon/Model/PageRef.h"

#include <QByteArray>
#include <QCache>
#include <QHash>
#include <QImage>
#include <QList>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QUuid>

namespace zv {

class ScanPageSizeCache {
public:
    // 160 MiB of image bytes; no count limit.
    static constexpr qsizetype recentImagesCostLimit = 0xA000000;

    struct Scan {
        QByteArray source;            // the bytes the sizes were measured from
        QHash<qint64, QSizeF> sizes;  // crop box in points, rotation not applied; zero when unreadable
        QUuid generation;             // new for each record, so a changed scan gets new image keys
    };

    ScanPageSizeCache();
    ScanPageSizeCache(const ScanPageSizeCache&) = delete;
    ScanPageSizeCache& operator=(const ScanPageSizeCache&) = delete;

    // The size of every page whose scan has bytes in `sources`; pages of other scans are left out.
    // Each scan's PDF is opened at most once per call, and only for pages not measured before.
    QHash<PageRef, QSizeF> sizes(const QList<PageRef>& pages, const QHash<QUuid, QByteArray>& sources);
    // Keeps only the records of these scans; their cached images become unreachable.
    void retainScans(const QSet<QUuid>& scanIDs);
    // "<SCAN-UUID>/<GENERATION>/<index>/<true|false>", the generation empty without a record.
    QString imageKey(const PageRef& page, bool inverted) const;

    const QHash<QUuid, Scan>& scans() const { return scans_; }
    ScanPreviewRenderer& renderer() { return renderer_; }
    QCache<QString, QImage>& recentImages() { return recentImages_; }
    // Stores `image` in `recentImages` at its cost.
    void storeImage(const QString& key, const QImage& image);
    static qsizetype imageCost(const QImage& image) { return image.bytesPerLine() * qsizetype(image.height()); }

    // PDFs opened to measure sizes so far.
    int measureOpens() const { return measureOpens_; }

private:
    QHash<QUuid, Scan> scans_;
    ScanPreviewRenderer renderer_;
    QCache<QString, QImage> recentImages_{recentImagesCostLimit};
    int measureOpens_ = 0;
};

} // namespace zv
