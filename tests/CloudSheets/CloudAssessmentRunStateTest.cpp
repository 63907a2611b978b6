// The cloud run against a fake service: the preflight with its refusals, the send gate, a send,
// a reply that becomes a draft, stepping through the targets, a project changed meanwhile. What an
// approval writes is the window's callback (the cloud road tests).
#include "tests/support/CloudRunFakes.h"
#include "tests/support/ProjectBuilder.h"
#include "Zervikon/Cloud/CloudAssessmentError.h"
#include "Zervikon/CloudSheets/CloudAssessmentRunState.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace zv;
using test::FakeCloudRunService;
using Target = CloudAssessmentRun::Target;

namespace {

// The callbacks capture this, so the fixture must stay where it was built and outlive the state
// made from it. Tests declare the fixture first and the state after it, which destroys them in the
// right order.
struct RunFixture {
    RunFixture(CloudAssessmentRun::Mode mode = CloudAssessmentRun::Mode::grading, int targets = 2)
    {
        scan = b.scan(2);
        b.question(QStringLiteral("1"), 3);
        b.student(QStringLiteral("Anna"), b.pages(scan, {0, 1}));
        b.student(QStringLiteral("Bram"));
        // Two copies of one project: document plays the live project that currentProject returns,
        // run.project stays the snapshot the targets are prepared from. They start equal, and the
        // tests change document to make them differ.
        document = b.project;
        run.project = b.project;
        run.mode = mode;
        // In the grading modes the targets are identical, Anna with question 1 each time, so a
        // score written for the first target also changes the student the second one is about.
        for (int i = 0; i < targets; ++i)
            run.targets.append(mode == CloudAssessmentRun::Mode::linking
                                   ? test::linkingTarget(QStringLiteral("Set %1").arg(i + 1), {b.page(scan, 0)})
                                   : test::gradingTarget(b.project.students[0].id, QStringLiteral("Anna"), b.project.questions[0],
                                                     mode == CloudAssessmentRun::Mode::secondCorrector));
        service = std::make_shared<FakeCloudRunService>();
        const PageRef page = b.page(scan, 0);
        // The page is captured by value because it is a local of the constructor. The 2 and 1 come
        // back in the estimate as two scan pages and one reference page, three images in all.
        service->prepareWith = [page](const Target&) { return test::preparedRequest(page, 2, 1); };
        callbacks.currentProject = [this] { return document; };
        // The approval's score stands for what the window writes.
        callbacks.onGrade = [this](const CloudGradingDraft::Approval& a, const CloudGradingDraft&, const CloudRun::Prepared&) {
            ++grades;
            approvals.append(a);
            for (Student& s : document.students)
                if (s.id == a.studentID)
                    s.scores.insert(a.questionNumber, a.awardedPoints());
        };
        // Dereferences the regions without a check, so a linking test has to set them in its
        // reply. The snapshot goes along with the live document, and the proposals end up in the
        // latter.
        callbacks.onLink = [this](const CloudRun::Reply& reply, const CloudRun::Prepared&) {
            return CloudLinkingProposalCommands::stage(*reply.regions, run.project, document);
        };
        callbacks.dismiss = [this] { ++dismissed; };
    }
    // Callbacks are handed over here, so they must be complete before the call. The service is
    // shared, so a test can still change its answers while the state runs. Preparation goes on
    // after the return; wait with settle().
    std::unique_ptr<CloudAssessmentRunState> started()
    {
        auto s = std::make_unique<CloudAssessmentRunState>(run, service, callbacks);
        s->start();
        return s;
    }
    // Runs the event loop until the condition holds and gives up with false after five seconds, so
    // it belongs inside an ASSERT_TRUE.
    static bool settle(const std::function<bool()>& done) { return QTest::qWaitFor(done, 5000); }

    test::ProjectBuilder b;
    int scan = 0;
    Project document;
    CloudAssessmentRun run = test::cloudRun();
    std::shared_ptr<FakeCloudRunService> service;
    CloudAssessmentRunCallbacks callbacks;
    int grades = 0;
    QList<CloudGradingDraft::Approval> approvals;
    int dismissed = 0;
};

// Builds a deductive proposal for the fixture's own student and question. With two strikes the
// points lie at x 0.2 and 0.4, the comments read "fout 1" and "fout 2", and 3 - 2 leaves 1 point.
CloudGradingDraft draftFor(const RunFixture& f, int strikes)
{
    CloudGradingDraft d;
    d.studentID = f.run.project.students[0].id;
    d.questionNumber = QStringLiteral("1");
    d.maximum = 3;
    for (int i = 0; i < strikes; ++i) {
        CloudGradingDraft::Strike s;
        s.page = f.b.page(f.scan, 0);
        s.point = QPointF(0.2 + 0.2 * i, 0.4);
        s.comment = QStringLiteral("fout %1").arg(i + 1);
        d.strikes.append(s);
    }
    return d;
}

} // namespace

TEST(CloudAssessmentRun, PreflightRefusalsCarryTheirReasons)
{
    {
        RunFixture f;
        f.service->prepareFailure = QStringLiteral("Controleer eerst alle uitsneden op persoonsgegevens.");
        auto s = f.started();
        ASSERT_TRUE(f.settle([&] { return s->error().has_value(); }));
        EXPECT_EQ(*s->error(), QStringLiteral("Controleer eerst alle uitsneden op persoonsgegevens."));
        // A failed preparation ends the preflight: neither the capabilities nor the quota are
        // asked for. A quota in the other tests therefore also means that the preparation
        // succeeded.
        EXPECT_EQ(f.service->capabilityRequests + f.service->quotaRequests, 0);
        EXPECT_FALSE(s->showsSendButton());
    }
    {
        RunFixture f;
        f.service->localTest = true; // not a synthetic fixture: not released, no capabilities asked
        auto s = f.started();
        ASSERT_TRUE(f.settle([&] { return s->quota().has_value(); }));
        EXPECT_EQ(f.service->capabilityRequests, 0);
        EXPECT_EQ(s->sendDisabledReason(), QStringLiteral("Cloudverwerking is nog niet vrijgegeven."));
        EXPECT_EQ(s->sendTitle(), QStringLiteral("Start lokale proef"));
    }
    {
        RunFixture f;
        f.service->quotaAnswer = {std::nullopt, QStringLiteral("De clouddienst heeft de toegang geweigerd.")};
        auto s = f.started();
        ASSERT_TRUE(f.settle([&] { return s->error().has_value(); }));
        // The preparation came before the quota and survives its refusal, yet without a quota
        // there is nothing to send on.
        EXPECT_TRUE(s->prepared());
        EXPECT_FALSE(s->showsSendButton());
    }
    {
        // Three images: grading needs 28,000 tokens, linking 27,500.
        RunFixture grading, linking(CloudAssessmentRun::Mode::linking);
        // The remaining 27,999 lies one token under what grading needs and 499 above what linking
        // needs, so the same quota has to refuse one mode and let the other through.
        for (RunFixture* f : {&grading, &linking})
            f->service->quotaAnswer = {CloudRun::Quota{std::nullopt, 27999, false}, {}};
        auto g = grading.started();
        auto l = linking.started();
        ASSERT_TRUE(grading.settle([&] { return g->quota() && l->quota(); }));
        EXPECT_EQ(g->requiredReservation(*g->prepared()), 28000);
        EXPECT_EQ(l->requiredReservation(*l->prepared()), 27500);
        EXPECT_EQ(g->sendDisabledReason(), QStringLiteral("Er is onvoldoende beschikbaar quotum om deze taak te starten."));
        EXPECT_FALSE(l->sendDisabledReason());
        const CloudRecognitionEstimate e = g->estimate(*g->prepared(), 27999);
        // The three images are split by origin: two scan pages, one of them cropped, and one
        // reference page.
        EXPECT_EQ(e.scanPages, 2);
        EXPECT_EQ(e.croppedScanPages, 1);
        EXPECT_EQ(e.referencePages, 1);
        EXPECT_EQ(e.grading->answerFragments, 2);
        // The unlimited flag outweighs the remaining amount, even 0. Without the flag an absent
        // amount counts as nothing left, so not even one token is permitted.
        EXPECT_TRUE((CloudRun::Quota{std::nullopt, 0, true}.permits(1'000'000)));
        EXPECT_FALSE((CloudRun::Quota{}.permits(1)));
    }
}

TEST(CloudAssessmentRun, AGradingReplyBecomesADraftAndTheApprovalIsWrittenOnce)
{
    RunFixture f;
    f.service->reply = {CloudRun::Reply{{1200, 300}, CloudRun::Quota{std::nullopt, 400000, false}, std::nullopt,
                                        std::make_shared<int>(1), std::nullopt},
                        {}};
    f.service->draft = draftFor(f, 2);
    auto s = f.started();
    ASSERT_TRUE(f.settle([&] { return s->quota().has_value(); }));
    // The send runs asynchronously. Both presses and the two title checks happen before the event
    // loop turns again, so the state is still busy when the titles are read.
    s->submit();
    s->submit(); // a second press starts nothing
    EXPECT_EQ(s->sendTitle(), QStringLiteral("Bezig…"));
    EXPECT_EQ(s->closeTitle(), QStringLiteral("Stop"));
    ASSERT_TRUE(f.settle([&] { return !s->sending(); }));
    EXPECT_EQ(f.service->posts, 1);
    EXPECT_EQ(f.service->lastConfirmation, true);
    ASSERT_TRUE(s->showsReview());
    // A reply by itself must leave the live project alone; onGrade runs from approve() and not
    // when the draft arrives.
    EXPECT_EQ(f.document.students, f.run.project.students) << "nothing written before the approval";
    EXPECT_EQ(s->usage()->inputTokens + s->usage()->outputTokens, 1500);
    // Page indexes count from 0 and labels from 1.
    EXPECT_EQ(s->pageLabel(f.b.page(f.scan, 1)), QStringLiteral("Pagina 2"));

    const auto approval = s->draft()->approvalAsProposed();
    ASSERT_TRUE(approval);
    // Approving hands the approval to onGrade, then moves to the next target and clears the draft
    // and the request of the old one, so a second approval cannot use them.
    EXPECT_TRUE(s->approve(*approval));
    EXPECT_EQ(f.grades, 1);
    EXPECT_EQ(s->batch(), 1) << "on to the next target";
    EXPECT_FALSE(s->draft());
    EXPECT_FALSE(s->prepared());
    ASSERT_EQ(f.approvals.size(), 1);
    // The maximum of 3 less two strikes of one point each.
    EXPECT_EQ(f.approvals[0].awardedPoints(), 1);
    ASSERT_EQ(f.approvals[0].strikes.size(), 2);
    EXPECT_EQ(f.approvals[0].strikes[0].comment, QStringLiteral("fout 1"));
    EXPECT_FALSE(f.approvals[0].isAdditive);

    // The next target was prepared from the run's snapshot, which the document no longer
    // matches: the re-check before the post refuses and nothing is sent.
    ASSERT_TRUE(f.settle([&] { return s->quota().has_value(); }));
    s->submit();
    ASSERT_TRUE(f.settle([&] { return !s->sending(); }));
    EXPECT_EQ(s->error(), CloudAssessmentError::projectChanged().description());
    // Still the one post of the first target.
    EXPECT_EQ(f.service->posts, 1);
    // With two targets the batch index runs from 0 to 1. At 1 there is no next target, so dismiss
    // is called and the index stays put.
    s->advance();
    EXPECT_EQ(f.dismissed, 1) << "past the last target the sheet closes";
    EXPECT_EQ(s->batch(), 1);
}

TEST(CloudAssessmentRun, AProjectChangedMeanwhileIsNotSentAndSkippingClearsTheTarget)
{
    RunFixture f(CloudAssessmentRun::Mode::linking);
    auto s = f.started();
    ASSERT_TRUE(f.settle([&] { return s->quota().has_value(); }));
    // Project is a value, so this touches the live copy while the snapshot keeps both of Anna's
    // pages. It happens after the preflight, so the check at sending has to find it.
    f.document.students[0].pages.removeLast();
    s->submit();
    ASSERT_TRUE(f.settle([&] { return !s->sending(); }));
    EXPECT_EQ(f.service->posts, 0);
    EXPECT_EQ(s->error(), CloudAssessmentError::projectChanged().description());
    EXPECT_FALSE(s->showsSendButton());
    // After a failure the button offers to skip the target; after a staged reply it reads as going
    // on to the next one.
    EXPECT_EQ(s->nextTitle(), QStringLiteral("Sla taak over"));
    s->advance();
    EXPECT_EQ(s->batch(), 1);
    // Read before the event loop runs again: the error and quota of the skipped target must be
    // gone at once, not when the new preparation replaces them.
    EXPECT_FALSE(s->error());
    EXPECT_FALSE(s->quota());
    EXPECT_FALSE(s->showsNextButton());

    // A linking reply on an unchanged project stages its regions.
    f.document = f.run.project;
    LinkingRecognitionManifest::LocalProposal region{CloudFrameProposal::Source::student(f.b.page(f.scan, 0)),
                                                     QRectF(0.1, 0.1, 0.5, 0.2), QStringLiteral("1"), std::nullopt, false};
    // Set while the second target is still in its preflight; the state reaches the service through
    // the shared pointer, so the later post gets this reply.
    f.service->reply = {CloudRun::Reply{{10, 5}, CloudRun::Quota{std::nullopt, 1, true}, QList{region}, nullptr, std::nullopt},
                        {}};
    ASSERT_TRUE(f.settle([&] { return s->quota().has_value(); }));
    s->submit();
    ASSERT_TRUE(f.settle([&] { return !s->sending(); }));
    EXPECT_EQ(s->linkCount(), 1);
    EXPECT_EQ(f.document.cloudLinkingProposals->size(), 1);
    EXPECT_EQ(s->nextTitle(), QStringLiteral("Volgende taak"));
}

TEST(CloudAssessmentRun, ALateResultOfAnEarlierTargetOrAClosedSheetIsDropped)
{
    RunFixture f;
    f.service->reply = {CloudRun::Reply{{1, 1}, CloudRun::Quota{std::nullopt, 400000, false}, std::nullopt,
                                        std::make_shared<int>(1), std::nullopt},
                        {}};
    f.service->draft = draftFor(f, 1);
    auto s = f.started();
    // Called before the event loop has run, so the first preparation is overtaken. If its result
    // landed anyway, the second target would show the request of the first.
    s->advance(); // while the first preparation runs
    ASSERT_TRUE(f.settle([&] { return s->quota().has_value(); }));
    EXPECT_EQ(s->batch(), 1);
    s->submit();
    s->cancel(); // "Stop"
    // There is no condition to wait for when nothing should happen, so a fixed 50 ms gives a late
    // reply the chance to show itself.
    QTest::qWait(50);
    EXPECT_FALSE(s->draft());
    EXPECT_EQ(f.grades, 0);
}

TEST(CloudAssessmentRun, RejectingADraftWritesNothingAndMovesOn)
{
    RunFixture f;
    f.service->reply = {CloudRun::Reply{{1, 1}, CloudRun::Quota{std::nullopt, 400000, false}, std::nullopt,
                                        std::make_shared<int>(1), std::nullopt},
                        {}};
    f.service->draft = draftFor(f, 1);
    auto s = f.started();
    ASSERT_TRUE(f.settle([&] { return s->quota().has_value(); }));
    s->submit();
    ASSERT_TRUE(f.settle([&] { return s->showsReview(); }));
    // Rejecting moves on just as approving does and clears the draft, but bypasses onGrade, so the
    // live project still equals the snapshot.
    s->reject();
    EXPECT_EQ(f.grades, 0);
    EXPECT_EQ(f.document.students, f.run.project.students);
    EXPECT_EQ(s->batch(), 1);
    EXPECT_FALSE(s->draft());
}
