// The grading step over the class data: one pupil graded by clicks on the scan, deductive and
// additive questions, with the sidebar, the badge, the tick numbers and the undo stack.
#include <QMenu>

#include "Zervikon/Chrome/ToolbarControls.h"
#include "Zervikon/GradingStep/GradingStepPane.h"
#include "Zervikon/Settings/SidebarSearchField.h"
#include "tests/support/GradingStepFixtures.h"
#include "tests/support/GradingStepHarness.h"

#include <QLabel>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;

TEST(GradingStepPane, GradesOnePupilByClicksOnTheScan)
{
    const Project klas = klas4bForGrading(QStringLiteral(ZERVIKON_SHARED_DATA) + "/klas-4b");
    ASSERT_EQ(klas.students.size(), 24);
    GradingStepHarness h(klas);
    h.pane->resize(1200, 800);
    h.pane->show();
    EXPECT_EQ(h.pane->sidebarModel().rowCount(), 24 * 9);

    // Question 1, deductive, maximum 3: two crosses leave 1 point.
    h.select(0, QStringLiteral("1"));
    ASSERT_EQ(h.state.studentID, klas.students[0].id);
    const PageRef first = klas.students[0].pages.first();
    ASSERT_TRUE(h.waitForPage(first));
    EXPECT_EQ(h.pane->header()->badge()->label(), QStringLiteral("–/3"));
    h.clickPage(first, QPointF(0.55, 0.20));
    h.clickPage(first, QPointF(0.60, 0.22));
    const Student* sem = &h.document.project().students[0];
    EXPECT_EQ(sem->scores.value(QStringLiteral("1")), 1);
    ASSERT_EQ(sem->marks.size(), 2);
    EXPECT_EQ(sem->marks[0].kind, CorrectionMarkKind::deduction);
    EXPECT_EQ(h.pane->header()->badge()->label(), QStringLiteral("1/3"));
    const int row1 = h.pane->sidebarModel().indexOf(sem->id, QStringLiteral("1"));
    EXPECT_EQ(h.pane->sidebarModel().row(row1).score, QStringLiteral("1/3"));
    EXPECT_TRUE(h.pane->sidebarModel().row(row1).selected);

    // Question 3, additive, maximum 4: three ticks numbered 1, 2, 3. The question line rolls forward.
    h.select(0, QStringLiteral("3"));
    const GradingRollFrame roll = h.pane->header()->secondLine()->titleFrame();
    EXPECT_EQ(roll.previous, QStringLiteral("Opgave 1"));
    EXPECT_TRUE(roll.forward);
    h.services.clock.advance(std::chrono::milliseconds(300));
    EXPECT_FALSE(h.pane->header()->secondLine()->titleFrame().previous);
    EXPECT_EQ(h.pane->header()->methodPicker()->selectedIndex(), 1);
    for (int i = 0; i < 3; ++i)
        h.clickPage(first, QPointF(0.5 + 0.05 * i, 0.48));
    sem = &h.document.project().students[0];
    EXPECT_EQ(sem->scores.value(QStringLiteral("3")), 3);
    QHash<QString, qint64> maximums;
    for (const Question& q : h.document.project().questions)
        maximums.insert(q.number, q.maxPoints);
    const QHash<QUuid, qint64> ticks = sem->curlNumbers(maximums);
    QList<qint64> numbers;
    for (const ErrorMark& m : sem->marks)
        if (m.questionID == QLatin1String("3")) {
            EXPECT_EQ(m.kind, CorrectionMarkKind::addition);
            numbers << ticks.value(m.id);
        }
    EXPECT_EQ(numbers, QList<qint64>({1, 2, 3}));
    EXPECT_EQ(h.pane->header()->badge()->label(), QStringLiteral("3/4"));

    // Five marks, five undo steps, five placement sounds once the canvas drew them.
    EXPECT_EQ(h.document.undoStack().count(), 5);
    EXPECT_EQ(h.services.sounds.played.count(QStringLiteral("Tink")), 5);
    h.document.undoStack().undo();
    EXPECT_EQ(h.document.project().students[0].scores.value(QStringLiteral("3")), 2);
    EXPECT_EQ(h.pane->header()->badge()->label(), QStringLiteral("2/4"));
    const int row3 = h.pane->sidebarModel().indexOf(sem->id, QStringLiteral("3"));
    EXPECT_EQ(h.pane->sidebarModel().row(row3).score, QStringLiteral("2/4"));
    // The undone change still rolls the badge.
    ASSERT_TRUE(h.state.gradingBadgeEvent);
    EXPECT_TRUE(std::holds_alternative<GradingScoreEffect::Flip>(h.state.gradingBadgeEvent->effect.effect));
    h.document.undoStack().redo();
    EXPECT_EQ(h.pane->header()->badge()->label(), QStringLiteral("3/4"));

    // The badge's roll runs on the window's clock and settles.
    EXPECT_LT(h.pane->header()->badge()->numeratorProgress(), 1);
    h.services.clock.advance(std::chrono::milliseconds(400));
    EXPECT_DOUBLE_EQ(h.pane->header()->badge()->numeratorProgress(), 1);

    // The cloud entry stays present, disabled, with its reason.
    QWidget* automatic = h.pane->sidebar()->automaticGrading()->parentWidget();
    EXPECT_FALSE(automatic->isEnabled());
    EXPECT_EQ(disabledReason(h.pane->sidebar()->automaticGrading()), QStringLiteral("Cloudverwerking is nog niet vrijgegeven."));
}

TEST(GradingStepPane, MethodPickerSwitchesAnUnmarkedAnswer)
{
    const Project klas = klas4bForGrading(QStringLiteral(ZERVIKON_SHARED_DATA) + "/klas-4b");
    GradingStepHarness h(klas);
    h.pane->resize(1000, 700);
    h.pane->show();
    h.select(1, QStringLiteral("2a"));
    EXPECT_TRUE(h.pane->header()->methodPicker()->isEnabled());
    EXPECT_EQ(h.pane->header()->methodPicker()->selectedIndex(), 0);
    Q_EMIT h.pane->header()->methodPicker()->picked(1);
    EXPECT_EQ(h.document.project().gradingMethodFor(h.document.project().students[1], QStringLiteral("2a"),
                                                     GradingMethod::deductive),
              GradingMethod::additive);
    ASSERT_TRUE(h.state.gradingBadgeEvent);
    EXPECT_TRUE(std::holds_alternative<GradingScoreEffect::WhitePulse>(h.state.gradingBadgeEvent->effect.effect));
    EXPECT_EQ(h.pane->header()->methodPicker()->selectedIndex(), 1);
    // The score menu of an additive answer has no "Maximum geven".
    QStringList titles;
    for (const ActionMenuItem& i : h.pane->scoreMenuItems())
        titles << i.title;
    EXPECT_FALSE(titles.contains(QStringLiteral("Maximum geven")));
}

TEST(GradingStepPane, SearchFiltersTheSidebarAndKeepsTheRowsIdentity)
{
    const Project klas = klas4bForGrading(QStringLiteral(ZERVIKON_SHARED_DATA) + "/klas-4b");
    GradingStepHarness h(klas);
    h.pane->show();
    QTest::keyClicks(h.pane->sidebar()->search(), QStringLiteral("zoe"));
    EXPECT_EQ(h.state.gradingSearch, QStringLiteral("zoe"));
    ASSERT_EQ(h.pane->sidebarModel().rowCount(), 9); // Zoë van den Berg's section
    EXPECT_EQ(h.pane->sidebarModel().row(0).title, klas.students[1].name);
    EXPECT_FALSE(h.pane->sidebarModel().lastUpdate().reset);
    h.pane->sidebar()->search()->clearSidebarQuery();
    EXPECT_EQ(h.pane->sidebarModel().rowCount(), 24 * 9);
}
