#pragma once
// One HTTPS GET whose body streams into a file, as a blocking call for worker threads. Each call
// and each redirect has a TLS connection of its own, read straight from the socket on the calling
// thread (HTTP/1.1, "Connection: close"): no cookies are sent or kept, nothing is cached, no
// credentials are asked for, and nothing is sent twice. Redirects are followed only where the
// caller's rule allows, each with the same request headers. The reply's head is bounded in size
// and lines, the body is counted while it is read and a body over the cap stops the transfer at
// once; a transfer that stalls (too few bytes for too long) fails. Bodies come by Content-Length,
// in chunks, or up to the close of the connection.
#include <QByteArray>
#include <QList>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <utility>

namespace zv::net {

// The transfer broke off or never got a reply (connection, TLS, time-out, a stall, a reply cut
// short or out of bounds). `code` is the QNetworkReply::NetworkError; the description is Qt's
// text for a socket's failure and a Dutch sentence for the others.
class TransferError : public std::runtime_error {
public:
    TransferError(int code, const QString& description);
    int code() const { return code_; }
    QString description() const { return QString::fromStdString(what()); }

private:
    int code_;
};

struct DownloadRequest {
    QUrl url;
    // Sent with the request and with every followed redirect (for example "Range").
    QList<std::pair<QByteArray, QByteArray>> headers;
    // Longest time without any data before the transfer fails, and longest time in all.
    std::chrono::milliseconds idleTimeout{std::chrono::seconds(90)};
    std::chrono::milliseconds totalTimeout{std::chrono::hours(1)};
    // A stall: fewer than `stallMinimumBytes` arrive within `stallTimeout` (a trickle keeps the
    // idle time-out from ending a transfer that goes nowhere). Zero: no stall check.
    std::chrono::milliseconds stallTimeout{std::chrono::seconds(30)};
    qint64 stallMinimumBytes = 16 * 1024;
    // Whether a redirect to this address is followed; a refused redirect's reply is the final one.
    // Empty: no redirect is followed.
    std::function<bool(const QUrl&)> followRedirect;
    int maximumRedirects = 10;
    // A body with more bytes stops the transfer (`bodyTooLarge`); negative: no cap.
    qint64 maximumBodyBytes = -1;
    // Receives the body of the final reply (created or truncated).
    QString bodyFile;
    // The body bytes received so far, on the calling thread, after each piece.
    std::function<void(qint64 bytes)> progress;
    // The certificates to trust and other TLS settings; none: Qt's defaults (the system's CAs).
    std::optional<QSslConfiguration> tls;
};

struct DownloadResponse {
    int status = 0; // the HTTP status of the final reply
    QUrl url;       // the final reply's address, after followed redirects
    QList<std::pair<QByteArray, QByteArray>> headers;
    qint64 bodyBytes = 0;      // the bytes written to the body file
    bool bodyTooLarge = false; // the body passed the cap and the transfer was stopped

    // The value of a header, by case-insensitive name; none when absent.
    std::optional<QByteArray> header(const QByteArray& name) const;
};

// Runs the request on the calling thread's own event loop; never call it on the UI thread.
// Throws TransferError, CancellationError once `stop` is requested, and files::FileError when the
// body file cannot be written. An HTTP error status is a reply, not an error.
DownloadResponse download(const DownloadRequest& request, std::stop_token stop = {});

} // namespace zv::net
