// Pending question-frame proposals: whether they are current, the overlap rule, staging and
// applying them all or nothing.
#include "tests/support/PdfBuilder.h"
#include "tests/support/ProjectBuilder.h"
#include "Zervikon/Cloud/CloudAssessmentError.h"
#include "Zervikon/CloudReview/CloudFrameProposalChecks.h"
#include "Zervikon/CloudRun/CloudLinkingProposalCommands.h"
#include "Zervikon/Model/Project.h"

#include <gtest/gtest.h>

using namespace zv;
using Source = CloudFrameProposal::Source;
using Local = LinkingRecognitionManifest::LocalProposal;
using ErrorCase = CloudAssessmentError::Case;
namespace Checks = CloudFrameProposalChecks;

namespace {

const QString q1 = QStringLiteral("1"), q2 = QStringLiteral("2");

// Anna holds pages 0 and 1 of the scan, Bram page 2; an exercise PDF of two pages.
struct ProposalFixture {
    // The scan comes first because the students' pages are made from it. The tests rely on the
    // order of adding: `questions[0]` is question 1 and `students[0]` is Anna.
    ProposalFixture()
    {
        scan = b.scan(3);
        b.question(q1, 3);
        b.question(q2, 4);
        b.student(QStringLiteral("Anna"), b.pages(scan, {0, 1}));
        b.student(QStringLiteral("Bram"), b.pages(scan, {2}));
        b.project.exercise = test::blankPdf(2);
    }
    PageRef page(qint64 i) const { return b.page(scan, i); }
    Project& project() { return b.project; }
    Student& anna() { return b.project.students[0]; }
    // `parts` may not be empty, since its first fragment gives the page stored for the question.
    // Linking a number again replaces its earlier frames instead of adding to them.
    void linkAnna(const QString& number, const QList<ScanFragment>& parts)
    {
        anna().questionPages.insert(number, parts.front().page);
        // The map is made at the first link. Until then it stays absent, which is the state a
        // proposal staged without a link is compared with.
        if (!anna().questionBoundaryOverrides)
            anna().questionBoundaryOverrides.emplace();
        anna().questionBoundaryOverrides->insert(number, QuestionBoundaryOverride{.parts = parts});
    }
    // Stages one local proposal from the project as it is and returns the stored proposal.
    CloudFrameProposal staged(const Local& local)
    {
        // The copy serves as snapshot, so staging reads from one project and writes into another.
        // `local` has to be new: a duplicate adds nothing, and `back()` would return an older
        // proposal. The result is a copy and keeps its values when the project is edited later.
        Project copy = project();
        CloudLinkingProposalCommands::stage({local}, copy, project());
        return project().cloudLinkingProposals->back();
    }
    test::ProjectBuilder b;
    int scan = 0;
};

// Names question 1 unless told otherwise, without a suggested label and without asking for review.
// Pass `std::nullopt` as number for a proposal that belongs to no known question.
Local localOn(Source source, QRectF bounds, std::optional<QString> number = q1)
{
    return Local{source, bounds, std::move(number), std::nullopt, false};
}

// Gives the case of the error that `f` throws; an exception of another type passes through to the
// test framework.
ErrorCase thrownCase(const std::function<void()>& f)
{
    try {
        f();
    } catch (const CloudAssessmentError& e) {
        return e.errorCase();
    }
    ADD_FAILURE() << "no error";
    // Reached just when nothing was thrown. The test has already failed by then, so the value
    // serves only to complete the function.
    return ErrorCase::busy;
}

} // namespace

TEST(CloudFrameProposal, IsCurrentFollowsEverythingItWasComputedFrom)
{
    struct Row {
        const char* change;
        std::function<void(ProposalFixture&)> edit;
        bool current;
    };
    // The proposal is for question 1 on Anna's page 1. It goes stale when the scan's bytes, the
    // definition of that question, the single owner of the page or the question's linked frames
    // change. Edits to question 2 leave it current.
    const QList<Row> rows{
        {"nothing", [](ProposalFixture&) {}, true},
        {"scan replaced by an import of the same pages",
         [](ProposalFixture& f) { f.project().scans[0].setData(test::blankPdf(3, QSizeF(600, 842))); }, false},
        {"scan removed", [](ProposalFixture& f) { f.project().scans.clear(); }, false},
        {"question renumbered", [](ProposalFixture& f) { f.project().questions[0].number = QStringLiteral("1a"); }, false},
        {"maximum points changed", [](ProposalFixture& f) { f.project().questions[0].maxPoints = 5; }, false},
        {"other question changed", [](ProposalFixture& f) { f.project().questions[1].maxPoints = 9; }, true},
        {"page moved to Bram",
         [](ProposalFixture& f) {
             // Removed and added, so the page still has exactly one owner. The proposal is stale
             // because that owner is no longer Anna.
             f.anna().pages.removeAll(f.page(1));
             f.project().students[1].pages.append(f.page(1));
         },
         false},
        {"page detached", [](ProposalFixture& f) { f.anna().pages.removeAll(f.page(1)); }, false},
        {"page shared by two", [](ProposalFixture& f) { f.project().students[1].pages.append(f.page(1)); }, false},
        {"linked after staging", [](ProposalFixture& f) { f.linkAnna(q1, {{f.page(0), QRectF(0, 0.1, 1, 0.2)}}); }, false},
        {"other question linked", [](ProposalFixture& f) { f.linkAnna(q2, {{f.page(0), QRectF(0, 0.1, 1, 0.2)}}); }, true},
    };
    for (const Row& row : rows) {
        ProposalFixture f;
        const CloudFrameProposal p = f.staged(localOn(Source::student(f.page(1)), QRectF(0.1, 0.1, 0.5, 0.3)));
        row.edit(f);
        // New for each row and filled after the edit: facts remembered from before it would hide
        // the change. Both calls have to agree, so remembering changes the cost and not the
        // answer.
        CloudProposalSourceFacts facts;
        EXPECT_EQ(Checks::isCurrent(p, f.project()), row.current) << row.change;
        EXPECT_EQ(Checks::isCurrent(p, f.project(), &facts), row.current) << row.change << " (memoised)";
    }
}

TEST(CloudFrameProposal, ReferenceAndLabelOnlyProposalsIgnoreOwnershipAndStudentFrames)
{
    ProposalFixture f;
    const CloudFrameProposal exam = f.staged(localOn(Source::exam(1), QRectF(0.1, 0.1, 0.5, 0.3)));
    // Without a number there is no question to compare with, so no definition is stored and later
    // changes to questions have nothing to differ from.
    Local labelled = localOn(Source::student(f.page(0)), QRectF(0.1, 0.5, 0.5, 0.3), std::nullopt);
    labelled.suggestedLabel = QStringLiteral("3b");
    const CloudFrameProposal label = f.staged(labelled);
    EXPECT_FALSE(exam.ownerID);
    EXPECT_FALSE(label.questionDefinition);
    // Linking question 1 and sharing page 1 would make a student proposal for that question stale.
    // The exam source has no owner, and the label names no question and lies on page 0.
    f.linkAnna(q1, {{f.page(0), QRectF(0, 0.1, 1, 0.2)}});
    f.project().students[1].pages.append(f.page(1));
    EXPECT_TRUE(Checks::isCurrent(exam, f.project()));
    EXPECT_TRUE(Checks::isCurrent(label, f.project()));
    // Confirming an exercise frame of the question changes its stored definition.
    f.project().questions[0].exerciseParts = QList<ReferenceFragment>{{0, QRectF(0, 0, 1, 0.5)}};
    EXPECT_FALSE(Checks::isCurrent(exam, f.project()));
    // Leaving out the question does not leave out the page: once Anna no longer holds page 0, the
    // label has no place to go.
    f.anna().pages.removeAll(f.page(0));
    EXPECT_FALSE(Checks::isCurrent(label, f.project()));
}

TEST(CloudFrameProposal, UnlinkingAgainMakesAProposalStagedWithoutALinkCurrentAgain)
{
    ProposalFixture f;
    const CloudFrameProposal p = f.staged(localOn(Source::student(f.page(0)), QRectF(0.1, 0.1, 0.5, 0.3)));
    EXPECT_FALSE(p.studentParts);
    // A full copy of the student, so putting it back also restores the absent map of frames and
    // not just an empty one.
    const Student before = f.anna();
    f.linkAnna(q1, {{f.page(0), QRectF(0, 0.1, 1, 0.2)}});
    EXPECT_FALSE(Checks::isCurrent(p, f.project()));
    f.anna() = before;
    EXPECT_TRUE(Checks::isCurrent(p, f.project()));
    // Staged with a link: editing that frame makes it stale.
    f.linkAnna(q1, {{f.page(0), QRectF(0, 0.1, 1, 0.2)}});
    // Staged on page 1 while the linked frame is on page 0. The stored parts are those of the
    // question on whatever page.
    const CloudFrameProposal linked = f.staged(localOn(Source::student(f.page(1)), QRectF(0.1, 0.1, 0.5, 0.3)));
    ASSERT_TRUE(linked.studentParts);
    EXPECT_TRUE(Checks::isCurrent(linked, f.project()));
    // A height of 0.25 instead of 0.2 is enough, although the edited frame is on another page than
    // the proposal.
    f.linkAnna(q1, {{f.page(0), QRectF(0, 0.1, 1, 0.25)}});
    EXPECT_FALSE(Checks::isCurrent(linked, f.project()));
}

TEST(CloudFrameProposal, TheOverlapRuleCountsMoreThanOnePercentOfTheSmallerArea)
{
    // Sizes chosen so that the areas are exact in binary.
    const QRectF frame(0, 0, 10, 10);
    struct Row {
        QRectF proposal;
        bool overlaps;
    };
    // The third row shares 1 × 1 = 1 with areas of 100 each, exactly 1 %, and the rule asks for
    // more. Moving it to 8.5 makes the shared part 1.5 × 1 = 1.5, which counts. The last row
    // becomes the square from 2 to 4 and lies wholly inside.
    const QList<Row> rows{
        {QRectF(2, 2, 2, 2), true},     // wholly inside
        {QRectF(10, 0, 5, 5), false},   // shares an edge
        {QRectF(9, 9, 10, 10), false},  // exactly 1 % of the smaller area
        {QRectF(8.5, 9, 10, 10), true}, // a little more
        {QRectF(12, 12, 2, 2), false},  // apart
        {QRectF(4, 4, -2, -2), true},   // a negative size is standardised
    };
    for (const Row& row : rows)
        EXPECT_EQ(Checks::overlapsByMoreThanOnePercent(frame, row.proposal), row.overlaps) << row.proposal.y();
}

TEST(CloudFrameProposal, ExistingFramesAreTheLinkedFramesOnThePageOfEveryQuestion)
{
    ProposalFixture f;
    f.linkAnna(q1, {{f.page(0), QRectF(0, 0.1, 1, 0.2)}, {f.page(1), QRectF(0, 0, 1, 0.1)}});
    f.linkAnna(q2, {{f.page(1), QRectF(0, 0.5, 1, 0.4)}});
    const CloudFrameProposal p = f.staged(localOn(Source::student(f.page(1)), QRectF(0.1, 0.2, 0.5, 0.2)));
    // On page 1 lie the second part of question 1 and the frame of question 2. The part on page 0
    // is left out, and the question the proposal names makes no difference.
    EXPECT_EQ(Checks::existingFrames(p, f.project()), (QList<QRectF>{QRectF(0, 0, 1, 0.1), QRectF(0, 0.5, 1, 0.4)}));
    // The proposal runs from 0.2 to 0.4 in height, between the frames that end at 0.1 and start at
    // 0.5.
    EXPECT_FALSE(Checks::overlapsConfirmedFrame(p, f.project()));
    CloudFrameProposal orphan = p;
    // An owner who is not in the project gives an empty list, not an error.
    orphan.ownerID = QUuid::createUuid();
    EXPECT_TRUE(Checks::existingFrames(orphan, f.project()).isEmpty());

    // The frame belongs to question 2 and the proposal to question 1, so for references too an
    // overlap counts across questions.
    f.project().questions[1].exerciseParts = QList<ReferenceFragment>{{1, QRectF(0.1, 0.1, 0.5, 0.5)}};
    const CloudFrameProposal exam = f.staged(localOn(Source::exam(1), QRectF(0.2, 0.2, 0.2, 0.2)));
    EXPECT_EQ(Checks::existingFrames(exam, f.project()), QList<QRectF>{QRectF(0.1, 0.1, 0.5, 0.5)});
    EXPECT_TRUE(Checks::overlapsConfirmedFrame(exam, f.project()));
}

TEST(CloudLinkingProposalCommands, StagingDropsDuplicatesAndStoresNothingOnAFailure)
{
    ProposalFixture f;
    EXPECT_EQ(CloudLinkingProposalCommands::stage({}, f.project(), f.project()), 0);
    // Present but empty, unlike absent: staging nothing brings it back to absent.
    f.project().cloudLinkingProposals = QList<CloudFrameProposal>{};
    EXPECT_EQ(CloudLinkingProposalCommands::stage({}, f.project(), f.project()), 0);
    EXPECT_FALSE(f.project().cloudLinkingProposals) << "an empty list goes";

    Local a = localOn(Source::student(f.page(0)), QRectF(0.1, 0.1, 0.5, 0.3));
    Local b = a;
    // Differs from `a` in this flag alone and still counts as a duplicate, so the flag plays no
    // part in the comparison.
    b.needsReview = true;
    const Local c = localOn(Source::exam(0), QRectF(0.1, 0.1, 0.5, 0.3));
    const Project snapshot = f.project();
    // `a` and `c` are stored. They have the same bounds and question but different sources, so
    // they are not duplicates.
    EXPECT_EQ(CloudLinkingProposalCommands::stage({a, b, c}, snapshot, f.project()), 2);
    // Duplicates are also sought among the proposals already stored, so staging the same batch
    // again adds nothing.
    EXPECT_EQ(CloudLinkingProposalCommands::stage({a, b, c}, snapshot, f.project()), 0);
    ASSERT_EQ(f.project().cloudLinkingProposals->size(), 2);
    const CloudFrameProposal& stored = f.project().cloudLinkingProposals->front();
    EXPECT_EQ(stored.sourceHash, Checks::sha256Hex(f.project().scans[0].data()));
    EXPECT_EQ(stored.ownerID, f.anna().id);
    EXPECT_EQ(stored.questionDefinition, f.project().questions[0]);

    // A page two students share in the snapshot: none of the batch is stored.
    Project shared = snapshot;
    shared.students[1].pages.append(f.page(0));
    const Project before = f.project();
    // Valid by itself and placed before the failing one, so a version that stored as it went would
    // leave it behind.
    const Local fresh = localOn(Source::exam(1), QRectF(0.3, 0.3, 0.2, 0.2));
    EXPECT_EQ(thrownCase([&] { CloudLinkingProposalCommands::stage({fresh, a}, shared, f.project()); }),
              ErrorCase::projectChanged);
    // The fixture has an exercise but no solution document, so a solution page has nothing to
    // refer to.
    Project noSolution = snapshot;
    EXPECT_EQ(thrownCase([&] {
                  CloudLinkingProposalCommands::stage({localOn(Source::solution(0), QRectF(0, 0, 1, 1))}, noSolution,
                                                      f.project());
              }),
              ErrorCase::projectChanged);
    EXPECT_EQ(f.project().cloudLinkingProposals->size(), before.cloudLinkingProposals->size());
}

TEST(CloudLinkingProposalCommands, ApplyingPlacesTheFramesAndEmptiesTheList)
{
    ProposalFixture f;
    // Linked before staging, so the proposal records this frame and stays current. Applying then
    // has to keep it.
    f.linkAnna(q1, {{f.page(0), QRectF(0, 0.1, 1, 0.2)}});
    const Project snapshot = f.project();
    CloudLinkingProposalCommands::stage({localOn(Source::exam(1), QRectF(0.1, 0.1, 0.5, 0.3)),
                                         localOn(Source::student(f.page(1)), QRectF(0.1, 0.1, 0.5, 0.3))},
                                        snapshot, f.project());
    const QUuid examID = f.project().cloudLinkingProposals->at(0).id;
    const QUuid pageID = f.project().cloudLinkingProposals->at(1).id;
    // With an empty mapping each proposal goes to the question number it was staged with.
    CloudLinkingProposalCommands::apply({examID, pageID}, {}, f.project());
    const Question& q = f.project().questions[0];
    EXPECT_EQ(q.exerciseParts, (QList<ReferenceFragment>{{1, QRectF(0.1, 0.1, 0.5, 0.3)}}));
    // The page of the question is set along with its parts and counts from zero, like the source.
    EXPECT_EQ(q.exercisePage, 1);
    // The new frame is added after the existing one instead of replacing it.
    EXPECT_EQ(f.anna().questionBoundaryOverrides->value(q1).parts,
              (QList<ScanFragment>{{f.page(0), QRectF(0, 0.1, 1, 0.2)}, {f.page(1), QRectF(0.1, 0.1, 0.5, 0.3)}}));
    ASSERT_TRUE(f.project().cloudLinkingProposals);
    EXPECT_TRUE(f.project().cloudLinkingProposals->isEmpty()) << "the list stays, empty";
}

TEST(CloudLinkingProposalCommands, ApplyingIsAllOrNothing)
{
    ProposalFixture f;
    f.project().questions[1].maxPoints = 4;
    const Project snapshot = f.project();
    // The first two lie on the same page and share the heights from 0.2 to 0.4, two thirds of each
    // frame. Staging accepts that; the overlap is refused when they are applied together.
    CloudLinkingProposalCommands::stage({localOn(Source::student(f.page(1)), QRectF(0.1, 0.1, 0.5, 0.3)),
                                         localOn(Source::student(f.page(1)), QRectF(0.1, 0.2, 0.5, 0.3), q2),
                                         localOn(Source::exam(0), QRectF(0.1, 0.1, 0.5, 0.3))},
                                        snapshot, f.project());
    const QList<CloudFrameProposal> pending = *f.project().cloudLinkingProposals;
    const QUuid first = pending[0].id, second = pending[1].id, exam = pending[2].id;
    const Project before = f.project();
    // Gives the error and checks after each refusal that students, questions and the three pending
    // proposals are as before, so a partly applied set would show up at once.
    const auto failure = [&](const QSet<QUuid>& ids, const QHash<QUuid, QString>& mapping) {
        const ErrorCase c = thrownCase([&] { CloudLinkingProposalCommands::apply(ids, mapping, f.project()); });
        EXPECT_EQ(f.project().students, before.students);
        EXPECT_EQ(f.project().questions, before.questions);
        EXPECT_EQ(f.project().cloudLinkingProposals->size(), 3);
        return c;
    };
    EXPECT_EQ(failure({}, {}), ErrorCase::invalidResponse);
    // One unknown id refuses the whole set, even though the other proposal could have been
    // applied.
    EXPECT_EQ(failure({first, QUuid::createUuid()}, {}), ErrorCase::invalidResponse);
    // Two proposals on one page that overlap each other: the first is not kept either.
    EXPECT_EQ(failure({first, second}, {}), ErrorCase::projectChanged);
    // An empty number in the mapping means no question, and a proposal cannot be applied without
    // one.
    EXPECT_EQ(failure({exam}, {{exam, QString()}}), ErrorCase::projectChanged);
    EXPECT_EQ(failure({exam}, {{exam, QStringLiteral("9")}}), ErrorCase::projectChanged);
    // Renumbered after staging: stale even when the mapping names the new number.
    f.project().questions[0].number = QStringLiteral("1a");
    // Does not go through `failure`, which would report the renumbered question as a difference
    // from `before`.
    EXPECT_EQ(thrownCase([&] {
                  CloudLinkingProposalCommands::apply({exam}, {{exam, QStringLiteral("1a")}}, f.project());
              }),
              ErrorCase::projectChanged);
    // Putting the number back makes the stored definition match again, so the same proposal can be
    // applied after all.
    f.project().questions[0].number = q1;
    // The mapping overrides the stored number.
    CloudLinkingProposalCommands::apply({exam}, {{exam, q2}, {first, QString()}}, f.project());
    EXPECT_EQ(f.project().questions[1].exerciseParts->size(), 1);
    EXPECT_FALSE(f.project().questions[0].exerciseParts);
    // Only the applied proposal leaves the list: three less one. Question 2 got the frame and
    // question 1, for which it was staged, did not.
    EXPECT_EQ(f.project().cloudLinkingProposals->size(), 2);
}
