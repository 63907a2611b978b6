/*
 * Removes question links and header boxes from scan pages, and question frames from reference PDF
 * pages, and checks that the Project is edited in place while the return value tells whether
 * anything changed. For scan pages removeQuestions strips the students' links and the page's
 * analysis and records the labels in suppressedStudentQuestionPages; removeHeaders works the same
 * way through suppressedExamFields. removeReferenceQuestions edits the Question entries instead.
 * Several tests repeat a call, because the suppression left by the first one must make the second
 * return false.
 */
#include "Zervikon/Linking/AssignmentLinkRemoval.h"
#include "Zervikon/Model/Project.h"
#include "tests/support/ProjectBuilder.h"

#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;
namespace alr = zv::AssignmentLinkRemoval;

namespace {

// The fixture adds 1 and 2 as questions but not 3, so the links made for 3 also cover a number the
// project does not list.
const QString removalQ1 = QStringLiteral("1"), removalQ2 = QStringLiteral("2"), removalQ3 = QStringLiteral("3");

QuestionBoundaryOverride partsOn(const QList<PageRef>& pages)
{
    QuestionBoundaryOverride o;
    QList<ScanFragment> parts;
    for (const PageRef& p : pages)
        parts.append(ScanFragment{p, QRectF(0, 0.1, 1, 0.3)});
    o.parts = parts;
    return o;
}

// One scan of four pages; Anna holds 0-2.
struct Fixture {
    Fixture()
    {
        s = b.scan(4);
        b.question(removalQ1, 4);
        b.question(removalQ2, 6);
        // Page 3 gets no owner, which gives the tests a page that belongs to the scan but to no
        // student.
        b.student(QStringLiteral("Anna"), b.pages(s, {0, 1, 2}));
    }
    PageRef page(qint64 i) const { return b.page(s, i); }
    // The reference points into the students list and goes stale when that list reallocates, so
    // fetch it again after a call that may rewrite the project.
    Student& anna() { return b.project.students[0]; }
    Project& project() { return b.project; }
    ProjectBuilder b;
    int s = 0;
};

} // namespace

TEST(AssignmentLinkRemovalTest, PagesOutsideTheProjectAreIgnored)
{
    Fixture f;
    // Page 3 still exists in the PDF but is listed as removed, so it counts as outside the
    // project, just like the page of an unknown scan id below.
    f.project().scans[0].removedPageIndices = QSet<qint64>{3};
    const Project before = f.project();
    EXPECT_FALSE(alr::removeQuestions({f.page(3), PageRef{QUuid::createUuid(), 0}}, f.project()));
    EXPECT_FALSE(alr::removeHeaders({f.page(3)}, f.project()));
    // The optional itself has to stay unset: a call that skips all its pages must not leave an
    // empty map behind.
    EXPECT_FALSE(f.project().suppressedStudentQuestionPages);
    EXPECT_FALSE(f.project().suppressedExamFields);
    EXPECT_EQ(f.project().students, before.students);
}

TEST(AssignmentLinkRemovalTest, AnUnknownNumberIsStillSuppressedOnce)
{
    Fixture f;
    // No question, link or analysis uses 9z, so the new suppression entry is the change that makes
    // this return true. The repeat finds the label already in the set and returns false.
    EXPECT_TRUE(alr::removeQuestions({f.page(1)}, f.project(), QStringLiteral("9z")));
    EXPECT_EQ(f.project().suppressedStudentQuestionPages->value(f.page(1)), QSet<QString>{QStringLiteral("9z")});
    EXPECT_FALSE(alr::removeQuestions({f.page(1)}, f.project(), QStringLiteral("9z")));
}

TEST(AssignmentLinkRemovalTest, LinksLeaveThePagesAndGradingStays)
{
    Fixture f;
    Student& a = f.anna();
    // 1: linked on page 1 with parts on 1 and 2 -> moves to page 2.
    a.questionPages.insert(removalQ1, f.page(1));
    // 2: linked on page 0, its override has a fragment on page 1 -> keeps its page, loses the fragment.
    a.questionPages.insert(removalQ2, f.page(0));
    // 3: linked on page 1, nothing elsewhere -> loses page, anchor and half.
    a.questionPages.insert(removalQ3, f.page(1));
    a.questionAnchors = QMap<QString, QRectF>{{removalQ3, QRectF(0, 0, 1, 0.1)}};
    a.questionHalves.insert(removalQ3, 1);
    // The override starts on page 0, the page question 2 is linked to, so losing the fragment on
    // page 1 leaves both its start and its link valid.
    QuestionBoundaryOverride fragments;
    fragments.start = QuestionBoundaryPosition{f.page(0), 0.2, std::nullopt};
    fragments.fragments = QMap<PageRef, QRectF>{{f.page(0), QRectF(0, 0.2, 1, 0.8)}, {f.page(1), QRectF(0, 0, 1, 0.3)}};
    a.questionBoundaryOverrides = QMap<QString, QuestionBoundaryOverride>{{removalQ1, partsOn({f.page(1), f.page(2)})}, {removalQ2, fragments}};
    // Score, mark and placement of question 3 all concern the page being cleared, and yet they
    // must survive, since removing a link does not undo grading.
    a.scores = {{removalQ1, 3}, {removalQ3, 1}};
    a.marks.append(ErrorMark::create(removalQ3, f.page(1), 0.4, 0.4));
    a.scorePlacements = QMap<QString, ScorePlacement>{{removalQ3, ScorePlacement{f.page(1), std::nullopt, std::nullopt}}};
    PageAnalysis analysis;
    // Label 7 appears under questions and under the suggestions, 8 among the suggestions and the
    // proposed anchors. Each of these places has to be emptied, and a label found twice is
    // suppressed once.
    analysis.questions = {{removalQ3, 0}, {QStringLiteral("7"), 1}};
    analysis.suggestedQuestionLabelsWithoutAnchor = QList<QString>{QStringLiteral("7"), QStringLiteral("8")};
    analysis.proposedQuestionAnchors = QMap<QString, QRectF>{{QStringLiteral("8"), QRectF()}};
    f.project().ocr.insert(f.page(1), analysis);

    // With no number given, all labels on the page are removed.
    ASSERT_TRUE(alr::removeQuestions({f.page(1)}, f.project()));
    const Student& after = f.anna();
    EXPECT_EQ(after.questionPages.value(removalQ1), f.page(2));
    // Of the parts on pages 1 and 2 the one on page 2 remains, and the link follows it there.
    EXPECT_EQ(after.questionBoundaryOverrides->value(removalQ1).parts->size(), 1);
    EXPECT_EQ(after.questionPages.value(removalQ2), f.page(0));
    EXPECT_EQ(after.questionBoundaryOverrides->value(removalQ2).fragments->keys(), QList<PageRef>{f.page(0)});
    EXPECT_FALSE(after.questionPages.contains(removalQ3));
    EXPECT_FALSE(after.questionAnchors->contains(removalQ3));
    EXPECT_FALSE(after.questionHalves.contains(removalQ3));
    EXPECT_EQ(after.scores, (QMap<QString, qint64>{{removalQ1, 3}, {removalQ3, 1}}));
    EXPECT_EQ(after.marks.size(), 1);
    EXPECT_EQ(after.scorePlacements->size(), 1);

    const PageAnalysis cleaned = f.project().ocr.value(f.page(1));
    EXPECT_TRUE(cleaned.questions.isEmpty());
    // The optionals stay set and just lose their entries; reading through an unset one would be
    // undefined behaviour.
    EXPECT_TRUE(cleaned.suggestedQuestionLabelsWithoutAnchor->isEmpty());
    EXPECT_TRUE(cleaned.proposedQuestionAnchors->isEmpty());
    // The set joins the linked numbers 1, 2 and 3 with the analysis labels 3, 7 and 8, which gives
    // five entries.
    EXPECT_EQ(f.project().suppressedStudentQuestionPages->value(f.page(1)),
              (QSet<QString>{removalQ1, removalQ2, removalQ3, QStringLiteral("7"), QStringLiteral("8")}));

    // Repeating the same call changes nothing more.
    EXPECT_FALSE(alr::removeQuestions({f.page(1)}, f.project()));
}

TEST(AssignmentLinkRemovalTest, AnAnalysisWithoutTheLabelIsNoChange)
{
    Fixture f;
    // Label 1 is already suppressed here and the analysis holds just label 2. Nothing is left to
    // remove, so the call returns false and 2 stays.
    f.project().suppressedStudentQuestionPages = QMap<PageRef, QSet<QString>>{{f.page(0), {removalQ1}}};
    PageAnalysis analysis;
    analysis.questions = {{removalQ2, 0}};
    f.project().ocr.insert(f.page(0), analysis);
    EXPECT_FALSE(alr::removeQuestions({f.page(0)}, f.project(), removalQ1));
    EXPECT_EQ(f.project().ocr.value(f.page(0)).questions.keys(), QList<QString>{removalQ2});
}

TEST(AssignmentLinkRemovalTest, HeaderBoxes)
{
    Fixture f;
    PageAnalysis analysis;
    analysis.examHeader = ExamPaperHeader{QRectF(0.3, 0.05, 0.5, 0.04), QRectF(0.85, 0.05, 0.1, 0.05), std::nullopt};
    f.project().ocr.insert(f.page(0), analysis);
    // The grade box is present twice, in the analysed header and in this map, and a single call
    // has to clear both.
    f.project().manualExamScoreRegions = QMap<PageRef, QMap<ExamPaperField, QRectF>>{
        {f.page(0), {{ExamPaperField::grade, QRectF(0.8, 0, 0.2, 0.1)}}}};

    ASSERT_TRUE(alr::removeHeaders({f.page(0)}, f.project(), ExamPaperField::grade));
    EXPECT_EQ(f.project().ocr.value(f.page(0)).examHeader, (ExamPaperHeader{QRectF(0.3, 0.05, 0.5, 0.04), std::nullopt, std::nullopt}));
    // Once its last field is gone the page's key goes too, so no empty inner map stays behind.
    EXPECT_TRUE(f.project().manualExamScoreRegions->isEmpty());
    EXPECT_EQ(f.project().suppressedExamFields->value(f.page(0)), QSet<ExamPaperField>{ExamPaperField::grade});
    // Removing the grade box leaves the assignment of pages alone.
    EXPECT_EQ(f.anna().pages.size(), 3);
    EXPECT_FALSE(alr::removeHeaders({f.page(0)}, f.project(), ExamPaperField::grade));

    // The name box unassigns the page and removes its question links.
    f.anna().questionPages.insert(removalQ1, f.page(0));
    f.project().manualNameRegions = QMap<PageRef, QRectF>{{f.page(0), QRectF(0, 0, 0.5, 0.1)}};
    ASSERT_TRUE(alr::removeHeaders({f.page(0)}, f.project(), ExamPaperField::name));
    // The grade box went earlier, so the name box was the last one and the whole header is
    // dropped.
    EXPECT_FALSE(f.project().ocr.value(f.page(0)).examHeader);
    EXPECT_TRUE(f.project().manualNameRegions->isEmpty());
    EXPECT_EQ(f.anna().pages, f.b.pages(f.s, {1, 2}));
    EXPECT_FALSE(f.anna().questionPages.contains(removalQ1));
    EXPECT_TRUE(f.project().suppressedStudentQuestionPages->value(f.page(0)).contains(removalQ1));

    // A pupil left without pages has its missing-work answers cleared.
    Fixture g;
    g.anna().pages = {g.page(0)};
    g.anna().missingWorkQuestions = QSet<QString>{removalQ2};
    g.anna().notAttempted = QSet<QString>{removalQ2};
    ASSERT_TRUE(alr::removeHeaders({g.page(0)}, g.project()));
    EXPECT_TRUE(g.anna().missingWorkQuestions->isEmpty());
    EXPECT_TRUE(g.anna().notAttempted->isEmpty());
    // No field was named, so all of them are suppressed, even though this page had no header box
    // stored by the test.
    EXPECT_EQ(g.project().suppressedExamFields->value(g.page(0)).size(), 3);
}

TEST(AssignmentLinkRemovalTest, ReferenceFramesOnAReferencePdfPage)
{
    Project p;
    Question withParts;
    withParts.number = removalQ1;
    withParts.exercisePage = 1;
    withParts.exerciseParts = QList<ReferenceFragment>{{1, QRectF(0, 0.5, 1, 0.5)}, {2, QRectF(0, 0, 1, 0.2)}, {3, QRectF(0, 0, 1, 0.1)}};
    // Starting from automatic makes the switch to manual visible after the removal.
    withParts.exerciseFrameOrigin = Question::ReferenceFrameOrigin::automatic;
    Question withRegions;
    withRegions.number = removalQ2;
    withRegions.exercisePage = 1;
    // QMap orders its keys, so the insertion order 1, 4, 3 does not matter: without page 1 the
    // keys are 3 and 4.
    withRegions.exerciseRegions = QMap<qint64, QRectF>{{1, QRectF(0, 0, 1, 1)}, {4, QRectF(0, 0, 1, 0.5)}, {3, QRectF(0, 0, 1, 0.5)}};
    Question alone;
    alone.number = removalQ3;
    alone.exercisePage = 1;
    alone.exerciseRegions = QMap<qint64, QRectF>{{1, QRectF(0, 0, 1, 1)}};
    p.questions = {withParts, withRegions, alone};

    // These refused calls run on the same project as the real one, so a change made by them would
    // upset the results below.
    EXPECT_FALSE(alr::removeReferenceQuestions(1, InputKind::scan, p));
    EXPECT_FALSE(alr::removeReferenceQuestions(1, InputKind::workbook, p));
    EXPECT_FALSE(alr::removeReferenceQuestions(-1, InputKind::exercise, p));

    ASSERT_TRUE(alr::removeReferenceQuestions(1, InputKind::exercise, p));
    EXPECT_EQ(p.questions[0].exercisePage, 2);
    EXPECT_EQ(p.questions[0].exerciseParts->size(), 2);
    EXPECT_EQ(p.questions[0].exerciseFrameOrigin, Question::ReferenceFrameOrigin::manual);
    EXPECT_EQ(p.questions[1].exercisePage, 3); // the lowest remaining region page
    EXPECT_EQ(p.questions[1].exerciseRegions->keys(), (QList<qint64>{3, 4}));
    // Its single region was on page 1, so page, regions and frame origin are all unset together.
    EXPECT_FALSE(p.questions[2].exercisePage);
    EXPECT_FALSE(p.questions[2].exerciseRegions);
    EXPECT_FALSE(p.questions[2].exerciseFrameOrigin);
    for (const Question& q : p.questions) {
        // Page 1 is recorded with each question, and just for the exercise kind that was passed.
        EXPECT_EQ(q.suppressedExercisePages, QSet<qint64>{1});
        EXPECT_FALSE(q.suppressedSolutionPages);
    }
    // Only the named question, and only once.
    EXPECT_TRUE(alr::removeReferenceQuestions(3, InputKind::exercise, p, removalQ1));
    // Question 1 goes from parts on pages 2 and 3 to the one on 2, while question 2 keeps its own
    // region on page 3.
    EXPECT_EQ(p.questions[0].exerciseParts->size(), 1);
    EXPECT_EQ(p.questions[1].exerciseRegions->keys(), (QList<qint64>{3, 4}));
    EXPECT_FALSE(alr::removeReferenceQuestions(3, InputKind::exercise, p, removalQ1));
}

TEST(AssignmentLinkRemovalTest, WhetherPagesCarryQuestionLinks)
{
    Fixture f;
    EXPECT_FALSE(alr::questions({}, f.project()));
    // Page 3 is a valid page without an owner, so it is no more linked than the empty list above.
    EXPECT_FALSE(alr::questions({f.page(3)}, f.project()));
}
