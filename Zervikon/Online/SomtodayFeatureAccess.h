#pragma once
// The gate a school-service feature asks right before it acts: it fetches a fresh grant through
// the account, checks the account's maintenance and the grant, and keeps a status with the reason
// the window shows while the feature cannot be used. Lives on the UI thread.
#include "Zervikon/Online/SomtodayAccessGrant.h"

#include <QDateTime>
#include <QFuture>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace zv {

class SomtodayFeatureAccess : public QObject {
    Q_OBJECT
public:
    struct Status {
        enum class Case { granted, notSignedIn, unavailable, denied, maintenance };
        Case kind = Case::unavailable;
        // The grant that passed, with `granted`.
        std::optional<SomtodayAccessGrant> grant;

        static Status granted(SomtodayAccessGrant g) { return {Case::granted, std::move(g)}; }
        static Status of(Case c) { return {c, std::nullopt}; }
        friend bool operator==(const Status&, const Status&) = default;
    };

    // The id of the account verified right now; none when no account is.
    using AccountID = std::function<std::optional<QString>()>;
    // The grant of a freshly re-verified session.
    using GrantFetch = std::function<QFuture<SomtodayAccessGrant>()>;

    explicit SomtodayFeatureAccess(AccountID accountID = {}, GrantFetch fetchGrant = {}, QObject* parent = nullptr);

    const Status& status() const { return status_; }
    // The Dutch reason a view shows while the feature cannot be used; none when granted.
    std::optional<QString> disabledReason() const;

    // Fetches and checks a fresh grant; the future ends with the permitted grant, or with
    // SomtodayTransferError::accessUnavailable, the account's maintenance notice (blocked before
    // the fetch) or the fetch's own error. Sets `status` once. Without `now` the current time is
    // read at each point that needs one.
    QFuture<SomtodayAccessGrant> requireFresh(std::optional<QDateTime> now = std::nullopt);

Q_SIGNALS:
    void statusChanged();

private:
    void setStatus(Status status);

    Status status_;
    AccountID accountID_;
    GrantFetch fetchGrant_;
};

} // namespace zv
