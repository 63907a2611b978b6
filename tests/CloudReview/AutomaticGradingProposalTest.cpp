// Stored cloud grading proposals: the digest, storing a batch draft, the applicability test and
// applying a proposal to its answer.
#include "tests/support/CloudBatchFixtures.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/ProjectBuilder.h"
#include "Zervikon/Cloud/CloudAssessmentError.h"
#include "Zervikon/CloudReview/AutomaticGradingProposalChecks.h"
#include "Zervikon/CloudReview/CloudBatchProposalCommands.h"
#include "Zervikon/CloudReview/CloudFrameProposalChecks.h"
#include "Zervikon/Model/Project.h"

#include <gtest/gtest.h>

#include <functional>

using namespace zv;
using ErrorCase = CloudAssessmentError::Case;
namespace Commands = CloudBatchProposalCommands;
using ClassEdit = std::function<void(test::BatchClass&)>;

namespace {

// The cloud's draft for the student's answer: one strike per point, on the answer's first page.
CloudGradingDraft draftFor(const test::BatchClass& c, const Student& student, const QString& number,
                           int strikes = 1, bool additive = false)
{
    // A newly constructed draft brings an id of its own, and the storing test leans on that: a
    // copy of a draft may replace its stored proposal, while a draft from a second call here is
    // refused.
    CloudGradingDraft d;
    d.studentID = student.id;
    d.questionNumber = number;
    d.maximum = c.question(number).maxPoints;
    d.isAdditive = additive;
    // Strikes step 0.1 to the right, (0.3, 0.3) and then (0.4, 0.3), so they do not share a point.
    // With strikes = 0 the list stays empty, which the not-attempted test uses.
    for (int i = 0; i < strikes; ++i)
        d.strikes.append(CloudGradingDraft::Strike{QUuid::createUuid(), student.questionPages.value(number),
                                                   QPointF(0.3 + 0.1 * i, 0.3), QStringLiteral("Teken."), std::nullopt});
    return d;
}

// Turns a refusal into a value that can be compared. Exceptions of other types are not caught here
// and fail the test through the test framework.
ErrorCase proposalErrorCase(const std::function<void()>& f)
{
    try {
        f();
    } catch (const CloudAssessmentError& e) {
        return e.errorCase();
    }
    // ADD_FAILURE marks the test as failed without stopping it, so a value must still be returned.
    // No caller here expects busy, so the caller's own comparison fails too and shows the place.
    ADD_FAILURE() << "no error";
    return ErrorCase::busy;
}

// Anna's answer to question 1 with a stored proposal of one strike.
struct Stored {
    Stored(int strikes = 1, bool additive = false)
    {
        // Copied before anything is stored, because store() compares the answer in this snapshot
        // with the one in the live project and writes the proposal to the live project. Both are
        // equal at this point, so the store goes through.
        const Project snapshot = c.project;
        prepared = test::gradingRequest(snapshot, c.anna(), "1", additive);
        draft = draftFor(c, c.anna(), "1", strikes, additive);
        Commands::store(draft, prepared, snapshot, c.project);
    }
    // Needs a student whose proposal map is set, since the optional is dereferenced directly. If
    // the map lacks question 1, value() gives a default proposal. The result is a copy, so a test
    // can alter it without touching the project.
    AutomaticGradingProposal proposal() { return c.anna().automaticGradingProposals->value("1"); }
    bool applicable() { return AutomaticGradingProposalChecks::isApplicable(proposal(), c.project, c.anna().id); }

    test::BatchClass c;
    CloudAssessmentPayload::Prepared prepared;
    CloudGradingDraft draft;
};

} // namespace

// Absent and empty data must stay apart: nullopt yields no digest, while an empty array yields the
// SHA-256 of zero bytes. A project without an exercise can then be told from one whose exercise is
// empty.
TEST(AutomaticGradingProposal, TheDigestIsLowercaseSha256AndNoneForNoData)
{
    EXPECT_FALSE(AutomaticGradingProposal::digest(std::nullopt));
    EXPECT_EQ(AutomaticGradingProposal::digest(QByteArray()),
              QString("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    EXPECT_EQ(AutomaticGradingProposal::digest(QByteArray("abc")),
              QString("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
}

TEST(AutomaticGradingProposal, StoringRecordsTheSourcesTheBasisAndTheProposedResult)
{
    Stored s(1);
    const AutomaticGradingProposal p = s.proposal();
    EXPECT_EQ(p.id, s.draft.id);
    EXPECT_EQ(p.question, s.c.question("1"));
    EXPECT_EQ(p.style, GradingMethod::deductive);
    EXPECT_EQ(p.parts, (QList<ScanFragment>{{s.c.page(0), test::BatchClass::annaRegion()}}));
    // Anna has no score and no marks when the draft is stored, so the recorded basis equals a
    // default one. Grading her by hand later makes her answer differ from it.
    EXPECT_EQ(p.basis, AutomaticGradingProposal::Basis{});
    // One entry, keyed by the id of the scan that holds the linked page. This fits the rows of the
    // next test, where replacing that scan's data stales the proposal and adding another scan does
    // not.
    EXPECT_EQ(p.scanHashes, (QMap<QUuid, QString>{{s.c.project.scans[0].id,
                                                   *AutomaticGradingProposal::digest(s.c.project.scans[0].data())}}));
    EXPECT_EQ(p.exerciseHash, AutomaticGradingProposal::digest(s.c.project.exercise));
    EXPECT_EQ(p.solutionHash, AutomaticGradingProposal::digest(s.c.project.solution));
    // Question 1 is worth 3 points, less one strike.
    EXPECT_EQ(p.revision.score, 2);
    EXPECT_FALSE(p.revision.notAttempted);
    ASSERT_EQ(p.previewMarks().size(), 1);
    EXPECT_EQ(p.previewMarks()[0].questionID, "1");
    // Preview marks carry no tick number. Numbers are handed out when the proposal is applied,
    // from the student's counter at that time.
    EXPECT_FALSE(p.previewMarks()[0].creationOrder);
    // The answer itself is untouched.
    EXPECT_FALSE(s.c.anna().scores.contains("1"));
    EXPECT_TRUE(s.c.anna().marks.isEmpty());
    EXPECT_TRUE(s.applicable());
}

// Each row edits one thing after the proposal is stored. The rows that expect true mark the
// borders of what counts: another question, another scan and another student's grading leave
// Anna's proposal usable.
TEST(AutomaticGradingProposal, AnyChangeToWhatItWasMadeFromMakesItInapplicable)
{
    struct Row {
        const char* change;
        ClassEdit edit;
        bool applicable;
    };
    const QList<Row> rows{
        {"nothing", [](test::BatchClass&) {}, true},
        {"maximum points", [](test::BatchClass& c) { c.project.questions[0].maxPoints = 4; }, false},
        {"solution frame of the question",
         [](test::BatchClass& c) { c.project.questions[0].solutionParts = QList<ReferenceFragment>{{0, QRectF(0, 0, 1, 0.3)}}; },
         false},
        {"other question", [](test::BatchClass& c) { c.project.questions[1].maxPoints = 9; }, true},
        {"a mark", [](test::BatchClass& c) { c.anna().marks.append(test::mark("1", c.page(0))); }, false},
        {"a score", [](test::BatchClass& c) { c.anna().scores.insert("1", 3); }, false},
        {"not attempted", [](test::BatchClass& c) { c.anna().notAttempted = QSet<QString>{"1"}; }, false},
        {"a score comment", [](test::BatchClass& c) { c.anna().scoreComments = QMap<QString, ScoreComment>{{"1", ScoreComment{}}}; }, false},
        {"another method", [](test::BatchClass& c) { c.anna().rememberGradingMethod(GradingMethod::additive, "1"); }, false},
        {"exercise removed", [](test::BatchClass& c) { c.project.exercise.reset(); }, false},
        {"solution replaced", [](test::BatchClass& c) { c.project.solution = test::blankPdf(2); }, false},
        {"region re-linked", [](test::BatchClass& c) { c.link(c.anna(), "1", {{c.page(0), QRectF(0.05, 0.2, 0.9, 0.3000001)}}); }, false},
        {"page given to Bram",
         [](test::BatchClass& c) {
             // The page leaves Anna before Bram gets it, so it does not have two owners. What
             // stales the proposal is that its owner is no longer Anna.
             c.anna().pages.removeAll(c.page(0));
             c.bram().pages.append(c.page(0));
         },
         false},
        {"scan re-imported", [](test::BatchClass& c) { c.project.scans[0].setData(test::blankPdf(4, QSizeF(600, 842))); }, false},
        {"scan gone", [](test::BatchClass& c) { c.project.scans.clear(); }, false},
        {"another scan added", [](test::BatchClass& c) { c.project.scans.append(test::blankScan("extra.pdf", 1)); }, true},
        {"Bram graded", [](test::BatchClass& c) { c.bram().scores.insert("1", 1); }, true},
    };
    for (const Row& row : rows) {
        Stored s;
        row.edit(s.c);
        EXPECT_EQ(s.applicable(), row.applicable) << row.change;
        // The second call hands in a facts object and must reach the same verdict as the call
        // without one.
        CloudProposalSourceFacts facts;
        EXPECT_EQ(AutomaticGradingProposalChecks::isApplicable(s.proposal(), s.c.project, s.c.anna().id, &facts),
                  row.applicable)
            << row.change << " (digests memoised)";
    }

    // Without an exercise the proposal carries no hash; importing one afterwards stales it.
    Stored s;
    s.c.project.exercise.reset();
    // The first proposal is dropped so that the one read below comes from the new store call,
    // whose snapshot has no exercise either.
    s.c.anna().automaticGradingProposals.reset();
    const Project snapshot = s.c.project;
    Commands::store(s.draft, test::gradingRequest(snapshot, s.c.anna(), "1"), snapshot, s.c.project);
    EXPECT_FALSE(s.proposal().exerciseHash);
    EXPECT_TRUE(s.applicable());
    // A missing hash is a recorded fact too: no exercise then, an exercise now, so the two differ.
    s.c.project.exercise = test::blankPdf(1);
    EXPECT_FALSE(s.applicable());

    // A revision the grading rules refuse (points above the maximum).
    Stored wrong;
    // An altered copy, passed in directly while the sources still match. A score of 4 on a 3-point
    // question is enough to make it inapplicable. A student id the project does not hold gives
    // false as well, not an error.
    AutomaticGradingProposal tampered = wrong.proposal();
    tampered.revision.score = 4;
    EXPECT_FALSE(AutomaticGradingProposalChecks::isApplicable(tampered, wrong.c.project, wrong.c.anna().id));
    EXPECT_FALSE(AutomaticGradingProposalChecks::isApplicable(wrong.proposal(), wrong.c.project, QUuid::createUuid()));
}

TEST(AutomaticGradingProposal, StoringRefusesAnswersThatChangedAndOtherDrafts)
{
    test::BatchClass c;
    const Project untouched = c.project;
    const auto prepared = test::gradingRequest(untouched, c.anna(), "1");
    const CloudGradingDraft draft = draftFor(c, c.anna(), "1");

    // Graded by hand before the batch was prepared.
    Project graded = untouched;
    graded.students[0].scores.insert("1", 1);
    Project current = graded;
    // Snapshot and live project agree here, both holding the score. So it is not a difference that
    // refuses the draft but the existing grading itself.
    EXPECT_EQ(proposalErrorCase([&] { Commands::store(draft, prepared, graded, current); }), ErrorCase::projectChanged);
    EXPECT_FALSE(current.students[0].automaticGradingProposals);

    // Graded while the batch ran: the basis no longer matches.
    current = graded;
    EXPECT_EQ(proposalErrorCase([&] { Commands::store(draft, prepared, untouched, current); }), ErrorCase::projectChanged);
    EXPECT_EQ(current.students[0].scores.value("1"), 1);

    // Stored twice against the same snapshot: the current project holds a proposal the snapshot lacks.
    current = untouched;
    Commands::store(draft, prepared, untouched, current);
    const Project once = current;
    EXPECT_EQ(proposalErrorCase([&] { Commands::store(draft, prepared, untouched, current); }), ErrorCase::projectChanged);
    // Against a snapshot that holds it, the same draft replaces it; another draft is refused.
    CloudGradingDraft again = draft;
    // The id is still that of the stored draft but no strike is left, so the replaced proposal
    // goes from 3 - 1 = 2 to 3 - 0 = 3 points.
    again.strikes.removeLast();
    Commands::store(again, prepared, once, current);
    EXPECT_EQ(current.students[0].automaticGradingProposals->value("1").revision.score, 3);
    CloudGradingDraft other = draftFor(c, c.anna(), "1");
    // current serves as snapshot and as target, so the two cannot differ. The refusal comes from
    // the stored proposal belonging to another draft, whose id is still there afterwards.
    EXPECT_EQ(proposalErrorCase([&] { Commands::store(other, prepared, current, current); }), ErrorCase::projectChanged);
    EXPECT_EQ(current.students[0].automaticGradingProposals->value("1").id, draft.id);

    // Only reference images; a work image without a location; a page of another student.
    current = untouched;
    auto referenceOnly = prepared;
    referenceOnly.payload.pages.removeFirst();
    EXPECT_EQ(proposalErrorCase([&] { Commands::store(draft, referenceOnly, untouched, current); }), ErrorCase::projectChanged);
    auto unplaced = prepared;
    unplaced.locations.remove(unplaced.payload.pages.front().id);
    EXPECT_EQ(proposalErrorCase([&] { Commands::store(draft, unplaced, untouched, current); }), ErrorCase::invalidResponse);
    auto elsewhere = prepared;
    elsewhere.locations[elsewhere.payload.pages.front().id].source = CloudAssessmentPayload::Source::student(c.page(2));
    EXPECT_EQ(proposalErrorCase([&] { Commands::store(draft, elsewhere, untouched, current); }), ErrorCase::invalidResponse);
    // A draft that gives no approval (two strikes with one identity), an unknown student or question.
    CloudGradingDraft twice = draftFor(c, c.anna(), "1", 2);
    twice.strikes[1].id = twice.strikes[0].id;
    EXPECT_EQ(proposalErrorCase([&] { Commands::store(twice, prepared, untouched, current); }), ErrorCase::projectChanged);
    CloudGradingDraft stranger = draft;
    stranger.studentID = QUuid::createUuid();
    EXPECT_EQ(proposalErrorCase([&] { Commands::store(stranger, prepared, untouched, current); }), ErrorCase::projectChanged);
    CloudGradingDraft unknown = draft;
    unknown.questionNumber = "9";
    EXPECT_EQ(proposalErrorCase([&] { Commands::store(unknown, prepared, untouched, current); }), ErrorCase::projectChanged);
    // A comparison of the whole student: the refusals since current was last reset left no trace,
    // not even an empty proposal map.
    EXPECT_EQ(current.students[0], untouched.students[0]);
}

// A flagged draft without strikes is worth 0, although zero deductive strikes would otherwise mean
// the full 3 points.
TEST(AutomaticGradingProposal, ANotAttemptedDraftIsStoredAndAppliedAsNotAttempted)
{
    test::BatchClass c;
    const Project snapshot = c.project;
    CloudGradingDraft draft = draftFor(c, c.anna(), "1", 0);
    draft.suggestsNotAttempted = true;
    Commands::store(draft, test::gradingRequest(snapshot, c.anna(), "1"), snapshot, c.project);
    const AutomaticGradingProposal p = c.anna().automaticGradingProposals->value("1");
    EXPECT_EQ(p.revision.score, 0);
    EXPECT_TRUE(p.revision.notAttempted);
    EXPECT_TRUE(p.previewMarks().isEmpty());

    c.anna().scores.insert("2", 1); // another answer's score stays
    // Question 2 changes in score and maximum after the store, yet apply() still accepts, since
    // the proposal rests on question 1.
    c.project.questions[1].maxPoints = 4;
    EXPECT_TRUE(Commands::apply(c.anna().id, "1", c.project));
    EXPECT_TRUE(c.anna().isNotAttempted("1"));
    // Not attempted is kept in a set of its own, so no score of 0 is written.
    EXPECT_FALSE(c.anna().scores.contains("1"));
    EXPECT_EQ(c.anna().scores.value("2"), 1);
    EXPECT_TRUE(c.anna().automaticGradingProposals && c.anna().automaticGradingProposals->isEmpty());
}

TEST(AutomaticGradingProposal, ApplyingReplacesTheQuestionsMarksAndContinuesTheTickCounter)
{
    Stored s(2, true);
    Student& anna = s.c.anna();
    const PageRef page = s.c.page(0);
    anna.followThroughNotes = QList<ErrorMark>{test::followThrough(test::mark("1", page))};
    ErrorMark questionNote = test::note("1", "Kijk hier nog eens naar.", page);
    anna.questionNotes = QList<ErrorMark>{questionNote};
    // The stored basis must still match: store again against this state.
    anna.automaticGradingProposals.reset();
    // Taken after the notes were added and the old proposals cleared, so snapshot and live answer
    // match. Without the clearing, the new draft would meet a proposal with another id and be
    // refused.
    const Project snapshot = s.c.project;
    CloudGradingDraft draft = draftFor(s.c, anna, "1", 2, true);
    draft.followThrough = CloudGradingDraft::FollowThrough{page, draft.strikes[0].point, {"Stap 1", "Stap 2"}};
    Commands::store(draft, test::gradingRequest(snapshot, anna, "1", true), snapshot, s.c.project);
    ASSERT_TRUE(s.applicable());
    // Set after the store, which shows that the tick counter is not part of what must still match.
    // The next number is 5, so the two ticks get 5 and 6.
    s.c.anna().curlOrderStates = QMap<QString, CurlOrderState>{{"1", CurlOrderState{5, false}}};
    const quint64 before = 5;

    EXPECT_TRUE(Commands::apply(anna.id, "1", s.c.project));
    const Student& after = s.c.project.students[0];
    EXPECT_EQ(after.scores.value("1"), 2);
    EXPECT_EQ(after.questionGradingMethods.value_or(QMap<QString, GradingMethod>{}).value("1"), GradingMethod::additive);
    ASSERT_EQ(after.marks.size(), 2);
    EXPECT_EQ(*after.marks[0].creationOrder, before);
    EXPECT_EQ(*after.marks[1].creationOrder, before + 1);
    ASSERT_TRUE(after.followThroughNotes);
    ASSERT_EQ(after.followThroughNotes->size(), 1) << "the old note went, the draft's came";
    EXPECT_EQ(after.followThroughNotes->front().comment, QString("Stap 1\nStap 2"));
    EXPECT_EQ(after.questionNotes, QList<ErrorMark>{questionNote});
    EXPECT_FALSE(after.automaticGradingProposals->contains("1"));
}

// Two outcomes to keep apart: an unknown student or a question without a proposal gives false,
// while a proposal whose sources changed throws projectChanged. Neither writes anything, and the
// stale proposal stays in place.
TEST(AutomaticGradingProposal, ApplyingAnUnknownOrStaleProposalChangesNothing)
{
    Stored s;
    const Project before = s.c.project;
    EXPECT_FALSE(Commands::apply(QUuid::createUuid(), "1", s.c.project));
    EXPECT_FALSE(Commands::apply(s.c.anna().id, "2", s.c.project));
    EXPECT_FALSE(Commands::apply(s.c.bram().id, "1", s.c.project));
    EXPECT_EQ(test::encoded(s.c.project), test::encoded(before));

    s.c.project.scans[0].setData(test::blankPdf(4, QSizeF(600, 842)));
    const Project reimported = s.c.project;
    EXPECT_EQ(proposalErrorCase([&] { Commands::apply(s.c.anna().id, "1", s.c.project); }), ErrorCase::projectChanged);
    EXPECT_EQ(test::encoded(s.c.project), test::encoded(reimported));
    EXPECT_TRUE(s.c.anna().automaticGradingProposals->contains("1"));
}
