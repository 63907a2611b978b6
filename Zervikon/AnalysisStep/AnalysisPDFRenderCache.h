#pragma once
// The one cache of rendered analysis previews, shared by every project window. Renders on its own
// serial worker, one request after another, and keeps the most recently used documents: at most 4,
// and at most 96 MiB of PDF data together (the newest one is always kept, however large).
#include "Zervikon/Workflow/AnalysisPreviewSource.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace zv {

// A rendered document, or the description of the render's error.
struct AnalysisRenderResult {
    std::optional<ExportedPDFDocument> document;
    QString error;
    bool ok() const { return document.has_value(); }
};

class AnalysisPDFRenderCache {
public:
    static constexpr qsizetype maxEntries = 4;
    static constexpr qint64 maxBytes = 100663296;
    using Renderer = std::function<ExportedPDFDocument(const AnalysisPreviewSource&)>;

    // A request's handle: cancelling it drops the result (the cache still keeps the document).
    class Job {
    public:
        void cancel() const
        {
            if (cancelled_)
                cancelled_->store(true);
        }
        bool isValid() const { return bool(cancelled_); }

    private:
        friend class AnalysisPDFRenderCache;
        std::shared_ptr<std::atomic_bool> cancelled_;
    };

    // `renderer` stands in for AnalysisPreviewSource::render (tests). Results are handed back on
    // the thread that makes the cache.
    explicit AnalysisPDFRenderCache(Renderer renderer = {});
    ~AnalysisPDFRenderCache(); // waits for the request in progress
    AnalysisPDFRenderCache(const AnalysisPDFRenderCache&) = delete;
    AnalysisPDFRenderCache& operator=(const AnalysisPDFRenderCache&) = delete;

    // The application's cache, made on first use (on the UI thread).
    static AnalysisPDFRenderCache& shared();

    // Looks the source up or renders it, on the calling thread, in turn with the worker. Never
    // throws: a failure comes back as the result's error and is not stored.
    AnalysisRenderResult render(const AnalysisPreviewSource& source);
    // The same on the worker; `done` runs on the cache's thread with the result, unless `receiver`
    // has gone or the job was cancelled meanwhile.
    Job request(AnalysisPreviewSource source, QObject* receiver, std::function<void(const AnalysisRenderResult&)> done);

    // The cached sources, most recently used first.
    QList<AnalysisPreviewSource> sources() const;
    // Documents rendered so far (cache misses that succeeded or failed).
    int renders() const { return renders_.load(); }
    // Blocks until every request handed to the worker has run (tests).
    void waitForIdle() { pool_.waitForDone(); }

private:
    void trim();

    Renderer renderer_;
    mutable std::mutex mutex_;
    QList<std::pair<AnalysisPreviewSource, ExportedPDFDocument>> entries_;
    std::atomic_int renders_{0};
    QThreadPool pool_;
    std::unique_ptr<QObject> home_; // lives on the cache's thread; results are posted to it
};

} // namespace zv
