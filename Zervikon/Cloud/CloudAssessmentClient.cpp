/*
 * Sends assessments, linking batches and the quota and capabilities queries to the cloud service,
 * and turns each answer into a checked result or an error. Both submit methods test the build
 * flags first, then call requireRemoteAdmission, and only then post. For a production client the
 * admission itself fetches capabilities and quota through perform, so one submission makes three
 * exchanges in a row; the loopback client makes one. The transfer blocks the calling thread, while
 * the maintenance gate and the revalidation check run on the UI thread. The test overrides are
 * shared by all clients of the process.
 */
#include "Zervikon/Cloud/CloudAssessmentClient.h"

#include "Platform/Info/AppInfo.h"
#include "Platform/Tasks/Cancellation.h"
#include "Zervikon/Cloud/CloudAssessmentError.h"
#include "Zervikon/Cloud/CloudJsonFields_p.h"
#include "Zervikon/Online/OnlineDeployment.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QThread>

#include <condition_variable>
#include <exception>
#include <mutex>

namespace zv {

namespace {

using CloudErrorCase = CloudAssessmentError::Case;
[[noreturn]] void refuseCloud(CloudErrorCase c) { throw CloudAssessmentError(c); }

// A release-stage flag of the information file: a missing key or a value that is not a Boolean
// counts as false.
bool releaseFlag(const char* key) { return AppInfo::main().boolean(QString::fromLatin1(key)).value_or(false); }

constexpr quint16 defaultLocalTestPort = 8765;
// Atomic because endpoint reads it without taking cloudTestingLock; 0 selects the default port.
std::atomic<quint16> localTestPortForTesting{0};
// Guards the two overrides below, which tests may set while a background job starts an exchange.
QMutex cloudTestingLock;
std::optional<QSslConfiguration> productionTlsForTesting;
std::shared_ptr<net::HttpTransport> cloudTransportForTesting;

// Runs `f` on the UI thread (where the maintenance gate and the project live) and waits for it;
// its result or error comes back to the caller.
template <class F> auto onUiThread(F&& f) -> decltype(f())
{
    QCoreApplication* app = QCoreApplication::instance();
    // A blocking queued call to the thread it is made from would deadlock, so on the UI thread `f`
    // runs directly. It also does so when there is no application object.
    if (!app || QThread::currentThread() == app->thread())
        return f();
    // An exception must not escape into Qt's event loop, so it is caught on the UI thread and
    // rethrown in the caller. Capturing these locals by reference is sound because the caller
    // blocks until the lambda has ended.
    std::exception_ptr error;
    if constexpr (std::is_void_v<decltype(f())>) {
        QMetaObject::invokeMethod(app, [&] {
            try {
                f();
            } catch (...) {
                error = std::current_exception();
            }
        }, Qt::BlockingQueuedConnection);
        if (error)
            std::rethrow_exception(error);
    } else {
        // An optional, so that the result type needs no default constructor.
        std::optional<decltype(f())> result;
        QMetaObject::invokeMethod(app, [&] {
            try {
                result.emplace(f());
            } catch (...) {
                error = std::current_exception();
            }
        }, Qt::BlockingQueuedConnection);
        if (error)
            std::rethrow_exception(error);
        return std::move(*result);
    }
}

// Sends the request and waits for its answer or for a stop. A failed transfer is `unavailable`
// (its own error is not passed on), or cancellation when a stop came meanwhile.
net::HttpAnswer transfer(net::HttpTransport& transport, net::HttpRequest request, const std::stop_token& stop)
{
    struct Waiter {
        std::mutex mutex;
        std::condition_variable_any arrived;
        bool done = false;
    };
    // Shared with the continuation, which may still run after a stop has made this function leave;
    // a Waiter on the stack would be gone by then.
    auto waiter = std::make_shared<Waiter>();
    QFuture<net::HttpAnswer> future = transport.send(std::move(request));
    // The continuation takes the future and not its value, so it runs after a failed transfer too.
    // Otherwise the wait below would end only on a stop.
    future.then(QtFuture::Launch::Sync, [waiter](QFuture<net::HttpAnswer>) {
        {
            const std::lock_guard lock(waiter->mutex);
            // Set under the mutex, so the change cannot slip in between the waiter's test of
            // `done` and its going to sleep, which would lose the wake-up.
            waiter->done = true;
        }
        waiter->arrived.notify_all();
    });
    {
        std::unique_lock lock(waiter->mutex);
        // Returns when `done` is set or a stop is requested. If both hold, the answer is taken
        // here and perform's own stop check decides afterwards.
        waiter->arrived.wait(lock, stop, [&] { return waiter->done; });
        if (!waiter->done)
            throw CancellationError();
    }
    try {
        return future.result();
    } catch (...) {
        // Checked first, so that a transfer that failed after a stop is reported as cancelled and
        // not as an outage.
        throwIfCancelled(stop);
        refuseCloud(CloudErrorCase::unavailable);
    }
}

QUrl appendingComponent(QUrl base, const QString& component)
{
    // An empty base means that no product server is set. The empty URL is passed on, and
    // permitsAuthenticatedURL refuses it.
    if (base.isEmpty())
        return {};
    QString path = base.path();
    // Adds the slash only if it is missing: "/api/cloud/v1" with "capabilities" gives
    // "/api/cloud/v1/capabilities".
    if (!path.endsWith(u'/'))
        path += u'/';
    base.setPath(path + component);
    return base;
}

// The MIME type of an answer: its Content-Type without parameters.
QByteArray mimeType(const net::HttpAnswer& answer)
{
    const std::optional<QByteArray> type = answer.header("Content-Type");
    if (!type)
        return {};
    const qsizetype semicolon = type->indexOf(';');
    // "application/json; charset=utf-8" becomes "application/json", which mappedBody compares as a
    // whole.
    return (semicolon < 0 ? *type : type->left(semicolon)).trimmed();
}

// The code of a 403 or 429 error body {"error":{"code":…}}, read from its first 2048 bytes.
std::optional<QString> serviceErrorCode(const QByteArray& body)
{
    try {
        // A body that does not decode, for instance because the cut went through its JSON, yields
        // no code; the caller then decides by the status alone.
        const CloudJson::Fields fields(CloudJson::parseObject(body.left(2048)));
        return fields.object("error").string("code");
    } catch (const json::DecodeError&) {
        return std::nullopt;
    }
}

// Returns only for status 200. The cases need no break because refuseCloud never returns.
QByteArray mappedBody(const net::HttpAnswer& answer)
{
    switch (answer.status) {
    case 200:
        // The size is tested as well as the flag, so a body over the limit is refused whichever
        // transport delivered it.
        if (answer.bodyTooLarge || answer.body.size() > CloudAssessmentClient::maximumReplyBytes
            || mimeType(answer) != "application/json")
            refuseCloud(CloudErrorCase::invalidResponse);
        return answer.body;
    case 401: refuseCloud(CloudErrorCase::unauthorized);
    case 402: refuseCloud(CloudErrorCase::insufficientQuota);
    case 403: {
        const std::optional<QString> code = serviceErrorCode(answer.body);
        // A missing code equals none of these strings, so a 403 without a readable code ends as
        // unauthorized below.
        if (code == QLatin1String("privacy_review_required") || code == QLatin1String("privacy_gate_failed"))
            refuseCloud(CloudErrorCase::privacyUnavailable);
        if (code == QLatin1String("quota_not_provisioned"))
            refuseCloud(CloudErrorCase::insufficientQuota);
        refuseCloud(CloudErrorCase::unauthorized);
    }
    case 409: refuseCloud(CloudErrorCase::busy);
    case 429:
        // A 429 has two meanings: the account's quota is used up, or the service is busy for now.
        // Only the code in the body tells them apart.
        if (serviceErrorCode(answer.body) == QLatin1String("quota_exhausted"))
            refuseCloud(CloudErrorCase::insufficientQuota);
        refuseCloud(CloudErrorCase::busy);
    // Takes in every other status, including redirects, server errors and successes other than
    // 200.
    default: refuseCloud(CloudErrorCase::unavailable);
    }
}

bool isTestTokenText(const QByteArray& token)
{
    // Both bounds are inclusive: 31 characters fail, 32 and 128 pass. The permitted characters are
    // all ASCII, so the token survives the Latin-1 and UTF-8 conversions unchanged on its way into
    // the header.
    if (token.size() < 32 || token.size() > 128)
        return false;
    return std::all_of(token.cbegin(), token.cend(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
}

} // namespace

// ---- construction and gates ----------------------------------------------------------------------

CloudAssessmentClient CloudAssessmentClient::production(QString bearer)
{
    // No build flag is looked at here; the submit methods test the flags on each call.
    CloudAssessmentClient client;
    client.bearer = std::move(bearer);
    client.isLocalTest = false;
    return client;
}

bool CloudAssessmentClient::isTrialBuild() { return releaseFlag("ZervikonCloudTrial"); }

bool CloudAssessmentClient::isSyntheticPilotBuild()
{
    return !isTrialBuild() && releaseFlag("ZervikonCloudSyntheticPilot");
}

bool CloudAssessmentClient::isReviewedCloudBuild()
{
    // With all three flags set, only isTrialBuild is true; with the last two set, only
    // isSyntheticPilotBuild.
    return !isTrialBuild() && !isSyntheticPilotBuild() && releaseFlag("ZervikonCloudAssessmentEnabled");
}

std::shared_ptr<CloudAssessmentClient> CloudAssessmentClient::localTest()
{
    // In any build but a trial one the environment variable has no effect. A malformed token gives
    // the same result as none.
    if (!isTrialBuild() || !qEnvironmentVariableIsSet("ZERVIKON_TEST_TOKEN"))
        return nullptr;
    const QByteArray token = qgetenv("ZERVIKON_TEST_TOKEN");
    if (!isTestTokenText(token))
        return nullptr;
    auto client = std::make_shared<CloudAssessmentClient>();
    client->bearer = QString::fromLatin1(token);
    client->isLocalTest = true;
    return client;
}

bool CloudAssessmentClient::permitsExternalAssessment(bool isSyntheticFixture)
{
    // In a trial build both tests are false, so a production client there may send nothing, not
    // even fixtures.
    if (isSyntheticPilotBuild())
        return isSyntheticFixture;
    return isReviewedCloudBuild();
}

bool CloudAssessmentClient::isSyntheticPilot() const { return !isLocalTest && isSyntheticPilotBuild(); }

bool CloudAssessmentClient::permitsBatchSubmission(bool isSyntheticFixture) const
{
    // The build is tested again although localTest has done so, since isLocalTest is a public
    // field that any caller can set.
    if (isLocalTest)
        return isSyntheticFixture && isTrialBuild();
    return permitsExternalAssessment(isSyntheticFixture);
}

// ---- addresses -------------------------------------------------------------------------------------

QUrl CloudAssessmentClient::endpoint() const
{
    if (isLocalTest) {
        QUrl url;
        url.setScheme(QStringLiteral("http"));
        url.setHost(QStringLiteral("127.0.0.1"));
        const quint16 port = localTestPortForTesting.load();
        url.setPort(port ? port : defaultLocalTestPort);
        url.setPath(QStringLiteral("/v1/assessment"));
        return url;
    }
    QUrl url = OnlineDeployment::current().productServer;
    if (url.isEmpty())
        return {};
    // Replaces whatever path the configured server address has, so only its other parts carry
    // over.
    url.setPath(QStringLiteral("/api/cloud/v1/assessment"));
    return url;
}

QUrl CloudAssessmentClient::assessmentServiceBaseURL() const
{
    QUrl url = endpoint();
    if (url.isEmpty())
        return {};
    const QString path = url.path();
    // Cuts off the last segment: "/v1/assessment" becomes "/v1", and "/api/cloud/v1/assessment"
    // becomes "/api/cloud/v1". Sibling addresses are built on this, so endpoint's path must end in
    // exactly one segment of its own.
    url.setPath(path.left(path.lastIndexOf(u'/')));
    return url;
}

QUrl CloudAssessmentClient::quotaURL()
{
    QUrl url = OnlineDeployment::current().productServer;
    if (url.isEmpty())
        return {};
    url.setPath(QStringLiteral("/account/"));
    url.setQuery(QStringLiteral("action=app-quota"));
    return url;
}

// Limits where the bearer token can go: four exact addresses, each with one method. A new service
// call must be added here, or perform refuses it as unauthorized.
bool CloudAssessmentClient::permitsAuthenticatedURL(const net::HttpRequest& request) const
{
    const QUrl& url = request.url;
    if (url.isEmpty() || !url.isValid())
        return false;
    if (!url.userName().isEmpty() || !url.password().isEmpty() || url.hasFragment())
        return false;
    // An empty method counts as GET. The comparisons below are case-sensitive, so "post" is
    // refused.
    const QByteArray method = request.method.isEmpty() ? QByteArray("GET") : request.method;
    const QUrl base = assessmentServiceBaseURL();
    // Whole URLs are compared, so a different port or an added query is refused too.
    if (url == endpoint() || url == appendingComponent(base, QStringLiteral("linking-batch")))
        return method == "POST";
    // isNull is stricter than isEmpty: a GET whose body is set but has no bytes is refused as
    // well.
    if (url == quotaURL() || url == appendingComponent(base, QStringLiteral("capabilities")))
        return method == "GET" && request.body.isNull();
    return false;
}

// ---- the exchange ------------------------------------------------------------------------------------

QByteArray CloudAssessmentClient::perform(const net::HttpRequest& request, OnlineMaintenanceScope scope,
                                          bool allowMaintenanceProbe, const RevalidationCheck& revalidateBeforePost,
                                          std::stop_token stop) const
{
    // Comes before anything else, so a refused address neither reaches the gate nor gets the
    // token.
    if (!permitsAuthenticatedURL(request))
        refuseCloud(CloudErrorCase::unauthorized);
    OnlineMaintenanceState& gate = OnlineMaintenanceState::shared();
    if (!isLocalTest)
        onUiThread([&] { gate.requireAvailability(scope, allowMaintenanceProbe, QDateTime::currentDateTimeUtc()); });

    net::HttpRequest sent = request;
    // Removes a caller's own Authorization header in any letter case, so that exactly one goes
    // out, with this client's token.
    sent.headers.removeIf([](const auto& header) { return header.first.compare("Authorization", Qt::CaseInsensitive) == 0; });
    sent.headers.append(std::pair<QByteArray, QByteArray>("Authorization", "Bearer " + bearer.toUtf8()));
    // The body is counted while it arrives: the transfer stops one byte past the cap.
    sent.maximumBodyBytes = request.maximumBodyBytes >= 0 ? std::min(request.maximumBodyBytes, maximumReplyBytes)
                                                          : maximumReplyBytes;

    std::optional<OnlineMaintenanceState::RequestTicket> ticket;
    // Taken before the transfer and given to gate.handle together with the answer.
    if (!isLocalTest)
        ticket = onUiThread([&] { return gate.requestTicket(scope, allowMaintenanceProbe); });
    if (sent.method == "POST") {
        // A POST without a check is refused and not sent unchecked. GET callers pass an empty
        // function, which is never called.
        if (!revalidateBeforePost)
            refuseCloud(CloudErrorCase::privacyUnavailable);
        // Runs as late as possible, after the gate, so the project has little time to change
        // between check and sending. What it throws reaches the caller through onUiThread.
        onUiThread([&] { revalidateBeforePost(); });
    }
    // The steps above may have waited for the UI thread; a stop that came meanwhile ends the call
    // before anything is sent.
    throwIfCancelled(stop);

    std::shared_ptr<net::HttpTransport> transport;
    {
        // Held only while the transport is chosen or made, not during the transfer. The copied
        // pointer keeps a test's transport alive even if it is replaced meanwhile.
        QMutexLocker lock(&cloudTestingLock);
        transport = cloudTransportForTesting;
        if (!transport) {
            net::HttpSession::Options options;
            options.idleTimeout = std::chrono::seconds(115);
            options.totalTimeout = std::chrono::seconds(120);
            options.directConnection = isLocalTest;
            if (!isLocalTest)
                options.tls = productionTlsForTesting;
            transport = std::make_shared<net::HttpSession>(std::move(options));
        }
    }
    // The session ends with this call, whatever its outcome.
    const net::HttpAnswer answer = transfer(*transport, sent, stop);
    // Gives up this call's reference before the answer is judged. A session made above ends here,
    // while a test's transport lives on in its static pointer. When transfer throws, unwinding
    // does the same.
    transport.reset();
    // A stop wins over an answer that has already arrived. The service may have processed a POST
    // by then, so cancellation does not prove that nothing was sent.
    throwIfCancelled(stop);

    if (answer.status <= 0)
        refuseCloud(CloudErrorCase::invalidResponse);
    // An answer from another address, such as the target of a redirect, is not accepted as the
    // reply to this request.
    if (answer.url != request.url)
        refuseCloud(CloudErrorCase::invalidResponse);
    // Must precede mappedBody: the gate can throw its own notice from the answer, which would
    // otherwise be reduced to a general error by its status.
    if (!isLocalTest)
        onUiThread([&] { gate.handle(answer, scope, ticket, true, QDateTime::currentDateTimeUtc()); });
    return mappedBody(answer);
}

CloudAssessmentResponse::Quota CloudAssessmentClient::quota(bool allowMaintenanceProbe, std::stop_token stop) const
{
    if (isLocalTest)
        return CloudAssessmentResponse::Quota{500'000, 500'000, false};
    net::HttpRequest request;
    request.url = quotaURL();
    request.timeout = std::chrono::seconds(60);
    // Outside the try block, so the errors of perform pass through unchanged; only a body that
    // does not decode becomes invalidResponse.
    const QByteArray body = perform(request, OnlineMaintenanceScope::account, allowMaintenanceProbe, {}, stop);
    CloudAssessmentResponse::Quota quota;
    try {
        quota = CloudAssessmentResponse::Quota::fromJson(CloudJson::parseObject(body));
    } catch (const json::DecodeError&) {
        refuseCloud(CloudErrorCase::invalidResponse);
    }
    if (!CloudAssessmentResponse::Quota::valid(quota))
        refuseCloud(CloudErrorCase::invalidResponse);
    return quota;
}

CloudAssessmentResponse CloudAssessmentClient::submit(const CloudAssessmentPayload::Prepared& prepared,
                                                      bool privacyReviewConfirmed,
                                                      const RevalidationCheck& revalidateBeforePost,
                                                      std::stop_token stop) const
{
    // Decided before the request is built or any exchange is made. The loopback client sends
    // fixtures only, and only in a trial build.
    const bool released = isLocalTest ? isTrialBuild() && prepared.isSyntheticFixture
                                      : permitsExternalAssessment(prepared.isSyntheticFixture);
    if (!released)
        refuseCloud(CloudErrorCase::privacyUnavailable);
    CloudAssessmentPayload::Request request = prepared.request(privacyReviewConfirmed);
    // Must be set before canonicalJSON is called below, so that it is part of the posted body. It
    // replaces what prepared.request put there.
    if (!isLocalTest)
        request.privacyReview = CloudAssessmentPayload::PrivacyReview{1};
    // No body size is passed, since requireRemoteAdmission applies a size limit to linking batches
    // only.
    requireRemoteAdmission(request.kind, prepared.isSyntheticFixture, false, request.pages.size(), std::nullopt, stop);

    net::HttpRequest post;
    post.method = "POST";
    post.url = endpoint();
    post.timeout = std::chrono::seconds(60);
    post.body = request.canonicalJSON();
    post.headers.append(std::pair<QByteArray, QByteArray>("Content-Type", "application/json"));
    const QByteArray body = perform(post, OnlineMaintenanceScope::cloud, false, revalidateBeforePost, stop);

    CloudAssessmentResponse reply;
    try {
        reply = CloudAssessmentResponse::decode(body);
    } catch (const json::DecodeError&) {
        refuseCloud(CloudErrorCase::invalidResponse);
    }
    const auto inRange = [](qint64 tokens) { return tokens >= 0 && tokens <= 10'000'000; };
    // The reply must repeat the request's version, ID and kind, so a well-formed reply to another
    // request is refused. The expected provider also keeps loopback and production replies apart.
    if (reply.schemaVersion != request.schemaVersion || reply.requestID != request.requestID || reply.kind != request.kind
        || reply.provider != (isLocalTest ? QLatin1String("synthetic") : QLatin1String("openai"))
        || !CloudAssessmentResponse::Quota::valid(reply.quota) || !inRange(reply.usage.inputTokens)
        || !inRange(reply.usage.outputTokens))
        refuseCloud(CloudErrorCase::invalidResponse);
    using Kind = CloudAssessmentPayload::Kind;
    // Linking must bring regions alone and grading an assessment alone. For the remaining kinds a
    // review is required and regions are barred, while an assessment may be present or not.
    const bool shapeFits = request.kind == Kind::linkQuestions ? reply.regions && !reply.assessment && !reply.review
                           : request.kind == Kind::gradeQuestion ? !reply.regions && reply.assessment && !reply.review
                                                                 : !reply.regions && reply.review.has_value();
    if (!shapeFits)
        refuseCloud(CloudErrorCase::invalidResponse);
    return reply;
}

CloudLinkingBatchReply CloudAssessmentClient::submitLinkingBatch(const QByteArray& approvedBody, const QString& jobRef,
                                                                bool isSyntheticFixture,
                                                                const RevalidationCheck& revalidateBeforePost,
                                                                std::stop_token stop) const
{
    if (!permitsBatchSubmission(isSyntheticFixture))
        refuseCloud(CloudErrorCase::privacyUnavailable);
    // Tested before parsing, so an oversized body costs no parse.
    if (approvedBody.size() > maximumLinkingBatchBytes)
        refuseCloud(CloudErrorCase::privacyUnavailable);
    // Parsed for the checks only; the post below sends the approved bytes themselves. Writing the
    // JSON again could change them. A decode error here is the caller's and is not translated.
    const QJsonValue body = CloudJson::parseValue(approvedBody);
    // A body that is not an object gives a null value, which the array test then refuses.
    const QJsonValue images = body.isObject() ? body.toObject().value(QLatin1String("images")) : QJsonValue();
    if (!images.isArray())
        refuseCloud(CloudErrorCase::privacyUnavailable);
    const QJsonArray imageList = images.toArray();
    if (!std::all_of(imageList.cbegin(), imageList.cend(), [](const QJsonValue& v) { return v.isObject(); }))
        refuseCloud(CloudErrorCase::privacyUnavailable);
    const qint64 imageCount = imageList.size();
    // The lower bound matters because all_of is true for an empty list, which would otherwise
    // pass.
    if (imageCount < 1 || imageCount > maximumLinkingBatchImages)
        refuseCloud(CloudErrorCase::privacyUnavailable);
    // The service's own limits apply on top of the constants above, so the smaller of the two
    // decides.
    requireRemoteAdmission(CloudAssessmentPayload::Kind::linkQuestions, isSyntheticFixture, true, imageCount,
                           approvedBody.size(), stop);

    net::HttpRequest post;
    post.method = "POST";
    post.url = appendingComponent(assessmentServiceBaseURL(), QStringLiteral("linking-batch"));
    post.timeout = std::chrono::seconds(60);
    post.body = approvedBody;
    post.headers.append(std::pair<QByteArray, QByteArray>("Content-Type", "application/json"));
    const QByteArray reply = perform(post, OnlineMaintenanceScope::cloud, false, revalidateBeforePost, stop);
    if (reply.size() > maximumReplyBytes)
        refuseCloud(CloudErrorCase::invalidResponse);

    CloudLinkingBatchReply result;
    QJsonObject proposal;
    try {
        const CloudJson::Fields envelope(CloudJson::parseObject(reply));
        const qint64 schemaVersion = envelope.integer("schemaVersion");
        const QUuid requestID = envelope.uuid("requestID");
        const std::optional<CloudAssessmentPayload::Kind> kind =
            CloudAssessmentPayload::kindFromRaw(envelope.string("kind"));
        const QString provider = envelope.string("provider");
        result.quota = CloudAssessmentResponse::Quota::fromJson(envelope.object("quota").json());
        const CloudJson::Fields usage = envelope.object("usage");
        result.usage.inputTokens = usage.integer("inputTokens");
        result.usage.outputTokens = usage.integer("outputTokens");
        // The reply must carry the job's ID; a job reference that gives no UUID matches no reply.
        const std::optional<QUuid> expected = CloudJson::uuidText(jobRef);
        const auto inRange = [](qint64 tokens) { return tokens >= 0 && tokens <= 10'000'000; };
        if (schemaVersion != 1 || !expected || requestID != *expected || kind != CloudAssessmentPayload::Kind::linkQuestions
            || provider != (isLocalTest ? QLatin1String("synthetic") : QLatin1String("openai"))
            || !CloudAssessmentResponse::Quota::valid(result.quota) || !inRange(result.usage.inputTokens)
            || !inRange(result.usage.outputTokens))
            refuseCloud(CloudErrorCase::invalidResponse);
        static const QStringList envelopeKeys{QStringLiteral("kind"), QStringLiteral("proposal"),
                                              QStringLiteral("provider"), QStringLiteral("quota"),
                                              QStringLiteral("requestID"), QStringLiteral("schemaVersion"),
                                              QStringLiteral("usage")};
        // keys() returns the names sorted, so envelopeKeys must stay in ascending order. Equality
        // refuses an extra key as well as a missing one: a new field in the reply needs its entry
        // here first.
        if (envelope.json().keys() != envelopeKeys || !envelope.json().value(QLatin1String("proposal")).isObject())
            refuseCloud(CloudErrorCase::invalidResponse);
        proposal = envelope.json().value(QLatin1String("proposal")).toObject();
    } catch (const json::DecodeError&) {
        refuseCloud(CloudErrorCase::invalidResponse);
    }
    // Written from the parsed object, so the bytes can differ from the reply's in spacing and key
    // order.
    result.proposalData = QJsonDocument(proposal).toJson(QJsonDocument::Compact);
    return result;
}

CloudLinkingBatchCapabilities CloudAssessmentClient::linkingCapabilities(std::stop_token stop) const
{
    net::HttpRequest request;
    request.url = appendingComponent(assessmentServiceBaseURL(), QStringLiteral("capabilities"));
    request.timeout = std::chrono::seconds(60);
    // perform takes the smaller of this and its own cap, here 16,384 instead of 524,288 bytes.
    request.maximumBodyBytes = maximumCapabilitiesBytes;
    const QByteArray body = perform(request, OnlineMaintenanceScope::cloud, false, {}, stop);
    if (body.size() > maximumCapabilitiesBytes)
        refuseCloud(CloudErrorCase::invalidResponse);
    CloudLinkingBatchCapabilities capabilities;
    try {
        capabilities = CloudLinkingBatchCapabilities::decode(body);
    } catch (const json::DecodeError&) {
        refuseCloud(CloudErrorCase::invalidResponse);
    }
    // A document that decodes but has another version is refused, as its fields might mean
    // something else.
    if (capabilities.schemaVersion != 1)
        refuseCloud(CloudErrorCase::invalidResponse);
    return capabilities;
}

// Makes two exchanges, capabilities first. The quota is fetched only once the capabilities admit
// the request, so a refusal there saves the second.
void CloudAssessmentClient::requireRemoteAdmission(CloudAssessmentPayload::Kind kind, bool isSyntheticFixture,
                                                   bool linkingBatch, qint64 imageCount, std::optional<qint64> bodyBytes,
                                                   std::stop_token stop) const
{
    if (isLocalTest)
        return;
    const CloudLinkingBatchCapabilities capabilities = linkingCapabilities(stop);
    if (linkingBatch ? !capabilities.permitsLinking(isSyntheticFixture)
                     : !capabilities.permitsAssessment(kind, isSyntheticFixture))
        refuseCloud(CloudErrorCase::privacyUnavailable);
    if (linkingBatch) {
        const auto& limits = capabilities.linkingRecognitionBatch;
        // A batch without a stated size is refused and not treated as unlimited. Values equal to
        // the limits pass.
        if (imageCount > limits.maxImages || !bodyBytes || *bodyBytes > limits.maxBodyBytes)
            refuseCloud(CloudErrorCase::privacyUnavailable);
    }
    // `this->` is needed: the new variable's name is already in scope in its own initializer and
    // hides the method.
    const CloudAssessmentResponse::Quota quota = this->quota(false, stop);
    // The cost grows with the images on top of a fixed base: a batch of 3 needs 3 *
    // reservationPerImage + linkingReservationBase. The quota must cover the whole sum before
    // anything is posted.
    const qint64 reservation = imageCount * CloudLinkingBatchCapabilities::reservationPerImage
                               + (linkingBatch ? CloudLinkingBatchCapabilities::linkingReservationBase
                                               : CloudLinkingBatchCapabilities::assessmentReservationBase);
    if (!quota.permits(reservation))
        refuseCloud(CloudErrorCase::insufficientQuota);
}

// ---- testing -------------------------------------------------------------------------------------------

void CloudAssessmentClient::setLocalTestPortForTesting(quint16 port) { localTestPortForTesting = port; }

void CloudAssessmentClient::setProductionTlsForTesting(std::optional<QSslConfiguration> tls)
{
    // Affects exchanges that start later; one already under way has its own copy of the settings.
    QMutexLocker lock(&cloudTestingLock);
    productionTlsForTesting = std::move(tls);
}

void CloudAssessmentClient::setTransportForTesting(std::shared_ptr<net::HttpTransport> transport)
{
    QMutexLocker lock(&cloudTestingLock);
    // While a transport is set, perform builds no session, so the TLS override has no effect.
    cloudTransportForTesting = std::move(transport);
}

} // namespace zv
