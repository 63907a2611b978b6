// The grading step's actions over a document: marks and the score limit, the badge's events,
// the grading sounds, bulk proposals and the cloud entry points without a client.
#include "Zervikon/GradingStep/GradingStepActions.h"
#include "Zervikon/CloudReview/CloudBatchProposalCommands.h"
#include "tests/support/CloudBatchFixtures.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "Zervikon/Model/ZervikonPreferences.h"
#include "tests/support/ProjectBuilder.h"
#include "tests/support/WindowFixtures.h"
#include "tests/support/WindowServices.h"

#include <gtest/gtest.h>
#include <cmath>

using namespace zv;
using namespace zv::test;

namespace GradingStepActionsTest {

// Runs the actions on a real document with test services and a plain WindowState. The lambdas
// capture this Step, so it must stay where it was built; tests may change the state directly
// between calls, and the actions see the change at their next read.
struct Step {
    explicit Step(const Project& project) : document(makeDocument(project))
    {
        // Marking is the step in which clicks place marks; in another step placeMark does nothing.
        state.workStep = WorkStep::marking;
        // The actions read the state through one function and change it through another, and both
        // lead to the same member.
        actions = std::make_unique<GradingStepActions>(
            services.contextFor(document), [this]() -> const WindowState& { return state; },
            [this](const std::function<void(WindowState&)>& change) { change(state); });
    }
    static MarkingDocument makeDocument(const Project& project)
    {
        // The document gets its own copy, so a test's project keeps the situation from before the
        // actions.
        MarkingDocument d;
        d.project = project;
        return d;
    }
    // The order of these members matters: actions is built from services and document, and being
    // last it is destroyed first, while what it uses still exists.
    WindowServices services;
    ProjectDocument document;
    WindowState state;
    std::unique_ptr<GradingStepActions> actions;
};

// The basis is the score the proposal was made on and the revision the score it proposes. Without
// a basis it was made for an ungraded answer, so it no longer fits once the answer has a score.
AutomaticGradingProposal proposal(const QString& number, qint64 score, std::optional<qint64> basis = std::nullopt)
{
    AutomaticGradingProposal p;
    p.id = QUuid::createUuid();
    p.question = question(number, 4);
    p.basis.score = basis;
    p.revision.score = score;
    return p;
}

} // namespace GradingStepActionsTest

using namespace GradingStepActionsTest;

TEST(GradingStepActions, MarksMoveTheScoreUntilTheLimit)
{
    WindowClass c = windowClass();
    Step step(c.project);
    // Refers to the test's own project, not to the document, so it does not follow the marks
    // placed below.
    const Student& bram = c.pupil(WindowClass::bram);
    step.state.studentID = bram.id;
    step.state.questionNumber = QStringLiteral("2a");
    // The first deduction starts from the full 4 points, so the score runs 3, 2, 1, 0, with one
    // undo step per mark.
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(step.actions->placeMark(c.page(2), QPointF(0.3, 0.2 + 0.1 * i))) << i;
    // Looked up again in the document, because the marks were written there.
    const Student& now = step.document.project().students[WindowClass::bram];
    EXPECT_EQ(now.scores.value(QStringLiteral("2a")), 0);
    EXPECT_EQ(step.document.undoStack().count(), 4);
    ASSERT_TRUE(step.state.gradingBadgeEvent);
    EXPECT_TRUE(std::holds_alternative<GradingScoreEffect::Flip>(step.state.gradingBadgeEvent->effect.effect));
    // Nothing is drawn in this test, so all four announced placements are still waiting for their
    // sound.
    EXPECT_EQ(step.actions->sounds().pending().size(), 4);

    // No fifth deduction: nothing is written, the warning sounds and the badge pulses.
    EXPECT_FALSE(step.actions->placeMark(c.page(3), QPointF(0.5, 0.5)));
    EXPECT_EQ(step.document.undoStack().count(), 4);
    // The warning plays at once, unlike the placement sounds, which wait until the mark is
    // displayed. That makes it the only sound so far.
    EXPECT_EQ(step.services.sounds.played, QStringList{QStringLiteral("Basso")});
    EXPECT_TRUE(std::holds_alternative<GradingScoreEffect::ScoreLimit>(step.state.gradingBadgeEvent->effect.effect));

    // A page of another pupil and a point off the page place nothing.
    EXPECT_FALSE(step.actions->placeMark(c.page(4), QPointF(0.5, 0.5)));
    // Points are fractions of the page, so 1.5 lies beyond its right edge.
    EXPECT_FALSE(step.actions->placeMark(c.page(2), QPointF(1.5, 0.5)));

    // Removing a mark gives the point back and sounds.
    const QUuid first = step.document.project().students[WindowClass::bram].marks.first().id;
    EXPECT_TRUE(step.actions->removeMark(first));
    // The score was 0 after four deductions, and removing one brings it back to 1.
    EXPECT_EQ(step.document.project().students[WindowClass::bram].scores.value(QStringLiteral("2a")), 1);
    EXPECT_EQ(step.services.sounds.played.last(), QStringLiteral("Pop"));
}

TEST(GradingStepActions, FirstMarkFollowsTheMethodInForceAndRemovingItUndoesIt)
{
    struct Case {
        GradingMethod method;
        qint64 expected;
        CorrectionMarkKind kind;
    };
    // With a maximum of 3, the first deductive mark counts down from 3 to 2 and the first additive
    // one counts up from 0 to 1.
    for (const Case c : {Case{GradingMethod::deductive, 2, CorrectionMarkKind::deduction},
                         Case{GradingMethod::additive, 1, CorrectionMarkKind::addition}}) {
        // Built anew for each method, so that the undo count, the sounds and the badge start
        // empty.
        test::ProjectBuilder b;
        b.scan(2);
        b.student(QStringLiteral("Anouk"), b.pages(0, {0, 1}));
        b.question(QStringLiteral("1"), 3);
        Step step(b.project);
        // The answer has no score or mark yet, so this default decides what kind of mark the first
        // click places.
        step.state.preferences.defaultGradingMethod = c.method;
        step.state.studentID = b.project.students[0].id;
        step.state.questionNumber = QStringLiteral("1");
        const PageRef page = b.project.students[0].pages[0];
        const std::optional<QUuid> placed = step.actions->placeMark(page, QPointF(0.4, 0.6));
        ASSERT_TRUE(placed);
        const Student& anouk = step.document.project().students[0];
        ASSERT_EQ(anouk.marks.size(), 1);
        EXPECT_EQ(anouk.marks[0].id, *placed);
        EXPECT_EQ(anouk.scores.value("1"), c.expected);
        EXPECT_EQ(anouk.marks[0].kind, c.kind);
        EXPECT_EQ(anouk.marks[0].x, 0.4);
        EXPECT_EQ(step.document.undoStack().count(), 1);
        // The id returned to the caller is also the one under which the placement sound waits.
        EXPECT_TRUE(step.actions->sounds().pending().contains(*placed));
        ASSERT_TRUE(step.state.gradingBadgeEvent);
        const auto* flip = std::get_if<GradingScoreEffect::Flip>(&step.state.gradingBadgeEvent->effect.effect);
        ASSERT_TRUE(flip);
        // The badge flips away from its old text, which for an ungraded answer is a dash over the
        // maximum.
        EXPECT_EQ(flip->previous, QStringLiteral("\u2013/3"));
        EXPECT_EQ(flip->forward, c.method == GradingMethod::additive);
        // An unframed question's score is drawn on the clicked page, without an origin.
        ASSERT_TRUE(anouk.scorePlacements);
        EXPECT_EQ(anouk.scorePlacements->value("1").page, page);
        EXPECT_FALSE(anouk.scorePlacements->value("1").origin);

        // Removing the only addition of an additive answer leaves it ungraded, without its score
        // placement; the badge flips the way the removed mark points.
        EXPECT_TRUE(step.actions->removeMark(*placed));
        const Student& after = step.document.project().students[0];
        EXPECT_TRUE(after.marks.isEmpty());
        const bool graded = c.method == GradingMethod::deductive;
        // After the removal a deductive answer is back at the full 3 points and still graded, so
        // it keeps its score and its placement. An additive answer falls to nothing and loses
        // both.
        EXPECT_EQ(after.scores.contains("1"), graded);
        EXPECT_EQ(after.scorePlacements && after.scorePlacements->contains("1"), graded);
        EXPECT_EQ(step.services.sounds.played.last(), QStringLiteral("Pop"));
        // The removal is an undo step of its own, next to the placement.
        EXPECT_EQ(step.document.undoStack().count(), 2);
        const auto* back = std::get_if<GradingScoreEffect::Flip>(&step.state.gradingBadgeEvent->effect.effect);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->forward, c.method == GradingMethod::deductive);
    }
}

TEST(GradingStepActions, RefusedAndIgnoredClicksWriteNothing)
{
    test::ProjectBuilder b;
    b.scan(2);
    b.student(QStringLiteral("Anouk"), b.pages(0, {0, 1}));
    // With a maximum of 0 the very first deduction already has no point to take, which reaches the
    // limit without placing any mark.
    b.question(QStringLiteral("1"), 0);
    b.question(QStringLiteral("2"), 3);
    const PageRef page = b.project.students[0].pages[0];
    // At the limit (maximum 0): the warning and the score-limit effect.
    {
        // A Step of its own, so this warning is not counted in the silent cases below.
        Step step(b.project);
        step.state.studentID = b.project.students[0].id;
        step.state.questionNumber = QStringLiteral("1");
        EXPECT_FALSE(step.actions->placeMark(page, QPointF(0.5, 0.5)));
        EXPECT_EQ(step.document.undoStack().count(), 0);
        EXPECT_EQ(step.services.sounds.played, QStringList{QStringLiteral("Basso")});
        ASSERT_TRUE(step.state.gradingBadgeEvent);
        EXPECT_TRUE(std::holds_alternative<GradingScoreEffect::ScoreLimit>(step.state.gradingBadgeEvent->effect.effect));
    }
    // Not attempted, a point that is no number, another step, a page of no pupil's: nothing, silently.
    const double nan = std::nan("");
    // The variants run in this order: 0 is the point that is no number, 1 another step, 2 an
    // unknown page and 3 the answer not attempted. Each one changes a single thing in a click that
    // would otherwise count.
    for (int variant = 0; variant < 4; ++variant) {
        Project p = b.project;
        // This variant has to change the project before the Step is built, because the document
        // works on its own copy.
        if (variant == 3)
            p.students[0].notAttempted = QSet<QString>{"2"};
        Step step(p);
        step.state.studentID = b.project.students[0].id;
        step.state.questionNumber = QStringLiteral("2");
        QPointF point(0.5, 0.5);
        PageRef at = page;
        // Comparisons with NaN are false, so a check that only looks for values below 0 or above 1
        // would let this point through.
        if (variant == 0)
            point = {nan, 0.5};
        if (variant == 1)
            step.state.workStep = WorkStep::analysis;
        // A fresh id, so the page belongs to no pupil at all.
        if (variant == 2)
            at = PageRef{QUuid::createUuid(), 0};
        EXPECT_FALSE(step.actions->placeMark(at, point)) << variant;
        EXPECT_EQ(step.document.undoStack().count(), 0) << variant;
        EXPECT_TRUE(step.services.sounds.played.isEmpty()) << variant;
        EXPECT_FALSE(step.state.gradingBadgeEvent) << variant;
    }
}

TEST(GradingStepActions, AMarkOfADeletedQuestionGoesWithItsNotesAndLeavesTheScores)
{
    test::ProjectBuilder b;
    b.scan(2);
    b.student(QStringLiteral("Anouk"), b.pages(0, {0, 1}));
    b.question(QStringLiteral("1"), 3);
    Project p = b.project;
    // The project has no question 9, so there is no maximum against which a point could be given
    // back.
    const ErrorMark mark = test::mark("9", p.students[0].pages[0], CorrectionMarkKind::deduction);
    p.students[0].marks = {mark};
    // The note is derived from the mark and has to disappear with it, in the same undo step.
    p.students[0].followThroughNotes = QList<ErrorMark>{test::followThrough(mark)};
    p.students[0].scores = {{"9", 4}};
    Step step(p);
    step.state.studentID = p.students[0].id;
    step.state.questionNumber = QStringLiteral("1");
    EXPECT_TRUE(step.actions->removeMark(mark.id));
    const Student& anouk = step.document.project().students[0];
    EXPECT_TRUE(anouk.marks.isEmpty());
    EXPECT_TRUE(anouk.followThroughNotes->isEmpty());
    // The score of 4 stays exactly as it was; removing a deduction normally raises it by a point.
    EXPECT_EQ(anouk.scores.value("9"), 4);
    EXPECT_EQ(step.document.undoStack().count(), 1);
    EXPECT_EQ(step.services.sounds.played, QStringList{QStringLiteral("Pop")});
    // The selected answer is question 1, and a badge event for question 9 would animate the wrong
    // score.
    EXPECT_FALSE(step.state.gradingBadgeEvent);
}

TEST(GradingStepActions, AMarkOutsideTheQuestionOnItsPagePulsesTheGuide)
{
    WindowClass c = windowClass();
    Step step(c.project);
    step.state.studentID = c.pupil(WindowClass::anna).id;
    step.state.questionNumber = QStringLiteral("1");
    ASSERT_TRUE(step.actions->placeMark(c.page(1), QPointF(0.5, 0.2))); // inside
    EXPECT_FALSE(step.state.questionGuidePulse);
    ASSERT_TRUE(step.actions->placeMark(c.page(1), QPointF(0.5, 0.8))); // on its page, outside
    // The mark is placed all the same; the pulse only draws attention to the question's own area.
    EXPECT_TRUE(step.state.questionGuidePulse);
}

TEST(GradingStepActions, BadgeEventsBelongToTheGradeStepAndTheSelection)
{
    WindowClass c = windowClass();
    Step step(c.project);
    const Student& bram = c.pupil(WindowClass::bram);
    step.state.studentID = bram.id;
    step.state.questionNumber = QStringLiteral("2a");
    // Events are addressed by the question's id, while the selection holds its number, 2a.
    const QUuid q = c.project.questions[1].id;
    step.state.workStep = WorkStep::linking;
    // The pupil and question match the selection here, so it is the work step alone that stops the
    // event.
    step.actions->animateGradingScore(GradingScoreEffect{GradingScoreEffect::WhitePulse{}}, bram.id, q);
    EXPECT_FALSE(step.state.gradingBadgeEvent);
    step.state.workStep = WorkStep::marking;
    // Now the step is right but the pupil is not the selected one.
    step.actions->animateGradingScore(GradingScoreEffect{GradingScoreEffect::WhitePulse{}}, c.pupil(WindowClass::anna).id, q);
    EXPECT_FALSE(step.state.gradingBadgeEvent);

    // A score change without an event (an undo) still flips the badge.
    step.actions->observeBadge();
    step.actions->placeMark(c.page(2), QPointF(0.4, 0.4));
    const QUuid placed = step.state.gradingBadgeEvent->id;
    step.actions->observeBadge();
    // The placement changed the score from ungraded to 3 and brought its own event. Observing must
    // accept that score without replacing the event, or the badge would animate twice.
    EXPECT_EQ(step.state.gradingBadgeEvent->id, placed); // the placement's own event, not a second one
    // An undo restores the project without passing through the actions, so no event is made until
    // the badge is observed again.
    step.document.undoStack().undo();
    step.actions->observeBadge();
    ASSERT_TRUE(step.state.gradingBadgeEvent);
    EXPECT_NE(step.state.gradingBadgeEvent->id, placed);
    const auto* flip = std::get_if<GradingScoreEffect::Flip>(&step.state.gradingBadgeEvent->effect.effect);
    ASSERT_TRUE(flip);
    // The flip starts from 3/4, the score last observed before the undo.
    EXPECT_EQ(flip->previous, QStringLiteral("3/4"));

    // Another answer drops the pending event.
    step.state.questionNumber = QStringLiteral("2b");
    step.actions->observeBadge();
    // The score shown differs between answers, but that is a change of selection and not of score,
    // so no flip may follow.
    EXPECT_FALSE(step.state.gradingBadgeEvent);
}

TEST(GradingSounds, PreferenceAnnouncementsAndTheirLimit)
{
    WindowServices services;
    GradingSounds sounds(services.sounds, services.prefs.preferences);
    const QUuid mark = QUuid::createUuid();
    // A placement is announced first and sounds when the mark is displayed. Displaying it uses up
    // the announcement, which is why the second call is silent.
    sounds.expectPlacement(mark);
    sounds.didDisplayPlacement(mark);
    sounds.didDisplayPlacement(mark); // a redraw stays silent
    sounds.didDisplayPlacement(QUuid::createUuid()); // never announced
    EXPECT_EQ(services.sounds.played, QStringList{QStringLiteral("Tink")});

    // Set after the sounds object was made, and it still takes effect, so the preference is
    // consulted while sounds are in use.
    services.prefs.preferences.setValue(ZervikonPreferences::gradingSoundsKey, false);
    sounds.expectPlacement(mark);
    // Announcements are still kept and used up while sounds are off, so none is left over to play
    // later for a mark already on screen.
    EXPECT_TRUE(sounds.pending().contains(mark));
    sounds.didDisplayPlacement(mark);
    EXPECT_FALSE(sounds.pending().contains(mark));
    sounds.play(GradingSoundCue::warning);
    EXPECT_EQ(services.sounds.played.size(), 1);

    // Nothing is pending at this point. The set grows to 129, and the next announcement then
    // clears it before adding itself, leaving 1. This bounds announcements whose marks are never
    // displayed.
    for (int i = 0; i < 129; ++i)
        sounds.expectPlacement(QUuid::createUuid());
    EXPECT_EQ(sounds.pending().size(), 129);
    sounds.expectPlacement(QUuid::createUuid());
    EXPECT_EQ(sounds.pending().size(), 1);
}

TEST(GradingStepActions, ApplyingAllProposalsKeepsOutdatedOnesInOneStep)
{
    // Proposals of a cloud batch for the three answers to question 1, one strike each.
    test::BatchClass c;
    // Taken before any proposal is stored, so all three requests are based on the same state even
    // though each store call changes the project.
    const Project snapshot = c.project;
    for (Student* s : {&c.anna(), &c.bram(), &c.cas()}) {
        CloudGradingDraft draft;
        draft.studentID = s->id;
        draft.questionNumber = QStringLiteral("1");
        draft.maximum = 3;
        // A single strike on a maximum of 3 makes the proposed score 2.
        draft.strikes = {{QUuid::createUuid(), s->questionPages.value(QStringLiteral("1")), QPointF(0.5, 0.4),
                          std::nullopt, std::nullopt}};
        CloudBatchProposalCommands::store(draft, test::gradingRequest(snapshot, *s, QStringLiteral("1")), snapshot,
                                          c.project);
    }
    // Bram's answer was marked by hand since: his proposal is outdated.
    c.bram().notAttempted = QSet<QString>{QStringLiteral("1")};
    // The state with all three proposals pending, which the undo at the end has to bring back.
    const Project before = c.project;
    Step step(before);
    step.actions->applyAllAutomaticProposals();
    const Project& after = step.document.project();
    EXPECT_EQ(after.students[0].scores.value(QStringLiteral("1")), 2);
    EXPECT_EQ(after.students[2].scores.value(QStringLiteral("1")), 2);
    EXPECT_EQ(after.students[0].marks.size(), 1);
    // Accepted proposals leave the map, which itself stays present but empty.
    EXPECT_TRUE(after.students[0].automaticGradingProposals->isEmpty());
    EXPECT_TRUE(after.students[1].automaticGradingProposals->contains(QStringLiteral("1")));
    EXPECT_TRUE(after.students[1].isNotAttempted(QStringLiteral("1")));
    // The failure text also serves as a report here: it counts the one proposal that was kept,
    // although the others were applied.
    EXPECT_EQ(step.state.failure, QStringLiteral("1 verouderde voorstellen zijn bewaard voor controle. De overige "
                                                 "voorstellen zijn overgenomen."));
    // Both accepted answers share one undo step, so a single undo restores the whole class.
    EXPECT_EQ(step.document.undoStack().count(), 1);
    step.document.undoStack().undo();
    EXPECT_EQ(step.document.project().students, before.students);
}

TEST(GradingStepActions, ResolvingWithNothingToResolveChangesNothing)
{
    WindowClass c = windowClass();
    Step step(c.project);
    step.state.studentID = c.pupil(WindowClass::bram).id;
    step.state.questionNumber = QStringLiteral("2a");
    // False means that there was nothing to resolve, for a proposal and a second correction alike.
    EXPECT_FALSE(step.actions->resolveAutomaticProposal(true));
    EXPECT_FALSE(step.actions->resolveSecondCorrection(false));
    EXPECT_EQ(step.document.undoStack().count(), 0);

    // Rejecting a proposal removes only the proposal.
    Project p = c.project;
    // The answer has a score of 2 while the proposal has no basis score, which makes it outdated.
    // Rejecting must work regardless, because it does not depend on the basis.
    p.students[WindowClass::bram].scores.insert(QStringLiteral("2a"), 2);
    p.students[WindowClass::bram].automaticGradingProposals =
        QMap<QString, AutomaticGradingProposal>{{QStringLiteral("2a"), proposal(QStringLiteral("2a"), 4)}};
    Step rejecting(p);
    // Copies the selection only. The actions of this Step keep reading its own state member.
    rejecting.state = step.state;
    EXPECT_TRUE(rejecting.actions->resolveAutomaticProposal(false));
    // Rejecting the last proposal unsets the optional altogether, unlike applying them all, which
    // leaves an empty map.
    EXPECT_FALSE(rejecting.document.project().students[WindowClass::bram].automaticGradingProposals);
    EXPECT_EQ(rejecting.document.project().students[WindowClass::bram].scores.value(QStringLiteral("2a")), 2);
    // Accepting one made on another correction reports why and changes nothing.
    Project stale = p;
    Step accepting(stale);
    accepting.state = step.state;
    // True tells that a proposal was found and dealt with, not that it was applied. The outcome is
    // in the failure text and the empty undo stack.
    EXPECT_TRUE(accepting.actions->resolveAutomaticProposal(true));
    EXPECT_TRUE(accepting.state.failure);
    EXPECT_EQ(accepting.document.undoStack().count(), 0);
}

TEST(GradingStepActions, CloudBatchWithoutClientPresentsNoSheet)
{
    WindowClass c = windowClass();
    Step step(c.project);
    step.actions->openCloudBatch(CloudAssessmentMode::grading);
    EXPECT_FALSE(step.actions->cloudSelection());
    EXPECT_EQ(step.state.failure, QStringLiteral("Cloudverwerking is nog niet vrijgegeven."));
    // Cleared so that the next check can only be met by a new failure from the second call.
    step.state.failure.reset();
    step.actions->startIndividualCloudAssessment(CloudAssessmentMode::secondCorrector);
    EXPECT_TRUE(step.state.failure);
}
