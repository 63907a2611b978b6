#include "Platform/Network/FileDownload.h"

#include "Platform/Files/AtomicFile.h"
#include "Platform/Tasks/Cancellation.h"

#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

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

constexpr qint64 readPiece = 1 << 20;
constexpr qint64 replyBuffer = 4 << 20;

bool isRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// One call: the request, its redirects and the body file, driven by the calling thread's loop.
class Transfer {
public:
    Transfer(const DownloadRequest& request, QFile& body) : request_(request), body_(body) {}

    void start(const QUrl& url)
    {
        QNetworkRequest r(url);
        for (const auto& [name, value] : request_.headers)
            r.setRawHeader(name, value);
        r.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        r.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        r.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        r.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        r.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        r.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
        r.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        r.setTransferTimeout(int(request_.idleTimeout.count()));
        if (request_.tls)
            r.setSslConfiguration(*request_.tls);
        follow_.reset();
        decided_ = false;
        reply_ = manager_.get(r);
        reply_->setReadBufferSize(replyBuffer);
        QNetworkReply* reply = reply_;
        QObject::connect(reply, &QNetworkReply::readyRead, &loop_, [this, reply] {
            if (reply == reply_)
                drain();
        });
        QObject::connect(reply, &QNetworkReply::finished, &loop_, [this, reply] {
            if (reply == reply_)
                finished();
        });
    }

    // Stops the running reply; the loop ends through finished().
    void abort(bool cancelled)
    {
        (cancelled ? cancelled_ : timedOut_) = true;
        if (reply_ && reply_->isRunning())
            reply_->abort();
        else
            loop_.quit();
    }

    void run()
    {
        QTimer total;
        total.setSingleShot(true);
        QObject::connect(&total, &QTimer::timeout, &loop_, [this] { abort(false); });
        total.start(request_.totalTimeout);
        loop_.exec();
    }

    QEventLoop& loop() { return loop_; }
    DownloadResponse response;
    bool cancelled_ = false;
    bool timedOut_ = false;
    bool writeFailed_ = false;
    std::optional<std::pair<int, QString>> error;

private:
    // Whether this reply is a redirect that will be followed: its body is then dropped.
    void decide()
    {
        if (decided_)
            return;
        decided_ = true;
        const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid() || !isRedirectStatus(status.toInt()) || !request_.followRedirect)
            return;
        const QByteArray location = reply_->rawHeader("Location");
        if (location.isEmpty())
            return;
        const QUrl target = reply_->url().resolved(QUrl::fromEncoded(location, QUrl::StrictMode));
        if (target.isValid() && request_.followRedirect(target))
            follow_ = target;
    }

    void drain()
    {
        decide();
        if (buffer_.isEmpty())
            buffer_.resize(readPiece);
        char* buffer = buffer_.data();
        while (reply_ && reply_->bytesAvailable() > 0) {
            const qint64 n = reply_->read(buffer, readPiece);
            if (n <= 0)
                break;
            if (follow_)
                continue;
            if (request_.maximumBodyBytes >= 0 && response.bodyBytes + n > request_.maximumBodyBytes) {
                response.bodyTooLarge = true;
                reply_->abort();
                return;
            }
            if (body_.write(buffer, n) != n) {
                writeFailed_ = true;
                reply_->abort();
                return;
            }
            response.bodyBytes += n;
            if (request_.progress)
                request_.progress(response.bodyBytes);
        }
    }

    void finished()
    {
        QNetworkReply* reply = reply_;
        if (finished_ == reply)
            return;
        finished_ = reply;
        if (!response.bodyTooLarge && !writeFailed_ && !cancelled_ && !timedOut_)
            drain();
        if (response.bodyTooLarge || writeFailed_ || cancelled_ || timedOut_) {
            loop_.quit();
            return;
        }
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // Qt reports an HTTP error status as an error of its own (200 and up); a transport failure,
        // or a reply cut short, is below 200 or comes without a status.
        if (reply->error() != QNetworkReply::NoError && (!status.isValid() || reply->error() < 200)) {
            error = std::pair(int(reply->error()), reply->errorString());
            loop_.quit();
            return;
        }
        decide();
        if (follow_) {
            if (++redirects_ > request_.maximumRedirects) {
                error = std::pair(int(QNetworkReply::TooManyRedirectsError), QStringLiteral("Too many redirects"));
                loop_.quit();
                return;
            }
            const QUrl next = *follow_;
            reply->deleteLater();
            start(next);
            return;
        }
        response.status = status.toInt();
        response.url = reply->url();
        for (const auto& pair : reply->rawHeaderPairs())
            response.headers.append({pair.first, pair.second});
        loop_.quit();
    }

    const DownloadRequest& request_;
    QFile& body_;
    QNetworkAccessManager manager_;
    QEventLoop loop_;
    QNetworkReply* reply_ = nullptr; // owned by the manager
    QNetworkReply* finished_ = nullptr;
    QByteArray buffer_;
    std::optional<QUrl> follow_;
    bool decided_ = false;
    int redirects_ = 0;
};

} // namespace

DownloadResponse download(const DownloadRequest& request, std::stop_token stop)
{
    throwIfCancelled(stop);
    QFile body(request.bodyFile);
    if (!body.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        throw files::FileError(QStringLiteral("%1: %2").arg(request.bodyFile, body.errorString()).toStdString());
    Transfer transfer(request, body);
    transfer.start(request.url);
    {
        // The stop may come from any thread: it reaches the transfer through the loop's queue.
        QEventLoop& loop = transfer.loop();
        std::stop_callback onStop(stop, [&loop, &transfer] {
            QMetaObject::invokeMethod(&loop, [&transfer] { transfer.abort(true); }, Qt::QueuedConnection);
        });
        if (!stop.stop_requested())
            transfer.run();
    }
    if (transfer.writeFailed_)
        throw files::FileError(QStringLiteral("%1: %2").arg(request.bodyFile, body.errorString()).toStdString());
    if (transfer.cancelled_ || stop.stop_requested())
        throw CancellationError();
    if (transfer.timedOut_)
        throw TransferError(int(QNetworkReply::TimeoutError), QStringLiteral("The transfer took too long"));
    if (transfer.error)
        throw TransferError(transfer.error->first, transfer.error->second);
    return transfer.response;
}

} // namespace zv::net
