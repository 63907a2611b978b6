/*
 * Holds tiles in a list ordered by use: insert() appends and evicts from the front, while find()
 * moves a hit to the back. cost_ has to match the summed bytes of the entries, so each removal
 * adjusts it too.
 */
#include "Zervikon/ReferenceView/ReferenceTileCache.h"

#include <cmath>

namespace zv {

int ReferenceTileCache::tileWidth(double displayWidth)
{
    // The negated comparison also catches NaN.
    if (!(displayWidth > 0) || !std::isfinite(displayWidth))
        return 64;
    // A width of 130 becomes 3 steps, so 192.
    const int stepped = int(std::ceil(displayWidth / 64)) * 64;
    return std::clamp(stepped, 64, 4096);
}

void ReferenceTileCache::insert(const Key& key, const QImage& image)
{
    if (image.isNull())
        return;
    // The old tile goes before the size check, so an oversized replacement leaves no tile for its
    // key.
    for (qsizetype i = 0; i < entries_.size(); ++i)
        if (entries_[i].key == key) {
            cost_ -= entries_[i].cost;
            entries_.removeAt(i);
            break;
        }
    const qint64 cost = image.sizeInBytes();
    if (cost > limit_)
        return;
    entries_.append(Entry{key, image, cost});
    cost_ += cost;
    while (cost_ > limit_ && !entries_.isEmpty()) {
        cost_ -= entries_.first().cost;
        entries_.removeFirst();
    }
    // Taken after eviction, so the peak does not count the brief excess.
    peak_ = std::max(peak_, cost_);
}

std::optional<QImage> ReferenceTileCache::find(const Key& key)
{
    for (qsizetype i = 0; i < entries_.size(); ++i)
        if (entries_[i].key == key) {
            entries_.move(i, entries_.size() - 1);
            return entries_.last().image;
        }
    return std::nullopt;
}

// Leaves the order of use unchanged. On equal distance the strict comparison keeps the less
// recently used tile.
std::optional<QImage> ReferenceTileCache::nearest(const Key& key) const
{
    const Entry* best = nullptr;
    for (const Entry& e : entries_)
        if (e.key.page == key.page && e.key.inverted == key.inverted &&
            (!best || std::abs(e.key.width - key.width) < std::abs(best->key.width - key.width)))
            best = &e;
    if (!best)
        return std::nullopt;
    return best->image;
}

bool ReferenceTileCache::contains(const Key& key) const
{
    for (const Entry& e : entries_)
        if (e.key == key)
            return true;
    return false;
}

void ReferenceTileCache::clear()
{
    entries_.clear();
    cost_ = 0;
}

} // namespace zv
