// Operations over the whole project.
#include "Zervikon/Linking/ProjectLinking.h"
#include "Zervikon/Model/Project.h"
#include "Zervikon/QuestionLayout/StudentQuestionPlacement.h"
#include "tests/support/ProjectBuilder.h"

#include <gtest/gtest.h>

using namespace zv;
using test::mark;
using test::note;

namespace {
const QString q1 = QStringLiteral("1");
const QString q2 = QStringLiteral("2a");

// Three students over one scan of six pages: Ada holds pages 0 and 1, Bo 2 and 3, Cas none, which
// leaves 4 and 5 unassigned. The separate scan member stays available for building page references
// after a test changes or clears the project's scans.
struct Fixture {
    Project p;
    ScanFile scan = test::scanWithPages(6);
    Fixture()
    {
        p.scans = {scan};
        p.questions = {test::question(q1), test::question(q2)};
        p.students = {test::student(QStringLiteral("Ada"), test::pages(scan, {0, 1})),
                      test::student(QStringLiteral("Bo"), test::pages(scan, {2, 3})),
                      test::student(QStringLiteral("Cas"))};
    }
    // Looks the student up again at each call. A reference that is held on to can dangle once
    // students are added to the list.
    Student& ada() { return p.students[0]; }
    Student& bo() { return p.students[1]; }
};
} // namespace

TEST(ProjectOperations, EstablishedGradingMethod)
{
    Fixture f;
    // A reference, not a copy, so the checks below see the changes made through the fixture.
    const Project& p = f.p;
    EXPECT_FALSE(p.establishedGradingMethod(f.ada(), q1)); // nothing on the answer
    // Without an established method the one passed as the last argument is used.
    EXPECT_EQ(p.gradingMethodFor(f.ada(), q1, GradingMethod::additive), GradingMethod::additive);

    f.ada().scores[q1] = 2;
    EXPECT_EQ(p.establishedGradingMethod(f.ada(), q1), GradingMethod::deductive); // project without a method

    // The note comes first but has no say; the addition then decides, and the plain mark after it
    // does not change that.
    f.ada().marks = {note(q1, QStringLiteral("n")), mark(q1, {}, CorrectionMarkKind::addition), mark(q1)};
    EXPECT_EQ(p.establishedGradingMethod(f.ada(), q1), GradingMethod::additive); // first glyph mark decides

    // The mark now disagrees with the project's method, which shows that marks on the answer go
    // before the project.
    f.ada().marks = {mark(q1)};
    f.p.gradingMethod = GradingMethod::additive;
    EXPECT_EQ(p.establishedGradingMethod(f.ada(), q1), GradingMethod::deductive); // a mark without kind
    f.ada().marks.clear();
    EXPECT_EQ(p.establishedGradingMethod(f.ada(), q1), GradingMethod::additive);   // the project's method

    // A method remembered for the question also goes before the project's additive method.
    f.ada().rememberGradingMethod(GradingMethod::deductive, q1);
    EXPECT_EQ(p.establishedGradingMethod(f.ada(), q1), GradingMethod::deductive);
}

TEST(ProjectOperations, ChangeGradingMethod)
{
    Fixture f;
    f.ada().scores[q1] = 2; // deductive by the project's default
    f.ada().secondCorrections = QMap<QString, SecondCorrection>{{q1, {}}, {q2, {}}};

    // The score already makes this answer deductive, so there is nothing to change, and the
    // additive method in the last argument does not count. A refused change keeps both second
    // corrections.
    EXPECT_FALSE(f.p.changeGradingMethod(GradingMethod::deductive, f.ada().id, q1, GradingMethod::additive));
    EXPECT_EQ(f.ada().secondCorrections->size(), 2);
    // An unknown student and an unknown question are refused too.
    EXPECT_FALSE(f.p.changeGradingMethod(GradingMethod::additive, QUuid::createUuid(), q1, GradingMethod::deductive));
    EXPECT_FALSE(f.p.changeGradingMethod(GradingMethod::additive, f.ada().id, QStringLiteral("9"), GradingMethod::deductive));

    EXPECT_TRUE(f.p.changeGradingMethod(GradingMethod::additive, f.ada().id, q1, GradingMethod::deductive));
    // A real change drops the second correction of this question and leaves the one for the other
    // question. The new method is remembered per question and the score stays as it was.
    EXPECT_EQ(f.ada().secondCorrections->keys(), QList<QString>{q2});
    EXPECT_EQ(f.ada().questionGradingMethods->value(q1), GradingMethod::additive);
    EXPECT_EQ(f.ada().scores.value(q1), 2);
}

TEST(ProjectOperations, CanExportExcel)
{
    Project p;
    EXPECT_FALSE(p.canExportExcel());
    // A workbook that is present but has no bytes counts the same as no workbook.
    p.workbook = QByteArray();
    EXPECT_FALSE(p.canExportExcel());
    p.workbook = QByteArray("x");
    EXPECT_TRUE(p.canExportExcel());
    // Once export uses a generated workbook, the stored bytes no longer suffice; with a student
    // and a question in the project it becomes possible.
    p.useGeneratedWorkbookForExport = true;
    EXPECT_FALSE(p.canExportExcel());
    p.students = {test::student(QStringLiteral("Ada"))};
    p.questions = {test::question(q1)};
    EXPECT_TRUE(p.canExportExcel());
}

TEST(ProjectOperations, AllPagesAndWorkflowStudents)
{
    Fixture f;
    ScanFile second = test::scanWithPages(2);
    f.p.scans[0].removedPageIndices = QSet<qint64>{1, 2, 3, 4};
    f.p.scans.append(second);
    // Removing 1 to 4 leaves pages 0 and 5 of the first scan, followed by the second scan's pages
    // in the order of the scans.
    EXPECT_EQ(f.p.allPages(), test::pages(f.scan, {0, 5}) + test::pages(second, {0, 1}));

    Student exempt = test::student(QStringLiteral("Dirk"));
    exempt.assignmentStatus = StudentAssignmentStatus::exempt;
    Student missing = test::student(QStringLiteral("Eva"));
    missing.assignmentStatus = StudentAssignmentStatus::missing;
    f.p.students << exempt << missing;
    QStringList names;
    for (const auto& s : f.p.workflowStudents())
        names << s.name;
    // Only the exempt student drops out. Eva stays although her work is missing, and so does Cas,
    // who has neither pages nor a status.
    EXPECT_EQ(names, (QStringList{"Ada", "Bo", "Cas", "Eva"}));
}

TEST(ProjectOperations, AssessmentCounts)
{
    Fixture f;
    f.p.questions = {test::question(q1), test::question(q2), test::question(q2)};
    f.ada().scores = {{q1, 1}, {QStringLiteral("9"), 1}};
    f.ada().notAttempted = QSet<QString>{q1, q2};
    Student exempt = test::student(QStringLiteral("Dirk"));
    exempt.assignmentStatus = StudentAssignmentStatus::exempt;
    exempt.scores = {{q1, 1}};
    f.p.students << exempt;
    // The total is 3 students who are not exempt times 2 distinct questions, so the repeated
    // question adds nothing. The 2 are Ada's: her first question counts once although it is both
    // scored and not attempted, and her second is not attempted. The score for "9" belongs to no
    // question of the project, and Dirk's score is left out with him.
    EXPECT_EQ(f.p.assessmentCounts(), (Project::Counts{2, 6}));
}

TEST(ProjectOperations, SetAssignmentStatus)
{
    Fixture f;
    Student& cas = f.p.students[2];
    EXPECT_FALSE(f.p.setAssignmentStatus(StudentAssignmentStatus::missing, f.ada().id)); // has pages
    EXPECT_FALSE(f.p.setAssignmentStatus(std::nullopt, cas.id));                         // absent equals absent
    // The result tells whether something changed: setting makeup again below gives false, and
    // clearing it gives true.
    EXPECT_TRUE(f.p.setAssignmentStatus(StudentAssignmentStatus::makeup, cas.id));
    EXPECT_EQ(f.p.students[2].assignmentStatus, StudentAssignmentStatus::makeup);
    EXPECT_FALSE(f.p.setAssignmentStatus(StudentAssignmentStatus::makeup, cas.id));
    EXPECT_TRUE(f.p.setAssignmentStatus(std::nullopt, f.p.students[2].id));
    EXPECT_FALSE(f.p.students[2].assignmentStatus);
}

TEST(ProjectOperations, AssignedSets)
{
    Fixture f;
    f.bo().pages.append(PageRef{f.scan.id, 4}); // page 4 shared by Ada and Bo
    f.ada().pages.append(PageRef{f.scan.id, 4});
    const auto s = [&](std::initializer_list<qint64> i) { return test::pages(f.scan, i); };
    const QList<QList<PageRef>> sheets{s({0, 1}), s({2, 3}), s({1, 2}), s({4}), s({5, 0}), s({0, 5}), {}};
    // A sheet counts when its pages all belong to one and the same student. {1, 2} is split
    // between Ada and Bo, {4} is held by both, page 5 belongs to nobody, so neither order of it
    // with page 0 passes, and the empty sheet is left out.
    EXPECT_EQ(f.p.assignedSets(sheets), (QList<QList<PageRef>>{s({0, 1}), s({2, 3})}));
}

TEST(ProjectOperations, AssignmentSetCountsAndRecognition)
{
    Fixture f;
    // Together with Ada's and Bo's pages this assigns all six.
    f.p.students[2].pages = test::pages(f.scan, {4, 5});
    // One sheet per page while no booklet groups are known.
    EXPECT_EQ(assignmentSetCounts(f.p), (Project::Counts{6, 6}));
    EXPECT_TRUE(canRecognizeScanQuestions(f.p));
    f.p.students[2].pages.removeLast();
    EXPECT_EQ(assignmentSetCounts(f.p), (Project::Counts{5, 6}));
    // One unassigned sheet out of six is enough to block recognition.
    EXPECT_FALSE(canRecognizeScanQuestions(f.p));
    f.p.scans.clear();
    EXPECT_FALSE(canRecognizeScanQuestions(f.p)); // no sheets at all
}

TEST(ProjectOperations, ResetCorrections)
{
    Fixture f;
    for (Student* s : {&f.ada(), &f.bo()}) {
        s->scores = {{q1, 1}, {q2, 2}, {QStringLiteral("9"), 1}};
        s->marks = {mark(q1), mark(q2)};
    }
    // The project has no question "9", so the reset reports no change and the stray score stays.
    EXPECT_FALSE(f.p.resetCorrections(GradingCorrectionReset::question(QStringLiteral("9"))));
    EXPECT_TRUE(f.ada().scores.contains(QStringLiteral("9")));

    // Touches one question of one student: Bo keeps his score, and a repeat below finds nothing
    // left to reset.
    EXPECT_TRUE(f.p.resetCorrections(GradingCorrectionReset::answer(f.ada().id, q1)));
    EXPECT_EQ(f.ada().scores.keys(), (QList<QString>{q2, QStringLiteral("9")}));
    EXPECT_TRUE(f.bo().scores.contains(q1));
    EXPECT_FALSE(f.p.resetCorrections(GradingCorrectionReset::answer(f.ada().id, q1)));

    // A question reset reaches the scores of both students.
    EXPECT_TRUE(f.p.resetCorrections(GradingCorrectionReset::question(q2)));
    EXPECT_FALSE(f.ada().scores.contains(q2) || f.bo().scores.contains(q2));

    EXPECT_TRUE(f.p.resetCorrections(GradingCorrectionReset::student(f.bo().id)));
    // Even a reset of the whole student leaves the score for a question the project does not have.
    EXPECT_EQ(f.bo().scores.keys(), QList<QString>{QStringLiteral("9")});
    EXPECT_TRUE(f.bo().marks.isEmpty());
}

TEST(GradingCorrectionReset, EqualityAndPayload)
{
    const QUuid a = QUuid::createUuid();
    using R = GradingCorrectionReset;
    EXPECT_EQ(R::answer(a, q1), R::answer(a, q1));
    // Equal resets have to hash alike, or lookups in a hash container would miss them.
    EXPECT_EQ(qHash(R::answer(a, q1)), qHash(R::answer(a, q1)));
    EXPECT_NE(R::answer(a, q1), R::answer(a, q2));
    // The kind takes part in the comparison, so sharing a question number or a student is not
    // enough to be equal.
    EXPECT_NE(R::question(q1), R::answer(a, q1));
    EXPECT_NE(R::student(a), R::answer(a, q1));
    // The part that a kind does not carry is reported as absent; an answer reset carries both.
    EXPECT_EQ(R::question(q1).studentID(), std::nullopt);
    EXPECT_EQ(R::student(a).questionNumber(), std::nullopt);
    EXPECT_EQ(R::answer(a, q1).studentID(), a);
    EXPECT_EQ(R::answer(a, q1).questionNumber(), q1);
}

TEST(ProjectOperations, MarkQuestionMissing)
{
    Fixture f;
    const QUuid ada = f.ada().id;
    // The last argument allows an existing correction to be replaced. The check and the action are
    // tested in pairs because they have to agree.
    EXPECT_TRUE(canMarkQuestionMissing(f.p, q1, ada, false));
    EXPECT_TRUE(markQuestionMissing(f.p, q1, ada, false));
    EXPECT_TRUE(f.ada().isMissingWork(q1));
    // Permission to replace does not help when the question is already marked as missing.
    EXPECT_FALSE(canMarkQuestionMissing(f.p, q1, ada, true));
    EXPECT_FALSE(markQuestionMissing(f.p, q1, ada, true)); // already marked

    // A score comment alone, without a score or marks, already counts as a correction.
    f.ada().scoreComments = QMap<QString, ScoreComment>{{q2, ScoreComment{QStringLiteral("x")}}};
    EXPECT_FALSE(canMarkQuestionMissing(f.p, q2, ada, false));
    EXPECT_FALSE(markQuestionMissing(f.p, q2, ada, false));
    EXPECT_TRUE(markQuestionMissing(f.p, q2, ada, true)); // the correction is replaced
    EXPECT_FALSE(f.ada().scoreComments->contains(q2));
    EXPECT_TRUE(f.ada().isMissingWork(q2));

    // Snapshot for the end of the test: refused calls may not leave a trace in the project.
    const Project before = f.p;
    EXPECT_FALSE(markQuestionMissing(f.p, QStringLiteral("9"), ada, true));                   // no such question
    EXPECT_FALSE(markQuestionMissing(f.p, q1, f.p.students[2].id, true));                     // no pages
    EXPECT_FALSE(markQuestionMissing(f.p, q1, QUuid::createUuid(), true));                    // no such student
    // Bo still holds his page references, but they no longer lead to a scan in the project.
    f.p.scans.clear();
    EXPECT_FALSE(canMarkQuestionMissing(f.p, q1, f.bo().id, true)); // pages no longer in the project
    EXPECT_FALSE(markQuestionMissing(f.p, q1, f.bo().id, true));
    // Puts back what the test itself removed, so a difference in the encoded projects can only
    // come from the refused calls.
    f.p.scans = before.scans;
    EXPECT_EQ(test::encoded(f.p), test::encoded(before));
}

TEST(ProjectOperations, StudentLinkCounts)
{
    Fixture f;
    f.p.students[2].assignmentStatus = StudentAssignmentStatus::missing;
    f.ada().questionBoundaryOverrides = QMap<QString, QuestionBoundaryOverride>{
        {q1, QuestionBoundaryOverride{.parts = QList<ScanFragment>{{PageRef{f.scan.id, 1}, QRectF(0, 0.1, 1, 0.3)}}}},
        // a region on a page the student does not hold links nothing
        {q2, QuestionBoundaryOverride{.parts = QList<ScanFragment>{{PageRef{f.scan.id, 5}, QRectF(0, 0.1, 1, 0.3)}}}},
    };
    // The same question is both not attempted and missing work, yet it adds one to the linked
    // count.
    f.bo().notAttempted = QSet<QString>{q2};
    f.bo().missingWorkQuestions = QSet<QString>{q2};
    // 4 of 6 pages assigned; Ada 1 linked, Bo 1 missing work, Cas (missing, no pages) counted.
    EXPECT_EQ(studentLinkCounts(f.p), (Project::LinkCounts{4, 6, 2, 6}));

    f.p.students[2].assignmentStatus = StudentAssignmentStatus::exempt;
    // The exempt student leaves the total: 2 students times 2 questions is 4, where it was 6 with
    // Cas.
    EXPECT_EQ(studentLinkCounts(f.p), (Project::LinkCounts{4, 6, 2, 4}));
}

TEST(ProjectOperations, LastPlacedCorrectionComment)
{
    Fixture f;
    EXPECT_FALSE(f.p.lastPlacedCorrectionComment(q1));
    ErrorMark undated = mark(q1);
    undated.comment = QStringLiteral("zonder datum");
    // A comment without a placement date cannot be ranked as the last one, so it yields nothing.
    f.ada().marks = {undated};
    EXPECT_FALSE(f.p.lastPlacedCorrectionComment(q1));

    ErrorMark early = mark(q1);
    early.comment = QStringLiteral("eerst");
    early.commentPlacedAt = Timestamp{10};
    ErrorMark sameTime = early;
    sameTime.comment = QStringLiteral("even laat");
    f.ada().marks.append(early);
    f.ada().scoreComments = QMap<QString, ScoreComment>{{q1, ScoreComment{QStringLiteral("Ada"), {}, {}, Timestamp{20}}}};
    // Question notes in their own list do take part, unlike the note among the marks below.
    f.bo().questionNotes = QList<ErrorMark>{sameTime};
    f.bo().questionNotes->first().commentPlacedAt = Timestamp{20}; // same date: the earlier student wins
    ErrorMark noteInMarks = note(q1, QStringLiteral("notitie"));
    noteInMarks.commentPlacedAt = Timestamp{99}; // a note in marks is no candidate
    f.bo().marks = {noteInMarks};
    // Ada's mark is dated 10, her score comment 20 and Bo's question note 20. The latest date wins
    // and the tie goes to Ada, who stands first in the list.
    EXPECT_EQ(f.p.lastPlacedCorrectionComment(q1), QStringLiteral("Ada"));
}

TEST(ProjectOperations, LegacyCorrectionComment)
{
    Fixture f;
    ErrorMark first = mark(q1), last = mark(q1);
    first.comment = QStringLiteral("eerste");
    last.comment = QStringLiteral("laatste");
    f.ada().scores[q1] = 1;
    f.ada().marks = {first, last, note(q1, QStringLiteral("notitie"))};
    f.bo().scoreComments = QMap<QString, ScoreComment>{{q1, ScoreComment{QStringLiteral("bij score")}}};
    // A copy of the list as it is now. Later edits to the project do not reach it, which is why a
    // second copy is taken after Bo changes.
    const QList<Student> list = f.p.students;
    const QUuid ada = list[0].id, bo = list[1].id, cas = list[2].id;

    EXPECT_FALSE(f.p.legacyCorrectionComment(q1, ada, list)); // first of the list
    // Looks at the students before Bo: of Ada's comments the last mark wins, and the note that
    // follows it is passed over.
    EXPECT_EQ(f.p.legacyCorrectionComment(q1, bo, list), QStringLiteral("laatste"));
    // Bo is not graded on q1, so his score comment is passed over.
    EXPECT_EQ(f.p.legacyCorrectionComment(q1, cas, list), QStringLiteral("laatste"));
    // Not attempted counts as graded, so Bo's score comment becomes usable and, being nearer to
    // Cas, goes before Ada's.
    f.p.students[1].notAttempted = QSet<QString>{q1};
    const QList<Student> changed = f.p.students;
    EXPECT_EQ(f.p.legacyCorrectionComment(q1, cas, changed), QStringLiteral("bij score"));
    // An id that is not in the list still gets a comment, as if that student came after the
    // others.
    EXPECT_EQ(f.p.legacyCorrectionComment(q1, QUuid::createUuid(), changed), QStringLiteral("bij score"));
    EXPECT_FALSE(f.p.legacyCorrectionComment(q2, cas, changed));
}

TEST(ProjectOperations, StudentQuestionPlacementLeavesOutSuppressedPages)
{
    Fixture f;
    const PageRef p1{f.scan.id, 1};
    f.ada().questionBoundaryOverrides = QMap<QString, QuestionBoundaryOverride>{
        {q1, QuestionBoundaryOverride{.parts = QList<ScanFragment>{{p1, QRectF(0, 0.1, 1, 0.3)}}}}};
    EXPECT_TRUE(studentQuestionPlacement(f.p, f.ada(), f.ada().pages).linkedRange(q1));
    // Suppression is stored per page as a set of question numbers. The region itself stays with
    // the student, but the placement no longer links it.
    f.p.suppressedStudentQuestionPages = QMap<PageRef, QSet<QString>>{{p1, {q1}}};
    EXPECT_FALSE(studentQuestionPlacement(f.p, f.ada(), f.ada().pages).linkedRange(q1));
}
