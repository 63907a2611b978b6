#pragma once
// Per imported scan, the page sizes measured once from its PDF (so pages are laid out before any
// image exists), the recently rendered page images, and the one preview renderer. UI thread only;
// the PDFs are opened and measured on the renderer's worker.
#include "Zervikon/Canvas/ScanPreviewRenderer.h"
#include "Zervikon/Model/PageRef.h"

#include <QByteArray>
#include <QCache>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QUuid>

#include <atomic>
#include <functional>
#include <memory>

namespace zv {

class ScanPageSizeCache {
public:
    // 160 MiB of image bytes; no count limit.
    static constexpr qsizetype recentImagesCostLimit = 0xA000000;
    // While jobs reserve working memory the cache gives as much back, down to a quarter of it.
    static constexpr qsizetype leastImagesCostLimit = recentImagesCostLimit / 4;

    // The size of a page that is still being measured: A4 in points.
    static constexpr QSizeF placeholderSize{595.276, 841.89};

    struct Scan {
        QByteArray source;            // the bytes the sizes were measured from
        QHash<qint64, QSizeF> sizes;  // crop box in points, rotation not applied; zero when unreadable
        QUuid generation;             // new for each record, so a changed scan gets new image keys
        QSet<qint64> measuring;       // pages asked of the worker and not yet in
    };

    ScanPageSizeCache();
    ScanPageSizeCache(const ScanPageSizeCache&) = delete;
    ScanPageSizeCache& operator=(const ScanPageSizeCache&) = delete;

    // The size of every page whose scan has bytes in `sources`; pages of other scans are left out.
    // Pages not measured before get `placeholderSize` meanwhile: they are measured on the worker,
    // one PDF open per scan, and `measured` runs on this thread as each scan's sizes come in
    // (ask again then).
    QHash<PageRef, QSizeF> sizes(const QList<PageRef>& pages, const QHash<QUuid, QByteArray>& sources,
                                 std::function<void()> measured = {});
    // Whether a page's size is still being measured.
    bool isMeasuring(const PageRef& page) const;
    // Keeps only the records of these scans; their cached images become unreachable.
    void retainScans(const QSet<QUuid>& scanIDs);
    // "<SCAN-UUID>/<GENERATION>/<index>/<true|false>", the generation empty without a record.
    QString imageKey(const PageRef& page, bool inverted) const;

    const QHash<QUuid, Scan>& scans() const { return scans_; }
    ScanPreviewRenderer& renderer() { return renderer_; }
    // A cached page image; the last copy of a dropped one is freed off the UI thread (a full-size
    // page image is tens of megabytes).
    struct RecentImage : QImage {
        explicit RecentImage(const QImage& image) : QImage(image) {}
        RecentImage(const RecentImage&) = delete;
        RecentImage& operator=(const RecentImage&) = delete;
        ~RecentImage();
    };
    const QCache<QString, RecentImage>& recentImages() const { return recentImages_; }
    // A cached page image, now the most recently used; null when not cached.
    const QImage* image(const QString& key);
    // Stores `image` in `recentImages` at its cost.
    void storeImage(const QString& key, const QImage& image);
    // Copies of cached images scaled ahead for the screen (the pages drawn ahead), the last few
    // kept: the one of `key` within two pixels of `pixels`, or a null image.
    static constexpr int screenCopiesKept = 8;
    void storeScreenCopy(const QString& key, const QImage& copy);
    QImage screenCopy(const QString& key, QSize pixels) const;
    // Room for a page image being rendered: while the handle lives, the cache holds that many bytes
    // less, so that the images it holds and the ones on their way stay within its limit. End the
    // handle before the image is stored; it may end on any thread.
    using Room = std::shared_ptr<void>;
    Room makeRoom(qsizetype bytes);
    // The bytes of the images on their way now.
    qsizetype pendingBytes() const { return pending_->load(); }
    // The cost limit of `recentImages` now: `recentImagesCostLimit` less the memory running jobs
    // reserve, at least `leastImagesCostLimit`.
    static qsizetype currentImagesCostLimit();
    static qsizetype imageCost(const QImage& image) { return image.bytesPerLine() * qsizetype(image.height()); }

    // Measurements asked of the worker so far (each opens a scan's PDF at most once).
    int measureOpens() const { return measureOpens_; }

private:
    QHash<QUuid, Scan> scans_;
    QObject context_; // guards the measurements' results; goes before the renderer
    ScanPreviewRenderer renderer_;
    QCache<QString, RecentImage> recentImages_{recentImagesCostLimit};
    std::shared_ptr<std::atomic<qsizetype>> pending_ = std::make_shared<std::atomic<qsizetype>>(0);
    // When each stored image was last stored or asked for, and the image then; an entry is valid
    // while `recentImages_` holds its key.
    struct Use {
        quint64 stamp = 0;
        const RecentImage* image = nullptr;
    };
    QHash<QString, Use> uses_;
    QList<std::pair<QString, QImage>> screenCopies_; // oldest first
    quint64 useClock_ = 0;
    void keepShownImages();
    void applyLimit(qsizetype atLeast = 0);
    int measureOpens_ = 0;
};

} // namespace zv
