/*
 * Keeps the page sizes of scans and a bounded store of rendered page images. A size request
 * answers at once with what is known or a placeholder, starts measuring the rest, and calls
 * `measured` when results are in, so that the caller can ask again. The generation ties sizes,
 * running measurements and image keys to one content of a scan; new bytes get a new one and old
 * keys no longer match. The image limit shrinks with reserved memory and with images announced
 * through `makeRoom`.
 */
#include "Zervikon/Canvas/ScanPageSizeCache.h"

#include "Platform/Memory/MemoryReservation.h"
#include "Platform/Tasks/WorkPool.h"

#include <QThreadPool>

#include <algorithm>

namespace zv {

ScanPageSizeCache::ScanPageSizeCache()
{
    memory::watchReservations(&context_, [this] { applyLimit(); });
}

// An image a page view still shows keeps its bytes whether the cache drops it or not, so the cache
// gives back the others first: the shown ones become the most recent, in the order they were used.
void ScanPageSizeCache::keepShownImages()
{
    QList<std::pair<quint64, QString>> shown;
    for (auto it = uses_.begin(); it != uses_.end();) {
        // The cache may have deleted this image since its last use, so the key is checked before
        // the stored pointer is followed.
        if (!recentImages_.contains(it.key())) {
            it = uses_.erase(it);
            continue;
        }
        // Pixels shared with another `QImage` mean that someone outside the cache still holds
        // them.
        if (!it->image->isDetached())
            shown.append({it->stamp, it.key()});
        ++it;
    }
    // Oldest use first, because looking an image up makes it the most recent: stamps 4, 9 and 7
    // are touched as 4, 7, 9.
    std::sort(shown.begin(), shown.end());
    for (const auto& [stamp, key] : shown)
        recentImages_.object(key);
}

void ScanPageSizeCache::applyLimit(qsizetype atLeast)
{
    // Must come before the new limit, which evicts at once, starting with the least recently used.
    keepShownImages();
    // With a limit of 300, 100 pending and `atLeast` 250, the result is 250 rather than 200.
    recentImages_.setMaxCost(std::max(currentImagesCostLimit() - pending_->load(), atLeast));
}

ScanPageSizeCache::Room ScanPageSizeCache::makeRoom(qsizetype bytes)
{
    // A negative count would lower the pending total and so raise the limit.
    bytes = std::max<qsizetype>(bytes, 0);
    pending_->fetch_add(bytes);
    applyLimit();
    // The count is shared, so a handle ending after the cache (on the renderer's worker) is safe.
    // The cache's limit follows at the next store or room made.
    return Room(nullptr, [pending = pending_, bytes](void*) { pending->fetch_sub(bytes); });
}

qsizetype ScanPageSizeCache::currentImagesCostLimit()
{
    return std::max(recentImagesCostLimit - qsizetype(memory::reservedBytes()), leastImagesCostLimit);
}

QHash<PageRef, QSizeF> ScanPageSizeCache::sizes(const QList<PageRef>& pages, const QHash<QUuid, QByteArray>& sources,
                                                std::function<void()> measured)
{
    // Pages are grouped by scan so that a scan's missing pages go into one measurement; the list
    // keeps the scans in order of first appearance, which the hash would not.
    QList<QUuid> order;
    QHash<QUuid, QList<qint64>> groups;
    for (const PageRef& page : pages) {
        auto it = groups.find(page.scanID);
        if (it == groups.end()) {
            order.append(page.scanID);
            it = groups.insert(page.scanID, {});
        }
        it->append(page.pageIndex);
    }

    QHash<PageRef, QSizeF> result;
    for (const QUuid& scanID : order) {
        const auto source = sources.constFind(scanID);
        // Pages of a scan without a source are left out of the result, not given a placeholder.
        if (source == sources.constEnd())
            continue;
        Scan scan;
        const auto recorded = scans_.constFind(scanID);
        // Shared data first: comparing a scan's bytes is a pass over the whole file.
        if (recorded != scans_.constEnd() && (recorded->source.isSharedWith(*source) || recorded->source == *source)) {
            scan = *recorded;
            scan.source = *source; // later calls then find the bytes shared
        } else {
            scan.source = *source;
            // The fresh record starts without sizes, and results still under way for the old bytes
            // fail the generation check.
            scan.generation = QUuid::createUuid();
        }
        const QList<qint64>& indexes = groups[scanID];
        QList<qint64> missing;
        for (qint64 index : indexes)
            if (!scan.sizes.contains(index) && !scan.measuring.contains(index) && !missing.contains(index))
                missing.append(index);
        if (!missing.isEmpty()) {
            ++measureOpens_;
            for (qint64 index : missing)
                scan.measuring.insert(index);
            const QUuid generation = scan.generation;
            renderer_.measure(scan.source, missing, &context_,
                              [this, scanID, generation, measured](const QHash<qint64, QSizeF>& sizes) {
                                  const auto it = scans_.find(scanID);
                                  if (it == scans_.end() || it->generation != generation)
                                      return; // dropped or changed meanwhile
                                  for (auto s = sizes.constBegin(); s != sizes.constEnd(); ++s) {
                                      it->sizes.insert(s.key(), s.value());
                                      it->measuring.remove(s.key());
                                  }
                                  if (measured)
                                      measured();
                              });
        }
        for (qint64 index : indexes)
            result.insert(PageRef{scanID, index}, scan.sizes.value(index, placeholderSize));
        // A measurement must deliver after this line: a result arriving earlier would find no
        // matching record or be overwritten by this copy.
        scans_.insert(scanID, std::move(scan));
    }
    return result;
}

bool ScanPageSizeCache::isMeasuring(const PageRef& page) const
{
    const auto scan = scans_.constFind(page.scanID);
    return scan != scans_.constEnd() && scan->measuring.contains(page.pageIndex);
}
// Dropping a record also disowns its running measurements, whose callback then finds nothing to
// fill. Images stay until the limit pushes them out.
void ScanPageSizeCache::retainScans(const QSet<QUuid>& scanIDs)
{
    for (auto it = scans_.begin(); it != scans_.end();) {
        if (scanIDs.contains(it.key()))
            ++it;
        else
            it = scans_.erase(it);
    }
}

// An unknown scan leaves the generation part empty, as in `ID//3/false`, so such a key differs
// from those made once the scan is recorded.
QString ScanPageSizeCache::imageKey(const PageRef& page, bool inverted) const
{
    const auto scan = scans_.constFind(page.scanID);
    const QString generation =
        scan == scans_.constEnd() ? QString() : scan->generation.toString(QUuid::WithoutBraces).toUpper();
    return page.scanID.toString(QUuid::WithoutBraces).toUpper() + u'/' + generation + u'/' +
           QString::number(page.pageIndex) + u'/' + (inverted ? QStringLiteral("true") : QStringLiteral("false"));
}

ScanPageSizeCache::RecentImage::~RecentImage()
{
    constexpr qsizetype freedHere = 1024 * 1024;
    if (isNull() || sizeInBytes() < freedHere)
        return;
    // The empty task owns the pixels, so releasing a large image happens with the task on the pool
    // and does not hold up the thread that evicts it.
    WorkPool::shared().start([image = QImage(std::move(static_cast<QImage&>(*this)))] {});
}

void ScanPageSizeCache::storeImage(const QString& key, const QImage& image)
{
    // An image is stored even when the images still on their way would leave it no room.
    applyLimit(imageCost(image));
    auto* stored = new RecentImage(image);
    // The cache owns the image and deletes it at once if it refuses it, so the pointer is noted
    // only after a successful insert.
    if (recentImages_.insert(key, stored, imageCost(image)))
        uses_.insert(key, {++useClock_, stored});
}

void ScanPageSizeCache::storeScreenCopy(const QString& key, const QImage& copy)
{
    // Removing the old copy first keeps a key single and moves it to the end, away from the front
    // where copies are dropped.
    screenCopies_.removeIf([&](const auto& entry) { return entry.first == key; });
    screenCopies_.append({key, copy});
    while (screenCopies_.size() > screenCopiesKept)
        screenCopies_.removeFirst();
}

QImage ScanPageSizeCache::screenCopy(const QString& key, QSize pixels) const
{
    // A difference of up to 2 pixels a side is accepted: a copy of 802 by 599 serves a request for
    // 800 by 600, one of 803 does not.
    for (const auto& [stored, copy] : screenCopies_)
        if (stored == key && std::abs(copy.width() - pixels.width()) <= 2 && std::abs(copy.height() - pixels.height()) <= 2)
            return copy;
    return {};
}

// The returned pointer belongs to the cache and can die at the next store or limit change; a
// `QImage` copied from it keeps the pixels.
const QImage* ScanPageSizeCache::image(const QString& key)
{
    const RecentImage* image = recentImages_.object(key);
    if (image)
        uses_.insert(key, {++useClock_, image});
    return image;
}

} // namespace zv
