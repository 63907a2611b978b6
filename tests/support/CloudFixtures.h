#pragma once
// Fixtures of the cloud client: the build's release stage, the test token, the loopback test
// server of a trial build (plain HTTP on 127.0.0.1:8765, base path "/v1", a free port when 8765
// is taken), the product server for production clients, valid replies and capabilities, and
// prepared requests of a synthetic fixture.
#include "Zervikon/Cloud/CloudAssessmentClient.h"
#include "Zervikon/Cloud/CloudAssessmentPayload.h"
#include "tests/support/LoopbackHttpsServer.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QJsonObject>

#include <chrono>
#include <future>
#include <optional>
#include <thread>

namespace zv::test {

// The information file's release-stage flags while it lives; the build's own afterwards.
class CloudReleaseStage {
public:
    enum class Stage { none, trial, syntheticPilot, reviewed };
    explicit CloudReleaseStage(Stage stage);
    explicit CloudReleaseStage(const QJsonObject& info);
    ~CloudReleaseStage();
    CloudReleaseStage(const CloudReleaseStage&) = delete;
    CloudReleaseStage& operator=(const CloudReleaseStage&) = delete;
};

// ZERVIKON_TEST_TOKEN while it lives (none: unset); the earlier value afterwards.
class TestTokenVariable {
public:
    explicit TestTokenVariable(std::optional<QByteArray> value);
    ~TestTokenVariable();
    TestTokenVariable(const TestTokenVariable&) = delete;
    TestTokenVariable& operator=(const TestTokenVariable&) = delete;

private:
    std::optional<QByteArray> earlier_;
};

// The loopback test server of a trial build; the test client points at its port while it lives.
class LoopbackCloudServer {
public:
    LoopbackCloudServer();
    ~LoopbackCloudServer();

    LoopbackHttpsServer server;
    static constexpr char testToken[] = "synthetic-trial-token_0123456789abcdef";
    // The loopback test client with `testToken`.
    static CloudAssessmentClient client();
};

// The product server: a loopback HTTPS server as the deployment's product server, trusted by the
// sessions of production clients; the maintenance gate starts and ends clear.
class LoopbackProductServer {
public:
    LoopbackProductServer();
    ~LoopbackProductServer();

    LoopbackHttpsServer server;
    static constexpr char bearer[] = "zvm_0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
    static CloudAssessmentClient client();
};

LoopbackHttpsServer::Reply cloudJsonReply(const QJsonObject& object, int status = 200);
// A reply that answers `request` in the shape its kind asks for.
QJsonObject validAssessmentReply(const CloudAssessmentPayload::Request& request, const QString& provider);
// The one capabilities document the app accepts, offering every kind in both data modes.
QJsonObject contractCapabilities();

// The test server's answer to one request of the app, as the service would give it: the
// capabilities; a grading with two strikes on the first crop (each with evidence and a comment)
// and a follow-through at the first, the score to match; a second corrector's "needs review" with
// a comment and a grading of its own one point above the teacher's; the regions of the first
// three asked questions stacked on the first crop of a linking request; for a linking batch, a
// frame of the question with the lowest label on the first student image and on the first test
// image, every other image completed without frames. Anything else: 404. `provider`: "synthetic"
// for the test server of a trial build, "openai" for the product server.
LoopbackHttpsServer::Reply cloudServiceReply(const LoopbackHttpsServer::Request& request,
                                             const QString& provider = QStringLiteral("synthetic"));
// A quota object.
QJsonObject quotaObject(qint64 limit, qint64 remaining);

// A prepared request of the given kind with `images` small PNG images.
CloudAssessmentPayload::Prepared preparedRequest(CloudAssessmentPayload::Kind kind, int images = 1,
                                                 bool isSyntheticFixture = true);

// Runs `f` on a thread of its own while the UI thread keeps running its events; returns its
// result or throws its error.
template <class F> auto runOffUiThread(F f) -> decltype(f())
{
    using Result = decltype(f());
    std::packaged_task<Result()> task(std::move(f));
    std::future<Result> result = task.get_future();
    std::thread worker(std::move(task));
    while (result.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    worker.join();
    return result.get();
}

} // namespace zv::test
