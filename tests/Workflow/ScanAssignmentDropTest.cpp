/*
 * Checks how ScanAssignment turns a drop or a frame edit into a changed copy of the project, or
 * into nothing when the move is refused. The window state decides which moves are open, through
 * the work step, the selected student and the reference on show. Results are read from the
 * returned project, so a follow-up drop has to start from that one and not from the fixture's. The
 * last test goes through editQuestionFrame and then works out the placement again, to see that the
 * link is really gone.
 */
#include "Zervikon/Workflow/ScanAssignmentDrop.h"
#include "Zervikon/QuestionLayout/StudentQuestionPlacement.h"
#include "tests/support/WindowFixtures.h"

#include <gtest/gtest.h>

using namespace zv;

namespace ScanAssignmentDropTest {

// Only the step is set; the tests that depend on a selected student or a shown reference fill
// those in themselves.
WindowState step(WorkStep s)
{
    WindowState state;
    state.workStep = s;
    return state;
}

// Builds the ordinary drop, with one rectangle on the very page it was dropped on. A drop with
// more rectangles has to be put together by hand.
AssignmentDropPlacement<PageRef> at(const PageRef& page, QRectF rect)
{
    return AssignmentDropPlacement<PageRef>(page, {{page, rect}});
}

} // namespace ScanAssignmentDropTest

using namespace ScanAssignmentDropTest;

TEST(ScanAssignmentDrop, StudentDropIsOneChangeOrNone)
{
    test::WindowClass c = test::windowClass();
    const QUuid eva = c.pupil(test::WindowClass::eva).id;
    c.project.suppressedExamFields = QMap<PageRef, QSet<ExamPaperField>>{{c.page(5), {ExamPaperField::name}}};
    // Rectangles are fractions of the page: this one runs from 0.3 to 0.8 across and from 0.04 to
    // 0.10 down.
    const QRectF name(0.3, 0.04, 0.5, 0.06);
    const WindowState assign = step(WorkStep::assignment);

    const auto applied = ScanAssignment::apply(c.project, assign, AssignmentDragItem::student(eva), at(c.page(4), name), false);
    ASSERT_TRUE(applied);
    const Student& after = applied->project.students[test::WindowClass::eva];
    // Dropping on page 4 leaves the student with page 5 as well. The sets make the comparison
    // independent of page order.
    EXPECT_EQ(QSet<PageRef>(after.pages.cbegin(), after.pages.cend()), (QSet<PageRef>{c.page(4), c.page(5)}));
    EXPECT_EQ(applied->project.manualNameRegions->value(c.page(4)), name);
    // The suppressed name field was set on page 5 while the rectangle lies on page 4, so the drop
    // also lifts suppression on the other page the student ends up with.
    EXPECT_FALSE(applied->project.suppressedExamFields->value(c.page(5)).contains(ExamPaperField::name));
    EXPECT_EQ(applied->scanPage, c.page(4));

    // Refused drops report nothing: during recognition, outside the assign step, two rectangles,
    // a sheet of another student, a student that is gone.
    EXPECT_FALSE(ScanAssignment::apply(c.project, assign, AssignmentDragItem::student(eva), at(c.page(4), name), true));
    EXPECT_FALSE(ScanAssignment::apply(c.project, step(WorkStep::linking), AssignmentDragItem::student(eva),
                                       at(c.page(4), name), false));
    AssignmentDropPlacement<PageRef> two(c.page(4), {{c.page(4), name}, {c.page(5), name}}, QList<PageRef>{c.page(4), c.page(5)});
    EXPECT_FALSE(ScanAssignment::apply(c.project, assign, AssignmentDragItem::student(eva), two, false));
    EXPECT_FALSE(ScanAssignment::apply(c.project, assign, AssignmentDragItem::student(eva), at(c.page(2), name), false));
    // The area offered during the drag follows the same refusal as the drop itself, so page 2
    // shows no target that would then be turned down.
    EXPECT_FALSE(ScanAssignment::region(c.project, assign, AssignmentDragItem::student(eva), c.page(2), {0.5, 0.1}, {}));
    EXPECT_FALSE(ScanAssignment::apply(c.project, assign, AssignmentDragItem::student(QUuid::createUuid()),
                                       at(c.page(4), name), false));
}

TEST(ScanAssignmentDrop, QuestionDropLinksOnTheStudentsPagesOnly)
{
    test::WindowClass c = test::windowClass();
    const QUuid bram = c.pupil(test::WindowClass::bram).id;
    // The question starts out suppressed on page 3, so that the drop must lift this as well as set
    // the link.
    c.project.suppressedStudentQuestionPages = QMap<PageRef, QSet<QString>>{{c.page(3), {"2a"}}};
    const WindowState link = step(WorkStep::linking);
    const auto item = AssignmentDragItem::studentQuestion(bram, "2a");

    // The rectangle is 0.8 by 0.2, larger than the anchor limit both ways, so the anchor below
    // gets the full 0.025 by 0.016.
    const auto first = ScanAssignment::apply(c.project, link, item, at(c.page(3), QRectF(0.1, 0.4, 0.8, 0.2)), false);
    ASSERT_TRUE(first);
    const Student& linked = first->project.students[test::WindowClass::bram];
    EXPECT_EQ(linked.questionPages.value("2a"), c.page(3));
    // Without a recognised label the anchor is the part's top-left corner, at most 0.025 × 0.016.
    EXPECT_EQ(linked.questionAnchors->value("2a"), QRectF(0.1, 0.4, 0.025, 0.016));
    EXPECT_FALSE(first->project.suppressedStudentQuestionPages->value(c.page(3)).contains("2a"));
    EXPECT_EQ(first->questionNumber, QString("2a"));

    // A second drop adds a part after the first; the page and anchor stay.
    const auto second = ScanAssignment::apply(first->project, link, item, at(c.page(2), QRectF(0, 1.5, 1, 0.2)), false);
    EXPECT_FALSE(second) << "a rectangle wholly outside the page adds nothing";
    // This drop too starts from first->project, since c.project knows nothing of the first part.
    const auto more = ScanAssignment::apply(first->project, link, item, at(c.page(2), QRectF(0.1, 0.9, 0.8, 0.3)), false);
    ASSERT_TRUE(more);
    const Student& twice = more->project.students[test::WindowClass::bram];
    ASSERT_EQ(twice.questionBoundaryOverrides->value("2a").parts->size(), 2);
    // The rectangle would run from 0.9 to 1.2 and is cut off at the page's edge, which leaves a
    // height of 0.1. QRectF compares approximately, so the rounding in 1 - 0.9 does no harm.
    EXPECT_EQ(twice.questionBoundaryOverrides->value("2a").parts->at(1).bounds, QRectF(0.1, 0.9, 0.8, 0.1));
    EXPECT_EQ(twice.questionPages.value("2a"), c.page(3));
    EXPECT_EQ(twice.questionAnchors->value("2a"), QRectF(0.1, 0.4, 0.025, 0.016));

    // Another student's page, a reference shown in place of the scan, the grade step with
    // another student selected: refused.
    EXPECT_FALSE(ScanAssignment::region(c.project, link, item, c.page(0), {0.5, 0.5}, {}));
    EXPECT_FALSE(ScanAssignment::apply(c.project, link, item, at(c.page(0), QRectF(0.1, 0.4, 0.8, 0.2)), false));
    // A copy of the linking state that differs in the reference alone, so the refusal can have no
    // other cause.
    WindowState reference = link;
    reference.assignmentReference = InputKind::exercise;
    EXPECT_FALSE(ScanAssignment::apply(c.project, reference, item, at(c.page(3), QRectF(0.1, 0.4, 0.8, 0.2)), false));
    WindowState grading = step(WorkStep::marking);
    grading.studentID = c.pupil(test::WindowClass::anna).id;
    EXPECT_FALSE(ScanAssignment::apply(c.project, grading, item, at(c.page(3), QRectF(0.1, 0.4, 0.8, 0.2)), false));
    // The same drop in the same step is now accepted: while marking, the selected student must be
    // the one the item belongs to.
    grading.studentID = bram;
    EXPECT_TRUE(ScanAssignment::apply(c.project, grading, item, at(c.page(3), QRectF(0.1, 0.4, 0.8, 0.2)), false));
}

TEST(ScanAssignmentDrop, AnEditLeavingNoPartRemovesTheLink)
{
    test::WindowClass c = test::windowClass();
    // A reference, because the inserts below have to end up in c.project.
    Student& anna = c.pupil(test::WindowClass::anna);
    // Question 2a: a part on Anna's page 1 and one on a page the pane does not show.
    QuestionBoundaryOverride stored;
    stored.parts = QList<ScanFragment>{ScanFragment{c.page(1), QRectF(0.05, 0.5, 0.9, 0.2)},
                                       ScanFragment{c.page(4), QRectF(0.05, 0.1, 0.9, 0.2)}};
    anna.questionBoundaryOverrides->insert("2a", stored);
    anna.questionPages.insert("2a", c.page(1));
    // Page 4 is left out, so one of the two stored parts is not visible to the edit.
    const QList<PageRef> shown{c.page(0), c.page(1)};
    ScanQuestionRange range;
    range.parts = *stored.parts;
    range.fragmentPages = {c.page(1), c.page(4)};
    const ScanAssignment::FrameEditContext context{shown, "2a", anna.id, range};
    // The visible part spans 0.5 to 0.7. Moving its start down to 0.95 puts the start below the
    // end, so nothing of that part remains.
    FragmentResize past;
    past.edge = QuestionBoundaryEdge::start;
    past.source = c.page(1);
    past.position.page = c.page(1);
    past.position.y = 0.95;

    const auto result = ScanAssignment::editQuestionFrame(c.project, context, past);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->sound, ScanAssignment::FrameEditResult::Sound::removed);
    const Student& after = result->project.students[test::WindowClass::anna];
    // The whole entry goes, including the part on page 4 that was not shown.
    EXPECT_FALSE(after.questionBoundaryOverrides && after.questionBoundaryOverrides->contains("2a"));
    // The override is not the only trace of a link, as questionPages also named page 1 for 2a.
    // Asking the placement proves that this does not bring the link back.
    EXPECT_FALSE(studentQuestionPlacement(result->project, after, shown).linkedRange("2a"));
    // Question 1 stays linked.
    EXPECT_TRUE(studentQuestionPlacement(result->project, after, shown).linkedRange("1"));
}
