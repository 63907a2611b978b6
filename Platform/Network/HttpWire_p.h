#pragma once
// One HTTP/1.1 exchange on a connection of its own ("Connection: close"), read straight from the
// socket on the calling thread: the request, the reply's head and its body by Content-Length, in
// chunks or up to the close. Every part of the reply is bounded while it arrives: the head's size
// and number of lines, the time without any byte, a stall (too few bytes within a window), the
// time in all, and the body through the caller's sink. Used by the downloads and the sessions.
#include "Platform/Network/FileDownload.h" // TransferError

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>
#include <utility>

namespace zv::net::wire {

using Headers = QList<std::pair<QByteArray, QByteArray>>;

// A reply's head may hold at most this many bytes (status line and header lines together) and
// this many header lines.
inline constexpr qsizetype maximumHeadBytes = 64 * 1024;
inline constexpr int maximumHeaderLines = 100;

struct Bounds {
    // Longest time without any byte.
    std::chrono::milliseconds idleTimeout{std::chrono::seconds(90)};
    // A stall: fewer than `stallMinimumBytes` within each `stallWindow` (zero: not checked).
    std::chrono::milliseconds stallWindow{0};
    qint64 stallMinimumBytes = 0;
    // The end of the whole exchange.
    QDeadlineTimer deadline = QDeadlineTimer::Forever;
    // Plain HTTP is allowed (the loopback test server); otherwise only https.
    bool allowPlainHttp = false;
    // Straight to the host, never through a proxy.
    bool directConnection = false;
    // The certificates to trust; none: Qt's defaults (the system's CAs).
    std::optional<QSslConfiguration> tls;
};

struct Head {
    int status = 0;
    Headers headers;
    std::optional<QByteArray> header(const QByteArray& name) const;
};

// Throws TransferError for every failure of the connection or the reply, and CancellationError
// once `stop` is requested.
class Exchange {
public:
    Exchange(QUrl url, const Bounds& bounds, std::stop_token stop);

    // Connects and sends the request; a body goes with its Content-Length.
    void send(const QByteArray& method, const Headers& headers, const QByteArray& body = {});
    // The final head (interim 1xx heads are skipped, within the same bounds).
    Head readHead();
    // Hands the body to `sink` piece by piece; a sink that answers false stops the transfer (the
    // rest is not read). `noBody`: the request was a HEAD.
    void readBody(const Head& head, bool noBody, const std::function<bool(const char*, qsizetype)>& sink);

    const QUrl& url() const { return url_; }

private:
    void checkStopAndTime();
    void checkStall(qint64 arrived);
    [[noreturn]] void failFromSocket();
    void connect();
    bool fill();
    std::optional<QByteArray> line(qsizetype limit);
    void readChunks(const std::function<bool(const char*, qsizetype)>& sink);
    bool deliver(const std::function<bool(const char*, qsizetype)>& sink, qsizetype n);

    QUrl url_;
    Bounds bounds_;
    std::stop_token stop_;
    QSslSocket socket_;
    QByteArray pending_;
    qsizetype headBytes_ = 0;
    // The stall window: when it started and what arrived in it.
    QDeadlineTimer windowEnd_;
    qint64 windowBytes_ = 0;
};

} // namespace zv::net::wire
