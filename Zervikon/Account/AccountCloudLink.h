#pragma once
// What the account asks of the cloud assessment client: the production client that sends a
// member's bearer token, and the account's cloud quota that client reports (through the client's
// own production(bearer) and quota(allowMaintenanceProbe)).
#include "Zervikon/Cloud/CloudAssessmentClient.h"

#include <QByteArray>
#include <QFuture>
#include <QString>

#include <memory>
#include <optional>

namespace zv {

// The account's quota of cloud tokens ("limit", "remaining", "unlimited").
struct AccountQuota {
    std::optional<qint64> limit;
    std::optional<qint64> remaining;
    bool unlimited = false;

    static constexpr qint64 largestLimit = 1'000'000'000'000;
    // Unlimited without numbers, or both numbers with 0 <= remaining <= limit <= largestLimit.
    bool isValid() const;
    // Decodes a reply: "unlimited" a Boolean, the numbers integers, absent or null; none for
    // anything else.
    static std::optional<AccountQuota> decode(const QByteArray& json);

    friend bool operator==(const AccountQuota&, const AccountQuota&) = default;
};

namespace AccountCloudLink {

// The client of the production service that sends `bearer` with every request.
std::shared_ptr<CloudAssessmentClient> production(const QString& bearer);
// The token a production client sends; none for any other client.
std::optional<QString> bearer(const CloudAssessmentClient& client);
// A GET of "/account/?action=app-quota" on the product server with the client's token (60 s),
// under the account's maintenance scope, as a probe when `allowMaintenanceProbe`. Fails with
// CloudAssessmentError (invalidResponse, unavailable, unauthorized), the maintenance notice or a
// transfer error; an invalid quota is invalidResponse.
QFuture<AccountQuota> quota(const std::shared_ptr<CloudAssessmentClient>& client, bool allowMaintenanceProbe);

} // namespace AccountCloudLink
} // namespace zv
