// The account's side of the cloud client: the production client with the member's token, and
// the cloud quota that client fetches (off the UI thread, which keeps running the gate).
#include "Zervikon/Account/AccountCloudLink.h"

#include "Platform/Tasks/WorkPool.h"
#include "Zervikon/Cloud/CloudAssessmentError.h"

#include <QCborValue>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPromise>
#include <QThreadPool>

namespace zv {

namespace {

// An integer field: absent or null is none; `ok` turns false for any other type.
std::optional<qint64> quotaNumber(const QJsonObject& object, const QString& key, bool& ok)
{
    // A missing key reads as undefined and an explicit null as null. Both give an empty result and
    // leave `ok` alone.
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    // The CBOR form tells whole numbers from fractions, which a JSON number type does not: 250
    // becomes an integer, 2.5 stays a double and the text "250" stays a string, so the last two
    // clear `ok`.
    const QCborValue number = QCborValue::fromJsonValue(value);
    if (!number.isInteger()) {
        ok = false;
        return std::nullopt;
    }
    return number.toInteger();
}

} // namespace

bool AccountQuota::isValid() const
{
    // An unlimited quota must carry no numbers, so unlimited with a limit of 5 is invalid.
    if (unlimited)
        return !limit && !remaining;
    // Both values are tested for presence before they are dereferenced. With limit 100, remaining
    // 0 and 100 pass and 101 fails; a negative limit fails too, since remaining would have to be
    // below zero.
    return limit && remaining && *remaining >= 0 && *remaining <= *limit && *limit <= largestLimit;
}

std::optional<AccountQuota> AccountQuota::decode(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue unlimited = object.value(QLatin1String("unlimited"));
    // A missing flag is refused and does not count as false.
    if (!unlimited.isBool())
        return std::nullopt;
    // One flag serves both number fields, as quotaNumber only ever clears it.
    bool ok = true;
    AccountQuota quota;
    quota.unlimited = unlimited.toBool();
    quota.limit = quotaNumber(object, QStringLiteral("limit"), ok);
    quota.remaining = quotaNumber(object, QStringLiteral("remaining"), ok);
    if (!ok)
        return std::nullopt;
    return quota;
}

namespace AccountCloudLink {

std::shared_ptr<CloudAssessmentClient> production(const QString& bearer)
{
    return std::make_shared<CloudAssessmentClient>(CloudAssessmentClient::production(bearer));
}

std::optional<QString> bearer(const CloudAssessmentClient& client)
{
    // An empty token counts as none, so quota() refuses such a client before it starts any work.
    if (client.isLocalTest || client.bearer.isEmpty())
        return std::nullopt;
    return client.bearer;
}

QFuture<AccountQuota> quota(const std::shared_ptr<CloudAssessmentClient>& client, bool allowMaintenanceProbe)
{
    // The null test comes first because bearer() takes a reference.
    if (!client || !bearer(*client))
        return QtFuture::makeExceptionalFuture<AccountQuota>(
            std::make_exception_ptr(CloudAssessmentError(CloudAssessmentError::Case::unauthorized)));
    auto promise = std::make_shared<QPromise<AccountQuota>>();
    promise->start();
    QFuture<AccountQuota> future = promise->future();
    // The job holds its own copy of the client and shares the promise, so it needs nothing of the
    // caller's after this call returns.
    WorkPool::shared().start([promise, sender = *client, allowMaintenanceProbe] {
        try {
            const CloudAssessmentResponse::Quota q = sender.quota(allowMaintenanceProbe);
            promise->addResult(AccountQuota{q.limit, q.remaining, q.unlimited});
        } catch (...) {
            // An exception must not leave the job; it travels in the future instead, and finish()
            // then ends the future on both paths.
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

} // namespace AccountCloudLink
} // namespace zv
