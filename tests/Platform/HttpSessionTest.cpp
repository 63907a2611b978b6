// The keep-nothing HTTPS session: no cookies or cache between requests, no redirects followed,
// bodies capped while they arrive, transport failures as TransferErrors.
#include "Platform/Network/HttpSession.h"

#include "tests/support/LoopbackHttpsServer.h"
#include "tests/support/OnlineFixtures.h"

#include <QNetworkReply>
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

TEST(HttpSession, EndingTheSessionEndsItsTransfers)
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
        const QDeadlineTimer deadline(10000);
        while (server.requests().isEmpty() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_FALSE(server.requests().isEmpty());
    }
    const auto ended = test::awaitFailure<net::TransferError>(pending);
    EXPECT_EQ(ended.code(), int(QNetworkReply::OperationCanceledError));
}

} // namespace
} // namespace zv
