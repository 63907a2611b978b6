// The run sheet's service over the real client against the loopback test server: a send with the
// check right before the post, the reply's regions written through the link writer, the draft of a
// grading reply, what counts as unchanged before the post, and a service that goes away while
// its exchange runs.
#include "Zervikon/CloudRun/CloudRunClientService.h"

#include "Zervikon/Cloud/CloudAssessmentError.h"
#include "Zervikon/Model/Project.h"
#include "tests/support/CloudFixtures.h"
#include "tests/support/CloudRunFakes.h"
#include "tests/support/ProjectBuilder.h"

#include <QJsonArray>
#include <QTest>
#include <gtest/gtest.h>

namespace zv {
namespace {

using Kind = CloudAssessmentPayload::Kind;
using Source = CloudAssessmentPayload::Source;

// Ada holds both pages of the scan; question 1 is linked on her first page.
struct ServiceFixture {
    // Builds the project first and copies it into the snapshot afterwards, so the snapshot holds
    // the trial flag and the link. The tests compare changed copies against it.
    ServiceFixture()
    {
        scan = b.scan(2);
        b.question(QStringLiteral("1"), 3);
        b.student(QStringLiteral("Ada"), b.pages(scan, {0, 1}));
        b.project.cloudTrialFixture = true;
        // The link covers page 0 only, from y 0.1 to 0.6; page 1 is Ada's too but has no part in
        // it.
        b.project.students[0].questionBoundaryOverrides = QMap<QString, QuestionBoundaryOverride>{
            {QStringLiteral("1"), QuestionBoundaryOverride{.parts = QList<ScanFragment>{{page(0), region}}}}};
        snapshot = b.project;
        // The reply is made from the request that came in, so it follows whatever a test sends.
        // Tests that need their own regions or a delay replace this handler.
        cloud.server.setHandler([](const test::LoopbackHttpsServer::Request& r) {
            return test::cloudJsonReply(test::validAssessmentReply(CloudAssessmentPayload::Request::decode(r.body),
                                                                   QStringLiteral("synthetic")));
        });
    }
    PageRef page(int i) const { return b.page(scan, i); }
    // The request of `kind` over Ada's question 1 (grading) or both her pages (linking).
    CloudRun::Prepared request(Kind kind) const
    {
        CloudAssessmentPayload::Prepared p = test::preparedRequest(kind, 0);
        p.payload.questions = {{QStringLiteral("1"), 3}};
        p.questionLabels = {{QStringLiteral("1"), QStringLiteral("1")}};
        // Linking sends whole pages, so bounds in its reply are page fractions already. Grading
        // sends just the linked region, so a point in its reply has to be mapped back through the
        // crop.
        const QList<std::pair<PageRef, QRectF>> crops =
            kind == Kind::linkQuestions ? QList<std::pair<PageRef, QRectF>>{{page(0), QRectF(0, 0, 1, 1)},
                                                                            {page(1), QRectF(0, 0, 1, 1)}}
                                        : QList<std::pair<PageRef, QRectF>>{{page(0), region}};
        for (const auto& [at, crop] : crops) {
            CloudAssessmentPayload::Image image;
            // The fresh id joins image, location and reply: a reply names the image by it, and the
            // location stored under the same id leads back to the page and crop.
            image.id = QUuid::createUuid();
            image.data = test::pngImage(40, 30);
            p.payload.pages.append(image);
            p.locations.insert(image.id, {Source::student(at), crop, crop});
        }
        return CloudRun::sheetRequest(p);
    }
    // Taken from the snapshot, so a target goes stale only through changes made to a later copy of
    // the project.
    CloudAssessmentRun::Target gradingTarget() const
    {
        return test::gradingTarget(snapshot.students[0].id, QStringLiteral("Ada"), snapshot.questions[0], false);
    }

    // Members are built in this order and destroyed in reverse: the trial stage and the loopback
    // server exist before the service gets its client, and the fixture lets go of the service
    // before the server is destroyed.
    test::CloudReleaseStage stage{test::CloudReleaseStage::Stage::trial};
    test::LoopbackCloudServer cloud;
    std::shared_ptr<CloudRun::Service> service =
        CloudRun::clientService(std::make_shared<CloudAssessmentClient>(test::LoopbackCloudServer::client()));
    test::ProjectBuilder b;
    int scan = 0;
    QRectF region{0, 0.1, 1, 0.5};
    Project snapshot;
};

// Turns the callback into a return value. The result is empty if no answer came within 20 seconds,
// so callers check the outer optional before they look at the outcome's own value.
std::optional<CloudRun::Outcome<CloudRun::Reply>> sent(CloudRun::Service& service, const CloudRun::Prepared& prepared,
                                                       std::function<void()> revalidate = [] {})
{
    std::optional<CloudRun::Outcome<CloudRun::Reply>> outcome;
    service.submit(prepared, true, std::move(revalidate), [&](CloudRun::Outcome<CloudRun::Reply> o) { outcome = o; });
    // qWaitFor keeps processing events, so the exchange and its callback can run while the test
    // waits; a plain sleep would hold up this thread's event loop.
    EXPECT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 20000));
    return outcome;
}

TEST(CloudRunClientService, ALinkingReplyIsWrittenThroughTheLinkWriter)
{
    ServiceFixture f;
    const CloudRun::Prepared prepared = f.request(Kind::linkQuestions);
    // The region in the reply names this id, so the test can tell that it lands on the second page
    // and not simply on the first one sent.
    const QUuid second = prepared.previewPages[1].id;
    f.cloud.server.setHandler([&](const test::LoopbackHttpsServer::Request& r) {
        QJsonObject reply =
            test::validAssessmentReply(CloudAssessmentPayload::Request::decode(r.body), QStringLiteral("synthetic"));
        reply["regions"] = QJsonArray{QJsonObject{{"questionNumber", "1"},
                                                  {"pageID", second.toString(QUuid::WithoutBraces)},
                                                  {"bounds", QJsonObject{{"x", 0.1}, {"y", 0.2}, {"width", 0.6}, {"height", 0.3}}},
                                                  {"confidence", 0.8}}};
        return test::cloudJsonReply(reply);
    });
    EXPECT_TRUE(f.service->isLocalTest());
    const auto outcome = sent(*f.service, prepared);
    ASSERT_TRUE(outcome && outcome->value) << (outcome ? outcome->error.toStdString() : "");
    const CloudRun::Reply& reply = *outcome->value;
    EXPECT_EQ(reply.usage.inputTokens, 1200);
    ASSERT_TRUE(reply.regions);
    ASSERT_EQ(reply.regions->size(), 1);
    EXPECT_EQ(reply.regions->first().source, Source::student(f.page(1)));

    // Question 1 is linked on Ada's pages: the region is no proposal. Unlinked, it is one.
    Project current = f.snapshot;
    // The return value counts the proposals, which are written into the last argument.
    EXPECT_EQ(f.service->proposeLinks(reply, prepared, f.snapshot, current), 0);
    current.students[0].questionBoundaryOverrides.reset();
    // Copied after the reset, so the earlier and the current project agree and the missing link is
    // the only difference from the call above.
    const Project unlinked = current;
    EXPECT_EQ(f.service->proposeLinks(reply, prepared, unlinked, current), 1);
    // The crop was the whole page, so the bounds arrive unscaled, filed under the question number.
    EXPECT_EQ(current.ocr.value(f.page(1)).cloudQuestionBounds->value("1"), QList<QRectF>{QRectF(0.1, 0.2, 0.6, 0.3)});

    // A request the service did not prepare is refused.
    CloudRun::Prepared foreign = prepared;
    foreign.request.reset();
    EXPECT_THROW(f.service->proposeLinks(reply, foreign, f.snapshot, current), CloudAssessmentError);
}

TEST(CloudRunClientService, TheCheckBeforeThePostStopsIt)
{
    ServiceFixture f;
    const CloudRun::Prepared prepared = f.request(Kind::gradeQuestion);
    // What the check throws comes back as the outcome's error and doesn't escape from submit. The
    // empty request list below shows that the check runs ahead of the post.
    const auto outcome = sent(*f.service, prepared, [] {
        throw CloudRun::Failure(CloudAssessmentError::projectChanged().description());
    });
    ASSERT_TRUE(outcome);
    EXPECT_FALSE(outcome->value);
    EXPECT_EQ(outcome->error, QStringLiteral("Het project is intussen gewijzigd. Bereid het voorstel opnieuw voor."));
    EXPECT_TRUE(f.cloud.server.requests().isEmpty()) << "nothing sent";

    // Unchanged, the answer graded meanwhile, a page with a second owner, another region.
    const CloudAssessmentRun::Target target = f.gradingTarget();
    EXPECT_TRUE(f.service->stillCurrent(prepared, target, f.snapshot, f.snapshot));
    // Each change alone has to make the request stale. The last two raise the question's points
    // from 3 to 5 and add a solution document.
    const std::function<void(Project&)> changes[] = {
        [](Project& p) { p.students[0].scores.insert("1", 2); },
        [&](Project& p) { p.students.append(test::student(QStringLiteral("Bo"), {f.page(0)})); },
        [](Project& p) { p.students[0].questionBoundaryOverrides->first().parts->first().bounds = QRectF(0, 0.1, 1, 0.6); },
        [](Project& p) { p.questions[0].maxPoints = 5; },
        [](Project& p) { p.solution = QByteArray("%PDF"); },
    };
    for (const auto& change : changes) {
        // A fresh copy for each change, so that an earlier one can't cause the refusal.
        Project current = f.snapshot;
        change(current);
        EXPECT_FALSE(f.service->stillCurrent(prepared, target, f.snapshot, current));
    }
}

TEST(CloudRunClientService, AGradingReplyBecomesTheDraftAndItsMarks)
{
    ServiceFixture f;
    const CloudRun::Prepared prepared = f.request(Kind::gradeQuestion);
    const auto outcome = sent(*f.service, prepared);
    ASSERT_TRUE(outcome && outcome->value) << (outcome ? outcome->error.toStdString() : "");
    // The test server grades 2 of 3 with one strike at (0.4, 0.5) of the crop.
    const CloudGradingDraft draft = f.service->gradingDraft(*outcome->value, prepared, f.snapshot.students[0].id,
                                                            f.snapshot.questions[0]);
    ASSERT_EQ(draft.strikes.size(), 1);
    // The crop starts at y 0.1 and is 0.5 high, so 0.5 of the crop is 0.1 + 0.25 = 0.35 of the
    // page; it spans the full width, so x stays 0.4.
    EXPECT_EQ(draft.strikes[0].point, QPointF(0.4, 0.1 + 0.5 * 0.5));
    EXPECT_EQ(draft.strikes[0].page, f.page(0));
    // Out of 3 points, a score of 2 leaves one point lost for the one strike; out of 4 it leaves
    // two.
    Question four = f.snapshot.questions[0];
    four.maxPoints = 4;
    EXPECT_THROW(f.service->gradingDraft(*outcome->value, prepared, f.snapshot.students[0].id, four),
                 CloudAssessmentError)
        << "a score of 2 with one strike does not fit 4 points";
    // The request shows one page, so there is one size. The marks are then made from the approval,
    // not from the draft itself.
    const auto sizes = f.service->pageSizes(prepared, f.snapshot);
    EXPECT_EQ(sizes.size(), 1);
    const auto approval = draft.approvalAsProposed();
    ASSERT_TRUE(approval);
    EXPECT_EQ(f.service->paperMarks(*approval, prepared, sizes).size(), 1);

    CloudRun::Quota quota;
    bool answered = false;
    f.service->quota([&](CloudRun::Outcome<CloudRun::Quota> q) {
        answered = true;
        // An answer without a value falls back to a default quota but still sets the flag, so the
        // wait ends at the answer and not at its time limit.
        quota = q.value.value_or(CloudRun::Quota{});
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return answered; }, 5000));
    EXPECT_EQ(quota.remaining, 500000) << "the test client's fixed quota";
}

TEST(CloudRunClientService, AServiceThatGoesAwayAnswersNothing)
{
    ServiceFixture f;
    f.cloud.server.setHandler([](const test::LoopbackHttpsServer::Request& r) {
        auto reply = test::cloudJsonReply(
            test::validAssessmentReply(CloudAssessmentPayload::Request::decode(r.body), QStringLiteral("synthetic")));
        // Longer than the 200 ms before the reset, so the reply is still pending when the service
        // goes; the 1500 ms wait after it lasts well past the reply's due time.
        reply.delay = std::chrono::milliseconds(800);
        return reply;
    });
    bool answered = false;
    f.service->submit(f.request(Kind::gradeQuestion), true, [] {}, [&](CloudRun::Outcome<CloudRun::Reply>) { answered = true; });
    QTest::qWait(200);
    // Releases the fixture's own reference while the exchange is open. A callback delivered after
    // this would set the flag and fail the test.
    f.service.reset();
    QTest::qWait(1500);
    EXPECT_FALSE(answered);
}

} // namespace
} // namespace zv
