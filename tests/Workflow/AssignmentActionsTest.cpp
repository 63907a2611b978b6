/*
 * Checks how a page passes from one pupil to another. A page that still carries a note of its
 * holder is refused with a message and nothing changes; once the note is gone, the move clears the
 * score placement, question page and half, and the analysis results tied to the former holder. The
 * static assignPages is called directly on copies of one Project, so both outcomes start from the
 * same state.
 */
#include "Zervikon/Workflow/WorkflowActions.h"
#include "tests/support/ProjectBuilder.h"
#include "tests/support/WorkflowFixture.h"

#include <gtest/gtest.h>

namespace zv {
namespace AssignmentActionsTest {

using test::WorkflowFixture;

// Anouk holds the first two pages of the scan, Bram holds none, and the third page belongs to
// nobody.
Project twoPupils()
{
    test::ProjectBuilder b;
    b.scan(3);
    b.student(QStringLiteral("Anouk"), b.pages(0, {0, 1}));
    b.student(QStringLiteral("Bram"));
    b.question(QStringLiteral("1"), 3);
    return b.project;
}

TEST(AssignmentActions, PageWithCorrectionsOfItsHolderIsRefusedUntilTheyAreErased)
{
    Project p = twoPupils();
    const PageRef moved = p.students[0].pages[1];
    p.students[0].questionNotes = QList{test::note("1", "let op", moved)};
    p.students[0].scorePlacements = QMap<QString, ScorePlacement>{{"1", ScorePlacement{moved, QPointF(0.8, 0.2), {}}}};
    p.students[0].questionPages = {{"1", moved}};
    p.students[0].questionHalves = {{"1", 1}};
    p.students[1].assignmentStatus = StudentAssignmentStatus::exempt;
    PageAnalysis analysis;
    analysis.cloudQuestionBounds = QMap<QString, QList<QRectF>>{{"1", {QRectF(0, 0, 1, 1)}}};
    analysis.suggestedNames = QList<QString>{QStringLiteral("Bram")};
    p.ocr.insert(moved, analysis);
    const QUuid bram = p.students[1].id;

    Project refused = p;
    QString failure;
    EXPECT_FALSE(WorkflowActions::assignPages(refused, {moved}, bram, &failure));
    EXPECT_EQ(failure, "Wis eerst de correcties op deze pagina voordat je haar aan een andere leerling toewijst.");
    // The whole list of pupils is compared, so a refusal that had already moved or cleared
    // something would show here.
    EXPECT_EQ(refused.students, p.students);

    // Once the note is erased the page moves, with what hung on it at its former holder, once.
    Project erased = p;
    erased.students[0].questionNotes.reset();
    // The request names the page twice, yet Bram must end up with a single entry for it.
    ASSERT_TRUE(WorkflowActions::assignPages(erased, {moved, moved}, bram));
    const Student& anouk = erased.students[0];
    const Student& b = erased.students[1];
    EXPECT_EQ(b.pages, QList<PageRef>{moved});
    // Bram was exempt; receiving a page takes that status away.
    EXPECT_FALSE(b.assignmentStatus);
    EXPECT_EQ(anouk.pages.size(), 1);
    EXPECT_FALSE(anouk.scorePlacements && anouk.scorePlacements->contains("1"));
    EXPECT_FALSE(anouk.questionPages.contains("1"));
    EXPECT_FALSE(anouk.questionHalves.contains("1"));
    EXPECT_FALSE(erased.ocr.value(moved).cloudQuestionBounds);
    EXPECT_FALSE(erased.ocr.value(moved).suggestedNames);
}

} // namespace AssignmentActionsTest
} // namespace zv
