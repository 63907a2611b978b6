#pragma once
// The rendered page images of the reference view, by page, pixel width and ink, within a byte
// limit: the least recently used go first. A lookup may fall back to another width of the same
// page (scaled on screen until the exact one is rendered).
#include <QHash>
#include <QImage>
#include <QList>

#include <optional>

namespace zv {

class ReferenceTileCache {
public:
    struct Key {
        qsizetype page = 0;
        int width = 0; // pixels
        bool inverted = false;
        friend bool operator==(const Key&, const Key&) = default;
    };

    static constexpr qint64 defaultLimit = 96LL * 1024 * 1024;
    explicit ReferenceTileCache(qint64 limit = defaultLimit) : limit_(limit) {}

    // The tile width for a page shown `displayWidth` device pixels wide: rounded up to a step of
    // 64 pixels, at most 4096 (so small zoom changes reuse a tile).
    static int tileWidth(double displayWidth);

    void insert(const Key& key, const QImage& image);
    // The exact tile, marked as used.
    std::optional<QImage> find(const Key& key);
    // The nearest other width of the page with the same ink, for a stand-in.
    std::optional<QImage> nearest(const Key& key) const;
    bool contains(const Key& key) const;
    void clear();

    qint64 cost() const { return cost_; }
    qint64 limit() const { return limit_; }
    qint64 peakCost() const { return peak_; }
    qsizetype count() const { return entries_.size(); }

private:
    struct Entry {
        Key key;
        QImage image;
        qint64 cost = 0;
    };
    QList<Entry> entries_; // most recently used last
    qint64 limit_;
    qint64 cost_ = 0;
    qint64 peak_ = 0;
};

} // namespace zv
