#pragma once
// The one serial renderer of scan page previews. Its worker thread owns the opened PDF documents
// (the three most recently used stay open) and renders one request after another; results come
// back on the renderer's thread, to a requester that still exists and a request not cancelled.
// A request for a page already queued or being rendered at the same size joins that render (a
// view laid out anew asks again for the page it asked for a moment before).
#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSizeF>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace zv {

class ScanPreviewRenderer : public QObject {
    Q_OBJECT
public:
    static constexpr int defaultMaxDimension = 3000;
    static constexpr int maxOpenDocuments = 3;

    // A request's handle: cancelling it drops the result, and the work when not yet done.
    class Job {
    public:
        Job() = default;
        void cancel() const
        {
            if (cancelled_)
                cancelled_->store(true);
        }
        bool isCancelled() const { return cancelled_ && cancelled_->load(); }
        bool isValid() const { return bool(cancelled_); }

    private:
        friend class ScanPreviewRenderer;
        std::shared_ptr<std::atomic_bool> cancelled_;
    };

    explicit ScanPreviewRenderer(QObject* parent = nullptr);
    ~ScanPreviewRenderer() override; // cancels what is pending and waits for the worker

    // Renders page `index` of `data` with the longer side of its displayed crop box at
    // `maxDimension` pixels, or takes `original` when given (already rendered, no PDF work); with
    // `invertsColors` the result is the dark ink-preserving inversion, made on the worker too.
    // `done` runs on this object's thread with the image, null when the page cannot be rendered;
    // it does not run when `requester` has gone or the job was cancelled meanwhile.
    Job render(const QByteArray& data, int index, QObject* requester, std::function<void(const QImage&)> done,
               int maxDimension = defaultMaxDimension, const QImage& original = {}, bool invertsColors = false);
    // The pixel size a page of `points` renders at with its longer side at `maxDimension`.
    static QSize renderedPixels(QSizeF points, int maxDimension = defaultMaxDimension);
    // Measures the crop boxes (rotation not applied) of the pages `indexes` of `data` on the worker,
    // from one open of the PDF; a page that cannot be read measures zero. `done` as for `render`.
    Job measure(const QByteArray& data, const QList<qint64>& indexes, QObject* requester,
                std::function<void(const QHash<qint64, QSizeF>&)> done);

    // Counters kept by the worker, for diagnostics: documents opened so far, and open now.
    int documentOpens() const { return opens_.load(); }
    int openDocuments() const { return open_.load(); }
    // Pages rendered from a PDF so far, and images inverted.
    int pagesRendered() const { return rendered_.load(); }
    int imagesInverted() const { return inverted_.load(); }
    // Called on the worker thread after each page rendered from a PDF; set before any request.
    void setRenderedHook(std::function<void(int index)> hook) { renderedHook_ = std::move(hook); }

private:
    struct Request;
    struct Delivery;
    struct Documents;
    void run();
    QImage work(Request& request);
    QHash<qint64, QSizeF> measureWork(const Request& request);
    const void* document(const QByteArray& data); // the open document for `data`, opened when needed
    Job enqueue(std::shared_ptr<Request> request, Delivery delivery);
    bool isCancelled(const Request& request); // every delivery of it cancelled

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<Request>> queue_;
    std::shared_ptr<Request> current_; // the request the worker is on
    bool stopping_ = false;
    std::unique_ptr<Documents> documents_; // worker thread only
    std::atomic_int opens_{0};
    std::atomic_int open_{0};
    std::atomic_int rendered_{0};
    std::atomic_int inverted_{0};
    std::function<void(int)> renderedHook_;
    std::thread worker_;
};

} // namespace zv
