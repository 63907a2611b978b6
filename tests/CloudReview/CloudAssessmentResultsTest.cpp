// The writers of cloud replies into a project, fed through the loopback test server where the
// reply's journey matters: link proposals after the ownership and label checks, grading drafts
// within their limits and their application, second-corrector reviews and their resolution, and
// nothing written when the project changed between send and reply.
#include "Zervikon/CloudReview/CloudAssessmentResults.h"

#include "Zervikon/Cloud/CloudAssessmentError.h"
#include "Zervikon/Model/Project.h"
#include "Zervikon/PDF/CorrectionLayout.h"
#include "tests/support/CloudFixtures.h"
#include "tests/support/ProjectBuilder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace zv {
namespace {

using AssessmentCase = CloudAssessmentError::Case;
using Kind = CloudAssessmentPayload::Kind;
using Role = CloudAssessmentPayload::Role;
using Source = CloudAssessmentPayload::Source;
using Region = CloudAssessmentResponse::Region;
using Assessment = CloudAssessmentResponse::Assessment;
using Review = CloudAssessmentResponse::Review;
using CloudAssessmentPayload::LocalImageLocation;

// Returns nullopt when the call succeeds, so that one comparison can state either success or the
// exact refusal in the tables below. Exceptions of other types pass through.
std::optional<AssessmentCase> resultErrorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const CloudAssessmentError& e) {
        return e.errorCase();
    }
    return std::nullopt;
}

// Anna holds pages 0 and 1, Bram page 2; question 1 (5 points) is linked on Anna's pages, question
// 2 (3 points) is not. The request shows Anna's question 1 (two crops) and an exercise page.
struct ResultsFixture {
    // Builds the project in order of need: the scan first, because the students take its pages,
    // then questions and students, then the link for Anna's question 1. The snapshot comes last,
    // since whatever changes after it looks like an edit made between send and reply.
    ResultsFixture()
    {
        scan = b.scan(3);
        b.question(QStringLiteral("1"), 5);
        b.question(QStringLiteral("2"), 3);
        b.student(QStringLiteral("Anna"), b.pages(scan, {0, 1}));
        b.student(QStringLiteral("Bram"), b.pages(scan, {2}));
        b.project.exercise = QByteArray("%PDF exercise");
        anna().questionBoundaryOverrides = QMap<QString, QuestionBoundaryOverride>{
            {QStringLiteral("1"), QuestionBoundaryOverride{.parts = linkedParts()}}};
        snapshot = b.project;
    }

    // Points into the builder's live project, not into the snapshot. A test that edits Anna
    // through it has to copy b.project to snapshot again if the edit is to count as known when the
    // request was sent.
    Student& anna() { return b.project.students[0]; }
    const QUuid annaID() const { return b.project.students[0].id; }
    const QUuid bramID() const { return b.project.students[1].id; }
    PageRef page(int i) const { return b.page(scan, i); }
    // Read from the snapshot, so callers pass the question as it was at sending, even if a test
    // changes the live project.
    const Question& question(int i) const { return snapshot.questions[i]; }
    QList<ScanFragment> linkedParts() const
    {
        // Page 0 from y = 0.1 to 0.5 and page 1 from 0 to 0.3. The mapped coordinates checked
        // later rest on these crops: y = 0.5 in the first image is 0.1 + 0.5 * 0.4 = 0.3 on the
        // page.
        return {{page(0), QRectF(0, 0.1, 1, 0.4)}, {page(1), QRectF(0, 0, 1, 0.3)}};
    }

    // One image per (source, crop), in order.
    CloudAssessmentPayload::Prepared prepared(Kind kind, const QList<std::pair<Source, QRectF>>& images,
                                              bool additive = false) const
    {
        // The tests find images by position, which works because the images appended below are the
        // request's first: imageAt(p, 0) belongs to the first pair. Each image gets a fresh id,
        // and that id ties it to its entry in locations and, where a test adds one, in textBoxes.
        CloudAssessmentPayload::Prepared p = test::preparedRequest(kind, 0);
        p.payload.questions = {{QStringLiteral("1"), 5}, {QStringLiteral("2"), 3}};
        // The labels sent are the question numbers themselves, so a number in a reply can be used
        // as it stands. A number outside this map, such as "9", is one the request did not ask
        // for.
        p.questionLabels = {{QStringLiteral("1"), QStringLiteral("1")}, {QStringLiteral("2"), QStringLiteral("2")}};
        // Set for additive requests; otherwise the field keeps what preparedRequest gave it, and
        // the tests expect such a request to be treated as deductive.
        if (additive)
            p.payload.additive = true;
        for (const auto& [source, crop] : images) {
            CloudAssessmentPayload::Image image;
            image.id = QUuid::createUuid();
            // The role follows from the source: student pages are work, the exam page is a
            // reference, and what remains counts as a solution. Replies may not place strikes or
            // regions on the exercise page, which several cases below check.
            image.role = source.kind == Source::Kind::student ? Role::work
                         : source.kind == Source::Kind::exam  ? Role::exam
                                                              : Role::solution;
            image.data = QByteArray("png");
            p.payload.pages.append(image);
            p.locations.insert(image.id, LocalImageLocation{source, crop, crop});
        }
        return p;
    }
    // The answer of Anna's question 1 as sent for grading or review, with an exercise page.
    CloudAssessmentPayload::Prepared answerRequest(Kind kind = Kind::gradeQuestion, bool additive = false) const
    {
        const QList<ScanFragment> parts = linkedParts();
        // The tests rely on this order: images 0 and 1 are the two parts of the answer, image 2 is
        // the exercise page.
        return prepared(kind,
                        {{Source::student(parts[0].page), parts[0].bounds},
                         {Source::student(parts[1].page), parts[1].bounds},
                         {Source::exam(0), QRectF(0, 0, 1, 1)}},
                        additive);
    }
    // Every scan page, whole, for linking, and the exercise page.
    CloudAssessmentPayload::Prepared linkingRequest() const
    {
        // For the three scan pages the image index equals the page number; index 3 is the exercise
        // page. Because the crops are whole pages, a region has the same rectangle on the image
        // and on the page.
        return prepared(Kind::linkQuestions, {{Source::student(page(0)), QRectF(0, 0, 1, 1)},
                                              {Source::student(page(1)), QRectF(0, 0, 1, 1)},
                                              {Source::student(page(2)), QRectF(0, 0, 1, 1)},
                                              {Source::exam(0), QRectF(0, 0, 1, 1)}});
    }

    test::ProjectBuilder b;
    int scan = 0;
    Project snapshot;
};

// i must lie within the request's pages; there is no fallback image.
QUuid imageAt(const CloudAssessmentPayload::Prepared& p, int i) { return p.payload.pages[i].id; }

// Builds a region without passing through JSON or the client, so a test can hand the writer values
// such as NaN or a confidence of 1.01.
Region region(const QString& number, const QUuid& image, QRectF r, double confidence = 0.9)
{
    return Region{number, image, {r.x(), r.y(), r.width(), r.height()}, confidence};
}

// Sends the request to the loopback test server, which answers with `body` (a valid reply of the
// request's kind, changed by `edit`), and returns the validated reply.
CloudAssessmentResponse throughTestServer(const CloudAssessmentPayload::Prepared& prepared,
                                          const std::function<void(QJsonObject&)>& edit)
{
    // Declared first and so destroyed last: it stays alive through the server's start, the request
    // and the reply.
    const test::CloudReleaseStage stage(test::CloudReleaseStage::Stage::trial);
    test::LoopbackCloudServer cloud;
    // The handler decodes the request it receives and builds a valid reply from it, so the ids and
    // questions match what was really sent. edit then changes the part the test is about. It is
    // captured by reference, which holds because the server is gone before this function returns.
    cloud.server.setHandler([&](const test::LoopbackHttpsServer::Request& r) {
        QJsonObject reply = test::validAssessmentReply(CloudAssessmentPayload::Request::decode(r.body),
                                                       QStringLiteral("synthetic"));
        edit(reply);
        return test::cloudJsonReply(reply);
    });
    const CloudAssessmentClient client = test::LoopbackCloudServer::client();
    // The writer gets a reply that the client has accepted, unlike the regions and assessments
    // that other tests build by hand. Those reach the writer's own checks with contents a client
    // might have stopped earlier.
    return test::runOffUiThread([&] { return client.submit(prepared, true, [] {}); });
}

// The JSON twin of region(), for replies that travel through the test server. Image ids are
// written without braces.
QJsonObject regionJson(const QString& number, const QUuid& image, QRectF r, double confidence = 0.9)
{
    return QJsonObject{{"questionNumber", number},
                       {"pageID", image.toString(QUuid::WithoutBraces)},
                       {"bounds", QJsonObject{{"x", r.x()}, {"y", r.y()}, {"width", r.width()}, {"height", r.height()}}},
                       {"confidence", confidence}};
}

// ---- link proposals ------------------------------------------------------------------------------

TEST(CloudLinkProposals, ALinkingReplyBecomesCloudBoundsAfterTheOwnershipAndLabelChecks)
{
    ResultsFixture f;
    const auto prepared = f.linkingRequest();
    const auto reply = throughTestServer(prepared, [&](QJsonObject& r) {
        // Five regions go in and three rectangles come out. The duplicate collapses, the region
        // for Anna's linked question 1 is skipped without an error, and Bram's question 1 stays,
        // because a link counts for the student who has it.
        r["regions"] = QJsonArray{
            regionJson("2", imageAt(prepared, 1), QRectF(0.1, 0.5, 0.8, 0.3), 1.0),
            regionJson("2", imageAt(prepared, 0), QRectF(0.1, 0.6, 0.8, 0.2)),
            regionJson("2", imageAt(prepared, 0), QRectF(0.1, 0.6, 0.8, 0.2)),  // the same again
            regionJson("1", imageAt(prepared, 0), QRectF(0.1, 0.1, 0.8, 0.3)),  // linked already
            regionJson("1", imageAt(prepared, 2), QRectF(0.05, 0.05, 0.9, 0.4)), // Bram's
        };
    });
    // Needed before the dereference below: ASSERT leaves the test at once, where EXPECT would go
    // on and read an empty optional.
    ASSERT_TRUE(reply.regions);
    Project current = f.snapshot;
    // The count is of links, not of rectangles. Anna's question 2, spread over pages 0 and 1, is
    // one; Bram's question 1 is the other.
    EXPECT_EQ(CloudAssessmentResults::proposeLinks(*reply.regions, prepared, f.snapshot, current), 2);
    // Reads current by reference, so it shows the state at the time of the call. A page without an
    // analysis gives a default one, which is why the result is asserted before it is dereferenced.
    const auto bounds = [&](int page) { return current.ocr.value(f.page(page)).cloudQuestionBounds; };
    ASSERT_TRUE(bounds(0));
    EXPECT_EQ(bounds(0)->value("2"), QList<QRectF>{QRectF(0.1, 0.6, 0.8, 0.2)}) << "two equal regions, one rectangle";
    EXPECT_FALSE(bounds(0)->contains("1")) << "Anna's question 1 is linked";
    EXPECT_EQ(bounds(1)->value("2"), QList<QRectF>{QRectF(0.1, 0.5, 0.8, 0.3)});
    EXPECT_EQ(bounds(2)->value("1"), QList<QRectF>{QRectF(0.05, 0.05, 0.9, 0.4)});
    // The three sent pages count as searched, whichever question was found on them.
    for (int p : {0, 1, 2})
        EXPECT_EQ(current.ocr.value(f.page(p)).questionSearchComplete, true);

    // A label the request did not ask for, and a page that now has two owners.
    const auto refused = [&](const QList<Region>& regions, const std::function<void(Project&)>& change = {}) {
        Project changed = f.snapshot;
        if (change)
            change(changed);
        // Taken after the simulated edit, so the comparison shows what the writer did and not what
        // the edit did.
        const Project before = changed;
        const auto error = resultErrorOf([&] { CloudAssessmentResults::proposeLinks(regions, prepared, f.snapshot, changed); });
        EXPECT_EQ(test::encoded(changed), test::encoded(before)) << "nothing written";
        return error;
    };
    EXPECT_EQ(refused({region("9", imageAt(prepared, 0), QRectF(0.1, 0.1, 0.5, 0.2))}), AssessmentCase::invalidResponse);
    // After the edit page 1 belongs to both Anna and Bram, so a region on it cannot be assigned to
    // one student.
    EXPECT_EQ(refused({region("2", imageAt(prepared, 1), QRectF(0.1, 0.1, 0.5, 0.2))},
                      [&](Project& p) { p.students[1].pages.append(f.page(1)); }),
              AssessmentCase::projectChanged);
    EXPECT_EQ(refused({}, [&](Project& p) { p.students[1].pages.append(f.page(0)); }), AssessmentCase::projectChanged)
        << "before any region is read";
}

// Each row varies one property of an otherwise good region. Confidence runs from 0 to 1 with both
// ends allowed. A side of 0.005 is refused while a width of 0.006 passes. An x of 0.6 with a width
// of 0.5 ends at 1.1, outside the image. NaN has a row of its own because comparing it with < or >
// gives false both ways, so a plain range test can let it through.
TEST(CloudLinkProposals, EveryRegionIsCheckedBeforeAnythingIsWritten)
{
    ResultsFixture f;
    const auto prepared = f.linkingRequest();
    const QUuid anna0 = imageAt(prepared, 0), exam = imageAt(prepared, 3);
    const QRectF r(0.1, 0.2, 0.5, 0.3);
    const struct {
        const char* name;
        Region region;
        std::optional<AssessmentCase> error;
    } cases[] = {
        {"confidence 1.0", region("2", anna0, r, 1.0), std::nullopt},
        {"confidence 0", region("2", anna0, r, 0.0), std::nullopt},
        {"confidence 1.01", region("2", anna0, r, 1.01), AssessmentCase::invalidResponse},
        {"a negative confidence", region("2", anna0, r, -0.1), AssessmentCase::invalidResponse},
        {"a confidence that is no number", region("2", anna0, r, std::nan("")), AssessmentCase::invalidResponse},
        {"an unknown label", region("7", anna0, r), AssessmentCase::invalidResponse},
        {"an unknown image", region("2", QUuid::createUuid(), r), AssessmentCase::invalidResponse},
        {"the exercise page", region("2", exam, r), AssessmentCase::invalidResponse},
        {"outside the image", region("2", anna0, QRectF(0.6, 0.2, 0.5, 0.3)), AssessmentCase::invalidResponse},
        {"an empty rectangle", region("2", anna0, QRectF(0.1, 0.2, 0, 0.3)), AssessmentCase::invalidResponse},
        {"0.006 wide", region("2", anna0, QRectF(0.1, 0.2, 0.006, 0.3)), std::nullopt},
        {"0.005 wide", region("2", anna0, QRectF(0.1, 0.2, 0.005, 0.3)), AssessmentCase::invalidResponse},
        {"0.005 high", region("2", anna0, QRectF(0.1, 0.2, 0.3, 0.005)), AssessmentCase::invalidResponse},
    };
    for (const auto& c : cases) {
        // Each row starts again from the snapshot, so a success in one row cannot fill ocr for the
        // next.
        Project current = f.snapshot;
        // A good region first: a refusal later in the reply still writes nothing.
        const QList<Region> regions{region("2", imageAt(prepared, 1), r), c.region};
        const auto error = resultErrorOf(
            [&] { CloudAssessmentResults::proposeLinks(regions, prepared, f.snapshot, current); });
        EXPECT_EQ(error, c.error) << c.name;
        // The snapshot has no page analysis at all. An entry after a refusal would mean that the
        // good first region had been written before the second one was checked.
        if (error) {
            EXPECT_TRUE(current.ocr.isEmpty()) << c.name;
        }
    }

    // The project's questions, exercise and linking sheets are those of the request.
    const QList<Region> one{region("2", anna0, r)};
    // Each edit alters something the request was built from, even where the region in the reply
    // does not touch it: Bram loses his page although the region lies on Anna's, and a solution
    // appears where there was none.
    const std::function<void(Project&)> changes[] = {
        [](Project& p) { p.questions[1].maxPoints = 4; },
        [](Project& p) { p.exercise = QByteArray("%PDF other"); },
        [](Project& p) { p.solution = QByteArray("%PDF solution"); },
        [](Project& p) { p.students[1].pages.clear(); },
        [](Project& p) { p.scans[0].setData(test::blankScan(QStringLiteral("other"), 4).data()); },
    };
    for (const auto& change : changes) {
        Project current = f.snapshot;
        change(current);
        const Project before = current;
        EXPECT_EQ(resultErrorOf([&] { CloudAssessmentResults::proposeLinks(one, prepared, f.snapshot, current); }),
                  AssessmentCase::projectChanged);
        EXPECT_EQ(test::encoded(current), test::encoded(before));
    }
}

TEST(CloudLinkProposals, SkipsWhatTheTeacherDecidedAndReplacesOldProposals)
{
    ResultsFixture f;
    const auto prepared = f.linkingRequest();
    const QRectF r(0.1, 0.2, 0.5, 0.3);
    // Earlier cloud bounds of question 2 on both of Anna's pages, and of question 1 on Bram's.
    Project current = f.snapshot;
    // Puts an older cloud rectangle for question 2 on both of Anna's pages, so that the reply
    // below can show replacement on one page and removal on the other.
    for (int p : {0, 1}) {
        PageAnalysis a;
        a.cloudQuestionBounds = QMap<QString, QList<QRectF>>{{QStringLiteral("2"), {QRectF(0, 0.9, 1, 0.05)}}};
        current.ocr.insert(f.page(p), a);
    }
    // Copied after the old bounds were added, so they belong to the known state and do not read as
    // a change since sending.
    const Project snapshot = current;
    // The reply has a region on page 0 alone, but page 1 was sent as well. Saying nothing about
    // page 1 means that question 2 was not found there, so its old rectangle goes too.
    EXPECT_EQ(CloudAssessmentResults::proposeLinks({region("2", imageAt(prepared, 0), r)}, prepared, snapshot, current),
              1);
    EXPECT_EQ(current.ocr.value(f.page(0)).cloudQuestionBounds->value("2"), QList<QRectF>{r});
    EXPECT_FALSE(current.ocr.value(f.page(1)).cloudQuestionBounds->contains("2"))
        << "removed on a sent page that gets no new rectangle";
    EXPECT_TRUE(current.ocr.value(f.page(1)).cloudQuestionBounds->isEmpty()) << "an empty dictionary stays";

    // A scored question, a suppressed page and a linked question get no proposal.
    const auto proposals = [&](const std::function<void(Project&)>& change) {
        // Snapshot and target both carry the change. The result of 0 is therefore a quiet skip of
        // something already decided; a projectChanged refusal would throw here and fail the test.
        Project p = f.snapshot;
        change(p);
        const Project snap = p;
        return CloudAssessmentResults::proposeLinks({region("2", imageAt(prepared, 0), r)}, prepared, snap, p);
    };
    EXPECT_EQ(proposals([](Project& p) { p.students[0].scores.insert("2", 1); }), 0);
    EXPECT_EQ(proposals([](Project& p) { p.students[0].notAttempted = QSet<QString>{"2"}; }), 0);
    EXPECT_EQ(proposals([&](Project& p) {
                  // Suppression goes by page and question: question 2 is suppressed on page 0, the
                  // page the region lies on.
                  p.suppressedStudentQuestionPages = QMap<PageRef, QSet<QString>>{{f.page(0), {QStringLiteral("2")}}};
              }),
              0);
    EXPECT_EQ(proposals([&](Project& p) {
                  // The link lies on page 1 while the region is on page 0. The region is still
                  // skipped, since a question linked on one page counts as linked as a whole.
                  p.students[0].questionBoundaryOverrides->insert(
                      "2", QuestionBoundaryOverride{.parts = QList<ScanFragment>{{f.page(1), QRectF(0, 0.5, 1, 0.4)}}});
              }),
              0);

    // Fragments of one link in reading order: page order first, then top, then left.
    Project ordered = f.snapshot;
    // Given in mixed order. On page 0 the rectangles sort to (0.1, 0.2), (0.1, 0.4) and (0.5,
    // 0.4): the smaller y comes first, and x decides between the two at y = 0.4.
    const QList<Region> regions{region("2", imageAt(prepared, 1), QRectF(0.1, 0.1, 0.3, 0.1)),
                                region("2", imageAt(prepared, 0), QRectF(0.5, 0.4, 0.3, 0.1)),
                                region("2", imageAt(prepared, 0), QRectF(0.1, 0.4, 0.3, 0.1)),
                                region("2", imageAt(prepared, 0), QRectF(0.1, 0.2, 0.3, 0.1))};
    EXPECT_EQ(CloudAssessmentResults::proposeLinks(regions, prepared, f.snapshot, ordered), 1)
        << "one question of one student on two pages";
    EXPECT_EQ(ordered.ocr.value(f.page(0)).cloudQuestionBounds->value("2"),
              (QList<QRectF>{QRectF(0.1, 0.2, 0.3, 0.1), QRectF(0.1, 0.4, 0.3, 0.1), QRectF(0.5, 0.4, 0.3, 0.1)}));
    EXPECT_EQ(ordered.ocr.value(f.page(1)).cloudQuestionBounds->value("2"), QList<QRectF>{QRectF(0.1, 0.1, 0.3, 0.1)});
}

TEST(CloudLinkProposals, RegionsAreMappedThroughTheCropAndGrownToTheirHeading)
{
    ResultsFixture f;
    // The image shows the lower half of page 0, so a y on the image becomes 0.5 + y * 0.5 on the
    // page, while x stays the same.
    auto prepared = f.prepared(Kind::linkQuestions, {{Source::student(f.page(0)), QRectF(0, 0.5, 1, 0.5)}});
    // The heading of question 2 and one line under it, recognised on the sent crop.
    prepared.textBoxes.insert(imageAt(prepared, 0),
                              {PDFTextBox{QStringLiteral("Opgave 2"), 0.95f, QRectF(0.1, 0.2, 0.3, 0.04)},
                               PDFTextBox{QStringLiteral("De helling is 3."), 0.9f, QRectF(0.1, 0.26, 0.7, 0.04)}});
    Project current = f.snapshot;
    // The region ends at 0.19 + 0.1 = 0.29 downwards and at 0.4 to the right. It covers the
    // heading but cuts off the line under it, which ends at 0.30 and 0.8. The stored rectangle
    // must take in that whole line.
    ASSERT_EQ(CloudAssessmentResults::proposeLinks({region("2", imageAt(prepared, 0), QRectF(0.1, 0.19, 0.3, 0.1))},
                                                   prepared, f.snapshot, current),
              1);
    const QRectF got = current.ocr.value(f.page(0)).cloudQuestionBounds->value("2").value(0);
    // The margin is 0.18 of the line height of 0.04, so 0.0072 on the image. That puts the left
    // edge at 0.0928 and the right edge at 0.8072.
    const double m = 0.18 * 0.04;
    EXPECT_NEAR(got.left(), 0.1 - m, 1e-9);
    EXPECT_NEAR(got.right(), 0.8 + m, 1e-9) << "grown to the line's width";
    // The top keeps the region's own 0.19, which already lies above the heading's 0.2 less the
    // margin, 0.1928. On the page that is 0.5 + 0.095 = 0.595.
    EXPECT_NEAR(got.top(), 0.5 + 0.19 * 0.5, 1e-9) << "mapped through the crop";
    // The line's bottom plus the margin is 0.3072 on the image and 0.6536 on the page. The margin
    // is added before the mapping, so the crop halves it along with the rest.
    EXPECT_NEAR(got.bottom(), 0.5 + (0.30 + m) * 0.5, 1e-9) << "down to the line, with the margin";
}

// ---- grading drafts --------------------------------------------------------------------------------

Assessment::Strike strikeAt(const QUuid& image, double x, double y, std::optional<QString> comment = std::nullopt)
{
    // The evidence is filled in because a strike without it is refused; the comment may be absent.
    return Assessment::Strike{image, x, y, QStringLiteral("rekenfout"), std::move(comment)};
}

// Gives an assessment that a deductive request accepts as it stands: two strikes on 5 points score
// 3, at (0.2, 0.5) and (0.3, 0.5) on the first image. The tables below break one rule at a time on
// it, and the follow-through cases reuse the first point.
Assessment deductiveAssessment(const CloudAssessmentPayload::Prepared& p, int strikes = 2)
{
    Assessment a;
    a.questionNumber = QStringLiteral("1");
    a.score = 5 - strikes;
    for (int i = 0; i < strikes; ++i)
        a.strikes.append(strikeAt(imageAt(p, 0), 0.2 + 0.1 * i, 0.5, QStringLiteral("teken")));
    return a;
}

TEST(CloudGradingDrafts, AGradingReplyBecomesADraftOnTheStudentsPages)
{
    ResultsFixture f;
    const auto prepared = f.answerRequest();
    const auto reply = throughTestServer(prepared, [&](QJsonObject& r) {
        // toObject() returns a copy, so the changed object has to be put back into the reply at
        // the end. Two strikes go with a score of 5 - 2 = 3.
        QJsonObject a = r["assessment"].toObject();
        a["score"] = 3;
        a["strikes"] = QJsonArray{
            QJsonObject{{"pageID", imageAt(prepared, 0).toString(QUuid::WithoutBraces)}, {"x", 0.4}, {"y", 0.5},
                        {"evidence", "rekenfout"}, {"comment", "Let op het teken."}},
            QJsonObject{{"pageID", imageAt(prepared, 1).toString(QUuid::WithoutBraces)}, {"x", 1.0}, {"y", 0.0},
                        {"evidence", "eenheid"}}};
        // The follow-through names the same image and the same coordinates as the first strike. A
        // follow-through that lies on no strike would be refused.
        a["followThrough"] = QJsonObject{{"pageID", imageAt(prepared, 0).toString(QUuid::WithoutBraces)},
                                         {"x", 0.4},
                                         {"y", 0.5},
                                         {"evidence", "doorwerkfout"},
                                         {"steps", QJsonArray{"stap 1", "stap 2"}}};
        r["assessment"] = a;
    });
    ASSERT_TRUE(reply.assessment);
    // The draft needs reply and request together: the request turns image ids into pages and
    // crops, and the question supplies the maximum against which score and strikes are checked.
    const CloudGradingDraft d =
        CloudAssessmentResults::gradingDraft(*reply.assessment, prepared, f.annaID(), f.question(0));
    EXPECT_EQ(d.studentID, f.annaID());
    EXPECT_EQ(d.questionNumber, QStringLiteral("1"));
    EXPECT_EQ(d.maximum, 5);
    EXPECT_FALSE(d.isAdditive);
    EXPECT_FALSE(d.suggestsNotAttempted);
    ASSERT_EQ(d.strikes.size(), 2);
    EXPECT_EQ(d.strikes[0].page, f.page(0));
    EXPECT_EQ(d.strikes[0].point, QPointF(0.4, 0.1 + 0.5 * 0.4)) << "through the crop";
    EXPECT_EQ(d.strikes[0].comment, QStringLiteral("Let op het teken."));
    EXPECT_EQ(d.strikes[0].evidence, QStringLiteral("rekenfout"));
    EXPECT_EQ(d.strikes[1].page, f.page(1));
    // The edge of the image counts as inside, so x = 1.0 is allowed. The crop starts at the top of
    // page 1, so y = 0.0 stays 0.
    EXPECT_EQ(d.strikes[1].point, QPointF(1.0, 0.0));
    // Approvals and marks refer to strikes by these ids, so two strikes of one draft must not
    // share one.
    EXPECT_NE(d.strikes[0].id, d.strikes[1].id);
    ASSERT_TRUE(d.followThrough);
    EXPECT_EQ(d.followThrough->point, d.strikes[0].point);
    EXPECT_EQ(d.followThrough->steps, (QStringList{"stap 1", "stap 2"}));
}

// One row shows the order of the checks: an unsure assessment with a wrong label still reports
// needsReview, so the status comes before the contents. For the length limits, the last accepted
// value stands beside the first refused one: 400 characters of evidence, 200 of comment, 10 steps.
// The accented comment holds 400 UTF-16 units but 200 characters and passes, so the limit does not
// count code units.
TEST(CloudGradingDrafts, AReplyOutsideItsLimitsIsRefused)
{
    ResultsFixture f;
    const auto prepared = f.answerRequest();
    const QUuid img0 = imageAt(prepared, 0), img1 = imageAt(prepared, 1), exam = imageAt(prepared, 2);
    using Edit = std::function<void(Assessment&)>;
    // Builds an edit that adds a follow-through at (0.2, 0.5), the first strike's point, so that
    // the rows using it differ in their steps alone. img0 and steps are copied into the closure
    // because it outlives this call.
    const auto followThrough = [img0](QStringList steps) -> Edit {
        return [img0, steps](Assessment& a) {
            a.followThrough = Assessment::FollowThrough{img0, 0.2, 0.5, QStringLiteral("doorwerking"), steps};
        };
    };
    const struct {
        const char* name;
        Edit edit;
        std::optional<AssessmentCase> error;
    } cases[] = {
        {"as proposed", [](Assessment&) {}, std::nullopt},
        {"unsure", [](Assessment& a) { a.status = Assessment::Status::needsReview; }, AssessmentCase::needsReview},
        {"unsure and malformed",
         [](Assessment& a) {
             a.status = Assessment::Status::needsReview;
             a.questionNumber = "9";
         },
         AssessmentCase::needsReview},
        {"another question's label", [](Assessment& a) { a.questionNumber = "2"; }, AssessmentCase::invalidResponse},
        {"no score", [](Assessment& a) { a.score.reset(); }, AssessmentCase::invalidResponse},
        {"a score off the strikes", [](Assessment& a) { a.score = 4; }, AssessmentCase::invalidResponse},
        {"a score over the maximum", [](Assessment& a) { a.score = 6; }, AssessmentCase::invalidResponse},
        {"more strikes than the maximum",
         [img0](Assessment& a) {
             // Two strikes plus four make six on a 5-point question. The score of 5 - 6 = -1
             // agrees with that count and the points all differ, so neither a wrong sum nor a
             // shared point explains the refusal.
             for (int i = 0; i < 4; ++i)
                 a.strikes.append(strikeAt(img0, 0.5 + 0.05 * i, 0.9));
             a.score = -1;
         },
         AssessmentCase::invalidResponse},
        {"x 1.0", [](Assessment& a) { a.strikes[0].x = 1.0; }, std::nullopt},
        {"x 1.0001", [](Assessment& a) { a.strikes[0].x = 1.0001; }, AssessmentCase::invalidResponse},
        {"y no number", [](Assessment& a) { a.strikes[0].y = std::nan(""); }, AssessmentCase::invalidResponse},
        {"two strikes on one point", [](Assessment& a) { a.strikes[1].x = a.strikes[0].x; }, AssessmentCase::invalidResponse},
        {"one point on two pages",
         [img1](Assessment& a) {
             // The same coordinates on another image are another place, so strikes are told apart
             // by image and point together.
             a.strikes[1] = a.strikes[0];
             a.strikes[1].pageID = img1;
         },
         std::nullopt},
        {"a strike on the exercise", [exam](Assessment& a) { a.strikes[1].pageID = exam; }, AssessmentCase::invalidResponse},
        {"a strike on no image", [](Assessment& a) { a.strikes[1].pageID = QUuid::createUuid(); }, AssessmentCase::invalidResponse},
        {"empty evidence", [](Assessment& a) { a.strikes[0].evidence.clear(); }, AssessmentCase::invalidResponse},
        {"evidence of 400 characters", [](Assessment& a) { a.strikes[0].evidence = QString(400, u'e'); }, std::nullopt},
        {"evidence of 401 characters", [](Assessment& a) { a.strikes[0].evidence = QString(401, u'e'); },
         AssessmentCase::invalidResponse},
        {"a comment of 200 characters", [](Assessment& a) { a.strikes[0].comment = QString(200, u'c'); }, std::nullopt},
        {"a comment of 201 characters", [](Assessment& a) { a.strikes[0].comment = QString(201, u'c'); },
         AssessmentCase::invalidResponse},
        {"a comment of 200 accented characters",
         [](Assessment& a) { a.strikes[0].comment = QString(200, u'c').replace(u'c', QStringLiteral("c\u0327")); },
         std::nullopt},
        {"10 follow-through steps", followThrough(QStringList(10, QStringLiteral("stap"))), std::nullopt},
        {"11 follow-through steps", followThrough(QStringList(11, QStringLiteral("stap"))), AssessmentCase::invalidResponse},
        {"no follow-through steps", followThrough({}), AssessmentCase::invalidResponse},
        {"a step of 121 characters", followThrough({QString(121, u's')}), AssessmentCase::invalidResponse},
        {"a step with a line break", followThrough({QStringLiteral("a\nb")}), AssessmentCase::invalidResponse},
        {"a follow-through off the strikes",
         [&](Assessment& a) {
             followThrough({QStringLiteral("stap")})(a);
             // Moved by one ten-millionth, and that is enough: lying close to a strike does not
             // count as lying on it.
             a.followThrough->x = 0.2000001;
         },
         AssessmentCase::invalidResponse},
        {"a follow-through without evidence",
         [&](Assessment& a) {
             followThrough({QStringLiteral("stap")})(a);
             a.followThrough->evidence.clear();
         },
         AssessmentCase::invalidResponse},
        {"not attempted", [](Assessment& a) {
             // The flag, no strikes and a score of 0 are valid together. The two rows that follow
             // each break one part of that.
             a.notAttempted = true;
             a.strikes.clear();
             a.score = 0;
         },
         std::nullopt},
        {"not attempted with strikes", [](Assessment& a) { a.notAttempted = true; }, AssessmentCase::invalidResponse},
        {"not attempted with points",
         [](Assessment& a) {
             a.notAttempted = true;
             a.strikes.clear();
             a.score = 5;
         },
         AssessmentCase::invalidResponse},
    };
    for (const auto& c : cases) {
        // A new assessment for each row, so the edits do not add up.
        Assessment a = deductiveAssessment(prepared);
        c.edit(a);
        EXPECT_EQ(resultErrorOf([&] { CloudAssessmentResults::gradingDraft(a, prepared, f.annaID(), f.question(0)); }),
                  c.error)
            << c.name;
    }

    // An additive request: the score counts the strikes. At most 40 strikes on a larger question.
    const auto additive = f.answerRequest(Kind::gradeQuestion, true);
    // Two strikes with a score of 3 fit a deductive request on 5 points, but in an additive one
    // each strike earns a point, which makes 2. The same assessment is refused until its score is
    // set to 2.
    Assessment a = deductiveAssessment(additive);
    EXPECT_EQ(resultErrorOf([&] { CloudAssessmentResults::gradingDraft(a, additive, f.annaID(), f.question(0)); }),
              AssessmentCase::invalidResponse);
    a.score = 2;
    EXPECT_TRUE(CloudAssessmentResults::gradingDraft(a, additive, f.annaID(), f.question(0)).isAdditive);
    Question big = f.question(0);
    // With 60 points the maximum no longer limits the strikes, so the cap of 40 is what separates
    // the two runs.
    big.maxPoints = 60;
    for (const int strikes : {40, 41}) {
        Assessment many;
        many.questionNumber = "1";
        many.score = strikes;
        // x runs from 0.01 to at most 0.41, so no point repeats and none leaves the image. A
        // refusal of 41 strikes can then come from their number alone.
        for (int i = 0; i < strikes; ++i)
            many.strikes.append(strikeAt(imageAt(additive, 0), 0.01 * (i + 1), 0.5));
        EXPECT_EQ(resultErrorOf([&] { CloudAssessmentResults::gradingDraft(many, additive, f.annaID(), big); }),
                  strikes <= 40 ? std::nullopt : std::optional(AssessmentCase::invalidResponse))
            << strikes;
    }
}

// ---- applying a draft --------------------------------------------------------------------------------

struct ApprovedDraft {
    CloudAssessmentPayload::Prepared prepared;
    CloudGradingDraft draft;
    CloudGradingDraft::Approval approval;
};

// Goes through the steps that precede applying: request, assessment, draft, and an approval of the
// strikes the draft selects at first. The tests of refusals start from this valid set and spoil
// one part of it.
ApprovedDraft approvedDraft(const ResultsFixture& f, bool withFollowThrough = false)
{
    ApprovedDraft d;
    d.prepared = f.answerRequest();
    Assessment a = deductiveAssessment(d.prepared);
    if (withFollowThrough)
        a.followThrough =
            Assessment::FollowThrough{imageAt(d.prepared, 0), 0.2, 0.5, QStringLiteral("doorwerking"), {"stap 1", "stap 2"}};
    d.draft = CloudAssessmentResults::gradingDraft(a, d.prepared, f.annaID(), f.question(0));
    // The draft's own steps are approved unchanged, or nullopt when it has no follow-through, so
    // the approval mirrors the draft.
    const std::optional<QStringList> steps =
        d.draft.followThrough ? std::optional(d.draft.followThrough->steps) : std::nullopt;
    // approval() returns an optional, and the dereference relies on an unaltered draft being
    // approvable. The last argument says whether the answer counts as not attempted: false here,
    // true for the empty answer in the next test.
    d.approval = *d.draft.approval(d.draft.initialStrikeIDs(), {}, steps, false);
    return d;
}

TEST(CloudGradingApply, AnApprovedDraftBecomesMarksAndAScore)
{
    ResultsFixture f;
    const ApprovedDraft d = approvedDraft(f, true);
    Project current = f.snapshot;
    // The method passed in is additive while the request was deductive. The checks below find
    // deduction marks, 5 - 2 = 3 points and deductive as the remembered method, so the request
    // decides how the strikes count.
    CloudAssessmentResults::apply(d.approval, d.draft, d.prepared, f.snapshot, GradingMethod::additive, current);
    const Student& anna = current.students[0];
    EXPECT_EQ(anna.scores.value("1"), 3);
    ASSERT_EQ(anna.marks.size(), 2);
    // The mark takes over the strike's id, which is how the follow-through note can name its mark
    // in sourceStrikeID.
    EXPECT_EQ(anna.marks[0].id, d.draft.strikes[0].id);
    EXPECT_EQ(anna.marks[0].kind, CorrectionMarkKind::deduction);
    EXPECT_EQ(anna.marks[0].comment, QStringLiteral("teken"));
    EXPECT_EQ(anna.marks[0].page, f.page(0));
    ASSERT_TRUE(anna.followThroughNotes);
    ASSERT_EQ(anna.followThroughNotes->size(), 1);
    const ErrorMark& note = anna.followThroughNotes->first();
    EXPECT_EQ(note.comment, QStringLiteral("stap 1\nstap 2"));
    EXPECT_EQ(note.sourceStrikeID, anna.marks[0].id);
    EXPECT_EQ(note.noteOnly, true);
    EXPECT_TRUE(note.commentOrigin) << "placed on a page of known size";
    EXPECT_EQ(anna.questionGradingMethods->value("1"), GradingMethod::deductive);
    // Bram is compared as a whole: applying Anna's draft leaves his data as it was.
    EXPECT_EQ(current.students[1], f.snapshot.students[1]);

    // Not attempted: the flag and the remembered method, nothing else.
    Assessment empty;
    empty.questionNumber = "1";
    empty.score = 0;
    empty.notAttempted = true;
    // This draft has no strikes to select, so its approval gets empty lists, no steps and true for
    // not attempted.
    const CloudGradingDraft none = CloudAssessmentResults::gradingDraft(empty, d.prepared, f.annaID(), f.question(0));
    Project skipped = f.snapshot;
    CloudAssessmentResults::apply(*none.approval({}, {}, std::nullopt, true), none, d.prepared, f.snapshot,
                                  GradingMethod::deductive, skipped);
    // The expected student is made by hand from the snapshot and compared as a whole, so a stray
    // score or mark would show up as well.
    Student expected = f.snapshot.students[0];
    expected.notAttempted = QSet<QString>{"1"};
    expected.rememberGradingMethod(GradingMethod::deductive, "1");
    EXPECT_EQ(skipped.students[0], expected);
}

// Request, draft and snapshot stay as they were; each row changes the approval or the live
// project. The refusal also covers edits that leave the grading itself alone, such as a replaced
// solution, a region whose height goes from 0.4 to 0.45, or a page that gains a second owner.
TEST(CloudGradingApply, TheProjectChangedBetweenSendAndReplyWritesNothing)
{
    ResultsFixture f;
    const ApprovedDraft d = approvedDraft(f);
    using Change = std::function<void(Project&, CloudGradingDraft::Approval&)>;
    const struct {
        const char* name;
        Change change;
    } cases[] = {
        {"another student's approval", [&](Project&, CloudGradingDraft::Approval& a) { a.studentID = f.bramID(); }},
        {"another maximum", [](Project&, CloudGradingDraft::Approval& a) { a.maximum = 4; }},
        {"the question's points changed", [](Project& p, CloudGradingDraft::Approval&) { p.questions[0].maxPoints = 6; }},
        {"graded meanwhile", [](Project& p, CloudGradingDraft::Approval&) { p.students[0].scores.insert("1", 5); }},
        {"a mark meanwhile",
         [&](Project& p, CloudGradingDraft::Approval&) { p.students[0].marks.append(test::mark("1", f.page(0))); }},
        {"not attempted meanwhile",
         [](Project& p, CloudGradingDraft::Approval&) { p.students[0].notAttempted = QSet<QString>{"1"}; }},
        {"another grading method",
         [](Project& p, CloudGradingDraft::Approval&) { p.students[0].rememberGradingMethod(GradingMethod::additive, "1"); }},
        {"the solution replaced", [](Project& p, CloudGradingDraft::Approval&) { p.solution = QByteArray("%PDF new"); }},
        {"another region",
         [&](Project& p, CloudGradingDraft::Approval&) {
             (*p.students[0].questionBoundaryOverrides)["1"].parts->first().bounds = QRectF(0, 0.1, 1, 0.45);
         }},
        {"a page that now has two owners",
         [&](Project& p, CloudGradingDraft::Approval&) { p.students[1].pages.append(f.page(1)); }},
        {"the scan's data changed",
         [](Project& p, CloudGradingDraft::Approval&) {
             // The scan entry stays in the project while its bytes become those of a different
             // blank scan, so a check that the scan still exists would not notice the change.
             p.scans[0].setData(test::blankScan(QStringLiteral("other"), 4).data());
         }},
        {"the student removed", [](Project& p, CloudGradingDraft::Approval&) { p.students.removeFirst(); }},
    };
    for (const auto& c : cases) {
        Project current = f.snapshot;
        // Copied for each row, because two of the rows change the approval and not the project.
        CloudGradingDraft::Approval approval = d.approval;
        c.change(current, approval);
        const Project before = current;
        EXPECT_EQ(resultErrorOf([&] {
                      CloudAssessmentResults::apply(approval, d.draft, d.prepared, f.snapshot, GradingMethod::deductive,
                                                    current);
                  }),
                  AssessmentCase::projectChanged)
            << c.name;
        EXPECT_EQ(test::encoded(current), test::encoded(before)) << c.name;
    }
}

TEST(CloudGradingApply, TheFollowThroughNoteGoesBesideTheHandwriting)
{
    ResultsFixture f;
    // Not const, because recognised text is added to the request further down to change where the
    // note goes.
    ApprovedDraft d = approvedDraft(f, true);
    const QMap<PageRef, QSizeF> sizes = CloudAssessmentResults::pageSizes(d.prepared, f.snapshot);
    ASSERT_EQ(sizes.size(), 2) << "the student pages of the request";
    const QSizeF a4 = sizes.value(f.page(0));
    EXPECT_NEAR(a4.width(), 595.0, 1.0);
    EXPECT_NEAR(a4.height(), 842.0, 1.0);

    // Marks store positions as fractions of the page, while the layout works in points. The
    // expected values are therefore worked out in points and divided by W or H at the end.
    const double W = a4.width(), H = a4.height();
    const QPointF strike = d.draft.strikes[0].point; // (0.2, 0.3) on the page
    const QPointF P(strike.x() * W, strike.y() * H);
    const QRectF pageRect(0, 0, W, H);
    // The expected frames come from commentLayout without a given origin, so the test follows the
    // layout's own sizes and fixes the distances around them. A change of font or line height
    // would not break it.
    const QRectF comment = PDFSupport::commentLayout("teken", P, std::nullopt, pageRect, PDFSupport::correctionInk(), 0).frame;
    const QRectF noteFrame =
        PDFSupport::commentLayout("stap 1\nstap 2", P, std::nullopt, pageRect, PDFSupport::correctionInk(), 0).frame;

    // No recognised line: 8 points under the strike comment's frame, the comment left where it is.
    QList<ErrorMark> marks = CloudAssessmentResults::paperMarks(d.approval, d.prepared, sizes);
    // The two strikes come first and the follow-through note last, so marks[2] is the note in the
    // checks below.
    ASSERT_EQ(marks.size(), 3);
    EXPECT_FALSE(marks[0].commentOrigin);
    ASSERT_TRUE(marks[2].commentOrigin);
    EXPECT_NEAR(marks[2].commentOrigin->x(), noteFrame.left() / W, 1e-9);
    EXPECT_NEAR(marks[2].commentOrigin->y(), (comment.bottom() + 8) / H, 1e-9);

    // A line of handwriting at the strike's height inside the crop: the note and the comment go
    // 16 points right of it, the note at 6 points above the strike.
    d.prepared.textBoxes.insert(imageAt(d.prepared, 0), {PDFTextBox{"3x + 2 = 8", 0.8f, QRectF(0.1, 0.4, 0.4, 0.2)},
                                                         PDFTextBox{"vaag", 0.3f, QRectF(0.1, 0.4, 0.8, 0.2)}});
    marks = CloudAssessmentResults::paperMarks(d.approval, d.prepared, sizes);
    // The line ends at 0.1 + 0.4 = 0.5 of a crop as wide as the page. The second box would reach
    // 0.9, but its confidence is 0.3 and it is passed over. Both boxes run from y = 0.4 to 0.6 on
    // the image, which takes in the strike at 0.5.
    const double right = 0.5 * W + 16;
    const double noteY = P.y() - 6;
    ASSERT_TRUE(marks[2].commentOrigin);
    EXPECT_NEAR(marks[2].commentOrigin->x(), right / W, 1e-9);
    EXPECT_NEAR(marks[2].commentOrigin->y(), noteY / H, 1e-9);
    ASSERT_TRUE(marks[0].commentOrigin);
    // The order is the reverse of the first case: the note now comes on top and the strike's
    // comment goes 8 points under the note's frame.
    EXPECT_NEAR(marks[0].commentOrigin->y(), (noteY + noteFrame.height() + 8) / H, 1e-9);

    // Pages of 16 points or less, or of unknown size, give no position.
    marks = CloudAssessmentResults::paperMarks(d.approval, d.prepared, {{f.page(0), QSizeF(16, 800)}});
    // The note itself is still made, just without a placed origin. The sizes are a separate
    // argument, so the test can claim a width of 16 points without building such a page.
    EXPECT_FALSE(marks[2].commentOrigin);
    marks = CloudAssessmentResults::paperMarks(d.approval, d.prepared, {});
    EXPECT_FALSE(marks[2].commentOrigin);
    // A follow-through that lands on no approved strike is dropped.
    CloudGradingDraft::Approval other = d.approval;
    // The removed strike is the one the follow-through stands on, so of the three marks the second
    // strike's is left.
    other.strikes.removeFirst();
    EXPECT_EQ(CloudAssessmentResults::paperMarks(other, d.prepared, sizes).size(), 1);
}

// ---- second-corrector reviews --------------------------------------------------------------------------

struct ReviewFixture : ResultsFixture {
    // The base constructor has already taken a snapshot of an ungraded answer. The correction
    // added here, two deduction marks and 5 - 2 = 3 points, must be part of the snapshot too, so
    // it is copied again before the request is built.
    ReviewFixture()
    {
        anna().scores.insert("1", 3);
        anna().marks = {test::mark("1", page(0), CorrectionMarkKind::deduction),
                        test::mark("1", page(1), CorrectionMarkKind::deduction)};
        snapshot = b.project;
        request = answerRequest(Kind::reviewQuestion);
    }
    // Calls the writer with the fixture's student, question and snapshot, so a test varies the
    // review, the assessment and the live project. p swaps in another request, as the additive
    // test does; null means the fixture's own.
    std::optional<AssessmentCase> store(const Review& review, const std::optional<Assessment>& assessment, Project& current,
                              const CloudAssessmentPayload::Prepared* p = nullptr) const
    {
        return resultErrorOf([&] {
            CloudAssessmentResults::storeReview(review, assessment, p ? *p : request, annaID(), question(0), snapshot,
                                                current);
        });
    }
    // A review in doubt without a position, which is valid as it stands. Passing nullopt makes it
    // malformed, since a doubt has to come with a comment.
    static Review doubt(std::optional<QString> comment = QStringLiteral("Kijk nog eens naar de eenheid."))
    {
        Review r;
        r.status = Review::Status::needsReview;
        r.comment = std::move(comment);
        return r;
    }
    CloudAssessmentPayload::Prepared request;
};

TEST(CloudSecondCorrector, AReviewIsStoredAsTheOpenSecondCorrection)
{
    ReviewFixture f;
    // Through the test server: a reviewer in doubt, without a position.
    const auto reply = throughTestServer(f.request, [](QJsonObject& r) {
        // The comment has spaces in front and a line break at the end, and the stored text shows
        // both trimmed. A break inside the text is a different matter and is refused in the next
        // test.
        r["review"] = QJsonObject{{"status", "needsReview"}, {"comment", "  Kijk nog eens naar de eenheid.\n"}};
    });
    ASSERT_TRUE(reply.review);
    Project current = f.snapshot;
    ASSERT_EQ(f.store(*reply.review, reply.assessment, current), std::nullopt);
    const Student& anna = current.students[0];
    const std::optional<SecondCorrection> stored = anna.secondCorrection("1");
    ASSERT_TRUE(stored);
    // The basis is the teacher's correction as it was at sending. Resolving the review later
    // depends on the answer still matching it.
    EXPECT_EQ(stored->basis, *f.snapshot.students[0].secondCorrectionBasis("1"));
    EXPECT_EQ(stored->parts, f.linkedParts());
    EXPECT_EQ(stored->maximum, 5);
    // No assessment came with the review, so there is nothing to adopt. The proposed method is
    // filled in all the same and follows the deductive request.
    EXPECT_FALSE(stored->revision);
    EXPECT_EQ(stored->proposedGradingMethod, GradingMethod::deductive);
    EXPECT_EQ(stored->explanation.comment, QStringLiteral("Tweede corrector\nKijk nog eens naar de eenheid."));
    EXPECT_EQ(stored->explanation.noteOnly, true);
    // Without a position the explanation falls back to the first linked part, which spans page 0
    // from x = 0 to 1 and starts at y = 0.1. That gives the point (0.5, 0.1).
    EXPECT_EQ(stored->explanation.page, f.page(0));
    EXPECT_EQ(QPointF(stored->explanation.x, stored->explanation.y), QPointF(0.5, 0.1)) << "(midX, minY) of the first part";
    EXPECT_EQ(anna.scores.value("1"), 3) << "the teacher's correction stays";

    // With a position and the reviewer's own grading, not attempted.
    Review placed = ReviewFixture::doubt();
    // Image 1 is the crop of page 1 from y = 0 to 0.3, so (0.5, 0.5) on the image lands at (0.5,
    // 0.15) on the page.
    placed.pageID = imageAt(f.request, 1);
    placed.x = 0.5;
    placed.y = 0.5;
    Assessment skipped;
    skipped.questionNumber = "1";
    skipped.score = 0;
    skipped.notAttempted = true;
    Project revised = f.snapshot;
    ASSERT_EQ(f.store(placed, skipped, revised), std::nullopt);
    const SecondCorrection withRevision = *revised.students[0].secondCorrection("1");
    // For a revision that is not attempted the heading shows N in place of the points; a scored
    // one shows its number, such as 2/5 in the last test.
    EXPECT_EQ(withRevision.explanation.comment, QStringLiteral("Tweede corrector · N/5\nKijk nog eens naar de eenheid."));
    EXPECT_EQ(withRevision.explanation.page, f.page(1));
    EXPECT_EQ(QPointF(withRevision.explanation.x, withRevision.explanation.y), QPointF(0.5, 0.15));
    ASSERT_TRUE(withRevision.revision);
    EXPECT_TRUE(withRevision.revision->notAttempted);

    // A bare confirmation removes the open second correction.
    Review confirmed;
    // A default Review is a confirmation without a comment. It is accepted against the same
    // snapshot although revised holds an open second correction by now, so that entry does not
    // count as a change to the answer.
    EXPECT_EQ(f.store(confirmed, std::nullopt, revised), std::nullopt);
    EXPECT_FALSE(revised.students[0].secondCorrection("1"));
}

// Reviews come in two shapes. A confirmation must be bare, without comment or assessment. A doubt
// needs a comment of one line with at most 240 characters and more than white space, and a
// position that is complete or absent. An attached assessment has to obey the grading rules, and
// an unsure one reports needsReview here as well.
TEST(CloudSecondCorrector, MalformedReviewsAndChangedAnswersAreRefused)
{
    ReviewFixture f;
    using Edit = std::function<void(Review&, std::optional<Assessment>&)>;
    const struct {
        const char* name;
        Review review;
        Edit edit;
        std::optional<AssessmentCase> error;
    } cases[] = {
        {"a confirmation with a comment", Review{Review::Status::confirmed, QStringLiteral("goed"), {}, {}, {}},
         [](Review&, std::optional<Assessment>&) {}, AssessmentCase::invalidResponse},
        {"a confirmation with an assessment", Review{},
         [](Review&, std::optional<Assessment>& a) { a = Assessment{}; }, AssessmentCase::invalidResponse},
        {"240 characters", ReviewFixture::doubt(QString(240, u'k')), [](Review&, std::optional<Assessment>&) {},
         std::nullopt},
        {"241 characters", ReviewFixture::doubt(QString(241, u'k')), [](Review&, std::optional<Assessment>&) {},
         AssessmentCase::invalidResponse},
        {"an inner line break", ReviewFixture::doubt(QStringLiteral("eerst\ndan")),
         [](Review&, std::optional<Assessment>&) {}, AssessmentCase::invalidResponse},
        {"no comment", ReviewFixture::doubt(std::nullopt), [](Review&, std::optional<Assessment>&) {},
         AssessmentCase::invalidResponse},
        {"only white space", ReviewFixture::doubt(QStringLiteral(" \n ")), [](Review&, std::optional<Assessment>&) {},
         AssessmentCase::invalidResponse},
        {"a page without x", ReviewFixture::doubt(),
         [&](Review& r, std::optional<Assessment>&) {
             // Image and y without x: half a position is refused, not treated as if there were
             // none.
             r.pageID = imageAt(f.request, 0);
             r.y = 0.5;
         },
         AssessmentCase::invalidResponse},
        {"a position on the exercise", ReviewFixture::doubt(),
         [&](Review& r, std::optional<Assessment>&) {
             r.pageID = imageAt(f.request, 2);
             r.x = r.y = 0.5;
         },
         AssessmentCase::invalidResponse},
        {"x past the image", ReviewFixture::doubt(),
         [&](Review& r, std::optional<Assessment>&) {
             r.pageID = imageAt(f.request, 0);
             r.x = 1.5;
             r.y = 0.5;
         },
         AssessmentCase::invalidResponse},
        {"an unsure assessment", ReviewFixture::doubt(),
         [&](Review&, std::optional<Assessment>& a) {
             a = deductiveAssessment(f.request);
             a->status = Assessment::Status::needsReview;
         },
         AssessmentCase::needsReview},
        {"an assessment whose score is off its strikes", ReviewFixture::doubt(),
         [&](Review&, std::optional<Assessment>& a) {
             a = deductiveAssessment(f.request);
             // Two strikes on 5 points make 3, so a score of 4 contradicts them, by the same rule
             // as for a grading draft.
             a->score = 4;
         },
         AssessmentCase::invalidResponse},
    };
    for (const auto& c : cases) {
        // The rows are const while the edits change the review in place, so each row works on a
        // copy and starts without an assessment.
        Review review = c.review;
        std::optional<Assessment> assessment;
        c.edit(review, assessment);
        Project current = f.snapshot;
        EXPECT_EQ(f.store(review, assessment, current), c.error) << c.name;
        if (c.error) {
            // Compared with the snapshot itself, since this loop changes nothing in the project
            // before the call.
            EXPECT_EQ(test::encoded(current), test::encoded(f.snapshot)) << c.name;
        }
    }

    // The project changed between send and reply.
    const std::function<void(Project&)> changes[] = {
        [](Project& p) { p.students[0].scores.insert("1", 4); },
        [](Project& p) { p.students[0].marks.removeLast(); },
        [](Project& p) { p.students[0].rememberGradingMethod(GradingMethod::additive, "1"); },
        [](Project& p) { p.questions[0].maxPoints = 6; },
        [](Project& p) { p.exercise.reset(); },
        [&](Project& p) { p.students[1].pages.append(f.page(0)); },
        [&](Project& p) {
            (*p.students[0].questionBoundaryOverrides)["1"].parts->removeLast();
        },
    };
    for (const auto& change : changes) {
        Project current = f.snapshot;
        change(current);
        const Project before = current;
        // The review is well formed and was accepted unchanged in the rows above, so each refusal
        // here comes from the edited project.
        EXPECT_EQ(f.store(ReviewFixture::doubt(), std::nullopt, current), AssessmentCase::projectChanged);
        EXPECT_EQ(test::encoded(current), test::encoded(before));
    }
    // An answer without a correction has nothing to review.
    ResultsFixture ungraded;
    Project current = ungraded.snapshot;
    EXPECT_EQ(resultErrorOf([&] {
                  CloudAssessmentResults::storeReview(ReviewFixture::doubt(), std::nullopt, f.request, ungraded.annaID(),
                                                      ungraded.question(0), ungraded.snapshot, current);
              }),
              AssessmentCase::projectChanged);
}

TEST(CloudSecondCorrector, AcceptingARevisionReplacesTheCorrection)
{
    ReviewFixture f;
    f.anna().notAttempted = QSet<QString>{};
    // The missing-work flag for question 1 is set so that accepting the revision can be seen to
    // clear it. The snapshot is copied again afterwards, because the store compares the live
    // answer with it.
    f.anna().missingWorkQuestions = QSet<QString>{"1"};
    f.snapshot = f.b.project;
    // The teacher's correction is deductive, 3 of 5 points, but this request is additive.
    // Accepting the revision therefore has to change the method along with the score and the
    // marks.
    const auto additive = f.answerRequest(Kind::reviewQuestion, true);
    Assessment revision;
    revision.questionNumber = "1";
    revision.score = 2;
    // One tick on each part of the answer. Two ticks give the score of 2 that an additive
    // assessment must have.
    revision.strikes = {strikeAt(imageAt(additive, 0), 0.3, 0.5), strikeAt(imageAt(additive, 1), 0.6, 0.5)};
    Project current = f.snapshot;
    ASSERT_EQ(f.store(ReviewFixture::doubt(), revision, current, &additive), std::nullopt);
    // The first line of the explanation is the heading, with the revision's score over the
    // maximum.
    EXPECT_EQ(current.students[0].secondCorrection("1")->explanation.comment.value().section('\n', 0, 0),
              QStringLiteral("Tweede corrector · 2/5"));

    // Dismissing is tried on a copy, so the open review stays in current for the accepting path
    // below.
    Project dismissed = current;
    EXPECT_TRUE(CloudAssessmentResults::resolveReview(false, f.annaID(), f.question(0), dismissed));
    EXPECT_FALSE(dismissed.students[0].secondCorrection("1"));
    EXPECT_EQ(dismissed.students[0].marks, f.snapshot.students[0].marks) << "dismissing keeps the correction";

    ASSERT_TRUE(CloudAssessmentResults::resolveReview(true, f.annaID(), f.question(0), current));
    const Student& anna = current.students[0];
    EXPECT_EQ(anna.scores.value("1"), 2);
    // The teacher's two deductions are replaced, not added to: the two marks left are both ticks.
    ASSERT_EQ(anna.marks.size(), 2);
    for (const ErrorMark& m : anna.marks)
        EXPECT_EQ(m.kind, CorrectionMarkKind::addition);
    EXPECT_EQ(anna.marks[0].creationOrder, 1u) << "fresh tick numbers";
    EXPECT_EQ(anna.marks[1].creationOrder, 2u);
    EXPECT_FALSE(anna.missingWorkQuestions->contains("1"));
    EXPECT_EQ(anna.questionGradingMethods->value("1"), GradingMethod::additive);
    EXPECT_FALSE(anna.secondCorrections->contains("1"));
    // The first accept removed the entry, so the second finds none and returns false; the revision
    // is not applied twice.
    EXPECT_FALSE(CloudAssessmentResults::resolveReview(true, f.annaID(), f.question(0), current)) << "nothing left";

    // A stored review whose basis no longer matches is not resolved; a changed region refuses.
    Project regraded = f.snapshot;
    ASSERT_EQ(f.store(ReviewFixture::doubt(), revision, regraded, &additive), std::nullopt);
    Project stale = regraded;
    // The score goes from 3 to 4 after the review was stored, so its basis no longer fits and the
    // call returns false, with the stored review left in place. The moved region below throws
    // projectChanged instead, so a caller has to deal with both outcomes.
    stale.students[0].scores.insert("1", 4);
    const Project staleBefore = stale;
    EXPECT_FALSE(CloudAssessmentResults::resolveReview(true, f.annaID(), f.question(0), stale));
    EXPECT_EQ(test::encoded(stale), test::encoded(staleBefore));
    (*regraded.students[0].questionBoundaryOverrides)["1"].parts->first().bounds = QRectF(0, 0.1, 1, 0.5);
    // The first part now has a height of 0.5 instead of 0.4, while score and marks are as
    // reviewed. The copy is taken after this edit, so the last comparison shows that the refused
    // accept wrote nothing.
    const Project before = regraded;
    EXPECT_EQ(resultErrorOf([&] { CloudAssessmentResults::resolveReview(true, f.annaID(), f.question(0), regraded); }),
              AssessmentCase::projectChanged);
    EXPECT_EQ(test::encoded(regraded), test::encoded(before));
}

} // namespace
} // namespace zv
