// The cloud client against the scripted loopback test server of a trial build and a loopback
// product server: build flags and the test client, the URL allow-list, every status and marker
// of the exchange with its Dutch text, the maintenance gate, quota, submission with strict reply
// validation, capabilities and the remote admission.
#include "Zervikon/Cloud/CloudAssessmentClient.h"

#include "Platform/Tasks/Cancellation.h"
#include "Zervikon/Cloud/CloudAssessmentError.h"
#include "Zervikon/Online/OnlineMaintenanceState.h"
#include "tests/support/CloudFixtures.h"
#include "tests/support/OnlineFixtures.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>

namespace zv {
namespace {

using test::CloudReleaseStage;
using test::LoopbackCloudServer;
using test::LoopbackHttpsServer;
using test::LoopbackProductServer;
using Stage = CloudReleaseStage::Stage;
using Case = CloudAssessmentError::Case;
using Reply = LoopbackHttpsServer::Reply;
using Kind = CloudAssessmentPayload::Kind;

// The case a call ends with; none when it returned.
std::optional<Case> cloudErrorOf(const std::function<void()>& call)
{
    // Exceptions that are not CloudAssessmentError, such as CancellationError,
    // OnlineMaintenanceNotice or PreparationError in the tests below, are not turned into a case
    // here. Tests that expect those use EXPECT_THROW or their own try block.
    try {
        // The call leaves the test thread, but what it throws comes back to this frame, otherwise
        // the catch below could not see it.
        test::runOffUiThread([&] { call(); });
    } catch (const CloudAssessmentError& e) {
        return e.errorCase();
    }
    // Comparing the result with std::nullopt is therefore how the tests state that a call
    // succeeded.
    return std::nullopt;
}

// Compact output has no padding, so the size tests can count on its exact byte length; it also
// serves as the label of a failing row.
QByteArray compact(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

// Method, body and timeout stay at their defaults. A test that needs another timeout changes the
// returned request before handing it to perform().
net::HttpRequest getRequest(const QUrl& url)
{
    net::HttpRequest r;
    r.url = url;
    return r;
}

// Built from the client's own base, so one helper fits both servers: /v1 becomes /v1/capabilities
// for the test client, /api/cloud/v1 becomes /api/cloud/v1/capabilities for the product client.
QUrl capabilitiesURL(const CloudAssessmentClient& c)
{
    QUrl url = c.assessmentServiceBaseURL();
    url.setPath(url.path() + QStringLiteral("/capabilities"));
    return url;
}

// The last argument is the revalidation check. It may stay empty because only a POST is refused
// without one. allowProbe lets the request through while the cloud scope is blocked for
// maintenance.
QByteArray performGet(const CloudAssessmentClient& client, const QUrl& url, bool allowProbe = false)
{
    return test::runOffUiThread([&] { return client.perform(getRequest(url), OnlineMaintenanceScope::cloud, allowProbe, {}); });
}

TEST(CloudAssessmentClient, BuildFlagsAreExclusiveByPrecedence)
{
    // Rows two and three set two keys at once: trial and pilot each win over the enabled flag, so
    // reviewed stays false. The last row holds the string "true" and the number 1, which do not
    // count; only a JSON boolean switches a stage on.
    const struct {
        QJsonObject info;
        bool trial, pilot, reviewed;
    } cases[] = {
        {{}, false, false, false},
        {{{"ZervikonCloudTrial", true}, {"ZervikonCloudAssessmentEnabled", true}}, true, false, false},
        {{{"ZervikonCloudSyntheticPilot", true}, {"ZervikonCloudAssessmentEnabled", true}}, false, true, false},
        {{{"ZervikonCloudAssessmentEnabled", true}}, false, false, true},
        {{{"ZervikonCloudTrial", "true"}, {"ZervikonCloudAssessmentEnabled", 1}}, false, false, false},
    };
    for (const auto& c : cases) {
        // The queries are static and take no argument, so the stage object must be alive while
        // they are asked. A new one per row keeps the rows apart.
        const CloudReleaseStage stage(c.info);
        EXPECT_EQ(CloudAssessmentClient::isTrialBuild(), c.trial) << compact(c.info).constData();
        EXPECT_EQ(CloudAssessmentClient::isSyntheticPilotBuild(), c.pilot) << compact(c.info).constData();
        EXPECT_EQ(CloudAssessmentClient::isReviewedCloudBuild(), c.reviewed) << compact(c.info).constData();
    }
}

TEST(CloudAssessmentClient, TheTestClientNeedsATrialBuildAndAWellFormedToken)
{
    // 32 bytes is the shortest length the table below accepts, and 128 the longest; 31 and 129 are
    // its refused neighbours.
    const QByteArray good(32, 'a');
    {
        // The token is well formed here, so the null result can only come from the build stage.
        const CloudReleaseStage stage(Stage::reviewed);
        const test::TestTokenVariable token(good);
        EXPECT_EQ(CloudAssessmentClient::localTest(), nullptr);
    }
    const CloudReleaseStage stage(Stage::trial);
    // The row with a dot is 34 bytes long, well inside the range, so its alphabet is what refuses
    // it; letters, digits, hyphen and underscore pass. The last row ends in a two-byte UTF-8
    // character, which is refused as well.
    const struct {
        std::optional<QByteArray> token;
        bool client;
    } cases[] = {
        {std::nullopt, false},  {QByteArray(31, 'a'), false}, {QByteArray(129, 'b'), false},
        {good, true},           {QByteArray(128, 'Z'), true},  {QByteArray("abc.") + QByteArray(30, 'x'), false},
        {QByteArray("A-Z_az09") + QByteArray(30, '-'), true},  {QByteArray(30, 'a') + "\xc3\xa9", false},
    };
    for (const auto& c : cases) {
        const test::TestTokenVariable token(c.token);
        const auto client = CloudAssessmentClient::localTest();
        EXPECT_EQ(client != nullptr, c.client) << c.token.value_or("(none)").constData();
        if (client) {
            EXPECT_TRUE(client->isLocalTest);
            // The bytes must arrive unchanged: no trimming and no change of case, since this value
            // becomes the bearer of each request.
            EXPECT_EQ(client->bearer.toLatin1(), *c.token);
            EXPECT_EQ(client->endpoint(), QUrl(QStringLiteral("http://127.0.0.1:8765/v1/assessment")));
        }
    }
}

TEST(CloudAssessmentClient, ReleaseGates)
{
    // Both clients are made before any stage is set, and their answers still follow the stages
    // below. The gate is thus read at the moment of the call and not stored in the client.
    const auto test = LoopbackCloudServer::client();
    const auto production = LoopbackProductServer::client();
    {
        const CloudReleaseStage stage(Stage::trial);
        EXPECT_TRUE(test.permitsBatchSubmission(true));
        EXPECT_FALSE(test.permitsBatchSubmission(false));
        // The argument says whether the project is synthetic. A trial build keeps even synthetic
        // work away from the external service; only its own test client may submit.
        EXPECT_FALSE(CloudAssessmentClient::permitsExternalAssessment(true));
        EXPECT_FALSE(test.isSyntheticPilot());
    }
    {
        const CloudReleaseStage stage(Stage::syntheticPilot);
        EXPECT_TRUE(production.permitsBatchSubmission(true));
        EXPECT_FALSE(production.permitsBatchSubmission(false));
        // The same test client that was permitted in the trial block is refused here, so the two
        // stages do not overlap: each has one client that may submit.
        EXPECT_FALSE(test.permitsBatchSubmission(true));
        EXPECT_TRUE(production.isSyntheticPilot());
        EXPECT_FALSE(test.isSyntheticPilot());
    }
    {
        const CloudReleaseStage stage(Stage::reviewed);
        EXPECT_TRUE(CloudAssessmentClient::permitsExternalAssessment(false));
        EXPECT_TRUE(CloudAssessmentClient::permitsExternalAssessment(true));
    }
    // Without a stage everything is closed, for synthetic projects too.
    const CloudReleaseStage stage(Stage::none);
    EXPECT_FALSE(CloudAssessmentClient::permitsExternalAssessment(true));
    EXPECT_FALSE(production.permitsBatchSubmission(false));
}

TEST(CloudAssessmentClient, FixedAddresses)
{
    // The product client's addresses carry this server's port, which is known only at run time, so
    // the server has to exist before the URLs are asked for and the expected ones are built from
    // its port.
    LoopbackProductServer product;
    const QString root = QStringLiteral("https://127.0.0.1:%1").arg(product.server.port());
    const auto client = LoopbackProductServer::client();
    EXPECT_EQ(client.endpoint(), QUrl(root + QStringLiteral("/api/cloud/v1/assessment")));
    EXPECT_EQ(client.assessmentServiceBaseURL(), QUrl(root + QStringLiteral("/api/cloud/v1")));
    // The quota page lies outside the assessment base path, so it cannot be derived from
    // assessmentServiceBaseURL().
    EXPECT_EQ(CloudAssessmentClient::quotaURL(), QUrl(root + QStringLiteral("/account/?action=app-quota")));
    const auto test = LoopbackCloudServer::client();
    // The test client's address has a fixed port and needs no running server to be checked.
    EXPECT_EQ(test.assessmentServiceBaseURL(), QUrl(QStringLiteral("http://127.0.0.1:8765/v1")));
}

TEST(CloudAssessmentClient, OnlyTheServiceURLsCarryTheToken)
{
    LoopbackCloudServer cloud;
    // The server would answer anything with a good reply, so each refusal below must come from the
    // client itself.
    cloud.server.setHandler([](const LoopbackHttpsServer::Request&) { return test::cloudJsonReply({}); });
    const auto client = LoopbackCloudServer::client();
    const QUrl endpoint = client.endpoint();
    const QUrl capabilities = capabilitiesURL(client);
    // Every part of the request is a parameter, so each call below can spoil one thing and leave
    // the rest acceptable.
    const auto send = [&](QUrl url, QByteArray method, QByteArray body, CloudAssessmentClient::RevalidationCheck check) {
        return cloudErrorOf([&] {
            net::HttpRequest r;
            r.url = url;
            r.method = method;
            r.body = body;
            client.perform(r, OnlineMaintenanceScope::cloud, false, check);
        });
    };
    // The URL is taken by value; the change never reaches the shared capabilities URL that later
    // calls start from.
    const auto withPart = [](QUrl url, const std::function<void(QUrl&)>& change) {
        change(url);
        return url;
    };
    // The assessment address takes no GET, although the URL itself is on the list: URL and method
    // are judged together.
    EXPECT_EQ(send(endpoint, "GET", {}, {}), Case::unauthorized);
    // A body on a GET is refused even at the right address.
    EXPECT_EQ(send(capabilities, "GET", "x", {}), Case::unauthorized);
    // A check is supplied here, so the refusal is about posting to the capabilities address and
    // not about a missing check.
    EXPECT_EQ(send(capabilities, "POST", "x", [] {}), Case::unauthorized);
    // In Qt a null string removes the fragment, while an empty non-null string leaves one that is
    // present but empty, so the URL ends in a bare number sign. A test for empty text alone would
    // let it pass.
    EXPECT_EQ(send(withPart(capabilities, [](QUrl& u) { u.setFragment(QString()); u.setFragment(QStringLiteral("")); }),
                   "GET", {}, {}),
              Case::unauthorized)
        << "an empty fragment";
    EXPECT_EQ(send(withPart(capabilities, [](QUrl& u) { u.setUserName(QStringLiteral("teacher")); }), "GET", {}, {}),
              Case::unauthorized);
    EXPECT_EQ(send(withPart(capabilities, [](QUrl& u) { u.setPassword(QStringLiteral("secret")); }), "GET", {}, {}),
              Case::unauthorized);
    EXPECT_EQ(send(withPart(capabilities, [](QUrl& u) { u.setPath(QStringLiteral("/v1/other")); }), "GET", {}, {}),
              Case::unauthorized);
    // A default QUrl is empty and invalid; it must be refused like any foreign address.
    EXPECT_EQ(send(QUrl(), "GET", {}, {}), Case::unauthorized);
    // URL and method are right here, so the answer moves from unauthorized to privacyUnavailable:
    // what fails is the privacy precondition of a POST.
    EXPECT_EQ(send(endpoint, "POST", "{}", {}), Case::privacyUnavailable) << "a POST without a revalidation check";
    // The log has not been cleared since the server started, so this one check covers all refusals
    // above.
    EXPECT_TRUE(cloud.server.requests().isEmpty()) << "nothing was sent";

    EXPECT_EQ(send(capabilities, "GET", {}, {}), std::nullopt);
    EXPECT_EQ(send(capabilities, "", {}, {}), std::nullopt) << "no method is GET";
    const auto requests = cloud.server.requests();
    // A fatal assertion, because the lines below index into the list.
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].header("Authorization"), QByteArray("Bearer ") + LoopbackCloudServer::testToken);
    EXPECT_EQ(requests[0].target, QByteArray("/v1/capabilities"));
}

TEST(CloudAssessmentClient, MapsEveryStatusToItsError)
{
    LoopbackCloudServer cloud;
    const auto client = LoopbackCloudServer::client();
    // The code sits near the start, but the whole body is 48 + 2100 + 3 = 2151 bytes. Cut at 2048
    // bytes it is no longer valid JSON, so the quota code is not recognised and the plain 403
    // meaning, unauthorized, remains.
    const QByteArray longCode = "{\"error\":{\"code\":\"quota_not_provisioned\",\"pad\":\"" + QByteArray(2100, 'x') + "\"}}";
    // Two bytes before and two after the filler make the body exactly maximumReplyBytes long. The
    // row after it adds one space, which keeps the JSON valid, so only the size can refuse it.
    const QByteArray exactBody = "[\"" + QByteArray(CloudAssessmentClient::maximumReplyBytes - 4, 'j') + "\"]";
    // The status decides first; an error code in the body refines only 403 and 429, and is matched
    // with its exact case. A 2xx status is not enough for success either: 204 ends as unavailable,
    // and a 200 needs the JSON content type, with or without a charset.
    const struct {
        const char* name;
        Reply reply;
        std::optional<Case> error;
    } cases[] = {
        {"200 json", Reply::ok("{}", "application/json"), std::nullopt},
        {"200 json with a charset", Reply::ok("{}", "application/json; charset=utf-8"), std::nullopt},
        {"200 at the limit", Reply::ok(exactBody, "application/json"), std::nullopt},
        {"200 a byte over the limit", Reply::ok(exactBody + ' ', "application/json"), Case::invalidResponse},
        {"200 plain text", Reply::ok("{}", "text/plain"), Case::invalidResponse},
        {"200 without a type", Reply::withStatus(200, "{}"), Case::invalidResponse},
        {"204", Reply::withStatus(204), Case::unavailable},
        {"302", Reply::redirect("http://127.0.0.1:9/elsewhere"), Case::unavailable},
        {"401", Reply::withStatus(401), Case::unauthorized},
        {"402", Reply::withStatus(402), Case::insufficientQuota},
        {"403 privacy review", Reply::withStatus(403, R"({"error":{"code":"privacy_review_required"}})"),
         Case::privacyUnavailable},
        {"403 privacy gate", Reply::withStatus(403, R"({"error":{"code":"privacy_gate_failed"}})"), Case::privacyUnavailable},
        {"403 quota", Reply::withStatus(403, R"({"error":{"code":"quota_not_provisioned"}})"), Case::insufficientQuota},
        {"403 code in other case", Reply::withStatus(403, R"({"error":{"code":"Quota_Not_Provisioned"}})"),
         Case::unauthorized},
        {"403 empty", Reply::withStatus(403), Case::unauthorized},
        {"403 closing after 2048 bytes", Reply::withStatus(403, longCode), Case::unauthorized},
        {"404", Reply::withStatus(404), Case::unavailable},
        {"409", Reply::withStatus(409), Case::busy},
        {"429 empty", Reply::withStatus(429), Case::busy},
        {"429 quota", Reply::withStatus(429, R"({"error":{"code":"quota_exhausted"}})"), Case::insufficientQuota},
        {"429 other", Reply::withStatus(429, R"({"error":{"code":"slow_down"}})"), Case::busy},
        {"500", Reply::withStatus(500), Case::unavailable},
        {"503 maintenance to the test client", Reply::withStatus(503).withHeader("X-Tavro-Maintenance", "active"),
         Case::unavailable},
        {"dropped", Reply::dropped(), Case::unavailable},
        {"cut short", Reply::dropAfterBytes(Reply::ok("{\"a\":1}", "application/json"), 3), Case::unavailable},
    };
    for (const auto& c : cases) {
        // The handler refers to the current row, which outlives it: the next round installs a new
        // handler before moving on to another reply.
        cloud.server.setHandler([&](const LoopbackHttpsServer::Request&) { return c.reply; });
        // The log is emptied per row, so the count below belongs to this row alone.
        cloud.server.clearRequests();
        // cloudErrorOf() reports only the error, so the reply body is carried out through this
        // variable.
        QByteArray body;
        const std::optional<Case> error = cloudErrorOf([&] { body = performGet(client, capabilitiesURL(client)); });
        EXPECT_EQ(error, c.error) << c.name;
        // Qt sends a GET once more when the connection closes before any answer.
        if (!c.reply.dropWithoutReply) {
            EXPECT_EQ(cloud.server.requests().size(), 1) << c.name << ": sent once, no redirect followed";
        }
        if (!c.error) {
            // The body must reach the caller byte for byte, also at the size limit.
            EXPECT_EQ(body, c.reply.body) << c.name;
        }
    }
    // One row above sent a 503 with the maintenance marker. For the product client that blocks the
    // whole scope; here it must leave no notice, because the state is shared by the process and
    // would reach later tests.
    EXPECT_TRUE(OnlineMaintenanceState::shared().notices().empty()) << "the test client leaves the gate alone";
}

TEST(CloudAssessmentClient, EveryErrorHasItsDutchSentence)
{
    const std::pair<Case, const char*> texts[] = {
        {Case::invalidResponse, "De modeluitvoer is ongeldig. Het project is niet gewijzigd."},
        {Case::insufficientQuota, "Er is onvoldoende quotum voor deze taak."},
        {Case::unauthorized, "De clouddienst heeft de toegang geweigerd."},
        {Case::unavailable, "De clouddienst is momenteel niet beschikbaar."},
        {Case::projectChanged, "Het project is intussen gewijzigd. Bereid het voorstel opnieuw voor."},
        {Case::needsReview, "Het model kon deze opgave niet betrouwbaar beoordelen. Kijk de opgave handmatig na."},
        {Case::privacyUnavailable, "Deze uitsneden zijn niet toegelaten in de huidige cloudproef."},
        {Case::busy, "De clouddienst verwerkt al een taak. Probeer het later opnieuw."},
    };
    // The sentences are compared in full, so a changed wording in the client has to be changed
    // here too.
    for (const auto& [c, text] : texts)
        EXPECT_EQ(CloudAssessmentError(c).description(), QString::fromUtf8(text));
}

TEST(CloudAssessmentClient, SlowRepliesTimeOutOrStop)
{
    LoopbackCloudServer cloud;
    const auto client = LoopbackCloudServer::client();
    cloud.server.setHandler([](const LoopbackHttpsServer::Request&) {
        Reply r = Reply::ok("{}", "application/json");
        // The delay is far longer than the 200 ms time-out and the 150 ms stop below, so neither
        // can be mistaken for the reply arriving.
        r.delay = std::chrono::milliseconds(3000);
        return r;
    });
    net::HttpRequest quick = getRequest(capabilitiesURL(client));
    // Only this request gets a short time-out. The stop test uses a fresh request with the
    // default, so the two ways of ending the wait stay apart.
    quick.timeout = std::chrono::milliseconds(200);
    EXPECT_EQ(cloudErrorOf([&] { client.perform(quick, OnlineMaintenanceScope::cloud, false, {}); }), Case::unavailable)
        << "a time-out is unavailable";

    std::stop_source stop;
    QElapsedTimer clock;
    clock.start();
    // Cancelling raises CancellationError and not a cloud error case, so a stopped job is not
    // reported to the user as an unavailable service.
    EXPECT_THROW(test::runOffUiThread([&] {
                     // The stop must come from another thread, because this one is blocked inside
                     // perform() until it ends.
                     std::thread stopper([&] {
                         QThread::msleep(150);
                         stop.request_stop();
                     });
                     try {
                         client.perform(getRequest(capabilitiesURL(client)), OnlineMaintenanceScope::cloud, false, {},
                                        stop.get_token());
                     } catch (...) {
                         // The thread is joined on the throwing path too: destroying a std::thread
                         // that is still joinable calls std::terminate and would end the whole
                         // test run.
                         stopper.join();
                         throw;
                     }
                     stopper.join();
                 }),
                 CancellationError);
    // The reply is held back for 3000 ms, so finishing under 2500 ms shows that the wait was
    // broken off and not sat out.
    EXPECT_LT(clock.elapsed(), 2500) << "the stop ends the wait";

    std::stop_source stopped;
    // The stop is requested before the call starts, so the token has to be looked at before a
    // connection is made and not only while waiting.
    stopped.request_stop();
    cloud.server.clearRequests();
    EXPECT_THROW(test::runOffUiThread([&] {
                     client.perform(getRequest(capabilitiesURL(client)), OnlineMaintenanceScope::cloud, false, {},
                                    stopped.get_token());
                 }),
                 CancellationError);
    EXPECT_TRUE(cloud.server.requests().isEmpty()) << "a stopped job sends nothing";
}

TEST(CloudAssessmentClient, AReplyFromAnotherURLIsRefused)
{
    const auto client = LoopbackCloudServer::client();
    // By themselves 401 would mean unauthorized and 503 unavailable. That all three give
    // invalidResponse shows that the reply's URL is checked before its status is interpreted.
    for (const int status : {200, 401, 503}) {
        // A scripted transport is used because the loopback server cannot make a reply appear to
        // come from another URL: the client does not follow redirects.
        auto transport = std::make_shared<test::ScriptedTransport>([status](const net::HttpRequest& request) {
            net::HttpAnswer a;
            a.status = status;
            a.url = request.url;
            // Scheme, host and port stay the same and only the path differs, so comparing just the
            // host would not be enough.
            a.url.setPath(QStringLiteral("/v1/rewritten"));
            // Type and body are those of a good reply, which leaves the URL as the only thing to
            // object to.
            a.headers = {{"Content-Type", "application/json"}};
            a.body = "{}";
            return a;
        });
        // The transport is set on the class and so serves every client, not just the one above.
        CloudAssessmentClient::setTransportForTesting(transport);
        EXPECT_EQ(cloudErrorOf([&] { performGet(client, capabilitiesURL(client)); }), Case::invalidResponse) << status;
        // Without this reset the tests that follow would talk to the script instead of their
        // loopback server.
        CloudAssessmentClient::setTransportForTesting(nullptr);
    }
}

TEST(CloudAssessmentClient, MaintenanceAnswersBlockTheCloudUntilAProbeSucceeds)
{
    // Maintenance can be announced in a header or in an error object in the body; both must have
    // the same effect.
    for (const bool headerForm : {true, false}) {
        LoopbackProductServer product;
        const auto client = LoopbackProductServer::client();
        // Atomic because the server's handler reads it while the test body changes it.
        std::atomic<bool> maintenance{true};
        product.server.setHandler([&](const LoopbackHttpsServer::Request&) {
            if (!maintenance)
                return test::cloudJsonReply(test::contractCapabilities());
            // The header value is written with a capital here, so the client has to accept it
            // without regard to case.
            Reply r = headerForm ? Reply::withStatus(503).withHeader("X-Tavro-Maintenance", "Active")
                                 : test::cloudJsonReply(QJsonObject{{"error", QJsonObject{{"code", "maintenance"},
                                                                                          {"scope", "cloud"}}}},
                                                        503);
            // Both forms carry the same waiting time of 120 seconds, from which the notice derives
            // its retry moment.
            return r.withHeader("Retry-After", "120");
        });
        const QUrl url = capabilitiesURL(client);
        // Taken before the request, so the retry moment must lie at least the announced time after
        // it.
        const QDateTime before = QDateTime::currentDateTimeUtc();
        try {
            performGet(client, url);
            // Without this line a call that simply returned would pass the test unnoticed.
            ADD_FAILURE() << "no notice";
        } catch (const OnlineMaintenanceNotice& notice) {
            EXPECT_EQ(notice.scope(), OnlineMaintenanceScope::cloud);
            // The notice holds a moment, not a duration. One second is given away for rounding:
            // with a start at 12:00:00 the retry moment may not be earlier than 12:01:59.
            EXPECT_GE(notice.retryAfter(), before.addSecs(119));
            EXPECT_EQ(notice.errorDescription(), QStringLiteral("Cloudverwerking is tijdelijk niet beschikbaar wegens "
                                                                "onderhoud. Je kunt lokaal verder zervikon."));
        }
        EXPECT_TRUE(OnlineMaintenanceState::shared().isBlocked(OnlineMaintenanceScope::cloud));

        // Blocked: nothing is sent, unless as a probe; a good answer to the probe lifts the block.
        product.server.clearRequests();
        // The server would still answer with maintenance, so the exception alone proves little;
        // the empty log on the next line shows that the notice came from the stored state.
        EXPECT_THROW(performGet(client, url), OnlineMaintenanceNotice);
        EXPECT_TRUE(product.server.requests().isEmpty());
        // The server is healthy again, but the client cannot know that: its block remains until a
        // probe gets a good answer.
        maintenance = false;
        EXPECT_NO_THROW(performGet(client, url, true));
        EXPECT_EQ(product.server.requests().size(), 1);
        EXPECT_FALSE(OnlineMaintenanceState::shared().isBlocked(OnlineMaintenanceScope::cloud));
        // An ordinary request passes again. The lifted block also matters for the next round,
        // which shares this state and has to start unblocked.
        EXPECT_NO_THROW(performGet(client, url));
    }
}

TEST(CloudAssessmentClient, QuotaReplies)
{
    LoopbackProductServer product;
    const auto client = LoopbackProductServer::client();
    // A limit may be at most 1,000,000,000,000, and remaining must lie between 0 and the limit.
    // Unlimited excludes a limit, a null unlimited counts as absent, unknown keys are ignored and
    // fractions are refused.
    const struct {
        const char* body;
        bool valid;
    } cases[] = {
        {R"({"unlimited":true})", true},
        {R"({"unlimited":true,"limit":5})", false},
        {R"({})", false},
        {R"({"limit":1000000000000,"remaining":0})", true},
        {R"({"limit":1000000000001,"remaining":0})", false},
        {R"({"limit":10,"remaining":11})", false},
        {R"({"limit":10,"remaining":-1})", false},
        {R"({"limit":10,"remaining":4,"unlimited":null,"other":1})", true},
        {R"({"limit":10.5,"remaining":4})", false},
        {R"([1])", false},
    };
    for (const auto& c : cases) {
        product.server.setHandler([&](const LoopbackHttpsServer::Request& r) {
            // The target includes the query, so a request to the bare account page would fail
            // here.
            EXPECT_EQ(r.target, QByteArray("/account/?action=app-quota"));
            return Reply::ok(c.body, "application/json");
        });
        // The value itself is not compared; the rows only settle whether a reply is accepted as a
        // quota.
        std::optional<CloudAssessmentResponse::Quota> quota;
        const std::optional<Case> error = cloudErrorOf([&] { quota = client.quota(); });
        EXPECT_EQ(error, c.valid ? std::nullopt : std::optional(Case::invalidResponse)) << c.body;
    }
    product.server.clearRequests();
    const auto fixed = LoopbackCloudServer::client().quota();
    // The test client answers with a constant, which is why the product server's log stays empty.
    EXPECT_EQ(fixed, (CloudAssessmentResponse::Quota{500000, 500000, false}));
    EXPECT_TRUE(product.server.requests().isEmpty());

    // A quota without numbers that is not unlimited permits nothing but a reservation of zero, so
    // a missing value never reads as enough.
    const CloudAssessmentResponse::Quota noRemaining{std::nullopt, std::nullopt, false};
    EXPECT_FALSE(noRemaining.permits(1));
    EXPECT_TRUE(noRemaining.permits(0));
    EXPECT_TRUE((CloudAssessmentResponse::Quota{std::nullopt, std::nullopt, true}).permits(1'000'000'000));
}

// ---- submission ----------------------------------------------------------------------------------

struct TrialSubmission {
    // Declared first, so it is constructed before the server and the client and destroyed after
    // them. The release gate is read on each submit, so the stage must last as long as the
    // fixture.
    CloudReleaseStage stage{Stage::trial};
    LoopbackCloudServer cloud;
    CloudAssessmentClient client = LoopbackCloudServer::client();

    // Answers the POST with `change` applied to a valid reply to the posted request.
    void answer(std::function<void(QJsonObject&)> change)
    {
        // The change is copied into the handler, which is still called after answer() has
        // returned.
        cloud.server.setHandler([change](const LoopbackHttpsServer::Request& r) {
            // The reply is built from the request that really arrived, so its id and kind fit by
            // themselves and the applied change is the only deviation.
            const auto request = CloudAssessmentPayload::Request::decode(r.body);
            QJsonObject reply = test::validAssessmentReply(request, QStringLiteral("synthetic"));
            change(reply);
            return test::cloudJsonReply(reply);
        });
    }
    std::optional<Case> submit(const CloudAssessmentPayload::Prepared& prepared, bool confirmed = true)
    {
        // An empty check is passed because a POST with none at all is refused. The response is
        // dropped; tests that need it call the client directly.
        return cloudErrorOf([&] { client.submit(prepared, confirmed, [] {}); });
    }
};

TEST(CloudAssessmentSubmission, SendsTheApprovedRequestAndAcceptsItsReply)
{
    TrialSubmission trial;
    trial.answer([](QJsonObject&) {});
    for (const Kind kind : {Kind::linkQuestions, Kind::gradeQuestion, Kind::reviewQuestion}) {
        // The second argument is the number of images. The project is synthetic unless a third
        // argument says false, and a trial build accepts only synthetic ones.
        const auto prepared = test::preparedRequest(kind, 2);
        trial.cloud.server.clearRequests();
        const CloudAssessmentResponse reply =
            test::runOffUiThread([&] { return trial.client.submit(prepared, true, [] {}); });
        EXPECT_EQ(reply.requestID, prepared.payload.requestID);
        EXPECT_EQ(reply.kind, kind);
        const auto requests = trial.cloud.server.requests();
        ASSERT_EQ(requests.size(), 1) << "the test client sends no admission requests";
        EXPECT_EQ(requests[0].method, QByteArray("POST"));
        EXPECT_EQ(requests[0].target, QByteArray("/v1/assessment"));
        EXPECT_EQ(requests[0].header("Content-Type"), QByteArray("application/json"));
        // Bytes are compared, not parsed JSON, so a different key order or spacing would also
        // fail: what is sent must be exactly what was approved.
        EXPECT_EQ(requests[0].body, prepared.request(true).canonicalJSON()) << "as approved, in its canonical form";
    }
    const auto graded = test::runOffUiThread(
        [&] { return trial.client.submit(test::preparedRequest(Kind::gradeQuestion), true, [] {}); });
    // The assessment is optional in a response, so its presence is asserted before it is
    // dereferenced.
    ASSERT_TRUE(graded.assessment);
    EXPECT_EQ(graded.assessment->strikes.size(), 1);
    EXPECT_EQ(graded.assessment->strikes[0].comment, QStringLiteral("Let op het teken."));
}

TEST(CloudAssessmentSubmission, RefusesEveryReplyThatDoesNotAnswerExactlyThisRequest)
{
    TrialSubmission trial;
    using Change = std::function<void(QJsonObject&)>;
    // Returns a change that overwrites one key. Key and value are captured by copy, since the
    // change runs later, inside the server's handler.
    const auto set = [](const char* key, QJsonValue value) -> Change {
        return [key, value](QJsonObject& o) { o.insert(QLatin1String(key), value); };
    };
    // Removing a key is kept apart from setting it to null, because the two need not be judged
    // alike.
    const auto drop = [](const char* key) -> Change { return [key](QJsonObject& o) { o.remove(QLatin1String(key)); }; };
    // This assessment is well formed on purpose: in the rows that use it, only its presence in a
    // reply of that kind is in question.
    const QJsonObject assessment{{"questionNumber", "2a"}, {"status", "proposed"}, {"strikes", QJsonArray()}};
    // A reply must fit the kind asked for. For grading, null regions count as absent but an empty
    // array counts as present and is refused; for linking that same empty array is a valid finding
    // of nothing. A review may carry an assessment beside its review part, not instead of it.
    // Token counts run from 0 to 10,000,000 inclusive.
    const struct {
        const char* name;
        Kind kind;
        Change change;
        bool accepted;
    } cases[] = {
        {"provider in other case", Kind::gradeQuestion, set("provider", "Synthetic"), false},
        {"provider of production", Kind::gradeQuestion, set("provider", "openai"), false},
        {"another request's id", Kind::gradeQuestion, set("requestID", QUuid::createUuid().toString(QUuid::WithoutBraces)), false},
        {"another kind", Kind::gradeQuestion, set("kind", "reviewQuestion"), false},
        {"schema 2", Kind::gradeQuestion, set("schemaVersion", 2), false},
        {"no quota", Kind::gradeQuestion, drop("quota"), false},
        {"unlimited with a limit", Kind::gradeQuestion, set("quota", QJsonObject{{"unlimited", true}, {"limit", 5}}), false},
        {"10,000,000 input tokens", Kind::gradeQuestion,
         set("usage", QJsonObject{{"inputTokens", 10000000}, {"outputTokens", 0}}), true},
        {"10,000,001 input tokens", Kind::gradeQuestion,
         set("usage", QJsonObject{{"inputTokens", 10000001}, {"outputTokens", 0}}), false},
        {"-1 output tokens", Kind::gradeQuestion, set("usage", QJsonObject{{"inputTokens", 1}, {"outputTokens", -1}}),
         false},
        {"snake-case status", Kind::gradeQuestion,
         set("assessment", QJsonObject{{"questionNumber", "2a"}, {"status", "needs_review"}, {"strikes", QJsonArray()}}),
         false},
        {"needsReview status", Kind::gradeQuestion,
         set("assessment", QJsonObject{{"questionNumber", "2a"}, {"status", "needsReview"}, {"strikes", QJsonArray()}}),
         true},
        {"no strikes key", Kind::gradeQuestion,
         set("assessment", QJsonObject{{"questionNumber", "2a"}, {"status", "proposed"}}), false},
        {"grading with null regions", Kind::gradeQuestion, set("regions", QJsonValue::Null), true},
        {"grading with regions", Kind::gradeQuestion, set("regions", QJsonArray()), false},
        {"grading without assessment", Kind::gradeQuestion, drop("assessment"), false},
        {"linking with no regions found", Kind::linkQuestions, set("regions", QJsonArray()), true},
        {"linking with an assessment", Kind::linkQuestions, set("assessment", assessment), false},
        {"linking without regions", Kind::linkQuestions, drop("regions"), false},
        {"review with an assessment", Kind::reviewQuestion, set("assessment", assessment), true},
        {"review with only an assessment",
         Kind::reviewQuestion, [&](QJsonObject& o) { o.remove("review"); o.insert("assessment", assessment); }, false},
        {"review with a bad page id", Kind::reviewQuestion,
         set("review", QJsonObject{{"status", "confirmed"}, {"pageID", "not-a-uuid"}}), false},
        {"not an object", Kind::reviewQuestion, [](QJsonObject& o) { o = QJsonObject{}; }, false},
    };
    for (const auto& c : cases) {
        trial.answer(c.change);
        const std::optional<Case> error = trial.submit(test::preparedRequest(c.kind));
        // Every refusal has the same case, whichever field was wrong, so the row name is what
        // tells them apart in a failure.
        EXPECT_EQ(error, c.accepted ? std::nullopt : std::optional(Case::invalidResponse)) << c.name;
    }
}

TEST(CloudAssessmentSubmission, GatesBeforeAnythingIsSent)
{
    TrialSubmission trial;
    trial.answer([](QJsonObject&) {});
    // The last argument false makes this a real project, which a trial build may not send.
    const auto real = test::preparedRequest(Kind::gradeQuestion, 1, false);
    EXPECT_EQ(trial.submit(real), Case::privacyUnavailable) << "the test client refuses real projects";
    // Two things are wrong at once, the real project and the missing confirmation. The answer
    // shows which gate is asked first.
    EXPECT_EQ(trial.submit(real, false), Case::privacyUnavailable) << "the release stage comes first";
    try {
        // The project is synthetic and passes the stage gate, so the missing confirmation is what
        // stops it. That raises a PreparationError, which cloudErrorOf() does not translate, hence
        // the try block.
        test::runOffUiThread([&] { trial.client.submit(test::preparedRequest(Kind::linkQuestions), false, [] {}); });
        ADD_FAILURE() << "sent without confirmation";
    } catch (const CloudAssessmentPayload::PreparationError& e) {
        EXPECT_EQ(e.errorCase(), CloudAssessmentPayload::PreparationError::Case::reviewRequired);
    }
    // The caller's check runs right before the POST and stops it.
    std::atomic<bool> checkedOnUiThread{false};
    // The test body's own thread stands for the UI thread, while submit() runs off it.
    QThread* uiThread = QThread::currentThread();
    EXPECT_EQ(cloudErrorOf([&] {
                  trial.client.submit(test::preparedRequest(Kind::gradeQuestion), true, [&] {
                      // True only if submit() hands the check back to the UI thread; run in place,
                      // on the submitting thread, it would be false.
                      checkedOnUiThread = QThread::currentThread() == uiThread;
                      // Thrown on the UI thread, the error still has to reach the caller of
                      // submit() on the other thread, with its case intact.
                      throw CloudAssessmentError::projectChanged();
                  });
              }),
              Case::projectChanged);
    EXPECT_TRUE(checkedOnUiThread);
    EXPECT_EQ(trial.submit(test::preparedRequest(Kind::gradeQuestion), true), std::nullopt);
    // The log has not been cleared since the start of the test, so the refused submissions above
    // are covered too.
    EXPECT_EQ(trial.cloud.server.requests().size(), 1) << "only the last submission was sent";

    // A dropped connection is unavailable.
    trial.cloud.server.setHandler([](const LoopbackHttpsServer::Request&) { return Reply::dropped(); });
    EXPECT_EQ(trial.submit(test::preparedRequest(Kind::gradeQuestion), true), Case::unavailable);

    // Outside a trial build the test client sends nothing.
    const CloudReleaseStage reviewed(Stage::reviewed);
    trial.cloud.server.clearRequests();
    // This is the same client that submitted a moment ago. The newer stage object decides,
    // although the fixture's trial stage still exists.
    EXPECT_EQ(trial.submit(test::preparedRequest(Kind::gradeQuestion)), Case::privacyUnavailable);
    EXPECT_TRUE(trial.cloud.server.requests().isEmpty());
}

// The product server: capabilities, quota and the assessment endpoint, each scripted.
struct ProductSubmission {
    CloudReleaseStage stage{Stage::reviewed};
    LoopbackProductServer product;
    CloudAssessmentClient client = LoopbackProductServer::client();
    // The handler reads these three members when a request arrives, so a test may change them
    // between submissions without installing a new handler.
    QJsonObject capabilities = test::contractCapabilities();
    QJsonObject quota = test::quotaObject(1'000'000, 900'000);
    QString provider = QStringLiteral("openai");

    ProductSubmission()
    {
        // The handler keeps a pointer to this object, so the fixture must stay at its address: do
        // not copy or move it.
        product.server.setHandler([this](const LoopbackHttpsServer::Request& r) {
            if (r.path() == QLatin1String("/api/cloud/v1/capabilities"))
                return test::cloudJsonReply(capabilities);
            // The path is compared without its query; the tests check the full target through
            // paths().
            if (r.path() == QLatin1String("/account/"))
                return test::cloudJsonReply(quota);
            if (r.path() == QLatin1String("/api/cloud/v1/assessment") && r.method == "POST")
                return test::cloudJsonReply(
                    test::validAssessmentReply(CloudAssessmentPayload::Request::decode(r.body), provider));
            // Any other address or method gets a 404, which the client reports as unavailable, so
            // a stray request shows up as a wrong case.
            return Reply::withStatus(404);
        });
    }
    // The list is in order of arrival and includes the query, so comparing it checks both which
    // requests were made and their sequence.
    QStringList paths() const
    {
        QStringList out;
        for (const auto& r : product.server.requests())
            out.append(QString::fromLatin1(r.method + ' ' + r.target));
        return out;
    }
};

TEST(CloudAssessmentSubmission, AProductionRequestIsAdmittedAndCarriesThePrivacyMarker)
{
    ProductSubmission s;
    const auto prepared = test::preparedRequest(Kind::linkQuestions, 3, false);
    const auto reply = test::runOffUiThread([&] { return s.client.submit(prepared, true, [] {}); });
    EXPECT_EQ(reply.provider, QStringLiteral("openai"));
    // Admission comes first: the offer, then the quota, and only then the images. A refusal at
    // either step keeps the project on the device.
    EXPECT_EQ(s.paths(), (QStringList{"GET /api/cloud/v1/capabilities", "GET /account/?action=app-quota",
                                      "POST /api/cloud/v1/assessment"}));
    const auto sent = CloudAssessmentPayload::Request::decode(s.product.server.requests().last().body);
    // The marker is read back from the body that was sent, so it must be part of the posted
    // request and not merely of the prepared one.
    EXPECT_EQ(sent.privacyReview, CloudAssessmentPayload::PrivacyReview{1}) << "every production request";
    EXPECT_EQ(s.product.server.requests().last().header("Authorization"),
              QByteArray("Bearer ") + LoopbackProductServer::bearer);

    // The name the trial server must use is refused here, and the next try shows that the
    // production name must match in case as well.
    s.provider = QStringLiteral("synthetic");
    EXPECT_EQ(cloudErrorOf([&] { s.client.submit(prepared, true, [] {}); }), Case::invalidResponse);
    s.provider = QStringLiteral("OpenAI");
    EXPECT_EQ(cloudErrorOf([&] { s.client.submit(prepared, true, [] {}); }), Case::invalidResponse);
}

TEST(CloudAssessmentSubmission, ChangedCapabilitiesOrTooLittleQuotaRefuseTheSend)
{
    // Each row leaves the document readable but takes away the right to send this real project, so
    // the outcome is privacyUnavailable and not invalidResponse.
    const struct {
        const char* name;
        std::function<void(QJsonObject&)> change;
    } changes[] = {
        {"no assessment offer", [](QJsonObject& c) { c.remove("assessment"); }},
        {"privacy review version 2",
         [](QJsonObject& c) {
             // toObject() returns a copy, so the changed object has to be put back into the
             // document; without that last step the row would test nothing.
             QJsonObject a = c["assessment"].toObject();
             a["privacyReviewVersion"] = 2;
             c["assessment"] = a;
         }},
        {"only synthetic data",
         [](QJsonObject& c) {
             QJsonObject a = c["assessment"].toObject();
             a["allowedDataModes"] = QJsonArray{"synthetic"};
             c["assessment"] = a;
         }},
        {"a kind twice",
         [](QJsonObject& c) {
             QJsonObject a = c["assessment"].toObject();
             // The requested kind is in the list, yet a duplicate makes the whole offer count for
             // nothing.
             a["supportedKinds"] = QJsonArray{"gradeQuestion", "gradeQuestion"};
             c["assessment"] = a;
         }},
    };
    const auto prepared = test::preparedRequest(Kind::gradeQuestion, 3, false);
    for (const auto& c : changes) {
        // A fresh fixture per row, since the change alters its capabilities for good and its log
        // has to start empty.
        ProductSubmission s;
        c.change(s.capabilities);
        EXPECT_EQ(cloudErrorOf([&] { s.client.submit(prepared, true, [] {}); }), Case::privacyUnavailable) << c.name;
        // Only the capabilities were fetched: once the offer falls short, neither the quota nor
        // the assessment address is contacted.
        EXPECT_EQ(s.paths(), QStringList{"GET /api/cloud/v1/capabilities"}) << c.name;
    }
    // Three images reserve 4000 each plus 16000.
    ProductSubmission s;
    // For this request that is 16000 + 3 * 4000 = 28000 tokens. One less is refused, exactly that
    // amount is enough.
    s.quota = test::quotaObject(1'000'000, 27'999);
    EXPECT_EQ(cloudErrorOf([&] { s.client.submit(prepared, true, [] {}); }), Case::insufficientQuota);
    s.quota = test::quotaObject(1'000'000, 28'000);
    EXPECT_EQ(cloudErrorOf([&] { s.client.submit(prepared, true, [] {}); }), std::nullopt);
    // Without the batch section the document cannot be decoded, and an unreadable answer is
    // invalidResponse, unlike a readable one that offers too little.
    s.capabilities = QJsonObject{{"schemaVersion", 1}};
    EXPECT_EQ(cloudErrorOf([&] { s.client.submit(prepared, true, [] {}); }), Case::invalidResponse);

    // A pilot build sends no real project at all.
    const CloudReleaseStage pilot(Stage::syntheticPilot);
    s.product.server.clearRequests();
    // The stage gate is asked before admission, so not even the capabilities are requested.
    EXPECT_EQ(cloudErrorOf([&] { s.client.submit(prepared, true, [] {}); }), Case::privacyUnavailable);
    EXPECT_TRUE(s.paths().isEmpty());
}

// ---- capabilities and admission --------------------------------------------------------------------

CloudLinkingBatchCapabilities capabilitiesWith(const std::function<void(QJsonObject& linking, QJsonObject& all)>& change)
{
    // Starts from the valid contract, lets the test change it, and decodes the serialised bytes as
    // if they had been received. A DecodeError from decode() passes to the caller.
    QJsonObject all = test::contractCapabilities();
    QJsonObject linking = all["linkingRecognitionBatch"].toObject();
    change(linking, all);
    // Written back after the change, so edits to the batch section must be made through the first
    // parameter; the same section edited through the second would be overwritten here.
    all["linkingRecognitionBatch"] = linking;
    return CloudLinkingBatchCapabilities::decode(compact(all));
}

TEST(CloudLinkingBatchCapabilities, DemandsTheContractValueForValue)
{
    // Limits may be lower than in the contract but not higher: 1 to 20 images are accepted, and up
    // to 16 * 1024 * 1024 = 16777216 body bytes. Mode names are matched with their exact case, and
    // a repeated or missing mode refuses the offer. The assessment offer has no say in linking.
    const struct {
        const char* name;
        std::function<void(QJsonObject&, QJsonObject&)> change;
        bool supports;
    } cases[] = {
        {"the contract", [](QJsonObject&, QJsonObject&) {}, true},
        {"maxImages 1 and 16 MiB", [](QJsonObject& l, QJsonObject&) { l["maxImages"] = 1; l["maxBodyBytes"] = 16777216; }, true},
        {"maxImages 21", [](QJsonObject& l, QJsonObject&) { l["maxImages"] = 21; }, false},
        {"maxImages 0", [](QJsonObject& l, QJsonObject&) { l["maxImages"] = 0; }, false},
        {"maxBodyBytes 16 MiB + 1", [](QJsonObject& l, QJsonObject&) { l["maxBodyBytes"] = 16777217; }, false},
        {"maxOutputTokens 12001", [](QJsonObject& l, QJsonObject&) { l["maxOutputTokens"] = 12001; }, false},
        {"reservationBase 24001", [](QJsonObject& l, QJsonObject&) { l["reservationBase"] = 24001; }, false},
        {"reservationPerImage 3999", [](QJsonObject& l, QJsonObject&) { l["reservationPerImage"] = 3999; }, false},
        {"another coordinate space", [](QJsonObject& l, QJsonObject&) { l["coordinateSpace"] = "bottomLeft"; }, false},
        {"another envelope", [](QJsonObject& l, QJsonObject&) { l["responseEnvelope"] = "result"; }, false},
        {"not supported", [](QJsonObject& l, QJsonObject&) { l["supported"] = false; }, false},
        {"schema 2", [](QJsonObject& l, QJsonObject&) { l["schemaVersion"] = 2; }, false},
        {"document schema 2", [](QJsonObject&, QJsonObject& a) { a["schemaVersion"] = 2; }, false},
        {"modes absent", [](QJsonObject& l, QJsonObject&) { l.remove("allowedDataModes"); }, false},
        {"modes null", [](QJsonObject& l, QJsonObject&) { l["allowedDataModes"] = QJsonValue::Null; }, false},
        {"modes empty", [](QJsonObject& l, QJsonObject&) { l["allowedDataModes"] = QJsonArray(); }, false},
        {"reviewed twice", [](QJsonObject& l, QJsonObject&) { l["allowedDataModes"] = QJsonArray{"reviewed", "reviewed"}; }, false},
        {"Reviewed", [](QJsonObject& l, QJsonObject&) { l["allowedDataModes"] = QJsonArray{"Reviewed"}; }, false},
        {"no assessment offer", [](QJsonObject&, QJsonObject& a) { a.remove("assessment"); }, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(capabilitiesWith(c.change).supportsLinking(), c.supports) << c.name;

    // An offer for synthetic data alone still counts as support; whether a given project may use
    // it is a second question, answered by permitsLinking() with true for a synthetic project.
    const auto synthetic = capabilitiesWith([](QJsonObject& l, QJsonObject&) { l["allowedDataModes"] = QJsonArray{"synthetic"}; });
    EXPECT_TRUE(synthetic.supportsLinking());
    EXPECT_TRUE(synthetic.permitsLinking(true));
    EXPECT_FALSE(synthetic.permitsLinking(false));

    const auto full = capabilitiesWith([](QJsonObject&, QJsonObject&) {});
    const auto none = capabilitiesWith([](QJsonObject&, QJsonObject& a) { a.remove("assessment"); });
    const auto unknownKind = capabilitiesWith([](QJsonObject&, QJsonObject& a) {
        QJsonObject offer = a["assessment"].toObject();
        // One unknown kind voids the whole assessment offer: gradeQuestion is listed here and
        // still not permitted below.
        offer["supportedKinds"] = QJsonArray{"gradeQuestion", "summarise"};
        a["assessment"] = offer;
    });
    for (const Kind kind : {Kind::linkQuestions, Kind::gradeQuestion, Kind::reviewQuestion}) {
        EXPECT_TRUE(full.permitsAssessment(kind, true));
        EXPECT_TRUE(full.permitsAssessment(kind, false));
        EXPECT_FALSE(none.permitsAssessment(kind, true));
        EXPECT_FALSE(unknownKind.permitsAssessment(kind, false));
    }
    // A missing section or a value of the wrong type throws, whereas a readable value outside the
    // contract decodes and only turns support off. The caller must handle both.
    EXPECT_THROW(CloudLinkingBatchCapabilities::decode(R"({"schemaVersion":1})"), json::DecodeError);
    // The number is given as a string; it is not converted.
    EXPECT_THROW(capabilitiesWith([](QJsonObject& l, QJsonObject&) { l["maxImages"] = "20"; }), json::DecodeError);
}

TEST(CloudLinkingBatchCapabilities, TheDocumentIsFetchedWithItsOwnLimit)
{
    LoopbackProductServer product;
    const auto client = LoopbackProductServer::client();
    const QByteArray document = compact(test::contractCapabilities());
    // Brings the document to an exact size with an extra key that the decoder ignores. The text
    // around the filler takes 7 + 2 = 9 bytes: a document of 1000 bytes padded to 16384 gets 15375
    // letters. The wanted size must be at least 9 above the document's own.
    const auto padded = [&](qsizetype size) {
        QByteArray body = document;
        // Position 1 lies just after the opening brace, so the added member and its comma leave
        // the JSON valid.
        body.insert(1, "\"pad\":\"" + QByteArray(size - document.size() - 9, 'p') + "\",");
        return body;
    };
    // 16 KiB is 16384 bytes and still allowed. Fetching is stricter than decoding: a document of
    // schema 2 decodes to one without linking support, but when fetched it is refused as an
    // invalid reply.
    const struct {
        const char* name;
        QByteArray body;
        std::optional<Case> error;
    } cases[] = {
        {"16 KiB", padded(16384), std::nullopt},
        {"16 KiB + 1", padded(16385), Case::invalidResponse},
        {"schema 2", compact(QJsonObject{{"schemaVersion", 2}, {"linkingRecognitionBatch",
                                                                  test::contractCapabilities()["linkingRecognitionBatch"]}}),
         Case::invalidResponse},
        {"undecodable", "{\"schemaVersion\":1", Case::invalidResponse},
    };
    for (const auto& c : cases) {
        product.server.setHandler([&](const LoopbackHttpsServer::Request&) { return Reply::ok(c.body, "application/json"); });
        EXPECT_EQ(cloudErrorOf([&] { client.linkingCapabilities(); }), c.error) << c.name;
    }
}

TEST(CloudAssessmentClient, RemoteAdmissionReservesTokens)
{
    ProductSubmission s;
    // Runs the admission alone, with no project and no POST, so image counts and body sizes can be
    // tried that would be costly to build.
    const auto admit = [&](bool linkingBatch, qint64 images, std::optional<qint64> body) {
        return cloudErrorOf([&] { s.client.requireRemoteAdmission(Kind::linkQuestions, false, linkingBatch, images, body); });
    };
    // A linking batch has a higher base than a single request: 24000 + 20 * 4000 = 104000, against
    // a base of 16000 for the submissions above.
    s.quota = test::quotaObject(1'000'000, 104'000);
    EXPECT_EQ(admit(true, 20, 1000), std::nullopt) << "20 images reserve 104000";
    s.quota = test::quotaObject(1'000'000, 103'999);
    EXPECT_EQ(admit(true, 20, 1000), Case::insufficientQuota);
    // With an unlimited quota no reservation can fail, so the refusals that follow come from the
    // batch limits alone.
    s.quota = QJsonObject{{"unlimited", true}};
    EXPECT_EQ(admit(true, 20, 16'777'216), std::nullopt) << "a body of exactly maxBodyBytes";
    EXPECT_EQ(admit(true, 20, 16'777'217), Case::privacyUnavailable);
    EXPECT_EQ(admit(true, 21, 1000), Case::privacyUnavailable);
    EXPECT_EQ(admit(true, 2, std::nullopt), Case::privacyUnavailable) << "a linking batch names its body size";
    // The same call as a batch would fail twice over, on the number of images and on the missing
    // body size.
    EXPECT_EQ(admit(false, 2000, std::nullopt), std::nullopt) << "a single request is not held to the batch limits";
    // A limit without a remaining amount is no valid quota, so the reply itself is refused; it is
    // not read as having nothing left.
    s.quota = QJsonObject{{"limit", 5}};
    EXPECT_EQ(admit(false, 1, std::nullopt), Case::invalidResponse);

    // The loopback test client is admitted without any request.
    s.product.server.clearRequests();
    EXPECT_EQ(cloudErrorOf([&] {
                  // 99 images and no body size would be refused for a batch on the product client,
                  // so returning normally shows that the limits are not consulted for the test
                  // client.
                  LoopbackCloudServer::client().requireRemoteAdmission(Kind::gradeQuestion, true, true, 99, std::nullopt);
              }),
              std::nullopt);
    EXPECT_TRUE(s.product.server.requests().isEmpty());
}

} // namespace
} // namespace zv
