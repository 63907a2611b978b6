/*
 * Renders PDF pages to images and measures page sizes on one background thread, then hands the
 * results back on the renderer object's own thread. Callers queue a request and get a job holding
 * a cancel flag. The worker takes requests in order, finds or opens the PDF in a small list of
 * recently used documents, and posts the result as a queued call. The mutex guards the queue, the
 * current request and the delivery lists, while the open documents belong to the worker alone and
 * need no lock.
 */
#include "Zervikon/Canvas/ScanPreviewRenderer.h"

#include "Platform/Pdf/PdfDocument.h"
#include "Zervikon/PDF/PDFInkInversion.h"
#include "Zervikon/PDF/PDFSupport.h"

#include <QPointer>

#include <list>

namespace zv {

struct ScanPreviewRenderer::Delivery {
    QPointer<QObject> requester; // read on the renderer's thread only
    std::function<void(const QImage&)> done;
    std::function<void(const QHash<qint64, QSizeF>&)> measuredDone;
    // Shared with the Job handed to the caller, so either side may go away first.
    std::shared_ptr<std::atomic_bool> cancelled;
};

struct ScanPreviewRenderer::Request {
    QByteArray data;
    int index = 0;
    int maxDimension = defaultMaxDimension;
    QImage original; // taken by the worker
    bool hasOriginal = false; // read under the mutex; `original` is not
    bool invertsColors = false;
    QList<qint64> measured; // a measuring request when not empty
    QList<Delivery> deliveries; // guarded by the renderer's mutex

    // Whether `other` asks for the same render, so that one result serves both.
    bool sameRender(const Request& other) const
    {
        // Data is compared by buffer address and size, which is cheap enough to do under the
        // mutex; equal bytes held in separate buffers count as different requests. Requests with
        // an original stay apart because the worker moves that image out.
        return measured.isEmpty() && other.measured.isEmpty() && !hasOriginal && !other.hasOriginal &&
               index == other.index && maxDimension == other.maxDimension && invertsColors == other.invertsColors &&
               data.size() == other.data.size() && data.constData() == other.data.constData();
    }
};

struct ScanPreviewRenderer::Documents {
    // Most recently used first.
    std::list<std::pair<QByteArray, pdf::Document>> entries;
};

// The thread starts inside the initialiser list, and members are initialised in the order the
// class declares them, so whatever run() uses has to be declared ahead of worker_.
ScanPreviewRenderer::ScanPreviewRenderer(QObject* parent)
    : QObject(parent), documents_(std::make_unique<Documents>()), worker_([this] { run(); })
{
}

ScanPreviewRenderer::~ScanPreviewRenderer()
{
    {
        // Setting the flag under the mutex keeps the worker from missing the wake-up between
        // testing its condition and going to sleep.
        std::lock_guard lock(mutex_);
        stopping_ = true;
        for (const auto& request : queue_)
            for (const Delivery& delivery : request->deliveries)
                delivery.cancelled->store(true);
    }
    wake_.notify_all();
    // Waits for a request already being worked on to finish; those still queued are dropped
    // without a callback.
    worker_.join();
}

ScanPreviewRenderer::Job ScanPreviewRenderer::enqueue(std::shared_ptr<Request> request, Delivery delivery)
{
    // Each caller gets its own flag even when requests are merged, so cancelling one job leaves
    // the others' result coming.
    delivery.cancelled = std::make_shared<std::atomic_bool>(false);
    Job job;
    job.cancelled_ = delivery.cancelled;
    {
        std::lock_guard lock(mutex_);
        const auto joins = [&](const std::shared_ptr<Request>& other) { return other && other->sameRender(*request); };
        // The running request is no longer in the queue, so it is checked separately. A joined
        // request adds no work, hence no notify on these early returns.
        if (joins(current_)) {
            current_->deliveries.append(std::move(delivery));
            return job;
        }
        for (const auto& queued : queue_)
            if (joins(queued)) {
                queued->deliveries.append(std::move(delivery));
                return job;
            }
        request->deliveries.append(std::move(delivery));
        queue_.push_back(std::move(request));
    }
    wake_.notify_one();
    return job;
}

// A shared request counts as cancelled once all its callers have given up. Takes the mutex, since
// enqueue() may be appending a delivery meanwhile, so it must not be called with the mutex held.
bool ScanPreviewRenderer::isCancelled(const Request& request)
{
    std::lock_guard lock(mutex_);
    return std::all_of(request.deliveries.cbegin(), request.deliveries.cend(),
                       [](const Delivery& d) { return d.cancelled->load(); });
}

ScanPreviewRenderer::Job ScanPreviewRenderer::render(const QByteArray& data, int index, QObject* requester,
                                                     std::function<void(const QImage&)> done, int maxDimension,
                                                     const QImage& original, bool invertsColors)
{
    auto request = std::make_shared<Request>();
    request->data = data;
    request->index = index;
    request->maxDimension = maxDimension;
    request->original = original;
    request->hasOriginal = !original.isNull();
    request->invertsColors = invertsColors;
    Delivery delivery;
    delivery.requester = requester;
    delivery.done = std::move(done);
    return enqueue(std::move(request), std::move(delivery));
}

ScanPreviewRenderer::Job ScanPreviewRenderer::measure(const QByteArray& data, const QList<qint64>& indexes,
                                                      QObject* requester,
                                                      std::function<void(const QHash<qint64, QSizeF>&)> done)
{
    auto request = std::make_shared<Request>();
    request->data = data;
    request->measured = indexes;
    Delivery delivery;
    delivery.requester = requester;
    delivery.measuredDone = std::move(done);
    return enqueue(std::move(request), std::move(delivery));
}

void ScanPreviewRenderer::run()
{
    for (;;) {
        std::shared_ptr<Request> request;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_)
                break;
            request = std::move(queue_.front());
            queue_.pop_front();
            // Set under the same lock as the pop; otherwise an identical request arriving in
            // between would find neither a queued nor a running one to join.
            current_ = request;
        }
        QHash<qint64, QSizeF> sizes;
        QImage image;
        if (!request->measured.isEmpty())
            sizes = measureWork(*request);
        else
            image = work(*request);
        // From here on a request for the same page starts a render of its own.
        QList<Delivery> deliveries;
        {
            std::lock_guard lock(mutex_);
            // Clearing current_ and taking the deliveries form one step: a caller joining between
            // them would be added to a list nobody reads again.
            current_.reset();
            deliveries = std::move(request->deliveries);
        }
        deliveries.removeIf([](const Delivery& d) { return d.cancelled->load(); });
        if (deliveries.isEmpty())
            continue;
        // `this` outlives every posted call: the destructor joins this thread first, and posted
        // calls to a destroyed object are discarded.
        QMetaObject::invokeMethod(
            this,
            [deliveries = std::move(deliveries), sizes = std::move(sizes), image = std::move(image)] {
                for (const Delivery& d : deliveries) {
                    // Checked again here because a job can be cancelled, or its requester
                    // destroyed, while the call waits in the event queue.
                    if (d.cancelled->load() || !d.requester)
                        continue;
                    if (d.measuredDone)
                        d.measuredDone(sizes);
                    else
                        d.done(image);
                }
            },
            Qt::QueuedConnection);
    }
    documents_->entries.clear();
    open_.store(0);
}

// Worker thread only. The returned pointer refers into the list and holds until that entry is
// evicted, so use it before asking for another document. Null means the data could not be opened;
// such failures are not remembered, and a later request tries again.
const void* ScanPreviewRenderer::document(const QByteArray& data)
{
    auto& entries = documents_->entries;
    auto found = std::find_if(entries.begin(), entries.end(),
                              [&](const auto& e) { return e.first.isSharedWith(data) || e.first == data; });
    if (found != entries.end()) {
        // Splicing relinks the node without moving the document, so its address stays the same.
        entries.splice(entries.begin(), entries, found);
        return &entries.front().second;
    }
    pdf::Document opened = pdf::Document::open(data);
    opens_.fetch_add(1);
    if (!opened.isValid())
        return nullptr;
    // With a limit of 2 and entries B, A, opening C gives C, B, A and then drops A, the least
    // recently used.
    entries.emplace_front(data, std::move(opened));
    while (int(entries.size()) > maxOpenDocuments)
        entries.pop_back();
    open_.store(int(entries.size()));
    return &entries.front().second;
}

QHash<qint64, QSizeF> ScanPreviewRenderer::measureWork(const Request& request)
{
    QHash<qint64, QSizeF> sizes;
    // Zero sizes go in first, so each requested index has an entry even if the work is cancelled,
    // the document fails to open or the page does not exist.
    for (qint64 index : request.measured)
        sizes.insert(index, QSizeF(0, 0));
    if (isCancelled(request))
        return sizes;
    const auto* document = static_cast<const pdf::Document*>(this->document(request.data));
    if (!document)
        return sizes;
    const int count = document->pageCount();
    for (qint64 index : request.measured) {
        if (index < 0 || index >= count)
            continue;
        if (const std::optional<pdf::Page> page = document->page(int(index))) {
            QSizeF size = page->size();
            // A quarter turn swaps the sides: a 595 x 842 page rotated by 90 or 270 is reported as
            // 842 x 595, while 180 leaves it as it is.
            if (page->rotation() % 180 != 0)
                size.transpose();
            sizes.insert(index, size);
        }
    }
    return sizes;
}

// A null image stands for both failure and cancellation. Cancellation is tested between the costly
// steps, as a render in progress is not interrupted.
QImage ScanPreviewRenderer::work(Request& request)
{
    const auto cancelled = [&] { return isCancelled(request); };
    const auto finished = [&](QImage image) {
        if (!request.invertsColors || image.isNull())
            return image;
        inverted_.fetch_add(1);
        return PDFInkInversion::inverted(std::move(image));
    };
    if (cancelled())
        return {};
    // A supplied original replaces the render altogether: no document is opened, and the index and
    // maximum dimension are not used.
    if (request.hasOriginal) {
        if (cancelled())
            return {};
        // Taken from the request: a page image the cache has dropped meanwhile is inverted in place,
        // and none is kept beside its dark copy.
        return finished(std::exchange(request.original, QImage()));
    }

    const auto* document = static_cast<const pdf::Document*>(this->document(request.data));
    if (!document)
        return {};
    if (cancelled())
        return {};

    if (request.index < 0 || request.index >= document->pageCount() || request.maxDimension <= 0)
        return {};
    const std::optional<pdf::Page> page = document->page(request.index);
    if (!page)
        return {};
    const QSize pixels = renderedPixels(page->size(), request.maxDimension);
    if (pixels.isEmpty())
        return {};
    QImage image = page->render(pixels);
    rendered_.fetch_add(1);
    // Runs on the worker thread without the mutex held, and also for a render whose callers have
    // cancelled by now.
    if (renderedHook_)
        renderedHook_(request.index);
    if (cancelled())
        return {};
    return finished(std::move(image));
}

QSize ScanPreviewRenderer::renderedPixels(QSizeF points, int maxDimension)
{
    return PDFSupport::renderedSize(points, maxDimension);
}

} // namespace zv
