/*
 * Runs refresh, sign-in and sign-out as chains of futures whose continuations run on this object's
 * thread, with `busy_` admitting one flow at a time. Refresh and sign-in start by loading the
 * stored token once; refresh then verifies it, while sign-in goes on to the browser only if there
 * was none. Sign-out works only on a token already loaded. Broker, vault and token travel together
 * as one `Credentials`, so a token is verified, revoked and erased where it came from. Errors pass
 * through the futures as exceptions, are sorted by `failureOf` and end as a notice, after which
 * `busy_` is cleared.
 */
#include "Zervikon/Account/ZervikonAccount.h"

#include "Platform/Info/AppInfo.h"
#include "Zervikon/Account/AccountCloudLink.h"
#include "Zervikon/Cloud/CloudAssessmentClient.h"
#include "Zervikon/Online/OnlineDeployment.h"
#include "Zervikon/Online/OnlineMaintenanceState.h"
#include "Zervikon/Online/SomtodayFeatureAccess.h"
#include "Zervikon/Online/SomtodayTransferError.h"

#include <QPointer>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

namespace zv {

namespace {

using ErrorCase = AccountError::Case;

WebAuthenticatorFactory& menuAuthenticatorFactory()
{
    // A function-local static is built on first use, so the factory can be set at any point of
    // start-up; all accounts of the process share it.
    static WebAuthenticatorFactory factory;
    return factory;
}

AccountTokenVault defaultPrimaryVault()
{
    // The cloud builds keep their primary token in the member keychain, except under the one pilot
    // bundle identifier, which has a keychain of its own. All others use the ordinary keychain.
    if (CloudAssessmentClient::isSyntheticPilotBuild() || CloudAssessmentClient::isReviewedCloudBuild()) {
        if (AppInfo::main().bundleIdentifier() == QLatin1String("nl.velmora.zervikon.cloudpilot"))
            return AccountTokenVault::cloudSyntheticPilotKeychain();
        return AccountTokenVault::memberKeychain();
    }
    return AccountTokenVault::keychain();
}

// Decides whether a second, member broker exists at all. With no primary broker, an http one, or a
// primary whose issuer already is the member issuer, the answer is none and sign-ins use the
// primary broker.
std::optional<AccountBroker> keptMemberBroker(const std::optional<AccountBroker>& broker,
                                              std::optional<AccountBroker> memberBroker)
{
    // A member broker only beside a different, https primary broker.
    if (!broker || broker->issuer().scheme() != QLatin1String("https") || broker->issuer() == AccountBroker::memberIssuer())
        return std::nullopt;
    return memberBroker;
}

template<class T>
QFuture<T> readyFuture(T value)
{
    return QtFuture::makeReadyFuture(std::move(value));
}

// A void future needs a promise that is started and finished; without `finish` a continuation
// attached to it would never run.
QFuture<void> readyVoid()
{
    QPromise<void> promise;
    promise.start();
    promise.finish();
    return promise.future();
}

// The outcome kinds the flows tell apart.
enum class Failure { keychain, inactive, maintenance, cancelled, other };

// Sorts an error by rethrowing it, as an exception_ptr can't be inspected otherwise. The pointer
// must not be null, so callers test it first. Account errors other than `keychain` and `inactive`
// count as `other`, as does every unknown type.
Failure failureOf(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const AccountError& e) {
        if (e.errorCase() == ErrorCase::keychain)
            return Failure::keychain;
        if (e.errorCase() == ErrorCase::inactive)
            return Failure::inactive;
        return Failure::other;
    } catch (const OnlineMaintenanceNotice&) {
        return Failure::maintenance;
    } catch (const WebAuthenticationCancelled&) {
        return Failure::cancelled;
    } catch (...) {
        return Failure::other;
    }
}

// The error a finished future ended with, or none.
template<class T>
std::exception_ptr errorOf(QFuture<T>& future)
{
    try {
        // Rethrows the exception stored in the future. The flows call this inside continuations,
        // where the future has already finished, so the UI thread does not wait here.
        future.waitForFinished();
        // `result` copies and leaves the value in place, which callers rely on: they read the same
        // future again once no error was found.
        if constexpr (!std::is_void_v<T>)
            (void)future.result();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

std::exception_ptr accountError(ErrorCase c) { return std::make_exception_ptr(AccountError(c)); }

std::exception_ptr accessUnavailable()
{
    return std::make_exception_ptr(SomtodayTransferError(SomtodayTransferError::Case::accessUnavailable));
}

} // namespace

// Passes no vaults, so the constructor below picks both for the build.
ZervikonAccount::ZervikonAccount(QObject* parent)
    : ZervikonAccount(AccountBroker::current(), std::nullopt, AccountBroker::invited(), std::nullopt, parent)
{
}

// `keptMemberBroker` reads `broker_`, not the moved-from parameter; this holds because `broker_`
// is declared, and so initialized, before `memberBroker_`.
ZervikonAccount::ZervikonAccount(std::optional<AccountBroker> broker, std::optional<AccountTokenVault> vault,
                                 std::optional<AccountBroker> memberBroker, std::optional<AccountTokenVault> memberVault,
                                 QObject* parent)
    : QObject(parent), broker_(std::move(broker)), vault_(vault ? std::move(*vault) : defaultPrimaryVault()),
      memberBroker_(keptMemberBroker(broker_, std::move(memberBroker))),
      memberVault_(memberVault ? std::move(*memberVault) : AccountTokenVault::memberKeychain())
{
}

ZervikonAccount::~ZervikonAccount() = default;

void ZervikonAccount::setMenuAuthenticatorFactory(WebAuthenticatorFactory factory)
{
    menuAuthenticatorFactory() = std::move(factory);
}

double ZervikonAccount::now() const { return secondsSince1970(clock_ ? clock_() : QDateTime::currentDateTimeUtc()); }

// The comparison is strict: with an `exp` of 1000 the session counts at 999.5 and no longer at
// 1000. Expiry is tested on each call and emits no `changed`, so an observer sees it only when it
// asks again.
bool ZervikonAccount::hasUnexpiredSession() const { return session_ && session_->exp > now(); }

// Judges by the issuer, not by which broker slot was used, so a primary broker that is itself the
// member issuer also makes a member.
bool ZervikonAccount::credentialsAreMember() const
{
    return credentials_ && credentials_->broker.issuer() == AccountBroker::memberIssuer();
}

bool ZervikonAccount::isSignedIn() const { return hasUnexpiredSession(); }

std::optional<QString> ZervikonAccount::accountEmail() const
{
    if (!hasUnexpiredSession() || !session_->user.email)
        return std::nullopt;
    const QString trimmed = session_->user.email->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

std::optional<QString> ZervikonAccount::verifiedAccountID() const
{
    if (!hasUnexpiredSession())
        return std::nullopt;
    return session_->user.id;
}

bool ZervikonAccount::isZervikonMember() const { return hasUnexpiredSession() && credentialsAreMember(); }

bool ZervikonAccount::hasSomtodayFeatureGrant() const
{
    if (!hasUnexpiredSession() || !session_->somtodayLocalEntry)
        return false;
    const SomtodayAccessGrant& grant = *session_->somtodayLocalEntry;
    // A grant may end together with the session but not outlive it: with `exp` 2000, a grant until
    // 2000 goes on to `permits`, one until 2001 is refused.
    if (grant.expiresAt > session_->exp)
        return false;
    const QDateTime moment = clock_ ? clock_() : QDateTime::currentDateTimeUtc();
    return grant.permits(session_->user.id, moment);
}

QUrl ZervikonAccount::managementURL()
{
    QUrl url = OnlineDeployment::current().productServer;
    // Setting a path on an empty address would make it non-empty, and `deletionURL` would then
    // take it for a real page.
    if (url.isEmpty())
        return {};
    url.setPath(QStringLiteral("/account/"));
    return url;
}

QUrl ZervikonAccount::deletionURL()
{
    QUrl url = managementURL();
    if (!url.isEmpty())
        url.setQuery(QStringLiteral("action=delete"));
    return url;
}

// Membership alone is not enough: a kept but unverified member token has no session, and so yields
// no client.
std::shared_ptr<CloudAssessmentClient> ZervikonAccount::cloudClient() const
{
    if (!hasUnexpiredSession() || !credentialsAreMember())
        return nullptr;
    return AccountCloudLink::production(credentials_->token);
}

void ZervikonAccount::setBusy(bool busy)
{
    if (busy_ == busy)
        return;
    busy_ = busy;
    Q_EMIT changed();
}

void ZervikonAccount::setNotice(std::optional<AccountNotice> notice)
{
    // The reason goes even when the notice stays the same, so that a second `signInFailed` doesn't
    // show the cause of the first. Whoever has a reason must therefore set it after this call.
    noticeReason_.reset();
    if (notice_ == notice)
        return;
    notice_ = notice;
    Q_EMIT changed();
}

// A session is set only while credentials are in use, and cleared before them. As each setter
// emits `changed` at once, observers may meet a token without a session between two calls, but not
// a session without its token.
void ZervikonAccount::setSession(std::optional<AccountSession> session)
{
    session_ = std::move(session);
    Q_EMIT changed();
}

void ZervikonAccount::setCredentials(std::optional<Credentials> credentials)
{
    credentials_ = std::move(credentials);
    Q_EMIT changed();
}

// Reads the primary vault first and the member vault only if that held nothing, then puts the
// token in use together with its broker and vault. Once a reading has succeeded, even one that
// found nothing, later calls return a finished future.
QFuture<void> ZervikonAccount::loadStoredCredentials()
{
    if (loadedToken_)
        return readyVoid();
    // The keychain answers on a worker thread: a desktop without a Secret Service keeps the
    // session bus waiting for seconds, and no frame may wait with it.
    struct Stored {
        std::optional<QString> token;
        bool member = false;
        bool failed = false;
    };
    // The worker gets copies of the vaults and touches no member of the account. A vault without a
    // broker is left out, which is why the broker can be dereferenced below when a token was
    // found.
    const std::optional<AccountTokenVault> primary = broker_ ? std::optional(vault_) : std::nullopt;
    const std::optional<AccountTokenVault> member = memberBroker_ ? std::optional(memberVault_) : std::nullopt;
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QFuture<void> loaded = done->future();
    QtConcurrent::run([primary, member] {
        Stored stored;
        try {
            if (primary)
                stored.token = primary->read();
            if (!stored.token && member) {
                stored.token = member->read();
                stored.member = stored.token.has_value();
            }
        } catch (...) {
            // Drops whatever was read so far, so a failure carries no token. A primary vault that
            // throws also keeps the member vault from being read.
            stored = Stored{std::nullopt, false, true};
        }
        return stored;
    }).then(this, [this, done](const Stored& stored) {
        // Always after the flow has gone on, also when the keychain answered at once.
        QMetaObject::invokeMethod(
            this,
            [this, done, stored] {
                // A read that failed is tried again by the next flow.
                if (stored.failed) {
                    done->setException(accountError(ErrorCase::keychain));
                } else {
                    if (stored.token)
                        setCredentials(stored.member ? Credentials{*stored.token, *memberBroker_, memberVault_}
                                                     : Credentials{*stored.token, *broker_, vault_});
                    // Set before `finish`, as that call lets the waiting flow go on. With two
                    // empty vaults it still becomes true, and the keychain isn't asked again.
                    loadedToken_ = true;
                }
                done->finish();
            },
            Qt::QueuedConnection);
    });
    return loaded;
}

// An empty result does not mean signed out: it also comes back at once when another flow runs or
// no broker exists, with session and notice untouched. `busy_` is set before the keychain is read,
// so no second flow can start during that wait, and `unwrap` turns the nested future into a plain
// one.
QFuture<std::optional<AccountSession>> ZervikonAccount::refreshSession(bool manualRetry)
{
    if (busy_ || !broker_)
        return readyFuture(std::optional<AccountSession>());
    setBusy(true);
    return loadStoredCredentials()
        .then(this, [this, manualRetry](QFuture<void> loaded) { return verifyStoredCredentials(loaded, manualRetry); })
        .unwrap();
}

QFuture<std::optional<AccountSession>> ZervikonAccount::verifyStoredCredentials(QFuture<void> loaded, bool manualRetry)
{
    if (errorOf(loaded)) {
        // Only the keychain can fail here.
        setSession(std::nullopt);
        setNotice(AccountNotice::keychainFailed);
        setBusy(false);
        return readyFuture(std::optional<AccountSession>());
    }
    // Nothing stored is no failure, so the notice stays as it was.
    if (!credentials_) {
        setBusy(false);
        return readyFuture(std::optional<AccountSession>());
    }
    // A copy, because the `inactive` case clears `credentials_` and still needs the vault to erase
    // the token.
    const Credentials used = *credentials_;
    return used.broker.verify(used.token, manualRetry)
        .then(this, [this, used](QFuture<AccountSession> verified) -> std::optional<AccountSession> {
            std::optional<AccountSession> result;
            if (const std::exception_ptr error = errorOf(verified)) {
                switch (failureOf(error)) {
                // Maintenance says nothing about the token, so session and credentials stay. The
                // caller gets no session although `isSignedIn` may still be true.
                case Failure::maintenance: setNotice(AccountNotice::maintenance); break;
                // The one outcome that erases the token. After the other failures the credentials
                // remain, and a later refresh can verify them again.
                case Failure::inactive:
                    setSession(std::nullopt);
                    setCredentials(std::nullopt);
                    try {
                        used.vault.write(std::nullopt);
                        setNotice(AccountNotice::sessionEnded);
                    } catch (...) {
                        setNotice(AccountNotice::keychainFailed);
                    }
                    break;
                case Failure::keychain:
                    setSession(std::nullopt);
                    setNotice(AccountNotice::keychainFailed);
                    break;
                case Failure::cancelled:
                case Failure::other:
                    setSession(std::nullopt);
                    setNotice(AccountNotice::verificationFailed);
                    break;
                }
            } else {
                result = verified.result();
                setSession(result);
                setNotice(std::nullopt);
            }
            setBusy(false);
            return result;
        });
}

QFuture<void> ZervikonAccount::signIn(std::shared_ptr<WebAuthenticator> authenticator)
{
    return signIn(memberBroker_.has_value(), browserStep([authenticator] { return authenticator; }));
}

QFuture<void> ZervikonAccount::signInFromMenu()
{
    return signIn(memberBroker_.has_value(), browserStep([]() -> std::shared_ptr<WebAuthenticator> {
                      const WebAuthenticatorFactory& factory = menuAuthenticatorFactory();
                      return factory ? std::shared_ptr<WebAuthenticator>(factory()) : nullptr;
                  }));
}

// Wraps a source of presenters as a browser step. The source is asked only when the browser is
// due, so the menu's factory is looked up then, not when the sign-in starts.
ZervikonAccount::OpenBrowser ZervikonAccount::browserStep(std::function<std::shared_ptr<WebAuthenticator>()> presenter)
{
    // The step holds its presenter; the flow keeps the step until the browser has answered.
    return [presenter = std::move(presenter), held = std::shared_ptr<WebAuthenticator>()](
               const QUrl& url, const QString& scheme) mutable {
        held = presenter();
        // Without a presenter the step fails like a failed request, which `finishSignIn` shows as
        // `signInFailed`.
        if (!held)
            return QtFuture::makeExceptionalFuture<QUrl>(accountError(ErrorCase::requestFailed));
        return held->authenticate(url, scheme);
    };
}

// Ends a sign-in on every path. Success and cancelling add no notice, and since `signIn` cleared
// the old one, none is shown.
void ZervikonAccount::finishSignIn(const std::exception_ptr& error)
{
    if (error) {
        switch (failureOf(error)) {
        case Failure::cancelled: break;
        case Failure::keychain: setNotice(AccountNotice::keychainFailed); break;
        case Failure::maintenance: setNotice(AccountNotice::maintenance); break;
        case Failure::inactive:
        case Failure::other:
            setNotice(AccountNotice::signInFailed);
            try {
                // Rethrown a second time to get at the description, which only a transfer error
                // has. It is stored after `setNotice`, which would erase it; the `changed` from
                // `setBusy` below then tells observers.
                std::rethrow_exception(error);
            } catch (const net::TransferError& e) {
                noticeReason_ = e.description();
            } catch (...) {
            }
            break;
        }
    }
    setBusy(false);
}

QFuture<void> ZervikonAccount::signIn(bool asMember, OpenBrowser openBrowser)
{
    if (busy_)
        return readyVoid();
    const std::optional<AccountBroker>& chosen = asMember ? memberBroker_ : broker_;
    if (!chosen)
        return readyVoid();
    // Checked before `busy_` is set, so this early return has nothing to undo.
    if (OnlineMaintenanceState::shared().isBlocked(OnlineMaintenanceScope::account,
                                                   clock_ ? clock_() : QDateTime::currentDateTimeUtc())) {
        setNotice(AccountNotice::maintenance);
        return readyVoid();
    }
    setBusy(true);
    setNotice(std::nullopt);

    // Shared, because each later step holds the run through its closure, and the promise inside
    // can't be copied. It has its own broker and vault, so all steps use the pair chosen here.
    auto run = std::make_shared<SignInRun>(SignInRun{*chosen, asMember ? memberVault_ : vault_, {}, {}, {}, std::move(openBrowser)});
    run->done.start();
    QFuture<void> result = run->done.future();
    const QPointer<ZervikonAccount> self(this);
    // Notice and `busy_` are settled before the future finishes, so a caller that continues on it
    // finds the account idle. The error goes no further than the notice; with the account gone,
    // only the future is finished.
    const auto end = [self, run](std::exception_ptr error) {
        if (self)
            self->finishSignIn(error);
        run->done.finish();
    };

    loadStoredCredentials().then(this, [this, run, end](QFuture<void> loaded) {
        if (const std::exception_ptr error = errorOf(loaded))
            return end(error);
        // A sign-in never replaces a token in use.
        if (credentials_)
            return end(nullptr);
        browse(run, end);
    });
    return result;
}

// Each step starts in the continuation of the one before: preflight, browser, code, exchange,
// verification, storing. Every path must reach `end` exactly once, or `busy_` stays set and the
// caller's future never finishes.
void ZervikonAccount::browse(const std::shared_ptr<SignInRun>& run, const std::function<void(std::exception_ptr)>& end)
{
    run->broker.preflightAuthorization().then(this, [this, run, end](QFuture<void> preflight) {
        if (const std::exception_ptr error = errorOf(preflight))
            return end(error);
        // Kept in the run because two later steps need the same authorization: its `state` goes
        // with the callback address, its `verifier` with the exchange.
        run->authorization = run->broker.authorization();
        const QString scheme = run->broker.callback().scheme();
        if (scheme.isEmpty())
            return end(accountError(ErrorCase::callback));
        QFuture<QUrl> browsed;
        // The step may throw before it returns a future. Caught here, the error still reaches
        // `end` instead of being lost in this continuation's own future, which nobody reads.
        try {
            browsed = run->openBrowser(run->authorization.url, scheme);
        } catch (...) {
            return end(std::current_exception());
        }
        browsed.then(this, [this, run, end](QFuture<QUrl> callback) {
            // The presenter goes once this step is over, not while it is handing over its answer.
            QMetaObject::invokeMethod(this, [done = std::exchange(run->openBrowser, {})] {}, Qt::QueuedConnection);
            if (const std::exception_ptr error = errorOf(callback))
                return end(error);
            QString code;
            try {
                code = run->broker.code(callback.result(), run->authorization.state);
            } catch (...) {
                return end(std::current_exception());
            }
            run->broker.exchange(code, run->authorization.verifier).then(this, [this, run, end](QFuture<QString> exchanged) {
                if (const std::exception_ptr error = errorOf(exchanged))
                    return end(error);
                // From here on a token has been issued, so failures after this point have
                // something to revoke.
                run->token = exchanged.result();
                run->broker.verify(run->token, false).then(this, [this, run, end](QFuture<AccountSession> verified) {
                    // Every new token that cannot be verified or stored is revoked at the server.
                    const auto revokeThenEnd = [this, run, end](std::exception_ptr error) {
                        // Waits for the revocation but ignores its outcome; the user is told the
                        // error that caused it.
                        run->broker.revoke(run->token).then(this, [end, error](QFuture<void>) { end(error); });
                    };
                    const std::exception_ptr error = errorOf(verified);
                    // Maintenance passes through with `error` still set: the token is stored and
                    // put in use, but no session is set.
                    if (error && failureOf(error) != Failure::maintenance)
                        return revokeThenEnd(error);
                    try {
                        // Written before the token is put in use, so a token the keychain refuses
                        // is revoked without ever showing up in `credentials_`.
                        run->vault.write(run->token);
                    } catch (...) {
                        return revokeThenEnd(std::current_exception());
                    }
                    setCredentials(Credentials{run->token, run->broker, run->vault});
                    // After a maintenance answer the token is kept unverified; a later refresh
                    // verifies it.
                    if (error)
                        return end(error);
                    setSession(verified.result());
                    end(nullptr);
                });
            });
        });
    });
}

// Revokes at the server first, then clears the account and its vault. It does not read the
// keychain, so before the first loading there is nothing in use and the call does nothing.
QFuture<void> ZervikonAccount::signOut()
{
    if (busy_ || !credentials_)
        return readyVoid();
    if (OnlineMaintenanceState::shared().isBlocked(OnlineMaintenanceScope::account,
                                                   clock_ ? clock_() : QDateTime::currentDateTimeUtc())) {
        setNotice(AccountNotice::maintenance);
        return readyVoid();
    }
    setBusy(true);
    const Credentials used = *credentials_;
    return used.broker.revoke(used.token).then(this, [this, used](QFuture<void> revoked) {
        const std::exception_ptr error = errorOf(revoked);
        // Under maintenance the account stays signed in, token included, so signing out can be
        // repeated. Any other revocation error still signs out locally.
        if (error && failureOf(error) == Failure::maintenance) {
            setNotice(AccountNotice::maintenance);
            setBusy(false);
            return;
        }
        setSession(std::nullopt);
        setCredentials(std::nullopt);
        setNotice(AccountNotice::signedOut);
        try {
            used.vault.write(std::nullopt);
        } catch (...) {
            setNotice(AccountNotice::keychainFailed);
        }
        // A keychain failure outranks an unconfirmed revocation. If only the revocation failed,
        // the notice goes from `signedOut` to `revocationUnconfirmed`; if both failed,
        // `keychainFailed` stays.
        if (error && notice_ != AccountNotice::keychainFailed)
            setNotice(AccountNotice::revocationUnconfirmed);
        setBusy(false);
    });
}

QFuture<SomtodayAccessGrant> ZervikonAccount::freshSomtodayAccessGrant()
{
    return refreshSession(false).then(this, [this](std::optional<AccountSession> session) {
        // Compared with the account's current state, so a session that is already expired by the
        // clock doesn't count: `verifiedAccountID` is then empty and equals no id.
        if (session && verifiedAccountID() == session->user.id) {
            const std::optional<SomtodayAccessGrant>& grant = session->somtodayLocalEntry;
            // The grant must name the session's own user and end no later than the session;
            // otherwise access is unavailable, even though the sign-in itself is valid.
            if (grant && grant->accountID == session->user.id && grant->expiresAt <= session->exp)
                return *grant;
            std::rethrow_exception(accessUnavailable());
        }
        OnlineMaintenanceState& gate = OnlineMaintenanceState::shared();
        const std::optional<OnlineMaintenanceNotice> notice = gate.notice(OnlineMaintenanceScope::account);
        // A notice is passed on only while it still blocks. Thrown in a continuation, it becomes
        // the error of the returned future.
        if (notice && gate.isBlocked(OnlineMaintenanceScope::account, clock_ ? clock_() : QDateTime::currentDateTimeUtc()))
            throw *notice;
        std::rethrow_exception(accessUnavailable());
    });
}

std::unique_ptr<SomtodayFeatureAccess> ZervikonAccount::somtodayFeatureAccess()
{
    // The gate may outlive the account. Its two callbacks then answer with no account id and with
    // `accessUnavailable`.
    const QPointer<ZervikonAccount> self(this);
    return std::make_unique<SomtodayFeatureAccess>(
        [self]() -> std::optional<QString> { return self ? self->verifiedAccountID() : std::nullopt; },
        [self]() -> QFuture<SomtodayAccessGrant> {
            if (!self)
                return QtFuture::makeExceptionalFuture<SomtodayAccessGrant>(accessUnavailable());
            return self->freshSomtodayAccessGrant();
        });
}

} // namespace zv
