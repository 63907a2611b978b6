#include "Platform/Network/FileDownload.h"

#include "Platform/Files/AtomicFile.h"
#include "Platform/Tasks/Cancellation.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkReply>
#include <QSslSocket>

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

// The socket is polled in slices this long, so a stop is seen within one slice.
constexpr int pollSlice = 100;
constexpr qsizetype headLimit = 64 * 1024;
constexpr qsizetype chunkLineLimit = 1024;
constexpr qsizetype writeBlock = 1 << 20;
constexpr qsizetype readBlock = 1 << 20;

bool isRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

[[noreturn]] void transportFailure(QNetworkReply::NetworkError code, const QString& text)
{
    throw TransferError(int(code), text);
}

QNetworkReply::NetworkError codeOf(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError: return QNetworkReply::ConnectionRefusedError;
    case QAbstractSocket::RemoteHostClosedError: return QNetworkReply::RemoteHostClosedError;
    case QAbstractSocket::HostNotFoundError: return QNetworkReply::HostNotFoundError;
    case QAbstractSocket::SocketTimeoutError: return QNetworkReply::TimeoutError;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError: return QNetworkReply::SslHandshakeFailedError;
    case QAbstractSocket::ProxyConnectionRefusedError:
    case QAbstractSocket::ProxyConnectionClosedError:
    case QAbstractSocket::ProxyConnectionTimeoutError:
    case QAbstractSocket::ProxyNotFoundError:
    case QAbstractSocket::ProxyProtocolError:
    case QAbstractSocket::ProxyAuthenticationRequiredError: return QNetworkReply::UnknownProxyError;
    default: return QNetworkReply::UnknownNetworkError;
    }
}

// One HTTP/1.1 exchange on its own TLS connection, read straight from the socket on the calling
// thread: the head, then the body by Content-Length, chunks, or up to the close.
class Exchange {
public:
    Exchange(const DownloadRequest& request, const QUrl& url, QFile& body, const std::stop_token& stop,
             const QDeadlineTimer& total)
        : request_(request), url_(url), body_(body), stop_(stop), total_(total)
    {
    }

    DownloadResponse run(std::optional<QUrl>& follow)
    {
        connect();
        sendRequest();
        readHead();
        DownloadResponse response;
        response.status = status_;
        response.url = url_;
        response.headers = headers_;
        if (isRedirectStatus(status_) && request_.followRedirect) {
            if (const std::optional<QByteArray> location = response.header("Location"); location && !location->isEmpty()) {
                const QUrl target = url_.resolved(QUrl::fromEncoded(*location, QUrl::StrictMode));
                if (target.isValid() && request_.followRedirect(target)) {
                    follow = target;
                    return response;
                }
            }
        }
        readBody(response);
        return response;
    }

private:
    void checkStopAndTime()
    {
        throwIfCancelled(stop_);
        if (total_.hasExpired())
            transportFailure(QNetworkReply::TimeoutError, QStringLiteral("The transfer took too long"));
    }

    void failFromSocket()
    {
        transportFailure(codeOf(socket_.error()), socket_.errorString());
    }

    void connect()
    {
        if (url_.scheme() != QLatin1String("https"))
            transportFailure(QNetworkReply::ProtocolUnknownError, QStringLiteral("Only https is supported"));
        socket_.setSslConfiguration(request_.tls ? *request_.tls : QSslConfiguration::defaultConfiguration());
        socket_.setProtocol(QSsl::TlsV1_2OrLater);
        socket_.connectToHostEncrypted(url_.host(), quint16(url_.port(443)));
        QElapsedTimer idle;
        idle.start();
        while (!socket_.isEncrypted()) {
            checkStopAndTime();
            if (socket_.waitForEncrypted(pollSlice))
                break;
            if (socket_.state() == QAbstractSocket::UnconnectedState || socket_.error() != QAbstractSocket::SocketTimeoutError)
                failFromSocket();
            if (idle.hasExpired(request_.idleTimeout.count()))
                transportFailure(QNetworkReply::TimeoutError, QStringLiteral("The connection timed out"));
        }
    }

    void sendRequest()
    {
        QByteArray target = url_.path(QUrl::FullyEncoded).toLatin1();
        if (target.isEmpty())
            target = "/";
        if (url_.hasQuery())
            target += '?' + url_.query(QUrl::FullyEncoded).toLatin1();
        QByteArray head = "GET " + target + " HTTP/1.1\r\nHost: " + url_.host(QUrl::FullyEncoded).toLatin1();
        if (url_.port() != -1 && url_.port() != 443)
            head += ':' + QByteArray::number(url_.port());
        head += "\r\n";
        for (const auto& [name, value] : request_.headers)
            head += name + ": " + value + "\r\n";
        head += "Connection: close\r\n\r\n";
        socket_.write(head);
        while (socket_.bytesToWrite() > 0) {
            checkStopAndTime();
            if (!socket_.waitForBytesWritten(pollSlice) && socket_.error() != QAbstractSocket::SocketTimeoutError)
                failFromSocket();
        }
    }

    // More bytes from the socket into `pending_`; false at the end of the connection.
    bool fill()
    {
        QElapsedTimer idle;
        idle.start();
        for (;;) {
            if (socket_.bytesAvailable() > 0) {
                const qsizetype at = pending_.size();
                const qint64 n = std::min<qint64>(socket_.bytesAvailable(), readBlock);
                pending_.resize(at + n);
                const qint64 got = socket_.read(pending_.data() + at, n);
                pending_.resize(at + std::max<qint64>(got, 0));
                if (got > 0)
                    return true;
            }
            if (socket_.state() != QAbstractSocket::ConnectedState)
                return false;
            checkStopAndTime();
            if (socket_.waitForReadyRead(pollSlice)) {
                idle.restart();
                continue;
            }
            if (socket_.bytesAvailable() > 0 || socket_.state() != QAbstractSocket::ConnectedState)
                continue;
            if (socket_.error() != QAbstractSocket::SocketTimeoutError)
                failFromSocket();
            if (idle.hasExpired(request_.idleTimeout.count()))
                transportFailure(QNetworkReply::TimeoutError, QStringLiteral("No data within the time-out"));
        }
    }

    void readHead()
    {
        qsizetype end = -1;
        while ((end = pending_.indexOf("\r\n\r\n")) < 0) {
            if (pending_.size() > headLimit)
                transportFailure(QNetworkReply::ProtocolFailure, QStringLiteral("The reply's head is too long"));
            if (!fill())
                transportFailure(QNetworkReply::RemoteHostClosedError, QStringLiteral("Connection closed before the reply"));
        }
        if (end > headLimit)
            transportFailure(QNetworkReply::ProtocolFailure, QStringLiteral("The reply's head is too long"));
        const QList<QByteArray> lines = pending_.left(end).split('\n');
        pending_.remove(0, end + 4);
        const QList<QByteArray> statusLine = lines.value(0).trimmed().split(' ');
        bool ok = false;
        status_ = statusLine.value(1).toInt(&ok);
        if (!statusLine.value(0).startsWith("HTTP/1.") || !ok || status_ < 100 || status_ > 999)
            transportFailure(QNetworkReply::ProtocolFailure, QStringLiteral("The reply is not HTTP"));
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                transportFailure(QNetworkReply::ProtocolFailure, QStringLiteral("A malformed header"));
            headers_.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }
    }

    std::optional<QByteArray> header(const QByteArray& name) const
    {
        for (const auto& [key, value] : headers_)
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        return std::nullopt;
    }

    // Takes up to `n` body bytes from `pending_` into the file; false once the cap is passed.
    bool take(DownloadResponse& response, qint64 n)
    {
        if (request_.maximumBodyBytes >= 0 && response.bodyBytes + n > request_.maximumBodyBytes) {
            response.bodyTooLarge = true;
            return false;
        }
        if (out_.isEmpty() && n == pending_.size() && n >= writeBlock) {
            // A large piece goes to the file as it is.
            std::swap(out_, pending_);
            flush();
        } else {
            out_.append(pending_.constData(), qsizetype(n));
            pending_.remove(0, qsizetype(n));
            if (out_.size() >= writeBlock)
                flush();
        }
        response.bodyBytes += n;
        if (request_.progress)
            request_.progress(response.bodyBytes);
        return true;
    }

    void flush()
    {
        if (!out_.isEmpty() && body_.write(out_) != out_.size())
            throw files::FileError(
                QStringLiteral("%1: %2").arg(request_.bodyFile, body_.errorString()).toStdString());
        out_.clear();
    }

    void readBody(DownloadResponse& response)
    {
        out_.reserve(writeBlock + readBlock);
        const bool noBody = status_ < 200 || status_ == 204 || status_ == 304;
        const std::optional<QByteArray> encoding = header("Transfer-Encoding");
        const std::optional<QByteArray> length = header("Content-Length");
        if (noBody) {
        } else if (encoding && encoding->toLower().contains("chunked")) {
            readChunks(response);
        } else if (length) {
            bool ok = false;
            const qint64 expected = length->toLongLong(&ok);
            if (!ok || expected < 0)
                transportFailure(QNetworkReply::ProtocolFailure, QStringLiteral("A malformed Content-Length"));
            while (response.bodyBytes < expected) {
                if (pending_.isEmpty() && !fill())
                    transportFailure(QNetworkReply::RemoteHostClosedError,
                                     QStringLiteral("Connection closed before the end of the body"));
                if (!take(response, std::min<qint64>(pending_.size(), expected - response.bodyBytes)))
                    break;
            }
        } else {
            while (!pending_.isEmpty() || fill())
                if (!take(response, pending_.size()))
                    break;
        }
        flush();
    }

    QByteArray chunkLine()
    {
        qsizetype end = -1;
        while ((end = pending_.indexOf("\r\n")) < 0) {
            if (pending_.size() > chunkLineLimit || !fill())
                transportFailure(QNetworkReply::ProtocolFailure, QStringLiteral("A malformed chunk"));
        }
        QByteArray line = pending_.left(end);
        pending_.remove(0, end + 2);
        return line;
    }

    void readChunks(DownloadResponse& response)
    {
        for (;;) {
            const QByteArray sizeLine = chunkLine();
            bool ok = false;
            const qint64 size = sizeLine.split(';').value(0).trimmed().toLongLong(&ok, 16);
            if (!ok || size < 0)
                transportFailure(QNetworkReply::ProtocolFailure, QStringLiteral("A malformed chunk size"));
            if (size == 0) {
                while (!chunkLine().isEmpty()) {
                }
                return;
            }
            for (qint64 left = size; left > 0;) {
                if (pending_.isEmpty() && !fill())
                    transportFailure(QNetworkReply::RemoteHostClosedError,
                                     QStringLiteral("Connection closed inside a chunk"));
                const qint64 n = std::min<qint64>(pending_.size(), left);
                if (!take(response, n))
                    return;
                left -= n;
            }
            if (!chunkLine().isEmpty())
                transportFailure(QNetworkReply::ProtocolFailure, QStringLiteral("A malformed chunk end"));
        }
    }

    const DownloadRequest& request_;
    QUrl url_;
    QFile& body_;
    const std::stop_token& stop_;
    const QDeadlineTimer& total_;
    QSslSocket socket_;
    QByteArray pending_;
    QByteArray out_;
    int status_ = 0;
    QList<std::pair<QByteArray, QByteArray>> headers_;
};

} // namespace

DownloadResponse download(const DownloadRequest& request, std::stop_token stop)
{
    throwIfCancelled(stop);
    QFile body(request.bodyFile);
    if (!body.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        throw files::FileError(QStringLiteral("%1: %2").arg(request.bodyFile, body.errorString()).toStdString());
    const QDeadlineTimer total(request.totalTimeout);
    QUrl url = request.url;
    for (int redirects = 0;; ++redirects) {
        std::optional<QUrl> follow;
        DownloadResponse response = Exchange(request, url, body, stop, total).run(follow);
        if (!follow)
            return response;
        if (redirects >= request.maximumRedirects)
            transportFailure(QNetworkReply::TooManyRedirectsError, QStringLiteral("Too many redirects"));
        url = *follow;
    }
}

} // namespace zv::net
