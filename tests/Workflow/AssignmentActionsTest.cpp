#include "tests/support/ProjectBuilder.h"
#include "tests/support/WorkflowFixture.h"

#include <gtest/gtest.h>

namespace zv {
namespace AssignmentActionsTest {

using test::WorkflowFixture;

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
    p.ocr.insert(moved, analysis);
    WorkflowFixture f(p);
    const QUuid bram = f.project().students[1].id;

    f.actions->assign({moved}, bram);
    EXPECT_EQ(f.state.failure,
              "Wis eerst de correcties op deze pagina voordat je haar aan een andere leerling toewijst.");
    EXPECT_EQ(f.undoCount(), 0);

    Project erased = f.project();
    erased.students[0].questionNotes.reset();
    WorkflowFixture g(erased);
    g.actions->assign({moved, moved}, bram);
    const Student& anouk = g.project().students[0];
    const Student& b = g.project().students[1];
    EXPECT_EQ(b.pages, QList<PageRef>{moved});
    EXPECT_FALSE(b.assignmentStatus);
    EXPECT_EQ(anouk.pages.size(), 1);
    EXPECT_FALSE(anouk.scorePlacements && anouk.scorePlacements->contains("1"));
    EXPECT_FALSE(anouk.questionPages.contains("1"));
    EXPECT_FALSE(anouk.questionHalves.contains("1"));
    EXPECT_FALSE(g.project().ocr.value(moved).cloudQuestionBounds);
    EXPECT_EQ(g.undoCount(), 1);
}

TEST(AssignmentActions, DetachAsksOnlyWhenSomethingIsLostAndReturnCancels)
{
    Project p = twoPupils();
    const PageRef page = p.students[0].pages[0];
    p.students[0].scores = {{"1", 2}};
    p.students[0].marks = {test::mark("1", page, CorrectionMarkKind::deduction)};
    PageAnalysis analysis;
    analysis.suggestedName = QStringLiteral("Anouk");
    p.ocr.insert(page, analysis);
    WorkflowFixture f(p);
    f.state.workStep = WorkStep::assignment;
    EXPECT_EQ(f.actions->modelSuggestedNames(page), QStringList{"Anouk"});

    EXPECT_FALSE(f.actions->detach({page}));
    ASSERT_EQ(f.presenter.alerts.size(), 1);
    const WorkflowAlert& alert = f.presenter.alerts[0];
    EXPECT_EQ(alert.message, "Leerlingwerk losmaken?");
    EXPECT_EQ(alert.buttons[0].title, "Annuleer");
    EXPECT_EQ(alert.buttons[0].key, WorkflowAlert::Key::returnKey);
    EXPECT_EQ(alert.buttons[1].title, "Maak los en wis correcties");
    EXPECT_TRUE(alert.buttons[1].destructive);
    EXPECT_EQ(f.undoCount(), 0);

    f.presenter.alertAnswers = {1};
    EXPECT_TRUE(f.actions->detach({page}));
    EXPECT_FALSE(f.project().students[0].pages.contains(page));
    EXPECT_TRUE(f.actions->modelSuggestedNames(page).isEmpty());
    // A page whose name field is switched off yields nothing; names outside the roster are dropped.
    Project q = twoPupils();
    PageAnalysis names;
    names.suggestedNames = QList<QString>{"anouk", "Bram", "Onbekend"};
    q.ocr.insert(page, names);
    WorkflowFixture g(q);
    EXPECT_EQ(g.actions->modelSuggestedNames(page), QStringList{"Bram"});
    Project r = q;
    r.suppressedExamFields = QMap<PageRef, QSet<ExamPaperField>>{{page, {ExamPaperField::name}}};
    WorkflowFixture h(r);
    EXPECT_TRUE(h.actions->modelSuggestedNames(page).isEmpty());
}

} // namespace AssignmentActionsTest
} // namespace zv
