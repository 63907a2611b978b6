/*
 * Reads a feature grant from JSON, writes it back under the same five keys, and decides whether it
 * holds for an account at a moment. Reading checks that the fields are there and the times are in
 * range, not that the grant is valid: an expired or disabled one decodes normally and is refused
 * later by permits().
 */
#include "Zervikon/Online/SomtodayAccessGrant.h"

#include "Platform/Json/JsonObjectFields.h"

#include <cmath>

namespace zv {

double secondsSince1970(const QDateTime& moment) { return double(moment.toMSecsSinceEpoch()) / 1000.0; }

bool SomtodayAccessGrant::permits(const QString& id, const QDateTime& now) const
{
    const double at = secondsSince1970(now);
    // With now at 1000, an issue time of 1030 passes and 1031 fails; an expiry of 1000 has already
    // passed. Issued at 900, it may expire at 1200 at the latest.
    return !accountID.isEmpty() && accountID == id && feature == QLatin1String(localEntryFeature) && enabled
           && issuedAt <= at + 30 && expiresAt > at && expiresAt > issuedAt && expiresAt - issuedAt <= 300;
}

SomtodayAccessGrant SomtodayAccessGrant::fromJson(const QJsonObject& object, const std::string& path)
{
    const json::ObjectFields fields(object, path);
    SomtodayAccessGrant grant;
    grant.accountID = fields.string("accountID");
    grant.feature = fields.string("feature");
    grant.enabled = fields.boolean("enabled");
    const auto time = [&](const char* key) {
        // A value that is missing or not a number goes to fields.number(), the same reader family
        // as the other fields.
        const QJsonValue value = object.value(QLatin1String(key));
        // Any number, finite or not in range, gets the grant's own error below.
        return value.isDouble() ? value.toDouble() : fields.number(key);
    };
    grant.issuedAt = time("issuedAt");
    grant.expiresAt = time("expiresAt");
    const auto inRange = [](double t) { return std::isfinite(t) && t >= 0 && t <= latestTime; };
    if (!inRange(grant.issuedAt) || !inRange(grant.expiresAt))
        throw json::DecodeError(fields.pathOf("expiresAt"), "Invalid grant time");
    return grant;
}

QJsonObject SomtodayAccessGrant::toJson() const
{
    return QJsonObject{{QStringLiteral("accountID"), accountID},
                       {QStringLiteral("feature"), feature},
                       {QStringLiteral("enabled"), enabled},
                       {QStringLiteral("issuedAt"), issuedAt},
                       {QStringLiteral("expiresAt"), expiresAt}};
}

} // namespace zv
