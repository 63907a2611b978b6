#include "Zervikon/Canvas/ScanPreviewRenderer.h"

#include "Platform/Pdf/PdfDocument.h"

#include <QPointer>

#include <cmath>
#include <list>

namespace zv {

struct ScanPreviewRenderer::Request {
    QByteArray data;
    int index = 0;
    int maxDimension = defaultMaxDimension;
    QImage original;
    QPointer<QObject> requester; // read on the renderer's thread only
    std::function<void(const QImage&)> done;
    std::shared_ptr<std::atomic_bool> cancelled;
};

struct ScanPreviewRenderer::Documents {
    // Most recently used first.
    std::list<std::pair<QByteArray, pdf::Document>> entries;
};

ScanPreviewRenderer::ScanPreviewRenderer(QObject* parent)
    : QObject(parent), documents_(std::make_unique<Documents>()), worker_([this] { run(); })
{
}

ScanPreviewRenderer::~ScanPreviewRenderer()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        for (const auto& request : queue_)
            request->cancelled->store(true);
    }
    wake_.notify_all();
    worker_.join();
}

ScanPreviewRenderer::Job ScanPreviewRenderer::render(const QByteArray& data, int index, QObject* requester,
                                                     std::function<void(const QImage&)> done, int maxDimension,
                                                     const QImage& original)
{
    auto request = std::make_shared<Request>();
    request->data = data;
    request->index = index;
    request->maxDimension = maxDimension;
    request->original = original;
    request->requester = requester;
    request->done = std::move(done);
    request->cancelled = std::make_shared<std::atomic_bool>(false);
    Job job;
    job.cancelled_ = request->cancelled;
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(request);
    }
    wake_.notify_one();
    return job;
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
        }
        QImage image = work(*request);
        if (request->cancelled->load())
            continue;
        // `this` outlives every posted call: the destructor joins this thread first, and posted
        // calls to a destroyed object are discarded.
        QMetaObject::invokeMethod(
            this,
            [request, image = std::move(image)] {
                if (request->cancelled->load() || !request->requester)
                    return;
                request->done(image);
            },
            Qt::QueuedConnection);
    }
    documents_->entries.clear();
    open_.store(0);
}

QImage ScanPreviewRenderer::work(const Request& request)
{
    const auto cancelled = [&] { return request.cancelled->load(); };
    if (cancelled())
        return {};
    if (!request.original.isNull())
        return request.original;

    auto& entries = documents_->entries;
    auto found = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.first == request.data; });
    if (found != entries.end()) {
        entries.splice(entries.begin(), entries, found);
    } else {
        pdf::Document document = pdf::Document::open(request.data);
        opens_.fetch_add(1);
        if (!document.isValid())
            return {};
        entries.emplace_front(request.data, std::move(document));
        while (int(entries.size()) > maxOpenDocuments)
            entries.pop_back();
        open_.store(int(entries.size()));
    }
    if (cancelled())
        return {};

    const pdf::Document& document = entries.front().second;
    if (request.index < 0 || request.index >= document.pageCount() || request.maxDimension <= 0)
        return {};
    const std::optional<pdf::Page> page = document.page(request.index);
    if (!page)
        return {};
    const QSizeF points = page->size();
    const double longer = std::max(points.width(), points.height());
    if (!(longer > 0))
        return {};
    const double scale = request.maxDimension / longer;
    const QSize pixels(std::max(1, int(std::lround(points.width() * scale))),
                       std::max(1, int(std::lround(points.height() * scale))));
    QImage image = page->render(pixels);
    rendered_.fetch_add(1);
    if (renderedHook_)
        renderedHook_(request.index);
    if (cancelled())
        return {};
    return image;
}

} // namespace zv
