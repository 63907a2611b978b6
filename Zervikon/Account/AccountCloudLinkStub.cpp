// Stand-in until the cloud client offers production(bearer) and quota(allowMaintenanceProbe): a
// client that only carries the member's token, and the quota request made on the account's
// transport.
#include "Zervikon/Account/AccountCloudLink.h"

#include "Zervikon/Account/AccountBroker.h"
#include "Zervikon/Cloud/CloudAssessmentError.h"
#include "Zervikon/Online/OnlineDeployment.h"

#include <QCborValue>
#include <QJsonDocument>
#include <QJsonObject>

namespace zv {

namespace {

// The type itself marks a client as a production one: bearer() recognises it by a dynamic cast,
// and production() is where it is made.
class ProductionCloudClient final : public CloudAssessmentClient {
public:
    explicit ProductionCloudClient(QString bearer) : bearer_(std::move(bearer)) {}
    const QString& bearer() const { return bearer_; }

private:
    QString bearer_;
};

// An integer field: absent or null is none; `ok` turns false for any other type.
std::optional<qint64> quotaNumber(const QJsonObject& object, const QString& key, bool& ok)
{
    // Absent and null are both allowed and mean that the reply gives no number, which is different
    // from 0.
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    // A JSON number without a fraction converts to an integer, so 40 is accepted, while 40.5, "40"
    // and true are not integers and clear `ok`.
    const QCborValue number = QCborValue::fromJsonValue(value);
    if (!number.isInteger()) {
        // The empty result alone would look like an absent field; the flag lets decode() refuse
        // the whole reply.
        ok = false;
        return std::nullopt;
    }
    return number.toInteger();
}

} // namespace

bool AccountQuota::isValid() const
{
    // The flag decides which shape is valid: unlimited excludes both numbers, limited needs both.
    if (unlimited)
        return !limit && !remaining;
    // Presence is checked before the dereferences. Remaining 0 of limit 0 is valid, remaining 3 of
    // limit 2 is not, and the upper bound on limit also bounds remaining.
    return limit && remaining && *remaining >= 0 && *remaining <= *limit && *limit <= largestLimit;
}

std::optional<AccountQuota> AccountQuota::decode(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // Valid JSON with another root, such as an array, is refused like a syntax error.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue unlimited = object.value(QLatin1String("unlimited"));
    if (!unlimited.isBool())
        return std::nullopt;
    bool ok = true;
    AccountQuota quota;
    quota.unlimited = unlimited.toBool();
    quota.limit = quotaNumber(object, QStringLiteral("limit"), ok);
    quota.remaining = quotaNumber(object, QStringLiteral("remaining"), ok);
    // Only types are checked up to here: {"unlimited": false} decodes, with both numbers empty,
    // and it is isValid() that turns it down.
    if (!ok)
        return std::nullopt;
    return quota;
}

namespace AccountCloudLink {

std::shared_ptr<CloudAssessmentClient> production(const QString& bearer)
{
    return std::make_shared<ProductionCloudClient>(bearer);
}

std::optional<QString> bearer(const CloudAssessmentClient& client)
{
    // The cast gives null for a client of another type, which then has no token to send.
    if (const auto* production = dynamic_cast<const ProductionCloudClient*>(&client))
        return production->bearer();
    return std::nullopt;
}

QFuture<AccountQuota> quota(const std::shared_ptr<CloudAssessmentClient>& client, bool allowMaintenanceProbe)
{
    // A null client and a client without a token take the same path: a future that has already
    // failed with unauthorized, and no request.
    const std::optional<QString> token = client ? bearer(*client) : std::nullopt;
    if (!token)
        return QtFuture::makeExceptionalFuture<AccountQuota>(
            std::make_exception_ptr(CloudAssessmentError(CloudAssessmentError::Case::unauthorized)));
    net::HttpRequest request;
    request.url = OnlineDeployment::current().productServer;
    // Path and query are set on a copy of the product server's URL, replacing whatever path and
    // query it had.
    request.url.setPath(QStringLiteral("/account/"));
    request.url.setQuery(QStringLiteral("action=app-quota"));
    request.headers = {{"Authorization", "Bearer " + token->toUtf8()}};
    // The continuation takes the reply by value, so when the request itself fails it is skipped
    // and that failure reaches the caller's future unchanged. What the continuation throws ends up
    // in the same future.
    return AccountBroker::sendInAccountScope(request, allowMaintenanceProbe, true)
        .then(QtFuture::Launch::Sync, [](AccountBroker::Reply reply) {
            // The refusals are sorted out before the general test, which would otherwise report
            // them as unavailable. Any other status but 200 is unavailable, even a 204.
            if (reply.status == 401 || reply.status == 403)
                throw CloudAssessmentError(CloudAssessmentError::Case::unauthorized);
            if (reply.status != 200)
                throw CloudAssessmentError(CloudAssessmentError::Case::unavailable);
            // Decoding checks the types and isValid() the ranges; a reply must pass both, so limit
            // 10 with remaining 11 ends as invalidResponse.
            const std::optional<AccountQuota> quota = AccountQuota::decode(reply.body);
            if (!quota || !quota->isValid())
                throw CloudAssessmentError::invalidResponse();
            return *quota;
        });
}

} // namespace AccountCloudLink
} // namespace zv
