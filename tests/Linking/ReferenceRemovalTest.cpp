/*
 * Removes references to a scan page from a project and checks what is left of each student's
 * grading. The tests record work on page 0, which goes, and on page 1, which stays, then run
 * BookletRemoval::removeReferences with a predicate that picks page 0. Points of removed marks are
 * settled in the score, a question that lost its page moves to another page that still shows a
 * trace of it, and a question without any trace loses its grading. Project tables keyed by page
 * are trimmed in the same call.
 */
#include "Zervikon/Linking/BookletRemoval.h"
#include "Zervikon/Model/Project.h"
#include "tests/support/ProjectBuilder.h"

#include <gtest/gtest.h>

using namespace zv;
using zv::test::ProjectBuilder;

// Its own namespace: the helpers below share names with other tests of the unity batch.
namespace reference_removal_test {

namespace {

const QString q1 = QStringLiteral("1");

// Builds a mark in the middle of the page. Without a kind it counts as a deduction when its points
// are settled; noteOnly is set only on request and otherwise stays as create left it.
ErrorMark mark(const QString& q, const PageRef& page, std::optional<CorrectionMarkKind> kind = std::nullopt, bool note = false)
{
    ErrorMark m = ErrorMark::create(q, page, 0.5, 0.5);
    m.kind = kind;
    if (note)
        m.noteOnly = true;
    return m;
}

// Pages 0 (removed) and 1 (kept) of one scan; the student holds both.
struct Fixture {
    // Page 2 exists but belongs to nobody at first; some tests give it to the student or to a
    // second one.
    Fixture()
    {
        s = b.scan(3);
        b.student(QStringLiteral("Anna"), b.pages(s, {0, 1}));
    }
    Student& student() { return b.project.students[0]; }
    PageRef gone() const { return b.page(s, 0); }
    PageRef kept() const { return b.page(s, 1); }
    // The predicate decides by page reference alone. It captures the fixture, which outlives the
    // call.
    void removeGone() { BookletRemoval::removeReferences(b.project, [this](const PageRef& p) { return p == gone(); }); }
    ProjectBuilder b;
    int s = 0;
};

constexpr auto deduction = CorrectionMarkKind::deduction;
constexpr auto addition = CorrectionMarkKind::addition;

} // namespace

TEST(ReferenceRemovalTest, PointsOfRemovedTicksAreGivenBackByKind)
{
    struct Tick {
        std::optional<CorrectionMarkKind> kind;
        bool note = false;
    };
    // The score is first brought up to zero, then gets one point back per removed deduction and
    // loses one per removed addition, within 0 and the maximum. So 7 with five deductions stops at
    // 10 instead of 12, and -2 with three gives 0 + 3 = 3, not 1. Notes carry no points.
    const struct {
        const char* name;
        qint64 score, maximum;
        QList<Tick> removed;
        qint64 expected;
    } cases[] = {
        {"two deductions", 7, 10, {{deduction}, {deduction}}, 9},
        {"more deductions than room", 7, 10, {{deduction}, {deduction}, {deduction}, {deduction}, {deduction}}, 10},
        {"score above the maximum", 12, 10, {{deduction}}, 10},
        {"negative score", -2, 10, {{deduction}, {deduction}, {deduction}}, 3},
        {"a mark without kind is a deduction", 4, 10, {{std::nullopt}}, 5},
        {"additions take their points back", 5, 10, {{addition}, {addition}}, 3},
        {"additions stop at zero", 1, 10, {{addition}, {addition}, {addition}}, 0},
        {"one of each", 5, 10, {{deduction}, {addition}}, 5},
        {"notes give nothing", 5, 10, {{deduction, true}, {addition, true}}, 5},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.b.question(q1, c.maximum);
        Student& s = f.student();
        s.scores.insert(q1, c.score);
        // The question starts on the page that stays. Otherwise it would have to move as well, and
        // the score would not be tested by itself.
        s.questionPages.insert(q1, f.kept());
        for (const Tick& t : c.removed)
            s.marks.append(mark(q1, f.gone(), t.kind, t.note));
        // This deduction stays, so its point must not come back: the first row ends at 7 + 2 = 9,
        // not 10. It is also the one mark left at the end.
        s.marks.append(mark(q1, f.kept(), deduction));
        f.removeGone();
        EXPECT_EQ(f.student().scores.value(q1), c.expected) << c.name;
        EXPECT_EQ(f.student().marks.size(), 1) << c.name;
    }
}

TEST(ReferenceRemovalTest, ScoresWithoutAUsableMaximumAreKept)
{
    // For -1 the question exists with that maximum. For 0 it is not added at all, so the project
    // then holds only question 2 and there is no maximum to find for this score.
    for (const qint64 maximum : {qint64(-1), qint64(0)}) {
        Fixture f;
        f.b.question(QStringLiteral("2"), 10);
        if (maximum < 0)
            f.b.question(q1, maximum);
        Student& s = f.student();
        s.scores.insert(q1, 4);
        s.questionPages.insert(q1, f.kept());
        // With a usable maximum this removed mark would raise the score from 4 to 5.
        s.marks.append(mark(q1, f.gone()));
        f.removeGone();
        EXPECT_EQ(f.student().scores.value(q1), 4) << maximum;
    }
    // Two questions with one number: the first maximum bounds the score.
    Fixture f;
    f.b.question(q1, 6);
    f.b.question(q1, 20);
    f.student().scores.insert(q1, 5);
    f.student().questionPages.insert(q1, f.kept());
    // Three points back would make 5 + 3 = 8, which the second maximum of 20 would allow; the
    // first one caps it at 6.
    f.student().marks += {mark(q1, f.gone()), mark(q1, f.gone()), mark(q1, f.gone())};
    f.removeGone();
    EXPECT_EQ(f.student().scores.value(q1), 6);
}

TEST(ReferenceRemovalTest, AQuestionLeftWithNothingLosesItsGrading)
{
    Fixture f;
    f.b.question(q1, 10);
    Student& s = f.student();
    s.scores.insert(q1, 3);
    s.notAttempted = QSet<QString>{q1};
    // The question page, the score placement and the mark all lie on the removed page, so nothing
    // ties the question to page 1 any more.
    s.questionPages.insert(q1, f.gone());
    s.questionHalves.insert(q1, 1);
    s.questionAnchors = QMap<QString, QRectF>{{q1, QRectF(0, 0, 1, 0.2)}};
    s.scorePlacements = QMap<QString, ScorePlacement>{{q1, ScorePlacement{f.gone(), std::nullopt, std::nullopt}}};
    // The comment sits on the page that stays, but it doesn't keep the question alive and goes
    // with the rest of the grading.
    s.scoreComments = QMap<QString, ScoreComment>{{q1, ScoreComment{QStringLiteral("Goed"), std::nullopt, f.kept(), std::nullopt}}};
    s.marks.append(mark(q1, f.gone()));
    f.removeGone();
    const Student& after = f.student();
    EXPECT_FALSE(after.scores.contains(q1));
    // The optional tables stay present and lose only their entry, which is why they can be
    // dereferenced here.
    EXPECT_TRUE(after.notAttempted->isEmpty());
    EXPECT_TRUE(after.scoreComments->isEmpty());
    EXPECT_TRUE(after.scorePlacements->isEmpty());
    EXPECT_FALSE(after.questionPages.contains(q1));
    EXPECT_FALSE(after.questionHalves.contains(q1));
    EXPECT_TRUE(after.questionAnchors->isEmpty());
    EXPECT_EQ(after.pages, QList<PageRef>{f.kept()});
}

TEST(ReferenceRemovalTest, ALostQuestionPageMovesToTheFirstRemainingClue)
{
    Fixture f;
    f.b.question(q1, 10);
    const PageRef third = f.b.page(f.s, 2);
    f.student().pages.append(third);
    // Each run starts from a new fixture whose question page is the removed one, adds the clues
    // from setup and returns the page the question ends up on. The setups use pages taken from f
    // within g, so both fixtures must give their scan the same id.
    auto run = [&](const std::function<void(Student&)>& setup) {
        Fixture g;
        g.b.question(q1, 10);
        g.student().pages.append(third);
        g.student().questionPages.insert(q1, g.gone());
        setup(g.student());
        g.removeGone();
        return g.student().questionPages.value(q1, PageRef{QUuid(), -1});
    };
    // Stands for a question without a page: the same value that run returns as its default when
    // the entry is gone.
    const PageRef none{QUuid(), -1};
    QuestionBoundaryPosition atKept{f.kept(), 0.5, std::nullopt}, atThird{third, 0.2, std::nullopt};
    // The first part lies on the removed page, so the next part, on page 2, gives the new question
    // page.
    EXPECT_EQ(run([&](Student& s) {
                  s.questionBoundaryOverrides = QMap<QString, QuestionBoundaryOverride>{
                      {q1, QuestionBoundaryOverride{std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                                    QList<ScanFragment>{{f.gone(), QRectF(0, 0, 1, 1)}, {third, QRectF(0, 0, 1, 0.5)}}}}};
              }),
              third);
    // The start wins over the end, even though the end's page comes earlier in the student's
    // order.
    EXPECT_EQ(run([&](Student& s) {
                  s.questionBoundaryOverrides = QMap<QString, QuestionBoundaryOverride>{
                      {q1, QuestionBoundaryOverride{atThird, atKept, std::nullopt, std::nullopt, std::nullopt}}};
              }),
              third);
    EXPECT_EQ(run([&](Student& s) {
                  s.questionBoundaryOverrides = QMap<QString, QuestionBoundaryOverride>{
                      {q1, QuestionBoundaryOverride{std::nullopt, atThird, std::nullopt,
                                                    QMap<PageRef, QRectF>{{third, QRectF()}, {f.kept(), QRectF()}}, std::nullopt}}};
              }),
              f.kept()); // the first page in the student's order with a fragment
    // The score placement on page 2 wins over a mark on page 1, so the page order doesn't decide
    // between kinds of clue.
    EXPECT_EQ(run([&](Student& s) {
                  s.scorePlacements = QMap<QString, ScorePlacement>{{q1, ScorePlacement{third, std::nullopt, std::nullopt}}};
                  s.marks.append(mark(q1, f.kept()));
              }),
              third);
    EXPECT_EQ(run([&](Student& s) {
                  s.questionBoundaryOverrides = QMap<QString, QuestionBoundaryOverride>{
                      {q1, QuestionBoundaryOverride{std::nullopt, atThird, std::nullopt, std::nullopt, std::nullopt}}};
              }),
              third); // the end comes last
    // Without any clue the question loses its page entry altogether.
    EXPECT_EQ(run([](Student&) {}), none);

    // Moved to a kept mark's page, with a point back for every deduction removed with the page.
    Fixture g;
    g.b.question(q1, 10);
    g.student().scores.insert(q1, 6);
    g.student().questionPages.insert(q1, g.gone());
    // None of these marks has a kind, so the two on the removed page give 6 + 2 = 8. The third one
    // keeps its point off and supplies the new page.
    g.student().marks += {mark(q1, g.gone()), mark(q1, g.gone()), mark(q1, g.kept())};
    g.removeGone();
    EXPECT_EQ(g.student().questionPages.value(q1), g.kept());
    EXPECT_EQ(g.student().scores.value(q1), 8);
}

TEST(ReferenceRemovalTest, MissingWorkIsResetOnlyWhenTheLastPageGoes)
{
    for (const bool lastPage : {true, false}) {
        Fixture f;
        Student& s = f.student();
        // Leaves the student with the removed page alone, so that nothing remains after the call.
        // In the other round page 1 stays.
        if (lastPage)
            s.pages = {f.gone()};
        s.missingWorkQuestions = QSet<QString>{q1};
        s.notAttempted = QSet<QString>{q1};
        // The zero belongs to the missing work: it must go along with that mark, and must stay as
        // long as the student still has a page.
        s.scores.insert(q1, 0);
        f.removeGone();
        EXPECT_EQ(f.student().missingWorkQuestions->contains(q1), !lastPage);
        EXPECT_EQ(f.student().scores.contains(q1), !lastPage);
    }
}

TEST(ReferenceRemovalTest, ProjectTablesAndUntouchedStudents)
{
    Fixture f;
    Project& p = f.b.project;
    p.ocr.insert(f.gone(), PageAnalysis());
    p.ocr.insert(f.kept(), PageAnalysis());
    p.manualNameRegions = QMap<PageRef, QRectF>{{f.gone(), QRectF(0, 0, 1, 1)}};
    p.suppressedStudentQuestionPages = QMap<PageRef, QSet<QString>>{{f.gone(), {q1}}, {f.kept(), {q1}}};
    // This student loses a page, so the status must be cleared by the removal.
    f.student().assignmentStatus = StudentAssignmentStatus::missing;
    f.student().examPaperAnnotationCenters = QMap<PageRef, QMap<ExamPaperAnnotationKind, QPointF>>{
        {f.gone(), {{ExamPaperAnnotationKind::total, QPointF(0.5, 0.5)}}}};

    // Another student: all on pages that stay; only its override is trimmed to its own pages.
    const int other = f.b.student(QStringLiteral("Bram"), {f.b.page(f.s, 2)});
    // Taken after the student was added, since adding to the list may move its elements and leave
    // an earlier reference dangling.
    Student& bram = p.students[other];
    bram.scores.insert(q1, 7);
    bram.questionPages.insert(q1, f.b.page(f.s, 2));
    // Neither page used here is removed, but page 1 is not Bram's. Question 1 keeps its part on
    // page 2 and loses the other; question 2 has no part left, so its whole entry goes.
    bram.questionBoundaryOverrides = QMap<QString, QuestionBoundaryOverride>{
        {q1, QuestionBoundaryOverride{std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                      QList<ScanFragment>{{f.b.page(f.s, 2), QRectF()}, {f.kept(), QRectF()}}}},
        {QStringLiteral("2"), QuestionBoundaryOverride{std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                                       QList<ScanFragment>{{f.kept(), QRectF()}}}}};
    f.removeGone();

    EXPECT_EQ(p.ocr.keys(), QList<PageRef>{f.kept()});
    ASSERT_TRUE(p.manualNameRegions);
    EXPECT_TRUE(p.manualNameRegions->isEmpty()); // present and empty
    EXPECT_FALSE(p.manualExamScoreRegions);      // absent stays absent
    EXPECT_EQ(p.suppressedStudentQuestionPages->keys(), QList<PageRef>{f.kept()});
    EXPECT_FALSE(f.student().assignmentStatus);
    EXPECT_TRUE(f.student().examPaperAnnotationCenters->isEmpty());
    const Student& b = p.students[other];
    // No mark of Bram was on the removed page, so his score must come through unchanged.
    EXPECT_EQ(b.scores.value(q1), 7);
    EXPECT_EQ(b.questionBoundaryOverrides->keys(), QList<QString>{q1});
    EXPECT_EQ(b.questionBoundaryOverrides->value(q1).parts->size(), 1);
}

} // namespace reference_removal_test
