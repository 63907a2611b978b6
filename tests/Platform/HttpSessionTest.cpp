// The keep-nothing HTTPS session: no cookies or cache between requests, no redirects followed,
// bodies capped while they arrive, transport failures as TransferErrors; and hostile replies to the
// sessions and the downloads.
#include "Platform/Network/HttpSession.h"

#include "tests/support/LoopbackHttpsServer.h"
#include "tests/support/OnlineFixtures.h"

#include <QFileInfo>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>

namespace zv {
namespace {

using test::LoopbackHttpsServer;
using Reply = LoopbackHttpsServer::Reply;

net::HttpSession::Options trusting(const LoopbackHttpsServer& server)
{
    net::HttpSession::Options options;
    options.tls = server.clientConfiguration();
    return options;
}

net::HttpRequest get(const QUrl& url, qint64 cap = -1)
{
    net::HttpRequest request;
    request.url = url;
    request.maximumBodyBytes = cap;
    return request;
}

TEST(HttpSession, KeepsNoCookiesCacheOrRedirects)
{
    LoopbackHttpsServer server;
    server.setHandler([](const LoopbackHttpsServer::Request& r) {
        if (r.path() == QLatin1String("/moved"))
            return Reply::redirect("/target");
        return Reply::ok("body", "text/plain")
            .withHeader("Set-Cookie", "session=abc; Path=/")
            .withHeader("Cache-Control", "public, max-age=3600");
    });
    net::HttpSession session(trusting(server));
    const net::HttpAnswer first = test::awaitFuture(session.send(get(server.url("/page"))));
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(first.body, "body");
    EXPECT_EQ(first.url, server.url("/page"));
    EXPECT_EQ(first.header("set-cookie"), QByteArray("session=abc; Path=/"));
    test::awaitFuture(session.send(get(server.url("/page"))));
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_FALSE(server.requests()[1].header("Cookie"));

    const net::HttpAnswer moved = test::awaitFuture(session.send(get(server.url("/moved"))));
    EXPECT_EQ(moved.status, 302);
    EXPECT_EQ(moved.header("Location"), QByteArray("/target"));
    EXPECT_EQ(moved.url, server.url("/moved"));
    EXPECT_EQ(server.requests().size(), 3);
}

TEST(HttpSession, CapsBodiesAndReportsBrokenTransfers)
{
    LoopbackHttpsServer server;
    std::atomic<int> mode{0};
    server.setHandler([&](const LoopbackHttpsServer::Request&) {
        switch (mode.load()) {
        case 0: return Reply::ok(QByteArray(100, 'x'));
        case 1: return Reply::dropAfterBytes(Reply::ok(QByteArray(4096, 'x')), 1000);
        default: return Reply::dropped();
        }
    });
    net::HttpSession session(trusting(server));
    const net::HttpAnswer atCap = test::awaitFuture(session.send(get(server.url("/"), 100)));
    EXPECT_FALSE(atCap.bodyTooLarge);
    EXPECT_EQ(atCap.body.size(), 100);
    const net::HttpAnswer over = test::awaitFuture(session.send(get(server.url("/"), 99)));
    EXPECT_TRUE(over.bodyTooLarge);
    EXPECT_EQ(over.status, 200);
    EXPECT_LE(over.body.size(), 100);

    mode = 1;
    test::awaitFailure<net::TransferError>(session.send(get(server.url("/"))));
    mode = 2;
    test::awaitFailure<net::TransferError>(session.send(get(server.url("/"))));

    // Another certificate authority is never trusted.
    LoopbackHttpsServer stranger;
    const auto refused = test::awaitFailure<net::TransferError>(session.send(get(stranger.url("/"))));
    EXPECT_EQ(refused.code(), int(QNetworkReply::SslHandshakeFailedError));
    EXPECT_TRUE(stranger.requests().isEmpty());
}

// A request that changes something (a POST) reaches the server once, also when the server drops
// the connection before it answers: the transport never sends it again on its own. A GET may be.
TEST(HttpSession, APostIsNeverSentTwice)
{
    LoopbackHttpsServer server;
    std::atomic<bool> answer{true};
    server.setHandler([&](const LoopbackHttpsServer::Request&) {
        return answer ? Reply::ok("{}", "application/json") : Reply::dropped();
    });
    net::HttpSession session(trusting(server));
    net::HttpRequest post = get(server.url("/v1/assess"));
    post.method = "POST";
    post.headers = {{"Content-Type", "application/json"}};
    post.body = QByteArray(50000, 'p');
    // A first exchange leaves a kept-alive connection for the next request to reuse.
    const net::HttpAnswer first = test::awaitFuture(session.send(post));
    EXPECT_EQ(first.status, 200);
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].body, post.body);
    EXPECT_EQ(server.requests()[0].header("Content-Length"), QByteArray("50000"));

    answer = false;
    test::awaitFailure<net::TransferError>(session.send(post));
    EXPECT_EQ(server.requests().size(), 2);
    test::awaitFailure<net::TransferError>(session.send(post));
    EXPECT_EQ(server.requests().size(), 3);
}

TEST(HttpSession, EndingTheSessionOrARequestsOwnStopEndsItsTransfers)
{
    LoopbackHttpsServer server;
    server.setHandler([](const LoopbackHttpsServer::Request&) {
        Reply r = Reply::ok("late");
        r.delay = std::chrono::seconds(5);
        return r;
    });
    QFuture<net::HttpAnswer> pending;
    {
        net::HttpSession session(trusting(server));
        pending = session.send(get(server.url("/")));
        std::stop_source stop;
        net::HttpRequest own = get(server.url("/own"));
        own.stop = stop.get_token();
        const QFuture<net::HttpAnswer> stopped = session.send(own);
        const QDeadlineTimer deadline(10000);
        while (server.requests().size() < 2 && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_EQ(server.requests().size(), 2);

        // A request's own stop ends that request alone.
        stop.request_stop();
        EXPECT_EQ(test::awaitFailure<net::TransferError>(stopped).code(), int(QNetworkReply::OperationCanceledError));
        EXPECT_FALSE(pending.isFinished());
    }
    const auto ended = test::awaitFailure<net::TransferError>(pending);
    EXPECT_EQ(ended.code(), int(QNetworkReply::OperationCanceledError));
}

} // namespace
} // namespace zv

namespace zv {
namespace {

// Hostile replies end within their bounds, in the sessions (account, cloud, update feed) and in
// the downloads (model files, update archives) alike: a head without end, one huge header line,
// too many header lines, and a body that trickles in a few bytes at a time.
TEST(HostileReplies, EndWithinTheirBoundsWithAClearError)
{
    using namespace std::chrono_literals;
    const QString headText = "Het antwoord van de server heeft te veel of te lange kopregels.";
    // Within the session's body cap, and hours long at the trickle's pace.
    constexpr qint64 trickled = 24 * 1024;
    struct Case {
        const char* name;
        std::function<Reply()> reply;
        QNetworkReply::NetworkError sessionCode;
        QNetworkReply::NetworkError downloadCode;
        QString downloadText;
    };
    const Case cases[] = {
        {"endless header lines", &Reply::endlessHeaders, QNetworkReply::ProtocolFailure, QNetworkReply::ProtocolFailure, headText},
        {"a 64 MiB header", [] { return Reply::hugeHeader(qint64(64) << 20); }, QNetworkReply::ProtocolFailure,
         QNetworkReply::ProtocolFailure, headText},
        {"150 header lines", [] { return Reply::manyHeaders(150); }, QNetworkReply::ProtocolFailure,
         QNetworkReply::ProtocolFailure, headText},
        // The session's exchange ends at its time in all; a download, which may take an hour, at
        // its stall limit.
        {"a trickling body", [] { return Reply::trickle(QByteArray(trickled, 't'), 50ms, 16); },
         QNetworkReply::TimeoutError, QNetworkReply::TimeoutError,
         "De verbinding liep vast: in 1 seconde kwam er te weinig binnen."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackHttpsServer server;
        server.setHandler([&](const LoopbackHttpsServer::Request&) { return c.reply(); });

        net::HttpSession::Options options = trusting(server);
        options.totalTimeout = 3s;
        net::HttpSession session(options);
        const auto refused = test::awaitFailure<net::TransferError>(session.send(get(server.url("/"), 32 * 1024)));
        EXPECT_EQ(refused.code(), int(c.sessionCode)) << refused.description().toStdString();

        QTemporaryDir dir;
        net::DownloadRequest download;
        download.url = server.url("/file");
        download.bodyFile = dir.filePath("body");
        download.tls = server.clientConfiguration();
        // The trickle ends at the stall limit; the heads end at their bounds, whatever the time the
        // loopback server takes on a loaded machine to start answering.
        download.stallTimeout = c.downloadCode == QNetworkReply::TimeoutError ? 1s : 60s;
        try {
            net::download(download);
            ADD_FAILURE() << "the download ended without an error";
        } catch (const net::TransferError& e) {
            EXPECT_EQ(e.code(), int(c.downloadCode));
            EXPECT_EQ(e.description(), c.downloadText);
        }
        EXPECT_LT(QFileInfo(download.bodyFile).size(), trickled) << "the whole trickle was waited for";
    }
}

} // namespace
} // namespace zv
