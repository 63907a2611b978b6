/*
 * Renders previews under one lock and keeps the results in a list ordered from most to least
 * recently used. request() runs render() on a single worker thread and posts the result to an
 * object on the cache's own thread, where the callback runs. Direct render() calls share the same
 * lock and list.
 */
#include "Zervikon/AnalysisStep/AnalysisPDFRenderCache.h"

#include "Zervikon/PDF/PDFSupportError.h"

#include <QMetaObject>

namespace zv {

AnalysisPDFRenderCache::AnalysisPDFRenderCache(Renderer renderer)
    : renderer_(renderer ? std::move(renderer) : Renderer([](const AnalysisPreviewSource& s) { return s.render(); })),
      home_(std::make_unique<QObject>())
{
    // One thread makes the requests run one after another.
    pool_.setMaxThreadCount(1);
    pool_.setObjectName(QStringLiteral("AnalysisPDFRenderCache"));
}

// Must finish before members are destroyed: a running task uses the lock, the entries and home_,
// and home_ is destroyed before the pool.
AnalysisPDFRenderCache::~AnalysisPDFRenderCache() { pool_.waitForDone(); }

AnalysisPDFRenderCache& AnalysisPDFRenderCache::shared()
{
    // Lives until the process ends; its idle worker needs no joining.
    static auto* cache = new AnalysisPDFRenderCache;
    return *cache;
}

AnalysisRenderResult AnalysisPDFRenderCache::render(const AnalysisPreviewSource& source)
{
    // Held during the render as well, so a second caller for the same source waits and then finds
    // the entry. The renderer must not call back into the cache, as the mutex isn't recursive.
    const std::lock_guard lock(mutex_);
    for (qsizetype i = 0; i < entries_.size(); ++i) {
        if (entries_[i].first == source) {
            entries_.move(i, 0);
            return {entries_.front().second, {}};
        }
    }
    ++renders_;
    AnalysisRenderResult result;
    try {
        result.document = renderer_(source);
    } catch (const PDFSupportError& e) {
        result.error = e.description();
    } catch (const std::exception&) {
        result.error = PDFSupportError::exportUnavailable().description();
    }
    if (!result.document)
        return result;
    entries_.prepend({source, *result.document});
    trim();
    return result;
}

void AnalysisPDFRenderCache::trim()
{
    // Drops from the old end, first by count, then by size. Three documents of 40 MiB make 120
    // MiB, so one goes and 80 MiB stays.
    for (;;) {
        if (entries_.size() > maxEntries) {
            entries_.removeLast();
            continue;
        }
        if (entries_.size() < 2)
            return;
        qint64 bytes = 0;
        for (const auto& entry : std::as_const(entries_))
            bytes += entry.second.data.size();
        if (bytes <= maxBytes)
            return;
        entries_.removeLast();
    }
}

AnalysisPDFRenderCache::Job AnalysisPDFRenderCache::request(AnalysisPreviewSource source, QObject* receiver,
                                                            std::function<void(const AnalysisRenderResult&)> done)
{
    Job job;
    job.cancelled_ = std::make_shared<std::atomic_bool>(false);
    QPointer<QObject> guard(receiver);
    QObject* home = home_.get();
    pool_.start([this, source = std::move(source), guard, home, cancelled = job.cancelled_, done = std::move(done)] {
        AnalysisRenderResult result = render(source);
        // Checked after the render, so a cancelled request still fills the cache.
        if (cancelled->load())
            return;
        QMetaObject::invokeMethod(
            home,
            [guard, cancelled, done, result = std::move(result)] {
                // Checked again because the job can be cancelled or the receiver deleted while the
                // result waits in the event queue.
                if (guard && !cancelled->load())
                    done(result);
            },
            Qt::QueuedConnection);
    });
    return job;
}

QList<AnalysisPreviewSource> AnalysisPDFRenderCache::sources() const
{
    const std::lock_guard lock(mutex_);
    QList<AnalysisPreviewSource> result;
    for (const auto& entry : entries_)
        result.append(entry.first);
    return result;
}

} // namespace zv
