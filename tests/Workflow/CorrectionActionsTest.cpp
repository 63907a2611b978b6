/*
 * Runs the grading actions on a selected answer and checks scores, sounds, badge effects and undo
 * steps together. Confirming gives the full score under the deductive method, and resets and
 * method switches may add an undo step only when they change something. grade(0, 0) selects the
 * answer before the actions are called.
 */
#include "tests/support/ProjectBuilder.h"
#include "tests/support/WorkflowFixture.h"

#include <gtest/gtest.h>

namespace zv {
namespace CorrectionActionsTest {

using test::WorkflowFixture;

// Only Anouk has pages; Bram is there for the reset that covers a whole question.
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
        // With additive as the default method the same ungraded answer cannot be confirmed, and
        // nothing is written.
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
        // Marking the answer as not attempted also removes its score of 2, so the two never stand
        // side by side here.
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
    // The reset reaches past the selected pupil: Anouk's score and Bram's not-attempted mark,
    // although he has no pages, go in one undo step.
    f.actions->resetSidebarCorrections(GradingCorrectionReset::question("1"));
    EXPECT_EQ(f.undoCount(), 1);
    EXPECT_TRUE(f.presenter.sounds.isEmpty());
    EXPECT_FALSE(anouk(f).scores.contains("1"));
    EXPECT_FALSE(f.project().students[1].isNotAttempted("1"));
    EXPECT_TRUE(std::holds_alternative<GradingScoreEffect::WhitePulse>(f.state.gradingBadgeEvent->effect.effect));
    // Nothing is left to reset, so the second call adds no step.
    f.actions->resetSidebarCorrections(GradingCorrectionReset::question("1"));
    EXPECT_EQ(f.undoCount(), 1);

    // The question is already graded deductively, so this switch writes nothing; the next one
    // stores additive for question 1.
    f.actions->switchGradingMethod(GradingMethod::deductive);
    EXPECT_EQ(f.undoCount(), 1);
    f.actions->switchGradingMethod(GradingMethod::additive);
    EXPECT_EQ(f.undoCount(), 2);
    EXPECT_EQ(anouk(f).questionGradingMethods->value("1"), GradingMethod::additive);
}

} // namespace CorrectionActionsTest
} // namespace zv
