/*
 * Puts an in-memory keychain, a scripted transport and a loopback account server in place of the
 * real ones. The keychain holds its items in one map behind a mutex, and the transport answers on
 * a worker thread through a promise. The account server installs itself in process-wide test hooks
 * when constructed and clears them when destroyed, so code under test reaches it without being
 * handed it. Its sign-in handler picks the reply from the `action` in the request's query, and the
 * static helpers build the JSON it returns.
 */
#include "tests/support/OnlineFixtures.h"

#include <QUrlQuery>

#include "Platform/Tasks/WorkPool.h"
#include "Zervikon/Account/AccountBroker.h"
#include "Zervikon/Cloud/CloudAssessmentClient.h"
#include "Zervikon/Online/OnlineMaintenanceState.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QPromise>
#include <QThreadPool>

namespace zv::test {

namespace {

// The same "service/account" form that setItem() joins by hand; the two must stay alike or items
// planted by a test are not found by read().
QString itemKey(const keychain::Item& item) { return item.service + u'/' + item.account; }

} // namespace

keychain::Status MemoryKeychain::read(const keychain::Item& item, QByteArray& data)
{
    QMutexLocker l(&lock_);
    // `data` is left as it was on failure and on a missing item; only success writes to it.
    if (failing_)
        return keychain::Status::failed;
    const auto it = items_.constFind(itemKey(item));
    if (it == items_.constEnd())
        return keychain::Status::itemNotFound;
    data = *it;
    return keychain::Status::success;
}

keychain::Status MemoryKeychain::write(const keychain::Item& item, const QByteArray& data)
{
    QMutexLocker l(&lock_);
    if (failing_)
        return keychain::Status::failed;
    items_.insert(itemKey(item), data);
    return keychain::Status::success;
}

keychain::Status MemoryKeychain::remove(const keychain::Item& item)
{
    QMutexLocker l(&lock_);
    if (failing_)
        return keychain::Status::failed;
    // The map's remove() returns how many entries went, so removing the same item twice gives
    // success and then itemNotFound.
    return items_.remove(itemKey(item)) > 0 ? keychain::Status::success : keychain::Status::itemNotFound;
}

QMap<QString, QByteArray> MemoryKeychain::items() const
{
    QMutexLocker l(&lock_);
    // A copy taken under the lock, so later writes do not change what the caller holds.
    return items_;
}

void MemoryKeychain::setItem(const QString& service, const QString& account, const QByteArray& data)
{
    QMutexLocker l(&lock_);
    // Takes no notice of `failing_`: a test can plant items while read() and write() are answering
    // `failed`.
    items_.insert(service + u'/' + account, data);
}

void MemoryKeychain::setFailing(bool failing)
{
    QMutexLocker l(&lock_);
    // The items stay in the map, so they can be read again once the flag is cleared.
    failing_ = failing;
}

QFuture<net::HttpAnswer> ScriptedTransport::send(net::HttpRequest request)
{
    // Counted before the work is queued, so requestCount() includes requests still waiting for
    // their answer.
    ++requests_;
    auto promise = std::make_shared<QPromise<net::HttpAnswer>>();
    promise->start();
    QFuture<net::HttpAnswer> future = promise->future();
    // The job holds the promise by shared pointer and its own copy of the answer function, so it
    // does not touch the transport, which may be gone when the job runs.
    WorkPool::shared().start([promise, request = std::move(request), answer = answer_] {
        try {
            promise->addResult(answer(request));
        } catch (...) {
            // An exception thrown by the test's function travels through the future, where
            // awaitFuture() throws it again on the waiting side.
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

// The broker's own transport settings, so tests run with its options; the constructor then
// replaces just the TLS part.
net::HttpSession::Options LoopbackAccountServer::defaultOptions() { return AccountBroker::transportOptions(); }

LoopbackAccountServer::LoopbackAccountServer(net::HttpSession::Options options)
{
    // Overwrites whatever TLS settings the caller passed. It must come before the session is
    // built, as the options are moved into it.
    options.tls = server.clientConfiguration();
    session_ = std::make_shared<net::HttpSession>(std::move(options));
    AccountBroker::setTransportForTesting(session_);
    // Starts from the built deployment and changes two fields, so the rest of the deployment stays
    // as built.
    OnlineDeployment deployment = OnlineDeployment::built();
    deployment.productServer = issuer();
    deployment.memberTokenPrefix = QString::fromLatin1(tokenPrefix);
    OnlineDeployment::setCurrentForTesting(deployment);
    // The cloud client's sessions (the member's quota) trust this server too.
    CloudAssessmentClient::setProductionTlsForTesting(server.clientConfiguration());
    OnlineMaintenanceState::shared().resetForTesting();
}

LoopbackAccountServer::~LoopbackAccountServer()
{
    // This body runs before the members are destroyed, so the hooks are cleared while the server
    // and the session still exist.
    CloudAssessmentClient::setProductionTlsForTesting(std::nullopt);
    AccountBroker::setTransportForTesting(nullptr);
    OnlineDeployment::setCurrentForTesting(std::nullopt);
    OnlineMaintenanceState::shared().resetForTesting();
}

void LoopbackAccountServer::serveMemberSignIn()
{
    // The handler captures `this` and reads the flags at each request, so a test can switch
    // maintenance or refusal on halfway through a sign-in.
    server.setHandler([this](const LoopbackHttpsServer::Request& r) {
        using Reply = LoopbackHttpsServer::Reply;
        const QUrlQuery query(QUrl(QString::fromLatin1(r.target)));
        const QString action = query.queryItemValue(QStringLiteral("action"));
        if (maintenance)
            return Reply::withStatus(503).withHeader("X-Tavro-Maintenance", "active");
        if (action == QLatin1String("app-authorize")) {
            ++signInPages;
            // The state from the request goes back unchanged, as OAuth clients use it to match a
            // callback to their own request.
            const QByteArray callback = "eu.velmora.zervikon:/oauth/callback?state=" +
                                        query.queryItemValue(QStringLiteral("state")).toLatin1() + "&code=" + QByteArray(64, 'c');
            return Reply::ok("<!doctype html><title>Aanmelden</title><p>Aanmelden bij Zervikon…</p>"
                             "<script>setTimeout(function(){ location.href = '" + callback + "'; }, 300);</script>",
                             "text/html; charset=utf-8");
        }
        // Must stand before the plain session reply below. Any Authorization header passes; the
        // token itself is not compared.
        if (action == QLatin1String("app-session") && (!r.header("Authorization") || refusesSessions))
            return Reply::withStatus(401);
        if (action == QLatin1String("app-session"))
            return jsonReply(memberSession(issuer()));
        if (action == QLatin1String("app-token")) {
            QJsonObject reply = memberSession(issuer());
            // Filled with 'd' where memberToken() defaults to 'a', so a test can tell an exchanged
            // token from one it stored beforehand.
            reply.insert(QStringLiteral("access_token"), memberToken('d'));
            reply.insert(QStringLiteral("token_type"), QStringLiteral("Bearer"));
            return jsonReply(reply);
        }
        if (action == QLatin1String("app-quota"))
            return Reply::ok(R"({"limit":1250000,"remaining":937500,"unlimited":false})", "application/json");
        if (action == QLatin1String("app-revoke"))
            return Reply::withStatus(204);
        return Reply::withStatus(404);
    });
}

int LoopbackAccountServer::requests(const QString& action) const
{
    int count = 0;
    // Goes by the server's record of requests, so those answered with 401 or 503 count as well.
    for (const LoopbackHttpsServer::Request& r : server.requests())
        if (QUrlQuery(QUrl(QString::fromLatin1(r.target))).queryItemValue(QStringLiteral("action")) == action)
            ++count;
    return count;
}

QUrl LoopbackAccountServer::issuer() const { return QUrl(QStringLiteral("https://127.0.0.1:%1").arg(server.port())); }

QUrl LoopbackAccountServer::ownerIssuer() const
{
    return QUrl(QStringLiteral("https://localhost:%1").arg(server.port()));
}

QJsonObject LoopbackAccountServer::memberSession(const QUrl& issuer, const QString& userID)
{
    return QJsonObject{
        {QStringLiteral("active"), true},
        {QStringLiteral("issuer"), issuer.toString(QUrl::FullyEncoded)},
        {QStringLiteral("client_id"), QStringLiteral("zervikon-macos")},
        {QStringLiteral("user"), QJsonObject{{QStringLiteral("id"), userID},
                                             {QStringLiteral("role"), QStringLiteral("member")},
                                             {QStringLiteral("email"), QStringLiteral("docent@school.example")}}},
        {QStringLiteral("exp"), double(QDateTime::currentSecsSinceEpoch() + 3600)},
    };
}

QJsonObject LoopbackAccountServer::ownerSession(const QUrl& issuer)
{
    QJsonObject session = memberSession(issuer);
    // insert() replaces the whole `user` object, so the member's email goes too; issuer, client
    // and expiry stay.
    session.insert(QStringLiteral("user"),
                   QJsonObject{{QStringLiteral("id"), QStringLiteral("owner")}, {QStringLiteral("role"), QStringLiteral("owner")}});
    return session;
}

QString LoopbackAccountServer::memberToken(char digit)
{
    // The four characters of the prefix and 64 times the digit: 68 characters in all.
    return QString::fromLatin1(tokenPrefix) + QString(64, QLatin1Char(digit));
}

QByteArray LoopbackAccountServer::json(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

LoopbackHttpsServer::Reply LoopbackAccountServer::jsonReply(const QJsonObject& object, int status)
{
    LoopbackHttpsServer::Reply reply = LoopbackHttpsServer::Reply::ok(json(object), "application/json");
    // Set after ok() so that an error status keeps the JSON body and its content type.
    reply.status = status;
    return reply;
}

SomtodayAccessGrant makeGrant(const QString& accountID, double issuedAt, double lifetime)
{
    // The last field is the end time, not the duration: issued at 1000 with the default lifetime
    // of 300, the grant ends at 1300. A negative lifetime makes one that ended before it was
    // issued.
    return SomtodayAccessGrant{accountID, QString::fromLatin1(SomtodayAccessGrant::localEntryFeature), true, issuedAt,
                               issuedAt + lifetime};
}

} // namespace zv::test
