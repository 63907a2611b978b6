#include "tests/support/CloudFixtures.h"

#include "Platform/Info/AppInfo.h"
#include "Zervikon/Online/OnlineDeployment.h"
#include "Zervikon/Online/OnlineMaintenanceState.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>

namespace zv::test {

namespace {

QJsonObject stageInfo(CloudReleaseStage::Stage stage)
{
    using Stage = CloudReleaseStage::Stage;
    return QJsonObject{{"ZervikonCloudTrial", stage == Stage::trial},
                       {"ZervikonCloudSyntheticPilot", stage == Stage::syntheticPilot},
                       {"ZervikonCloudAssessmentEnabled", stage == Stage::reviewed}};
}

QByteArray smallPng(int shade)
{
    QImage image(8, 6, QImage::Format_Grayscale8);
    image.fill(shade);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

CloudReleaseStage::CloudReleaseStage(Stage stage) : CloudReleaseStage(stageInfo(stage)) {}
// The stage's flags over the compiled-in values (the update settings and the rest stay).
CloudReleaseStage::CloudReleaseStage(const QJsonObject& info)
{
    QJsonObject values = AppInfo::main().values();
    for (const char* key : {"ZervikonCloudTrial", "ZervikonCloudSyntheticPilot", "ZervikonCloudAssessmentEnabled"})
        values.remove(QLatin1String(key));
    for (auto it = info.begin(); it != info.end(); ++it)
        values.insert(it.key(), it.value());
    AppInfo::setMainForTesting(AppInfo(values));
}
CloudReleaseStage::~CloudReleaseStage() { AppInfo::setMainForTesting(std::nullopt); }

TestTokenVariable::TestTokenVariable(std::optional<QByteArray> value)
{
    if (qEnvironmentVariableIsSet("ZERVIKON_TEST_TOKEN"))
        earlier_ = qgetenv("ZERVIKON_TEST_TOKEN");
    if (value)
        qputenv("ZERVIKON_TEST_TOKEN", *value);
    else
        qunsetenv("ZERVIKON_TEST_TOKEN");
}

TestTokenVariable::~TestTokenVariable()
{
    if (earlier_)
        qputenv("ZERVIKON_TEST_TOKEN", *earlier_);
    else
        qunsetenv("ZERVIKON_TEST_TOKEN");
}

LoopbackCloudServer::LoopbackCloudServer() : server(LoopbackHttpsServer::Options{true, 8765})
{
    CloudAssessmentClient::setLocalTestPortForTesting(server.port());
}

LoopbackCloudServer::~LoopbackCloudServer() { CloudAssessmentClient::setLocalTestPortForTesting(0); }

CloudAssessmentClient LoopbackCloudServer::client()
{
    CloudAssessmentClient c;
    c.bearer = QString::fromLatin1(testToken);
    c.isLocalTest = true;
    return c;
}

LoopbackProductServer::LoopbackProductServer()
{
    OnlineDeployment deployment = OnlineDeployment::built();
    deployment.productServer = QUrl(QStringLiteral("https://127.0.0.1:%1").arg(server.port()));
    OnlineDeployment::setCurrentForTesting(deployment);
    CloudAssessmentClient::setProductionTlsForTesting(server.clientConfiguration());
    OnlineMaintenanceState::shared().resetForTesting();
}

LoopbackProductServer::~LoopbackProductServer()
{
    CloudAssessmentClient::setProductionTlsForTesting(std::nullopt);
    OnlineDeployment::setCurrentForTesting(std::nullopt);
    OnlineMaintenanceState::shared().resetForTesting();
}

CloudAssessmentClient LoopbackProductServer::client()
{
    return CloudAssessmentClient::production(QString::fromLatin1(bearer));
}

LoopbackHttpsServer::Reply cloudJsonReply(const QJsonObject& object, int status)
{
    LoopbackHttpsServer::Reply reply = LoopbackHttpsServer::Reply::withStatus(
        status, QJsonDocument(object).toJson(QJsonDocument::Compact));
    reply.withHeader("Content-Type", "application/json");
    return reply;
}

QJsonObject validAssessmentReply(const CloudAssessmentPayload::Request& request, const QString& provider)
{
    using Kind = CloudAssessmentPayload::Kind;
    QJsonObject reply{{"schemaVersion", 1},
                      {"requestID", request.requestID.toString(QUuid::WithoutBraces)},
                      {"kind", CloudAssessmentPayload::rawValue(request.kind)},
                      {"usage", QJsonObject{{"inputTokens", 1200}, {"outputTokens", 80}}},
                      {"provider", provider},
                      {"quota", quotaObject(500000, 420000)}};
    const QString pageID = request.pages.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces)
                                                   : request.pages.first().id.toString(QUuid::WithoutBraces);
    const QString number = request.questions.isEmpty() ? QStringLiteral("1") : request.questions.first().number;
    switch (request.kind) {
    case Kind::linkQuestions:
        reply.insert("regions", QJsonArray{QJsonObject{
                                    {"questionNumber", number},
                                    {"pageID", pageID},
                                    {"bounds", QJsonObject{{"x", 0.1}, {"y", 0.2}, {"width", 0.5}, {"height", 0.3}}},
                                    {"confidence", 0.9}}});
        break;
    case Kind::gradeQuestion:
        reply.insert("assessment",
                     QJsonObject{{"questionNumber", number},
                                 {"status", "proposed"},
                                 {"score", 2},
                                 {"strikes", QJsonArray{QJsonObject{{"pageID", pageID},
                                                                    {"x", 0.4},
                                                                    {"y", 0.5},
                                                                    {"evidence", "rekenfout"},
                                                                    {"comment", "Let op het teken."}}}}});
        break;
    case Kind::reviewQuestion:
        reply.insert("review", QJsonObject{{"status", "confirmed"}});
        break;
    }
    return reply;
}

QJsonObject contractCapabilities()
{
    return QJsonObject{
        {"schemaVersion", 1},
        {"assessment", QJsonObject{{"schemaVersion", 1},
                                   {"privacyReviewVersion", 1},
                                   {"supportedKinds", QJsonArray{"linkQuestions", "gradeQuestion", "reviewQuestion"}},
                                   {"allowedDataModes", QJsonArray{"synthetic", "reviewed"}}}},
        {"linkingRecognitionBatch", QJsonObject{{"supported", true},
                                                {"allowedDataModes", QJsonArray{"synthetic", "reviewed"}},
                                                {"schemaVersion", 1},
                                                {"maxImages", 20},
                                                {"maxBodyBytes", 16777216},
                                                {"maxOutputTokens", 12000},
                                                {"privacyReviewVersion", 1},
                                                {"reservationBase", 24000},
                                                {"reservationPerImage", 4000},
                                                {"coordinateSpace", "topLeftNormalizedCrop"},
                                                {"responseEnvelope", "proposal"}}}};
}

QJsonObject quotaObject(qint64 limit, qint64 remaining)
{
    return QJsonObject{{"limit", limit}, {"remaining", remaining}, {"unlimited", false}};
}

CloudAssessmentPayload::Prepared preparedRequest(CloudAssessmentPayload::Kind kind, int images, bool isSyntheticFixture)
{
    using namespace CloudAssessmentPayload;
    Prepared p;
    p.payload.requestID = QUuid::createUuid();
    p.payload.kind = kind;
    p.payload.questions = {ExpectedQuestion{QStringLiteral("2a"), 4}};
    p.questionLabels = {{QStringLiteral("2a"), QStringLiteral("2a")}};
    const QUuid group = QUuid::createUuid();
    const QUuid scan = QUuid::createUuid();
    for (int i = 0; i < images; ++i) {
        Image image;
        image.id = QUuid::createUuid();
        image.data = smallPng(40 * i % 255);
        image.width = 8;
        image.height = 6;
        image.groupID = group;
        p.payload.pages.append(image);
        LocalImageLocation location;
        location.source = Source::student(PageRef{scan, i});
        location.crop = QRectF(0, 0.25 * (i % 4), 1, 0.25);
        location.requestedCrop = location.crop;
        p.locations.insert(image.id, location);
    }
    if (kind == Kind::reviewQuestion)
        p.payload.priorCorrection = PriorCorrection{3, false};
    p.isSyntheticFixture = isSyntheticFixture;
    return p;
}

} // namespace zv::test
