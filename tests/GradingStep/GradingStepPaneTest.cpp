// The grading step over the class data: one pupil graded by clicks on the scan, deductive and
// additive questions, with the sidebar, the badge, the tick numbers and the undo stack.
#include <QMenu>

#include "Platform/Accessibility/Motion.h"
#include "Zervikon/Chrome/SidebarClassHeading.h"
#include "Zervikon/Chrome/SplitDividerReset.h"
#include "Zervikon/Cloud/CloudAssessmentError.h"
#include "Zervikon/Chrome/ToolbarControls.h"
#include "Zervikon/Chrome/WorkspaceToolbarView.h"
#include "Zervikon/Canvas/WorkspacePDFZoom.h"
#include "Zervikon/Canvas/ScanOverlayViews.h"
#include "Zervikon/Chrome/MarkingCompletionCard.h"
#include "Zervikon/Chrome/MarkingProgressBar.h"
#include "Platform/Sound/SoundSink.h"
#include "Zervikon/PDF/CorrectionLayout.h"
#include "Zervikon/ExamPaper/ExamPaperAnnotations.h"
#include "Zervikon/Canvas/PaperView.h"
#include "Zervikon/Canvas/QuestionGuides.h"
#include "Zervikon/Chrome/NativeActionMenu.h"
#include "Zervikon/PDF/CorrectionLayout.h"
#include "Zervikon/GradingStep/GradingStepPane.h"
#include "Zervikon/MainWindow/ProjectInfoPanel.h"
#include "Zervikon/LinkStep/LinkStepPanes.h"
#include "Zervikon/ReferenceView/ReferencePDFView.h"
#include "Zervikon/Model/ZervikonPreferences.h"
#include "Zervikon/ProjectFile/ProjectCorrectionLayers.h"
#include "Zervikon/Chrome/SidebarSearchField.h"
#include "tests/support/Appearance.h"
#include "tests/support/ClassProject.h"
#include "tests/support/GradingStepFixtures.h"
#include "tests/support/GradingStepHarness.h"
#include "tests/support/ProjectBuilder.h"
#include "tests/support/ThemedMenus.h"

#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QScreen>
#include <QScrollBar>
#include "Zervikon/Canvas/AssignmentLinkDrag.h"
#include <QTimer>
#include <QUndoStack>
#include <QWheelEvent>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;

TEST(GradingStepPane, GradesOnePupilByClicksOnTheScan)
{
    const Project klas = klas4bForGrading(QStringLiteral(ZERVIKON_SHARED_DATA) + "/klas-4b");
    ASSERT_EQ(klas.students.size(), 24);
    GradingStepHarness h(klas, QSize(1200, 800));
    EXPECT_EQ(h.pane->sidebarModel().rowCount(), 24 * 9);

    // Question 1, deductive, maximum 3: two crosses leave 1 point.
    h.select(0, QStringLiteral("1"));
    ASSERT_EQ(h.state().studentID, klas.students[0].id);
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

    // Question 3, additive, maximum 4: three ticks numbered 1, 2, 3. The question line rolls
    // forward, unless the teacher reduces motion.
    h.services.prefs.preferences.setVolatileValue(Motion::reduceMotionKey, false);
    h.select(0, QStringLiteral("3"));
    const GradingRollFrame roll = h.pane->header()->secondLine()->titleFrame();
    EXPECT_EQ(roll.previous, QStringLiteral("Opgave 1"));
    EXPECT_TRUE(roll.forward);
    h.services.clock.advance(std::chrono::milliseconds(300));
    EXPECT_FALSE(h.pane->header()->secondLine()->titleFrame().previous);
    h.services.prefs.preferences.setVolatileValue(Motion::reduceMotionKey, true);
    h.select(0, QStringLiteral("2a"));
    EXPECT_FALSE(h.pane->header()->secondLine()->titleFrame().previous) << "no roll with motion reduced";
    h.select(0, QStringLiteral("3"));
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
    ASSERT_TRUE(h.state().gradingBadgeEvent);
    EXPECT_TRUE(std::holds_alternative<GradingScoreEffect::Flip>(h.state().gradingBadgeEvent->effect.effect));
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
    GradingStepHarness h(klas, QSize(1000, 700));
    h.select(1, QStringLiteral("2a"));
    EXPECT_TRUE(h.pane->header()->methodPicker()->isEnabled());
    EXPECT_EQ(h.pane->header()->methodPicker()->selectedIndex(), 0);
    Q_EMIT h.pane->header()->methodPicker()->picked(1);
    EXPECT_EQ(h.document.project().gradingMethodFor(h.document.project().students[1], QStringLiteral("2a"),
                                                     GradingMethod::deductive),
              GradingMethod::additive);
    // Without a mark on the answer the badge does not flash.
    EXPECT_FALSE(h.state().gradingBadgeEvent);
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
    QTest::keyClicks(h.pane->sidebar()->search(), QStringLiteral("zoe"));
    EXPECT_EQ(h.state().gradingSearch, QStringLiteral("zoe"));
    ASSERT_EQ(h.pane->sidebarModel().rowCount(), 9); // Zoë van den Berg's section
    EXPECT_EQ(h.pane->sidebarModel().row(0).title, klas.students[1].name);
    EXPECT_FALSE(h.pane->sidebarModel().lastUpdate().reset);
    h.pane->sidebar()->search()->clearSidebarQuery();
    EXPECT_EQ(h.pane->sidebarModel().rowCount(), 24 * 9);
}

namespace GradingStepPaneTest {

// Whether the row lies wholly inside the list's viewport.
bool inView(GradingSidebarList* list, int row)
{
    const QRect r = list->visualRect(list->model()->index(row, 0));
    return r.isValid() && r.top() >= 0 && r.bottom() < list->viewport()->height();
}

// The framed pupil with every answer graded but question 1's.
Project oneOpenAnswer()
{
    Project p = framedPupil();
    for (const Question& q : p.questions)
        if (q.number != QLatin1String("1"))
            p.students[0].scores.insert(q.number, 0);
    return p;
}

} // namespace GradingStepPaneTest

TEST(GradingStepPane, TheRevealedAnswerKeepsItsSectionHeadingInView)
{
    const Project klas = klas4bForGrading(QStringLiteral(ZERVIKON_SHARED_DATA) + "/klas-4b");
    // Without the animation the reveal lands on the next turn of the window's clock.
    GradingStepHarness h(klas, QSize(1000, 520));
    QTest::qWait(20);
    GradingSidebarList* list = h.pane->sidebar()->list();
    GradingSidebarModel& model = h.pane->sidebarModel();
    const auto selectByState = [&](qsizetype student, const QString& question) {
        h.update([&](WindowState& s) {
            s.studentID = klas.students[student].id;
            s.questionNumber = question;
        });
        h.services.clock.runDue();
        const int row = model.indexOf(klas.students[student].id, question);
        return std::pair(row, model.headerOf(row));
    };
    // Upwards to the first answer of a section, downwards to the last, and after switching the grouping.
    struct Case {
        const char* name;
        bool scrollToBottom;
        qsizetype student;
        QString question;
        bool horizontal;
    };
    for (const Case& c : {Case{"up", true, 3, QStringLiteral("1"), false}, Case{"down", false, 20, QStringLiteral("4b"), false},
                          Case{"first of a section", false, 12, QStringLiteral("1"), false},
                          Case{"by question", false, 0, QStringLiteral("4b"), true}}) {
        h.update([&](WindowState& s) { s.horizontal = c.horizontal; });
        if (c.scrollToBottom)
            list->scrollToBottom();
        const auto [row, header] = selectByState(c.student, c.question);
        ASSERT_GE(header, 0) << c.name;
        EXPECT_TRUE(GradingStepPaneTest::inView(list, row)) << c.name;
        EXPECT_TRUE(GradingStepPaneTest::inView(list, header)) << c.name;
    }
    // A redraw without a new selection leaves the teacher's scrolling alone.
    list->scrollToBottom();
    const int bottom = list->verticalScrollBar()->value();
    h.pane->refresh();
    h.services.clock.runDue();
    EXPECT_EQ(list->verticalScrollBar()->value(), bottom);
}

TEST(GradingStepPane, RowsDragTheirAnswerOntoTheSelectedPupilsScan)
{
    const Project klas = klas4bForGrading(QStringLiteral(ZERVIKON_SHARED_DATA) + "/klas-4b");
    GradingStepHarness h(klas, QSize(1000, 700));
    QTest::qWait(20);
    GradingSidebarList* list = h.pane->sidebar()->list();
    GradingSidebarModel& model = h.pane->sidebarModel();
    QList<int> dragged;
    list->dragStarted = [&](int row) { dragged << row; };
    const int row = model.indexOf(klas.students[0].id, QStringLiteral("2a"));
    ASSERT_GE(row, 0);
    list->scrollTo(model.index(row));
    const QPoint at = list->visualRect(model.index(row)).center();

    // A press that moves less than 4 points and is released selects; one that moves 4 drags.
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, at);
    QMouseEvent near(QEvent::MouseMove, at + QPoint(2, 0), list->viewport()->mapToGlobal(at + QPoint(2, 0)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &near);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at + QPoint(2, 0));
    EXPECT_TRUE(dragged.isEmpty());
    EXPECT_EQ(h.state().questionNumber, QStringLiteral("2a"));
    h.update([](WindowState& s) { s.questionNumber = QStringLiteral("1"); });
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, at);
    QMouseEvent far(QEvent::MouseMove, at + QPoint(0, 4), list->viewport()->mapToGlobal(at + QPoint(0, 4)),
                    Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &far);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at + QPoint(0, 4));
    EXPECT_EQ(dragged, QList<int>{row});
    EXPECT_EQ(h.state().questionNumber, QStringLiteral("1")); // a drag does not select
    const auto item = h.pane->dragItem(row);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->first, AssignmentDragItem::studentQuestion(klas.students[0].id, QStringLiteral("2a")));
    EXPECT_EQ(item->second, Question::displayLabel(QStringLiteral("2a")));
    EXPECT_FALSE(h.pane->dragItem(model.headerOf(row)));

    // The drop lands only for the selected pupil and only on that pupil's pages.
    h.update([&](WindowState& s) { s.studentID = klas.students[0].id; });
    const PageRef page = klas.students[0].pages.first();
    const qsizetype undo = h.document.undoStack().count();
    const int tinks = h.services.sounds.played.count(QStringLiteral("Tink"));
    EXPECT_FALSE(h.pane->actions().dropOnScan(AssignmentDragItem::studentQuestion(klas.students[1].id, "2a"), page,
                                              QPointF(0.5, 0.7)));
    EXPECT_FALSE(h.pane->actions().dropOnScan(item->first, klas.students[1].pages.first(), QPointF(0.5, 0.7)));
    EXPECT_EQ(h.document.undoStack().count(), undo);
    const auto partsBefore = [&] {
        const auto& o = h.document.project().students[0].questionBoundaryOverrides;
        return o && o->contains("2a") && o->value("2a").parts ? o->value("2a").parts->size() : 0;
    };
    const qsizetype before = partsBefore();
    ASSERT_TRUE(h.pane->actions().dropOnScan(item->first, page, QPointF(0.5, 0.7)));
    EXPECT_EQ(h.document.undoStack().count(), undo + 1);
    EXPECT_GT(partsBefore(), before);
    EXPECT_EQ(h.state().questionNumber, QStringLiteral("2a"));
    EXPECT_EQ(h.services.sounds.played.count(QStringLiteral("Tink")), tinks + 1);
}

TEST(GradingStepPane, UngradedFilterIsOffAndDisabledOnceEveryAnswerIsAssessed)
{
    Project klas = klas4bForGrading(QStringLiteral(ZERVIKON_SHARED_DATA) + "/klas-4b");
    for (Student& s : klas.students)
        for (const Question& q : klas.questions)
            s.scores.insert(q.number, 0);
    GradingStepHarness h(klas);
    h.update([](WindowState& s) { s.gradingOnlyUngraded = true; });
    const ActionMenuItem filter = h.pane->ungradedFilterItem();
    EXPECT_FALSE(filter.enabled);
    EXPECT_EQ(filter.help, QStringLiteral("Er zijn geen ongecorrigeerde opgaven."));
    EXPECT_EQ(filter.state, ActionMenuItemState::off);
}

// With only the ungraded answers shown, the click on the scan that grades the last open answer
// switches the filter off, and the sidebar shows every answer again.
TEST(GradingStepPane, GradingTheLastOpenAnswerSwitchesTheUngradedFilterOff)
{
    const Project p = GradingStepPaneTest::oneOpenAnswer();
    GradingStepHarness h(p);
    const PageRef first = p.students[0].pages.first();
    h.select(0, QStringLiteral("1"));
    h.update([](WindowState& s) { s.gradingOnlyUngraded = true; });
    ASSERT_TRUE(h.state().gradingOnlyUngraded);
    EXPECT_EQ(h.pane->sidebarModel().indexOf(p.students[0].id, QStringLiteral("2")), -1) << "graded rows hidden";
    ASSERT_TRUE(h.waitForPage(first));
    h.clickPage(first, QPointF(0.4, 0.12));
    ASSERT_TRUE(h.document.project().students[0].scoreText(QStringLiteral("1")));
    EXPECT_FALSE(h.state().gradingOnlyUngraded);
    EXPECT_GE(h.pane->sidebarModel().indexOf(p.students[0].id, QStringLiteral("2")), 0) << "every row back";
    // Undoing the grade leaves the filter off.
    h.document.undoStack().undo();
    EXPECT_FALSE(h.state().gradingOnlyUngraded);
}

TEST(GradingStepPane, SidebarHeadingsShowTheClassAndRenameTheTestOnce)
{
    Project klas = klas4bForGrading(QStringLiteral(ZERVIKON_SHARED_DATA) + "/klas-4b");
    klas.className = QStringLiteral("4B");
    klas.examTitle = QStringLiteral("Hoofdstuk 5");
    GradingStepHarness h(klas, QSize(1000, 700));
    SidebarClassHeading* title = h.pane->headings().examTitle;
    EXPECT_EQ(h.pane->headings().className->text(), QStringLiteral("4B"));
    EXPECT_EQ(title->text(), QStringLiteral("Hoofdstuk 5"));

    // A double-click opens the heading with its name selected; what is typed replaces it and
    // Return writes it, one undo step.
    const auto rename = [](SidebarClassHeading* heading, const QString& typed) {
        const QPoint middle = heading->rect().center();
        QTest::mouseClick(heading, Qt::LeftButton, {}, middle);
        EXPECT_FALSE(heading->isEditing()) << "a single click leaves it alone";
        QTest::mouseDClick(heading, Qt::LeftButton, {}, middle);
        EXPECT_TRUE(heading->isEditing());
        if (!typed.isEmpty())
            QTest::keyClicks(heading, typed);
        QTest::keyClick(heading, Qt::Key_Return);
        EXPECT_FALSE(heading->isEditing());
    };
    const int steps = h.document.undoStack().count();
    rename(h.pane->headings().className, QStringLiteral("4C"));
    EXPECT_EQ(h.document.project().className, QStringLiteral("4C"));
    EXPECT_EQ(h.pane->headings().className->text(), QStringLiteral("4C"));
    EXPECT_EQ(h.document.undoStack().count(), steps + 1);
    rename(title, QStringLiteral("Hoofdstuk 5 en 6"));
    EXPECT_EQ(h.document.project().examTitle, QStringLiteral("Hoofdstuk 5 en 6"));
    EXPECT_EQ(h.document.undoStack().count(), steps + 2);
    // The same text again writes nothing.
    rename(title, QString());
    EXPECT_EQ(h.document.undoStack().count(), steps + 2);
    // Escape gives the old name back.
    QTest::mouseDClick(title, Qt::LeftButton, {}, title->rect().center());
    QTest::keyClicks(title, QStringLiteral("weg"));
    QTest::keyClick(title, Qt::Key_Escape);
    EXPECT_EQ(title->text(), QStringLiteral("Hoofdstuk 5 en 6"));
    EXPECT_EQ(h.document.undoStack().count(), steps + 2);
    h.document.undoStack().undo();
    EXPECT_EQ(h.document.project().examTitle, QStringLiteral("Hoofdstuk 5"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return title->text() == QStringLiteral("Hoofdstuk 5"); }, 2000));
}

namespace GradingStepKeysTest {

// The answer as the teacher sees it: its score text ("–" while ungraded), then " P" while a
// proposal and " R" while a second correction is pending.
QString answer(const Project& project, const QString& number, qsizetype pupil = 0)
{
    const Student& s = project.students[pupil];
    QString text = s.scoreText(number).value_or(QStringLiteral("–"));
    if (s.automaticGradingProposals && s.automaticGradingProposals->contains(number))
        text += QStringLiteral(" P");
    if (s.secondCorrection(number))
        text += QStringLiteral(" R");
    return text;
}

} // namespace GradingStepKeysTest

TEST(GradingStepKeys, ReturnAndCResolveTheProposalThenTheSecondCorrectionThenTheAnswer)
{
    using K = MarkingKey;
    // A key, whether the window used it, the answer after it and whether that was one undo step.
    struct Press {
        K key;
        bool consumed;
        const char* after;
        bool writes;
    };
    struct Case {
        const char* name;
        std::optional<qint64> score;
        bool proposal, review;
        QList<Press> presses;
    };
    // Question 1 of the framed pupil: deductive, maximum 4.
    const Case cases[] = {
        {"both pending, Return",
         2,
         true,
         true,
         {{K::enter, true, "2 R", true}, {K::enter, true, "N", true}, {K::enter, true, "4", true}}},
        {"both pending, C",
         2,
         true,
         true,
         {{K::reset, true, "2 R", true},
          {K::reset, true, "2", true},
          {K::reset, true, "–", true},
          {K::reset, false, "–", false}}},
        {"only a proposal", std::nullopt, true, false, {{K::enter, true, "3", true}, {K::enter, false, "3", false}}},
        {"only a second correction",
         2,
         false,
         true,
         {{K::reset, true, "2", true}, {K::enter, false, "2", false}, {K::reset, true, "–", true}}},
        {"neither", std::nullopt, false, false, {{K::enter, true, "4", true}, {K::reset, true, "–", true}}},
        {"N, D, = and -",
         std::nullopt,
         false,
         false,
         {{K::notAttempted, true, "N", true},
          {K::notAttempted, false, "N", false},
          {K::duplicateComment, true, "N", false},
          {K::additive, true, "N", true},
          {K::deductive, true, "N", true}}},
    };
    const QString number = QStringLiteral("1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Project p = framedPupil();
        if (c.score)
            p.students[0].scores.insert(number, *c.score);
        if (c.proposal)
            proposeScore(p, 0, number, c.score.value_or(3));
        if (c.review)
            reviewAsNotAttempted(p, 0, number);
        GradingStepHarness h(p);
        h.select(0, number);
        ASSERT_EQ(h.state().questionNumber, number);
        ASSERT_EQ(GradingStepKeysTest::answer(h.document.project(), number).count(QLatin1Char(' ')),
                  int(c.proposal) + int(c.review));
        for (const Press& press : c.presses) {
            SCOPED_TRACE(int(press.key));
            const int undo = h.document.undoStack().count();
            EXPECT_EQ(h.window->content()->handleMarkingKey(press.key), press.consumed);
            EXPECT_EQ(GradingStepKeysTest::answer(h.document.project(), number), QString::fromUtf8(press.after));
            EXPECT_EQ(h.document.undoStack().count(), undo + (press.writes ? 1 : 0));
        }
    }
}

TEST(GradingStepKeys, AnOutdatedProposalIsKeptAndTheAlertSaysWhy)
{
    Project p = framedPupil();
    proposeScore(p, 0, QStringLiteral("1"), 3);
    // Graded by hand after the proposal was made.
    p.students[0].scores.insert(QStringLiteral("1"), 1);
    GradingStepHarness h(p);
    h.services.alerts.holds = true;
    h.select(0, QStringLiteral("1"));
    const int undo = h.document.undoStack().count();
    h.press(Qt::Key_Return, QStringLiteral("\r"));
    EXPECT_EQ(GradingStepKeysTest::answer(h.document.project(), QStringLiteral("1")), QStringLiteral("1 P"));
    EXPECT_EQ(h.document.undoStack().count(), undo);
    ASSERT_FALSE(h.services.alerts.presented.isEmpty());
    EXPECT_EQ(h.services.alerts.presented.last(),
              QStringLiteral("Actie niet uitgevoerd|") + CloudAssessmentError::projectChanged().description());
    // While the alert shows every key passes on, arrows included; once answered C rejects.
    EXPECT_FALSE(h.window->content()->handleMarkingKey(MarkingKey::reset));
    EXPECT_FALSE(h.window->content()->handleMarkingKey(MarkingKey::down));
    ASSERT_TRUE(h.services.alerts.held);
    h.services.alerts.held(0);
    EXPECT_TRUE(h.window->content()->handleMarkingKey(MarkingKey::reset));
    EXPECT_EQ(GradingStepKeysTest::answer(h.document.project(), QStringLiteral("1")), QStringLiteral("1"));
}

TEST(GradingStepPane, ACommentLeftOpenIsSavedWhenTheStepChanges)
{
    const struct {
        const char* name;
        std::function<void(GradingStepHarness&)> leave;
    } ways[] = {
        // What the work-step commands (Ctrl+1 to Ctrl+5) call.
        {"work-step command", [](GradingStepHarness& h) { h.window->content()->selectStep(WorkStep::analysis); }},
        {"step tabs",
         [](GradingStepHarness& h) {
             ToolbarModePicker* tabs = h.window->findChild<WorkspaceToolbarView*>()->stepTabs();
             QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->buttonRect(0).center().toPoint());
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        GradingStepHarness h(framedPupil());
        h.select(0, QStringLiteral("1"));
        const PageRef page = h.document.project().students[0].pages.first();
        ASSERT_TRUE(h.waitForPage(page));
        InlineCommentView* editor = h.openCommentOnNewMark(page, QPointF(0.5, 0.12));
        ASSERT_TRUE(editor);
        QTest::keyClicks(editor, QStringLiteral("Haakjes vergeten"));
        const int undo = h.document.undoStack().count();
        way.leave(h);
        EXPECT_NE(h.state().toolbarStep, WorkStep::marking);
        const QList<ErrorMark> marks = h.document.project().students[0].paperMarks();
        ASSERT_EQ(marks.size(), 1);
        EXPECT_EQ(marks[0].comment, QStringLiteral("Haakjes vergeten"));
        EXPECT_EQ(h.document.undoStack().count(), undo + 1);
    }
}

TEST(GradingStepPane, TheScanShowsWhatTheProjectGivesTheSelectedAnswer)
{
    Project p = framedPupil();
    const QList<PageRef> pages = p.students[0].pages;
    // Recognised text on the first sheet; the second was read and held nothing.
    PageAnalysis read;
    read.boxes = QList<PDFTextBox>{{QStringLiteral("Opgave 1"), 0.9f, QRectF(0.08, 0.06, 0.2, 0.02)}};
    p.ocr.insert(pages[0], read);
    PageAnalysis empty;
    empty.boxes = QList<PDFTextBox>{};
    p.ocr.insert(pages[1], empty);
    GradingStepHarness h(p);
    const Project& project = h.document.project();
    const ScanCanvas& shown = h.canvas->shownCanvas();
    const QSet<PageRef> onScreen(pages.cbegin(), pages.cend());

    // Question 3 graded additively by three ticks, question 1 by a cross.
    h.select(0, QStringLiteral("3"));
    ASSERT_TRUE(h.waitForPage(pages[1]));
    h.window->content()->handleMarkingKey(MarkingKey::additive);
    for (int i = 0; i < 3; ++i)
        h.clickPage(pages[1], QPointF(0.3 + 0.15 * i, 0.6));
    h.select(0, QStringLiteral("1"));
    h.clickPage(pages[0], QPointF(0.5, 0.12));
    const Student& pupil = project.students[0];
    ASSERT_EQ(pupil.paperMarks().size(), 4);

    EXPECT_EQ(shown.marks, pupil.paperMarks());
    const QList<ScanScoreLabel> scores = ProjectCorrectionLayers::scanScoreLabels(project, pupil, onScreen, false);
    EXPECT_EQ(shown.scores, scores);
    EXPECT_EQ(scores.size(), 2);
    // The totals and grade of the header, then a footer on each page, as the export prints them.
    QList<ExamPaperAnnotation> paper = ExamPaperAnnotations::labels(pupil, project, onScreen, true);
    const qsizetype labels = paper.size();
    paper.append(ExamPaperAnnotations::footers(project, onScreen, std::nullopt));
    EXPECT_EQ(shown.paperAnnotations, paper);
    EXPECT_GE(labels, 2);
    EXPECT_EQ(paper.size() - labels, 2) << "one footer per page";
    EXPECT_EQ(shown.knownOCR, (QHash<PageRef, QList<QRectF>>{{pages[0], {QRectF(0.08, 0.06, 0.2, 0.02)}}, {pages[1], {}}}));
    EXPECT_EQ(shown.guideInk, accent(WorkStep::marking));
    ASSERT_TRUE(shown.workspaceZoom);
    EXPECT_FALSE(shown.workspaceZoom->persistentNavigation());
    EXPECT_TRUE(shown.reviewMarks.isEmpty());
    // Tick numbers only while the preference asks for them.
    EXPECT_TRUE(shown.curlNumbers.isEmpty());
    h.services.prefs.preferences.setValue(ZervikonPreferences::numberGradingCurlsKey, true);
    QHash<QString, qint64> maximums;
    for (const Question& q : project.questions)
        maximums.insert(q.number, q.maxPoints);
    EXPECT_EQ(shown.curlNumbers, pupil.curlNumbers(maximums));
    EXPECT_EQ(shown.curlNumbers.size(), 3);

    // A cross outside the frame, on the frame's page, pulses the frame once.
    h.clickPage(pages[0], QPointF(0.5, 0.5));
    ASSERT_TRUE(h.state().questionGuidePulse);
    EXPECT_EQ(shown.guidePulse, h.state().questionGuidePulse);

    // A pending proposal and second correction: their marks, the proposal's first.
    MarkingDocument value = h.document.value();
    const ErrorMark proposed = ErrorMark::create(QStringLiteral("1"), pages[0], 0.7, 0.15);
    proposeScore(value.project, 0, QStringLiteral("1"), 3, {proposed});
    reviewAsNotAttempted(value.project, 0, QStringLiteral("1"));
    h.document.write(value, QStringLiteral("Voorstellen"));
    const SecondCorrection review = *project.students[0].secondCorrection(QStringLiteral("1"));
    EXPECT_EQ(shown.reviewMarks, QList<ErrorMark>({proposed, review.explanation}));
    EXPECT_EQ(h.canvas->paper(pages[0])->state().reviewMarks.size(), 2);
    // The badge shows the proposal's score.
    EXPECT_EQ(h.pane->header()->badge()->label(), QStringLiteral("3/4"));
}

// The menus of the grade step draw themed rows: the header's score menu in the step's tint and
// choosing a clicked row itself, the score label's menu on the scan in the guides' ink and the
// toolbar's label-style menu with its state column, both leaving clicks to the menu.
TEST(GradingStepPane, ItsMenusHaveThemedRows)
{
    Project p = framedPupil();
    const QList<PageRef> pages = p.students[0].pages;
    GradingStepHarness h(p);
    h.select(0, QStringLiteral("1"));
    ScanPaperView* paper = h.waitForPage(pages[0]);
    ASSERT_TRUE(paper);
    h.clickPage(pages[0], QPointF(0.5, 0.12));
    const auto label = std::find_if(paper->state().scores.cbegin(), paper->state().scores.cend(),
                                    [](const ScanScoreLabel& l) { return l.score.drawsScore; });
    ASSERT_NE(label, paper->state().scores.cend());
    const QRectF frame =
        PDFSupport::scoreLayout(PaperView::positionedScore(paper->state(), *label), paper->state().bounds(), paper->state().guideInk).frame;
    const QPoint on = paper->toWidget(frame.center()).toPoint();
    QToolBar* toolbar = h.window->content()->workspaceToolbar();
    QToolButton* scoreMenu = h.pane->header()->scoreMenuButton();
    ASSERT_TRUE(scoreMenu->isEnabled());
    const QColor tint = accent(WorkStep::marking);
    struct Case {
        const char* menu;
        std::function<void()> open;
        MenuRowsLook look;
    };
    const QList<Case> cases{
        {"the header's score menu", [&] { QTest::mouseClick(scoreMenu, Qt::LeftButton); }, {tint, false, true}},
        {"the score label's menu", [&] { QTest::mouseClick(paper, Qt::RightButton, {}, on); },
         {paper->state().guideInk, false, false}},
        {"the toolbar's label-style menu",
         [&] {
             const QPoint corner(4, toolbar->height() / 2);
             QContextMenuEvent click(QContextMenuEvent::Mouse, corner, toolbar->mapToGlobal(corner));
             QApplication::sendEvent(toolbar, &click);
         },
         {tint, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.menu);
        QString fault = QStringLiteral("not looked at");
        EXPECT_TRUE(withOpenMenu(c.open, [&](QMenu& menu) { fault = themedRowsFault(menu, c.look); }));
        EXPECT_EQ(fault.toStdString(), "");
    }
}

TEST(GradingStepPane, TheZoomChosenOnOneAnswerIsKeptOnTheNextOfThePupil)
{
    GradingStepHarness h(klas4bForGrading(QStringLiteral(ZERVIKON_SHARED_DATA) + "/klas-4b"));
    h.select(0, QStringLiteral("1"));
    const PageRef first = h.document.project().students[0].pages.first();
    ASSERT_TRUE(h.waitForPage(first));
    QTest::qWait(50);
    const qreal fit = h.canvas->magnification();
    // Two steps of Ctrl+wheel in the middle of the scan.
    const QPointF middle(h.canvas->width() / 2.0, h.canvas->height() / 2.0);
    QWheelEvent wheel(middle, h.canvas->mapToGlobal(middle), QPoint(), QPoint(0, 240), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(h.canvas->viewport(), &wheel);
    QTest::qWait(50);
    const qreal zoomed = h.canvas->magnification();
    ASSERT_GT(zoomed, fit * 1.15);

    // Down goes to the pupil's next question (these answers have no frames), which keeps the zoom.
    EXPECT_TRUE(h.window->content()->handleMarkingKey(MarkingKey::down));
    ASSERT_EQ(h.state().questionNumber, h.document.project().questions[1].number);
    QTest::qWait(50);
    EXPECT_NEAR(h.canvas->magnification(), zoomed, zoomed * 0.01);
}

// Two pupils of the class graded by keys alone, pupil by pupil, with the answers framed where the
// pupils wrote them: Return takes a pending proposal first, then the second correction, then
// gives full marks; C rejects in the same order, then resets; N marks an answer not attempted;
// the arrows move through the answers. After each key: the answer in view and what it holds,
// and one undo step for each key that writes. The zoom chosen with Ctrl+wheel holds while the
// keys grade the answer; the grade step's zoom does not persist over navigation, so the pupil's
// next framed answer opens at the fit width (an unframed one keeps the zoom, as the test above
// shows), and so does the next pupil, whose zoom is its own.
TEST(GradingStepPane, TwoPupilsAreGradedByKeysAloneAndTheZoomHoldsUntilAFramedAnswerFollows)
{
    const QString folder = QStringLiteral(ZERVIKON_SHARED_DATA) + "/klas-4b";
    Project klas = klas4bForGrading(folder);
    ASSERT_GE(klas.students.size(), 2);
    frameAnswersFromTruth(klas, folder, 0);
    frameAnswersFromTruth(klas, folder, 1);
    // Sem: a proposal on 1 and 2a, a second correction on the graded 2b, both on the graded 4a.
    proposeScore(klas, 0, QStringLiteral("1"), 1);
    proposeScore(klas, 0, QStringLiteral("2a"), 2);
    klas.students[0].scores.insert(QStringLiteral("2b"), 1);
    reviewAsNotAttempted(klas, 0, QStringLiteral("2b"));
    klas.students[0].scores.insert(QStringLiteral("4a"), 2);
    proposeScore(klas, 0, QStringLiteral("4a"), 2);
    reviewAsNotAttempted(klas, 0, QStringLiteral("4a"));
    // Zoë left 1 empty; a proposal on 2a.
    proposeScore(klas, 1, QStringLiteral("2a"), 1);
    GradingStepHarness h(klas);
    h.select(0, QStringLiteral("1"));
    ASSERT_EQ(GradingStepKeysTest::answer(h.document.project(), QStringLiteral("2b"), 0), QStringLiteral("1 R"));
    ASSERT_EQ(GradingStepKeysTest::answer(h.document.project(), QStringLiteral("4a"), 0), QStringLiteral("2 P R"));

    // Ctrl+wheel, two steps in the middle of the scan, on the answer in view.
    const auto zoomIn = [&] {
        const QPointF middle(h.canvas->width() / 2.0, h.canvas->height() / 2.0);
        QWheelEvent wheel(middle, h.canvas->mapToGlobal(middle), QPoint(), QPoint(0, 240), Qt::NoButton,
                          Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(h.canvas->viewport(), &wheel);
        QTest::qWait(50);
        return h.canvas->magnification();
    };
    ASSERT_TRUE(h.waitForPage(h.document.project().students[0].pages.first()));
    QTest::qWait(50);
    const qreal fit = h.canvas->magnification();
    qreal zoomed = zoomIn();
    ASSERT_GT(zoomed, fit * 1.15);

    // A key; the pupil and question in view after it, that answer ("–" ungraded, " P" a proposal,
    // " R" a second correction pending) and whether the key wrote one undo step.
    struct Press {
        Qt::Key key;
        qsizetype pupil;
        const char* question;
        const char* answer;
        bool writes;
    };
    const Press presses[] = {
        {Qt::Key_Return, 0, "1", "1", true},    // the proposal's score
        {Qt::Key_Return, 0, "1", "1", false},   // graded: nothing left to confirm
        {Qt::Key_Down, 0, "2a", "– P", false},
        {Qt::Key_C, 0, "2a", "–", true},        // the proposal rejected
        {Qt::Key_Return, 0, "2a", "3", true},   // full marks
        {Qt::Key_Right, 0, "2b", "1 R", false},
        {Qt::Key_Return, 0, "2b", "N", true},   // the second correction taken: not attempted
        {Qt::Key_Return, 0, "2b", "2", true},   // then full marks
        {Qt::Key_Down, 0, "3", "–", false},
        {Qt::Key_Return, 0, "3", "–", false},   // additive: Return gives nothing
        {Qt::Key_N, 0, "3", "N", true},
        {Qt::Key_Down, 0, "4a", "2 P R", false},
        {Qt::Key_C, 0, "4a", "2 R", true},      // the proposal rejected
        {Qt::Key_C, 0, "4a", "2", true},        // the second correction rejected
        {Qt::Key_C, 0, "4a", "–", true},        // the correction reset
        {Qt::Key_C, 0, "4a", "–", false},       // nothing left to reset
        {Qt::Key_Return, 0, "4a", "3", true},
        {Qt::Key_Down, 0, "4b", "–", false},
        {Qt::Key_Return, 0, "4b", "2", true},
        {Qt::Key_Down, 0, "5", "–", false},
        {Qt::Key_N, 0, "5", "N", true},
        {Qt::Key_Down, 0, "6", "–", false},
        {Qt::Key_Return, 0, "6", "3", true},
        {Qt::Key_Down, 1, "1", "–", false},     // the next pupil
        {Qt::Key_N, 1, "1", "N", true},
        {Qt::Key_Down, 1, "2a", "– P", false},
        {Qt::Key_Return, 1, "2a", "1", true},
        {Qt::Key_Down, 1, "2b", "–", false},
        {Qt::Key_Return, 1, "2b", "2", true},
        {Qt::Key_Up, 1, "2a", "1", false},
        {Qt::Key_Left, 1, "1", "N", false},
        {Qt::Key_Return, 1, "1", "3", true},    // not attempted, then full marks
    };
    const auto text = [](Qt::Key key) {
        switch (key) {
        case Qt::Key_Return: return QStringLiteral("\r");
        case Qt::Key_C: return QStringLiteral("c");
        case Qt::Key_N: return QStringLiteral("n");
        default: return QString();
        }
    };
    qsizetype pupil = 0;
    for (const Press& p : presses) {
        SCOPED_TRACE(testing::Message() << "key " << p.key << ", then " << p.pupil << "/" << p.question);
        const qsizetype undo = h.document.undoStack().count();
        h.press(p.key, text(p.key));
        const Project& project = h.document.project();
        ASSERT_EQ(h.state().studentID, project.students[p.pupil].id);
        ASSERT_EQ(h.state().questionNumber, QString::fromLatin1(p.question));
        EXPECT_EQ(GradingStepKeysTest::answer(project, QString::fromLatin1(p.question), p.pupil),
                  QString::fromUtf8(p.answer));
        EXPECT_EQ(h.document.undoStack().count(), undo + (p.writes ? 1 : 0));
        QTest::qWait(20);
        if (!text(p.key).isEmpty()) {
            EXPECT_NEAR(h.canvas->magnification(), zoomed, zoomed * 0.01) << "the zoom holds on the answer";
            continue;
        }
        // Another pupil's zoom is its own; an unframed answer keeps the pupil's.
        const auto& frames = project.students[p.pupil].questionBoundaryOverrides;
        if (pupil != p.pupil || (frames && frames->contains(QString::fromLatin1(p.question)))) {
            EXPECT_NEAR(h.canvas->magnification(), fit, fit * 0.01) << "opens at the fit width";
        } else {
            EXPECT_NEAR(h.canvas->magnification(), zoomed, zoomed * 0.01) << "keeps the zoom";
        }
        pupil = p.pupil;
        zoomed = zoomIn();
        EXPECT_GT(zoomed, fit * 1.15);
    }
}

// Frames on the grade step's scan, by the mouse: the bottom grip of the answer's frame dragged
// down is one edit at the release, without a sound; a frame drawn on the pupil's second sheet
// joins the answer's frame while the step stays on the page in view; a frame drawn across the
// page break frames the answer on both pages in one step.
// The frames of an answer switch in the grade step, grabbed from the X server 50 ms apart after
// the first: once the window has drawn the next answer ahead, no frame shows a page of it without
// its scan (a white sheet), in either navigation order. Written to the test output in light.
TEST(XvfbScreenshot, GradingAnAnswerSwitchShowsTheNextScanInItsFirstFrame)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (run through under-xvfb.sh)";
    const QString folder = QStringLiteral(ZERVIKON_SHARED_DATA) + "/klas-4b";
    Project klas = klas4bForGrading(folder);
    ASSERT_GE(klas.students.size(), 2);
    frameAnswersFromTruth(klas, folder, 0);
    frameAnswersFromTruth(klas, folder, 1);
    const QPalette original = QApplication::palette();
    QApplication::setPalette(lightPalette());
    // Pupil by pupil Down goes to the pupil's next question; question by question to the next pupil.
    for (const bool byQuestion : {false, true}) {
        SCOPED_TRACE(byQuestion ? "question by question" : "pupil by pupil");
        GradingStepHarness h(klas);
        h.update([&](WindowState& s) { s.horizontal = byQuestion; });
        h.select(0, QStringLiteral("1"));
        ASSERT_TRUE(h.waitForPage(h.document.project().students[0].pages.first()));
        for (int i = 0; i < 1000 && !h.canvas->hasDrawnAhead(); ++i)
            QTest::qWait(10);
        ASSERT_TRUE(h.canvas->hasDrawnAhead());
        QTest::qWait(100);
        const std::optional<QString> questionBefore = h.state().questionNumber;
        const std::optional<QUuid> pupilBefore = h.state().studentID;

        // Every paint of a sheet after the key, and those without a page image (a white sheet).
        struct Paints : QObject {
            ScanScrollView* canvas = nullptr;
            int total = 0, blank = 0;
            QStringList blanks;
            bool eventFilter(QObject* watched, QEvent* event) override
            {
                if (event->type() == QEvent::Paint)
                    if (auto* paper = dynamic_cast<ScanPaperView*>(watched); paper && paper->parentWidget() &&
                                                                              canvas->isAncestorOf(paper)) {
                        ++total;
                        if (paper->image().isNull()) {
                            ++blank;
                            const QRect seen = paper->visibleRegion().boundingRect();
                            blanks << QStringLiteral("%1x%2 seen at %3,%4").arg(seen.width()).arg(seen.height()).arg(seen.x()).arg(seen.y());
                        }
                    }
                return false;
            }
        } paints;
        paints.canvas = h.canvas;
        qApp->installEventFilter(&paints);
        h.press(Qt::Key_Down, QString());
        // The first frame: the events the key queued, then what the X server shows.
        for (int i = 0; i < 50 && paints.total == 0; ++i)
            QCoreApplication::processEvents();
        const QRect area = h.window->frameGeometry();
        const QString name = QStringLiteral("%1/grading-switch-%2-").arg(screenshotFolder(), byQuestion ? "next-pupil" : "next-question");
        for (int frame = 0; frame < 7; ++frame) {
            if (frame > 0)
                QTest::qWait(50);
            const QImage shot = h.window->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
            EXPECT_TRUE(shot.save(name + QString::number(frame * 50) + "ms.png"));
            if (frame == 0) {
                // The sheets in sight carry ink: the scan, not an empty page.
                const QRect sheet = QRect(h.canvas->viewport()->mapTo(h.window.get(), QPoint(0, 0)), h.canvas->viewport()->size());
                qsizetype dark = 0, all = 0;
                for (int y = sheet.top(); y < sheet.bottom(); y += 3)
                    for (int x = sheet.left(); x < sheet.right(); x += 3, ++all)
                        dark += qGray(shot.pixel(qBound(0, x, shot.width() - 1), qBound(0, y, shot.height() - 1))) < 128;
                EXPECT_GT(double(dark) / qMax<qsizetype>(all, 1), 0.002) << "the first frame shows the scan's ink";
            }
        }
        qApp->removeEventFilter(&paints);
        EXPECT_GT(paints.total, 0);
        EXPECT_EQ(paints.blank, 0) << "a sheet was painted without its scan: " << paints.blanks.join(", ").toStdString();
        if (byQuestion)
            EXPECT_NE(h.state().studentID, pupilBefore) << "the next pupil";
        else
            EXPECT_NE(h.state().questionNumber, questionBefore) << "the next question";
    }
    QApplication::setPalette(original);
}

TEST(GradingStepScan, FramesAreResizedAndDrawnAcrossThePageBreakByTheMouse)
{
    GradingStepHarness h(framedPupil());
    h.select(0, QStringLiteral("1"));
    const PageRef first = h.document.project().students[0].pages.first();
    const PageRef second = h.document.project().students[0].pages[1];
    ScanPaperView* view = h.waitForPage(first);
    ASSERT_TRUE(view);
    const int undo = h.document.undoStack().count();
    const auto frameOf = [&](const QString& number) {
        return h.document.project().students[0].questionBoundaryOverrides->value(number);
    };

    // The bottom grip of question 1's frame, dragged 60 points down.
    ASSERT_EQ(view->state().questionGuides.size(), 1);
    const auto guide = QuestionGuideAppearance::frame(view->state().questionGuides.first().region,
                                                      view->state().bounds(), view->state().guideScale);
    ASSERT_TRUE(guide);
    const QPointF bottom = QuestionGuideAppearance::grips(*guide, view->state().guideScale)[1].rect.center();
    const QPoint grip = h.pointOn(first, bottom);
    const QStringList soundsBefore = h.services.sounds.played;
    bool untouched = true;
    GradingStepHarness::drag(view, grip, grip + QPoint(0, 60), {},
                             [&] { untouched = untouched && h.document.undoStack().count() == undo; });
    EXPECT_TRUE(untouched) << "nothing written before the release";
    EXPECT_EQ(h.document.undoStack().count(), undo + 1);
    ASSERT_TRUE(frameOf("1").parts);
    const QRectF moved = frameOf("1").parts->first().bounds;
    EXPECT_NEAR(moved.top(), 0.05, 0.01) << "the top stays";
    EXPECT_GT(moved.bottom(), 0.23 + 0.02) << "the bottom went down";
    EXPECT_TRUE(h.services.sounds.played == soundsBefore);
    EXPECT_EQ(h.document.project().students[0].marks.size(), 0) << "a grip drag places no mark";

    // A frame drawn by a press-drag on sheet 2 for question 2 joins its frame.
    h.select(0, QStringLiteral("2"));
    ScanPaperView* sheet2 = h.waitForPage(second);
    ASSERT_TRUE(sheet2);
    const QPoint from = h.pointOn(second, sheet2->state().viewPoint(QPointF(0.2, 0.1)));
    const auto target = h.state().gradingScanPage;
    const QPoint to = from + QPoint(0, qRound(sheet2->height() * 0.1));
    GradingStepHarness::drag(sheet2, from, to);
    EXPECT_EQ(h.document.undoStack().count(), undo + 2);
    auto parts = frameOf("2").parts;
    ASSERT_TRUE(parts);
    EXPECT_TRUE(std::any_of(parts->cbegin(), parts->cend(), [&](const ScanFragment& f) { return f.page == second; }));
    EXPECT_TRUE(std::any_of(parts->cbegin(), parts->cend(), [&](const ScanFragment& f) { return f.page == first; }))
        << "the first sheet's part stays";
    EXPECT_EQ(h.state().gradingScanPage, target);
    EXPECT_EQ(h.state().questionNumber, QStringLiteral("2"));
    EXPECT_EQ(h.document.project().students[0].marks.size(), 0) << "a drawn frame places no mark";

    // Question 3's frame drawn from the foot of sheet 1 to the top of sheet 2: both pages, one step.
    h.select(0, QStringLiteral("3"));
    view = h.waitForPage(first);
    ASSERT_TRUE(view && sheet2);
    const QPoint foot = h.pointOn(first, view->state().viewPoint(QPointF(0.2, 0.95)));
    h.canvas->ensureVisible(qRound(sheet2->x() + sheet2->width() / 2.0), sheet2->y() + 80, 10, 10);
    QTest::qWait(20);
    const QPoint onTop = view->mapFromGlobal(sheet2->mapToGlobal(
        sheet2->toWidget(sheet2->state().viewPoint(QPointF(0.2, 0.15))).toPoint()));
    ASSERT_GT(onTop.y(), view->height()) << "the pointer ends below the first sheet";
    GradingStepHarness::drag(view, foot, onTop);
    EXPECT_EQ(h.document.undoStack().count(), undo + 3);
    parts = frameOf("3").parts;
    ASSERT_TRUE(parts);
    QSet<PageRef> pages;
    for (const ScanFragment& f : *parts)
        pages.insert(f.page);
    EXPECT_TRUE(pages.contains(first) && pages.contains(second)) << parts->size();
    EXPECT_EQ(h.document.project().students[0].marks.size(), 0);
}

TEST(GradingStepPane, SplitViewShowsTheWorkedSolutionsBesideTheScanAndFramesAQuestionWithoutOne)
{
    Project p = klas4bForGrading(QStringLiteral(ZERVIKON_SHARED_DATA) + "/klas-4b");
    for (const auto& [kind, file] : {std::pair{InputKind::solution, "uitwerkingen.pdf"}, std::pair{InputKind::exercise, "toets.pdf"}}) {
        QFile pdf(QStringLiteral(ZERVIKON_SHARED_DATA) + "/klas-4b/" + file);
        ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
        (kind == InputKind::solution ? p.solution : p.exercise) = pdf.readAll();
    }
    GradingStepHarness h(p);
    h.select(0, QStringLiteral("1"));
    auto* view = dynamic_cast<LinkStepReferenceView*>(h.pane->comparison());
    ASSERT_TRUE(view);
    EXPECT_EQ(view->isVisibleTo(h.pane), h.state().markingPDFSplit);
    if (h.state().markingPDFSplit)
        h.update([](WindowState& s) { s.markingPDFSplit = false; });
    EXPECT_FALSE(view->isVisibleTo(h.pane));

    // The toolbar's "Splits weergave".
    const auto layout = [&]() -> CircularToolbarButton* {
        for (auto* b : h.window->findChildren<CircularToolbarButton*>(QStringLiteral("pdf-layout")))
            if (b->isVisible())
                return b;
        return nullptr;
    };
    ASSERT_TRUE(layout());
    EXPECT_EQ(layout()->title(), QStringLiteral("Splits weergave"));
    layout()->click();
    ASSERT_TRUE(h.state().markingPDFSplit);
    ASSERT_TRUE(view->isVisibleTo(h.pane));
    EXPECT_GE(view->minimumWidth(), ComparisonSplit::splitMinimumWidth);
    h.update([](WindowState& s) { s.referenceTab = ReferenceTab::solution; });
    LinkStepDocumentPane* solution = view->pane(InputKind::solution);
    ASSERT_TRUE(solution->showsDocument());
    EXPECT_TRUE(solution->view()->hasDocument());
    // The "Referentie" tabs by the mouse: "Toets" shows only the exercise, "Beide" both.
    RoundedModePicker* tabs = view->tabs();
    const auto clickTab = [&](int index) {
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->segmentRect(index).center().toPoint());
        QTest::qWait(20);
    };
    clickTab(1);
    EXPECT_EQ(h.state().referenceTab, ReferenceTab::exercise);
    EXPECT_FALSE(solution->isVisibleTo(view));
    EXPECT_TRUE(view->pane(InputKind::exercise)->isVisibleTo(view));
    clickTab(2);
    EXPECT_EQ(h.state().referenceTab, ReferenceTab::both);
    EXPECT_TRUE(view->pane(InputKind::exercise)->showsDocument());
    EXPECT_TRUE(solution->isVisibleTo(view));
    // Zoomed by Ctrl+wheel, the shown tab clicked again fits the documents to their width.
    ReferencePDFView* exercise = view->pane(InputKind::exercise)->view();
    ASSERT_TRUE(QTest::qWaitFor([&] { return exercise->hasDocument() && exercise->scale() > 0; }, 3000));
    QTest::qWait(50);
    const double fitted = exercise->scale();
    const QPointF middle(exercise->viewport()->width() / 2.0, exercise->viewport()->height() / 2.0);
    QWheelEvent wheel(middle, exercise->viewport()->mapToGlobal(middle), QPoint(), QPoint(0, 240), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(exercise->viewport(), &wheel);
    ASSERT_TRUE(QTest::qWaitFor([&] { return exercise->scale() > fitted * 1.15; }, 2000)) << fitted;
    clickTab(2);
    EXPECT_EQ(h.state().referenceTab, ReferenceTab::both);
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(exercise->scale() - fitted) < fitted * 0.01; }, 2000))
        << exercise->scale() << " " << fitted;

    // Question 1 has no frame on the worked solutions: its sidebar row frames it by a drop there,
    // once; then it has one and the grade step leaves it alone.
    ReferencePDFView* pdf = solution->view();
    QTest::qWait(50);
    const AssignmentDragItem item = AssignmentDragItem::studentQuestion(h.document.project().students[0].id, "1");
    const auto drop = [&] {
        AssignmentDropEvent event;
        event.source = &h.pane->dragSession();
        event.payload = AssignmentLinkDrag::encode(item);
        event.sequence = 1;
        event.position = QPointF(pdf->pageFrame(0).center().x(), pdf->pageFrame(0).top() + 80);
        const bool accepted = pdf->dragUpdate(event) == Qt::CopyAction && pdf->dragPerform(event);
        h.pane->dragSession().finish(accepted ? Qt::CopyAction : Qt::IgnoreAction);
        QTest::qWait(50);
        return accepted;
    };
    ASSERT_TRUE(h.pane->dragSession().begin(item, QStringLiteral("Opgave 1")));
    EXPECT_TRUE(drop());
    const Question& framed = h.document.project().questions[0];
    EXPECT_EQ(framed.referencePage(InputKind::solution), 0);
    ASSERT_TRUE(framed.referenceParts(InputKind::solution));
    EXPECT_FALSE(framed.referenceParts(InputKind::solution)->isEmpty());
    ASSERT_TRUE(h.pane->dragSession().begin(item, QStringLiteral("Opgave 1")));
    const int undo = h.document.undoStack().count();
    EXPECT_FALSE(drop());
    EXPECT_EQ(h.document.undoStack().count(), undo);
    // The frame's guide can be edited here, but it has no remove control outside the assign and link steps.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pdf->guide().has_value(); }, 2000));
    EXPECT_TRUE(pdf->guide()->isEditable);
    EXPECT_FALSE(pdf->guide()->onRemove);

    // "Alleen leerlingwerk" takes the documents away again.
    ASSERT_TRUE(layout());
    EXPECT_EQ(layout()->title(), QStringLiteral("Alleen leerlingwerk"));
    layout()->click();
    EXPECT_FALSE(view->isVisibleTo(h.pane));
}

TEST(GradingStepPane, ResettingCorrectionsFromTheSidebarAsksFirst)
{
    Project klas = klas4bForGrading(QStringLiteral(ZERVIKON_SHARED_DATA) + "/klas-4b");
    // The second pupil graded on every question but the first, the first pupil on the first.
    for (qsizetype i = 1; i < klas.questions.size(); ++i)
        klas.students[1].scores.insert(klas.questions[i].number, 1);
    klas.students[0].scores.insert(klas.questions[0].number, 2);
    GradingStepHarness h(klas);
    const QString first = klas.questions[0].number;
    std::optional<QString> chosen;
    h.services.alerts.choose = [&](const WindowAlert& alert) -> std::optional<int> {
        for (int i = 0; i < alert.buttons.size(); ++i)
            if (chosen && alert.buttons[i].title == *chosen)
                return i;
        return std::nullopt;
    };
    const auto rightClick = [&](qsizetype pupil, const QString& question) {
        const int row = h.pane->sidebarModel().indexOf(klas.students[pupil].id, question);
        QListView* list = h.pane->sidebar()->list();
        list->scrollTo(h.pane->sidebarModel().index(row));
        const QPoint at = list->visualRect(h.pane->sidebarModel().index(row)).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
        QApplication::sendEvent(list->viewport(), &event);
    };
    const auto total = [&](qsizetype pupil) {
        qint64 sum = 0;
        for (const qint64 points : h.document.project().students[pupil].scores)
            sum += points;
        return sum;
    };
    const int undo = h.document.undoStack().count();

    // The second pupil's open first answer: the answer itself has nothing to reset.
    chosen = QStringLiteral("Annuleer");
    rightClick(1, first);
    ASSERT_TRUE(h.services.alerts.lastAlert);
    const WindowAlert asked = *h.services.alerts.lastAlert;
    EXPECT_EQ(asked.title, QStringLiteral("Correcties resetten?"));
    EXPECT_EQ(asked.message, QStringLiteral("De scores, correctietekens en opmerkingen bij de gekozen opgaven worden gewist."));
    QStringList titles;
    for (const WindowAlertButton& b : asked.buttons)
        titles << b.title;
    const QString whole = QStringLiteral("Reset alle correcties van ") + klas.students[1].name;
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Reset alleen deze correctie"),
                                   QStringLiteral("Reset ‘") + Question::displayLabel(first) + QStringLiteral("’ bij alle leerlingen"),
                                   whole, QStringLiteral("Annuleer")}));
    EXPECT_FALSE(asked.buttons[0].enabled);
    EXPECT_EQ(asked.buttons[0].help, QStringLiteral("Er zijn geen correcties om te resetten."));
    EXPECT_TRUE(asked.buttons[1].enabled && asked.buttons[2].enabled);
    EXPECT_EQ(asked.buttons[3].role, WindowAlertButton::Role::cancel);
    EXPECT_EQ(h.document.undoStack().count(), undo) << "Annuleer resets nothing";

    // All of the pupil's corrections: one undo step, the first pupil's score stays.
    chosen = whole;
    rightClick(1, first);
    EXPECT_EQ(total(1), 0);
    EXPECT_EQ(total(0), 2);
    EXPECT_EQ(h.document.undoStack().count(), undo + 1);
}

TEST(GradingStepPane, LeavingTheGradeStepCarriesThePageInView)
{
    // The class with its test and worked solutions, so that the link step is open.
    GradingStepHarness h(classProjectFromData(QStringLiteral(ZERVIKON_SHARED_DATA) + "/klas-4b"));
    h.select(0, h.document.project().questions[0].number);
    const QList<PageRef> pages = h.document.project().students[0].pages;
    ASSERT_GE(pages.size(), 2);
    ASSERT_TRUE(h.waitForPage(pages[0]));
    const PageRef shownFirst = *h.state().gradingScanPage;
    // The teacher scrolls down to the last page.
    h.canvas->verticalScrollBar()->setValue(h.canvas->verticalScrollBar()->maximum());
    for (int i = 0; i < 100 && h.state().visibleScanPage != pages.last(); ++i)
        QTest::qWait(10);
    ASSERT_EQ(h.state().visibleScanPage, pages.last());
    EXPECT_EQ(h.state().gradingScanPage, shownFirst);

    // The link step, not shown before in this window, opens on that page.
    h.window->content()->selectStep(WorkStep::linking);
    ASSERT_EQ(h.state().workStep, WorkStep::linking);
    EXPECT_EQ(h.state().scanPage, pages.last());
    EXPECT_EQ(h.state().selectedScanPages, QSet<PageRef>{pages.last()});
}

// The header's "Scoreacties" menu, chosen with the mouse in the window: each entry acts on the
// selected answer as one undo step, and "Alle zervikvoorstellen overnemen" takes every proposal that
// still applies in one step, keeping an outdated one with the window's alert.
TEST(GradingStepPane, TheScoreMenusEntriesActOnTheAnswerOnce)
{
    Project p = framedPupil();
    proposeScore(p, 0, QStringLiteral("1"), 3);
    proposeScore(p, 0, QStringLiteral("3"), 2);
    p.students[0].scores.insert(QStringLiteral("3"), 1); // graded by hand since: outdated
    GradingStepHarness h(p);
    h.services.alerts.holds = true;
    h.select(0, QStringLiteral("2"));
    QUndoStack& undo = h.document.undoStack();
    const auto student = [&] { return h.document.project().students[0]; };
    // Opens a menu with a click on its button and chooses the item titled `title`; false when the
    // item is not there or disabled.
    const auto choose = [&](NativeActionMenu& menu, QWidget* button, const QString& title) {
        bool chosen = false;
        menu.runMenu = [&](QMenu& shown, const QPoint&) {
            for (QAction* a : shown.actions())
                if (a->text() == title && a->isEnabled()) {
                    chosen = true;
                    a->trigger();
                    return;
                }
        };
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        return chosen;
    };
    NativeActionMenu& scoreMenu = *h.pane->header()->scoreMenu();
    QWidget* scoreButton = h.pane->header()->scoreMenuButton();

    int steps = undo.count();
    ASSERT_TRUE(choose(scoreMenu, scoreButton, QStringLiteral("Maximum geven")));
    EXPECT_EQ(student().scores.value(QStringLiteral("2")), 4);
    EXPECT_EQ(undo.count(), steps + 1);
    ASSERT_TRUE(choose(scoreMenu, scoreButton, QStringLiteral("Correctie resetten")));
    EXPECT_FALSE(student().scores.contains(QStringLiteral("2")));
    EXPECT_EQ(undo.count(), steps + 2);
    ASSERT_TRUE(choose(scoreMenu, scoreButton, QStringLiteral("Niet gemaakt")));
    EXPECT_TRUE(student().isNotAttempted(QStringLiteral("2")));
    EXPECT_EQ(undo.count(), steps + 3);
    EXPECT_FALSE(choose(scoreMenu, scoreButton, QStringLiteral("Niet gemaakt"))) << "marked already";

    // "Alle zervikvoorstellen overnemen" of the same menu; the outdated proposal of 3 stays.
    steps = undo.count();
    ASSERT_TRUE(choose(scoreMenu, scoreButton, QStringLiteral("Alle zervikvoorstellen overnemen")));
    EXPECT_EQ(undo.count(), steps + 1) << "one step for all";
    EXPECT_EQ(student().scores.value(QStringLiteral("1")), 3);
    EXPECT_EQ(student().scores.value(QStringLiteral("3")), 1) << "the hand grade stays";
    ASSERT_TRUE(student().automaticGradingProposals);
    EXPECT_FALSE(student().automaticGradingProposals->contains(QStringLiteral("1")));
    EXPECT_TRUE(student().automaticGradingProposals->contains(QStringLiteral("3")));
    ASSERT_FALSE(h.services.alerts.presented.isEmpty());
    EXPECT_TRUE(h.services.alerts.presented.last().endsWith(
        QStringLiteral("1 verouderde voorstellen zijn bewaard voor controle. De overige voorstellen zijn overgenomen.")))
        << h.services.alerts.presented.last().toStdString();
}

// A mark right-clicked on the scan goes, with the points it cost, as one undo step.
TEST(GradingStepPane, AMarkRightClickedOnTheScanGoesAsOneUndoStep)
{
    const Project p = framedPupil();
    GradingStepHarness h(p);
    h.select(0, QStringLiteral("1"));
    const FramedQuestion framed = framedQuestions().value(QStringLiteral("1"));
    const PageRef page = p.students[0].pages.value(framed.sheet);
    ScanPaperView* view = h.waitForPage(page);
    ASSERT_TRUE(view);
    const QPointF unit = framed.frame.center();
    h.clickPage(page, unit);
    const auto sem = [&] { return h.document.project().students[0]; };
    ASSERT_EQ(sem().marks.size(), 1);
    EXPECT_EQ(sem().scores.value(QStringLiteral("1")), 3);
    QUndoStack& undo = h.document.undoStack();
    const int steps = undo.count();
    QTest::mouseClick(view, Qt::RightButton, {}, view->toWidget(view->state().viewPoint(unit)).toPoint());
    EXPECT_TRUE(sem().marks.isEmpty());
    EXPECT_NE(sem().scores.value(QStringLiteral("1"), -1), 3);
    EXPECT_EQ(undo.count(), steps + 1);
    undo.undo();
    EXPECT_EQ(sem().marks.size(), 1);
    EXPECT_EQ(sem().scores.value(QStringLiteral("1")), 3);
}

// Two graded answers on one page: a right-click on the first's score label offers "Alle scores op
// deze pagina hierop uitlijnen", which puts the other score under it as one undo step.
TEST(GradingStepPane, AScoreLabelsMenuAlignsThePagesScoresOnce)
{
    const Project p = framedPupil();
    const QMap<QString, FramedQuestion> framed = framedQuestions();
    ASSERT_EQ(framed.value(QStringLiteral("1")).sheet, framed.value(QStringLiteral("2")).sheet);
    GradingStepHarness h(p);
    const PageRef page = p.students[0].pages.value(framed.value(QStringLiteral("1")).sheet);
    for (const QString& number : {QStringLiteral("1"), QStringLiteral("2")}) {
        h.select(0, number);
        ASSERT_TRUE(h.waitForPage(page));
        h.clickPage(page, framed.value(number).frame.center());
    }
    const auto sem = [&] { return h.document.project().students[0]; };
    ASSERT_EQ(sem().scores.size(), 2);
    ScanPaperView* view = h.canvas->paper(page);
    ASSERT_TRUE(view);
    // Where the page draws the first answer's score.
    std::optional<QRectF> label;
    for (const ScanScoreLabel& l : view->state().scores)
        if (l.questionID == QStringLiteral("1") && l.score.drawsScore)
            label = PDFSupport::scoreLayout(PaperView::positionedScore(view->state(), l), view->state().bounds(),
                                            view->state().guideInk)
                        .frame;
    ASSERT_TRUE(label);
    QUndoStack& undo = h.document.undoStack();
    const int steps = undo.count();
    const QPoint at = view->toWidget(label->center()).toPoint();
    QTest::mouseClick(view, Qt::RightButton, {}, at);
    QMenu* menu = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (menu = view->findChild<QMenu*>()) && menu->isVisible(); }, 3000));
    QAction* align = nullptr;
    for (QAction* a : menu->actions())
        if (a->text() == QStringLiteral("Alle scores op deze pagina hierop uitlijnen"))
            align = a;
    ASSERT_TRUE(align && align->isEnabled());
    align->trigger();
    menu->close();
    QCoreApplication::processEvents();
    EXPECT_EQ(undo.count(), steps + 1);
    ASSERT_TRUE(sem().scorePlacements);
    const auto placed = sem().scorePlacements->value(QStringLiteral("2"));
    EXPECT_EQ(placed.page, page);
    ASSERT_TRUE(placed.snappedCenterX);
    const QRectF bounds = view->state().bounds();
    EXPECT_NEAR(*placed.snappedCenterX, (label->center().x() - bounds.left()) / bounds.width(), 0.01)
        << "under the first score";
    EXPECT_EQ(sem().marks.size(), 2) << "the right-click removed no mark";
}

// Grading question by question, D puts the comment last written at this question on the next
// pupil's last mark, as one undo step.
TEST(GradingStepPane, DCarriesTheLastCommentOfTheQuestionToTheNextPupilsMark)
{
    const Project klas = klas4bForGrading(QStringLiteral(ZERVIKON_SHARED_DATA) + "/klas-4b");
    ASSERT_GE(klas.students.size(), 2);
    GradingStepHarness h(klas, QSize(1200, 800));
    h.update([](WindowState& s) { s.horizontal = true; });
    h.select(0, QStringLiteral("1"));
    const PageRef first = klas.students[0].pages.first();
    ASSERT_TRUE(h.waitForPage(first));
    InlineCommentView* editor = h.openCommentOnNewMark(first, QPointF(0.55, 0.20));
    ASSERT_TRUE(editor);
    QTest::keyClicks(editor, QStringLiteral("Eenheid vergeten"));
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !h.document.project().students[0].marks.isEmpty() &&
                                              h.document.project().students[0].marks.last().comment ==
                                                  QStringLiteral("Eenheid vergeten"); }, 3000));

    h.select(1, QStringLiteral("1"));
    const PageRef second = klas.students[1].pages.first();
    ASSERT_TRUE(h.waitForPage(second));
    h.clickPage(second, QPointF(0.55, 0.20));
    ASSERT_EQ(h.document.project().students[1].marks.size(), 1);
    EXPECT_TRUE(h.document.project().students[1].marks.last().comment.value_or(QString()).isEmpty());
    QUndoStack& undo = h.document.undoStack();
    const int steps = undo.count();
    EXPECT_TRUE(h.window->content()->handleMarkingKey(MarkingKey::duplicateComment));
    EXPECT_EQ(h.document.project().students[1].marks.last().comment, QStringLiteral("Eenheid vergeten"));
    EXPECT_EQ(undo.count(), steps + 1);
}

namespace GradingStepScanTest {

// The pupil's marks of a question, in their order.
QList<ErrorMark> marksOf(const Project& project, const QString& question)
{
    QList<ErrorMark> marks;
    for (const ErrorMark& m : project.students.first().marks)
        if (m.questionID == question)
            marks << m;
    return marks;
}

} // namespace GradingStepScanTest

// Marks on the grading scan by the mouse: the placement sound comes when the page draws the new
// mark, a drag moves it once at the release, a click on it adds the next one beside it, and a
// right click takes it away with the removal sound; the header warns while the marks disagree
// with the question's maximum.
TEST(GradingStepScan, MarksAreDrawnMovedDoubledAndRemovedByTheMouse)
{
    using GradingStepScanTest::marksOf;
    Project p = framedPupil();
    // Question 2 lost points after its grading: two crosses on a maximum of 1.
    for (Question& q : p.questions)
        if (q.number == QLatin1String("2"))
            q.maxPoints = 1;
    const PageRef first = p.students[0].pages.first();
    Student& pupil = p.students[0];
    for (const qreal x : {0.3, 0.5})
        pupil.marks.append(ErrorMark::create(QStringLiteral("2"), first, x, 0.85));
    pupil.scores.insert(QStringLiteral("2"), 0);
    GradingStepHarness h(p);
    const QString one = QStringLiteral("1");
    h.select(0, one);
    ScanPaperView* view = h.waitForPage(first);
    ASSERT_TRUE(view);
    EXPECT_FALSE(h.pane->header()->warning()->isVisibleTo(h.pane)) << "question 1 is consistent";
    const QStringList& played = h.services.sounds.played;

    // A click on the answer stores a cross; its sound waits until the page has drawn it, and
    // plays once.
    const QPoint at = h.pointOn(first, view->state().viewPoint(QPointF(0.4, 0.12)));
    QTest::mousePress(view, Qt::LeftButton, {}, at);
    QTest::mouseRelease(view, Qt::LeftButton, {}, at);
    ASSERT_EQ(marksOf(h.document.project(), one).size(), 1);
    ASSERT_EQ(view->state().marks.size(), 3) << "the canvas holds the new mark";
    EXPECT_EQ(played.count(QStringLiteral("Tink")), 0) << "not before the page drew it";
    EXPECT_TRUE(QTest::qWaitFor([&] { return played.count(QStringLiteral("Tink")) == 1; }, 2000));
    view->repaint();
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 20);
    EXPECT_EQ(played.count(QStringLiteral("Tink")), 1) << "a redraw plays nothing";

    // Dragged 40 points to the right: nothing is written until the release, then once.
    const ErrorMark placed = marksOf(h.document.project(), one).first();
    const int undo = h.document.undoStack().count();
    const QPoint onMark = h.pointOn(first, view->state().viewPoint(QPointF(placed.x, placed.y)));
    bool untouched = true;
    GradingStepHarness::drag(view, onMark, onMark + QPoint(40, 0), {},
                             [&] { untouched = untouched && h.document.undoStack().count() == undo; });
    EXPECT_TRUE(untouched);
    EXPECT_EQ(h.document.undoStack().count(), undo + 1);
    const ErrorMark moved = marksOf(h.document.project(), one).first();
    EXPECT_NEAR(view->state().viewPoint(QPointF(moved.x, moved.y)).x() - view->state().viewPoint(QPointF(placed.x, placed.y)).x(),
                view->toView(QPointF(40, 0)).x() - view->toView(QPointF(0, 0)).x(), 1.5);
    EXPECT_NEAR(moved.y, placed.y, 1e-3);
    EXPECT_EQ(played.count(QStringLiteral("Tink")), 1);

    // A single click on the cross adds the next cross beside it once the double click has not come.
    const QPoint onMoved = h.pointOn(first, view->state().viewPoint(QPointF(moved.x, moved.y)));
    QTest::mousePress(view, Qt::LeftButton, {}, onMoved);
    QTest::mouseRelease(view, Qt::LeftButton, {}, onMoved);
    EXPECT_EQ(marksOf(h.document.project(), one).size(), 1) << "not before the double-click interval";
    EXPECT_TRUE(QTest::qWaitFor([&] { return marksOf(h.document.project(), one).size() == 2; }, 2000));
    const QList<ErrorMark> two = marksOf(h.document.project(), one);
    ASSERT_EQ(two.size(), 2);
    EXPECT_GT(two[1].x, two[0].x);
    EXPECT_NEAR(two[1].y, two[0].y, 0.01);
    EXPECT_EQ(h.document.project().students[0].scores.value(one), 2);
    EXPECT_EQ(h.document.undoStack().count(), undo + 2);

    // A right click on the first cross removes it: one step, the removal sound, a point back.
    QTest::mouseClick(view, Qt::RightButton, {}, h.pointOn(first, view->state().viewPoint(QPointF(two[0].x, two[0].y))));
    EXPECT_EQ(marksOf(h.document.project(), one), QList<ErrorMark>{two[1]});
    EXPECT_EQ(h.document.project().students[0].scores.value(one), 3);
    EXPECT_EQ(h.document.undoStack().count(), undo + 3);
    EXPECT_EQ(played.count(QStringLiteral("Pop")), 1);

    // Question 2 holds more crosses than points: the header warns until one is taken away.
    h.select(0, QStringLiteral("2"));
    EXPECT_TRUE(h.pane->header()->warning()->isVisibleTo(h.pane));
    const ErrorMark extra = marksOf(h.document.project(), QStringLiteral("2")).first();
    QTest::mouseClick(view, Qt::RightButton, {}, h.pointOn(first, view->state().viewPoint(QPointF(extra.x, extra.y))));
    ASSERT_EQ(marksOf(h.document.project(), QStringLiteral("2")).size(), 1);
    EXPECT_FALSE(h.pane->header()->warning()->isVisibleTo(h.pane));
}

// The answer's status glyph, in its sidebar row and in the header, as a screen reader reads it:
// none while ungraded, "Nagekeken" after a click on the scan, "Niet gemaakt" after N, and the
// orange check of a proposal not yet confirmed.
TEST(GradingStepPane, TheStatusGlyphOfTheRowAndTheHeaderFollowsTheAnswer)
{
    Project p = framedPupil();
    proposeScore(p, 0, QStringLiteral("3"), 1);
    GradingStepHarness h(p);
    const PageRef first = p.students[0].pages.first();
    const auto shown = [&](const QString& number) {
        const int row = h.pane->sidebarModel().indexOf(p.students[0].id, number);
        const QString read = h.pane->sidebarModel().index(row).data(Qt::AccessibleTextRole).toString();
        QLabel* status = h.pane->header()->status();
        const QString header = status->isVisibleTo(h.pane) ? status->accessibleName() : QString();
        EXPECT_TRUE(header.isEmpty() ? !read.contains(QLatin1String(", ")) : read.contains(QLatin1String(", ") + header))
            << read.toStdString() << " / " << header.toStdString();
        return header;
    };
    const QString one = QStringLiteral("1");
    h.select(0, one);
    EXPECT_EQ(shown(one), QString()) << "ungraded";
    ASSERT_TRUE(h.waitForPage(first));
    h.clickPage(first, QPointF(0.4, 0.12));
    ASSERT_TRUE(h.document.project().students[0].scoreText(one));
    EXPECT_EQ(shown(one), QStringLiteral("Nagekeken"));
    // N on an answer without marks.
    const QString two = QStringLiteral("2");
    h.select(0, two);
    EXPECT_EQ(shown(two), QString());
    h.press(Qt::Key_N, QStringLiteral("n"));
    ASSERT_TRUE(h.document.project().students[0].isNotAttempted(two));
    EXPECT_EQ(shown(two), QStringLiteral("Niet gemaakt"));
    h.select(0, QStringLiteral("3"));
    EXPECT_EQ(shown(QStringLiteral("3")), QStringLiteral("Zervikvoorstel, nog niet bevestigd"));
    h.press(Qt::Key_Return, QStringLiteral("\r"));
    EXPECT_EQ(shown(QStringLiteral("3")), QStringLiteral("Nagekeken")) << "confirmed";
}

// A score label dragged off its page onto the pupil's next page: a floating preview over that
// page while the button is down, the score on that page at the release, one undo step, no
// preview left; dragged back within its own page it stays on that page.
TEST(GradingStepScan, AScoreDraggedOntoThePupilsNextPageMovesThere)
{
    Project p = framedPupil();
    GradingStepHarness h(p);
    const PageRef first = p.students[0].pages[0], second = p.students[0].pages[1];
    const QString one = QStringLiteral("1");
    h.select(0, one);
    ScanPaperView* source = h.waitForPage(first);
    ASSERT_TRUE(source);
    h.clickPage(first, QPointF(0.4, 0.12));
    ASSERT_TRUE(h.document.project().students[0].scoreText(one));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !source->state().scores.isEmpty(); }, 2000));
    ScanPaperView* target = h.canvas->paper(second);
    ASSERT_TRUE(target);
    const ScanScoreLabel label = source->state().scores.first();
    ASSERT_EQ(label.questionID, one);
    const QPoint grip = h.pointOn(first, PDFSupport::scoreLayout(label.score, source->state().bounds()).frame.center());
    const QPoint drop = source->mapFromGlobal(target->mapToGlobal(QPoint(target->width() / 2, 40)));
    const int undo = h.document.undoStack().count();
    // The preview: shown over the next page during the drag, taken away at the release.
    QPointer<AnnotationTransferPreviewView> preview;
    bool shownOverTarget = false;
    GradingStepHarness::drag(source, grip, drop, {}, [&] {
        preview = h.canvas->transferPreview();
        shownOverTarget = preview && preview->isVisible() && target->geometry().intersects(preview->geometry());
    });
    EXPECT_TRUE(shownOverTarget) << "a preview over the next page";
    EXPECT_FALSE(h.canvas->transferPreview()) << "gone at the release";
    EXPECT_FALSE(preview) << "and deleted";
    EXPECT_EQ(h.document.undoStack().count(), undo + 1);
    const Student& pupil = h.document.project().students[0];
    ASSERT_TRUE(pupil.scorePlacements && pupil.scorePlacements->contains(one));
    const ScorePlacement placed = pupil.scorePlacements->value(one);
    EXPECT_EQ(placed.page, second);
    ASSERT_TRUE(placed.origin);
    EXPECT_GT(placed.origin->y(), 0.0);
    EXPECT_LT(placed.origin->y(), 0.2) << "near the top of the next page, where it was dropped";
    EXPECT_TRUE(QTest::qWaitFor([&] { return source->state().scores.isEmpty() && !target->state().scores.isEmpty(); }, 2000))
        << "the label drawn on the page it went to";
    h.document.undoStack().undo();
    const auto& back = h.document.project().students[0].scorePlacements;
    EXPECT_FALSE(back && back->contains(one) && back->value(one).page == second) << "undone";

    // A mark's comment dragged the same way goes to the next page; the mark stays.
    Project withComment = h.document.project();
    ErrorMark& noted = withComment.students[0].marks.first();
    noted.comment = QStringLiteral("Let op de eenheid");
    h.controller().write(withComment, {});
    const ErrorMark mark = h.document.project().students[0].marks.first();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const auto& marks = source->state().marks;
        return std::any_of(marks.begin(), marks.end(), [&](const ErrorMark& m) { return m.id == mark.id && m.comment; });
    }, 2000));
    const ErrorMark drawn = *std::find_if(source->state().marks.begin(), source->state().marks.end(),
                                          [&](const ErrorMark& m) { return m.id == mark.id; });
    const auto note = PaperView::note(source->state(), drawn);
    ASSERT_TRUE(note);
    const QPoint onNote = h.pointOn(first, note->frame.center());
    const QPoint below = source->mapFromGlobal(target->mapToGlobal(QPoint(target->width() / 2, target->height() / 2)));
    const int before = h.document.undoStack().count();
    GradingStepHarness::drag(source, onNote, below);
    EXPECT_EQ(h.document.undoStack().count(), before + 1);
    const ErrorMark after = h.document.project().students[0].marks.first();
    EXPECT_EQ(after.id, mark.id);
    EXPECT_EQ(after.page, first) << "the mark keeps its page";
    EXPECT_EQ(after.commentPage, std::optional<PageRef>(second));
    ASSERT_TRUE(after.commentOrigin);
    EXPECT_NEAR(after.commentOrigin->y(), 0.5, 0.1);
    EXPECT_FALSE(h.canvas->transferPreview());

    // The score's own comment dragged onto the next page goes there; the score stays.
    Project scored = h.document.project();
    ScoreComment praise;
    praise.text = QStringLiteral("Goed gedaan");
    scored.students[0].scoreComments = QMap<QString, ScoreComment>{{one, praise}};
    h.controller().write(scored, {});
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const auto& scores = source->state().scores;
        return !scores.isEmpty() && PaperView::note(source->state(), scores.first());
    }, 2000));
    const auto scoreNote = PaperView::note(source->state(), source->state().scores.first());
    ASSERT_TRUE(scoreNote);
    const QPoint onScoreNote = h.pointOn(first, scoreNote->frame.center());
    const QPoint lower = source->mapFromGlobal(target->mapToGlobal(QPoint(target->width() / 2, target->height() * 3 / 4)));
    const int beforeScoreNote = h.document.undoStack().count();
    GradingStepHarness::drag(source, onScoreNote, lower);
    EXPECT_EQ(h.document.undoStack().count(), beforeScoreNote + 1);
    const Student& moved = h.document.project().students[0];
    ASSERT_TRUE(moved.scoreComments && moved.scoreComments->contains(one));
    const ScoreComment comment = moved.scoreComments->value(one);
    EXPECT_EQ(comment.page, std::optional<PageRef>(second));
    ASSERT_TRUE(comment.origin);
    EXPECT_NEAR(comment.origin->y(), 0.75, 0.1);
    EXPECT_FALSE(moved.scorePlacements && moved.scorePlacements->contains(one) &&
                 moved.scorePlacements->value(one).page == second) << "the score keeps its page";
    EXPECT_FALSE(h.canvas->transferPreview());
}

// The last open answer graded by a click on the scan completes the grade step: one completion
// sound ("Ping", the desktop's "complete"), the banner over the window, gone after three seconds
// of the window's clock; another change plays nothing again.
TEST(GradingStepPane, GradingTheLastAnswerPlaysTheCompletionOnceAndShowsTheBanner)
{
    const Project p = GradingStepPaneTest::oneOpenAnswer();
    GradingStepHarness h(p);
    const PageRef first = p.students[0].pages.first();
    h.select(0, QStringLiteral("1"));
    ASSERT_TRUE(h.waitForPage(first));
    ASSERT_LT(h.controller().counts().completed, h.controller().counts().total);
    MarkingCompletionCard* banner = h.window->content()->completionBanner();
    ASSERT_TRUE(banner);
    EXPECT_FALSE(banner->isVisible());
    QStringList& played = h.services.sounds.played;
    played.clear();
    h.clickPage(first, QPointF(0.4, 0.12));
    ASSERT_EQ(h.controller().counts().completed, h.controller().counts().total);
    EXPECT_EQ(played.count(QStringLiteral("Ping")), 1) << played.join(' ').toStdString();
    EXPECT_EQ(SoundSink::themeEvent(QStringLiteral("Ping")), QStringLiteral("complete"));
    EXPECT_TRUE(banner->isVisible());
    EXPECT_FALSE(banner->title().isEmpty());
    h.services.clock.advance(std::chrono::milliseconds(2900));
    QApplication::processEvents();
    EXPECT_TRUE(banner->isVisible());
    h.services.clock.advance(std::chrono::milliseconds(200));
    QApplication::processEvents();
    EXPECT_FALSE(banner->isVisible());
    h.update([](WindowState& s) { s.gradingSearch = QStringLiteral("x"); });
    EXPECT_EQ(played.count(QStringLiteral("Ping")), 1);
}

// The bubbles inside the progress bar's fill as four answers are graded by N in the window:
// more lanes fade in as the step fills, drawn only inside the fill and clear of the percentage
// (a grab half a pattern later differs only there); a click on the bar speeds bubbles and band up
// for 1.65 s, a second click continuing from where they are; at 100 % none is left; under reduce
// motion there are none and the bar stands still without asking for frames.
TEST(GradingStepPane, TheProgressBarsBubblesFillInWithTheStepAndAClickSpeedsThemUp)
{
    ProjectBuilder b;
    b.student(QStringLiteral("Anouk de Vries"), b.pages(b.scan(2), {0, 1}));
    for (const char* number : {"1", "2", "3", "4"})
        b.question(QString::fromLatin1(number), 4);
    GradingStepHarness h(b.project);
    h.services.prefs.preferences.setVolatileValue(Motion::reduceMotionKey, false);
    MarkingProgressBar* bar = h.window->content()->progressBar();
    ASSERT_TRUE(bar && bar->isVisible());
    h.select(0, QStringLiteral("1"));
    ManualScheduler& clock = h.services.clock;
    // Whole sweeps of band (4.5 s) and bubbles (9 s): every look below is at the same phase. A
    // frame then lets every effect of the window see the time.
    AnimationClock& frames = h.window->content()->animationClock();
    const auto settle = [&] {
        clock.advance(std::chrono::milliseconds(9000));
        frames.frame();
        QApplication::processEvents();
    };
    const double period = bar->width() + 12;
    const auto phaseOf = [&](const ProgressBubbles::Placed& bubble) {
        const double v = (bubble.centre.x() + 6) / period - ProgressBubbles::table()[std::size_t(bubble.lane)].offset;
        return v - std::floor(v);
    };
    const auto advanceOf = [](double from, double to) { return to - from - std::floor(to - from); };

    // The fill after N on that many answers, the lanes fully shown, the one fading in and its opacity.
    struct Level {
        int graded;
        int opaque;
        int fading;
        double fadingOpacity;
    };
    const Level levels[] = {{0, 5, -1, 0}, {1, 6, 6, 0.6}, {2, 10, 10, 0.3}, {3, 13, 13, 0.7}};
    std::size_t drawnBefore = 0;
    for (const Level& level : levels) {
        SCOPED_TRACE(level.graded);
        if (level.graded > 0) {
            h.press(Qt::Key_N, QStringLiteral("n"));
            h.press(Qt::Key_Down, QString());
        }
        settle();
        ASSERT_EQ(h.controller().counts().completed, level.graded);
        const MarkingProgressBar::BubbleLayer layer = bar->bubbleLayer();
        ASSERT_TRUE(layer.shown);
        EXPECT_DOUBLE_EQ(layer.filled, bar->width() * level.graded / 4.0);
        for (int lane = 0; lane < ProgressBubbles::lanes; ++lane)
            EXPECT_NEAR(layer.laneOpacity[std::size_t(lane)],
                        lane < level.opaque ? 1 : lane == level.fading ? level.fadingOpacity : 0, 1e-9)
                << lane;
        const std::optional<QRectF> label = bar->labelBounds();
        for (const ProgressBubbles::Placed& bubble : layer.drawn) {
            EXPECT_LT(bubble.centre.x() - bubble.diameter / 2, layer.filled);
            EXPECT_GT(layer.laneOpacity[std::size_t(bubble.lane)], 0) << bubble.lane;
            if (label)
                EXPECT_FALSE(QRectF(bubble.centre.x() - bubble.diameter / 2, 0, bubble.diameter, 1)
                                 .intersects(QRectF(label->left(), 0, label->width(), 1)));
        }
        EXPECT_TRUE(layer.drawn.empty() ? level.graded == 0 : layer.drawn.size() > drawnBefore);
        drawnBefore = layer.drawn.size();
    }

    // Half filled. Lane 0 (always shown) brought beside the label fades to half, on the label it
    // is hidden: half a pattern later (one whole sweep of the band) the grab differs only where
    // the other bubbles are, inside the fill and off the label.
    h.press(Qt::Key_Up, QString());
    h.press(Qt::Key_C, QStringLiteral("c"));
    settle();
    ASSERT_EQ(h.controller().counts().completed, 2);
    const std::optional<QRectF> label = bar->labelBounds();
    ASSERT_TRUE(label);
    const auto laneZeroAt = [&](double x) {
        ASSERT_FALSE(bar->bubbleLayer().drawn.empty());
        const double target = (x + 6) / period - ProgressBubbles::table()[0].offset;
        const double now = phaseOf(bar->bubbleLayer().drawn.front());
        clock.advance(std::chrono::milliseconds(qRound64(9000 * advanceOf(now, target))));
    };
    const auto laneZero = [&]() -> std::optional<ProgressBubbles::Placed> {
        for (const ProgressBubbles::Placed& bubble : bar->bubbleLayer().drawn)
            if (bubble.lane == 0)
                return bubble;
        return std::nullopt;
    };
    laneZeroAt(label->left() - 10);
    ASSERT_TRUE(laneZero());
    EXPECT_NEAR(laneZero()->opacity, 0.5, 0.01); // the clock steps in milliseconds
    laneZeroAt(label->center().x());
    EXPECT_FALSE(laneZero());
    const QImage before = bar->grab().toImage();
    clock.advance(std::chrono::milliseconds(4500));
    const QImage after = bar->grab().toImage();
    ASSERT_EQ(before.size(), after.size());
    const double scale = before.width() / double(bar->width());
    int changed = 0;
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x) {
            if (before.pixel(x, y) == after.pixel(x, y))
                continue;
            ++changed;
            const double at = (x + 0.5) / scale;
            ASSERT_LT(at, bar->width() / 2.0 + 1) << "outside the fill";
            ASSERT_FALSE(at > label->left() && at < label->right()) << "on the label";
        }
    EXPECT_GT(changed, 20);

    // A click on the bar: bubbles and band run faster for the boost's 1.65 s, then at rest again.
    const double start = clock.now().count() / 1000.0;
    const double band = bar->bandCentre();
    ASSERT_FALSE(bar->bubbleLayer().drawn.empty());
    const double phase = phaseOf(bar->bubbleLayer().drawn.front());
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() - 5, bar->height() / 2));
    ASSERT_EQ(bar->timing().boostStart, start);
    clock.advance(std::chrono::milliseconds(500));
    // A second click continues from the phase the bubbles reached.
    const std::vector<ProgressBubbles::Placed> standing = bar->bubbleLayer().drawn;
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() - 5, bar->height() / 2));
    ASSERT_EQ(bar->timing().boostStart, start + 0.5);
    const std::vector<ProgressBubbles::Placed> clicked = bar->bubbleLayer().drawn;
    ASSERT_EQ(standing.size(), clicked.size());
    for (std::size_t i = 0; i < standing.size(); ++i)
        EXPECT_EQ(standing[i].centre, clicked[i].centre);
    clock.advance(std::chrono::milliseconds(1650));
    ASSERT_FALSE(bar->bubbleLayer().drawn.empty());
    // Boost phases: 1.65 × (1 − (1 − 0.5 / 1.65)³) / 3 over the first 0.5 s, 0.55 over the second.
    const double first = 1.65 * (1 - std::pow(1 - 0.5 / 1.65, 3)) / 3, boosted = first + 0.55;
    EXPECT_NEAR(advanceOf(phase, phaseOf(bar->bubbleLayer().drawn.front())), std::fmod((2.15 * 0.5 + 4 * boosted) / 4.5, 1.0), 1e-3);
    EXPECT_NEAR(advanceOf((band + 0.45) / 1.9, (bar->bandCentre() + 0.45) / 1.9), std::fmod((2.15 + 3.5 * boosted) / 4.5, 1.0), 1e-3);
    const double resting = phaseOf(bar->bubbleLayer().drawn.front());
    clock.advance(std::chrono::milliseconds(1000));
    ASSERT_FALSE(bar->bubbleLayer().drawn.empty());
    EXPECT_NEAR(advanceOf(resting, phaseOf(bar->bubbleLayer().drawn.front())), 0.5 / 4.5, 1e-3);

    // Every answer graded: the fill is complete and the bubbles have gone.
    for (int i = 0; i < 3; ++i) {
        h.press(Qt::Key_N, QStringLiteral("n"));
        h.press(Qt::Key_Down, QString());
    }
    settle();
    ASSERT_EQ(h.controller().counts().completed, 4);
    EXPECT_EQ(bar->bubbleLayer().filled, 0);
    EXPECT_TRUE(bar->bubbleLayer().drawn.empty());

    // Reduce motion, half filled: no bubble layer, a click does nothing, nothing asks for frames
    // and the bar stands still.
    h.press(Qt::Key_Up, QString());
    h.press(Qt::Key_C, QStringLiteral("c"));
    h.press(Qt::Key_Up, QString());
    h.press(Qt::Key_C, QStringLiteral("c"));
    h.services.prefs.preferences.setVolatileValue(Motion::reduceMotionKey, true);
    settle();
    ASSERT_EQ(h.controller().counts().completed, 2);
    EXPECT_FALSE(bar->bubbleLayer().shown);
    EXPECT_TRUE(bar->bubbleLayer().drawn.empty());
    const ProgressFlowTiming timing = bar->timing();
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() - 5, bar->height() / 2));
    EXPECT_EQ(bar->timing(), timing);
    EXPECT_FALSE(bar->asksForFrames());
    EXPECT_FALSE(frames.isTicking()) << frames.animatingCount() << " effects animate";
    const QImage still = bar->grab().toImage();
    clock.advance(std::chrono::milliseconds(2300));
    EXPECT_EQ(bar->grab().toImage(), still);
}

// A cross placed outside the question's frame makes the frame on the page pulse once: the pulse
// lies over the page view and goes by itself; a cross inside the frame pulses nothing.
TEST(GradingStepScan, ACrossOutsideTheFramePulsesTheFrameOnce)
{
    Project p = framedPupil();
    GradingStepHarness h(p);
    const PageRef first = p.students[0].pages.first();
    h.select(0, QStringLiteral("1"));
    ScanPaperView* view = h.waitForPage(first);
    ASSERT_TRUE(view);
    h.clickPage(first, QPointF(0.4, 0.12));
    EXPECT_FALSE(view->showsQuestionGuidePulse()) << "inside the frame";
    const QPoint outside = h.pointOn(first, view->state().viewPoint(QPointF(0.5, 0.5)));
    QTest::mousePress(view, Qt::LeftButton, {}, outside);
    QTest::mouseRelease(view, Qt::LeftButton, {}, outside);
    ASSERT_TRUE(h.state().questionGuidePulse);
    EXPECT_TRUE(view->showsQuestionGuidePulse()) << "pulsing";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view->showsQuestionGuidePulse(); }, 3000)) << "and gone";
}

// Two scores on one page: one dragged a little beside the other's column snaps into it, with Alt
// held it stays where it was dropped; its right-click menu aligns the page's other scores on it.
TEST(GradingStepScan, AScoreDraggedBesideAnotherSnapsAndItsMenuAlignsThePage)
{
    Project p = framedPupil();
    GradingStepHarness h(p);
    const PageRef first = p.students[0].pages.first();
    const QString one = QStringLiteral("1"), two = QStringLiteral("2");
    h.select(0, one);
    ScanPaperView* view = h.waitForPage(first);
    ASSERT_TRUE(view);
    h.clickPage(first, QPointF(0.4, 0.12));
    h.select(0, two);
    h.clickPage(first, QPointF(0.4, 0.85));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->state().scores.size() == 2; }, 2000));
    const auto frameOf = [&](const QString& number) {
        for (const ScanScoreLabel& l : view->state().scores)
            if (l.questionID == number)
                return PDFSupport::scoreLayout(l.score, view->state().bounds()).frame;
        return QRectF();
    };
    const auto placement = [&](const QString& number) {
        const auto& placements = h.document.project().students[0].scorePlacements;
        return placements && placements->contains(number) ? std::optional(placements->value(number)) : std::nullopt;
    };
    const qreal column = frameOf(one).center().x();
    ASSERT_NEAR(frameOf(two).center().x(), column, 0.5) << "both in the margin's column";
    const qreal onePoint = view->toWidget(QPointF(1, 0)).x() - view->toWidget(QPointF(0, 0)).x();

    // Four points to the right and down: back into the column.
    const auto dragTwo = [&](Qt::KeyboardModifiers modifiers) {
        const QPoint grip = h.pointOn(first, frameOf(two).center());
        const int undo = h.document.undoStack().count();
        GradingStepHarness::drag(view, grip, grip + QPoint(qRound(4 * onePoint), qRound(30 * onePoint)), modifiers);
        EXPECT_EQ(h.document.undoStack().count(), undo + 1);
        QTest::qWait(20);
    };
    const qreal top = frameOf(two).top();
    dragTwo({});
    ASSERT_TRUE(placement(two));
    EXPECT_TRUE(placement(two)->snappedCenterX) << "snapped";
    EXPECT_NEAR(frameOf(two).center().x(), column, 0.5);
    EXPECT_GT(frameOf(two).top(), top + 20) << "moved down";
    // With Alt held the score stays beside the column.
    dragTwo(Qt::AltModifier);
    EXPECT_FALSE(placement(two)->snappedCenterX);
    EXPECT_GT(frameOf(two).center().x(), column + 2);

    // The menu of score 2 aligns score 1 on it, one undo step.
    const qreal aligned = frameOf(two).center().x();
    const QPoint onTwo = h.pointOn(first, frameOf(two).center());
    QTest::mouseClick(view, Qt::RightButton, {}, onTwo);
    QMenu* menu = view->scoreMenu();
    ASSERT_TRUE(menu);
    ASSERT_FALSE(menu->actions().isEmpty());
    QAction* align = menu->actions().first();
    EXPECT_EQ(align->text(), QStringLiteral("Alle scores op deze pagina hierop uitlijnen"));
    ASSERT_TRUE(align->isEnabled());
    const int undo = h.document.undoStack().count();
    align->trigger();
    menu->close();
    EXPECT_EQ(h.document.undoStack().count(), undo + 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(frameOf(one).center().x() - aligned) < 0.5; }, 2000))
        << frameOf(one).center().x() << " " << aligned;
    EXPECT_EQ(h.document.project().students[0].marks.size(), 2u) << "no mark placed or removed";
}

// The header's "Zervikmethode" picker, clicked: the selected answer's method changes in one undo
// step and the picker shows it; clicking the shown method again writes nothing.
TEST(GradingStepPane, TheHeadersMethodPickerSwitchesTheAnswersMethodWhenClicked)
{
    GradingStepHarness h(framedPupil());
    h.select(0, QStringLiteral("1"));
    ToolbarModePicker* picker = h.pane->header()->methodPicker();
    ASSERT_TRUE(picker && picker->isVisible());
    const auto method = [&] {
        return h.document.project().gradingMethodFor(h.document.project().students[0], QStringLiteral("1"),
                                                     GradingMethod::deductive);
    };
    ASSERT_EQ(method(), GradingMethod::deductive);
    EXPECT_EQ(picker->selectedIndex(), 0);
    const auto click = [&](int index) {
        QTest::mouseClick(picker, Qt::LeftButton, {}, picker->buttonRect(index).center().toPoint());
    };
    const int steps = h.document.undoStack().count();
    click(1);
    EXPECT_EQ(method(), GradingMethod::additive);
    EXPECT_EQ(h.document.undoStack().count(), steps + 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return picker->selectedIndex() == 1; }, 2000));
    click(1);
    EXPECT_EQ(h.document.undoStack().count(), steps + 1) << "the shown method again";
    click(0);
    EXPECT_EQ(method(), GradingMethod::deductive);
    EXPECT_EQ(h.document.undoStack().count(), steps + 2);
}

// The score column of a page is the middle between its left edge and the margin line its
// recognition stored: a graded answer's score is placed there, and a score dropped a little beside
// it snaps back onto it. A stored line outside 0.1 to 0.26 of the width, or none, gives 0.085.
TEST(GradingStepScan, TheScoreColumnFollowsThePagesStoredMarginLine)
{
    const struct {
        std::optional<double> line;
        double column;
    } cases[] = {{0.24, 0.12}, {0.1, 0.05}, {0.3, 0.085}, {std::nullopt, 0.085}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line ? c.line.value() : -1.0);
        Project p = framedPupil();
        const PageRef first = p.students[0].pages.first();
        if (c.line) {
            PageAnalysis analysis;
            analysis.scoreMarginLineX = c.line;
            p.ocr.insert(first, analysis);
        }
        GradingStepHarness h(p);
        h.select(0, QStringLiteral("1"));
        ScanPaperView* view = h.waitForPage(first);
        ASSERT_TRUE(view);
        h.clickPage(first, QPointF(0.4, 0.12));
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->state().scores.size() == 1; }, 2000));
        const auto frame = [&] { return PDFSupport::scoreLayout(view->state().scores.first().score, view->state().bounds()).frame; };
        const QRectF page = view->state().bounds();
        const qreal column = page.left() + c.column * page.width();
        EXPECT_NEAR(frame().center().x(), column, 0.5);

        // Dropped three points to the right (and lower): back in the column.
        const qreal onePoint = view->toWidget(QPointF(1, 0)).x() - view->toWidget(QPointF(0, 0)).x();
        const QPoint grip = h.pointOn(first, frame().center());
        GradingStepHarness::drag(view, grip, grip + QPoint(qRound(3 * onePoint), qRound(40 * onePoint)));
        QTest::qWait(20);
        const auto& placements = h.document.project().students[0].scorePlacements;
        ASSERT_TRUE(placements && placements->contains(QStringLiteral("1")));
        ASSERT_TRUE(placements->value(QStringLiteral("1")).snappedCenterX);
        EXPECT_NEAR(*placements->value(QStringLiteral("1")).snappedCenterX, c.column, 0.002);
        EXPECT_NEAR(frame().center().x(), column, 0.5);
    }
}

// A page's footer dragged on the grading scan: once at the release; dropped a few points beside
// the page's centre it lands exactly centred (x 0.5, snapped), elsewhere where it was dropped; a
// double click puts it back in its own place.
TEST(GradingStepScan, AFooterDraggedNearThePageCentreLandsCentredAndADoubleClickPutsItBack)
{
    Project p = framedPupil();
    GradingStepHarness h(p);
    const PageRef first = p.students[0].pages.first();
    h.select(0, QStringLiteral("1"));
    ScanPaperView* view = h.waitForPage(first);
    ASSERT_TRUE(view);
    const auto footer = [&]() -> std::optional<QRectF> {
        for (const ExamPaperAnnotation& a : view->state().paperAnnotations)
            if (a.kind == ExamPaperAnnotationKind::footer)
                return PDFSupport::paperAnnotationLayout(PaperView::positionedPaperAnnotation(view->state(), a),
                                                         view->state().bounds(), view->state().guideInk)
                    .frame;
        return std::nullopt;
    };
    const auto stored = [&]() -> std::optional<QPointF> {
        const auto& centers = h.document.project().students[0].examPaperAnnotationCenters;
        if (!centers || !centers->contains(first) || !centers->value(first).contains(ExamPaperAnnotationKind::footer))
            return std::nullopt;
        return centers->value(first).value(ExamPaperAnnotationKind::footer);
    };
    ASSERT_TRUE(footer()) << "the page shows its footer";
    ASSERT_FALSE(stored());
    const qreal centre = view->state().bounds().center().x();
    const qreal onePoint = view->toWidget(QPointF(1, 0)).x() - view->toWidget(QPointF(0, 0)).x();
    const auto dragBy = [&](qreal dx, qreal dy) {
        const QPoint grip = h.pointOn(first, footer()->center());
        const int undo = h.document.undoStack().count();
        bool untouched = true;
        GradingStepHarness::drag(view, grip, grip + QPoint(qRound(dx * onePoint), qRound(dy * onePoint)), {},
                                 [&] { untouched = untouched && h.document.undoStack().count() == undo; });
        EXPECT_TRUE(untouched) << "nothing written before the release";
        EXPECT_EQ(h.document.undoStack().count(), undo + 1);
        QTest::qWait(20);
    };

    // Up and 40 points to the right: it stays there.
    const QRectF before = *footer();
    dragBy(40, -30);
    ASSERT_TRUE(stored());
    EXPECT_GT(stored()->x(), 0.5 + 0.02);
    EXPECT_LT(footer()->top(), before.top() - 20);
    // Back to 5 points beside the centre: exactly centred.
    dragBy(centre + 5 - footer()->center().x(), 0);
    ASSERT_TRUE(stored());
    EXPECT_DOUBLE_EQ(stored()->x(), 0.5);
    EXPECT_NEAR(footer()->center().x(), centre, 0.5);
    EXPECT_LT(footer()->top(), before.top() - 20) << "its height kept";

    // A double click on it: back in its own place, one step.
    const int undo = h.document.undoStack().count();
    const QPointF at(h.pointOn(first, footer()->center()));
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                              QEvent::MouseButtonRelease}) {
        const bool down = type != QEvent::MouseButtonRelease;
        QMouseEvent event(type, at, view->mapToGlobal(at), Qt::LeftButton, down ? Qt::LeftButton : Qt::NoButton, {});
        QApplication::sendEvent(view, &event);
    }
    EXPECT_FALSE(stored());
    EXPECT_EQ(h.document.undoStack().count(), undo + 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return footer() && qAbs(footer()->top() - before.top()) < 1; }, 2000));
    EXPECT_TRUE(h.document.project().students[0].marks.isEmpty()) << "no mark placed by these clicks";
}

// The open info panel follows the window: a grade placed by a click on the scan and another
// answer chosen in the sidebar each show a new snapshot; a change the panel does not show draws
// nothing.
TEST(GradingStepPane, TheOpenInfoPanelFollowsTheGradeAndTheSelection)
{
    GradingStepHarness h(framedPupil());
    const PageRef first = h.document.project().students[0].pages.first();
    h.select(0, QStringLiteral("1"));
    ASSERT_TRUE(h.waitForPage(first));
    QAbstractButton* info = nullptr;
    for (QAbstractButton* b : h.window->findChildren<QAbstractButton*>(QStringLiteral("info")))
        if (b->isVisible())
            info = b;
    ASSERT_TRUE(info);
    QTest::mouseClick(info, Qt::LeftButton);
    ProjectInfoPanel& panel = h.window->content()->infoPanel();
    ASSERT_TRUE(panel.isOpen());
    ASSERT_TRUE(panel.snapshot());
    const InfoPanelSnapshot ungraded = *panel.snapshot();
    const int drawn = panel.redrawCount();

    h.clickPage(first, QPointF(0.4, 0.12));
    ASSERT_TRUE(h.document.project().students[0].scoreText(QStringLiteral("1")));
    ASSERT_TRUE(panel.snapshot());
    EXPECT_NE(*panel.snapshot(), ungraded) << "the grade shows";
    EXPECT_EQ(*panel.snapshot(), h.controller().infoPanelSnapshot());
    const int graded = panel.redrawCount();
    EXPECT_GT(graded, drawn);

    h.select(0, QStringLiteral("3"));
    EXPECT_EQ(*panel.snapshot(), h.controller().infoPanelSnapshot());
    EXPECT_GT(panel.redrawCount(), graded);
    const int selected = panel.redrawCount();
    h.update([](WindowState& s) { s.gradingOnlyUngraded = !s.gradingOnlyUngraded; });
    h.update([](WindowState& s) { s.gradingOnlyUngraded = !s.gradingOnlyUngraded; });
    EXPECT_EQ(panel.redrawCount(), selected) << "nothing the panel shows changed";
    QTest::mouseClick(info, Qt::LeftButton);
    EXPECT_FALSE(panel.isOpen());
}
