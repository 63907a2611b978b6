/*
 * Checks how the link step reports, removes and offers the link between one pupil and one
 * question. Each test takes a fresh class, aims a window state at Anna and one question, and
 * passes project and state to functions that answer from those two arguments. A removal comes back
 * as a changed project inside an optional, so the tests look at `removal->project` and not at the
 * fixture.
 */
#include "Zervikon/LinkStep/QuestionLinkEditing.h"
#include "Zervikon/QuestionLayout/StudentQuestionPlacement.h"
#include "tests/support/WindowFixtures.h"

#include <gtest/gtest.h>

using namespace zv;

namespace QuestionLinkEditingTest {

// Page 1 is both the page on show and the sole selected page, so a test that moves to another page
// has to change both fields. The tests alter the result one aspect at a time, which ties a refusal
// to that change.
WindowState linkingAnna(const test::WindowClass& c, const QString& question)
{
    WindowState state;
    state.workStep = WorkStep::linking;
    state.studentID = c.pupil(test::WindowClass::anna).id;
    state.questionNumber = question;
    state.scanPage = c.page(1);
    state.selectedScanPages = {c.page(1)};
    return state;
}

} // namespace QuestionLinkEditingTest

using namespace QuestionLinkEditingTest;

TEST(QuestionLinkEditing, RemovingALinkOrClearingANotMadeMark)
{
    test::WindowClass c = test::windowClass();
    WindowState state = linkingAnna(c, "1");
    EXPECT_EQ(QuestionLinkEditing::currentStatus(c.project, state), LinkStatus::linked);
    auto removal = QuestionLinkEditing::removingCurrentLink(c.project, state);
    ASSERT_TRUE(removal);
    EXPECT_TRUE(removal->sounds());
    EXPECT_FALSE(QuestionLinkEditing::currentStatus(removal->project, state));
    EXPECT_FALSE(QuestionLinkEditing::removingCurrentLink(removal->project, state)) << "nothing left to remove";

    // A not-made mark is cleared without a sound.
    Student& anna = c.pupil(test::WindowClass::anna);
    // `anna` refers into `c.project`, so these edits reach the calls below. The question goes into
    // both sets, and the removal has to leave `isMissingWork("2a")` false.
    anna.notAttempted = QSet<QString>{"2a"};
    anna.missingWorkQuestions = QSet<QString>{"2a"};
    state.questionNumber = QString("2a");
    EXPECT_EQ(QuestionLinkEditing::currentStatus(c.project, state), LinkStatus::notAttempted);
    // A question that already carries the mark cannot be marked again.
    EXPECT_FALSE(QuestionLinkEditing::canMarkMissing(c.project, state));
    removal = QuestionLinkEditing::removingCurrentLink(c.project, state);
    ASSERT_TRUE(removal);
    EXPECT_FALSE(removal->sounds());
    EXPECT_FALSE(removal->project.students[test::WindowClass::anna].isMissingWork("2a"));

    // Outside the link step there is no status.
    state.workStep = WorkStep::marking;
    EXPECT_FALSE(QuestionLinkEditing::currentStatus(c.project, state));
}

TEST(QuestionLinkEditing, MarkingNotMadeNeedsTheScansAStudentAndAQuestion)
{
    const test::WindowClass c = test::windowClass();
    WindowState state = linkingAnna(c, "2b");
    EXPECT_TRUE(QuestionLinkEditing::canMarkMissing(c.project, state));
    // Each case starts again from the accepted state, so the previous change cannot be the cause
    // of the refusal.
    WindowState other = state;
    other.assignmentReference = InputKind::exercise;
    EXPECT_FALSE(QuestionLinkEditing::canMarkMissing(c.project, other));
    other = state;
    other.questionNumber.reset();
    EXPECT_FALSE(QuestionLinkEditing::canMarkMissing(c.project, other));
    other = state;
    other.workStep = WorkStep::assignment;
    EXPECT_FALSE(QuestionLinkEditing::canMarkMissing(c.project, other));
}

TEST(QuestionLinkEditing, NoRegionProposalForALinkedQuestionOrAnotherPupilsPage)
{
    const test::WindowClass c = test::windowClass();
    WindowState state = linkingAnna(c, "1");
    EXPECT_FALSE(QuestionLinkEditing::activeQuestionProposal(c.project, state)) << "already linked";
    state.scanPage = c.page(2);
    state.selectedScanPages = {c.page(2)};
    // An unlinked question is chosen here, so that the page is what rules out the proposal and not
    // an existing link as in the case above.
    state.questionNumber = QString("2a");
    EXPECT_FALSE(QuestionLinkEditing::activeQuestionProposal(c.project, state)) << "Bram's page";
}
