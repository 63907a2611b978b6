/*
 * Moves linking sheets between students, detaches single pages and splits a set, and checks what
 * happens to the work recorded on those pages. The tests build a small project, put marks, scores
 * or page analyses on it, call one operation and read the students back. canReassignSet and
 * requiresConfirmation answer a question beforehand, while reassignSet, apply and split change the
 * project and return whether they did. Refused calls must leave the students as they were.
 */
#include "Zervikon/Linking/ManualLinkingSets.h"
#include "Zervikon/Linking/PupilPageDetachment.h"
#include "Zervikon/Model/Project.h"
#include "tests/support/ProjectBuilder.h"

#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;
namespace ppd = zv::PupilPageDetachment;

// Its own namespace: the helpers below share names with other tests of the unity batch.
namespace pupil_page_detachment_test {

namespace {

const QString q1 = QStringLiteral("1");

// The asking functions take a set, so order and repeats are lost here. reassignSet takes a list
// instead, because there both matter.
QSet<PageRef> setOf(const QList<PageRef>& pages) { return QSet<PageRef>(pages.cbegin(), pages.cend()); }

// One scan of six pages: a four-page booklet sheet 0-3 held by Anna, and loose pages 4 and 5.
struct Fixture {
    // Bram gets no pages, which makes him the possible receiver; Cas has page 4, which rules him
    // out, and page 5 is held by nobody. The students are kept as indices, which stay valid when
    // the list of students grows.
    Fixture()
    {
        s = b.scan(6);
        // This group makes pages 0 to 3 one sheet, so that a part of it, such as 0 and 1, can be
        // refused.
        b.project.scans[s].bookletPageGroups = QList<QList<qint64>>{{0, 1, 2, 3}};
        b.question(q1, 5);
        anna = b.student(QStringLiteral("Anna"), sheet());
        bram = b.student(QStringLiteral("Bram"));
        cas = b.student(QStringLiteral("Cas"), b.pages(s, {4}));
    }
    QList<PageRef> sheet() const { return b.pages(s, {0, 1, 2, 3}); }
    Student& student(int i) { return b.project.students[i]; }
    ProjectBuilder b;
    int s = 0, anna = 0, bram = 0, cas = 0;
};

} // namespace

TEST(PupilPageDetachmentTest, WhoMayReceiveASet)
{
    Fixture f;
    const Project& p = f.b.project;
    EXPECT_TRUE(ppd::canReassignSet(setOf(f.sheet()), f.student(f.bram).id, p));
    EXPECT_FALSE(ppd::canReassignSet(setOf(f.sheet()), f.student(f.cas).id, p)); // has pages already
    EXPECT_FALSE(ppd::canReassignSet(setOf(f.sheet()), QUuid::createUuid(), p));
    EXPECT_FALSE(ppd::canReassignSet(setOf(f.b.pages(f.s, {5})), f.student(f.bram).id, p)); // nobody holds it

    // A third student's mark or score placement on the set blocks the move.
    Fixture g;
    // Cas doesn't hold page 2, yet his mark lies on it. Each blocker gets a new fixture, so that
    // it is the only reason for the refusal.
    g.student(g.cas).marks.append(ErrorMark::create(q1, g.b.page(g.s, 2), 0.5, 0.5));
    EXPECT_FALSE(ppd::canReassignSet(setOf(g.sheet()), g.student(g.bram).id, g.b.project));
    Fixture h;
    h.student(h.cas).scorePlacements = QMap<QString, ScorePlacement>{{q1, ScorePlacement{h.b.page(h.s, 1), std::nullopt, std::nullopt}}};
    EXPECT_FALSE(ppd::canReassignSet(setOf(h.sheet()), h.student(h.bram).id, h.b.project));
}

TEST(PupilPageDetachmentTest, OnlyAWholeLinkingSheetMoves)
{
    Fixture f;
    Project& p = f.b.project;
    // An exempt status on the receiver must not survive the arrival of pages.
    f.student(f.bram).assignmentStatus = StudentAssignmentStatus::exempt;
    f.student(f.anna).marks.append(ErrorMark::create(q1, f.b.page(f.s, 1), 0.5, 0.5));
    f.student(f.anna).scores.insert(q1, 4);
    f.student(f.anna).questionPages.insert(q1, f.b.page(f.s, 1));
    PageAnalysis analysis;
    // The name on the page analysis must stay with the page, whereas the suggestions and the cloud
    // frames must be cleared by the move.
    analysis.name = QStringLiteral("Anna de Vries");
    analysis.suggestedName = QStringLiteral("Anna");
    analysis.suggestedNames = QList<QString>{QStringLiteral("Anna")};
    analysis.cloudQuestionBounds = QMap<QString, QList<QRectF>>{{q1, {QRectF(0, 0, 1, 1)}}};
    p.ocr.insert(f.b.page(f.s, 0), analysis);

    const Project before = p;
    // Refused are a part of the sheet, an empty list and a list with page 3 twice. The last one
    // equals the sheet when read as a set, so the repeat has to be noticed in the list itself.
    EXPECT_FALSE(ppd::reassignSet(f.b.pages(f.s, {0, 1}), f.student(f.bram).id, p));
    EXPECT_FALSE(ppd::reassignSet({}, f.student(f.bram).id, p));
    EXPECT_FALSE(ppd::reassignSet(f.b.pages(f.s, {0, 1, 2, 3, 3}), f.student(f.bram).id, p));
    EXPECT_EQ(p.students, before.students);

    // The given order, not the scan order, becomes Bram's page order.
    const QList<PageRef> order = f.b.pages(f.s, {2, 3, 0, 1});
    ASSERT_TRUE(ppd::reassignSet(order, f.student(f.bram).id, p));
    EXPECT_TRUE(p.students[f.anna].pages.isEmpty());
    EXPECT_TRUE(p.students[f.anna].marks.isEmpty());
    EXPECT_FALSE(p.students[f.anna].scores.contains(q1));
    EXPECT_EQ(p.students[f.bram].pages, order);
    EXPECT_FALSE(p.students[f.bram].assignmentStatus);
    const PageAnalysis moved = p.ocr.value(f.b.page(f.s, 0));
    EXPECT_EQ(moved.name, QStringLiteral("Anna de Vries"));
    EXPECT_FALSE(moved.suggestedName);
    EXPECT_FALSE(moved.suggestedNames);
    EXPECT_FALSE(moved.cloudQuestionBounds);
}

TEST(PupilPageDetachmentTest, ConfirmationOnlyWhenSomethingRecordedWouldBeLost)
{
    const QSet<PageRef> probe;
    // Each setup records something on Anna, who holds just the sheet. A bare question link is not
    // worth asking about; a score, a not-attempted mark, a note or missing work is.
    const struct {
        const char* name;
        std::function<void(Student&, const Fixture&)> setup;
        bool asks;
    } cases[] = {
        {"nothing recorded", [](Student&, const Fixture&) {}, false},
        {"question page without a score", [](Student& s, const Fixture& f) { s.questionPages.insert(q1, f.b.page(f.s, 0)); }, false},
        {"question page with a score",
         [](Student& s, const Fixture& f) {
             s.questionPages.insert(q1, f.b.page(f.s, 0));
             s.scores.insert(q1, 2);
         },
         true},
        {"question page marked not attempted",
         [](Student& s, const Fixture& f) {
             // There is no score here: the not-attempted mark alone counts as recorded grading.
             s.questionPages.insert(q1, f.b.page(f.s, 0));
             s.notAttempted = QSet<QString>{q1};
         },
         true},
        {"score placement with a score",
         [](Student& s, const Fixture& f) {
             // No question page is set, so the score is tied to the sheet through its placement on
             // page 3 alone.
             s.scorePlacements = QMap<QString, ScorePlacement>{{q1, ScorePlacement{f.b.page(f.s, 3), std::nullopt, std::nullopt}}};
             s.scores.insert(q1, 1);
         },
         true},
        {"a note on the set",
         [](Student& s, const Fixture& f) {
             s.questionNotes = QList<ErrorMark>{ErrorMark::create(q1, f.b.page(f.s, 2), 0.1, 0.1)};
         },
         true},
        {"missing work on the last pages",
         [](Student& s, const Fixture&) {
             // Missing work points to no page. It is lost because taking the sheet leaves Anna
             // without pages.
             s.missingWorkQuestions = QSet<QString>{q1};
             s.notAttempted = QSet<QString>{q1};
         },
         true},
    };
    for (const auto& c : cases) {
        Fixture f;
        c.setup(f.student(f.anna), f);
        EXPECT_EQ(ppd::requiresConfirmation(setOf(f.sheet()), f.b.project), c.asks) << c.name;
    }
    Fixture f;
    EXPECT_FALSE(ppd::requiresConfirmation(probe, f.b.project));
}

TEST(PupilPageDetachmentTest, DetachingPagesOfAScanThatIsGoneChangesNothing)
{
    Fixture f;
    const Project before = f.b.project;
    // The random id matches no scan, so apply returns false. The same project is then used for
    // page 4, Cas's only page, to show that a real page does come off.
    EXPECT_FALSE(ppd::apply(f.b.project, {PageRef{QUuid::createUuid(), 0}}));
    EXPECT_EQ(f.b.project.students, before.students);
    EXPECT_TRUE(ppd::apply(f.b.project, {f.b.page(f.s, 4)}));
    EXPECT_TRUE(f.b.project.students[f.cas].pages.isEmpty());
}

TEST(PupilPageDetachmentTest, SplitTakesBackTheTicksOfAnAdditiveAnswer)
{
    // Anna keeps page 0 with question 1; the two curls she earned on page 3 leave with the split.
    ProjectBuilder b;
    const int s = b.scan(4);
    // The four pages form one manual set, which the split of page 3 then divides.
    b.project.manualLinkingSets = QList<QList<PageRef>>{b.pages(s, {0, 1, 2, 3})};
    b.question(q1, 5);
    const int anna = b.student(QStringLiteral("Anna"), b.pages(s, {0, 1, 2, 3}));
    Student& a = b.project.students[anna];
    // With additive grading a curl earns a point. Two on page 3 and one on page 0 make the score
    // of 3 set below.
    a.questionGradingMethods = QMap<QString, GradingMethod>{{q1, GradingMethod::additive}};
    a.questionPages.insert(q1, b.page(s, 0));
    for (int i = 0; i < 2; ++i) {
        ErrorMark curl = ErrorMark::create(q1, b.page(s, 3), 0.5, 0.2 + i * 0.1);
        curl.kind = CorrectionMarkKind::addition;
        a.marks.append(curl);
    }
    ErrorMark kept = ErrorMark::create(q1, b.page(s, 0), 0.5, 0.5);
    kept.kind = CorrectionMarkKind::addition;
    a.marks.append(kept);
    a.scores.insert(q1, 3);

    ASSERT_TRUE(ManualLinkingSets::split(setOf(b.pages(s, {3})), b.project));
    const Student& after = b.project.students[anna];
    EXPECT_EQ(after.pages, b.pages(s, {0, 1, 2}));
    EXPECT_EQ(after.marks.size(), 1);
    // The two curls on page 3 take their points along: 3 - 2 = 1, the point of the curl left on
    // page 0.
    EXPECT_EQ(after.scores.value(q1), 1);
}

} // namespace pupil_page_detachment_test
