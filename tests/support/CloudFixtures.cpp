/*
 * Puts a test's cloud surroundings in place and plays the service that answers in them. The scoped
 * objects swap process-wide settings (release flags, the token variable, the client's port,
 * deployment and TLS) on construction and undo the swap on destruction, so their lifetimes must
 * enclose the client calls that rely on them. On the answering side, cloudServiceReply picks a
 * reply by HTTP method and path ending, and builds it from the decoded request, so identifiers and
 * question numbers match what was asked. Richer grading replies start from validAssessmentReply
 * and overwrite parts of it. preparedRequest supplies the other end: a request with images and
 * locations that agree with each other.
 */
#include "tests/support/CloudFixtures.h"

#include "Platform/Info/AppInfo.h"
#include "Zervikon/Online/OnlineDeployment.h"
#include "Zervikon/Online/OnlineMaintenanceState.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <algorithm>

namespace zv::test {

namespace {

// At most one flag is true; Stage::none leaves all three false but present, which differs from
// leaving the keys out.
QJsonObject stageInfo(CloudReleaseStage::Stage stage)
{
    using Stage = CloudReleaseStage::Stage;
    return QJsonObject{{"ZervikonCloudTrial", stage == Stage::trial},
                       {"ZervikonCloudSyntheticPilot", stage == Stage::syntheticPilot},
                       {"ZervikonCloudAssessmentEnabled", stage == Stage::reviewed}};
}

// The size must stay in step with the width 8 and height 6 that preparedRequest records for each
// image.
QByteArray smallPng(int shade)
{
    QImage image(8, 6, QImage::Format_Grayscale8);
    // On an 8-bit greyscale image the fill value is the pixel value itself, so shade is expected
    // in 0 to 255.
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
    // The three stage flags are removed before the given ones go in. A flag that info leaves out
    // is therefore absent, instead of keeping the build's value. Other keys in info replace or
    // extend the build's values.
    QJsonObject values = AppInfo::main().values();
    for (const char* key : {"ZervikonCloudTrial", "ZervikonCloudSyntheticPilot", "ZervikonCloudAssessmentEnabled"})
        values.remove(QLatin1String(key));
    for (auto it = info.begin(); it != info.end(); ++it)
        values.insert(it.key(), it.value());
    AppInfo::setMainForTesting(AppInfo(values));
}
// Clears the override rather than putting back an earlier one: with two nested instances, the end
// of the inner one also ends the outer one's flags.
CloudReleaseStage::~CloudReleaseStage() { AppInfo::setMainForTesting(std::nullopt); }

TestTokenVariable::TestTokenVariable(std::optional<QByteArray> value)
{
    // An unset variable and an empty one both read as empty through qgetenv, so the check keeps
    // them apart: earlier_ stays without a value only if the variable was unset.
    if (qEnvironmentVariableIsSet("ZERVIKON_TEST_TOKEN"))
        earlier_ = qgetenv("ZERVIKON_TEST_TOKEN");
    // An empty QByteArray sets the variable to an empty value; only std::nullopt removes it.
    if (value)
        qputenv("ZERVIKON_TEST_TOKEN", *value);
    else
        qunsetenv("ZERVIKON_TEST_TOKEN");
}

TestTokenVariable::~TestTokenVariable()
{
    // Nested instances must end in reverse order of construction, as scopes do, or an inner value
    // is written back last.
    if (earlier_)
        qputenv("ZERVIKON_TEST_TOKEN", *earlier_);
    else
        qunsetenv("ZERVIKON_TEST_TOKEN");
}

LoopbackCloudServer::LoopbackCloudServer() : server(LoopbackHttpsServer::Options{true, 8765})
{
    // Reads the port from the running server instead of repeating 8765, because the server may
    // have had to take another free port. The member is constructed before this body runs, so the
    // port is known here.
    CloudAssessmentClient::setLocalTestPortForTesting(server.port());
}

// The body runs before the server member is destroyed, so the client's port setting is withdrawn
// while the server still exists.
LoopbackCloudServer::~LoopbackCloudServer() { CloudAssessmentClient::setLocalTestPortForTesting(0); }

// Static, and so tied to no instance: the port comes from the setting made by the constructor, and
// a LoopbackCloudServer must be alive when the client sends.
CloudAssessmentClient LoopbackCloudServer::client()
{
    CloudAssessmentClient c;
    c.bearer = QString::fromLatin1(testToken);
    c.isLocalTest = true;
    return c;
}

// The server member is already constructed here, which the address and the TLS configuration both
// depend on. The deployment starts as a copy of the built one, so only its product server differs.
LoopbackProductServer::LoopbackProductServer()
{
    OnlineDeployment deployment = OnlineDeployment::built();
    deployment.productServer = QUrl(QStringLiteral("https://127.0.0.1:%1").arg(server.port()));
    OnlineDeployment::setCurrentForTesting(deployment);
    CloudAssessmentClient::setProductionTlsForTesting(server.clientConfiguration());
    // The maintenance state is shared by the whole process; without the reset, a state left by an
    // earlier test could reach this one.
    OnlineMaintenanceState::shared().resetForTesting();
}

// Undoes the three settings before the server member goes, and clears the maintenance state once
// more so that nothing a reply caused here lasts into the next test.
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

// The body is written as compact JSON, and the status applies to the same body, so an error reply
// can carry a JSON object too.
LoopbackHttpsServer::Reply cloudJsonReply(const QJsonObject& object, int status)
{
    LoopbackHttpsServer::Reply reply = LoopbackHttpsServer::Reply::withStatus(
        status, QJsonDocument(object).toJson(QJsonDocument::Compact));
    reply.withHeader("Content-Type", "application/json");
    return reply;
}

// Gives the plainest reply for each kind: one region, one grading with a single strike, or a bare
// confirmation. The request's ID and kind are echoed so that the reply belongs to the request. The
// score is fixed at 2 and does not follow the question's maximum; the question of preparedRequest
// has 4 points, so it fits there.
QJsonObject validAssessmentReply(const CloudAssessmentPayload::Request& request, const QString& provider)
{
    using Kind = CloudAssessmentPayload::Kind;
    QJsonObject reply{{"schemaVersion", 1},
                      {"requestID", request.requestID.toString(QUuid::WithoutBraces)},
                      {"kind", CloudAssessmentPayload::rawValue(request.kind)},
                      {"usage", QJsonObject{{"inputTokens", 1200}, {"outputTokens", 80}}},
                      {"provider", provider},
                      {"quota", quotaObject(500000, 420000)}};
    // A request without pages still gets a well-formed ID, but a fresh random one that matches no
    // page of the request. A request without questions gets the number "1" in the same way.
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
        // A confirmation carries no assessment of its own; assessmentReply adds one when the
        // second corrector disagrees.
        reply.insert("review", QJsonObject{{"status", "confirmed"}});
        break;
    }
    return reply;
}

// The document has two separate sections, one for single assessments and one for linking batches,
// each with its own schema version and data modes. The kinds must be spelled as they are in
// requests.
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

namespace {

// A grading of the request's first question on its first crop: `strikes` strikes (within the
// maximum), the score they give, a follow-through at the first.
QJsonObject assessmentOf(const CloudAssessmentPayload::Request& request, qint64 strikes)
{
    // Both first() calls need a non-empty list; assessmentReply returns early for a request
    // without pages or questions before it gets here.
    const QString page = request.pages.first().id.toString(QUuid::WithoutBraces);
    const CloudAssessmentPayload::ExpectedQuestion& question = request.questions.first();
    // Keeps the score within 0 and the maximum. Two strikes asked for on a 1-point question become
    // one, which scores 0 when deducting and 1 when adding.
    strikes = std::clamp<qint64>(strikes, 0, question.maxPoints);
    QJsonArray list;
    // Strikes stand side by side at one height: the first at x 0.35, the second at 0.60. The first
    // has its own texts, and later ones share the other pair.
    for (qint64 i = 0; i < strikes; ++i)
        list.append(QJsonObject{{"pageID", page},
                                {"x", 0.35 + 0.25 * double(i)},
                                {"y", 0.45},
                                {"evidence", i == 0 ? "Het minteken valt weg in de tweede regel."
                                                    : "De eenheid ontbreekt bij het antwoord."},
                                {"comment", i == 0 ? "Let op het teken." : "Eenheid?"}});
    // In an additive grading each strike earns a point, otherwise each costs one. With 5 points
    // and 2 strikes the score is 2 when additive and 3 when not; a request that leaves the choice
    // open counts as not additive.
    QJsonObject assessment{{"questionNumber", question.number},
                           {"status", "proposed"},
                           {"score", request.additive.value_or(false) ? strikes : question.maxPoints - strikes},
                           {"strikes", list}};
    // A follow-through only makes sense after an error, so a grading without strikes has none. It
    // sits at the same point as the first strike.
    if (strikes > 0)
        assessment["followThrough"] = QJsonObject{{"pageID", page},
                                                  {"x", 0.35},
                                                  {"y", 0.45},
                                                  {"evidence", "Daarna correct doorgerekend."},
                                                  {"steps", QJsonArray{"x = −6 + 4", "x = −2"}}};
    return assessment;
}

// Starts from the plain valid reply and replaces the part that belongs to the kind, so the ID,
// usage and quota are written in one place.
QJsonObject assessmentReply(const CloudAssessmentPayload::Request& request, const QString& provider)
{
    using Kind = CloudAssessmentPayload::Kind;
    QJsonObject reply = validAssessmentReply(request, provider);
    // Without a page or a question there is nothing to place marks on, so the plain reply goes out
    // unchanged.
    if (request.pages.isEmpty() || request.questions.isEmpty())
        return reply;
    const QString page = request.pages.first().id.toString(QUuid::WithoutBraces);
    switch (request.kind) {
    case Kind::gradeQuestion: reply["assessment"] = assessmentOf(request, 2); break;
    case Kind::reviewQuestion: {
        // The new score is one point above the earlier one, capped at the maximum; a missing
        // earlier correction or score counts as 0. The strikes are then worked back from that
        // score. With 2 of 4 points before, the revised score is 3: one strike when deducting,
        // three when adding. An earlier score at the maximum stays there.
        const qint64 maximum = request.questions.first().maxPoints;
        const qint64 prior = request.priorCorrection ? request.priorCorrection->score.value_or(0) : 0;
        const qint64 revised = std::min(maximum, prior + 1);
        const qint64 strikes = request.additive.value_or(false) ? revised : maximum - revised;
        // Replaces the "confirmed" review of the plain reply, which would contradict a differing
        // grading.
        reply["review"] = QJsonObject{{"status", "needsReview"},
                                      {"comment", "De tweede stap is goed uitgewerkt: één punt meer."}};
        reply["assessment"] = assessmentOf(request, strikes);
        break;
    }
    case Kind::linkQuestions: {
        QJsonArray regions;
        // At most three regions, at y 0.10, 0.38 and 0.66. Each is 0.24 high, so there is a gap of
        // 0.04 between them and the last one ends at 0.90, inside the crop.
        for (qsizetype i = 0; i < std::min<qsizetype>(3, request.questions.size()); ++i)
            regions.append(QJsonObject{
                {"questionNumber", request.questions[i].number},
                {"pageID", page},
                {"bounds", QJsonObject{{"x", 0.06}, {"y", 0.1 + 0.28 * double(i)}, {"width", 0.88}, {"height", 0.24}}},
                {"confidence", 0.86}});
        reply["regions"] = regions;
        break;
    }
    }
    return reply;
}

QJsonObject linkingBatchReply(const QJsonObject& body)
{
    // The first question by label (the body lists them in no fixed order).
    QString first, firstLabel;
    // Labels compare as text, not as numbers: "10" comes before "2". An empty exerciseRef leaves
    // first empty, so the next question is taken whatever its label.
    for (const QJsonValue& question : body["questions"].toArray())
        if (first.isEmpty() || question["label"].toString() < firstLabel) {
            first = question["exerciseRef"].toString();
            firstLabel = question["label"].toString();
        }
    QJsonArray outcomes;
    QSet<QString> framed;
    for (const QJsonValue& value : body["images"].toArray()) {
        const QJsonObject image = value.toObject();
        const QString role = image["documentRole"].toString();
        QJsonArray frames;
        // framed remembers the roles that already have a frame. For two student images followed by
        // an exam image, the first and third get one and the second gets an empty list. Without a
        // question no image gets a frame, as a frame must name one.
        if (!first.isEmpty() && (role == "student_work" || role == "exam_questions") && !framed.contains(role)) {
            framed.insert(role);
            frames.append(QJsonObject{{"rect", QJsonObject{{"x", 0.05}, {"y", 0.1}, {"width", 0.9}, {"height", 0.3}}},
                                      {"exerciseRef", first},
                                      {"needsReview", false}});
        }
        // Each image gets an outcome, framed or not, in the order of the body, with its own
        // references handed back so the two can be paired.
        outcomes.append(QJsonObject{{"sourceRef", image["sourceRef"]},
                                    {"documentRole", role},
                                    {"logicalPageRef", image["logicalPageRef"]},
                                    {"status", "completed"},
                                    {"frames", frames}});
    }
    // The jobRef appears twice, as the envelope's requestID and inside the proposal. The provider
    // is fixed here, whereas single assessments use the one passed to cloudServiceReply.
    return QJsonObject{{"schemaVersion", 1},
                       {"requestID", body["jobRef"]},
                       {"kind", "linkQuestions"},
                       {"provider", "synthetic"},
                       {"quota", quotaObject(500000, 400000)},
                       {"usage", QJsonObject{{"inputTokens", 2400}, {"outputTokens", 160}}},
                       {"proposal", QJsonObject{{"schemaVersion", 1}, {"jobRef", body["jobRef"]}, {"outcomes", outcomes}}}};
}

} // namespace

LoopbackHttpsServer::Reply cloudServiceReply(const LoopbackHttpsServer::Request& request, const QString& provider)
{
    // Only the end of the path is compared, so a base path such as "/v1" makes no difference. The
    // method must match too: a GET of "/assessment" gets the 404.
    const QString path = request.path();
    if (request.method == "GET" && path.endsWith(QStringLiteral("/capabilities")))
        return cloudJsonReply(contractCapabilities());
    if (request.method == "POST" && path.endsWith(QStringLiteral("/assessment")))
        return cloudJsonReply(assessmentReply(CloudAssessmentPayload::Request::decode(request.body), provider));
    // A body that is not a JSON object reads as an empty one, which yields a reply with no
    // outcomes rather than an error.
    if (request.method == "POST" && path.endsWith(QStringLiteral("/linking-batch")))
        return cloudJsonReply(linkingBatchReply(QJsonDocument::fromJson(request.body).object()));
    return LoopbackHttpsServer::Reply::withStatus(404);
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
    // One group and one scan serve all the images, so they read as pages of the same piece of
    // work. With no images asked for, the request simply has no pages.
    const QUuid group = QUuid::createUuid();
    const QUuid scan = QUuid::createUuid();
    for (int i = 0; i < images; ++i) {
        Image image;
        image.id = QUuid::createUuid();
        // The shades run 0, 40, 80 and so on, wrapping at 255: the eighth image has 280 % 255 =
        // 25. They repeat only from the 52nd image on, so smaller requests have images that all
        // differ.
        image.data = smallPng(40 * i % 255);
        image.width = 8;
        image.height = 6;
        image.groupID = group;
        p.payload.pages.append(image);
        LocalImageLocation location;
        // Image i lies on page i of the scan, and its crop is a quarter-height strip that moves
        // down with i: tops at 0, 0.25, 0.5 and 0.75, then 0 again for the fifth.
        location.source = Source::student(PageRef{scan, i});
        location.crop = QRectF(0, 0.25 * (i % 4), 1, 0.25);
        location.requestedCrop = location.crop;
        // Keyed by the image's own ID: every page in the payload needs its location here, so the
        // two are filled in the same pass.
        p.locations.insert(image.id, location);
    }
    // Only a second-corrector request carries an earlier correction, which assessmentReply reads
    // to work out its revised score.
    if (kind == Kind::reviewQuestion)
        p.payload.priorCorrection = PriorCorrection{3, false};
    p.isSyntheticFixture = isSyntheticFixture;
    return p;
}

} // namespace zv::test
