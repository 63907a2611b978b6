#pragma once
// A scriptable HTTPS server on the loopback interface for the tests of every network client
// (model download, cloud, account, updates, web documents).
//
// It listens on 127.0.0.1 at a random port, on a thread of its own, so clients may block on any
// thread while it answers. Each server makes its own certificate authority and a server
// certificate for "127.0.0.1" and "localhost" (OpenSSL, EC P-256, valid for a day); a client
// under test trusts that CA and nothing else through clientConfiguration(). Certificate checks
// are never switched off.
//
// Every request is answered by the handler, which sees the parsed request and returns a Reply:
// status, headers, a body (whole or streamed piece by piece), a delay before the reply, a
// connection dropped after some body bytes or before any reply, a Content-Length other than the
// body's, redirects, 200 or 206 with Content-Range. Each reply closes its connection. Requests are
// recorded in arrival order for the test to inspect.
//
//     LoopbackHttpsServer server;
//     server.setHandler([&](const LoopbackHttpsServer::Request& r) {
//         if (r.sequence == 0)
//             return LoopbackHttpsServer::Reply::dropAfterBytes(LoopbackHttpsServer::Reply::ranged(r, data), 10);
//         return LoopbackHttpsServer::Reply::ranged(r, data);
//     });
//     request.setSslConfiguration(server.clientConfiguration());
//     get(server.url("/files/a.bin"));
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace zv::test {

class LoopbackHttpsServer {
public:
    struct Request {
        int sequence = 0;  // 0 for the first request the server got, then counting up
        QByteArray method; // "GET", "POST", …
        QByteArray target; // the request target as sent: path and query
        QList<std::pair<QByteArray, QByteArray>> headers;
        QByteArray body; // by Content-Length

        // The value of a header by case-insensitive name; none when absent.
        std::optional<QByteArray> header(const QByteArray& name) const;
        // The target's path, percent-decoded.
        QString path() const;
        // "Range: bytes=FIRST-LAST" as (FIRST, LAST), LAST inclusive; none when absent or of
        // another form.
        std::optional<std::pair<qint64, qint64>> range() const;
    };

    struct Reply {
        int status = 200;
        QList<std::pair<QByteArray, QByteArray>> headers;
        QByteArray body;
        // A streamed body instead of `body`: `streamedLength` bytes, `source(offset, length)`
        // giving each piece (at most 1 MiB at a time; called on the server's thread).
        qint64 streamedLength = -1;
        std::function<QByteArray(qint64 offset, qint64 length)> source;
        // The Content-Length sent; none: the body's length (none is sent when the headers name a
        // Transfer-Encoding: the body is then sent as it is, its chunks written by the handler).
        std::optional<qint64> contentLength;
        // Waits this long before the status line.
        std::chrono::milliseconds delay{0};
        // Closes the connection after this many body bytes.
        std::optional<qint64> dropAfter;
        // Closes the connection without any reply.
        bool dropWithoutReply = false;
        // Header lines streamed after the status line, before `headers`: `headerStreamLength`
        // bytes (negative: without end, until the client goes), `headerStream(offset, length)`
        // giving each piece.
        qint64 headerStreamLength = 0;
        std::function<QByteArray(qint64 offset, qint64 length)> headerStream;
        // The body in pieces of `trickleBytes`, one every `trickleInterval` (zero: all at once).
        std::chrono::milliseconds trickleInterval{0};
        qint64 trickleBytes = 1;

        static Reply ok(QByteArray body, QByteArray contentType = "application/octet-stream");
        static Reply withStatus(int status, QByteArray body = {});
        static Reply redirect(const QByteArray& location, int status = 302);
        // 206 with "Content-Range: bytes FIRST-LAST/SIZE" for the request's range of `whole`, or
        // 200 with all of `whole` when the request has no range (416 for a range outside it).
        static Reply ranged(const Request& request, const QByteArray& whole);
        // The same over a streamed body of `size` bytes.
        static Reply rangedStream(const Request& request, qint64 size,
                                  std::function<QByteArray(qint64 offset, qint64 length)> source);
        static Reply dropAfterBytes(Reply reply, qint64 bytes);
        static Reply dropped();
        // Header lines "X-Filler-N: …" without end.
        static Reply endlessHeaders();
        // One header line whose value has `bytes` bytes.
        static Reply hugeHeader(qint64 bytes);
        // `lines` short header lines.
        static Reply manyHeaders(int lines);
        // `body` a few bytes at a time, each piece after `interval`.
        static Reply trickle(QByteArray body, std::chrono::milliseconds interval, qint64 bytesPerPiece = 1);
        Reply& withHeader(const QByteArray& name, const QByteArray& value);
        // The length of the body this reply sends.
        qint64 bodyLength() const { return source ? streamedLength : body.size(); }
    };

    using Handler = std::function<Reply(const Request&)>;

    struct Options {
        // Plain HTTP instead of TLS (the loopback cloud test server of a trial build).
        bool plainHttp = false;
        // The port to listen on when it is free; otherwise, and for 0, a free one.
        quint16 preferredPort = 0;
    };

    // Makes the certificates and starts listening; throws std::runtime_error when it cannot.
    LoopbackHttpsServer();
    explicit LoopbackHttpsServer(Options options);
    ~LoopbackHttpsServer();
    LoopbackHttpsServer(const LoopbackHttpsServer&) = delete;
    LoopbackHttpsServer& operator=(const LoopbackHttpsServer&) = delete;

    // Replaces the handler; without one every request gets 404. Called on the server's thread, and a
    // streamed reply's `source` after it, until the server stops: whatever either captures by
    // reference is declared before the server.
    void setHandler(Handler handler);
    // A handler that serves these paths with ranges (Reply::ranged) and 404 for anything else.
    void serveFiles(QMap<QString, QByteArray> files);

    // The web engine's command-line switch that accepts the key every server of this process
    // presents (for a sign-in page in a real web view); set before the engine starts.
    static QByteArray webEngineTrustFlag();
    // The web engine's switch that resolves each of `hosts` to 127.0.0.1:`port` (so a real web
    // view reaches a loopback server under an outside name, and nothing leaves the machine).
    static QByteArray webEngineHostMap(const QStringList& hosts, quint16 port);
    // A port of 127.0.0.1 that is free now (without an application object); 0 when none.
    static quint16 freeLoopbackPort();

    quint16 port() const;
    // "https://127.0.0.1:PORT" + path ("http" for a plain server).
    QUrl url(const QString& path) const;
    // TLS settings that trust this server's CA only.
    QSslConfiguration clientConfiguration() const;
    // The CA certificate in PEM, and a file holding it (for command-line clients).
    QByteArray caCertificatePem() const;
    QString caCertificateFile() const;

    QList<Request> requests() const;
    void clearRequests();

    struct Impl;

private:
    void stop();
    std::unique_ptr<Impl> d;
};

} // namespace zv::test
