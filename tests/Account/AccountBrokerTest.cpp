// The account protocol against the loopback account server: what each operation sends, the strict
// checks of callbacks, tokens, codes and replies, the status map, bounded and timed replies, and
// the maintenance gate in the account scope.
#include "Zervikon/Account/AccountBroker.h"

#include "Platform/Json/JsonReader.h"

#include "Zervikon/Online/OnlineMaintenanceState.h"
#include "tests/support/OnlineFixtures.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QMutex>
#include <QRegularExpression>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include <atomic>

namespace zv {
namespace {

using test::LoopbackAccountServer;
using test::LoopbackHttpsServer;
using Reply = LoopbackHttpsServer::Reply;
using ErrorCase = AccountError::Case;

// Requests go to the loopback server, while the callback and client ID are the production ones, so
// the tests can compare URLs and form bodies with their literal production values. The owner
// broker below differs from this one in its issuer alone, so each difference the tests find
// between the two (paths, fields, code and token forms) follows from the issuer.
AccountBroker memberBroker(const LoopbackAccountServer& account)
{
    return AccountBroker(account.issuer(), AccountBroker::productionCallback(),
                         QString::fromLatin1(AccountBroker::productionClientID));
}

AccountBroker ownerBroker(const LoopbackAccountServer& account)
{
    return AccountBroker(account.ownerIssuer(), AccountBroker::productionCallback(),
                         QString::fromLatin1(AccountBroker::productionClientID));
}

// Waits until the future fails with an AccountError and gives its case. It is a template because
// the operations return futures of different types: exchange() yields a string, verify() a
// session. A caller that passes a named future hands over a copy, which shares the same result.
template<class T>
ErrorCase accountFailure(QFuture<T> future)
{
    return test::awaitFailure<AccountError>(std::move(future)).errorCase();
}

// A member code in its accepted form: exactly 64 lower-case digits. A letter was needed as the
// digit, since the callback table also tries the same code with one upper-case "E" in it.
const QString memberCode = QString(64, u'e');

// Builds a token reply: the session's own fields at the top level, with the token and its type
// beside them. `session` is copied first, so one session object can serve many replies. The
// session fields are required, as a reply with the two token fields alone fails to decode.
QJsonObject tokenReply(const QJsonObject& session, const QString& token, const QString& type = QStringLiteral("Bearer"))
{
    QJsonObject reply = session;
    reply.insert(QStringLiteral("access_token"), token);
    reply.insert(QStringLiteral("token_type"), type);
    return reply;
}

TEST(AccountBroker, AuthorizationURLsAndBrokersOfTheBuild)
{
    LoopbackAccountServer account;
    const AccountBroker member = memberBroker(account);
    EXPECT_TRUE(member.isMemberIssuer());
    const AccountBroker::Authorization a = member.authorization();
    // 43 characters of this alphabet are the length of 32 bytes in Base64url without padding: 256
    // bits at 6 bits a character, rounded up.
    const QRegularExpression randomForm(QStringLiteral("^[A-Za-z0-9_-]{43}$"));
    EXPECT_TRUE(randomForm.match(a.state).hasMatch()) << a.state.toStdString();
    EXPECT_TRUE(randomForm.match(a.verifier).hasMatch());
    EXPECT_NE(a.state, a.verifier);
    // A second call on the same broker must give a new state, or a callback of an earlier sign-in
    // would match a later one.
    EXPECT_NE(member.authorization().state, a.state);
    EXPECT_EQ(a.url.scheme(), "https");
    EXPECT_EQ(a.url.authority(), account.issuer().authority());
    EXPECT_EQ(a.url.path(), "/account/");
    // The challenge is the SHA-256 of the verifier's text, not of the bytes that text might decode
    // to. Hashing anything else would make the server refuse the verifier sent later with the
    // code.
    const QString challenge = QString::fromLatin1(
        QCryptographicHash::hash(a.verifier.toUtf8(), QCryptographicHash::Sha256)
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    // Compared as a list, so the order of the items counts, and a missing, extra or repeated item
    // fails. The values are compared fully decoded, which is why the redirect address stands here
    // without percent signs.
    const QList<std::pair<QString, QString>> expected{
        {"action", "app-authorize"},
        {"state", a.state},
        {"code_challenge", challenge},
        {"code_challenge_method", "S256"},
        {"client_id", "zervikon-macos"},
        {"redirect_uri", "eu.velmora.zervikon:/oauth/callback"},
        {"response_type", "code"},
    };
    EXPECT_EQ(QUrlQuery(a.url).queryItems(QUrl::FullyDecoded), expected);

    const AccountBroker::Authorization owner = ownerBroker(account).authorization();
    EXPECT_EQ(owner.url.path(), "/auth/zervikon/start.php");
    QStringList names;
    for (const auto& [name, value] : QUrlQuery(owner.url).queryItems())
        names.append(name);
    // The owner issuer gets three items and no client ID, redirect address or action; its exchange
    // leaves the matching fields out of the form as well.
    EXPECT_EQ(names, (QStringList{"state", "code_challenge", "code_challenge_method"}));

    // A plain build: the owner issuer first, the member issuer as the invited broker.
    const auto current = AccountBroker::current();
    // An ASSERT, because the lines below dereference the result: with an empty one the test has to
    // stop here. The invited broker is guarded the same way.
    ASSERT_TRUE(current);
    EXPECT_EQ(current->issuer(), AccountBroker::ownerIssuer());
    EXPECT_FALSE(current->isMemberIssuer());
    EXPECT_EQ(current->callback().toString(), "eu.velmora.zervikon:/oauth/callback");
    ASSERT_TRUE(AccountBroker::invited());
    EXPECT_TRUE(AccountBroker::invited()->isMemberIssuer());
    EXPECT_EQ(OnlineDeployment::built().productServer.toString(), QStringLiteral("https://zervikon.velmora.nl"));
}

TEST(AccountBroker, CallbackCheckTable)
{
    LoopbackAccountServer account;
    const AccountBroker member = memberBroker(account);
    const AccountBroker owner = ownerBroker(account);
    const QString state = QStringLiteral("Zq0-_state_value_of_fortythree_characters__");
    const QString base = QStringLiteral("eu.velmora.zervikon:/oauth/callback");
    // The defaults describe a refused callback at the member issuer, so a row with just a name and
    // a URL means that; the other rows set the flags themselves.
    struct Case {
        const char* name;
        QString url;
        bool ownerIssuer = false;
        bool accepted = false;
    };
    const QString query = QStringLiteral("?state=") + state + QStringLiteral("&code=") + memberCode;
    // The rules the rows pin down: exactly the items state and code, in either order, each with a
    // value; no fragment; the exact scheme and path; the state equal to the letter. A bare
    // trailing "&" counts as a third item. A member code has 64 lower-case digits, so 63 and 65
    // both fail. An owner code is checked after percent-decoding and may be up to 1,024 bytes
    // long.
    const QList<Case> cases{
        {"state then code", base + query, false, true},
        {"code then state", base + "?code=" + memberCode + "&state=" + state, false, true},
        {"a third item", base + query + "&extra=1"},
        {"an empty third item", base + query + "&"},
        {"state in another letter case", base + "?state=" + state.toUpper() + "&code=" + memberCode},
        {"no query", base},
        {"an empty query", base + "?"},
        {"a fragment", base + query + "#top"},
        {"another path", "eu.velmora.zervikon:/oauth/other" + query},
        {"another scheme", "eu.velmora.other:/oauth/callback" + query},
        {"state without a value", base + "?state&code=" + memberCode},
        {"code without a value", base + "?state=" + state + "&code"},
        {"63 digits", base + "?state=" + state + "&code=" + QString(63, u'e')},
        {"65 digits", base + "?state=" + state + "&code=" + QString(65, u'e')},
        {"an upper-case digit", base + "?state=" + state + "&code=" + QString(63, u'e') + "E"},
        {"owner: = in the middle", base + "?state=" + state + "&code=ab%3Dcd", true, true},
        {"owner: a space", base + "?state=" + state + "&code=ab%20cd", true},
        {"owner: 1,025 bytes", base + "?state=" + state + "&code=" + QString(1025, u'x'), true},
        {"owner: 1,024 bytes", base + "?state=" + state + "&code=" + QString(1024, u'x'), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AccountBroker& broker = c.ownerIssuer ? owner : member;
        const QUrl url(c.url);
        // Accepted rows are checked here for not throwing; the code that comes back is compared
        // after the loop, once for each issuer.
        if (c.accepted) {
            EXPECT_NO_THROW(broker.code(url, state));
        } else {
            try {
                broker.code(url, state);
                // Reached when code() returns although the row is to be refused. The failure is
                // recorded and the loop goes on, so one run reports every wrong row.
                ADD_FAILURE() << "accepted";
            } catch (const AccountError& e) {
                EXPECT_EQ(e.errorCase(), ErrorCase::callback);
            }
        }
    }
    EXPECT_EQ(member.code(QUrl(base + query), state), memberCode);
    // The owner's code comes back decoded: "ab%3Dcd" in the URL is "ab=cd" to the caller, which
    // the exchange then encodes anew for its form.
    EXPECT_EQ(owner.code(QUrl(base + "?state=" + state + "&code=ab%3Dcd"), state), QStringLiteral("ab=cd"));
}

TEST(AccountBroker, BearerTokenForms)
{
    LoopbackAccountServer account;
    const AccountBroker member = memberBroker(account);
    const AccountBroker owner = ownerBroker(account);
    struct Case {
        QString token;
        bool member;
        bool owner;
    };
    const QString prefix = QString::fromLatin1(LoopbackAccountServer::tokenPrefix);
    // No token here suits both issuers. The member issuer wants its prefix and 64 lower-case
    // digits. The owner issuer takes up to 1,024 characters of a wider set but refuses the member
    // prefix: the same 64 digits pass there bare or after "zvx_", and fail after the member
    // prefix. Spaces, non-ASCII letters and an empty token fail at both.
    const QList<Case> cases{
        {prefix + QString(64, u'0'), true, false},
        {prefix + QString(64, u'A'), false, false},
        {prefix + QString(63, u'a'), false, false},
        {"zvx_" + QString(64, u'a'), false, true},
        {QString(64, u'a'), false, true},
        {"abc=def+/~._-", false, true},
        {QString(1024, u'b'), false, true},
        {QString(1025, u'b'), false, false},
        {"with space", false, false},
        {QString(), false, false},
        {QStringLiteral("tëken"), false, false},
    };
    for (const Case& c : cases) {
        // The rows with 1,024 and 1,025 characters are cut to 80, so a failure message stays
        // readable.
        SCOPED_TRACE(c.token.left(80).toStdString());
        EXPECT_EQ(member.isBearerToken(c.token), c.member);
        EXPECT_EQ(owner.isBearerToken(c.token), c.owner);
    }
}

TEST(AccountBroker, TokenExchangeSendsTheFormAndReturnsTheCheckedToken)
{
    LoopbackAccountServer account;
    // Checked to be empty at the end: the exchange hands the token to its caller and stores
    // nothing itself.
    test::MemoryKeychain keychain;
    const AccountBroker member = memberBroker(account);
    const QString token = LoopbackAccountServer::memberToken('7');
    QJsonObject reply = tokenReply(LoopbackAccountServer::memberSession(account.issuer()), token);
    reply.insert(QStringLiteral("refresh_hint"), 3); // unknown keys are ignored
    // The handler holds `reply` by reference, so what the server answers can be changed later by
    // assigning to the variable, without a new handler.
    account.server.setHandler([&](const LoopbackHttpsServer::Request&) { return LoopbackAccountServer::jsonReply(reply); });

    EXPECT_EQ(test::awaitFuture(member.exchange(memberCode, QStringLiteral("ver-ifier_1"))), token);
    ASSERT_EQ(account.server.requests().size(), 1);
    const LoopbackHttpsServer::Request sent = account.server.requests().first();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.target, "/account/?action=app-token");
    EXPECT_EQ(sent.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    EXPECT_FALSE(sent.header("Authorization"));
    EXPECT_FALSE(sent.header("Cookie"));
    // Compared byte for byte, so the order of the fields matters too. In the redirect address ":"
    // becomes %3A and "/" becomes %2F, while dots, hyphens and underscores stay as they are.
    EXPECT_EQ(sent.body, "code=" + memberCode.toLatin1()
                             + "&code_verifier=ver-ifier_1&client_id=zervikon-macos"
                               "&redirect_uri=eu.velmora.zervikon%3A%2Foauth%2Fcallback&grant_type=authorization_code");

    // The owner issuer sends only the code and the verifier, to its own script.
    account.server.clearRequests();
    const AccountBroker owner = ownerBroker(account);
    // Changes the answer of the handler set above. The first exchange has been awaited by then, so
    // no request is being answered during the assignment. The type is "bearer" in lower case here
    // and must still be accepted.
    reply = tokenReply(LoopbackAccountServer::ownerSession(account.ownerIssuer()), QStringLiteral("owner.token=="),
                       QStringLiteral("bearer"));
    EXPECT_EQ(test::awaitFuture(owner.exchange(QStringLiteral("c0de"), QStringLiteral("v"))),
              QStringLiteral("owner.token=="));
    ASSERT_EQ(account.server.requests().size(), 1);
    EXPECT_EQ(account.server.requests().first().target, "/auth/zervikon/token.php");
    EXPECT_EQ(account.server.requests().first().body, "code=c0de&code_verifier=v");
    EXPECT_TRUE(keychain.items().isEmpty());
}

TEST(AccountBroker, TokenExchangeRefusesEveryReplyThatFailsItsRules)
{
    LoopbackAccountServer account;
    test::MemoryKeychain keychain;
    const AccountBroker member = memberBroker(account);
    const QString token = LoopbackAccountServer::memberToken();
    const QJsonObject session = LoopbackAccountServer::memberSession(account.issuer());
    // Starts from a valid reply and replaces one key, so a row built with it is refused for that
    // key and not for some other flaw. The session itself stays unchanged between rows.
    const auto changed = [&](const char* key, QJsonValue value) {
        QJsonObject s = tokenReply(session, token);
        s.insert(QLatin1String(key), value);
        return s;
    };
    const auto user = [&](const QString& id, const QString& role) {
        return changed("user", QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("role"), role}});
    };
    // The first two are cases of AccountError. The third is another exception type,
    // json::DecodeError, for a body that is not JSON or lacks a required key; the switch below
    // therefore waits for it separately.
    enum class Expect { invalidResponse, requestFailed, decodeError };
    struct Case {
        const char* name;
        Reply reply;
        Expect expect;
    };
    QJsonObject missing = tokenReply(session, token);
    missing.remove(QStringLiteral("exp"));
    // The rows with 401 and 500 carry a fully valid body, so the status alone refuses them. A 401
    // is plain requestFailed here, whereas verify() turns it into `inactive`. The row "a session
    // ending now" takes its time when the table is built, so at the check it is equal to the clock
    // or behind it: `exp` has to lie in the future.
    const QList<Case> cases{
        {"status 401", LoopbackAccountServer::jsonReply(tokenReply(session, token), 401), Expect::requestFailed},
        {"status 500", LoopbackAccountServer::jsonReply(tokenReply(session, token), 500), Expect::requestFailed},
        {"a redirect is not followed", Reply::redirect("/account/?action=app-token"), Expect::requestFailed},
        {"only the token fields",
         LoopbackAccountServer::jsonReply(QJsonObject{{"access_token", token}, {"token_type", "Bearer"}}),
         Expect::decodeError},
        {"no exp", LoopbackAccountServer::jsonReply(missing), Expect::decodeError},
        {"not JSON", Reply::ok("<html>", "text/html"), Expect::decodeError},
        {"another token type", LoopbackAccountServer::jsonReply(tokenReply(session, token, "MAC")),
         Expect::invalidResponse},
        {"a token of the wrong form", LoopbackAccountServer::jsonReply(tokenReply(session, QString(64, u'a'))),
         Expect::invalidResponse},
        {"an inactive session", LoopbackAccountServer::jsonReply(changed("active", false)), Expect::invalidResponse},
        {"an issuer with a slash", LoopbackAccountServer::jsonReply(changed("issuer", account.issuer().toString() + "/")),
         Expect::invalidResponse},
        {"another client", LoopbackAccountServer::jsonReply(changed("client_id", "zervikon-ios")),
         Expect::invalidResponse},
        {"a session ending now",
         LoopbackAccountServer::jsonReply(changed("exp", double(QDateTime::currentSecsSinceEpoch()))),
         Expect::invalidResponse},
        {"role Member", LoopbackAccountServer::jsonReply(user(LoopbackAccountServer::memberUserID(), "Member")),
         Expect::invalidResponse},
        {"an upper-case user id",
         LoopbackAccountServer::jsonReply(user(LoopbackAccountServer::memberUserID().toUpper(), "member")),
         Expect::invalidResponse},
        {"an owner user at the member issuer", LoopbackAccountServer::jsonReply(user("owner", "owner")),
         Expect::invalidResponse},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        account.server.clearRequests();
        account.server.setHandler([&c](const LoopbackHttpsServer::Request&) { return c.reply; });
        QFuture<QString> exchange = member.exchange(memberCode, QStringLiteral("verifier"));
        switch (c.expect) {
        case Expect::invalidResponse: EXPECT_EQ(accountFailure(exchange), ErrorCase::invalidResponse); break;
        case Expect::requestFailed: EXPECT_EQ(accountFailure(exchange), ErrorCase::requestFailed); break;
        case Expect::decodeError: test::awaitFailure<json::DecodeError>(exchange); break;
        }
        // One request for each exchange, whatever the outcome: a failed exchange is not tried
        // again, and the redirect row would show a second request if it were followed.
        EXPECT_EQ(account.server.requests().size(), 1);
    }
    // A session one more second ahead would pass; a few seconds keep the test clear of the clock.
    account.server.setHandler([&](const LoopbackHttpsServer::Request&) {
        // Worked out when the request is answered, not when the handler is set, so the full five
        // seconds are left for the client's check.
        return LoopbackAccountServer::jsonReply(changed("exp", double(QDateTime::currentSecsSinceEpoch() + 5)));
    });
    EXPECT_EQ(test::awaitFuture(member.exchange(memberCode, QStringLiteral("verifier"))), token);

    // The owner issuer: an owner written with a capital, or a token with the member prefix.
    const AccountBroker owner = ownerBroker(account);
    const QJsonObject ownerSession = LoopbackAccountServer::ownerSession(account.ownerIssuer());
    for (const QJsonObject& reply :
         {tokenReply(ownerSession, LoopbackAccountServer::memberToken()),
          [&] {
              QJsonObject r = tokenReply(ownerSession, QStringLiteral("owner-token"));
              r.insert(QStringLiteral("user"), QJsonObject{{"id", "Owner"}, {"role", "owner"}});
              return r;
          }()}) {
        // Captures the reply by value: the handler stays installed after the loop, when the list
        // that `reply` refers to is gone.
        account.server.setHandler([reply](const LoopbackHttpsServer::Request&) {
            return LoopbackAccountServer::jsonReply(reply);
        });
        EXPECT_EQ(accountFailure(owner.exchange(QStringLiteral("code"), QStringLiteral("v"))),
                  ErrorCase::invalidResponse);
    }
    EXPECT_TRUE(keychain.items().isEmpty());
}

TEST(AccountBroker, VerificationRevocationAndPreflightStatusMaps)
{
    LoopbackAccountServer account;
    const AccountBroker member = memberBroker(account);
    const QString token = LoopbackAccountServer::memberToken('b');
    // Set between requests by the test and read by the handler; atomic, so it does not matter on
    // which thread the server runs the handler.
    std::atomic<int> status{200};
    account.server.setHandler([&](const LoopbackHttpsServer::Request&) {
        // The body is a valid session for every status, so the different outcomes below come from
        // the status and not from the content.
        Reply r = LoopbackAccountServer::jsonReply(LoopbackAccountServer::memberSession(account.issuer()), status);
        // A 401 asks for credentials, as servers do; none are ever given.
        if (status == 401)
            r.withHeader("WWW-Authenticate", "Bearer realm=\"zervikon\"");
        return r;
    });

    // With `false` this is an ordinary request, which a closed maintenance gate holds back. `true`
    // makes it a probe, which goes out even then.
    const AccountSession session = test::awaitFuture(member.verify(token, false));
    EXPECT_EQ(session.user.id, LoopbackAccountServer::memberUserID());
    const LoopbackHttpsServer::Request sent = account.server.requests().last();
    EXPECT_EQ(sent.method, "GET");
    EXPECT_EQ(sent.target, "/account/?action=app-session");
    EXPECT_EQ(sent.header("Authorization"), "Bearer " + token.toLatin1());
    EXPECT_FALSE(sent.header("Content-Type"));

    struct Case {
        int status;
        ErrorCase error;
    };
    // A 401 alone says that the token's session is over. Other failures, among them 403 and a
    // redirect, leave that open and must not be reported as `inactive`.
    for (const Case& c : QList<Case>{{401, ErrorCase::inactive}, {403, ErrorCase::requestFailed},
                                     {503, ErrorCase::requestFailed}, {302, ErrorCase::requestFailed}}) {
        SCOPED_TRACE(c.status);
        status = c.status;
        EXPECT_EQ(accountFailure(member.verify(token, false)), c.error);
    }

    // Revocation: POST with the token; only 204 confirms it.
    status = 204;
    EXPECT_NO_THROW(test::awaitFuture(member.revoke(token)));
    EXPECT_EQ(account.server.requests().last().method, "POST");
    EXPECT_EQ(account.server.requests().last().target, "/account/?action=app-revoke");
    EXPECT_EQ(account.server.requests().last().header("Authorization"), "Bearer " + token.toLatin1());
    status = 200;
    // A 200 is a failure here even with a valid session as its body: the caller may not take the
    // token for revoked without the 204.
    EXPECT_EQ(accountFailure(member.revoke(token)), ErrorCase::requestFailed);

    // The preflight carries no token and expects 401.
    status = 401;
    // Asks the session address without a token, so 401 is the good answer: the service is there
    // and demands one. A 200 to a request without a token is refused below.
    EXPECT_NO_THROW(test::awaitFuture(member.preflightAuthorization()));
    EXPECT_FALSE(account.server.requests().last().header("Authorization"));
    EXPECT_EQ(account.server.requests().last().target, "/account/?action=app-session");
    status = 200;
    EXPECT_EQ(accountFailure(member.preflightAuthorization()), ErrorCase::requestFailed);

    // The owner issuer's scripts.
    const AccountBroker owner = ownerBroker(account);
    status = 401;
    EXPECT_EQ(accountFailure(owner.verify(QStringLiteral("owner-token"), false)), ErrorCase::inactive);
    EXPECT_EQ(account.server.requests().last().target, "/auth/zervikon/session.php");
    status = 204;
    EXPECT_NO_THROW(test::awaitFuture(owner.revoke(QStringLiteral("owner-token"))));
    EXPECT_EQ(account.server.requests().last().target, "/auth/zervikon/revoke.php");
}

TEST(AccountBroker, TokensOfTheWrongFormAreNeverSent)
{
    LoopbackAccountServer account;
    const AccountBroker member = memberBroker(account);
    // Even with the account scope blocked the answer is the token's form, not the maintenance.
    net::HttpAnswer maintenance;
    maintenance.status = 503;
    maintenance.headers = {{"X-Tavro-Maintenance", "active"}};
    // Puts the account scope into maintenance without any request: handle() records the 503 and
    // reports it by throwing the notice, hence the expected exception.
    EXPECT_THROW(OnlineMaintenanceState::shared().handle(maintenance, OnlineMaintenanceScope::account, std::nullopt),
                 OnlineMaintenanceNotice);
    // A token in a form the owner issuer would take, a member token in upper case, and an empty
    // one.
    for (const QString& token : {QString(64, u'a'), LoopbackAccountServer::memberToken().toUpper(), QString()}) {
        // Sent as a probe, which the closed gate would let through, so it is the check of the
        // token's form that keeps this request back.
        EXPECT_EQ(accountFailure(member.verify(token, true)), ErrorCase::invalidResponse);
        EXPECT_EQ(accountFailure(member.revoke(token)), ErrorCase::invalidResponse);
    }
    EXPECT_TRUE(account.server.requests().isEmpty());
}

TEST(AccountBroker, ReplyBodiesAreBoundedWhileTheyArrive)
{
    // The counters the handler's streams write are declared before the server, so they outlive it.
    std::atomic<qint64> served{0};
    // Chooses the answer: 0 a body of exactly the cap, 1 the same with one byte more, 2 a huge
    // body with its length announced, 3 a chunked body without a length.
    std::atomic<int> mode{0};
    LoopbackAccountServer account;
    const AccountBroker member = memberBroker(account);
    const QString token = LoopbackAccountServer::memberToken();
    QByteArray session = LoopbackAccountServer::json(LoopbackAccountServer::memberSession(account.issuer()));

    // White space after the object keeps it valid JSON of exactly the cap, and one byte more.
    const QByteArray atCap = session + QByteArray(AccountBroker::maximumBodyBytes - session.size(), ' ');
    account.server.setHandler([&](const LoopbackHttpsServer::Request&) {
        switch (mode.load()) {
        case 0: return Reply::ok(atCap, "application/json");
        case 1: return Reply::ok(atCap + " ", "application/json");
        case 2: {
            // 256 MiB announced and streamed: the client must stop long before.
            Reply r;
            r.streamedLength = qint64(256) << 20;
            // Called by the server for each piece it sends, so `served` counts the bytes taken for
            // sending, which may be more than the client has read.
            r.source = [&](qint64, qint64 length) {
                served += length;
                return QByteArray(length, ' ');
            };
            return r;
        }
        default: {
            // No length announced: a chunked body far over the cap.
            Reply r = Reply::ok({}, "application/json");
            r.withHeader("Transfer-Encoding", "chunked");
            QByteArray chunk(8192, ' ');
            // Each chunk is its length in hexadecimal, a line end, the data and a line end: 8,192
            // bytes are announced as "2000". Eight of them make 65,536 bytes, and the zero chunk
            // after the loop ends the body properly, so the refusal is due to its size and not to
            // a broken transfer.
            for (int i = 0; i < 8; ++i)
                r.body += QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n";
            r.body += "0\r\n\r\n";
            return r;
        }
        }
    });
    EXPECT_NO_THROW(test::awaitFuture(member.verify(token, false)));
    mode = 1;
    // The body is still valid JSON, so the one byte over the cap is the sole reason for the
    // refusal.
    EXPECT_EQ(accountFailure(member.verify(token, false)), ErrorCase::invalidResponse);
    mode = 2;
    // The body is nothing but spaces, which would give a DecodeError if it were parsed. The
    // expected invalidResponse shows that the cap ended the reply first; the same holds for the
    // chunked body.
    EXPECT_EQ(accountFailure(member.verify(token, false)), ErrorCase::invalidResponse);
    // 32 MiB is an eighth of the announced length. The bound is loose because data already handed
    // to the connection's buffers counts as served.
    EXPECT_LT(served.load(), qint64(32) << 20);
    mode = 3;
    EXPECT_EQ(accountFailure(member.verify(token, false)), ErrorCase::invalidResponse);
}

TEST(AccountBroker, ASlowReplyEndsAtTheTimeOut)
{
    net::HttpSession::Options quick = LoopbackAccountServer::defaultOptions();
    // Checks the usual limits before they are shortened for this test, so that a change to them is
    // noticed here.
    EXPECT_EQ(quick.idleTimeout, std::chrono::seconds(10));
    EXPECT_EQ(quick.totalTimeout, std::chrono::seconds(15));
    quick.idleTimeout = std::chrono::milliseconds(300);
    quick.totalTimeout = std::chrono::milliseconds(600);
    LoopbackAccountServer account(quick);
    test::MemoryKeychain keychain;
    account.server.setHandler([&](const LoopbackHttpsServer::Request&) {
        Reply r = LoopbackAccountServer::jsonReply(LoopbackAccountServer::memberSession(account.issuer()));
        // Three seconds of silence are well past both limits, 300 ms idle and 600 ms in total, so
        // the reply cannot arrive in time even on a slow machine.
        r.delay = std::chrono::seconds(3);
        return r;
    });
    // A time-out surfaces as the transport's own error and not as an AccountError. The checks
    // after it make sure that it is not taken for maintenance either.
    test::awaitFailure<net::TransferError>(memberBroker(account).verify(LoopbackAccountServer::memberToken(), false));
    EXPECT_TRUE(keychain.items().isEmpty());
    EXPECT_TRUE(OnlineMaintenanceState::shared().notices().empty());
}

TEST(AccountBroker, AnswersFromAnotherAddressOrWithoutHTTPAreRefused)
{
    LoopbackAccountServer account;
    const QByteArray session = LoopbackAccountServer::json(LoopbackAccountServer::memberSession(account.issuer()));
    std::atomic<int> mode{0};
    auto transport = std::make_shared<test::ScriptedTransport>([&](const net::HttpRequest& request) {
        net::HttpAnswer answer;
        // Each mode spoils one thing. Mode 0 has status 200 and a valid body but another path in
        // the answer's address; mode 1 has the right address and body but status 0, which is no
        // HTTP status.
        answer.status = mode == 0 ? 200 : 0;
        answer.url = request.url;
        if (mode == 0)
            answer.url.setPath(QStringLiteral("/elsewhere/"));
        answer.body = session;
        return answer;
    });
    AccountBroker::setTransportForTesting(transport);
    const AccountBroker member = memberBroker(account);
    EXPECT_EQ(accountFailure(member.verify(LoopbackAccountServer::memberToken(), false)), ErrorCase::invalidResponse);
    mode = 1;
    EXPECT_EQ(accountFailure(member.verify(LoopbackAccountServer::memberToken(), false)), ErrorCase::invalidResponse);
    // Both requests reached the transport, so the refusals above come from checking the answers.
    EXPECT_EQ(transport->requestCount(), 2);
}

TEST(AccountBroker, RequestsPassTheMaintenanceGate)
{
    LoopbackAccountServer account;
    OnlineMaintenanceState& gate = OnlineMaintenanceState::shared();
    const AccountBroker member = memberBroker(account);
    const QString token = LoopbackAccountServer::memberToken();
    std::atomic<int> mode{0};
    account.server.setHandler([&](const LoopbackHttpsServer::Request&) {
        if (mode == 0)
            return Reply::withStatus(503, R"({"error":{"code":"maintenance","scope":"account"}})")
                .withHeader("Retry-After", "600");
        return LoopbackAccountServer::jsonReply(QJsonObject{}, 401).withHeader("WWW-Authenticate", "Bearer");
    });

    // A maintenance answer becomes the account notice, and the gate closes.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    const auto notice = test::awaitFailure<OnlineMaintenanceNotice>(member.verify(token, false));
    EXPECT_EQ(notice.scope(), OnlineMaintenanceScope::account);
    EXPECT_GE(notice.retryAfter(), before.addSecs(600));
    EXPECT_TRUE(gate.isBlocked(OnlineMaintenanceScope::account));
    // A notice for the account scope blocks the cloud scope as well.
    EXPECT_TRUE(gate.isBlocked(OnlineMaintenanceScope::cloud));

    // While it is closed nothing but a probe goes out.
    account.server.clearRequests();
    // From here the server would answer 401. A request that slipped through the gate would then
    // fail as an AccountError and not with the expected notice, besides showing up in the list of
    // requests.
    mode = 1;
    test::awaitFailure<OnlineMaintenanceNotice>(member.verify(token, false));
    test::awaitFailure<OnlineMaintenanceNotice>(member.revoke(token));
    test::awaitFailure<OnlineMaintenanceNotice>(member.preflightAuthorization());
    test::awaitFailure<OnlineMaintenanceNotice>(member.exchange(memberCode, QStringLiteral("v")));
    EXPECT_TRUE(account.server.requests().isEmpty());

    // A probe answered 401 shows the service back: the notices go, and the answer maps as usual.
    EXPECT_EQ(accountFailure(member.verify(token, true)), ErrorCase::inactive);
    // The list was cleared before the blocked calls, so the one request in it is the probe.
    EXPECT_EQ(account.server.requests().size(), 1);
    EXPECT_TRUE(gate.notices().empty());
}

TEST(AccountBroker, TheTokenNeverReachesTheLog)
{
    // Static, because the message handler is a plain function pointer: its lambda can capture
    // nothing but may use static variables. They outlive the test, so the list is emptied first in
    // case the test runs again in the same process.
    static QMutex lock;
    static QStringList messages;
    messages.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
            // Qt calls the handler on the thread that logs, so messages from several threads can
            // arrive at once.
            QMutexLocker l(&lock);
            messages.append(message);
        });
    {
        // The server and the broker live in this inner block, so whatever they log while being
        // destroyed is still collected before the old handler returns.
        LoopbackAccountServer account;
        const AccountBroker member = memberBroker(account);
        const QString token = LoopbackAccountServer::memberToken('f');
        std::atomic<int> status{200};
        account.server.setHandler([&](const LoopbackHttpsServer::Request&) {
            // One body serves both operations: exchange() needs the token fields, and verify()
            // ignores them beside the session.
            return LoopbackAccountServer::jsonReply(
                tokenReply(LoopbackAccountServer::memberSession(account.issuer()), token), status);
        });
        test::awaitFuture(member.exchange(memberCode, QStringLiteral("v")));
        test::awaitFuture(member.verify(token, false));
        // The failing paths are run too, since an error message is a likely place for a request's
        // details to be logged.
        status = 500;
        EXPECT_ANY_THROW(test::awaitFuture(member.verify(token, false)));
        EXPECT_ANY_THROW(test::awaitFuture(member.revoke(token)));
    }
    qInstallMessageHandler(previous);
    QMutexLocker l(&lock);
    // Looks for the 64 digits without the prefix, so a message that holds just that part of the
    // token fails as well.
    for (const QString& message : messages)
        EXPECT_FALSE(message.contains(QString(64, u'f'))) << message.toStdString();
}

} // namespace
} // namespace zv
