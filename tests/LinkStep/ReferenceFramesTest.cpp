/*
 * Checks how frames for a question are placed, extended, trimmed and confirmed on the pages of the
 * exercise document. Saved parts live in the project, while recognised headings live in the window
 * state and yield proposed frames through `WindowLookups::referencePlacement`. The usual path is
 * to compute a frame with `appended`, store it with `linking`, and read it back as a guide for
 * `removingPart` or `editing`. These calls return optionals holding a result or a changed project,
 * so a test must assign the project back before the next step can see it.
 */
#include "Zervikon/LinkStep/QuestionLinkEditing.h"
#include "Zervikon/LinkStep/ReferenceFrames.h"
#include "Zervikon/ProjectWindow/WindowLookups.h"
#include "tests/support/LinkStepClass.h"

#include <gtest/gtest.h>

using namespace zv;

namespace ReferenceFramesTest {

// Keeps the project, the window state and the page count together, because most calls here need
// all three to agree. `pages` is a stored number, so replacing the document in `project` would
// leave it outdated.
struct Exercise {
    Project project;
    WindowState state;
    qint64 pages = 0;
    const Question& question(int i) const { return project.questions[i]; }
};

Exercise exercise()
{
    Exercise e;
    e.project = test::linkStepClass().project;
    e.state.workStep = WorkStep::linking;
    e.state.assignmentReference = InputKind::exercise;
    e.pages = QuestionLinkEditing::referencePageCount(e.project, e.state, InputKind::exercise);
    return e;
}

// Builds a guide as a snapshot of the question's present placement. Without a placement the parts
// are empty and `proposed` is false. Later changes to the project don't reach a guide, so the
// tests call this again after each change.
ReferenceFrames::Guide guideOf(const Exercise& e, int index)
{
    const Question& q = e.question(index);
    const auto placement = WindowLookups::referencePlacement(e.project, e.state, q, InputKind::exercise, e.pages);
    return ReferenceFrames::Guide{q.id, q.number, InputKind::exercise, placement ? placement->parts : QList<ReferenceFragment>(),
                                  placement && placement->proposed, q.referencePage(InputKind::exercise)};
}

} // namespace ReferenceFramesTest

using namespace ReferenceFramesTest;

TEST(ReferenceFrames, ADropNearARecognisedHeadingSnapsToIt)
{
    Exercise e = exercise();
    ASSERT_GT(e.pages, 0);
    const QRectF heading(0.10, 0.30, 0.30, 0.03);
    // The heading covers x from 0.10 to 0.40 and y from 0.30 to 0.33, as fractions of the page.
    // The sections are keyed by question number, not by id.
    e.state.exerciseSections.insert(e.question(2).number, {ReferenceLocation{0, heading}});
    const struct {
        QPointF at;
        bool snaps;
    } cases[] = {{{0.25, 0.315}, true}, {{0.08, 0.315}, true}, {{0.07, 0.315}, false}, {{0.25, 0.40}, false}};
    // The first point lies inside the heading. The second is 0.02 left of its edge and still
    // snaps, while the third is 0.03 left and does not, so the sideways margin ends between those
    // two. The last is 0.07 below the heading.
    for (const auto& c : cases) {
        const QRectF region = ReferenceFrames::dropRegion(e.state, InputKind::exercise, e.question(2), 0, c.at, {});
        EXPECT_EQ(region == heading, c.snaps) << c.at.x() << "," << c.at.y();
    }
    // On another page, or once the question has a reference page, the geometry decides.
    EXPECT_NE(ReferenceFrames::dropRegion(e.state, InputKind::exercise, e.question(2), 1, {0.25, 0.315}, {}), heading);
    // A copy gets the reference page, so the state, the page and the drop point match the first
    // snapping case and the reference page is the single difference.
    Question placed = e.question(2);
    placed.setReferencePage(0, InputKind::exercise);
    EXPECT_NE(ReferenceFrames::dropRegion(e.state, InputKind::exercise, placed, 0, {0.25, 0.315}, {}), heading);
}

TEST(ReferenceFrames, PlacingFramesAppendsToSavedPartsAndReplacesProposals)
{
    Exercise e = exercise();
    ASSERT_GT(e.pages, 1);
    // Taken by value, because `e.project` is replaced further down and a reference into its
    // question list would not survive that.
    const Question q = e.question(0);
    // A placement reaching past the last page is refused as a whole.
    EXPECT_FALSE(ReferenceFrames::appended(
        e.project, AssignmentDropPlacement<int>(0, {{0, {0.1, 0.8, 0.8, 0.2}}, {int(e.pages), {0.1, 0, 0.8, 0.1}}},
                                                QList<int>{0, int(e.pages)}),
        q.id, InputKind::exercise, e.pages));
    // The drop is on page 1 while nothing is saved yet, so page 1 becomes the reference page. The
    // later drop on page 0 shows that this first choice holds.
    auto frame = ReferenceFrames::appended(e.project, AssignmentDropPlacement<int>(1, {{1, {0.1, 0.2, 0.8, 0.1}}}), q.id,
                                           InputKind::exercise, e.pages);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->page, 1);
    auto linked = ReferenceFrames::linking(e.project, frame->page, q.id, InputKind::exercise, frame->parts, e.pages);
    ASSERT_TRUE(linked);
    e.project = *linked;
    // A second drop adds a part after the saved one; the reference page stays.
    frame = ReferenceFrames::appended(e.project, AssignmentDropPlacement<int>(0, {{0, {0.1, 0.5, 0.8, 0.1}}}), q.id,
                                      InputKind::exercise, e.pages);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->page, 1);
    ASSERT_EQ(frame->parts.size(), 2);
    // Parts keep the order in which they were dropped: the new one on page 0 comes after the saved
    // one on page 1 and is not sorted by page.
    EXPECT_EQ(frame->parts[1].page, 0);
    // A recognised (proposed) frame counts as no parts.
    e.state.exerciseSections.insert(e.question(1).number, {ReferenceLocation{0, {0.1, 0.3, 0.8, 0.05}}});
    // The request is computed from the project as it stands now, after the first question was
    // linked. The assertion below makes sure that a proposal really exists; without it, the count
    // of one part would prove nothing about replacing.
    e.state.completedReferenceRequests.insert(InputKind::exercise,
                                              WindowLookups::referenceRequest(e.project, InputKind::exercise));
    ASSERT_TRUE(guideOf(e, 1).proposed);
    frame = ReferenceFrames::appended(e.project, AssignmentDropPlacement<int>(1, {{1, {0.1, 0.5, 0.8, 0.1}}}),
                                      e.question(1).id, InputKind::exercise, e.pages);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->parts.size(), 1);
    // Storing on a suppressed page makes the page count again.
    e.project.questions[1].suppressedExercisePages = QSet<qint64>{1};
    // `frame->parts` lies on page 1, the very page suppressed above.
    linked = ReferenceFrames::linking(e.project, 1, e.question(1).id, InputKind::exercise, frame->parts, e.pages);
    ASSERT_TRUE(linked);
    EXPECT_FALSE(linked->questions[1].suppressedExercisePages->contains(1));
    // Pages count from zero, so the last valid one is `e.pages - 1`.
    EXPECT_FALSE(ReferenceFrames::linking(e.project, e.pages, e.question(1).id, InputKind::exercise, frame->parts, e.pages))
        << "a page equal to the page count";
}

TEST(ReferenceFrames, RemovingAndEditingGuideParts)
{
    Exercise e = exercise();
    ASSERT_GT(e.pages, 1);
    // One question with a part on each of two pages, linked with page 0 as its reference page.
    // Removing part 0 must therefore also move the reference page to 1, where the remaining part
    // lies.
    const QList<ReferenceFragment> two{{0, {0.1, 0.6, 0.8, 0.3}}, {1, {0.1, 0.0, 0.8, 0.2}}};
    e.project = *ReferenceFrames::linking(e.project, 0, e.question(0).id, InputKind::exercise, two, e.pages);
    // Removing one of two parts keeps the other as a saved frame on its page.
    auto removed = ReferenceFrames::removingPart(e.project, guideOf(e, 0), 0, e.pages);
    ASSERT_TRUE(removed);
    EXPECT_EQ(removed->sound, GradingSoundCue::markRemoved);
    // This refers into the project held by `removed`, so it must not be used after `removed` is
    // assigned again below.
    const Question& kept = removed->project.questions[0];
    EXPECT_EQ(kept.savedReferenceParts(InputKind::exercise, e.pages), QList<ReferenceFragment>{two[1]});
    EXPECT_EQ(kept.referencePage(InputKind::exercise), 1);
    // Removing the only part removes the frame on that page.
    Exercise one = e;
    one.project = removed->project;
    removed = ReferenceFrames::removingPart(one.project, guideOf(one, 0), 0, one.pages);
    ASSERT_TRUE(removed);
    EXPECT_TRUE(removed->project.questions[0].savedReferenceParts(InputKind::exercise, e.pages).isEmpty());
    // `one.project` was not updated by the removal above, so the guide still has one part, and
    // index 5 is out of range.
    EXPECT_FALSE(ReferenceFrames::removingPart(one.project, guideOf(one, 0), 5, one.pages)) << "no such part";

    // Editing a proposed frame confirms it; two parts to one sounds the removal.
    e.state.exerciseSections.insert(e.question(1).number, {ReferenceLocation{0, {0.1, 0.4, 0.8, 0.1}},
                                                           ReferenceLocation{1, {0.1, 0.1, 0.8, 0.1}}});
    e.state.completedReferenceRequests.insert(InputKind::exercise,
                                              WindowLookups::referenceRequest(e.project, InputKind::exercise));
    const ReferenceFrames::Guide proposed = guideOf(e, 1);
    ASSERT_TRUE(proposed.proposed);
    ASSERT_EQ(proposed.parts.size(), 2);
    // `mid(0, 1)` keeps the first of the two proposed parts. The drop from two to one is what
    // selects the removal sound.
    const auto edited = ReferenceFrames::editing(e.project, proposed, proposed.parts.mid(0, 1), e.pages);
    ASSERT_TRUE(edited);
    EXPECT_EQ(edited->sound, GradingSoundCue::markRemoved);
    // The recognised sections are still in `e.state` with two locations. Getting one part that is
    // not proposed shows that the stored frame takes precedence over them.
    const auto stored =
        WindowLookups::referencePlacement(edited->project, e.state, edited->project.questions[1], InputKind::exercise, e.pages);
    ASSERT_TRUE(stored);
    EXPECT_FALSE(stored->proposed);
    EXPECT_EQ(stored->parts.size(), 1);
    // An edit made after the question's reference page changed is ignored.
    Exercise moved = e;
    moved.project = edited->project;
    ReferenceFrames::Guide stale = guideOf(moved, 1);
    // Changing the page in the guide, not in the project, creates the same mismatch between the
    // two as a project that moved on after the guide was made.
    stale.referencePage = 1;
    EXPECT_FALSE(ReferenceFrames::editing(moved.project, stale, stale.parts.mid(0, 1), moved.pages));
}
