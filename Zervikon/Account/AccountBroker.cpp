/*
 * Signs a user in through the browser and manages the resulting token with the account server. The
 * caller opens the URL from authorization(), passes the callback to code() together with the saved
 * state, and trades that code and the saved verifier for a token in exchange(); verify() and
 * revoke() then use the token. The four network methods go through fetch, which shares one
 * transport and passes the maintenance gate before and after each request. Whether the issuer is
 * the member one decides the endpoints, the token forms and the accepted user.
 */
#include "Zervikon/Account/AccountBroker.h"

#include "Platform/Tasks/WorkPool.h"
#include "Zervikon/Cloud/CloudAssessmentClient.h"
#include "Zervikon/Online/OnlineDeployment.h"
#include "Zervikon/Online/OnlineMaintenanceState.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QMutex>
#include <QPromise>
#include <QRandomGenerator>
#include <QThreadPool>
#include <QUrlQuery>

#include <array>

namespace zv {

namespace {

using ErrorCase = AccountError::Case;

// Inside a future's continuation the exception is stored in the resulting future, so the checks
// there refuse in the same way as the direct ones.
[[noreturn]] void refuse(ErrorCase c) { throw AccountError(c); }

constexpr qsizetype maximumTokenBytes = 1024;

// Base64 with "-" for "+", "_" for "/" and no padding.
QString base64URLText(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// 32 bytes of the system's cryptographic random source: 43 characters.
QString pkceRandomValue()
{
    std::array<quint32, 8> words{};
    QRandomGenerator::system()->fillRange(words.data(), qsizetype(words.size()));
    return base64URLText(QByteArray(reinterpret_cast<const char*>(words.data()), qsizetype(sizeof(words))));
}

bool isLowerHexText(QStringView text, qsizetype length)
{
    return text.size() == length && std::all_of(text.begin(), text.end(), [](QChar c) {
               return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
           });
}

// 1 to 1,024 characters of A-Z, a-z, 0-9 and "-._~+/=" (all ASCII, so as many UTF-8 bytes).
bool isAccountTokenText(QStringView text)
{
    return !text.isEmpty() && text.size() <= maximumTokenBytes && std::all_of(text.begin(), text.end(), [](QChar c) {
               return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-'
                      || c == u'.' || c == u'_' || c == u'~' || c == u'+' || c == u'/' || c == u'=';
           });
}

QString accountScriptName(int script)
{
    // Indexed with the integer value of a Script, so the order here must follow that of the
    // enumerators.
    static const char* const names[] = {"start.php", "token.php", "session.php", "revoke.php"};
    return QString::fromLatin1(names[script]);
}

// The form body: each value percent-encoded but for A-Z, a-z, 0-9 and "-._~".
QByteArray accountFormBody(const QList<std::pair<QByteArray, QString>>& pairs)
{
    QByteArray body;
    for (const auto& [name, value] : pairs) {
        if (!body.isEmpty())
            body += '&';
        // A "+" in a token must not arrive as a space, so "a+b" is sent as "a%2Bb". Names are not
        // encoded and have to be plain.
        body += name + '=' + value.toUtf8().toPercentEncoding();
    }
    return body;
}

struct CallbackQueryItem {
    QString name;
    std::optional<QString> value; // none without "="
};

// The items of a URL's query as written: split at "&", then at the first "=", percent-decoded.
QList<CallbackQueryItem> callbackQueryItems(const QUrl& url)
{
    QList<CallbackQueryItem> items;
    // Splitting works on the encoded form and decoding comes last, so an escaped separator stays
    // inside its value: "state=a%26b" is one item with the value "a&b".
    const QString query = url.query(QUrl::FullyEncoded);
    // Splitting an empty text would give one empty item instead of none.
    if (query.isEmpty())
        return items;
    for (const QString& part : query.split(u'&')) {
        // Only the first "=" separates, so "code=ab==" keeps the value "ab==". A "+" also stays a
        // "+", as percent-decoding does not make it a space.
        const qsizetype equals = part.indexOf(u'=');
        CallbackQueryItem item;
        item.name = QUrl::fromPercentEncoding(part.left(equals < 0 ? part.size() : equals).toUtf8());
        if (equals >= 0)
            item.value = QUrl::fromPercentEncoding(part.mid(equals + 1).toUtf8());
        items.append(item);
    }
    return items;
}

// Guards both pointers below, which may be read and replaced from different threads.
QMutex accountTransportLock;
std::shared_ptr<net::HttpTransport> accountTransportForTesting;
std::shared_ptr<net::HttpTransport> accountProcessTransport;

// The one transport of all account requests, made on first use; it ends with the application.
std::shared_ptr<net::HttpTransport> accountTransport()
{
    QMutexLocker lock(&accountTransportLock);
    // The transport set for testing takes precedence, and the real one is then not even created.
    if (accountTransportForTesting)
        return accountTransportForTesting;
    if (!accountProcessTransport) {
        accountProcessTransport = std::make_shared<net::HttpSession>(AccountBroker::transportOptions());
        qAddPostRoutine([] {
            // Declared outside the inner block so that the last reference is dropped after the
            // lock is released; the session's destructor then never runs with the lock held.
            std::shared_ptr<net::HttpTransport> ending;
            {
                QMutexLocker l(&accountTransportLock);
                ending.swap(accountProcessTransport);
            }
        });
    }
    return accountProcessTransport;
}

} // namespace

AccountBroker::AccountBroker(QUrl issuer, QUrl callback, QString clientID)
    : issuer_(std::move(issuer)), callback_(std::move(callback)), clientID_(std::move(clientID))
{
}

QUrl AccountBroker::memberIssuer() { return OnlineDeployment::current().productServer; }
QUrl AccountBroker::ownerIssuer() { return OnlineDeployment::current().mainSite; }
QUrl AccountBroker::productionCallback() { return QUrl(QStringLiteral("eu.velmora.zervikon:/oauth/callback")); }

std::optional<AccountBroker> AccountBroker::current()
{
    // Trial builds get no broker at all, so callers must handle the empty result.
    if (CloudAssessmentClient::isTrialBuild())
        return std::nullopt;
    const bool member = CloudAssessmentClient::isSyntheticPilotBuild() || CloudAssessmentClient::isReviewedCloudBuild();
    return AccountBroker(member ? memberIssuer() : ownerIssuer(), productionCallback(),
                         QString::fromLatin1(productionClientID));
}

std::optional<AccountBroker> AccountBroker::invited()
{
    // Unlike current(), this uses the member issuer whatever other kind of build it is.
    if (CloudAssessmentClient::isTrialBuild())
        return std::nullopt;
    return AccountBroker(memberIssuer(), productionCallback(), QString::fromLatin1(productionClientID));
}

// The kind of broker is not stored but found by comparing with the deployment's product server on
// each call. An issuer that differs in any part of the URL is treated as the owner's.
bool AccountBroker::isMemberIssuer() const { return issuer_ == memberIssuer(); }

net::HttpSession::Options AccountBroker::transportOptions()
{
    net::HttpSession::Options options;
    options.idleTimeout = std::chrono::seconds(10);
    options.totalTimeout = std::chrono::seconds(15);
    return options;
}

// A null pointer brings the real transport back. Requests already started keep the transport they
// took.
void AccountBroker::setTransportForTesting(std::shared_ptr<net::HttpTransport> transport)
{
    QMutexLocker lock(&accountTransportLock);
    accountTransportForTesting = std::move(transport);
}

QUrl AccountBroker::endpoint(Script script) const
{
    QUrl url = issuer_;
    // The member server has one path and selects by query: token gives
    // "/account/?action=app-token", the ".php" being cut off by chopped(4). Only start has a name
    // of its own, "app-authorize". Any path in the issuer is replaced.
    if (isMemberIssuer()) {
        url.setPath(QStringLiteral("/account/"));
        const QString action = script == Script::start
                                   ? QStringLiteral("app-authorize")
                                   : QStringLiteral("app-") + accountScriptName(int(script)).chopped(4);
        url.setQuery(QStringLiteral("action=") + action);
        return url;
    }
    // The owner's site has one script per action below the issuer's own path: "/base" and token
    // give "/base/auth/zervikon/token.php". The added slash also makes an empty path absolute.
    QString path = url.path();
    if (!path.endsWith(u'/'))
        path += u'/';
    url.setPath(path + QStringLiteral("auth/zervikon/") + accountScriptName(int(script)));
    return url;
}

bool AccountBroker::isAuthorizationCode(const QString& code) const
{
    // A member code is exactly 64 lower-case hex digits; an owner code may be any token text of up
    // to 1,024 characters.
    return isMemberIssuer() ? isLowerHexText(code, 64) : isAccountTokenText(code);
}

bool AccountBroker::isBearerToken(const QString& token) const
{
    const QString prefix = OnlineDeployment::current().memberTokenPrefix;
    // Without a usable prefix no token passes either form.
    if (!OnlineDeployment::isTokenPrefix(prefix))
        return false;
    // The two forms exclude each other: a member token is the prefix plus 64 hex digits, and an
    // owner token must not start with that prefix. A token of one server is thus refused before it
    // could be sent to the other.
    if (isMemberIssuer())
        return token.startsWith(prefix) && isLowerHexText(QStringView(token).mid(prefix.size()), 64);
    return !token.startsWith(prefix) && isAccountTokenText(token);
}

AccountBroker::Authorization AccountBroker::authorization() const
{
    Authorization result;
    // state and verifier are drawn separately, because state travels in the URL while the verifier
    // must stay with the caller until exchange().
    result.state = pkceRandomValue();
    result.verifier = pkceRandomValue();
    // The hash is taken over the 43 characters of the verifier, not over the 32 bytes behind them,
    // as PKCE's S256 method requires. Only this hash goes into the browser's URL.
    const QString challenge = base64URLText(QCryptographicHash::hash(result.verifier.toUtf8(), QCryptographicHash::Sha256));

    QUrl url = endpoint(Script::start);
    // Starts from the endpoint's own query, so the member server's action item is kept when the
    // query is set again below.
    QUrlQuery query(url);
    query.addQueryItem(QStringLiteral("state"), result.state);
    query.addQueryItem(QStringLiteral("code_challenge"), challenge);
    query.addQueryItem(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
    if (isMemberIssuer()) {
        query.addQueryItem(QStringLiteral("client_id"), clientID_);
        query.addQueryItem(QStringLiteral("redirect_uri"), callback_.toString(QUrl::FullyEncoded));
        query.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code"));
    }
    url.setQuery(query);
    result.url = url;
    return result;
}

QString AccountBroker::code(const QUrl& callbackURL, const QString& state) const
{
    if (!callbackURL.isValid() || !callbackURL.hasQuery())
        refuse(ErrorCase::callback);
    const QList<CallbackQueryItem> items = callbackQueryItems(callbackURL);
    // With exactly two items and both names required below, duplicates and extra items are
    // refused: "state=x&state=x" has the right count but no code.
    if (items.size() != 2)
        refuse(ErrorCase::callback);
    const auto first = [&items](const QString& name) -> const CallbackQueryItem* {
        for (const CallbackQueryItem& item : items)
            if (item.name == name)
                return &item;
        return nullptr;
    };
    const CallbackQueryItem* stateItem = first(QStringLiteral("state"));
    // The state must equal the one made for this sign-in, which ties the callback to it. A "state"
    // without "=" has no value and is refused as well.
    if (!stateItem || !stateItem->value || *stateItem->value != state)
        refuse(ErrorCase::callback);
    const CallbackQueryItem* codeItem = first(QStringLiteral("code"));
    if (!codeItem || !codeItem->value || !isAuthorizationCode(*codeItem->value))
        refuse(ErrorCase::callback);
    // Without its query the URL must match the registered callback in full; scheme, path and even
    // an added fragment count, since the fragment stays in the text.
    QUrl bare = callbackURL;
    bare.setQuery(QString());
    if (!bare.isValid() || bare.toString(QUrl::FullyEncoded) != callback_.toString(QUrl::FullyEncoded))
        refuse(ErrorCase::callback);
    return *codeItem->value;
}

// Returns the session in body only when it belongs to this broker's kind of user, issuer and
// client and is still running; anything else is refused as an invalid response.
AccountSession AccountBroker::verifiedSession(const QByteArray& body) const
{
    AccountSession session = AccountSession::decode(body);
    // A member has the role "member" and an id of 32 lower-case hex digits; the owner has the
    // fixed word "owner" for both.
    const bool userMatches = isMemberIssuer()
                                 ? session.user.role == QLatin1String("member") && isLowerHexText(session.user.id, 32)
                                 : session.user.role == QLatin1String("owner") && session.user.id == QLatin1String("owner");
    // A session whose expiry equals the present moment is already refused. The issuer is compared
    // as encoded text, so it must be spelled as this broker's own.
    if (!userMatches || !session.active || session.issuer != issuer_.toString(QUrl::FullyEncoded)
        || session.client_id != clientID_ || !(secondsSince1970(QDateTime::currentDateTimeUtc()) < session.exp))
        refuse(ErrorCase::invalidResponse);
    return session;
}

// Sends a request and gives its body and status for any status the gate lets through; judging the
// status is left to the caller's continuation. Failures on the way arrive as the future's
// exception.
QFuture<AccountBroker::Reply> AccountBroker::fetch(net::HttpRequest request, bool allowMaintenanceProbe,
                                                   bool clearsCloudAfterAccountRecovery)
{
    // Set before the lambdas below copy the request, so these limits replace whatever the caller
    // put in.
    request.timeout = std::chrono::seconds(60);
    request.maximumBodyBytes = maximumBodyBytes;
    // Shared, because the lambdas outlive this call and each later step needs the same promise.
    auto promise = std::make_shared<QPromise<Reply>>();
    promise->start();
    QFuture<Reply> future = promise->future();
    const auto failWith = [promise](std::exception_ptr error) {
        promise->setException(error);
        promise->finish();
    };
    const std::shared_ptr<net::HttpTransport> sender = accountTransport();
    OnlineMaintenanceState* gate = &OnlineMaintenanceState::shared();
    constexpr auto scope = OnlineMaintenanceScope::account;

    // The ticket and the answer's hand-back run on the UI thread, where the gate lives; the
    // exchange runs on the transport's thread and the reading of the reply in the work pool.
    QMetaObject::invokeMethod(gate, [=] {
        OnlineMaintenanceState::RequestTicket ticket;
        try {
            // The ticket is taken before sending and handed back with the answer, so the gate can
            // relate the two. If it throws, nothing is sent.
            ticket = gate->requestTicket(scope, allowMaintenanceProbe);
        } catch (...) {
            failWith(std::current_exception());
            return;
        }
        sender->send(request).then(QtFuture::Launch::Sync, [=](QFuture<net::HttpAnswer> sent) {
            net::HttpAnswer answer;
            try {
                answer = sent.result();
            } catch (...) {
                failWith(std::current_exception());
                return;
            }
            // An answer from another URL than the one asked, as after a redirect, is not accepted,
            // nor is one without a real status. This comes before the gate, which so never sees
            // such an answer.
            if (answer.status <= 0 || answer.url != request.url) {
                failWith(std::make_exception_ptr(AccountError(ErrorCase::invalidResponse)));
                return;
            }
            QMetaObject::invokeMethod(gate, [=] {
                try {
                    gate->handle(answer, scope, ticket, clearsCloudAfterAccountRecovery);
                } catch (...) {
                    failWith(std::current_exception());
                    return;
                }
                // Finishing the promise in the pool makes the callers' synchronous continuations,
                // which decode the body, normally run there and not on the UI thread.
                WorkPool::shared().start([=] {
                    // The size is judged after the gate has seen the answer. A body of exactly
                    // maximumBodyBytes is still accepted.
                    if (answer.bodyTooLarge || answer.body.size() > maximumBodyBytes) {
                        failWith(std::make_exception_ptr(AccountError(ErrorCase::invalidResponse)));
                        return;
                    }
                    promise->addResult(Reply{answer.body, answer.status});
                    promise->finish();
                });
            });
        });
    });
    return future;
}

QFuture<void> AccountBroker::preflightAuthorization() const
{
    net::HttpRequest request;
    request.url = endpoint(Script::session);
    // The request carries no token, so 401 is the expected answer: it shows that the session
    // endpoint is there and asks for authorization. Even a 200 counts as a failure.
    return fetch(request, false, false).then(QtFuture::Launch::Sync, [](Reply reply) {
        if (reply.status != 401)
            refuse(ErrorCase::requestFailed);
    });
}

QFuture<QString> AccountBroker::exchange(const QString& code, const QString& verifier) const
{
    net::HttpRequest request;
    request.method = "POST";
    request.url = endpoint(Script::token);
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    QList<std::pair<QByteArray, QString>> form{{"code", code}, {"code_verifier", verifier}};
    // The member server also gets the client and the same callback text that authorization() put
    // into the URL.
    if (isMemberIssuer()) {
        form.append({"client_id", clientID_});
        form.append({"redirect_uri", callback_.toString(QUrl::FullyEncoded)});
        form.append({"grant_type", QStringLiteral("authorization_code")});
    }
    request.body = accountFormBody(form);
    // The continuation holds a copy of the broker, as the original may be gone when the reply
    // comes.
    return fetch(request, false, true).then(QtFuture::Launch::Sync, [broker = *this](Reply reply) {
        if (reply.status != 200)
            refuse(ErrorCase::requestFailed);
        const AccountTokenResponse token = AccountTokenResponse::decode(reply.body);
        if (token.token_type.compare(QLatin1String("Bearer"), Qt::CaseInsensitive) != 0
            || !broker.isBearerToken(token.access_token))
            refuse(ErrorCase::invalidResponse);
        // Called for its checks alone: the same body must also describe a valid session, or the
        // token is not handed out.
        broker.verifiedSession(reply.body);
        return token.access_token;
    });
}

QFuture<AccountSession> AccountBroker::verify(const QString& token, bool allowMaintenanceProbe) const
{
    // A token of the wrong form fails at once, without a request.
    if (!isBearerToken(token))
        return QtFuture::makeExceptionalFuture<AccountSession>(
            std::make_exception_ptr(AccountError(ErrorCase::invalidResponse)));
    net::HttpRequest request;
    request.url = endpoint(Script::session);
    request.headers = {{"Authorization", "Bearer " + token.toUtf8()}};
    return fetch(request, allowMaintenanceProbe, true).then(QtFuture::Launch::Sync, [broker = *this](Reply reply) {
        // Told apart from other failures so that the caller can distinguish a session the server
        // no longer accepts from a server that did not answer properly.
        if (reply.status == 401)
            refuse(ErrorCase::inactive);
        if (reply.status != 200)
            refuse(ErrorCase::requestFailed);
        return broker.verifiedSession(reply.body);
    });
}

QFuture<void> AccountBroker::revoke(const QString& token) const
{
    // The form is checked first here too, so a token meant for the other issuer is not sent out.
    if (!isBearerToken(token))
        return QtFuture::makeExceptionalFuture<void>(std::make_exception_ptr(AccountError(ErrorCase::invalidResponse)));
    net::HttpRequest request;
    request.method = "POST";
    request.url = endpoint(Script::revoke);
    request.headers = {{"Authorization", "Bearer " + token.toUtf8()}};
    return fetch(request, false, true).then(QtFuture::Launch::Sync, [](Reply reply) {
        // Only 204 counts as revoked; any other status, 200 and 401 included, is reported as a
        // failed request.
        if (reply.status != 204)
            refuse(ErrorCase::requestFailed);
    });
}

} // namespace zv
