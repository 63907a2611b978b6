#pragma once
// The school-service feature grant that the maker's account server issues per account and sends
// inside the verified session: valid for one account and one feature for at most five minutes.
#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <string>

namespace zv {

struct SomtodayAccessGrant {
    // The only feature ever honoured.
    static constexpr char localEntryFeature[] = "somtoday_local_entry";
    // Latest moment a grant time may name: 9999-12-31T23:59:59Z.
    static constexpr double latestTime = 253402300799.0;

    QString accountID;
    QString feature;
    bool enabled = false;
    // Seconds since 1970-01-01 00:00:00 UTC, fractions allowed.
    double issuedAt = 0;
    double expiresAt = 0;

    // Whether the grant holds for `accountID` at `now`: that account, the local-entry feature,
    // enabled, issued at most 30 s ahead, not expired, and a lifetime of at most 300 s.
    bool permits(const QString& accountID, const QDateTime& now = QDateTime::currentDateTimeUtc()) const;

    // All five keys are required; a time outside 0 … latestTime fails with a DecodeError at
    // "expiresAt" ("Invalid grant time"). `path` names the object in errors.
    static SomtodayAccessGrant fromJson(const QJsonObject& object, const std::string& path = {});
    QJsonObject toJson() const;

    friend bool operator==(const SomtodayAccessGrant&, const SomtodayAccessGrant&) = default;
};

// Seconds since 1970 of a moment, with its milliseconds.
double secondsSince1970(const QDateTime& moment);

} // namespace zv
