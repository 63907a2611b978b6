// The school-service feature grant: its validity rule, its JSON, the feature gate's outcomes and
// the school-service error texts.
#include "Zervikon/Online/SomtodayFeatureAccess.h"

#include "Platform/Json/JsonReader.h"

#include "Zervikon/Online/OnlineMaintenanceState.h"
#include "Zervikon/Online/SomtodayTransferError.h"
#include "tests/support/OnlineFixtures.h"

#include <QJsonDocument>
#include <QSet>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace zv {
namespace {

using test::makeGrant;
using Status = SomtodayFeatureAccess::Status;
using StatusCase = SomtodayFeatureAccess::Status::Case;

// Checks a grant as a value first, by its permission rule and its JSON form, and then the access
// object that fetches one and turns the result into a status, a reason text and either a grant or
// an exception. The access object is given two functions, one for the verified account and one for
// the fetch, and the tests steer it through these. The outcome depends on the account as it stands
// after the fetch, not just before it. One test also uses the process-wide maintenance gate, which
// it resets before and after.
const QDateTime grantNow = QDateTime(QDate(2025, 3, 4), QTime(10, 0, 0), Qt::UTC);
// Grants hold their times as seconds in a double, so this is the same instant in that form,
// 1741082400.
const double grantAt = secondsSince1970(grantNow);
const QString teacher = QStringLiteral("0123456789abcdef0123456789abcdef");

TEST(SomtodayAccessGrant, PermitsTable)
{
    struct Case {
        const char* name;
        SomtodayAccessGrant grant;
        QString accountID = teacher;
        bool permits;
    };
    SomtodayAccessGrant otherFeature = makeGrant(teacher, grantAt);
    // Differs from the accepted feature name in letter case alone, to show that the comparison is
    // exact.
    otherFeature.feature = QStringLiteral("Somtoday_Local_Entry");
    SomtodayAccessGrant disabled = makeGrant(teacher, grantAt);
    disabled.enabled = false;
    // The third argument of makeGrant is the lifetime in seconds. A grant issued 299.5 s ago for
    // 300 s has half a second left and passes; 300.5 s is refused however fresh the grant is. An
    // issue time may lie up to 30 s ahead. The expiry itself is excluded, so 300 s issued 300 s
    // ago no longer counts. An empty account id is refused even when both sides match.
    const QList<Case> cases{
        {"a fresh grant", makeGrant(teacher, grantAt - 10), teacher, true},
        {"a lifetime of exactly 300 s", makeGrant(teacher, grantAt - 299.5, 300), teacher, true},
        {"a lifetime of 300.5 s", makeGrant(teacher, grantAt - 10, 300.5), teacher, false},
        {"issued exactly 30 s ahead", makeGrant(teacher, grantAt + 30, 60), teacher, true},
        {"issued 31 s ahead", makeGrant(teacher, grantAt + 31, 60), teacher, false},
        {"expiring now", makeGrant(teacher, grantAt - 300, 300), teacher, false},
        {"expiring as it is issued", makeGrant(teacher, grantAt, 0), teacher, false},
        {"another account", makeGrant(teacher, grantAt), QStringLiteral("fedcba9876543210fedcba9876543210"), false},
        {"empty account id, even for an empty id", makeGrant({}, grantAt), QString(), false},
        {"another letter case of the feature", otherFeature, teacher, false},
        {"disabled", disabled, teacher, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.grant.permits(c.accountID, grantNow), c.permits);
    }
}

TEST(SomtodayAccessGrant, ReadingTable)
{
    // The quarter second can be stored exactly in a double, so the round trip can be compared for
    // equality and still shows that fractions are kept.
    const SomtodayAccessGrant grant = makeGrant(teacher, 1741082400.25, 120);
    const QJsonObject valid = grant.toJson();
    EXPECT_EQ(SomtodayAccessGrant::fromJson(valid), grant);
    // QJsonObject returns its keys sorted, so this fixes the complete set of names whatever order
    // they were written in.
    EXPECT_EQ(valid.keys(), (QStringList{"accountID", "enabled", "expiresAt", "feature", "issuedAt"}));

    // Each row changes one key of a valid object. An empty reason means that the text of the error
    // is not compared, just its path.
    struct Case {
        const char* name;
        QJsonValue replaced; // undefined: the key is removed
        const char* key;
        std::optional<std::string> errorPath; // none: reads
        std::string reason = {};
    };
    // Both ends of the time range are allowed: 0 and latestTime read, -1 and latestTime + 1 do
    // not. A time out of range is reported at expiresAt even when issuedAt is the wrong one, while
    // a wrong type is reported at its own key. Reading does not apply the 300 s limit: a grant
    // issued at 0 and expiring in 2025 still reads, and it is permits that judges the lifetime.
    const QList<Case> cases{
        {"issued at 0", 0.0, "issuedAt", std::nullopt},
        {"expiring at the last moment", SomtodayAccessGrant::latestTime, "expiresAt", std::nullopt},
        {"issued at -1", -1.0, "issuedAt", "expiresAt", "Invalid grant time"},
        {"expiring a second after the last moment", SomtodayAccessGrant::latestTime + 1, "expiresAt", "expiresAt",
         "Invalid grant time"},
        {"a time as text", QStringLiteral("1741082400"), "issuedAt", "issuedAt"},
        {"no feature", QJsonValue(QJsonValue::Undefined), "feature", "feature", "missing"},
        {"enabled as a number", 1, "enabled", "enabled"},
        {"a null account", QJsonValue(QJsonValue::Null), "accountID", "accountID"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject object = valid;
        if (c.replaced.isUndefined())
            object.remove(QLatin1String(c.key));
        else
            object.insert(QLatin1String(c.key), c.replaced);
        // Added to every row, so the ones that read also prove that unknown keys are ignored.
        object.insert(QStringLiteral("unknown"), true);
        if (!c.errorPath) {
            EXPECT_NO_THROW(SomtodayAccessGrant::fromJson(object));
            continue;
        }
        try {
            SomtodayAccessGrant::fromJson(object);
            // Reached when a bad object was accepted. An exception of another type is not caught
            // below and fails the test as well.
            ADD_FAILURE() << "read";
        } catch (const json::DecodeError& e) {
            EXPECT_EQ(e.path(), *c.errorPath);
            if (!c.reason.empty()) {
                EXPECT_EQ(e.reason(), c.reason);
            }
        }
    }
}

TEST(SomtodayTransferError, EveryCaseHasItsOwnSentence)
{
    using E = SomtodayTransferError::Case;
    // Two cases with the same sentence would collapse into one entry and bring the size below 7. A
    // new case has to be added to the list and to the count by hand.
    QSet<QString> texts;
    for (E c : {E::accessUnavailable, E::notFinalized, E::unknownPage, E::contextChanged, E::invalidSelection,
                E::staleConfirmation, E::busy})
        texts.insert(SomtodayTransferError(c).errorDescription());
    EXPECT_EQ(texts.size(), 7);
    EXPECT_FALSE(texts.contains(QString()));
    EXPECT_EQ(SomtodayTransferError(E::accessUnavailable).errorDescription(),
              QStringLiteral("De toegang tot Somtoday kon niet worden bevestigd."));
    EXPECT_EQ(SomtodayTransferError(E::busy), SomtodayTransferError(E::busy));
    // Unequal values may share a hash in general; for these two the check shows that the case
    // takes part in it.
    EXPECT_NE(qHash(SomtodayTransferError(E::busy)), qHash(SomtodayTransferError(E::unknownPage)));
}

TEST(SomtodayFeatureAccess, StartsUnavailableWithItsReason)
{
    // Built without functions, so there is neither an account to look up nor a way to fetch a
    // grant.
    SomtodayFeatureAccess access;
    EXPECT_EQ(access.status(), Status::of(StatusCase::unavailable));
    EXPECT_EQ(access.disabledReason(),
              QStringLiteral("De toegang tot Somtoday kan nog niet worden gecontroleerd. Excel exporteren blijft "
                             "beschikbaar."));
    // Without any account the check ends grantAt once.
    const auto error = test::awaitFailure<SomtodayTransferError>(access.requireFresh(grantNow));
    EXPECT_EQ(error.errorCase(), SomtodayTransferError::Case::accessUnavailable);
    // The check replaces the starting status even though it fails. The caller gets the general
    // accessUnavailable error, and the status holds the more precise cause.
    EXPECT_EQ(access.status(), Status::of(StatusCase::notSignedIn));
    EXPECT_EQ(access.disabledReason(),
              QStringLiteral("Meld je aan met je Zervikon-account om deze functie te gebruiken."));
}

// What the fetch delivers in a row; with none the access object is given no fetch function at all.
enum class Outcome { grant, staleGrant, maintenance, networkFailure, none };
enum class Thrown { none, accessUnavailable, maintenanceNotice, networkFailure };

TEST(SomtodayFeatureAccess, RequireFreshOutcomes)
{
    struct Case {
        const char* name;
        std::optional<QString> accountAfter; // the verified account once the fetch has run
        Outcome fetch;
        // Runs a refused check first, so that the row starts from the denied status instead of
        // unavailable.
        bool deniedBefore;
        StatusCase status;
        Thrown thrown;
    };
    const QString other = QStringLiteral("fedcba9876543210fedcba9876543210");
    // Being signed out after the fetch decides the status whether the fetch brought a grant or
    // failed. A network failure passes its own exception on to the caller and leaves an earlier
    // denial standing; without one the status is unavailable. Maintenance met during the fetch
    // shows in the status, but the caller gets accessUnavailable.
    const QList<Case> cases{
        {"grant permits", teacher, Outcome::grant, false, StatusCase::granted, Thrown::none},
        {"grant does not permit", teacher, Outcome::staleGrant, false, StatusCase::denied, Thrown::accessUnavailable},
        {"another account after the fetch", other, Outcome::grant, false, StatusCase::denied,
         Thrown::accessUnavailable},
        {"signed out during the fetch", std::nullopt, Outcome::grant, false, StatusCase::notSignedIn,
         Thrown::accessUnavailable},
        {"the fetch meets maintenance", teacher, Outcome::maintenance, false, StatusCase::maintenance,
         Thrown::accessUnavailable},
        {"a network failure", teacher, Outcome::networkFailure, false, StatusCase::unavailable, Thrown::networkFailure},
        {"a network failure after a denial", teacher, Outcome::networkFailure, true, StatusCase::denied,
         Thrown::networkFailure},
        {"a network failure, signed out", std::nullopt, Outcome::networkFailure, false, StatusCase::notSignedIn,
         Thrown::networkFailure},
        {"no fetch function", teacher, Outcome::none, false, StatusCase::unavailable, Thrown::accessUnavailable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Shared by both functions: the account lookup reads it and the fetch changes it, which
        // plays a sign-out or a change of account in the middle of a check.
        std::optional<QString> account = teacher;
        int fetches = 0;
        // Kept apart from the row's own outcome so that the preparing round can deliver a stale
        // grant first.
        Outcome next = c.fetch;
        SomtodayFeatureAccess::GrantFetch fetch;
        if (c.fetch != Outcome::none)
            fetch = [&]() -> QFuture<SomtodayAccessGrant> {
                ++fetches;
                account = c.accountAfter;
                switch (next) {
                case Outcome::grant: return QtFuture::makeReadyFuture(makeGrant(teacher, grantAt - 5));
                // Issued 400 s ago: a lifetime of up to 300 s has ended by now, and a longer one
                // is refused, so permits fails either way.
                case Outcome::staleGrant: return QtFuture::makeReadyFuture(makeGrant(teacher, grantAt - 400));
                case Outcome::maintenance:
                    return QtFuture::makeExceptionalFuture<SomtodayAccessGrant>(std::make_exception_ptr(
                        OnlineMaintenanceNotice(OnlineMaintenanceScope::account, grantNow.addSecs(60))));
                default:
                    // The code 99 is compared below, to show that the transfer error reaches the
                    // caller unchanged.
                    return QtFuture::makeExceptionalFuture<SomtodayAccessGrant>(
                        std::make_exception_ptr(net::TransferError(99, QStringLiteral("offline"))));
                }
            };
        SomtodayFeatureAccess access([&] { return account; }, fetch);
        if (c.deniedBefore) {
            // The fetch of this round sets the account as well, so both the outcome and the
            // account are put back before the check under test.
            next = Outcome::staleGrant;
            EXPECT_ANY_THROW(test::awaitFuture(access.requireFresh(grantNow)));
            EXPECT_EQ(access.status().kind, StatusCase::denied);
            next = c.fetch;
            account = teacher;
        }
        // Attached after the preparing round, whose change of status must not count. A row that
        // ends in the status it started with, such as a failure after a denial, may give no
        // signal, which is why the count below has just an upper limit.
        QSignalSpy changed(&access, &SomtodayFeatureAccess::statusChanged);
        QFuture<SomtodayAccessGrant> check = access.requireFresh(grantNow);
        switch (c.thrown) {
        case Thrown::none: {
            const SomtodayAccessGrant grant = test::awaitFuture(check);
            // The status carries the very grant that the caller receives, and a granted feature
            // has no reason text.
            EXPECT_EQ(access.status(), Status::granted(grant));
            EXPECT_EQ(access.disabledReason(), std::nullopt);
            break;
        }
        case Thrown::accessUnavailable:
            EXPECT_EQ(test::awaitFailure<SomtodayTransferError>(check).errorCase(),
                      SomtodayTransferError::Case::accessUnavailable);
            break;
        case Thrown::maintenanceNotice: test::awaitFailure<OnlineMaintenanceNotice>(check); break;
        case Thrown::networkFailure: EXPECT_EQ(test::awaitFailure<net::TransferError>(check).code(), 99); break;
        }
        EXPECT_EQ(access.status().kind, c.status);
        // One assignment grantAt most: no passing states on the way.
        EXPECT_LE(changed.count(), 1);
        // One fetch for each check: a failed one is not repeated. The rows with a preparing round
        // come to two, and the row without a function to none.
        EXPECT_EQ(fetches, c.fetch == Outcome::none ? 0 : (c.deniedBefore ? 2 : 1));
    }
}

TEST(SomtodayFeatureAccess, AccountMaintenanceStopsTheCheckBeforeTheFetch)
{
    OnlineMaintenanceState& gate = OnlineMaintenanceState::shared();
    // The gate is shared by the whole process, so notices left by another test are removed first,
    // and its own at the end.
    gate.resetForTesting();
    net::HttpAnswer maintenance;
    maintenance.status = 503;
    maintenance.headers = {{"X-Tavro-Maintenance", "active"}};
    // The header carries no scope, so the notice takes the account scope of the request. Neither
    // this call nor requireFresh below is given a time; passing grantNow to just one of them could
    // put the check outside the notice's wait.
    EXPECT_THROW(gate.handle(maintenance, OnlineMaintenanceScope::account, std::nullopt), OnlineMaintenanceNotice);

    int fetches = 0;
    SomtodayFeatureAccess access([] { return std::optional<QString>(teacher); },
                                 [&] {
                                     ++fetches;
                                     return QtFuture::makeReadyFuture(makeGrant(teacher, grantAt));
                                 });
    // When the gate already blocks, the caller receives the notice itself, unlike maintenance that
    // is met during the fetch, which ends in accessUnavailable.
    const auto notice = test::awaitFailure<OnlineMaintenanceNotice>(access.requireFresh());
    EXPECT_EQ(notice.scope(), OnlineMaintenanceScope::account);
    EXPECT_EQ(access.status().kind, StatusCase::maintenance);
    EXPECT_EQ(access.disabledReason(),
              QStringLiteral("Deze online functie is tijdelijk niet beschikbaar wegens onderhoud."));
    // The account is valid and a good grant is ready, so it is the gate alone that keeps the fetch
    // from running.
    EXPECT_EQ(fetches, 0);
    gate.resetForTesting();
}

TEST(SomtodayFeatureAccess, AnAccessObjectGoneDuringTheFetchEndsTheCheck)
{
    // Shared between the fetch function and the test, so the promise survives the deletion of the
    // access object that holds the function.
    auto promise = std::make_shared<QPromise<SomtodayAccessGrant>>();
    promise->start();
    auto* access = new SomtodayFeatureAccess([] { return std::optional<QString>(teacher); },
                                             [promise] { return promise->future(); });
    QFuture<SomtodayAccessGrant> check = access->requireFresh(grantNow);
    // Deleted while the grant is still outstanding. From here on, the running check must not use
    // the object, though its future must still come to an end.
    delete access;
    // The grant belongs to the right account and is fresh, so the error below comes from the
    // missing object and not from a refusal.
    promise->addResult(makeGrant(teacher, grantAt));
    // Finishing the promise lets whatever waits on the fetch go on; without it the wait below
    // would depend on a future that never completes.
    promise->finish();
    EXPECT_EQ(test::awaitFailure<SomtodayTransferError>(check).errorCase(),
              SomtodayTransferError::Case::accessUnavailable);
}

} // namespace
} // namespace zv
