#include "Platform/Network/HttpSession.h"

#include "Platform/Network/HttpWire_p.h"
#include "Platform/Tasks/Cancellation.h"

#include <QNetworkReply>
#include <QPromise>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace zv::net {

std::optional<QByteArray> HttpAnswer::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return std::nullopt;
}

namespace {

// One exchange on its own connection, read on the calling thread; the body is kept up to the cap
// and one byte more, then the transfer stops.
HttpAnswer exchange(const HttpRequest& request, const HttpSession::Options& options, std::stop_token stop)
{
    wire::Bounds bounds;
    bounds.idleTimeout = std::min(request.timeout, options.idleTimeout);
    bounds.deadline = QDeadlineTimer(options.totalTimeout);
    bounds.allowPlainHttp = true;
    bounds.directConnection = options.directConnection;
    bounds.tls = options.tls;
    wire::Exchange wire(request.url, bounds, stop);
    wire.send(request.method, request.headers, request.body);
    const wire::Head head = wire.readHead();

    HttpAnswer answer;
    answer.status = head.status;
    answer.url = request.url;
    answer.headers = head.headers;
    const qint64 cap = request.maximumBodyBytes;
    if (cap >= 0) {
        bool ok = false;
        const qint64 announced = head.header("Content-Length").value_or(QByteArray()).toLongLong(&ok);
        if (ok && announced > cap && !head.header("Transfer-Encoding")) {
            answer.bodyTooLarge = true;
            return answer;
        }
    }
    wire.readBody(head, request.method == "HEAD", [&](const char* data, qsizetype n) {
        if (cap >= 0 && answer.body.size() + n > cap) {
            answer.body.append(data, qsizetype(std::min<qint64>(n, cap + 1 - answer.body.size())));
            answer.bodyTooLarge = true;
            return false;
        }
        answer.body.append(data, n);
        return true;
    });
    return answer;
}

} // namespace

// The exchanges run on threads of their own; the session waits for them as it ends.
struct HttpSession::Impl {
    Options options;
    std::stop_source closing;
    std::mutex mutex;
    std::condition_variable idle;
    int running = 0;
};

HttpSession::HttpSession(Options options) : d(std::make_shared<Impl>()) { d->options = std::move(options); }

HttpSession::~HttpSession()
{
    // Each open exchange sees the stop within a poll and ends its future with a TransferError.
    d->closing.request_stop();
    std::unique_lock lock(d->mutex);
    d->idle.wait(lock, [this] { return d->running == 0; });
}

QFuture<HttpAnswer> HttpSession::send(HttpRequest request)
{
    auto promise = std::make_shared<QPromise<HttpAnswer>>();
    promise->start();
    QFuture<HttpAnswer> future = promise->future();
    {
        const std::lock_guard lock(d->mutex);
        ++d->running;
    }
    std::thread([impl = d, request = std::move(request), promise] {
        std::exception_ptr error;
        HttpAnswer answer;
        try {
            // Stopped by the session's end or by the request's own token, whichever comes first.
            std::stop_source stop;
            const auto forward = [&stop] { stop.request_stop(); };
            const std::stop_callback bySession(impl->closing.get_token(), forward);
            const std::stop_callback byRequest(request.stop, forward);
            answer = exchange(request, impl->options, stop.get_token());
        } catch (const CancellationError&) {
            error = std::make_exception_ptr(
                TransferError(int(QNetworkReply::OperationCanceledError), QStringLiteral("De verbinding is gesloten.")));
        } catch (const TransferError&) {
            error = std::current_exception();
        } catch (const std::exception& e) {
            error = std::make_exception_ptr(TransferError(int(QNetworkReply::UnknownNetworkError), QString::fromUtf8(e.what())));
        }
        {
            // Counted out before the future ends: a continuation may end the session itself.
            const std::lock_guard lock(impl->mutex);
            --impl->running;
            impl->idle.notify_all();
        }
        if (error)
            promise->setException(error);
        else
            promise->addResult(std::move(answer));
        promise->finish();
    }).detach();
    return future;
}

const HttpSession::Options& HttpSession::options() const { return d->options; }

} // namespace zv::net
