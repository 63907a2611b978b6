#pragma once
// Small HTTPS exchanges with a web service (account, cloud, updates) that keep nothing: no cookies
// are sent or stored, nothing is cached, no credentials are asked for or reused, no redirect is
// followed (a 3xx answer is the final answer), and nothing is sent twice: each exchange has a
// connection of its own. The reply's head is bounded in size and lines while it arrives; the body
// is counted and the transfer stops once it passes the request's cap, so no reply is ever held
// whole beyond it. TLS is checked as Qt checks it by default; tests hand in settings that trust
// their own certificate authority.
#include "Platform/Network/FileDownload.h" // TransferError

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QSslConfiguration>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>
#include <stop_token>
#include <utility>

namespace zv::net {

struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // This request's own idle time-out; the session's shorter one wins.
    std::chrono::milliseconds timeout{std::chrono::seconds(60)};
    // A body with more bytes stops the transfer (`HttpAnswer::bodyTooLarge`); negative: no cap.
    qint64 maximumBodyBytes = -1;
    // Stops this exchange alone once requested; its future then ends with a TransferError.
    std::stop_token stop;
};

struct HttpAnswer {
    // The HTTP status; 0 when the answer was no HTTP answer at all.
    int status = 0;
    // The address the answer came from.
    QUrl url;
    QList<std::pair<QByteArray, QByteArray>> headers;
    // The body; when it passed the cap, the bytes read until then (at most the cap plus one).
    QByteArray body;
    bool bodyTooLarge = false;

    // The value of a header by case-insensitive name; none when absent.
    std::optional<QByteArray> header(const QByteArray& name) const;
};

// What sends a request: a session, or a scripted stand-in in tests.
class HttpTransport {
public:
    virtual ~HttpTransport() = default;
    // Sends `request`; the future ends with the answer (any HTTP status is an answer) or with a
    // TransferError when no complete answer arrived (connection, TLS, time-out, a body cut short,
    // a head out of bounds).
    virtual QFuture<HttpAnswer> send(HttpRequest request) = 0;
};

class HttpSession final : public HttpTransport {
public:
    struct Options {
        // Longest time without any data, and longest time of one exchange in all.
        std::chrono::milliseconds idleTimeout{std::chrono::seconds(10)};
        std::chrono::milliseconds totalTimeout{std::chrono::seconds(15)};
        // The certificates to trust and other TLS settings; none: Qt's defaults.
        std::optional<QSslConfiguration> tls;
        // Connect straight to the host, never through a proxy.
        bool directConnection = false;
    };

    // Each request runs on a thread of its own, on which its future ends.
    explicit HttpSession(Options options);
    // Stops what is still running (those futures end with a TransferError) and waits for it.
    ~HttpSession() override;
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;

    QFuture<HttpAnswer> send(HttpRequest request) override;

    const Options& options() const;

    struct Impl;

private:
    std::shared_ptr<Impl> d;
};

} // namespace zv::net
