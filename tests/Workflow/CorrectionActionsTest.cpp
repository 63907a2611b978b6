#include "tests/support/ProjectBuilder.h"
#include "tests/support/WorkflowFixture.h"

#include <gtest/gtest.h>
#include <cmath>

namespace zv {
namespace CorrectionActionsTest {

using test::WorkflowFixture;

Project oneAnswer(qint64 maximum = 3)
{
    test::ProjectBuilder b;
    b.scan(2);
    b.student(QStringLiteral("Anouk"), b.pages(0, {0, 1}));
    b.student(QStringLiteral("Bram"));
    b.question(QStringLiteral("1"), maximum);
    return b.project;
}

const Student& anouk(const WorkflowFixture& f) { return f.project().students[0]; }

TEST(CorrectionActions, FirstMarkMovesAnUngradedAnswerByTheMethodInForce)
{
    struct Case {
        GradingMethod method;
        qint64 expected;
        CorrectionMarkKind kind;
    };
    for (const Case c : {Case{GradingMethod::deductive, 2, CorrectionMarkKind::deduction},
                         Case{GradingMethod::additive, 1, CorrectionMarkKind::addition}}) {
        WorkflowFixture f(oneAnswer());
        f.state.preferences.defaultGradingMethod = c.method;
        f.grade(0, 0);
        f.actions->addCorrectionMark({0.4, 0.6}, *f.page);
        ASSERT_EQ(anouk(f).marks.size(), 1);
        EXPECT_EQ(anouk(f).scores.value("1"), c.expected);
        EXPECT_EQ(anouk(f).marks[0].kind, c.kind);
        EXPECT_EQ(anouk(f).marks[0].x, 0.4);
        EXPECT_EQ(f.undoCount(), 1);
        EXPECT_EQ(f.presenter.expectedPlacements, QList<QUuid>{anouk(f).marks[0].id});
        ASSERT_TRUE(f.state.gradingBadgeEvent);
        const auto* flip = std::get_if<GradingScoreEffect::Flip>(&f.state.gradingBadgeEvent->effect.effect);
        ASSERT_TRUE(flip);
        EXPECT_EQ(flip->previous, QStringLiteral("\u2013/3"));
        // An unframed question's score is drawn on the clicked page, without an origin.
        ASSERT_TRUE(anouk(f).scorePlacements);
        EXPECT_EQ(anouk(f).scorePlacements->value("1").page, *f.page);
        EXPECT_FALSE(anouk(f).scorePlacements->value("1").origin);
    }
}

TEST(CorrectionActions, RefusedAndIgnoredClicksWriteNothing)
{
    // At the limit: the warning and the score-limit effect.
    {
        WorkflowFixture f(oneAnswer(0));
        f.grade(0, 0);
        f.actions->addCorrectionMark({0.5, 0.5}, *f.page);
        EXPECT_EQ(f.undoCount(), 0);
        EXPECT_EQ(f.presenter.sounds, QList{GradingSoundCue::warning});
        ASSERT_TRUE(f.state.gradingBadgeEvent);
        EXPECT_TRUE(std::holds_alternative<GradingScoreEffect::ScoreLimit>(f.state.gradingBadgeEvent->effect.effect));
    }
    // Not attempted, a point that is no number, another step, a page of another pupil: nothing.
    const double nan = std::nan("");
    for (int variant = 0; variant < 4; ++variant) {
        Project p = oneAnswer();
        if (variant == 0)
            p.students[0].notAttempted = QSet<QString>{"1"};
        WorkflowFixture f(p);
        f.grade(0, 0);
        QPointF point(0.5, 0.5);
        PageRef page = *f.page;
        if (variant == 1)
            point = {nan, 0.5};
        if (variant == 2)
            f.state.workStep = WorkStep::analysis;
        if (variant == 3)
            page = PageRef{QUuid::createUuid(), 0};
        f.actions->addCorrectionMark(point, page);
        EXPECT_EQ(f.undoCount(), 0) << variant;
        EXPECT_TRUE(f.presenter.sounds.isEmpty()) << variant;
        EXPECT_FALSE(f.state.gradingBadgeEvent) << variant;
    }
}

TEST(CorrectionActions, RemovingTheOnlyAdditionLeavesTheAnswerUngradedWithoutPlacement)
{
    WorkflowFixture f(oneAnswer());
    f.state.preferences.defaultGradingMethod = GradingMethod::additive;
    f.grade(0, 0);
    f.actions->addCorrectionMark({0.5, 0.5}, *f.page);
    ASSERT_EQ(anouk(f).scores.value("1"), 1);
    f.actions->removeMark(anouk(f).marks[0].id);
    EXPECT_TRUE(anouk(f).marks.isEmpty());
    EXPECT_FALSE(anouk(f).scores.contains("1"));
    EXPECT_FALSE(anouk(f).scorePlacements && anouk(f).scorePlacements->contains("1"));
    EXPECT_EQ(f.presenter.sounds.last(), GradingSoundCue::markRemoved);
    EXPECT_EQ(f.undoCount(), 2);
}

TEST(CorrectionActions, MarkOfADeletedQuestionGoesWithItsNotesAndLeavesTheScores)
{
    Project p = oneAnswer();
    ErrorMark mark = test::mark("9", p.students[0].pages[0], CorrectionMarkKind::deduction);
    ErrorMark note = test::followThrough(mark);
    p.students[0].marks = {mark};
    p.students[0].followThroughNotes = QList{note};
    p.students[0].scores = {{"9", 4}};
    WorkflowFixture f(p);
    f.grade(0, 0);
    f.actions->removeMark(mark.id);
    EXPECT_TRUE(anouk(f).marks.isEmpty());
    EXPECT_TRUE(anouk(f).followThroughNotes->isEmpty());
    EXPECT_EQ(anouk(f).scores.value("9"), 4);
    EXPECT_FALSE(f.state.gradingBadgeEvent);
}

TEST(CorrectionActions, ConfirmAndNotAttempted)
{
    {
        WorkflowFixture f(oneAnswer());
        f.grade(0, 0);
        EXPECT_TRUE(f.actions->confirmAnswer());
        EXPECT_EQ(anouk(f).scores.value("1"), 3);
        EXPECT_EQ(f.presenter.sounds, QList{GradingSoundCue::markPlaced});
        EXPECT_TRUE(std::holds_alternative<GradingScoreEffect::CountUp>(f.state.gradingBadgeEvent->effect.effect));
        // Already scored: no second confirmation.
        EXPECT_FALSE(f.actions->confirmAnswer());
        EXPECT_EQ(f.undoCount(), 1);
    }
    {
        WorkflowFixture f(oneAnswer());
        f.state.preferences.defaultGradingMethod = GradingMethod::additive;
        f.grade(0, 0);
        EXPECT_FALSE(f.actions->confirmAnswer());
        EXPECT_EQ(f.undoCount(), 0);
    }
    {
        Project p = oneAnswer();
        p.students[0].scores = {{"1", 2}};
        WorkflowFixture f(p);
        f.grade(0, 0);
        f.actions->markNotAttempted();
        EXPECT_TRUE(anouk(f).isNotAttempted("1"));
        EXPECT_FALSE(anouk(f).scores.contains("1"));
        // Under the deductive method a not-attempted answer can still be confirmed.
        EXPECT_TRUE(f.actions->confirmAnswer());
        EXPECT_FALSE(anouk(f).isNotAttempted("1"));
        EXPECT_EQ(anouk(f).scores.value("1"), 3);
    }
}

TEST(CorrectionActions, QuestionResetWritesOnceSilentlyAndMethodSwitchOnlyWhenItChanges)
{
    Project p = oneAnswer();
    p.students[1].pages = {};
    p.students[0].scores = {{"1", 2}};
    p.students[1].notAttempted = QSet<QString>{"1"};
    WorkflowFixture f(p);
    f.grade(0, 0);
    f.actions->resetSidebarCorrections(GradingCorrectionReset::question("1"));
    EXPECT_EQ(f.undoCount(), 1);
    EXPECT_TRUE(f.presenter.sounds.isEmpty());
    EXPECT_FALSE(anouk(f).scores.contains("1"));
    EXPECT_FALSE(f.project().students[1].isNotAttempted("1"));
    EXPECT_TRUE(std::holds_alternative<GradingScoreEffect::WhitePulse>(f.state.gradingBadgeEvent->effect.effect));
    f.actions->resetSidebarCorrections(GradingCorrectionReset::question("1"));
    EXPECT_EQ(f.undoCount(), 1);

    f.actions->switchGradingMethod(GradingMethod::deductive);
    EXPECT_EQ(f.undoCount(), 1);
    f.actions->switchGradingMethod(GradingMethod::additive);
    EXPECT_EQ(f.undoCount(), 2);
    EXPECT_EQ(anouk(f).questionGradingMethods->value("1"), GradingMethod::additive);
}

} // namespace CorrectionActionsTest
} // namespace zv
