// The download layer over the loopback HTTPS server: bodies by length, in chunks and up to the
// close, error statuses as replies, redirect loops, malformed and silent servers, and a server
// whose certificate the client does not trust.
#include "Platform/Network/FileDownload.h"
#include "tests/support/LoopbackHttpsServer.h"

#include <QFile>
#include <QNetworkReply>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;
using Reply = LoopbackHttpsServer::Reply;
using Request = LoopbackHttpsServer::Request;

namespace FileDownloadTest {

struct Client {
    LoopbackHttpsServer server;
    QTemporaryDir dir;
    net::DownloadRequest request(const QString& path)
    {
        net::DownloadRequest r;
        r.url = server.url(path);
        r.bodyFile = dir.filePath("body");
        r.tls = server.clientConfiguration();
        return r;
    }
    QByteArray body() const
    {
        QFile f(dir.filePath("body"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

std::optional<int> transferCode(const std::function<void()>& call)
{
    try {
        call();
    } catch (const net::TransferError& e) {
        return e.code();
    }
    return std::nullopt;
}

} // namespace FileDownloadTest

using namespace FileDownloadTest;

TEST(FileDownload, BodiesComeByLengthInChunksOrUpToTheClose)
{
    Client c;
    c.server.setHandler([](const Request& r) {
        if (r.path() == "/chunked") {
            Reply reply = Reply::ok("4;ext=1\r\nWiki\r\n6\r\npedia \r\nE\r\nin \r\n\r\nchunks.\r\n0\r\nX-Trailer: 1\r\n\r\n");
            reply.withHeader("Transfer-Encoding", "chunked");
            return reply;
        }
        if (r.path() == "/missing")
            return Reply::withStatus(404, "niet gevonden");
        return Reply::ok("hallo wereld");
    });
    std::vector<qint64> progress;
    net::DownloadRequest plain = c.request("/plain");
    plain.progress = [&](qint64 n) { progress.push_back(n); };
    const net::DownloadResponse r = net::download(plain);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(c.body(), "hallo wereld");
    EXPECT_EQ(r.header("content-type"), "application/octet-stream");
    EXPECT_EQ(progress.back(), 12);

    EXPECT_EQ(net::download(c.request("/chunked")).bodyBytes, 24);
    EXPECT_EQ(c.body(), "Wikipedia in \r\n\r\nchunks.");

    const net::DownloadResponse missing = net::download(c.request("/missing"));
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(c.body(), "niet gevonden");

    net::DownloadRequest capped = c.request("/plain");
    capped.maximumBodyBytes = 5;
    EXPECT_TRUE(net::download(capped).bodyTooLarge);
}

TEST(FileDownload, BrokenAndSilentServersAreTransferErrors)
{
    Client c;
    c.server.setHandler([](const Request& r) {
        if (r.path() == "/loop")
            return Reply::redirect("/loop");
        if (r.path() == "/long-head")
            return Reply::ok("x").withHeader("X-Filler", QByteArray(70 * 1024, 'a'));
        if (r.path() == "/bad-chunk")
            return Reply::ok("zz\r\nab\r\n0\r\n\r\n").withHeader("Transfer-Encoding", "chunked");
        if (r.path() == "/cut")
            return Reply::dropAfterBytes(Reply::ok(QByteArray(5000, 'b')), 100);
        if (r.path() == "/silent") {
            Reply reply = Reply::ok("later");
            reply.delay = std::chrono::seconds(10);
            return reply;
        }
        return Reply::dropped();
    });
    net::DownloadRequest loop = c.request("/loop");
    loop.followRedirect = [](const QUrl&) { return true; };
    EXPECT_EQ(transferCode([&] { net::download(loop); }), QNetworkReply::TooManyRedirectsError);
    loop.followRedirect = {};
    EXPECT_EQ(net::download(loop).status, 302) << "a refused redirect is the final reply";
    EXPECT_EQ(transferCode([&] { net::download(c.request("/long-head")); }), QNetworkReply::ProtocolFailure);
    EXPECT_EQ(transferCode([&] { net::download(c.request("/bad-chunk")); }), QNetworkReply::ProtocolFailure);
    EXPECT_EQ(transferCode([&] { net::download(c.request("/cut")); }), QNetworkReply::RemoteHostClosedError);
    EXPECT_EQ(transferCode([&] { net::download(c.request("/dropped")); }), QNetworkReply::RemoteHostClosedError);
    net::DownloadRequest silent = c.request("/silent");
    silent.idleTimeout = std::chrono::milliseconds(300);
    EXPECT_EQ(transferCode([&] { net::download(silent); }), QNetworkReply::TimeoutError);
}

TEST(FileDownload, OnlyTheTrustedAuthorityIsAccepted)
{
    Client c;
    LoopbackHttpsServer other;
    c.server.setHandler([](const Request&) { return Reply::ok("geheim"); });
    net::DownloadRequest request = c.request("/");
    request.tls = other.clientConfiguration(); // trusts another server's CA
    EXPECT_EQ(transferCode([&] { net::download(request); }), QNetworkReply::SslHandshakeFailedError);
    request.tls.reset(); // the system's CAs do not know the test CA either
    EXPECT_EQ(transferCode([&] { net::download(request); }), QNetworkReply::SslHandshakeFailedError);
    EXPECT_TRUE(c.server.requests().isEmpty());
}
