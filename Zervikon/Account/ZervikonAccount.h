#pragma once
// The app's one account: the teacher's sign-in with the maker's web service. It holds the brokers
// and keychain vaults of the build's release stage, the session the server last verified, the
// token in use with the broker and vault it belongs to, and the outcome of the last account
// action. The flows (refresh, sign-in through the browser, sign-out) never fail to their callers:
// each ends by setting `notice`. Everything lives on the UI thread (only the first reading of the
// keychain waits on a worker thread, as a keychain may take seconds to answer); `changed` tells
// observers.
#include "Zervikon/Account/AccountBroker.h"
#include "Zervikon/Account/AccountSession.h"
#include "Zervikon/Account/AccountTokenVault.h"
#include "Zervikon/Account/WebAuthenticator.h"
#include "Zervikon/Online/SomtodayAccessGrant.h"

#include <QDateTime>
#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace zv {
class CloudAssessmentClient;
class SomtodayFeatureAccess;

class ZervikonAccount : public QObject {
    Q_OBJECT
public:
    // The browser step of a sign-in: takes the authorization address and the callback scheme and
    // ends with the callback address.
    using OpenBrowser = std::function<QFuture<QUrl>(const QUrl& url, const QString& callbackScheme)>;
    using Clock = std::function<QDateTime()>;

    // The brokers of the build's release stage and the vaults the initializer chooses.
    explicit ZervikonAccount(QObject* parent = nullptr);
    // Given brokers; a vault left out is chosen as for the build.
    ZervikonAccount(std::optional<AccountBroker> broker, std::optional<AccountTokenVault> vault,
                    std::optional<AccountBroker> memberBroker, std::optional<AccountTokenVault> memberVault,
                    QObject* parent = nullptr);
    ~ZervikonAccount() override;

    const std::optional<AccountBroker>& broker() const { return broker_; }
    const std::optional<AccountBroker>& memberBroker() const { return memberBroker_; }
    const AccountTokenVault& vault() const { return vault_; }
    const AccountTokenVault& memberVault() const { return memberVault_; }

    // An account service is configured (a primary broker).
    bool isAvailable() const { return broker_.has_value(); }
    // A refresh, sign-in or sign-out runs.
    bool isBusy() const { return busy_; }
    std::optional<AccountNotice> notice() const { return notice_; }
    // What stopped the last sign-in, when the connection said (as "Host niet gevonden"); none
    // otherwise. It goes with the notice.
    std::optional<QString> noticeReason() const { return notice_ ? noticeReason_ : std::nullopt; }
    // An unexpired session: one whose "exp" lies after now.
    bool isSignedIn() const;
    // A token is in use, verified or not.
    bool hasStoredSession() const { return credentials_.has_value(); }
    // The session's address, trimmed; none when empty or without an unexpired session.
    std::optional<QString> accountEmail() const;
    std::optional<QString> verifiedAccountID() const;
    // An unexpired session of a token issued by the member issuer.
    bool isZervikonMember() const;
    // A verified, unexpired session carries a grant that permits its user now and ends no later
    // than the session.
    bool hasSomtodayFeatureGrant() const;
    // The account page of the product server ("/account/") and its deletion page.
    static QUrl managementURL();
    static QUrl deletionURL();

    // The production cloud client of a signed-in member; none otherwise.
    std::shared_ptr<CloudAssessmentClient> cloudClient() const;

    // Verifies the token in use (read from the keychain the first time) and ends with the
    // verified session, or none.
    QFuture<std::optional<AccountSession>> refreshSession(bool manualRetry = false);
    // Signs in through `authenticator` (the member issuer when there is one); it is kept until the
    // sign-in ends.
    QFuture<void> signIn(std::shared_ptr<WebAuthenticator> authenticator);
    // Signs in through a sign-in window of the menu's own (setMenuAuthenticatorFactory).
    QFuture<void> signInFromMenu();
    // The shared flow behind both.
    QFuture<void> signIn(bool asMember, OpenBrowser openBrowser);
    QFuture<void> signOut();

    // The school-service grant of a freshly verified session; fails with
    // SomtodayTransferError::accessUnavailable or the account's maintenance notice.
    QFuture<SomtodayAccessGrant> freshSomtodayAccessGrant();
    // A feature gate bound to this account (held weakly).
    std::unique_ptr<SomtodayFeatureAccess> somtodayFeatureAccess();

    // Where menu sign-ins get their window; without one they fail with `signInFailed`.
    static void setMenuAuthenticatorFactory(WebAuthenticatorFactory factory);
    // The clock of every expiry check (tests).
    void setClockForTesting(Clock clock) { clock_ = std::move(clock); }

Q_SIGNALS:
    void changed();

private:
    struct Credentials {
        QString token;
        AccountBroker broker;
        AccountTokenVault vault;
    };

    // One sign-in under way: the chosen broker and vault, what the server handed out so far, and
    // the browser step with its presenter, kept until the browser has answered.
    struct SignInRun {
        AccountBroker broker;
        AccountTokenVault vault;
        AccountBroker::Authorization authorization;
        QString token;
        QPromise<void> done;
        OpenBrowser openBrowser;
    };

    bool hasUnexpiredSession() const;
    bool credentialsAreMember() const;
    // Reads the token in use from the keychain the first time (off the UI thread); ends on the UI
    // thread, failing with the keychain's error.
    QFuture<void> loadStoredCredentials();
    QFuture<std::optional<AccountSession>> verifyStoredCredentials(QFuture<void> loaded, bool manualRetry);
    // The sign-in from the browser on: authorization, exchange, verification and storing.
    void browse(const std::shared_ptr<SignInRun>& run, const std::function<void(std::exception_ptr)>& end);
    void setBusy(bool busy);
    void setNotice(std::optional<AccountNotice> notice);
    void setSession(std::optional<AccountSession> session);
    void setCredentials(std::optional<Credentials> credentials);
    void finishSignIn(const std::exception_ptr& error);
    static OpenBrowser browserStep(std::function<std::shared_ptr<WebAuthenticator>()> presenter);
    double now() const;

    std::optional<AccountBroker> broker_;
    AccountTokenVault vault_;
    std::optional<AccountBroker> memberBroker_;
    AccountTokenVault memberVault_;
    std::optional<AccountSession> session_;
    std::optional<Credentials> credentials_;
    bool loadedToken_ = false;
    bool busy_ = false;
    std::optional<AccountNotice> notice_;
    std::optional<QString> noticeReason_;
    Clock clock_;
};

} // namespace zv
