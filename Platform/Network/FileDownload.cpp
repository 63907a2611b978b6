/*
 * Downloads a URL into a file with one wire exchange per hop, following redirects in a loop until
 * a reply is final. That reply's body passes through a buffer that enforces the cap, counts the
 * bytes and writes them in blocks. The file is opened once, before the first hop, so its old
 * content is gone even if the transfer then fails.
 */
#include "Platform/Network/FileDownload.h"

#include "Platform/Files/AtomicFile.h"
#include "Platform/Network/HttpWire_p.h"
#include "Platform/Tasks/Cancellation.h"

#include <QFile>
#include <QNetworkReply>

namespace zv::net {

TransferError::TransferError(int code, const QString& description)
    : std::runtime_error(description.toStdString()), code_(code)
{
}

std::optional<QByteArray> DownloadResponse::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return std::nullopt;
}

namespace {

constexpr qsizetype writeBlock = 1 << 20;

bool isRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The body of the final reply into the file, in blocks of a megabyte, up to the cap.
class BodyFile {
public:
    BodyFile(QFile& file, const DownloadRequest& request, DownloadResponse& response)
        : file_(file), request_(request), response_(response)
    {
        out_.reserve(writeBlock);
    }

    // The cap is tested before anything is stored, so a piece that would pass it is dropped whole.
    // With a cap of 100 and 90 bytes taken, a piece of 20 gives 110: the transfer stops and the
    // count stays at 90. A body of exactly 100 is accepted.
    bool take(const char* data, qsizetype n)
    {
        if (request_.maximumBodyBytes >= 0 && response_.bodyBytes + n > request_.maximumBodyBytes) {
            response_.bodyTooLarge = true;
            return false;
        }
        out_.append(data, n);
        if (out_.size() >= writeBlock)
            flush();
        response_.bodyBytes += n;
        if (request_.progress)
            request_.progress(response_.bodyBytes);
        return true;
    }

    // Has to be called once more after the last piece, because a remainder smaller than a block is
    // still in memory. A short write counts as a failure too.
    void flush()
    {
        if (!out_.isEmpty() && file_.write(out_) != out_.size())
            throw files::FileError(QStringLiteral("%1: %2").arg(request_.bodyFile, file_.errorString()).toStdString());
        out_.clear();
    }

private:
    QFile& file_;
    const DownloadRequest& request_;
    DownloadResponse& response_;
    QByteArray out_;
};

} // namespace

DownloadResponse download(const DownloadRequest& request, std::stop_token stop)
{
    throwIfCancelled(stop);
    QFile body(request.bodyFile);
    if (!body.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        throw files::FileError(QStringLiteral("%1: %2").arg(request.bodyFile, body.errorString()).toStdString());
    wire::Bounds bounds;
    bounds.idleTimeout = request.idleTimeout;
    bounds.stallWindow = request.stallTimeout;
    bounds.stallMinimumBytes = request.stallMinimumBytes;
    // The deadline is fixed once, before the loop, so all redirects share one total time instead
    // of each getting a new one.
    bounds.deadline = QDeadlineTimer(request.totalTimeout);
    bounds.tls = request.tls;
    QUrl url = request.url;
    for (int redirects = 0;; ++redirects) {
        wire::Exchange exchange(url, bounds, stop);
        exchange.send("GET", request.headers);
        const wire::Head head = exchange.readHead();
        DownloadResponse response;
        response.status = head.status;
        response.url = url;
        response.headers = head.headers;
        if (isRedirectStatus(head.status) && request.followRedirect) {
            if (const std::optional<QByteArray> location = head.header("Location"); location && !location->isEmpty()) {
                const QUrl target = url.resolved(QUrl::fromEncoded(*location, QUrl::StrictMode));
                if (target.isValid() && request.followRedirect(target)) {
                    // The caller's rule is asked first, so a refused redirect is returned as the
                    // final reply even when the limit is reached. With a maximum of 10, ten
                    // redirects are followed and the eleventh throws.
                    if (redirects >= request.maximumRedirects)
                        throw TransferError(int(QNetworkReply::TooManyRedirectsError),
                                            QStringLiteral("Te veel doorverwijzingen."));
                    url = target;
                    continue;
                }
            }
        }
        BodyFile file(body, request, response);
        exchange.readBody(head, false, [&](const char* data, qsizetype n) { return file.take(data, n); });
        // Also runs when the cap stopped the body, so the file then holds the pieces accepted
        // before it.
        file.flush();
        return response;
    }
}

} // namespace zv::net
