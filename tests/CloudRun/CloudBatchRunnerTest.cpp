// The batch runner: the checks at start, the run of its sub-requests over the loopback servers one
// after another, the outcomes and the final status, the task centre's row, cancelling, and the
// history of finished jobs.
#include "tests/support/CloudBatchFixtures.h"
#include "tests/support/CloudFixtures.h"
#include "Zervikon/Cloud/CloudAssessmentError.h"
#include "Zervikon/Cloud/CloudPreparationError.h"
#include "Zervikon/CloudRun/CloudBatchRunner.h"
#include "Zervikon/Session/BackgroundTasks.h"
#include "Zervikon/Session/CloudBatchTaskCentre.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>

using namespace zv;
using namespace std::chrono_literals;
using test::CloudReleaseStage;
using test::LoopbackHttpsServer;
using Mode = CloudAssessmentRun::Mode;
using Status = CloudBatchRunner::Status;
using Source = CloudAssessmentPayload::Source;
using ServerReply = LoopbackHttpsServer::Reply;

namespace {

// Runs the events until `done` holds; false after 20 s.
bool runEventsUntil(const std::function<bool()>& done)
{
    // `done` is tested before the clock is looked at, so a condition that already holds returns
    // true without handling an event.
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 20000)
            return false;
        // Returns as soon as nothing is pending, or after about 5 ms, so `done` is polled again
        // even when no further event arrives. The jobs need this loop to advance.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// The open document: the project now, and the window's callbacks writing into it.
struct BatchDocument {
    // The flag is set to true or left out, not stored as false. It has to be set before the copy
    // below, or snapshot and document would differ from the start and the batches would count as
    // changed.
    explicit BatchDocument(bool fixture = false)
    {
        c.project.cloudTrialFixture = fixture ? std::optional(true) : std::nullopt;
        snapshot = c.project;
    }

    // The window's callbacks over this document; `afterWrite` runs after every write.
    CloudBatchRunner::Callbacks callbacks()
    {
        // The callbacks hold `this`, so the document has to outlive each job started with them.
        CloudBatchRunner::Callbacks cb = CloudBatchRunner::documentCallbacks(
            snapshot, [this] { return c.project; },
            [this](const Project& p) {
                // The whole project is replaced before `afterWrite` runs. Edits made there
                // therefore land in the new project, and the next read by the runner sees them.
                c.project = p;
                ++writes;
                afterWrite();
            });
        // `stage` is captured before the assignment replaces the member, so it holds the original
        // callback; calling `cb.linkingProposal` inside would call this lambda again. The list is
        // recorded first, so it is kept even when staging throws.
        cb.linkingProposal = [this, stage = cb.linkingProposal](const QList<LinkingRecognitionManifest::LocalProposal>& p) {
            staged.append(p);
            stage(p);
        };
        return cb;
    }
    bool hasProposal(const Student& s) const
    {
        return s.automaticGradingProposals && s.automaticGradingProposals->contains("1");
    }

    test::BatchClass c;
    Project snapshot;
    int writes = 0;
    QList<LinkingRecognitionManifest::LocalProposal> staged;
    // Does nothing by default, because the write callback calls it without a check and an empty
    // `std::function` would throw.
    std::function<void()> afterWrite = [] {};
};

// The product server with a reviewed build: quota, capabilities and assessment replies.
struct ProductCloud {
    ProductCloud()
    {
        // The handler tells the three kinds of request apart by their target and answers 404 to
        // anything else, so an unexpected call fails instead of passing unnoticed.
        product.server.setHandler([this](const LoopbackHttpsServer::Request& r) {
            // `remaining` is read anew for each quota request, so a test can lower it between two
            // items and the next lookup sees the new value.
            if (r.target.contains("app-quota"))
                return ServerReply::ok(QJsonDocument(test::quotaObject(500000, remaining)).toJson(), "application/json");
            if (r.path().endsWith("/capabilities"))
                return test::cloudJsonReply(test::contractCapabilities());
            if (r.path().endsWith("/assessment")) {
                // `n` counts from zero while `posts` already includes this request. With
                // `slowPost` 1 the second post is delayed, and `posts` reads 2 during that delay.
                const int n = posts++;
                // The reply is built from the decoded request, so its kind follows what was really
                // sent. The second corrector test depends on this to get a reply without a review.
                const auto request = CloudAssessmentPayload::Request::decode(r.body);
                ServerReply reply = test::cloudJsonReply(test::validAssessmentReply(request, "openai"));
                // The default of -1 matches no post. Four seconds leaves a test time to act while
                // the reply is outstanding, and stays well below the 20 s limit of
                // `runEventsUntil`.
                if (n == slowPost)
                    reply.delay = 4s;
                return reply;
            }
            return ServerReply::withStatus(404);
        });
    }
    // Declared first, so the stage is set before the server and the client are constructed and is
    // restored only after both are gone.
    CloudReleaseStage stage{CloudReleaseStage::Stage::reviewed};
    test::LoopbackProductServer product;
    CloudAssessmentClient client = test::LoopbackProductServer::client();
    std::atomic<qint64> remaining{500000};
    std::atomic<int> posts{0};
    // A plain int, unlike the two atomics above: tests set it before they start the first job and
    // leave it alone afterwards.
    int slowPost = -1;
};

struct RunnerHarness {
    RunnerHarness() { runner.setTaskCentre(std::make_shared<CloudBatchTaskCentre>(tasks)); }
    // Dereferences without a check, so the id must belong to a job that the runner still keeps.
    const CloudBatchRunner::Job& job(const QUuid& id) const { return *runner.job(id); }
    // False for a job the runner no longer keeps, so waiting on this for a job that is dropped as
    // it ends would run into the time limit.
    bool finished(const QUuid& id) const { return runner.job(id) && runner.job(id)->isFinished(); }
    // Joins title and raw status in the order of the outcomes, as in "Bram Jansen · 1 failed", so
    // one comparison covers order, text and status, and also shows that no outcome is missing or
    // extra.
    QStringList titles(const QUuid& id) const
    {
        QStringList out;
        for (const auto& o : job(id).outcomes)
            out << o.title + " " + CloudBatchRunner::rawValue(o.status);
        return out;
    }

    // Declared before the runner and so destroyed after it, because the runner's task centre keeps
    // its rows here.
    BackgroundTasks tasks;
    CloudBatchRunner runner;
};

// Outcomes carry the error as text, so the tests compare descriptions instead of error cases.
QString described(CloudAssessmentError::Case c) { return CloudAssessmentError(c).description(); }

} // namespace

TEST(CloudBatchRunner, StatusesTitlesSymbolsAndFinalStatus)
{
    EXPECT_EQ(CloudBatchRunner::title(Status::reviewRequired), "Controle vereist");
    EXPECT_EQ(CloudBatchRunner::symbol(Status::partial), CloudBatchRunner::symbol(Status::failed));
    EXPECT_EQ(CloudBatchRunner::statusFromRaw("reviewRequired"), Status::reviewRequired);
    // Raw values are matched with case, and an unknown one gives an empty result instead of a
    // default status.
    EXPECT_FALSE(CloudBatchRunner::statusFromRaw("ReviewRequired"));
    EXPECT_EQ(CloudBatchTaskCentre::outcome(Status::reviewRequired), BackgroundTaskOutcome::success);
    // A job that is still running has no end result, so the mapping falls to failed and cannot be
    // shown as a success.
    EXPECT_EQ(CloudBatchTaskCentre::outcome(Status::running), BackgroundTaskOutcome::failed);

    using End = CloudBatchRunner::End;
    // Sets just the counts and the outcomes, so each row below differs from the next in nothing
    // else than these and the way the job ended.
    const auto job = [](qint64 total, qint64 excluded, QList<Status> statuses) {
        CloudBatchRunner::Job j;
        j.total = total;
        j.excludedCount = excluded;
        for (Status s : statuses)
            j.outcomes.append({QUuid::createUuid(), "x", s, std::nullopt});
        return j;
    };
    // Full success needs every item to succeed and nothing to be excluded: two successes with one
    // exclusion are already partial. A job broken off after one success and one failure out of
    // three is partial too. Cancelling goes before the outcomes, so a success gained earlier does
    // not turn the status into partial.
    const struct {
        CloudBatchRunner::Job job;
        End end;
        Status expected;
    } rows[] = {
        {job(2, 0, {Status::reviewRequired, Status::reviewRequired}), End::ranThrough, Status::reviewRequired},
        {job(2, 1, {Status::reviewRequired, Status::reviewRequired}), End::ranThrough, Status::partial},
        {job(2, 0, {Status::reviewRequired, Status::failed}), End::ranThrough, Status::partial},
        {job(2, 0, {Status::failed, Status::failed}), End::ranThrough, Status::failed},
        {job(3, 0, {Status::reviewRequired, Status::failed}), End::interrupted, Status::partial},
        // Stopped by the quota before anything succeeded: nothing was done, so not partial.
        {job(3, 0, {Status::failed}), End::interrupted, Status::failed},
        {job(3, 0, {Status::reviewRequired}), End::cancelled, Status::cancelled},
    };
    for (const auto& row : rows)
        EXPECT_EQ(CloudBatchRunner::finalStatus(row.job, row.end), row.expected)
            << row.job.outcomes.size() << " outcomes, end " << int(row.end);
}

TEST(CloudBatchRunner, ProgressTextsAndSourceTitles)
{
    // No outcomes are added, so the count stands at 0 of 12 while the first of two requests is
    // active. Linking counts source pages, and one request can hold several, which is why its text
    // shows both counts.
    CloudBatchRunner::Job linking;
    linking.mode = Mode::linking;
    linking.total = 12;
    linking.requestCount = 2;
    linking.activeRequest = 1;
    EXPECT_EQ(CloudBatchRunner::modeProgress(linking), "0 van 12 bronpagina’s verwerkt · Deelverzoek 1 van 2");
    // Grading has one item per request, so its text leaves the request count out and gives three
    // outcomes over a total of five.
    CloudBatchRunner::Job grading;
    grading.mode = Mode::grading;
    grading.total = 5;
    for (int i = 0; i < 3; ++i)
        grading.outcomes.append({QUuid::createUuid(), "x", Status::reviewRequired, std::nullopt});
    EXPECT_EQ(CloudBatchRunner::modeProgress(grading), "3 van 5 verwerkt");

    test::BatchClass c;
    c.bram().pages.prepend(c.page(1)); // page 1 now also Bram's: the first in roster order names it
    const Project& p = c.project;
    EXPECT_EQ(CloudBatchRunner::sourceTitle(Source::student(c.page(1)), p), "Anna de Vries · Pagina 2");
    // A page that belongs to no student gets a general title instead of a name. Page indexes count
    // from zero and titles from one, so index 0 reads "Pagina 1".
    EXPECT_EQ(CloudBatchRunner::sourceTitle(Source::student(PageRef{QUuid::createUuid(), 0}), p), "Leerlingwerk · Pagina 1");
    EXPECT_EQ(CloudBatchRunner::sourceTitle(Source::exam(1), p), "Toets · Pagina 2");
    EXPECT_EQ(CloudBatchRunner::sourceTitle(Source::solution(2), p), "Correctiemodel · Pagina 3");
    // The reservation grows in step with the count, and both modes come to 12000 for each: 3 ×
    // 12000 = 36000 and 2 × 12000 = 24000.
    EXPECT_EQ(CloudBatchRunner::reservation(Mode::linking, 3), 36000);
    EXPECT_EQ(CloudBatchRunner::reservation(Mode::secondCorrector, 2), 24000);
}

TEST(CloudBatchRunner, StartRefusesBeforeAnythingIsRegistered)
{
    // One runner serves all the refusals below, so a single look at its empty job and task lists
    // afterwards shows that none of them left anything behind.
    RunnerHarness h;
    BatchDocument doc;
    const CloudAssessmentClient client;
    const CloudBatchPreparation batch({test::gradingItem(doc.snapshot, doc.c.anna(), "1")}, {});
    // Turns the result of a start into one text: the description of either error type, or
    // "started" when nothing was thrown. An exception of another type passes through and fails the
    // test.
    const auto refusal = [&](Mode mode, const CloudBatchPreparation& p, const QString& digest,
                             std::optional<CloudLinkingBatchCapabilities> caps, CloudBatchRunner::Callbacks cb) {
        try {
            h.runner.start(mode, doc.snapshot, p, digest, client, caps, std::move(cb));
        } catch (const CloudAssessmentError& e) {
            return e.description();
        } catch (const CloudAssessmentPayload::PreparationError& e) {
            return e.errorDescription();
        }
        return QString("started");
    };
    const QString changed = described(CloudAssessmentError::Case::projectChanged);
    // The empty batch comes with its own matching digest, so it is the lack of items that refuses
    // it and not the digest.
    EXPECT_EQ(refusal(Mode::grading, CloudBatchPreparation(), CloudBatchPreparation().digest(), {}, doc.callbacks()), changed);
    // Has the length of a SHA-256 in hex but belongs to no batch here, so the comparison with the
    // batch's real digest refuses it.
    EXPECT_EQ(refusal(Mode::grading, batch, QString(64, 'a'), {}, doc.callbacks()), changed);
    // The score goes into the document and not into the snapshot. Batch and digest still match
    // each other, so this refusal has to come from comparing the snapshot with the document as it
    // is now.
    doc.c.anna().scores.insert("1", 1);
    EXPECT_EQ(refusal(Mode::grading, batch, batch.digest(), {}, doc.callbacks()), changed) << "graded since";
    // Undoes the grading, or the linking cases below would be refused for this change instead of
    // for their own reason.
    doc.c.project = doc.snapshot;

    // Linking: capabilities and the linking callback are required; the limits hold for each body.
    const CloudBatchPreparation linking({test::linkingItem({Source::student(doc.c.page(0)), Source::exam(0)})}, {});
    const CloudLinkingBatchCapabilities caps =
        CloudLinkingBatchCapabilities::decode(QJsonDocument(test::contractCapabilities()).toJson());
    EXPECT_EQ(refusal(Mode::linking, linking, linking.digest(), std::nullopt, doc.callbacks()), changed);
    CloudBatchRunner::Callbacks noLinking = doc.callbacks();
    // Clears just this callback and leaves the others set, so the refusal can have no other cause.
    noLinking.linkingProposal = nullptr;
    EXPECT_EQ(refusal(Mode::linking, linking, linking.digest(), caps, noLinking), changed);
    // A body limit one byte short of the approved body refuses; exactly its size passes.
    const qint64 bodySize = LinkingRecognitionManifest(linking, doc.snapshot).approve(true, doc.c.project).data.size();
    CloudLinkingBatchCapabilities tight = caps;
    tight.linkingRecognitionBatch.maxBodyBytes = bodySize - 1;
    // A limit that is exceeded is reported with the preparation error and not with
    // `projectChanged`, which is why `refusal` catches two types.
    EXPECT_EQ(refusal(Mode::linking, linking, linking.digest(), tight, doc.callbacks()),
              CloudAssessmentPayload::PreparationError(CloudAssessmentPayload::PreparationError::Case::limitExceeded)
                  .errorDescription());
    EXPECT_TRUE(h.runner.jobs().isEmpty());
    EXPECT_TRUE(h.tasks.entries().isEmpty());

    tight.linkingRecognitionBatch.maxBodyBytes = bodySize;
    // Equal to the number of images in the body, so together with the body size this shows that
    // both limits may be reached exactly.
    tight.linkingRecognitionBatch.maxImages = 2;
    EXPECT_EQ(refusal(Mode::linking, linking, linking.digest(), tight, doc.callbacks()), "started");
    ASSERT_EQ(h.runner.jobs().size(), 1);
    const CloudBatchRunner::Job& job = h.runner.jobs().front();
    EXPECT_EQ(job.total, 2) << "the images of the approved bodies";
    EXPECT_EQ(job.requestCount, 1);
    EXPECT_EQ(job.status, Status::running);
    EXPECT_TRUE(h.runner.isRunning(job.id));
    // No events have run since the start, so no request has been made yet. The job therefore ends
    // cancelled with an empty list of outcomes.
    h.runner.cancel(job.id);
    EXPECT_TRUE(runEventsUntil([&] { return h.finished(job.id); }));
    EXPECT_EQ(h.job(job.id).status, Status::cancelled);
    EXPECT_TRUE(h.job(job.id).outcomes.isEmpty());
}

TEST(CloudBatchRunner, AGradingBatchRunsItemByItemStopsAtTheQuotaAndKeepsStaleItemsOut)
{
    ProductCloud cloud;
    RunnerHarness h;
    BatchDocument doc;
    // The order matters: Anna's write triggers the two changes that decide how Bram and Cas end.
    const CloudBatchPreparation batch({test::gradingItem(doc.snapshot, doc.c.anna(), "1"),
                                       test::gradingItem(doc.snapshot, doc.c.bram(), "1"),
                                       test::gradingItem(doc.snapshot, doc.c.cas(), "1")},
                                      {});
    // While Anna's result is written the teacher grades Bram by hand, and the quota runs low.
    doc.afterWrite = [&] {
        doc.c.bram().scores.insert("1", 3);
        // Enough to answer the quota request, but too little for another item. It is lowered only
        // after Anna's item has passed, so the job breaks off halfway.
        cloud.remaining = 100;
    };
    const QUuid id = h.runner.start(Mode::grading, doc.snapshot, batch, batch.digest(), cloud.client, std::nullopt,
                                    doc.callbacks());
    ASSERT_EQ(h.tasks.entries().size(), 1);
    EXPECT_EQ(h.tasks.entries()[0].projectName, "Cloudbatch");
    EXPECT_EQ(h.tasks.entries()[0].activity.kind, BackgroundTaskActivity::Kind::questions);
    EXPECT_EQ(h.tasks.entries()[0].activity.detail, QString("0 van 3 verwerkt"));
    // The fraction is present and zero, not absent, because the total is known before the first
    // item runs.
    EXPECT_EQ(h.tasks.entries()[0].activity.fraction, 0.0);
    EXPECT_TRUE(h.tasks.entries()[0].canStop);
    EXPECT_EQ(cloud.posts, 0) << "nothing leaves before start returns";

    ASSERT_TRUE(runEventsUntil([&] { return h.finished(id); }));
    // Anna succeeds. Bram's answer was graded in the meantime, so his item fails by itself and the
    // batch goes on. Cas's item is still current but does not fit the quota, which ends the job.
    EXPECT_EQ(h.titles(id), (QStringList{"Anna de Vries · 1 reviewRequired", "Bram Jansen · 1 failed",
                                         "Cas Peeters · 1 failed"}));
    EXPECT_EQ(h.job(id).outcomes[1].message, described(CloudAssessmentError::Case::projectChanged));
    EXPECT_EQ(h.job(id).outcomes[2].message, described(CloudAssessmentError::Case::insufficientQuota));
    EXPECT_EQ(h.job(id).status, Status::partial);
    // Counts the requests that were begun, also those that failed before anything was sent, so it
    // reaches 3 although the server saw one post.
    EXPECT_EQ(h.job(id).activeRequest, 3);
    EXPECT_EQ(cloud.posts, 1) << "neither the stale item nor the one over the quota was sent";
    EXPECT_FALSE(h.runner.isRunning(id));
    // The row disappears when the job ends; the result stays readable through `lastOutcome`.
    EXPECT_TRUE(h.tasks.entries().isEmpty());
    EXPECT_EQ(h.tasks.lastOutcome(), BackgroundTaskOutcome::partial);

    // Failed items write nothing. One write also means that `afterWrite` ran once, so the grading
    // and the low quota both date from Anna's result.
    EXPECT_EQ(doc.writes, 1);
    EXPECT_TRUE(doc.hasProposal(doc.c.anna()));
    EXPECT_FALSE(doc.hasProposal(doc.c.bram()));
    EXPECT_FALSE(doc.hasProposal(doc.c.cas()));
    EXPECT_EQ(doc.c.bram().scores.value("1"), 3) << "the teacher's grading stays";
}

TEST(CloudBatchRunner, AQuotaTooLowForTheFirstItemEndsTheJobFailedWithNothingSent)
{
    ProductCloud cloud;
    // Set before the start, so the first quota lookup already finds too little.
    cloud.remaining = 10;
    RunnerHarness h;
    BatchDocument doc;
    const CloudBatchPreparation batch({test::gradingItem(doc.snapshot, doc.c.anna(), "1"),
                                       test::gradingItem(doc.snapshot, doc.c.bram(), "1")},
                                      {});
    const QUuid id = h.runner.start(Mode::grading, doc.snapshot, batch, batch.digest(), cloud.client, std::nullopt,
                                    doc.callbacks());
    ASSERT_TRUE(runEventsUntil([&] { return h.finished(id); }));
    // Bram has no outcome at all: a quota failure stops the job, where a stale item would have let
    // it continue.
    EXPECT_EQ(h.titles(id), QStringList{"Anna de Vries · 1 failed"});
    // Nothing succeeded, so the status is failed and not partial, although one of the two items
    // was not tried.
    EXPECT_EQ(h.job(id).status, Status::failed);
    EXPECT_EQ(h.tasks.lastOutcome(), BackgroundTaskOutcome::failed);
    EXPECT_EQ(cloud.posts, 0);
    EXPECT_EQ(doc.writes, 0);
}

TEST(CloudBatchRunner, CancellingWhileARequestIsOnTheWireDropsItsReply)
{
    ProductCloud cloud;
    // The second post, which is Bram's, gets the slow reply. Anna's result is in by then, so the
    // test can also show that earlier results survive cancelling.
    cloud.slowPost = 1;
    RunnerHarness h;
    BatchDocument doc;
    const CloudBatchPreparation batch({test::gradingItem(doc.snapshot, doc.c.anna(), "1"),
                                       test::gradingItem(doc.snapshot, doc.c.bram(), "1"),
                                       test::gradingItem(doc.snapshot, doc.c.cas(), "1")},
                                      {CloudBatchExclusion("Anna de Vries · 2", "Geen antwoordgebied.")});
    const QUuid id = h.runner.start(Mode::grading, doc.snapshot, batch, batch.digest(), cloud.client, std::nullopt,
                                    doc.callbacks());
    // The count rises as the server takes the request, before the delay, so from here on Bram's
    // reply is still outstanding.
    ASSERT_TRUE(runEventsUntil([&] { return cloud.posts == 2; }));
    EXPECT_EQ(h.job(id).activeRequest, 2);
    // The excluded answer is not part of the total: three prepared items, of which Anna's is done,
    // give 1 of 3.
    EXPECT_EQ(h.tasks.entries()[0].activity.detail, QString("1 van 3 verwerkt"));
    EXPECT_DOUBLE_EQ(*h.tasks.entries()[0].activity.fraction, 1.0 / 3);
    h.tasks.stop(id); // the task centre's stop button
    ASSERT_TRUE(runEventsUntil([&] { return h.finished(id); }));
    // The item that was interrupted gets no outcome, neither failed nor cancelled; only what had
    // ended before the stop is listed.
    EXPECT_EQ(h.titles(id), QStringList{"Anna de Vries · 1 reviewRequired"});
    EXPECT_EQ(h.job(id).status, Status::cancelled);
    EXPECT_EQ(h.job(id).excludedCount, 1);
    EXPECT_EQ(h.tasks.lastOutcome(), BackgroundTaskOutcome::cancelled);
    EXPECT_FALSE(doc.hasProposal(doc.c.bram())) << "the reply on the wire is dropped";
    // Cas's item is not sent after the stop, so the count stays at Anna's and Bram's posts.
    EXPECT_EQ(cloud.posts, 2);
    // Cancelling a finished or unknown job changes nothing.
    h.runner.cancel(id);
    h.runner.cancel(QUuid::createUuid());
    EXPECT_EQ(h.job(id).status, Status::cancelled);
}

TEST(CloudBatchRunner, ASecondCorrectorReplyWithoutAReviewFailsThatItemOnly)
{
    ProductCloud cloud;
    RunnerHarness h;
    BatchDocument doc;
    // The scores are set before the snapshot is taken again, so snapshot and document agree and
    // the start does not refuse the batch as changed.
    doc.c.anna().scores.insert("1", 2);
    doc.c.bram().scores.insert("1", 1);
    doc.snapshot = doc.c.project;
    CloudBatchPreparedItem anna = test::gradingItem(doc.snapshot, doc.c.anna(), "1", true);
    // Bram's item asks for a review, but its request is a grading request: the reply has none.
    CloudBatchPreparedItem bram = test::gradingItem(doc.snapshot, doc.c.bram(), "1", true);
    // Swapped before the batch is built, so the digest covers the replaced request and the start
    // accepts it.
    bram.prepared = test::gradingRequest(doc.snapshot, doc.c.bram(), "1");
    // The failing item goes first, so Anna's success after it shows that the batch carries on.
    const CloudBatchPreparation batch({bram, anna}, {});
    const QUuid id = h.runner.start(Mode::secondCorrector, doc.snapshot, batch, batch.digest(), cloud.client,
                                    std::nullopt, doc.callbacks());
    ASSERT_TRUE(runEventsUntil([&] { return h.finished(id); }));
    EXPECT_EQ(h.titles(id), (QStringList{"Bram Jansen · 1 failed", "Anna de Vries · 1 reviewRequired"}));
    EXPECT_EQ(h.job(id).outcomes[0].message, described(CloudAssessmentError::Case::invalidResponse));
    EXPECT_EQ(h.job(id).status, Status::partial);
    // Both requests were sent: the missing review comes to light in the reply, not in a check
    // beforehand.
    EXPECT_EQ(cloud.posts, 2);
}

TEST(CloudBatchRunner, OnlyTheEightLatestFinishedJobsAreKeptAndRunningOnesStay)
{
    ProductCloud cloud;
    // The first post belongs to the job that has to keep running. The ten jobs after it fail
    // without posting, so they cannot take its place as post 0.
    cloud.slowPost = 0;
    RunnerHarness h;
    BatchDocument doc;
    const CloudBatchPreparation slow({test::gradingItem(doc.snapshot, doc.c.anna(), "1")}, {});
    const QUuid running = h.runner.start(Mode::grading, doc.snapshot, slow, slow.digest(), cloud.client, std::nullopt,
                                         doc.callbacks());
    // Jobs that fail at once: their answer is graded right after the start.
    QList<QUuid> finished;
    // The ten jobs have to end within the 4 s in which the first job waits for its reply, or it
    // would no longer be running at the comparison below.
    for (int i = 0; i < 10; ++i) {
        // A document of its own for each pass, so grading Bram here leaves the others alone. It
        // may go at the end of the pass because its job has finished by then.
        BatchDocument stale;
        const CloudBatchPreparation batch({test::gradingItem(stale.snapshot, stale.c.bram(), "1")}, {});
        const QUuid id = h.runner.start(Mode::grading, stale.snapshot, batch, batch.digest(), cloud.client,
                                        std::nullopt, stale.callbacks());
        // After the checks at the start but before any event has run, so the start succeeds and
        // the check of the item itself finds the change.
        stale.c.bram().scores.insert("1", 1);
        ASSERT_TRUE(runEventsUntil([&] { return h.finished(id); }));
        EXPECT_EQ(h.job(id).status, Status::failed);
        finished.append(id);
    }
    QList<QUuid> kept;
    for (const auto& job : h.runner.jobs())
        kept.append(job.id);
    // Of ten finished jobs the first two go and eight remain. The running job keeps its place at
    // the front and does not count towards the eight.
    EXPECT_EQ(kept, QList<QUuid>{running} + finished.mid(2));
    // Once it ends it is the oldest of nine finished jobs, and goes.
    h.runner.cancel(running);
    // Waits for `isRunning` to turn false, because the job is dropped as it ends and `finished`
    // would stay false.
    ASSERT_TRUE(runEventsUntil([&] { return !h.runner.isRunning(running); }));
    EXPECT_FALSE(h.runner.job(running));
    EXPECT_EQ(h.runner.jobs().size(), 8);
    // Age follows the order of starting, not of ending: the job that ended last is the one to go,
    // and the eight others keep their places.
    EXPECT_EQ(h.runner.jobs().front().id, finished[2]);
}

TEST(CloudBatchRunner, ALinkingBatchSendsOpaqueReferencesAndStagesTheMappedFrames)
{
    CloudReleaseStage stage(CloudReleaseStage::Stage::trial);
    test::LoopbackCloudServer cloud;
    RunnerHarness h;
    BatchDocument doc(true);
    QList<QByteArray> bodies;
    // The service finds question 1 on the first image and leaves the second out.
    cloud.server.setHandler([&](const LoopbackHttpsServer::Request& r) {
        const QJsonObject body = QJsonDocument::fromJson(r.body).object();
        bodies.append(r.body);
        const QJsonArray images = body["images"].toArray();
        QString firstQuestion;
        // The references are made up per request, so the handler looks up the one for label "1" in
        // the body, as a real service would have to.
        for (const auto& q : body["questions"].toArray())
            if (q.toObject()["label"] == "1")
                firstQuestion = q.toObject()["exerciseRef"].toString();
        QJsonArray outcomes;
        for (qsizetype i = 0; i < images.size(); ++i) {
            const QJsonObject image = images[i].toObject();
            QJsonArray frames;
            if (i == 0)
                frames.append(QJsonObject{{"rect", QJsonObject{{"x", 0.1}, {"y", 0.2}, {"width", 0.5}, {"height", 0.25}}},
                                          {"exerciseRef", firstQuestion},
                                          {"needsReview", false}});
            // The references and the role are returned as they came in, because the runner needs
            // them to map each outcome back to its own source.
            QJsonObject outcome{{"sourceRef", image["sourceRef"]},
                                {"documentRole", image["documentRole"]},
                                {"logicalPageRef", image["logicalPageRef"]},
                                {"status", i == 0 ? "completed" : "excluded"},
                                {"frames", frames}};
            // An excluded image carries a code and an empty list of frames. The code returns below
            // as the message of its outcome.
            if (i > 0)
                outcome.insert("errorCode", "blank_page");
            outcomes.append(outcome);
        }
        return test::cloudJsonReply(QJsonObject{
            {"schemaVersion", 1},
            {"requestID", body["jobRef"]},
            {"kind", "linkQuestions"},
            {"provider", "synthetic"},
            {"quota", test::quotaObject(500000, 400000)},
            {"usage", QJsonObject{{"inputTokens", 100}, {"outputTokens", 10}}},
            {"proposal", QJsonObject{{"schemaVersion", 1}, {"jobRef", body["jobRef"]}, {"outcomes", outcomes}}}});
    });
    const CloudLinkingBatchCapabilities caps =
        CloudLinkingBatchCapabilities::decode(QJsonDocument(test::contractCapabilities()).toJson());
    const CloudBatchPreparation batch({test::linkingItem({Source::student(doc.c.page(1)), Source::exam(0)}),
                                       test::linkingItem({Source::student(doc.c.page(2))}, 90)},
                                      {});
    const QUuid id = h.runner.start(Mode::linking, doc.snapshot, batch, batch.digest(),
                                    test::LoopbackCloudServer::client(), caps, doc.callbacks());
    // Three pages are the two sources of the first item plus the one of the second. No request is
    // active yet, since no events have run since the start.
    EXPECT_EQ(h.tasks.entries()[0].activity.detail, QString("0 van 3 bronpagina’s verwerkt · Deelverzoek 0 van 2"));
    ASSERT_TRUE(runEventsUntil([&] { return h.finished(id); }));

    // A source the service excludes ends as cancelled, not as failed. Outcomes are listed per
    // source, so two requests give three of them.
    EXPECT_EQ(h.titles(id), (QStringList{"Anna de Vries · Pagina 2 reviewRequired", "Toets · Pagina 1 cancelled",
                                         "Bram Jansen · Pagina 3 reviewRequired"}));
    EXPECT_EQ(h.job(id).outcomes[1].message, QString("blank_page"));
    EXPECT_EQ(h.job(id).status, Status::partial) << "an excluded source is no success";
    // One frame from each of the two requests; the excluded source adds none.
    ASSERT_EQ(doc.staged.size(), 2);
    EXPECT_EQ(doc.staged[0].source, Source::student(doc.c.page(1)));
    EXPECT_EQ(doc.staged[0].questionNumber, QString("1"));
    EXPECT_EQ(doc.staged[0].bounds, QRectF(0.1, 0.2, 0.5, 0.25));
    EXPECT_FALSE(doc.staged[0].needsReview);
    ASSERT_TRUE(doc.c.project.cloudLinkingProposals);

    // What left the machine: references only, no name, no project identifier.
    ASSERT_EQ(bodies.size(), 2);
    // Both sides are put in upper case before identifiers are compared, and the braces are left
    // off, so an identifier is found in either case and with or without braces.
    for (const QByteArray& body : bodies) {
        for (const Student& s : doc.c.project.students) {
            EXPECT_FALSE(body.contains(s.name.toUtf8())) << s.name.toStdString();
            EXPECT_FALSE(body.toUpper().contains(s.id.toString(QUuid::WithoutBraces).toUpper().toUtf8()));
        }
        EXPECT_FALSE(body.toUpper().contains(doc.c.project.scans[0].id.toString(QUuid::WithoutBraces).toUpper().toUtf8()));
    }
}
