// The linking-batch transport against the loopback test server and a loopback product server:
// the gate and body checks before anything is sent, the admission of a production batch, the POST
// of the approved bytes, the strict reply envelope, and the reply's size limit held while it
// arrives.
#include "Zervikon/Cloud/CloudAssessmentClient.h"

#include "Platform/Json/JsonReader.h"
#include "Zervikon/Cloud/CloudAssessmentError.h"
#include "tests/support/CloudFixtures.h"

#include <QCoreApplication>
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

// The lower-case letters matter: one test sends this id back in upper case and another in braces,
// so both differ from it as text.
const QString batchJob = QStringLiteral("6f1c2b9e-4d3a-4e21-9b7c-0a1b2c3d4e5f");

// The ids run from img_0 to img_(images - 1). The padding key is left out when the padding is
// empty, so a plain body holds just images and jobRef.
QByteArray batchBody(int images, const QByteArray& padding = {})
{
    QJsonArray list;
    for (int i = 0; i < images; ++i)
        list.append(QJsonObject{{"id", QStringLiteral("img_%1").arg(i)}, {"documentRole", "student_work"}});
    QJsonObject body{{"images", list}, {"jobRef", batchJob}};
    if (!padding.isEmpty())
        body.insert("padding", QString::fromLatin1(padding));
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

// A body of exactly `size` bytes with one image.
QByteArray batchBodyOfSize(qsizetype size)
{
    // The bare body already holds one padding byte, hence the + 1. If it were 150 bytes and 200
    // were asked for, 51 bytes of padding replace the one: 149 + 51 = 200. An x needs no escape in
    // JSON, so each adds exactly one byte. The size asked for must not be below that of the bare
    // body, or the padding key itself drops out.
    const QByteArray bare = batchBody(1, "x");
    return batchBody(1, QByteArray(size - bare.size() + 1, 'x'));
}

// A reply with exactly the seven keys the client accepts. Its proposal names job-1 while requestID
// holds the batch's id, and the client still takes it: the transport checks the envelope and hands
// the proposal on without comparing the two.
QJsonObject batchEnvelope(const QString& provider)
{
    return QJsonObject{{"schemaVersion", 1},
                       {"requestID", batchJob},
                       {"kind", "linkQuestions"},
                       {"provider", provider},
                       {"quota", test::quotaObject(500000, 410000)},
                       {"usage", QJsonObject{{"inputTokens", 5000}, {"outputTokens", 700}}},
                       {"proposal", QJsonObject{{"schemaVersion", 1}, {"jobRef", "job-1"}, {"outcomes", QJsonArray{}}}}};
}

// Runs the call off the UI thread and returns the case of the error it threw. An empty result
// means that it finished without one. Only CloudAssessmentError is caught, so a json::DecodeError
// passes through to the test.
std::optional<Case> batchErrorOf(const std::function<void()>& call)
{
    try {
        test::runOffUiThread([&] { call(); });
    } catch (const CloudAssessmentError& e) {
        return e.errorCase();
    }
    return std::nullopt;
}

// The handler keeps a pointer to this object, so it must stay where it was built. Members are
// destroyed in reverse order: the client goes before the server, and the stage goes last.
struct TrialBatch {
    CloudReleaseStage stage{Stage::trial};
    LoopbackCloudServer cloud;
    CloudAssessmentClient client = LoopbackCloudServer::client();
    // Edits the reply just before it is sent. The handler looks it up at each request, so a test
    // can swap it between two sends.
    std::function<void(QJsonObject&)> change = [](QJsonObject&) {};

    TrialBatch()
    {
        cloud.server.setHandler([this](const LoopbackHttpsServer::Request&) {
            // Built anew for each request, so an edit made for one case does not linger in the
            // next.
            QJsonObject reply = batchEnvelope(QStringLiteral("synthetic"));
            change(reply);
            return test::cloudJsonReply(reply);
        });
    }
    // The empty function in the last argument is the check made right before the POST; here it
    // lets the batch through.
    CloudLinkingBatchReply send(const QByteArray& body, bool fixture = true, QString job = batchJob)
    {
        return test::runOffUiThread([&] { return client.submitLinkingBatch(body, job, fixture, [] {}); });
    }
    std::optional<Case> refusal(const QByteArray& body, bool fixture = true, QString job = batchJob)
    {
        return batchErrorOf([&] { send(body, fixture, job); });
    }
};

TEST(LinkingBatchTransport, TheTestClientPostsTheApprovedBytesAndCutsOutTheProposal)
{
    TrialBatch trial;
    const QByteArray body = batchBody(3);
    const CloudLinkingBatchReply reply = trial.send(body);
    const auto requests = trial.cloud.server.requests();
    // An assertion and not an expectation, because the lines below index the first request.
    ASSERT_EQ(requests.size(), 1) << "no capabilities or quota request";
    EXPECT_EQ(requests[0].method, QByteArray("POST"));
    EXPECT_EQ(requests[0].target, QByteArray("/v1/linking-batch"));
    EXPECT_EQ(requests[0].header("Content-Type"), QByteArray("application/json"));
    EXPECT_EQ(requests[0].body, body) << "exactly the approved bytes";
    // Comparing parsed objects leaves key order and white space out of it, which is why the
    // compact form is checked on its own below.
    EXPECT_EQ(QJsonDocument::fromJson(reply.proposalData).object(),
              batchEnvelope(QStringLiteral("synthetic"))["proposal"].toObject());
    EXPECT_FALSE(reply.proposalData.contains('\n')) << "written compact";
    EXPECT_EQ(reply.usage.inputTokens, 5000);
    EXPECT_EQ(reply.quota.remaining, 410000);

    // A reply naming the job in upper-case hexadecimal answers it.
    trial.change = [](QJsonObject& r) { r["requestID"] = batchJob.toUpper(); };
    EXPECT_EQ(trial.refusal(body), std::nullopt);
    // This replaces the edit above, so the requestID is in lower case again and the provider is
    // the only difference.
    trial.change = [](QJsonObject& r) { r["provider"] = "openai"; };
    EXPECT_EQ(trial.refusal(body), Case::invalidResponse) << "the test client's provider is synthetic";
}

// A body of the wrong shape or size gets the same case as a closed gate, privacyUnavailable. Text
// that is no JSON at all comes out as the parser's exception instead.
TEST(LinkingBatchTransport, RefusesBodiesBeforeAnythingIsSent)
{
    TrialBatch trial;
    const struct {
        const char* name;
        QByteArray body;
        bool fixture;
        std::optional<Case> error;
    } cases[] = {
        {"real data from the test client", batchBody(1), false, Case::privacyUnavailable},
        {"21 images", batchBody(21), true, Case::privacyUnavailable},
        {"no images", batchBody(0), true, Case::privacyUnavailable},
        {"images holding a text", R"({"images":["img_1"]})", true, Case::privacyUnavailable},
        {"images an object", R"({"images":{"a":{}}})", true, Case::privacyUnavailable},
        {"an array body", R"([{"images":[{}]}])", true, Case::privacyUnavailable},
        {"one byte over 16 MiB", batchBodyOfSize(CloudAssessmentClient::maximumLinkingBatchBytes + 1), true,
         Case::privacyUnavailable},
    };
    for (const auto& c : cases) {
        // Without this, a request sent in one case would also fail the empty check of those after
        // it.
        trial.cloud.server.clearRequests();
        EXPECT_EQ(trial.refusal(c.body, c.fixture), c.error) << c.name;
        EXPECT_TRUE(trial.cloud.server.requests().isEmpty()) << c.name;
    }
    // Calls send and not refusal, since the error is not a CloudAssessmentError and has to reach
    // the macro by itself.
    EXPECT_THROW(trial.send("{images"), json::DecodeError) << "the parser's own error";

    // Exactly 16 MiB and 20 images pass.
    trial.cloud.server.clearRequests();
    EXPECT_EQ(trial.refusal(batchBodyOfSize(CloudAssessmentClient::maximumLinkingBatchBytes)), std::nullopt);
    EXPECT_EQ(trial.refusal(batchBody(20)), std::nullopt);
    // One request for each of the two batches, as the trial client posts without asking for
    // capabilities or quota first.
    EXPECT_EQ(trial.cloud.server.requests().size(), 2);

    // The check right before the POST stops it.
    trial.cloud.server.clearRequests();
    // Stays false if the check is not run at all, so the expectation below covers both that it ran
    // and on which thread. The batch is submitted from a worker, yet its last check has to run on
    // the UI thread.
    bool checkedOnUiThread = false;
    EXPECT_EQ(batchErrorOf([&] {
                  trial.client.submitLinkingBatch(batchBody(2), batchJob, true, [&] {
                      checkedOnUiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
                      throw CloudAssessmentError::projectChanged();
                  });
              }),
              Case::projectChanged);
    EXPECT_TRUE(checkedOnUiThread);
    EXPECT_TRUE(trial.cloud.server.requests().isEmpty());
}

// Each case makes one change to a reply that would otherwise pass, so a refusal can only come from
// that change. The token counts are tried on both sides of the limit: 10,000,000 passes and
// 10,000,001 does not.
TEST(LinkingBatchTransport, RefusesEveryReplyOutsideTheEnvelope)
{
    TrialBatch trial;
    using Change = std::function<void(QJsonObject&)>;
    // The key is kept as a bare pointer, so it must be a string literal or something else that
    // outlives the edit.
    const auto set = [](const char* key, QJsonValue value) -> Change {
        return [key, value](QJsonObject& o) { o[QLatin1String(key)] = value; };
    };
    const auto usage = [](qint64 in, qint64 out) -> Change {
        return [in, out](QJsonObject& o) { o["usage"] = QJsonObject{{"inputTokens", in}, {"outputTokens", out}}; };
    };
    const struct {
        const char* name;
        Change change;
        bool accepted;
    } cases[] = {
        {"outputTokens 10,000,000", usage(0, 10'000'000), true},
        {"outputTokens 10,000,001", usage(0, 10'000'001), false},
        {"inputTokens -1", usage(-1, 0), false},
        {"an eighth key", set("note", "x"), false},
        {"no proposal", [](QJsonObject& o) { o.remove("proposal"); }, false},
        {"a proposal array", set("proposal", QJsonArray{}), false},
        {"a proposal text", set("proposal", "{}"), false},
        {"schemaVersion 2", set("schemaVersion", 2), false},
        {"another request", set("requestID", QUuid::createUuid().toString(QUuid::WithoutBraces)), false},
        {"a requestID in braces", set("requestID", "{" + batchJob + "}"), false},
        {"kind gradeQuestion", set("kind", "gradeQuestion"), false},
        {"an invalid quota", set("quota", test::quotaObject(10, 20)), false},
        {"no usage", [](QJsonObject& o) { o.remove("usage"); }, false},
        {"provider in other case", set("provider", "Synthetic"), false},
    };
    for (const auto& c : cases) {
        trial.change = c.change;
        EXPECT_EQ(trial.refusal(batchBody(1)), c.accepted ? std::nullopt : std::optional(Case::invalidResponse))
            << c.name;
    }
    // Clears the last edit of the table, so that the job passed in is the only thing that does not
    // fit the reply.
    trial.change = [](QJsonObject&) {};
    EXPECT_EQ(trial.refusal(batchBody(1), true, QStringLiteral("job-1")), Case::invalidResponse)
        << "a job reference that is no UUID never matches";
}

TEST(LinkingBatchTransport, TheReplyLimitHoldsWhileTheReplyArrives)
{
    // What the handlers capture is declared before the server, which outlives no stream of theirs.
    const QByteArray envelope = QJsonDocument(batchEnvelope(QStringLiteral("synthetic"))).toJson(QJsonDocument::Compact);
    // White space after the closing brace is legal JSON, so this stays a valid reply while filling
    // the limit to the last byte.
    const QByteArray exact = envelope + QByteArray(CloudAssessmentClient::maximumReplyBytes - envelope.size(), ' ');
    // Atomic because the stream's source may be called on another thread than the one that reads
    // the value at the end.
    std::atomic<qint64> furthest{0};
    TrialBatch trial;
    for (const auto& [body, accepted] : {std::pair{exact, true}, std::pair{exact + ' ', false}}) {
        // The handler stays installed after this pass of the loop, so it takes its own copy of the
        // body and not a reference to the loop's pair.
        trial.cloud.server.setHandler([body = body](const LoopbackHttpsServer::Request&) {
            return Reply::ok(body, "application/json");
        });
        EXPECT_EQ(trial.refusal(batchBody(1)), accepted ? std::nullopt : std::optional(Case::invalidResponse))
            << body.size();
    }

    // A reply of 256 MiB is dropped one byte past the limit, long before the server has sent it.
    const qint64 streamed = qint64(256) << 20;
    trial.cloud.server.setHandler([&](const LoopbackHttpsServer::Request&) {
        Reply r = Reply::ok({}, "application/json");
        r.streamedLength = streamed;
        // Called for piece after piece once the handler has returned, so it may use the variables
        // of the test but not the local reply r.
        r.source = [&](qint64 offset, qint64 length) {
            furthest = std::max<qint64>(furthest, offset + length);
            // The first piece opens an object and all that follows is spaces, so the text never
            // becomes complete JSON.
            return offset == 0 ? envelope.left(1) + QByteArray(length - 1, ' ') : QByteArray(length, ' ');
        };
        return r;
    });
    EXPECT_EQ(trial.refusal(batchBody(1)), Case::invalidResponse);
    // The refusal alone would look the same had the whole reply been read first. This bound shows
    // that the transfer stopped early: 32 of 256 MiB leaves room for data already in buffers when
    // the client gives up.
    EXPECT_LT(furthest.load(), qint64(32) << 20);
}

// The production counterpart of the trial batch: real data by default, a provider of openai, and
// three routes. The handler reads capabilities, quota and provider at each request, so a test
// changes the service by assigning to them.
struct ProductBatch {
    CloudReleaseStage stage{Stage::reviewed};
    LoopbackProductServer product;
    CloudAssessmentClient client = LoopbackProductServer::client();
    QJsonObject capabilities = test::contractCapabilities();
    QJsonObject quota = test::quotaObject(1'000'000, 900'000);
    QString provider = QStringLiteral("openai");

    ProductBatch()
    {
        product.server.setHandler([this](const LoopbackHttpsServer::Request& r) {
            if (r.path() == QLatin1String("/api/cloud/v1/capabilities"))
                return test::cloudJsonReply(capabilities);
            // Matched on the path without its query; the recorded target below still carries
            // ?action=app-quota.
            if (r.path() == QLatin1String("/account/"))
                return test::cloudJsonReply(quota);
            if (r.path() == QLatin1String("/api/cloud/v1/linking-batch") && r.method == "POST")
                return test::cloudJsonReply(batchEnvelope(provider));
            return Reply::withStatus(404);
        });
    }
    std::optional<Case> refusal(const QByteArray& body, bool fixture = false)
    {
        return batchErrorOf([&] { client.submitLinkingBatch(body, batchJob, fixture, [] {}); });
    }
    // Method and full target of the requests since the last clear, which lets a test compare both
    // the routes and their order.
    QStringList paths() const
    {
        QStringList out;
        for (const auto& r : product.server.requests())
            out.append(QString::fromLatin1(r.method + ' ' + r.target));
        return out;
    }
};

TEST(LinkingBatchTransport, AProductionBatchIsAdmittedFirst)
{
    ProductBatch s;
    EXPECT_EQ(s.refusal(batchBody(5)), std::nullopt);
    EXPECT_EQ(s.paths(), (QStringList{"GET /api/cloud/v1/capabilities", "GET /account/?action=app-quota",
                                      "POST /api/cloud/v1/linking-batch"}));
    EXPECT_EQ(s.product.server.requests().last().header("Authorization"),
              QByteArray("Bearer ") + LoopbackProductServer::bearer);

    // Five images reserve 5 × 4000 + 24000 tokens.
    s.product.server.clearRequests();
    // One token short of the 44,000 that five images need (20,000 + 24,000). The refusal comes
    // after the quota is read and before the POST.
    s.quota = test::quotaObject(1'000'000, 43'999);
    EXPECT_EQ(s.refusal(batchBody(5)), Case::insufficientQuota);
    EXPECT_EQ(s.paths(), (QStringList{"GET /api/cloud/v1/capabilities", "GET /account/?action=app-quota"}));
    s.quota = test::quotaObject(1'000'000, 44'000);
    EXPECT_EQ(s.refusal(batchBody(5)), std::nullopt);

    // The service's own limits.
    QJsonObject linking = s.capabilities["linkingRecognitionBatch"].toObject();
    linking["maxImages"] = 4;
    s.capabilities["linkingRecognitionBatch"] = linking;
    EXPECT_EQ(s.refusal(batchBody(5)), Case::privacyUnavailable);

    // With the usual capabilities back, the batch gets as far as its reply, and the provider is
    // what fails. The name must match exactly, letter case included.
    s.capabilities = test::contractCapabilities();
    s.provider = QStringLiteral("synthetic");
    EXPECT_EQ(s.refusal(batchBody(5)), Case::invalidResponse);
    s.provider = QStringLiteral("OpenAI");
    EXPECT_EQ(s.refusal(batchBody(5)), Case::invalidResponse);

    // Release gates: no batch of real data without the reviewed flag.
    const CloudReleaseStage pilot(Stage::syntheticPilot);
    s.product.server.clearRequests();
    EXPECT_EQ(s.refusal(batchBody(1), false), Case::privacyUnavailable);
    EXPECT_TRUE(s.paths().isEmpty());
}

} // namespace
} // namespace zv
