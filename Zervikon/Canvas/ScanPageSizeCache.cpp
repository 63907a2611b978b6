#include "Zervikon/Canvas/ScanPageSizeCache.h"

#include "Platform/Pdf/PdfDocument.h"

namespace zv {

ScanPageSizeCache::ScanPageSizeCache() = default;

QHash<PageRef, QSizeF> ScanPageSizeCache::sizes(const QList<PageRef>& pages, const QHash<QUuid, QByteArray>& sources)
{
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
            scan.generation = QUuid::createUuid();
        }
        const QList<qint64>& indexes = groups[scanID];
        QList<qint64> missing;
        for (qint64 index : indexes)
            if (!scan.sizes.contains(index) && !missing.contains(index))
                missing.append(index);
        if (!missing.isEmpty()) {
            const pdf::Document document = pdf::Document::open(scan.source);
            ++measureOpens_;
            const int count = document.pageCount();
            for (qint64 index : missing) {
                QSizeF size(0, 0);
                if (index >= 0 && index < count) {
                    if (const std::optional<pdf::Page> page = document.page(int(index))) {
                        size = page->size();
                        if (page->rotation() % 180 != 0)
                            size.transpose();
                    }
                }
                scan.sizes.insert(index, size);
            }
        }
        for (qint64 index : indexes)
            result.insert(PageRef{scanID, index}, scan.sizes.value(index));
        scans_.insert(scanID, std::move(scan));
    }
    return result;
}

void ScanPageSizeCache::retainScans(const QSet<QUuid>& scanIDs)
{
    for (auto it = scans_.begin(); it != scans_.end();) {
        if (scanIDs.contains(it.key()))
            ++it;
        else
            it = scans_.erase(it);
    }
}

QString ScanPageSizeCache::imageKey(const PageRef& page, bool inverted) const
{
    const auto scan = scans_.constFind(page.scanID);
    const QString generation =
        scan == scans_.constEnd() ? QString() : scan->generation.toString(QUuid::WithoutBraces).toUpper();
    return page.scanID.toString(QUuid::WithoutBraces).toUpper() + u'/' + generation + u'/' +
           QString::number(page.pageIndex) + u'/' + (inverted ? QStringLiteral("true") : QStringLiteral("false"));
}

void ScanPageSizeCache::storeImage(const QString& key, const QImage& image)
{
    recentImages_.insert(key, new QImage(image), imageCost(image));
}

} // namespace zv
