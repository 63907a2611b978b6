#pragma once
// The client of the maker's cloud assessment service, and the build flags that decide which
// projects may reach it.
//
// A client is a small value (a bearer token and whether it is the loopback test client) that
// callers copy freely. Every request goes through `perform`: the URL allow-list, the maintenance
// gate (not for the test client), the caller's revalidation check right before a POST, a fresh
// private session that keeps nothing and follows no redirect, the check that the reply answers
// this very URL, and the mapping of the HTTP status to the body or a CloudAssessmentError.
//
// The operations block until the exchange has ended: call them from a background job, never on
// the UI thread, which must keep running its events (the gate and the revalidation check run
// there). A requested stop ends them with CancellationError.
#include "Platform/Network/HttpSession.h"
#include "Zervikon/Cloud/CloudAssessmentPayload.h"
#include "Zervikon/Cloud/CloudAssessmentResponse.h"
#include "Zervikon/Cloud/CloudLinkingBatchCapabilities.h"
#include "Zervikon/Online/OnlineMaintenanceState.h"

#include <QByteArray>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace zv {

// The result of one linking batch: the reply's "proposal" object written again as compact JSON,
// with the quota and usage the service reported.
struct CloudLinkingBatchReply {
    QByteArray proposalData;
    CloudAssessmentResponse::Quota quota;
    CloudAssessmentResponse::Usage usage;
};

class CloudAssessmentClient {
public:
    CloudAssessmentClient() = default;
    virtual ~CloudAssessmentClient() = default;

    // Sent as "Authorization: Bearer …" with every request.
    QString bearer;
    // The loopback test client of a trial build: the test endpoint, no maintenance gate, no remote
    // admission, a fixed quota, the provider "synthetic".
    bool isLocalTest = false;

    // A client of the product server with the account's session token.
    static CloudAssessmentClient production(QString bearer);

    // The build's flags (ZervikonCloudTrial, ZervikonCloudSyntheticPilot,
    // ZervikonCloudAssessmentEnabled), read from the information file on every use; exclusive by
    // precedence in this order.
    static bool isTrialBuild();
    static bool isSyntheticPilotBuild();
    static bool isReviewedCloudBuild();
    // The loopback test client of a trial build when its token (ZERVIKON_TEST_TOKEN: 32 to 128 of
    // A-Z, a-z, 0-9, "_" and "-") is configured; else none.
    static std::shared_ptr<CloudAssessmentClient> localTest();
    // A synthetic-pilot build may only send synthetic fixtures; otherwise the reviewed-cloud flag.
    static bool permitsExternalAssessment(bool isSyntheticFixture);

    // False for the test client, else the pilot flag.
    bool isSyntheticPilot() const;
    // The test client: fixtures of a trial build only; a production client: as permitsExternalAssessment.
    bool permitsBatchSubmission(bool isSyntheticFixture) const;

    // The assessment URL ("…/api/cloud/v1/assessment" on the product server; the test client:
    // "http://127.0.0.1:8765/v1/assessment"), the service's base (without "assessment"), and the
    // account's quota URL ("…/account/?action=app-quota", both kinds of client).
    QUrl endpoint() const;
    QUrl assessmentServiceBaseURL() const;
    static QUrl quotaURL();

    // Throws to stop a POST right before it is sent (usually CloudAssessmentError projectChanged).
    using RevalidationCheck = std::function<void()>;

    // Sends one request and returns the body of its 200 answer. Errors: CloudAssessmentError, the
    // gate's OnlineMaintenanceNotice, the check's own error, CancellationError.
    QByteArray perform(const net::HttpRequest& request, OnlineMaintenanceScope scope, bool allowMaintenanceProbe,
                       const RevalidationCheck& revalidateBeforePost, std::stop_token stop = {}) const;
    // The account's cloud quota; fixed for the test client.
    CloudAssessmentResponse::Quota quota(bool allowMaintenanceProbe = false, std::stop_token stop = {}) const;
    // Sends one prepared assessment request and returns its validated reply.
    CloudAssessmentResponse submit(const CloudAssessmentPayload::Prepared& prepared, bool privacyReviewConfirmed,
                                   const RevalidationCheck& revalidateBeforePost, std::stop_token stop = {}) const;
    // Posts one approved linking batch (the approved body's bytes, sent unchanged) to
    // "linking-batch" after the batch gate, the body checks (at most 16 MiB, 1 to 20 objects in
    // "images") and, for a production client, the admission; returns the strictly checked reply's
    // "proposal" object. Errors: CloudAssessmentError, json::DecodeError for a body that is not
    // JSON, and the errors of `perform` and of the check.
    CloudLinkingBatchReply submitLinkingBatch(const QByteArray& approvedBody, const QString& jobRef,
                                              bool isSyntheticFixture, const RevalidationCheck& revalidateBeforePost,
                                              std::stop_token stop = {}) const;
    // The service's capabilities document, fetched anew on every call.
    CloudLinkingBatchCapabilities linkingCapabilities(std::stop_token stop = {}) const;
    // Returns when the service's capabilities and the account's quota admit the request.
    void requireRemoteAdmission(CloudAssessmentPayload::Kind kind, bool isSyntheticFixture, bool linkingBatch,
                                qint64 imageCount, std::optional<qint64> bodyBytes, std::stop_token stop = {}) const;

    // The largest 200 body `perform` returns, and the largest capabilities document.
    static constexpr qint64 maximumReplyBytes = 524'288;
    static constexpr qint64 maximumCapabilitiesBytes = 16'384;
    // The largest approved linking-batch body, and its image count.
    static constexpr qint64 maximumLinkingBatchBytes = 16'777'216;
    static constexpr qint64 maximumLinkingBatchImages = 20;

    // Tests: the port of the loopback test server (0 restores 8765; the allow-list follows it),
    // and the TLS settings of production sessions (none restores Qt's defaults).
    static void setLocalTestPortForTesting(quint16 port);
    static void setProductionTlsForTesting(std::optional<QSslConfiguration> tls);
    // Tests: a transport that stands in for the fresh session of every exchange (nullptr: none).
    static void setTransportForTesting(std::shared_ptr<net::HttpTransport> transport);

private:
    bool permitsAuthenticatedURL(const net::HttpRequest& request) const;
};

} // namespace zv
