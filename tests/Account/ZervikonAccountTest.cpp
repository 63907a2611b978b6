// The account against the loopback account server with an in-memory keychain and a scripted
// browser: the derived state, the refresh, sign-in and sign-out flows with their notices, revoking
// new tokens that cannot be kept, maintenance, the school-service grant and the cloud quota.
#include "Zervikon/Account/ZervikonAccount.h"

#include "Zervikon/Account/AccountCloudLink.h"
#include "Zervikon/Cloud/CloudAssessmentError.h"
#include "Zervikon/Online/OnlineMaintenanceState.h"
#include "Zervikon/Online/SomtodayFeatureAccess.h"
#include "Zervikon/Online/SomtodayTransferError.h"
#include "tests/support/OnlineFixtures.h"

#include <QJsonObject>
#include <QMutex>
#include <QTest>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include <cmath>

namespace zv {
namespace {

using test::LoopbackAccountServer;
using test::LoopbackHttpsServer;
using Reply = LoopbackHttpsServer::Reply;

// Runs ZervikonAccount through refresh, sign-in, sign-out, grant and quota requests and checks
// what it shows and stores after them. AccountFixture joins an in-memory keychain, a loopback
// HTTPS server and a ServerScript that its handler reads for each request; ScriptedBrowser takes
// the place of the browser and echoes the state of the sign-in address. A test fills keychain and
// script, awaits a flow and then compares the notice, the derived state, the stored item and the
// order of the requests. A token has to be stored before the first refresh, since an account does
// not read its vaults again once that has succeeded.
const QString primaryService = QStringLiteral("test.account-primary");
const QString memberService = QStringLiteral("test.account-member");

// What the scripted account server answers, per endpoint ("action" of the account page).
struct ServerScript {
    QMutex lock;
    QJsonObject session;
    // Counts only for a request with an Authorization header; one without gets 401 whatever is set
    // here.
    int sessionStatus = 200;
    int tokenStatus = 200;
    int revokeStatus = 204;
    bool maintenanceOnSession = false; // 503 with the maintenance header for verifications
    QByteArray quota = R"({"limit":1000,"remaining":250,"unlimited":false})";
    // Filled with b while storeMemberToken uses a, so a new token cannot be mistaken for one
    // stored before.
    QString issuedToken = LoopbackAccountServer::memberToken('b');
};

// The account of a plain build on the loopback server: the owner issuer as primary broker, the
// member issuer for sign-in, and vaults over the in-memory keychain.
class AccountFixture {
public:
    AccountFixture()
    {
        script.session = LoopbackAccountServer::memberSession(server.issuer());
        // Handles the requests from here on. Some tests put a handler of their own in its place,
        // and the script then counts only as far as that handler reads it.
        server.server.setHandler([this](const LoopbackHttpsServer::Request& r) { return answer(r); });
    }

    // The arguments are the primary broker with its vault and then the member broker with its
    // vault. The vaults find their items by service name, so a token put in the keychain
    // beforehand is there for the first refresh.
    std::unique_ptr<ZervikonAccount> makeAccount()
    {
        return std::make_unique<ZervikonAccount>(
            AccountBroker(server.ownerIssuer(), AccountBroker::productionCallback(), "zervikon-macos"),
            AccountTokenVault::keychain(primaryService),
            AccountBroker(server.issuer(), AccountBroker::productionCallback(), "zervikon-macos"),
            AccountTokenVault::keychain(memberService));
    }

    void storeMemberToken(const QString& token = LoopbackAccountServer::memberToken('a'))
    {
        keychain.setItem(memberService, "session", token.toUtf8());
    }
    std::optional<QByteArray> memberItem() const
    {
        const auto items = keychain.items();
        const auto it = items.find(memberService + "/session");
        return it == items.end() ? std::nullopt : std::optional<QByteArray>(*it);
    }
    QStringList actions() const
    {
        QStringList list;
        // Lists the requests in the order the server got them and reads the query only; the path
        // translation in answer() is not repeated here.
        for (const auto& r : server.server.requests())
            list.append(QUrlQuery(QUrl(QString::fromLatin1(r.target))).queryItemValue("action"));
        return list;
    }

    test::MemoryKeychain keychain;
    LoopbackAccountServer server;
    ServerScript script;

private:
    Reply answer(const LoopbackHttpsServer::Request& r)
    {
        QMutexLocker l(&script.lock);
        // Owner requests name the endpoint in the path. With a last section of session.php,
        // chopped(4) leaves session and the action becomes app-session, so one set of branches
        // serves both issuers.
        QString action = QUrlQuery(QUrl(QString::fromLatin1(r.target))).queryItemValue("action");
        // The owner issuer's scripts answer as the member's actions.
        if (r.path().startsWith("/auth/zervikon/"))
            action = "app-" + r.path().section(u'/', -1).chopped(4);
        if (action == "app-session") {
            // Checked first, because a sign-in asks app-session once before it has a token and
            // goes on after this 401.
            if (!r.header("Authorization"))
                return Reply::withStatus(401);
            // Comes before sessionStatus, so maintenance wins when a test has set both.
            if (script.maintenanceOnSession)
                return Reply::withStatus(503).withHeader("X-Tavro-Maintenance", "active").withHeader("Retry-After", "120");
            if (script.sessionStatus != 200)
                return Reply::withStatus(script.sessionStatus);
            return LoopbackAccountServer::jsonReply(script.session);
        }
        if (action == "app-token") {
            // The reply is the session with two token fields added. The body is the same for a
            // refusal, so with a tokenStatus of 400 the status alone makes the exchange fail.
            QJsonObject reply = script.session;
            reply.insert("access_token", script.issuedToken);
            reply.insert("token_type", "Bearer");
            return LoopbackAccountServer::jsonReply(reply, script.tokenStatus);
        }
        if (action == "app-revoke")
            return Reply::withStatus(script.revokeStatus);
        if (action == "app-quota")
            return Reply::ok(script.quota, "application/json");
        return Reply::withStatus(404);
    }
};

// The browser of a test: answers with the callback the server would send, or as told.
class ScriptedBrowser final : public WebAuthenticator {
public:
    enum class Mode { accept, cancel, wrongState, cannotStart };
    explicit ScriptedBrowser(Mode mode = Mode::accept) : mode(mode) {}

    // Returns a future that is already finished, so no page or user is waited for. The opened
    // counter rises before the mode is looked at and thus also counts cancelled and failed
    // attempts.
    QFuture<QUrl> authenticate(const QUrl& url, const QString& scheme) override
    {
        ++opened;
        lastScheme = scheme;
        switch (mode) {
        // A cancelled sign-in travels as an exception inside the future; the account tells it by
        // its type from a failure, which does give a notice.
        case Mode::cancel: return QtFuture::makeExceptionalFuture<QUrl>(std::make_exception_ptr(WebAuthenticationCancelled()));
        case Mode::cannotStart:
            return QtFuture::makeExceptionalFuture<QUrl>(
                std::make_exception_ptr(AccountError(AccountError::Case::requestFailed)));
        case Mode::accept:
        case Mode::wrongState: break;
        }
        // The account accepts a callback only with the state it put in the sign-in address, so it
        // is read back from there.
        QString state = QUrlQuery(url).queryItemValue("state");
        // Upper case keeps the same letters in the same order: a comparison that ignores case
        // would let this one through.
        if (mode == Mode::wrongState)
            state = state.toUpper();
        return QtFuture::makeReadyFuture(
            QUrl("eu.velmora.zervikon:/oauth/callback?state=" + state + "&code=" + QString(64, u'c')));
    }

    Mode mode;
    int opened = 0;
    QString lastScheme;
};

// Takes the future by value and hands it on by move. T may be void, as for signIn and signOut; an
// exception in the future is thrown again here.
template<class T>
T await(QFuture<T> future)
{
    return test::awaitFuture(std::move(future));
}

TEST(ZervikonAccount, ConstructionKeepsAMemberBrokerOnlyBesideAnotherHttpsIssuer)
{
    AccountFixture f;
    const auto account = f.makeAccount();
    EXPECT_TRUE(account->isAvailable());
    ASSERT_TRUE(account->memberBroker());
    EXPECT_TRUE(account->memberBroker()->isMemberIssuer());

    const AccountBroker member(f.server.issuer(), AccountBroker::productionCallback(), "zervikon-macos");
    const AccountBroker plainHttp(QUrl("http://localhost:1"), AccountBroker::productionCallback(), "zervikon-macos");
    // No member broker is kept in these three: the first primary is the member issuer itself, the
    // second is not HTTPS, and the third is missing.
    EXPECT_FALSE(ZervikonAccount(member, std::nullopt, member, std::nullopt).memberBroker());
    EXPECT_FALSE(ZervikonAccount(plainHttp, std::nullopt, member, std::nullopt).memberBroker());
    EXPECT_FALSE(ZervikonAccount(std::nullopt, std::nullopt, member, std::nullopt).memberBroker());

    // The defaults of a plain build: the owner issuer first, the member issuer beside it.
    const ZervikonAccount plain;
    ASSERT_TRUE(plain.broker());
    EXPECT_EQ(plain.broker()->issuer(), AccountBroker::ownerIssuer());
    ASSERT_TRUE(plain.memberBroker());
    EXPECT_TRUE(plain.memberBroker()->isMemberIssuer());

    // With no broker at all a refresh still finishes and gives no session, so a caller need not
    // ask isAvailable first.
    ZervikonAccount none(std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    EXPECT_FALSE(none.isAvailable());
    EXPECT_FALSE(await(none.refreshSession()));
    EXPECT_FALSE(none.isSignedIn());
    EXPECT_EQ(none.cloudClient(), nullptr);

    EXPECT_EQ(ZervikonAccount::managementURL().path(), "/account/");
    EXPECT_EQ(ZervikonAccount::deletionURL().query(), "action=delete");
}

TEST(ZervikonAccount, DerivedStateOfARefreshedMemberSession)
{
    AccountFixture f;
    f.storeMemberToken();
    // Whole seconds, so the test clock further down can be set to exactly this moment.
    const double exp = QDateTime::currentSecsSinceEpoch() + 3600;
    QJsonObject user = f.script.session["user"].toObject();
    user["email"] = " docent@school.example\n";
    f.script.session["user"] = user;
    f.script.session["exp"] = exp;
    const auto account = f.makeAccount();

    const std::optional<AccountSession> session = await(account->refreshSession());
    ASSERT_TRUE(session);
    EXPECT_TRUE(account->isSignedIn());
    EXPECT_EQ(account->accountEmail(), "docent@school.example");
    EXPECT_EQ(account->verifiedAccountID(), LoopbackAccountServer::memberUserID());
    EXPECT_TRUE(account->isZervikonMember());
    const auto client = account->cloudClient();
    ASSERT_TRUE(client);
    EXPECT_EQ(AccountCloudLink::bearer(*client), LoopbackAccountServer::memberToken('a'));
    EXPECT_EQ(account->notice(), std::nullopt);

    // At "exp" itself the session has ended: everything built on it reads signed out.
    account->setClockForTesting([exp] { return QDateTime::fromSecsSinceEpoch(qint64(exp), Qt::UTC); });
    EXPECT_FALSE(account->isSignedIn());
    EXPECT_EQ(account->accountEmail(), std::nullopt);
    EXPECT_EQ(account->verifiedAccountID(), std::nullopt);
    EXPECT_EQ(account->cloudClient(), nullptr);
    // Only the derived state ends with the clock. The token stays until a refresh or a sign-out
    // deals with it.
    EXPECT_TRUE(account->hasStoredSession());
}

TEST(ZervikonAccount, AnEmailOfBlanksAndAnOwnerSessionGiveNoAddressAndNoClient)
{
    AccountFixture f;
    // Stored under the primary service, with nothing under the member service, so the refresh goes
    // to the owner issuer.
    f.keychain.setItem(primaryService, "session", "owner-token-1");
    f.script.session = LoopbackAccountServer::ownerSession(f.server.ownerIssuer());
    QJsonObject user = f.script.session["user"].toObject();
    user["email"] = "  \n ";
    f.script.session["user"] = user;
    const auto account = f.makeAccount();
    ASSERT_TRUE(await(account->refreshSession()));
    EXPECT_TRUE(account->isSignedIn());
    EXPECT_EQ(account->accountEmail(), std::nullopt);
    EXPECT_FALSE(account->isZervikonMember());
    // An owner session is signed in all the same, but the cloud client is given for member
    // sessions only.
    EXPECT_EQ(account->cloudClient(), nullptr);
}

TEST(ZervikonAccount, RefreshOutcomes)
{
    enum class Stored { none, token, failingKeychain };
    // signedIn covers both the result of the refresh and the state after it; tokenKept speaks of
    // the item in the keychain.
    struct Case {
        const char* name;
        Stored stored;
        int sessionStatus;
        std::optional<AccountNotice> notice;
        bool signedIn;
        bool tokenKept;
    };
    // Of the answers tried here only 401 removes the token, since it says the session is over.
    // After 403 or 500 the token may still be good, so it is kept and the notice speaks of a
    // failed verification.
    const QList<Case> cases{
        {"nothing stored", Stored::none, 200, std::nullopt, false, false},
        {"verified", Stored::token, 200, std::nullopt, true, true},
        {"keychain unreadable", Stored::failingKeychain, 200, AccountNotice::keychainFailed, false, true},
        {"session ended", Stored::token, 401, AccountNotice::sessionEnded, false, false},
        {"server error", Stored::token, 500, AccountNotice::verificationFailed, false, true},
        {"forbidden", Stored::token, 403, AccountNotice::verificationFailed, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AccountFixture f;
        if (c.stored != Stored::none)
            f.storeMemberToken();
        f.keychain.setFailing(c.stored == Stored::failingKeychain);
        f.script.sessionStatus = c.sessionStatus;
        const auto account = f.makeAccount();
        int changes = 0;
        QObject::connect(account.get(), &ZervikonAccount::changed, [&] { ++changes; });
        const auto session = await(account->refreshSession());
        EXPECT_EQ(session.has_value(), c.signedIn);
        EXPECT_EQ(account->isSignedIn(), c.signedIn);
        EXPECT_EQ(account->notice(), c.notice);
        EXPECT_FALSE(account->isBusy());
        EXPECT_GT(changes, 0);
        f.keychain.setFailing(false);
        EXPECT_EQ(f.memberItem().has_value(), c.tokenKept);
        // hasStoredSession tells what the account has read, not what the keychain holds: after a
        // failed read it is false although the item is still there.
        EXPECT_EQ(account->hasStoredSession(), c.tokenKept && c.stored == Stored::token);

        if (c.stored == Stored::failingKeychain) {
            // The keychain was not read completely: the next refresh reads it again.
            ASSERT_TRUE(await(account->refreshSession()));
            EXPECT_EQ(account->notice(), std::nullopt);
        }
        if (c.stored == Stored::none) {
            // Read once per process: a token stored later is not seen.
            f.storeMemberToken();
            EXPECT_FALSE(await(account->refreshSession()));
            EXPECT_TRUE(f.actions().isEmpty());
        }
    }
}

TEST(ZervikonAccount, MaintenanceKeepsTheSessionAndAManualRetryProbes)
{
    AccountFixture f;
    f.storeMemberToken();
    const auto account = f.makeAccount();
    ASSERT_TRUE(await(account->refreshSession()));

    f.script.maintenanceOnSession = true;
    // The future gives no session although the account stays signed in, so a caller must not read
    // an empty result as signed out.
    EXPECT_FALSE(await(account->refreshSession()));
    EXPECT_EQ(account->notice(), AccountNotice::maintenance);
    EXPECT_TRUE(account->isSignedIn());
    const qsizetype sent = f.server.server.requests().size();

    // While blocked an ordinary refresh sends nothing; a manual retry goes out as a probe.
    EXPECT_FALSE(await(account->refreshSession()));
    EXPECT_EQ(f.server.server.requests().size(), sent);
    f.script.maintenanceOnSession = false;
    ASSERT_TRUE(await(account->refreshSession(true)));
    EXPECT_EQ(account->notice(), std::nullopt);
    // The block lives in a shared state outside the account; a successful probe has to clear it
    // there as well.
    EXPECT_FALSE(OnlineMaintenanceState::shared().notice(OnlineMaintenanceScope::account));

    // Sign-in and sign-out are refused while the account scope is blocked.
    f.script.maintenanceOnSession = true;
    EXPECT_FALSE(await(account->refreshSession()));
    await(account->signOut());
    EXPECT_EQ(account->notice(), AccountNotice::maintenance);
    EXPECT_TRUE(account->hasStoredSession());
    EXPECT_FALSE(f.actions().contains("app-revoke"));
}

TEST(ZervikonAccount, SignInThroughTheBrowserStoresTheMemberToken)
{
    AccountFixture f;
    const auto account = f.makeAccount();
    auto browser = std::make_shared<ScriptedBrowser>();
    QList<bool> busy;
    QObject::connect(account.get(), &ZervikonAccount::changed, [&] { busy.append(account->isBusy()); });
    await(account->signIn(browser));

    EXPECT_EQ(browser->opened, 1);
    EXPECT_EQ(browser->lastScheme, "eu.velmora.zervikon");
    // The first app-session goes out before the browser opens and without a token, app-token
    // exchanges the code, and the second app-session verifies the new token.
    EXPECT_EQ(f.actions(), (QStringList{"app-session", "app-token", "app-session"}));
    EXPECT_TRUE(account->isSignedIn());
    EXPECT_TRUE(account->isZervikonMember());
    EXPECT_EQ(account->notice(), std::nullopt);
    EXPECT_EQ(f.memberItem(), f.script.issuedToken.toUtf8());
    EXPECT_FALSE(f.keychain.items().contains(primaryService + "/session"));
    ASSERT_FALSE(busy.isEmpty());
    EXPECT_TRUE(busy.first());
    EXPECT_FALSE(account->isBusy());

    // A sign-in never replaces a token in use: the browser stays closed.
    await(account->signIn(browser));
    EXPECT_EQ(browser->opened, 1);
}

TEST(ZervikonAccount, SignInFailures)
{
    // The actions tell how far a flow got. A cancelled one stops after the first request and is
    // the only one here without a notice.
    struct Case {
        const char* name;
        ScriptedBrowser::Mode mode;
        int tokenStatus = 200;
        bool failingKeychainWrite = false;
        std::optional<AccountNotice> notice;
        QStringList actions;
    };
    // In the last case the token is already issued and verified when storing fails, so it is
    // revoked: nobody could use it again or sign it out later.
    const QList<Case> cases{
        {"cancelled", ScriptedBrowser::Mode::cancel, 200, false, std::nullopt, {"app-session"}},
        {"browser cannot start", ScriptedBrowser::Mode::cannotStart, 200, false, AccountNotice::signInFailed, {"app-session"}},
        {"state differs in case", ScriptedBrowser::Mode::wrongState, 200, false, AccountNotice::signInFailed, {"app-session"}},
        {"token refused", ScriptedBrowser::Mode::accept, 400, false, AccountNotice::signInFailed, {"app-session", "app-token"}},
        {"keychain write fails", ScriptedBrowser::Mode::accept, 200, true, AccountNotice::keychainFailed,
         {"app-session", "app-token", "app-session", "app-revoke"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AccountFixture f;
        f.script.tokenStatus = c.tokenStatus;
        const auto account = f.makeAccount();
        // The vaults are read before the browser opens; the write fails afterwards.
        auto browser = std::make_shared<ScriptedBrowser>(c.mode);
        if (c.failingKeychainWrite) {
            // Fail the keychain once the token request is under way.
            f.server.server.setHandler([&f](const LoopbackHttpsServer::Request& r) {
                const QString action = QUrlQuery(QUrl(QString::fromLatin1(r.target))).queryItemValue("action");
                if (action == "app-token")
                    f.keychain.setFailing(true);
                if (action == "app-session" && !r.header("Authorization"))
                    return Reply::withStatus(401);
                if (action == "app-revoke")
                    return Reply::withStatus(204);
                // One body serves app-token and the later app-session, because the session decoder
                // ignores the token fields.
                QJsonObject reply = f.script.session;
                reply.insert("access_token", f.script.issuedToken);
                reply.insert("token_type", "Bearer");
                return LoopbackAccountServer::jsonReply(reply);
            });
        }
        await(account->signIn(browser));
        f.keychain.setFailing(false);
        EXPECT_EQ(account->notice(), c.notice);
        EXPECT_FALSE(account->isSignedIn());
        EXPECT_FALSE(account->hasStoredSession());
        EXPECT_FALSE(account->isBusy());
        EXPECT_FALSE(f.memberItem());
        EXPECT_EQ(f.actions(), c.actions);
    }
}

TEST(ZervikonAccount, AMaintenanceAnswerAfterTheExchangeKeepsTheTokenUnverified)
{
    AccountFixture f;
    const auto account = f.makeAccount();
    f.server.server.setHandler([&f](const LoopbackHttpsServer::Request& r) {
        const QString action = QUrlQuery(QUrl(QString::fromLatin1(r.target))).queryItemValue("action");
        // Stands before the maintenance branch: the first, tokenless request has to get its 401,
        // or the block would come before the exchange instead of after it.
        if (action == "app-session" && !r.header("Authorization"))
            return Reply::withStatus(401);
        if (action == "app-session")
            return Reply::withStatus(503).withHeader("X-Tavro-Maintenance", "active");
        QJsonObject reply = f.script.session;
        reply.insert("access_token", f.script.issuedToken);
        reply.insert("token_type", "Bearer");
        return LoopbackAccountServer::jsonReply(reply);
    });
    await(account->signIn(std::make_shared<ScriptedBrowser>()));
    EXPECT_EQ(account->notice(), AccountNotice::maintenance);
    // Maintenance says nothing about the token, so it is stored and a later refresh can verify it.
    // Until then the account does not count as signed in.
    EXPECT_TRUE(account->hasStoredSession());
    EXPECT_FALSE(account->isSignedIn());
    EXPECT_EQ(f.memberItem(), f.script.issuedToken.toUtf8());
    EXPECT_FALSE(f.actions().contains("app-revoke"));
}

TEST(ZervikonAccount, SignOutOutcomes)
{
    struct Case {
        const char* name;
        int revokeStatus;
        bool failingDelete;
        AccountNotice notice;
    };
    // A failed delete outweighs an unconfirmed revocation: when both go wrong the notice is
    // keychainFailed, because the token is still in the keychain.
    const QList<Case> cases{
        {"confirmed", 204, false, AccountNotice::signedOut},
        {"not confirmed", 500, false, AccountNotice::revocationUnconfirmed},
        {"keychain fails", 204, true, AccountNotice::keychainFailed},
        {"both fail", 500, true, AccountNotice::keychainFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AccountFixture f;
        f.storeMemberToken();
        f.script.revokeStatus = c.revokeStatus;
        const auto account = f.makeAccount();
        ASSERT_TRUE(await(account->refreshSession()));
        // Set only after the refresh, which has to read the token first.
        f.keychain.setFailing(c.failingDelete);
        await(account->signOut());
        f.keychain.setFailing(false);
        EXPECT_EQ(account->notice(), c.notice);
        EXPECT_FALSE(account->isSignedIn());
        // The account forgets the token even if deleting failed, so the item can remain in the
        // keychain while hasStoredSession is false.
        EXPECT_FALSE(account->hasStoredSession());
        EXPECT_EQ(f.memberItem().has_value(), c.failingDelete);
        EXPECT_EQ(f.actions().last(), "app-revoke");
        // Signed out, nothing is read again in this process.
        EXPECT_FALSE(await(account->refreshSession()));
    }

    // Maintenance answered to the revocation keeps everything.
    AccountFixture f;
    f.storeMemberToken();
    const auto account = f.makeAccount();
    ASSERT_TRUE(await(account->refreshSession()));
    f.server.server.setHandler([](const LoopbackHttpsServer::Request&) {
        return Reply::withStatus(503).withHeader("X-Tavro-Maintenance", "active");
    });
    await(account->signOut());
    EXPECT_EQ(account->notice(), AccountNotice::maintenance);
    // Unlike the 500 above, which signs out with a notice, this answer leaves both session and
    // item as they were, so the sign-out can be repeated.
    EXPECT_TRUE(account->isSignedIn());
    EXPECT_TRUE(f.memberItem());
}

TEST(ZervikonAccount, OneFlowAtATimeAndMenuSignInWithoutAWindow)
{
    AccountFixture f;
    const auto account = f.makeAccount();
    // An open promise holds the sign-in at the browser step until the callback is added further
    // down, which gives time to try other calls in between.
    QPromise<QUrl> pending;
    pending.start();
    QString state;
    const QFuture<void> signIn = account->signIn(true, [&](const QUrl& url, const QString&) {
        state = QUrlQuery(url).queryItemValue("state");
        return pending.future();
    });
    // The state is known only once the browser step is reached, and a server request comes before
    // that, so it is waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state.isEmpty(); }, 10000));
    EXPECT_TRUE(account->isBusy());
    // A refresh while a sign-in runs returns none at once and changes nothing.
    const QFuture<std::optional<AccountSession>> refresh = account->refreshSession();
    // Must be finished already, as result() would otherwise block this thread.
    EXPECT_TRUE(refresh.isFinished());
    EXPECT_FALSE(refresh.result());
    EXPECT_THROW(test::awaitFuture(account->freshSomtodayAccessGrant()), SomtodayTransferError);
    pending.addResult(QUrl("eu.velmora.zervikon:/oauth/callback?state=" + state + "&code=" + QString(64, u'c')));
    pending.finish();
    await(signIn);
    EXPECT_TRUE(account->isSignedIn());

    // From the menu with no sign-in window to make: the sign-in fails.
    AccountFixture g;
    const auto other = g.makeAccount();
    // The factory is shared by the whole process. It is emptied first for the failing case and
    // again at the end, so the next test does not inherit a scripted browser.
    ZervikonAccount::setMenuAuthenticatorFactory({});
    await(other->signInFromMenu());
    EXPECT_EQ(other->notice(), AccountNotice::signInFailed);
    ZervikonAccount::setMenuAuthenticatorFactory([] { return std::make_unique<ScriptedBrowser>(); });
    await(other->signInFromMenu());
    EXPECT_TRUE(other->isSignedIn());
    ZervikonAccount::setMenuAuthenticatorFactory({});
}

TEST(ZervikonAccount, FreshSchoolServiceGrant)
{
    struct Case {
        const char* name;
        double grantEndAfterExp; // seconds after the session's exp; nan: no grant
        bool otherAccount;
        bool granted;
    };
    // A grant may end together with the session but not later. With exp at now + 120, an end after
    // 120 seconds is granted and one after 121 is refused.
    const QList<Case> cases{
        {"grant ending at exp", 0, false, true},
        {"grant ending after exp", 1, false, false},
        {"grant of another account", 0, true, false},
        {"no grant", std::nan(""), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AccountFixture f;
        f.storeMemberToken();
        const double now = double(QDateTime::currentSecsSinceEpoch());
        const double exp = now + 120;
        f.script.session["exp"] = exp;
        // NaN equals nothing, itself included, so a plain comparison could not recognise the case
        // without a grant.
        if (!std::isnan(c.grantEndAfterExp)) {
            const QString id = c.otherAccount ? QString(32, u'f') : LoopbackAccountServer::memberUserID();
            const double end = exp + c.grantEndAfterExp;
            f.script.session["somtodayLocalEntry"] = test::makeGrant(id, now, end - now).toJson();
        }
        const auto account = f.makeAccount();
        // No refresh comes first: the call verifies the session itself before it judges the grant.
        const QFuture<SomtodayAccessGrant> grant = account->freshSomtodayAccessGrant();
        if (c.granted) {
            EXPECT_EQ(test::awaitFuture(grant).accountID, LoopbackAccountServer::memberUserID());
            EXPECT_TRUE(account->hasSomtodayFeatureGrant());
        } else {
            const auto error = test::awaitFailure<SomtodayTransferError>(grant);
            EXPECT_EQ(error.errorCase(), SomtodayTransferError::Case::accessUnavailable);
            EXPECT_FALSE(account->hasSomtodayFeatureGrant());
        }
    }

    // The feature access holds the account weakly.
    auto account = AccountFixture().makeAccount();
    // The fixture and its server are gone after the line above; only the account is left, and it
    // is released before the access is used. The access must then end in an error and not reach
    // for the account.
    std::unique_ptr<SomtodayFeatureAccess> access = account->somtodayFeatureAccess();
    account.reset();
    EXPECT_THROW(test::awaitFuture(access->requireFresh()), SomtodayTransferError);
}

TEST(ZervikonAccount, TheMembersCloudQuota)
{
    AccountFixture f;
    f.storeMemberToken();
    const auto account = f.makeAccount();
    ASSERT_TRUE(await(account->refreshSession()));
    const auto client = account->cloudClient();
    ASSERT_TRUE(client);
    EXPECT_EQ(await(AccountCloudLink::quota(client, false)), (AccountQuota{1000, 250, false}));
    const auto request = f.server.server.requests().last();
    EXPECT_EQ(request.target, "/account/?action=app-quota");
    EXPECT_EQ(request.header("Authorization"), "Bearer " + LoopbackAccountServer::memberToken('a').toUtf8());

    struct Case {
        QByteArray body;
        bool valid;
    };
    // The limit may be at most 1000000000000, and remaining lies between 0 and the limit, in whole
    // numbers: 0 of 0 passes, 6 of 5 does not. With unlimited set, a limit beside it makes the
    // reply contradict itself and fail.
    const QList<Case> cases{
        {R"({"unlimited":true})", true},
        {R"({"unlimited":true,"limit":5})", false},
        {R"({})", false},
        {R"({"limit":1000000000000,"remaining":0,"unlimited":false})", true},
        {R"({"limit":1000000000001,"remaining":0,"unlimited":false})", false},
        {R"({"limit":5,"remaining":6,"unlimited":false})", false},
        {R"({"limit":5,"remaining":-1,"unlimited":false})", false},
        {R"({"limit":5.5,"remaining":1,"unlimited":false})", false},
        {R"({"limit":0,"remaining":0,"unlimited":false})", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.toStdString());
        // Read anew for each request, so the same client and server go through the whole table.
        f.script.quota = c.body;
        QFuture<AccountQuota> quota = AccountCloudLink::quota(client, false);
        if (c.valid)
            EXPECT_NO_THROW(await(quota));
        else
            EXPECT_EQ(test::awaitFailure<CloudAssessmentError>(quota).errorCase(), CloudAssessmentError::Case::invalidResponse);
    }
}

} // namespace
} // namespace zv
