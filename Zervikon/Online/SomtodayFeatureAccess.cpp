/*
 * Runs one access check from start to finish and keeps its outcome as a status for the window.
 * requireFresh() first settles what needs no fetch: no account, maintenance, or no fetch function.
 * Otherwise it starts the fetch and returns a future of its own, which conclude() ends once the
 * answer is in. The status is set before that future finishes, so whoever waits on it sees the
 * matching reason.
 */
#include "Zervikon/Online/SomtodayFeatureAccess.h"

#include "Zervikon/Online/OnlineMaintenanceState.h"
#include "Zervikon/Online/SomtodayTransferError.h"

#include <QCoreApplication>
#include <QPointer>
#include <QPromise>

namespace zv {

namespace {

std::exception_ptr accessUnavailable()
{
    return std::make_exception_ptr(SomtodayTransferError(SomtodayTransferError::Case::accessUnavailable));
}

} // namespace

SomtodayFeatureAccess::SomtodayFeatureAccess(AccountID accountID, GrantFetch fetchGrant, QObject* parent)
    : QObject(parent), accountID_(accountID ? std::move(accountID) : AccountID([] { return std::optional<QString>(); })),
      fetchGrant_(std::move(fetchGrant))
{
}

std::optional<QString> SomtodayFeatureAccess::disabledReason() const
{
    switch (status_.kind) {
    case Status::Case::granted: return std::nullopt;
    case Status::Case::notSignedIn:
        return QStringLiteral("Meld je aan met je Zervikon-account om deze functie te gebruiken.");
    case Status::Case::unavailable:
        return QStringLiteral(
            "De toegang tot Somtoday kan nog niet worden gecontroleerd. Excel exporteren blijft beschikbaar.");
    case Status::Case::denied: return QStringLiteral("Cijfers invoeren in Somtoday is niet ingeschakeld voor dit account.");
    case Status::Case::maintenance:
        return QStringLiteral("Deze online functie is tijdelijk niet beschikbaar wegens onderhoud.");
    }
    return std::nullopt;
}

void SomtodayFeatureAccess::setStatus(Status status)
{
    // Equality includes the grant, so a second pass with new times still emits the signal, while a
    // repeated refusal does not.
    if (status == status_)
        return;
    status_ = std::move(status);
    Q_EMIT statusChanged();
}

QFuture<SomtodayAccessGrant> SomtodayFeatureAccess::requireFresh(std::optional<QDateTime> now)
{
    using Case = Status::Case;
    // A given moment is used for both the maintenance and the grant check. Without one, the clock
    // is read again after the fetch, so the time the fetch took counts against the grant.
    const auto timeNow = [now] { return now.value_or(QDateTime::currentDateTimeUtc()); };

    const std::optional<QString> id = accountID_();
    if (!id || id->isEmpty()) {
        setStatus(Status::of(Case::notSignedIn));
        return QtFuture::makeExceptionalFuture<SomtodayAccessGrant>(accessUnavailable());
    }
    try {
        OnlineMaintenanceState::shared().requireAvailability(OnlineMaintenanceScope::account, false, timeNow());
    } catch (const OnlineMaintenanceNotice&) {
        setStatus(Status::of(Case::maintenance));
        // Here the caller receives the maintenance notice itself, with its retry time.
        return QtFuture::makeExceptionalFuture<SomtodayAccessGrant>(std::current_exception());
    }
    if (!fetchGrant_) {
        setStatus(Status::of(Case::unavailable));
        return QtFuture::makeExceptionalFuture<SomtodayAccessGrant>(accessUnavailable());
    }

    QFuture<SomtodayAccessGrant> fetched;
    try {
        fetched = fetchGrant_();
    } catch (...) {
        // A fetch function that throws straight away is turned into a failed future, so both kinds
        // of failure end in conclude().
        fetched = QtFuture::makeExceptionalFuture<SomtodayAccessGrant>(std::current_exception());
    }

    // QPromise can be moved but not copied, and conclude is copied into two handlers, so they
    // share one promise.
    auto promise = std::make_shared<QPromise<SomtodayAccessGrant>>();
    promise->start();
    QFuture<SomtodayAccessGrant> result = promise->future();
    const QPointer<SomtodayFeatureAccess> self(this);
    // Ends the check with the fetch's outcome: a grant, or the error to pass on (none: the fetch
    // was cancelled and gave no error of its own).
    const auto conclude = [self, promise, remembered = *id, timeNow](std::optional<SomtodayAccessGrant> grant,
                                                                     std::exception_ptr error) {
        const auto fail = [&promise](std::exception_ptr e) {
            promise->setException(e);
            promise->finish();
        };
        // The object may be destroyed while the fetch runs. The waiting caller still gets an
        // error, and no member is touched.
        if (!self) {
            fail(accessUnavailable());
            return;
        }
        bool denied = false;
        if (grant) {
            // The account is read again because the user may have switched or signed out during
            // the fetch. A grant for the earlier account is then refused, even if it is valid in
            // itself.
            const std::optional<QString> idAfter = self->accountID_();
            if (idAfter && *idAfter == remembered && grant->permits(remembered, timeNow())) {
                self->setStatus(Status::granted(*grant));
                promise->addResult(*grant);
                promise->finish();
                return;
            }
            denied = true;
            error = accessUnavailable();
        }
        if (error) {
            // Rethrowing is how the type inside an exception_ptr is found. Maintenance met during
            // the fetch sets that status but reaches the caller as accessUnavailable; any other
            // error falls through to the choice below.
            try {
                std::rethrow_exception(error);
            } catch (const OnlineMaintenanceNotice&) {
                self->setStatus(Status::of(Case::maintenance));
                fail(accessUnavailable());
                return;
            } catch (...) {
            }
        }
        if (!self->accountID_())
            self->setStatus(Status::of(Case::notSignedIn));
        else if (!denied && self->status_.kind != Case::denied)
            self->setStatus(Status::of(Case::unavailable));
        else
            self->setStatus(Status::of(Case::denied));
        fail(error ? error : accessUnavailable());
    };
    // The handler takes the future itself, so it also runs for a failed fetch, and result()
    // rethrows the error there. A fetch cancelled without an exception skips it and goes to
    // onCanceled. Both run on the application's thread, where the status may be changed.
    fetched
        .then(QCoreApplication::instance(),
              [conclude](QFuture<SomtodayAccessGrant> f) {
                  std::optional<SomtodayAccessGrant> grant;
                  std::exception_ptr error;
                  try {
                      grant = f.result();
                  } catch (...) {
                      error = std::current_exception();
                  }
                  conclude(std::move(grant), error);
              })
        .onCanceled(QCoreApplication::instance(), [conclude] { conclude(std::nullopt, nullptr); });
    return result;
}

} // namespace zv
