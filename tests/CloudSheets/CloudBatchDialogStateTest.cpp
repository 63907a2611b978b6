// The cloud batch dialog's state: the selectable lists, the selection and what a batch covers, the
// preparation tied to a revision with its pause, the quota and capabilities, and the start.
#include "tests/support/CloudFixtures.h"
#include "tests/support/Fakes.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/ProjectBuilder.h"
#include "Platform/Tasks/Cancellation.h"
#include "Zervikon/Cloud/CloudAssessmentError.h"
#include "Zervikon/Cloud/CloudPreparationError.h"
#include "Zervikon/CloudSheets/CloudBatchDialogState.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace zv;
using Mode = CloudAssessmentRun::Mode;
using Tab = CloudBatchDialogState::Tab;
using CloudAssessmentPayload::PreparationError;
using CloudAssessmentPayload::Prepared;

namespace CloudBatchDialogStateTest {

// Anna holds scan pages 0 and 1, Bram page 2 and (by mistake) Anna's page 1 too, Cas is missing
// without pages; questions 1, 2 and 3; a two-page test and a solution that does not open.
struct ClassFixture {
    // Students are numbered in the order they are added, so index 2 below is Cas. The solution
    // holds bytes that are not a PDF, to show that it yields no source items.
    ClassFixture()
    {
        scan = b.scan(3);
        b.student(QStringLiteral("Anna"), b.pages(scan, {0, 1}));
        b.student(QStringLiteral("Bram"), b.pages(scan, {2, 1}));
        b.student(QStringLiteral("Cas"));
        b.project.students[2].assignmentStatus = StudentAssignmentStatus::missing;
        for (const char* q : {"1", "2", "3"})
            b.question(QString::fromLatin1(q), 3);
        b.project.exercise = test::blankPdf(2);
        b.project.solution = QByteArray("not a pdf");
    }
    PageRef page(qint64 i) const { return b.page(scan, i); }
    const Student& student(int i) const { return b.project.students[i]; }
    test::ProjectBuilder b;
    int scan = 0;
};

// Services answered by the test: prepared requests of one small image per scope, capabilities and
// quota as set; what was asked is counted.
struct FakeServices {
    // The functions from services() capture this, so the object must outlive every dialog state
    // that uses them. Fields may be changed between runs, since the lambdas read them at each
    // call.
    std::optional<CloudLinkingBatchCapabilities> capabilities = contract();
    std::optional<CloudAssessmentResponse::Quota> quota = CloudAssessmentResponse::Quota{500000, 500000, false};
    // Whether it is set decides if start throws; the text itself is not passed on, and the error
    // is always the one for a changed project.
    std::optional<QString> refusal;
    // Atomic because pages are prepared on other threads than the test's: a test can hold a
    // preparation in duringPrepare and keep running its own event loop meanwhile.
    std::atomic<int> prepares{0}, quotaRequests{0}, capabilityRequests{0}, starts{0};
    std::function<void()> duringPrepare;
    std::optional<QString> approvedDigest;
    int images = 1;

    static CloudLinkingBatchCapabilities contract()
    {
        // Goes through the real decoder, so the fixture JSON has to be a form that the production
        // code accepts.
        return CloudLinkingBatchCapabilities::decode(QJsonDocument(test::contractCapabilities()).toJson());
    }

    CloudBatchDialogState::Services services()
    {
        CloudBatchDialogState::Services s;
        s.linkingCapabilities = [this](std::stop_token) {
            // Counted before the failure is thrown, so a refused request counts as asked.
            ++capabilityRequests;
            if (!capabilities)
                throw CloudAssessmentError(CloudAssessmentError::Case::unavailable);
            return *capabilities;
        };
        s.quota = [this](std::stop_token) {
            ++quotaRequests;
            if (!quota)
                throw CloudAssessmentError(CloudAssessmentError::Case::unavailable);
            return *quota;
        };
        s.prepare = [this](const Project&, const CloudAssessmentPayload::Scope& scope, std::stop_token stop) {
            ++prepares;
            // The hook comes before the cancellation check. A hook that blocks until the selection
            // has changed therefore ends in a cancellation, and one that throws stands for a page
            // that cannot be prepared.
            if (duringPrepare)
                duringPrepare();
            throwIfCancelled(stop);
            // Recognition scopes give a linking request and other scopes a grading one, so the
            // second corrector gets the grading kind here too.
            const bool recognition = std::holds_alternative<CloudAssessmentPayload::ScopeCase::RecognitionSources>(scope);
            return test::preparedRequest(recognition ? CloudAssessmentPayload::Kind::linkQuestions
                                                     : CloudAssessmentPayload::Kind::gradeQuestion,
                                         images);
        };
        // The real function, not a fake, so the tests see how the requests of separate pages are
        // merged into one batch item.
        s.combine = &CloudAssessmentPayload::combineRecognition;
        s.start = [this](const CloudBatchDialogState::StartRequest& r) {
            ++starts;
            // Recorded before a possible refusal, so it holds the digest of the last attempt,
            // whether or not that was accepted.
            approvedDigest = r.approvedDigest;
            if (refusal)
                throw CloudAssessmentError(CloudAssessmentError::Case::projectChanged);
            return QUuid::createUuid();
        };
        return s;
    }
};

struct StateFixture {
    // By default a local test client with a trial fixture, the combination that is permitted
    // without asking the capabilities. Tests of the production road pass false for localTest.
    explicit StateFixture(Mode mode, bool localTest = true, std::optional<bool> fixture = true)
    {
        project.cloudTrialFixture = fixture;
        client.isLocalTest = localTest;
        callbacks.currentProject = [this] { return project; };
        // Does nothing but has to be set: a linking batch without this callback cannot start.
        callbacks.linkingProposal = [](const QList<LinkingRecognitionManifest::LocalProposal>&) {};
        make(mode);
    }
    // Replaces the state by a new one built from the present project, client and callbacks. Call
    // it after changing one of these, because they are handed over at construction. The counters
    // in fake run on.
    void make(Mode mode)
    {
        state = std::make_unique<CloudBatchDialogState>(
            mode, project, client, callbacks, GradingMethod::additive, [this] { ++enqueued; }, fake.services(),
            time.scheduler);
    }
    // Lets the pause pass and waits for the run to end.
    bool settle()
    {
        // The pause passes on the manual clock, the preparation in real time on the event loop.
        // Asking for a result or an error as well matters because a state that has not begun is
        // not preparing either.
        time.scheduler.advance(CloudBatchDialogState::debounce);
        return QTest::qWaitFor([&] { return !state->preparing() && (state->preparation() || state->error()); }, 10000);
    }
    ClassFixture c;
    // Copied from the class fixture, so c has to be declared before it. Later changes to one do
    // not reach the other.
    Project project = c.b.project;
    CloudAssessmentClient client;
    CloudBatchRunner::Callbacks callbacks;
    FakeServices fake;
    struct {
        test::ManualScheduler scheduler;
    } time;
    int enqueued = 0;
    // Declared last and so destroyed first, while the services, scheduler and counter it refers to
    // still exist.
    std::unique_ptr<CloudBatchDialogState> state;
};

QStringList ids(const QList<CloudBatchDialogState::SourceItem>& items)
{
    QStringList out;
    for (const auto& i : items)
        out.append(i.id);
    return out;
}

// Rebuilds the id that the dialog gives a scan page: "work/", the scan's UUID in capitals without
// braces, and the page index counted from 0.
QString workID(const PageRef& p)
{
    return QStringLiteral("work/") + p.scanID.toString(QUuid::WithoutBraces).toUpper() + "/" + QString::number(p.pageIndex);
}

} // namespace CloudBatchDialogStateTest

using namespace CloudBatchDialogStateTest;

TEST(CloudBatchDialogState, ListsPupilsAndSourcePagesOnce)
{
    StateFixture f(Mode::linking);
    const CloudBatchDialogState& s = *f.state;
    ASSERT_EQ(s.pupils().size(), 2); // Cas is missing without pages
    EXPECT_EQ(s.pupils()[1].name, QStringLiteral("Bram"));
    // Anna's two pages, Bram's page 2 (his copy of page 1 is Anna's item), the test; no solution.
    EXPECT_EQ(ids(s.sourceItems()),
              (QStringList{workID(f.c.page(0)), workID(f.c.page(1)), workID(f.c.page(2)), "exam/0", "exam/1"}));
    // Index 1 is shown as page 2. The page also belongs to Bram, but the item carries the name of
    // the pupil who comes first.
    EXPECT_EQ(s.sourceItems()[1].title, QStringLiteral("Anna · Pagina 2"));
    EXPECT_EQ(s.sourceItems()[3].title, QStringLiteral("Toets · Pagina 1"));
    EXPECT_EQ(s.sourceItems()[3].source, CloudAssessmentPayload::Source::exam(0));
    // The tabs depend on the mode: linking works from source pages and has no questions tab,
    // grading has no sources tab.
    EXPECT_EQ(s.offeredTabs(), (QList<Tab>{Tab::students, Tab::sources}));

    StateFixture g(Mode::grading);
    EXPECT_EQ(g.state->offeredTabs(), (QList<Tab>{Tab::questions, Tab::students}));
    // Each tab must survive the round trip through its raw text. The capitalised "Questions" is
    // refused, so the match is exact.
    for (Tab tab : CloudBatchDialogState::allTabs)
        EXPECT_EQ(CloudBatchDialogState::tabFromRaw(CloudBatchDialogState::rawValue(tab)), tab);
    EXPECT_FALSE(CloudBatchDialogState::tabFromRaw(QStringLiteral("Questions")));
    EXPECT_EQ(CloudBatchDialogState::title(Tab::sources), QStringLiteral("Bronnen en pagina’s"));
}

TEST(CloudBatchDialogState, StartsWithEverythingSelectedOnce)
{
    StateFixture f(Mode::linking);
    CloudBatchDialogState& s = *f.state;
    EXPECT_FALSE(s.initialized());
    // Until appear() the tab is the general default, which linking does not even offer; appear()
    // moves it to the first fitting one.
    EXPECT_EQ(s.tab(), Tab::questions);
    const QUuid before = s.revision();
    s.appear();
    EXPECT_TRUE(s.initialized());
    EXPECT_EQ(s.tab(), Tab::sources);
    // Three scan pages and two test pages. The questions are selected as well, although linking
    // shows no tab for them.
    EXPECT_EQ(s.selectedSources().size(), 5);
    EXPECT_EQ(s.selectedStudents().size(), 2);
    EXPECT_EQ(s.selectedQuestions().size(), 3);
    EXPECT_EQ(s.style(), GradingMethod::additive);
    EXPECT_NE(s.revision(), before);
    EXPECT_TRUE(s.allSelected());

    // Shown again: nothing changes.
    s.setSourceSelected(s.sourceItems().front().id, false);
    const QUuid revision = s.revision();
    // Must not select everything again: the row unchecked above stays unchecked, and the revision,
    // to which a preparation is tied, stays valid.
    s.appear();
    EXPECT_EQ(s.revision(), revision);
    EXPECT_EQ(s.selectedSources().size(), 4);

    StateFixture g(Mode::secondCorrector);
    g.state->appear();
    EXPECT_EQ(g.state->tab(), Tab::questions);
}

TEST(CloudBatchDialogState, EverySelectionChangeStartsANewRevision)
{
    StateFixture f(Mode::grading);
    CloudBatchDialogState& s = *f.state;
    s.appear();
    const auto expectInvalidated = [&s](const char* what, const std::function<void()>& change) {
        SCOPED_TRACE(what);
        // Confirmed first, so that the check below can see the change clear it. A confirmation
        // holds for the exact selection that was shown and must not carry over to another.
        s.setPrivacyChecked(true);
        const QUuid before = s.revision();
        change();
        EXPECT_NE(s.revision(), before);
        EXPECT_FALSE(s.privacyChecked());
        EXPECT_FALSE(s.preparation());
    };
    const QString q1 = QStringLiteral("1");
    expectInvalidated("unchecking a row", [&] { s.setQuestionSelected(q1, false); });
    expectInvalidated("checking it again", [&] { s.setQuestionSelected(q1, true); });
    // The row is already checked; the state does not compare values, so this too gives a new
    // revision.
    expectInvalidated("setting it to what it was", [&] { s.setQuestionSelected(q1, true); });
    // The button works on the list of the current tab. With all three questions checked it clears
    // them, and from anything less it checks them all: 3, 0, 3.
    expectInvalidated("select none", [&] { s.toggleSelectAll(); });
    EXPECT_TRUE(s.selectedQuestions().isEmpty());
    EXPECT_FALSE(s.allSelected());
    expectInvalidated("select all", [&] { s.toggleSelectAll(); });
    EXPECT_EQ(s.selectedQuestions().size(), 3);
    expectInvalidated("switching the tab", [&] { s.setTab(Tab::students); });
    expectInvalidated("changing the style", [&] { s.setStyle(GradingMethod::deductive); });

    // The privacy confirmation changes only itself.
    const QUuid revision = s.revision();
    // If confirming made a new revision it would clear itself and drop the preparation it is
    // about, and nothing could ever be started.
    s.setPrivacyChecked(true);
    EXPECT_EQ(s.revision(), revision);

    // An empty list counts as all selected; pressing the button leaves it empty, still anew.
    ClassFixture empty;
    empty.b.project.students.clear();
    StateFixture e(Mode::grading);
    e.project = empty.b.project;
    // The state got its project when it was built, so the one without students needs a new state.
    e.make(Mode::grading);
    e.state->appear();
    e.state->setTab(Tab::students);
    EXPECT_TRUE(e.state->allSelected());
    const QUuid r = e.state->revision();
    e.state->toggleSelectAll();
    EXPECT_TRUE(e.state->selectedStudents().isEmpty());
    EXPECT_NE(e.state->revision(), r);
}

TEST(CloudBatchDialogState, WhatABatchCovers)
{
    StateFixture f(Mode::linking);
    CloudBatchDialogState& s = *f.state;
    s.appear();
    const QString anna = workID(f.c.page(0)), shared = workID(f.c.page(1)), bram = workID(f.c.page(2));

    // Sources tab: the selected items in list order.
    s.setSourceSelected(anna, false);
    EXPECT_EQ(ids(s.coveredSources()), (QStringList{shared, bram, "exam/0", "exam/1"}));
    // Students tab: the pupils' pages (the shared page with either pupil) and the references.
    s.setTab(Tab::students);
    // The shared page stays because Bram holds it as well; only a page without any selected pupil
    // drops out.
    s.setStudentSelected(f.c.student(0).id, false);
    EXPECT_EQ(ids(s.coveredSources()), (QStringList{shared, bram, "exam/0", "exam/1"}));
    s.setStudentSelected(f.c.student(1).id, false);
    EXPECT_TRUE(s.coveredSources().isEmpty()); // no pupil: not even the reference pages
    EXPECT_TRUE(s.coveredAnswers().isEmpty());

    // Grading, questions tab: every pupil with the selected questions; the students play no part.
    StateFixture g(Mode::grading);
    CloudBatchDialogState& t = *g.state;
    t.appear();
    t.setQuestionSelected(QStringLiteral("2"), false);
    // Anna is unchecked and still appears below, because in the questions tab the batch runs over
    // every listed pupil. Cas is not listed and stays out in both tabs.
    t.setStudentSelected(g.c.student(0).id, false);
    QStringList pairs;
    for (const auto& a : t.coveredAnswers())
        pairs.append(a.student.name + "/" + a.question.number);
    EXPECT_EQ(pairs, (QStringList{"Anna/1", "Anna/3", "Bram/1", "Bram/3"}));
    // Students tab: the selected pupils with every question; the questions play no part.
    t.setTab(Tab::students);
    pairs.clear();
    for (const auto& a : t.coveredAnswers())
        pairs.append(a.student.name + "/" + a.question.number);
    // Question 2 was unchecked before and is back: in the students tab the question selection is
    // ignored, not reset. Pairs run pupil by pupil, in question order.
    EXPECT_EQ(pairs, (QStringList{"Bram/1", "Bram/2", "Bram/3"}));
}

TEST(CloudBatchDialogState, PreparesAfterThePauseForTheCurrentRevisionOnly)
{
    StateFixture f(Mode::linking);
    CloudBatchDialogState& s = *f.state;
    s.appear();
    // Quick changes within the pause start nothing.
    f.time.scheduler.advance(std::chrono::milliseconds(100));
    s.setSourceSelected(QStringLiteral("exam/1"), false);
    f.time.scheduler.advance(std::chrono::milliseconds(100));
    EXPECT_FALSE(s.preparing());
    EXPECT_EQ(f.fake.capabilityRequests.load(), 0);
    ASSERT_TRUE(f.settle());
    // One request for two revisions: the run for the first selection never began, as the change
    // came before its pause was over.
    EXPECT_EQ(f.fake.capabilityRequests.load(), 1);
    EXPECT_EQ(f.fake.quotaRequests.load(), 1);
    // Five sources less the unchecked exam/1, each prepared on its own. They are then combined,
    // which is why a single item with four images follows.
    EXPECT_EQ(f.fake.prepares.load(), 4);
    ASSERT_TRUE(s.preparation());
    EXPECT_EQ(s.preparation()->items().size(), 1);
    EXPECT_TRUE(s.preparation()->items().front().isLinking());
    EXPECT_TRUE(s.linkingCapabilities());
    EXPECT_TRUE(s.quota());
    const std::optional<CloudBatchDialogState::Usage> usage = s.usage();
    ASSERT_TRUE(usage);
    EXPECT_EQ(usage->requests, 1);
    EXPECT_EQ(usage->images, 4);

    // A change while pages are prepared cancels the run: no exclusions or messages from it.
    std::atomic<bool> changed{false};
    // Holds the preparation until the test lets go, so the next change is sure to fall in the
    // middle of a run.
    f.fake.duringPrepare = [&] {
        while (!changed.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    s.setSourceSelected(QStringLiteral("exam/1"), true);
    f.time.scheduler.advance(CloudBatchDialogState::debounce);
    // The first run accounted for four, so a fifth call proves that the second run has reached its
    // pages.
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.fake.prepares.load() > 4; }, 5000));
    EXPECT_TRUE(s.preparing());
    s.setSourceSelected(QStringLiteral("exam/0"), false);
    changed = true;
    f.fake.duringPrepare = {};
    // Gives the cancelled run time to wind down, so that anything it wrongly reported would be
    // visible in the checks below.
    QTest::qWait(50);
    EXPECT_FALSE(s.preparation());
    EXPECT_FALSE(s.error());
    EXPECT_TRUE(s.preparing()); // until the run of the new revision ends
    ASSERT_TRUE(f.settle());
    ASSERT_TRUE(s.preparation());
    // A cancelled page is no failed page: it must not be listed as excluded in the result of the
    // new revision.
    EXPECT_TRUE(s.preparation()->exclusions().isEmpty());
    // Five sources again, now less exam/0.
    EXPECT_EQ(s.usage()->images, 4);
}

TEST(CloudBatchDialogState, NothingSelectedStillFetchesTheQuota)
{
    StateFixture f(Mode::grading);
    f.state->appear();
    f.state->toggleSelectAll();
    ASSERT_TRUE(f.settle());
    // An empty selection gives a preparation without items, not an error and not a missing one.
    // That is also what lets settle() see the end of the run.
    EXPECT_TRUE(f.state->preparation()->items().isEmpty());
    EXPECT_TRUE(f.state->preparation()->exclusions().isEmpty());
    EXPECT_EQ(f.fake.quotaRequests.load(), 1);
    EXPECT_FALSE(f.state->canStart());
}

TEST(CloudBatchDialogState, FailedRequestsAndPreparations)
{
    // The capabilities fail silently; the quota failing ends the run with its description.
    StateFixture f(Mode::grading, false);
    f.fake.capabilities.reset();
    f.fake.quota.reset();
    f.state->appear();
    ASSERT_TRUE(f.settle());
    EXPECT_FALSE(f.state->linkingCapabilities());
    // A production client is permitted by what the capabilities say, so without them the answer is
    // no, even though their failure shows no message of its own.
    EXPECT_FALSE(f.state->serverPermits());
    EXPECT_FALSE(f.state->preparation());
    EXPECT_EQ(f.state->error(), QStringLiteral("De clouddienst is momenteel niet beschikbaar."));

    // A failing item becomes an exclusion with its reason.
    StateFixture g(Mode::grading);
    // Thrown from within prepare, so every answer fails separately while the run itself carries on
    // to a result.
    g.fake.duringPrepare = [] { throw PreparationError(PreparationError::Case::missingSolution); };
    g.state->appear();
    ASSERT_TRUE(g.settle());
    ASSERT_TRUE(g.state->preparation());
    // Two pupils times three questions; Cas takes no part. The order is that of the covered
    // answers, so Anna's question 1 comes first.
    EXPECT_EQ(g.state->preparation()->exclusions().size(), 6);
    EXPECT_EQ(g.state->preparation()->exclusions().front().title, QStringLiteral("Anna · Opgave 1"));
    EXPECT_EQ(g.state->preparation()->exclusions().front().reason,
              PreparationError(PreparationError::Case::missingSolution).errorDescription());
    EXPECT_FALSE(g.state->canStart());
}

// For a test client the fixture flag decides, and a missing flag counts as no. For a production
// client the kind that belongs to the mode must be among the supported ones.
TEST(CloudBatchDialogState, ServerPermission)
{
    struct Case {
        const char* name;
        Mode mode;
        bool localTest;
        std::optional<bool> fixture;
        // When false the capabilities request fails, and the kinds of that row are not used.
        bool capabilities;
        QStringList kinds;
        bool permits;
    };
    const QStringList all{"linkQuestions", "gradeQuestion", "reviewQuestion"};
    // The last two rows differ only in mode: gradeQuestion allows grading but not the second
    // corrector, who needs reviewQuestion.
    const Case cases[] = {
        {"test client, fixture", Mode::linking, true, true, false, all, true},
        {"test client, no flag", Mode::grading, true, std::nullopt, true, all, false},
        {"test client, not a fixture", Mode::grading, true, false, true, all, false},
        {"production, no capabilities", Mode::linking, false, true, false, all, false},
        {"production, linking", Mode::linking, false, true, true, all, true},
        {"production, grading allowed", Mode::grading, false, true, true, {"gradeQuestion"}, true},
        {"production, review not allowed", Mode::secondCorrector, false, true, true, {"gradeQuestion"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture per row, with the capabilities adjusted before appear() so that the run of
        // that row reads them.
        StateFixture f(c.mode, c.localTest, c.fixture);
        if (!c.capabilities)
            f.fake.capabilities.reset();
        else
            f.fake.capabilities->assessment->supportedKinds = c.kinds;
        f.state->appear();
        ASSERT_TRUE(f.settle());
        EXPECT_EQ(f.state->serverPermits(), c.permits);
    }
}

TEST(CloudBatchDialogState, TheLargestSubRequestMustFitTheQuota)
{
    // Grading: 6 answers of 3 images each need 16,000 + 3 × 4,000 = 28,000.
    for (const auto& [remaining, allowed] : {std::pair{qint64(27999), false}, std::pair{qint64(28000), true}}) {
        StateFixture f(Mode::grading);
        f.fake.images = 3;
        f.fake.quota = CloudAssessmentResponse::Quota{500000, remaining, false};
        f.state->appear();
        ASSERT_TRUE(f.settle());
        EXPECT_FALSE(f.state->canStart()); // not confirmed yet
        f.state->setPrivacyChecked(true);
        // The six answers together would need 6 × 28,000 = 168,000, yet 28,000 is enough: they are
        // separate requests, and the quota is held against the largest one, not the sum.
        EXPECT_EQ(f.state->canStart(), allowed) << remaining;
        EXPECT_EQ(f.state->reservation(3), 28000);
    }
    // Linking: one sub-request of 5 images needs 24,000 + 5 × 4,000; an unlimited quota always does.
    StateFixture l(Mode::linking);
    // Neither a limit nor a remaining amount is given; the flag alone has to carry the permission.
    l.fake.quota = CloudAssessmentResponse::Quota{std::nullopt, std::nullopt, true};
    l.state->appear();
    ASSERT_TRUE(l.settle());
    l.state->setPrivacyChecked(true);
    // 24,000 + 20,000. The five images are the five sources, each prepared as one image and merged
    // into one request.
    EXPECT_EQ(l.state->reservation(5), 44000);
    EXPECT_TRUE(l.state->canStart());
    // A linking batch without the linking callback cannot start.
    l.callbacks.linkingProposal = {};
    // The state has its own callbacks from construction, so clearing the fixture's takes effect
    // only in a new one. The rest matches the run above that could start, which leaves the
    // callback as the reason.
    l.make(Mode::linking);
    l.state->appear();
    ASSERT_TRUE(l.settle());
    l.state->setPrivacyChecked(true);
    EXPECT_FALSE(l.state->canStart());
    // A quota without a remaining amount permits nothing.
    StateFixture n(Mode::grading);
    n.fake.quota = CloudAssessmentResponse::Quota{};
    n.state->appear();
    ASSERT_TRUE(n.settle());
    n.state->setPrivacyChecked(true);
    EXPECT_FALSE(n.state->canStart());
    // The absent amount is shown as 0, in line with the refusal.
    EXPECT_EQ(n.state->usage()->estimate.availableQuota, 0);
}

TEST(CloudBatchDialogState, StartHandsTheApprovedPreparationToTheRunner)
{
    StateFixture f(Mode::grading);
    // Bound to this state object, so the test must not call make() afterwards, or the spy would
    // watch a state that is gone.
    QSignalSpy dismissed(f.state.get(), &CloudBatchDialogState::dismissRequested);
    f.state->appear();
    ASSERT_TRUE(f.settle());
    f.state->enqueue(); // not confirmed: nothing
    EXPECT_EQ(f.fake.starts.load(), 0);

    // Refused: the reason shows, the confirmation is cleared, the dialog stays.
    f.fake.refusal = QStringLiteral("changed");
    f.state->setPrivacyChecked(true);
    f.state->enqueue();
    EXPECT_EQ(f.fake.starts.load(), 1);
    EXPECT_EQ(f.state->error(), QStringLiteral("Het project is intussen gewijzigd. Bereid het voorstel opnieuw voor."));
    EXPECT_FALSE(f.state->privacyChecked());
    // The refused preparation is kept, so a new confirmation is enough to try again; below it
    // starts without another run.
    EXPECT_TRUE(f.state->preparation());
    EXPECT_EQ(f.enqueued, 0);
    EXPECT_EQ(dismissed.count(), 0);

    f.fake.refusal.reset();
    f.state->setPrivacyChecked(true);
    f.state->enqueue();
    // The runner gets the digest of the preparation the user confirmed, which ties the start to
    // exactly that content.
    EXPECT_EQ(f.fake.approvedDigest, f.state->preparation()->digest());
    // Only the accepted start calls the enqueued callback and asks to close, once each; the
    // refused one did neither.
    EXPECT_EQ(f.enqueued, 1);
    EXPECT_EQ(dismissed.count(), 1);
}
