#pragma once
// Fixtures of the online foundations: waiting for a future on the UI thread, an in-memory keychain,
// a scripted transport, and the maker's account server on a loopback HTTPS server with its
// session, token and grant replies.
#include "Platform/Keychain/Keychain.h"
#include "Platform/Network/HttpSession.h"
#include "Zervikon/Online/OnlineDeployment.h"
#include "Zervikon/Online/SomtodayAccessGrant.h"
#include "tests/support/LoopbackHttpsServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFuture>
#include <QJsonObject>
#include <QMap>
#include <QMutex>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>

namespace zv::test {

// Runs the UI thread's events until the future has ended (at most `seconds`), then returns its
// result or throws its error.
template<class T>
T awaitFuture(QFuture<T> future, int seconds = 30)
{
    const QDeadlineTimer deadline(seconds * 1000);
    while (!future.isFinished() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!future.isFinished())
        throw std::runtime_error("the future did not end in time");
    if constexpr (std::is_void_v<T>)
        future.waitForFinished();
    else
        return future.result();
}

// The exception a future ended with, as the type asked for; fails the test when it ended otherwise.
template<class E, class T>
E awaitFailure(QFuture<T> future)
{
    try {
        awaitFuture(std::move(future));
    } catch (const E& e) {
        return e;
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string("ended with another error: ") + e.what());
    }
    throw std::runtime_error("ended without an error");
}

// A keychain in memory that replaces the system's while it lives. Items keep raw bytes; a
// failing keychain answers every call with `failed`.
class MemoryKeychain final : public keychain::Backend {
public:
    MemoryKeychain() { keychain::setSystemForTesting(this); }
    ~MemoryKeychain() override { keychain::setSystemForTesting(nullptr); }

    keychain::Status read(const keychain::Item& item, QByteArray& data) override;
    keychain::Status write(const keychain::Item& item, const QByteArray& data) override;
    keychain::Status remove(const keychain::Item& item) override;

    // The items by "service/account".
    QMap<QString, QByteArray> items() const;
    void setItem(const QString& service, const QString& account, const QByteArray& data);
    void setFailing(bool failing);

private:
    mutable QMutex lock_;
    QMap<QString, QByteArray> items_;
    bool failing_ = false;
};

// A transport that answers every request with what its function returns (on a worker thread).
class ScriptedTransport final : public net::HttpTransport {
public:
    explicit ScriptedTransport(std::function<net::HttpAnswer(const net::HttpRequest&)> answer)
        : answer_(std::move(answer))
    {
    }
    QFuture<net::HttpAnswer> send(net::HttpRequest request) override;
    int requestCount() const { return requests_; }

private:
    std::function<net::HttpAnswer(const net::HttpRequest&)> answer_;
    std::atomic<int> requests_{0};
};

// The account server: a loopback HTTPS server that is the member issuer of the deployment and the
// transport of every broker while it lives; the maintenance gate starts clear.
class LoopbackAccountServer {
public:
    // A member token prefix of the deployment.
    static constexpr char tokenPrefix[] = "zvt_";

    explicit LoopbackAccountServer(net::HttpSession::Options options = defaultOptions());
    ~LoopbackAccountServer();

    LoopbackHttpsServer server;
    // "https://127.0.0.1:PORT": the member issuer.
    QUrl issuer() const;
    // An issuer of the owner rules on the same server (another host name for the same address).
    QUrl ownerIssuer() const;

    static net::HttpSession::Options defaultOptions();

    // Serves a member's whole sign-in: the sign-in page (which sends the browser to the callback
    // with its state and a code), the session (401 without a token), the token, the quota (937,500
    // of 1,250,000) and the revocation. `signInPages` counts the sign-in pages served.
    void serveMemberSignIn();
    std::atomic<int> signInPages{0};
    // While set, every request of that sign-in is answered as the server does during maintenance:
    // 503 with "X-Tavro-Maintenance: active".
    std::atomic<bool> maintenance{false};
    // While set, the session check refuses every token (401), as for a session revoked elsewhere.
    std::atomic<bool> refusesSessions{false};
    // The requests the server got for an action of the account page ("app-session", …).
    int requests(const QString& action) const;

    // A member session reply for `userID` that ends an hour from now.
    static QJsonObject memberSession(const QUrl& issuer, const QString& userID = memberUserID());
    static QJsonObject ownerSession(const QUrl& issuer);
    static QString memberUserID() { return QStringLiteral("0123456789abcdef0123456789abcdef"); }
    static QString memberToken(char digit = 'a');
    static QByteArray json(const QJsonObject& object);
    static LoopbackHttpsServer::Reply jsonReply(const QJsonObject& object, int status = 200);

private:
    std::shared_ptr<net::HttpSession> session_;
};

// A grant for `accountID` issued at `issuedAt` (seconds since 1970), valid for `lifetime` seconds.
SomtodayAccessGrant makeGrant(const QString& accountID, double issuedAt, double lifetime = 300);

} // namespace zv::test
