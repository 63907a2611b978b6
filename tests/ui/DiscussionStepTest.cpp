// The project window over the 4B class: switching through the five steps with the delayed apply,
// the carried scan page, one mounted pane per switch; the discussion step's sidebar and panes;
// the empty panes until the stored workspace is back; the assign step's recognition row; a question
// renumbered in the link sidebar's entry sheet.
#include "Zervikon/MainWindow/ProjectMainWindow.h"
#include "Zervikon/Chrome/SidebarSelectionReveal.h"
#include "Zervikon/Chrome/ToolbarControls.h"
#include "Zervikon/Chrome/WorkspaceBlockedView.h"
#include "Zervikon/Chrome/WorkspaceSelection.h"
#include "Zervikon/Chrome/WorkspaceSidebarSplit.h"
#include "Zervikon/Chrome/WorkspaceToolbarView.h"
#include "Zervikon/Chrome/WorkspaceToolbarRows.h"
#include "Zervikon/DiscussionStep/DiscussionSidebar.h"
#include "Zervikon/DiscussionStep/DiscussionWorkspace.h"
#include "Zervikon/LinkStep/LinkStepListRows.h"
#include "Zervikon/LinkStep/LinkStepListView.h"
#include "Zervikon/LinkStep/LinkStepPane.h"
#include "Zervikon/Lists/ManualAssessmentEntrySheet.h"
#include "Zervikon/Lists/ManualEntryRowList.h"
#include "Zervikon/MainWindow/ContentView.h"
#include "Zervikon/MainWindow/WindowKeys.h"
#include "Zervikon/ProjectWindow/WindowLookups.h"
#include "Zervikon/ReferenceView/ReferencePDFView.h"
#include "Zervikon/ResultsView/ResultsView.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "tests/support/ClassProject.h"
#include "tests/support/ProjectBuilder.h"
#include "tests/support/WindowPresenterFakes.h"
#include "tests/support/WindowServices.h"
#include "tests/support/ThemedMenus.h"

#include <QPushButton>
#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QToolButton>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QThreadPool>
#include <QUndoStack>
#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;
using namespace std::chrono_literals;

namespace DiscussionStepTest {

// Reads the shared class data again on each call, so edits made in one test do not reach the next.
MarkingDocument classDocument()
{
    MarkingDocument d;
    d.project = classProjectFromData(QStringLiteral(ZERVIKON_SHARED_DATA) + "/klas-4b");
    return d;
}

// Shows a project window over the class data, driven by the clock of its services instead of real
// time. Delayed work runs when a test advances that clock or calls settle(), so a test can stop
// just before a deadline and look. The services are a base class: they exist before the document
// and the window are built, and are still there when both are destroyed.
class ClassWindow : public ::testing::Test, protected WindowServices {
protected:
    ClassWindow() : document(classDocument())
    {
        document.setFilePath(QString("/tmp/klas-4b.zervik"));
        window = std::make_unique<ProjectMainWindow>(contextFor(document));
        window->resize(1280, 800);
        window->show();
        settle();
    }
    // Runs while the window, the document and the services are all still alive, since members are
    // destroyed only after this body ends.
    ~ClassWindow() override { window->prepareToClose(); }
    ContentView& content() const { return *window->content(); }
    ProjectWindowController& controller() const { return content().controller(); }
    const WindowState& state() const { return controller().state(); }
    // Repeats, because one kind of work can cause another: a due callback may post events, and
    // handling those may schedule a callback or a deletion. Deferred deletes are sent explicitly,
    // since processEvents() called from a test does not carry them out by itself. Without that,
    // replaced panes would still be found in the window.
    void settle()
    {
        for (int i = 0; i < 5; ++i) {
            clock.runDue();
            QApplication::processEvents();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    // The step panes that exist once deleted ones are gone.
    int mountedPanes() const
    {
        int n = 0;
        // The search covers the whole widget tree, so a replaced pane is counted until its
        // deferred delete has run. Call settle() before relying on the number.
        for (QWidget* w : window->findChildren<QWidget*>())
            if (w->objectName().startsWith("step-pane-") || w->objectName() == "discussion-workspace")
                ++n;
        return n;
    }

    ProjectDocument document;
    // Declared after the document, and so destroyed before it, because the window is built on a
    // context made from that document.
    std::unique_ptr<ProjectMainWindow> window;
};

} // namespace DiscussionStepTest

using DiscussionStepTest::ClassWindow;

// Each pass must choose a step other than the current one, since it compares the state and the
// workspace widget before and after. Assignment comes last, so the discussion step is also left
// again and the final check can find its sidebar gone.
TEST_F(ClassWindow, SwitchingThroughTheFiveStepsCarriesThePageAndMountsEachPaneOnce)
{
    const Project& p = document.project();
    ASSERT_EQ(p.students.size(), 24);
    ASSERT_EQ(p.questions.size(), 8);
    controller().update([](WindowState& s) { s.linkingPDFSplit = true; });

    // A page of the third pupil in view in the link step.
    const Student& pupil = p.students[2];
    ASSERT_GE(pupil.pages.size(), 2);
    // The second page rather than the first, so a step that merely fell back to the pupil's first
    // page would not pass for one that carried the page along.
    const PageRef second = pupil.pages[1];

    for (const WorkStep step : {WorkStep::linking, WorkStep::marking, WorkStep::analysis, WorkStep::discussion,
                                WorkStep::assignment}) {
        SCOPED_TRACE(rawValueString(step).toStdString());
        const WorkStep from = state().workStep;
        QWidget* before = content().workspace();
        controller().selectWorkStep(step);
        // The toolbar shows the step at once; the panes follow after 0.25 s.
        EXPECT_EQ(state().toolbarStep, step);
        EXPECT_EQ(state().workStep, from);
        EXPECT_EQ(content().workspace(), before);
        // Pins the delay from both sides: at 249 ms the old step still stands, and 1 ms later, at
        // 250, the new one is applied. The settle() that follows also removes the old pane,
        // without which the count of one below would fail.
        clock.advance(249ms);
        EXPECT_EQ(state().workStep, from);
        clock.advance(1ms);
        settle();
        EXPECT_EQ(state().workStep, step);
        EXPECT_FALSE(controller().isBlocked());
        EXPECT_NE(content().workspace(), before);
        EXPECT_EQ(mountedPanes(), 1);

        // Set during the linking pass, for the marking pass that comes next to read back.
        if (step == WorkStep::linking) {
            controller().update([&](WindowState& s) {
                s.studentID = pupil.id;
                s.scanPage = second;
                s.visibleScanPage = second;
                s.selectedScanPages = {second};
            });
        }
        if (step == WorkStep::marking) {
            // Same split layout: the page in view came along.
            EXPECT_EQ(state().studentID, pupil.id);
            EXPECT_EQ(state().gradingScanPage, second);
            EXPECT_EQ(state().scanPage, second);
        }
        if (step == WorkStep::analysis) {
            // The class results, derived once for the switch.
            auto* results = dynamic_cast<ResultsView*>(window->findChild<QWidget*>("analysis-statistics"));
            ASSERT_TRUE(results);
            EXPECT_EQ(results->derivationCount(), 1u);
        }
        if (step == WorkStep::discussion) {
            DiscussionWorkspace* workspace = content().discussionWorkspace();
            DiscussionSidebar* sidebar = content().discussionSidebar();
            ASSERT_TRUE(workspace && sidebar);
            EXPECT_EQ(workspace->derivations(), 1);
            EXPECT_EQ(sidebar->derivations(), 1);
            // A change the panes do not show derives nothing; a change they show derives once.
            controller().update([](WindowState& s) { s.sidebarWidth = 300.0; });
            settle();
            EXPECT_EQ(workspace->derivations(), 1);
            EXPECT_EQ(sidebar->derivations(), 1);
            controller().update([](WindowState& s) { s.discussionSort = DiscussionSort::mostPoints; });
            settle();
            EXPECT_EQ(workspace->derivations(), 2);
            EXPECT_EQ(sidebar->derivations(), 2);
        }
    }
    // Leaving the discussion step takes its sidebar away.
    EXPECT_EQ(content().discussionSidebar(), nullptr);
}

// Marking is chosen at 0 ms and linking again at 100 ms, before the 250 ms are over. The clock
// then runs on to 1100 ms, so a marking step still waiting would have been applied by the time of
// the checks.
TEST_F(ClassWindow, ReturningWithinTheDelayKeepsTheMountedStep)
{
    controller().selectWorkStepNow(WorkStep::linking);
    settle();
    QWidget* mounted = content().workspace();
    const auto positions = state().workspaceResume.positions;
    controller().selectWorkStep(WorkStep::marking);
    clock.advance(100ms);
    controller().selectWorkStep(WorkStep::linking);
    clock.advance(1s);
    settle();
    EXPECT_EQ(state().workStep, WorkStep::linking);
    EXPECT_EQ(state().toolbarStep, WorkStep::linking);
    // The same pointer as before shows that the pane was kept, not taken down and built again.
    EXPECT_EQ(content().workspace(), mounted);
    EXPECT_FALSE(controller().transition().request().has_value());
    // Choosing the step the toolbar shows does nothing.
    const auto reactions = controller().lastReactions();
    controller().selectWorkStep(WorkStep::linking);
    EXPECT_EQ(controller().lastReactions(), reactions);
}

TEST_F(ClassWindow, TheDiscussionStepShowsTheClassAndMarksItDiscussed)
{
    controller().update([](WindowState& s) { s.questionNumber = QString("3"); });
    controller().selectWorkStepNow(WorkStep::discussion);
    settle();
    DiscussionWorkspace* workspace = content().discussionWorkspace();
    DiscussionSidebar* sidebar = content().discussionSidebar();
    ASSERT_TRUE(workspace && sidebar);

    // Split: exercise left, solution right, both under the same heading, no picker.
    EXPECT_TRUE(workspace->pane(InputKind::exercise)->isVisible());
    EXPECT_TRUE(workspace->pane(InputKind::solution)->isVisible());
    EXPECT_LT(workspace->pane(InputKind::exercise)->x(), workspace->pane(InputKind::solution)->x());
    EXPECT_EQ(workspace->headingText(InputKind::exercise), "Opgave 3");
    EXPECT_EQ(workspace->headingText(InputKind::solution), "Opgave 3");
    EXPECT_FALSE(workspace->picker(InputKind::solution)->isVisible());
    EXPECT_GT(workspace->view(InputKind::exercise)->pageCount(), 0);
    for (const ActionMenuItem& item : workspace->fitMenuItems(InputKind::solution))
        EXPECT_TRUE(item.enabled);
    // One document: the solution, with the picker listing it first.
    controller().update([](WindowState& s) { s.discussionPDFSplit = false; });
    settle();
    EXPECT_FALSE(workspace->pane(InputKind::exercise)->isVisible());
    EXPECT_TRUE(workspace->picker(InputKind::solution)->isVisible());
    EXPECT_EQ(workspace->picker(InputKind::solution)->selectedIndex(), 0);
    RoundedModePicker* picker = workspace->picker(InputKind::solution);
    // The picker lists the solution at index 0, so segment 1 is the exercise. The click must both
    // change the stored choice and bring the exercise pane back.
    QTest::mouseClick(picker, Qt::LeftButton, {}, picker->segmentRect(1).center().toPoint());
    settle();
    EXPECT_EQ(state().discussionDocument, DiscussionDocument::exercise);
    EXPECT_TRUE(workspace->pane(InputKind::exercise)->isVisible());

    // The rows: the class's eight questions, the selected one highlighted, its spoken label.
    QWidget* row = sidebar->row("3");
    ASSERT_TRUE(row);
    // Question 3 is at index 3, because 1, 2a and 2b take the places before it. The maximum is
    // read from the project, so the label is checked against the data.
    EXPECT_EQ(row->accessibleName(), QString("Opgave 3, maximaal %1 punten").arg(document.project().questions[3].maxPoints));
    controller().update([](WindowState& s) { s.discussionSearch = "breuk"; });
    settle();
    const QLabel* empty = sidebar->findChild<QLabel*>("discussion-empty");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->text(), "Geen opgaven gevonden");
    // The search matched nothing, so it has to be emptied before row 2a can be looked up and
    // clicked.
    controller().update([](WindowState& s) { s.discussionSearch.clear(); });
    settle();
    static_cast<QAbstractButton*>(sidebar->row("2a"))->click();
    EXPECT_EQ(state().questionNumber, QString("2a"));
    // From 2a the left key goes back to 1. There the up key has no earlier question to go to: the
    // selection stays on 1, yet the key still counts as handled.
    EXPECT_TRUE(controller().keys().handleMarkingKey(MarkingKey::left));
    EXPECT_EQ(state().questionNumber, QString("1"));
    EXPECT_TRUE(controller().keys().handleMarkingKey(MarkingKey::up));
    EXPECT_EQ(state().questionNumber, QString("1"));

    // "Besproken" is one undoable edit; unlocking removes the mark entirely.
    auto* complete = static_cast<QAbstractButton*>(sidebar->completeButton());
    // The starting point for two counts: completing makes it one higher and unlocking two higher.
    // Unlocking is thus an edit of its own and does not take the first one back off the stack.
    const int undo = document.undoStack().count();
    EXPECT_TRUE(complete->isEnabled());
    complete->click();
    settle();
    EXPECT_EQ(document.project().discussionCompleted, true);
    EXPECT_EQ(document.undoStack().count(), undo + 1);
    EXPECT_FALSE(complete->isEnabled());
    EXPECT_EQ(complete->toolTip(), "De toets is besproken. Klik rechts om de bespreking te ontgrendelen.");
    EXPECT_EQ(controller().counts(), (ProgressCounts{100, 100}));
    sidebar->unlock();
    settle();
    EXPECT_EQ(document.undoStack().count(), undo + 2);
    EXPECT_TRUE(complete->isEnabled());
    // Looks at the encoded project, because a stored false would still leave the key in it.
    EXPECT_FALSE(encoded(document.project()).contains("discussionCompleted"));
}

// The discussion step's menus draw themed rows in its tint: a pane's "Referentieacties" chooses a
// clicked row itself; the lock menu of the discussed class, opened by a right click on the
// completion button, leaves clicks to the menu and unlocks.
TEST_F(ClassWindow, TheDiscussionStepsMenusHaveThemedRows)
{
    controller().selectWorkStepNow(WorkStep::discussion);
    settle();
    DiscussionWorkspace* workspace = content().discussionWorkspace();
    DiscussionSidebar* sidebar = content().discussionSidebar();
    ASSERT_TRUE(workspace && sidebar);
    auto* references = workspace->findChild<QToolButton*>(QStringLiteral("discussion-menu-solution"));
    ASSERT_TRUE(references && references->isVisible());
    auto* complete = static_cast<QAbstractButton*>(sidebar->completeButton());
    // The lock menu belongs to a discussed class, so the class is completed before the cases run.
    complete->click();
    settle();
    ASSERT_EQ(document.project().discussionCompleted, true);
    const QColor tint = accent(WorkStep::discussion);
    // One menu to check: its name for the failure trace, the action that opens it, the look its
    // rows must have, and the text of the item to click. With an empty text the rows are only
    // looked at.
    struct Case {
        const char* menu;
        std::function<void()> open;
        MenuRowsLook look;
        QString click;
    };
    const QList<Case> cases{
        {"Referentieacties", [&] { QTest::mouseClick(references, Qt::LeftButton); }, {tint, false, true}, {}},
        {"the lock menu",
         [&] {
             // The context menu event is built by hand, with the same point in the button's and in
             // screen coordinates, and sent straight to the button; a simulated right click on a
             // widget sends only mouse events.
             const QPoint at = complete->rect().center();
             QContextMenuEvent click(QContextMenuEvent::Mouse, at, complete->mapToGlobal(at));
             QApplication::sendEvent(complete, &click);
         },
         {tint, false, false}, QStringLiteral("Ontgrendel bespreking")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.menu);
        // Starts with a text, so if the callback never runs the comparison with the empty string
        // fails, instead of passing for a menu nobody looked at.
        QString fault = QStringLiteral("not looked at");
        EXPECT_TRUE(withOpenMenu(c.open, [&](QMenu& menu) {
            fault = themedRowsFault(menu, c.look);
            if (!c.click.isEmpty())
                clickMenuItem(menu, c.click);
        }));
        EXPECT_EQ(fault.toStdString(), "");
    }
    settle();
    EXPECT_FALSE(document.project().discussionCompleted.value_or(false)) << "unlocked from its menu";
}

TEST_F(ClassWindow, TheListEditorOpensOnceAndWaitsForImports)
{
    // The flag alone makes the editor refuse to open. Nothing is queued for later: after the flag
    // is cleared the test has to ask again.
    controller().update([](WindowState& s) { s.inspectingSpreadsheet = true; });
    EXPECT_FALSE(content().openAssessmentEditor(ManualAssessmentEntryKind::questions));
    controller().update([](WindowState& s) { s.inspectingSpreadsheet = false; });
    ASSERT_TRUE(content().openAssessmentEditor(ManualAssessmentEntryKind::questions));
    settle();
    auto* sheet = qobject_cast<ManualAssessmentEntrySheet*>(content().presenter().shownSheet());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(state().manualAssessmentEntry, ManualAssessmentEntryKind::questions);
    // One sheet at a time.
    EXPECT_FALSE(content().openAssessmentEditor(ManualAssessmentEntryKind::students));
    sheet->dismiss();
    settle();
    EXPECT_FALSE(state().manualAssessmentEntry);
    // Opening the other kind now succeeds, which shows that dismissing the first sheet freed the
    // window for a new one.
    EXPECT_TRUE(content().openAssessmentEditor(ManualAssessmentEntryKind::students));
    settle();
    if (auto* again = qobject_cast<ManualAssessmentEntrySheet*>(content().presenter().shownSheet()))
        again->dismiss();
    settle();
}

TEST_F(ClassWindow, TheBlockedAnalysisScreenContinuesToGradingThroughTheStepChange)
{
    // Works on a copy and writes it back whole. Scores and not-attempted entries are both cleared
    // for every pupil, and this happens before the step is chosen, so the analysis step finds
    // nothing graded when it mounts.
    MarkingDocument ungraded = document.value();
    for (Student& s : ungraded.project.students) {
        s.scores.clear();
        s.notAttempted.reset();
    }
    document.write(ungraded);
    controller().selectWorkStepNow(WorkStep::analysis);
    settle();
    ASSERT_TRUE(controller().isBlocked());
    auto* blocked = qobject_cast<WorkspaceBlockedView*>(content().workspace());
    // The button is checked along with the view, since it is used through a pointer that may be
    // null.
    ASSERT_TRUE(blocked && blocked->continueButton());
    blocked->continueButton()->click();
    // The toolbar moves at once; the grading step mounts after the delay.
    EXPECT_EQ(state().toolbarStep, WorkStep::marking);
    EXPECT_EQ(state().workStep, WorkStep::analysis);
    // The button takes the ordinary delayed step change, so the same 250 ms have to pass before
    // the grading step is there. That step is not blocked, even though no pupil has a score yet.
    clock.advance(250ms);
    settle();
    EXPECT_EQ(state().workStep, WorkStep::marking);
    EXPECT_FALSE(controller().isBlocked());
}

TEST_F(ClassWindow, BothPanesStayEmptyUntilTheStoredWorkspaceIsBack)
{
    // This window gets services and a clock of its own, beside those of the fixture. They are
    // declared first, so they outlive the document and the window that use them.
    WindowServices services;
    ProjectDocument other(DiscussionStepTest::classDocument());
    other.setFilePath(QString("/tmp/klas-4b-tweede.zervik"));
    ProjectMainWindow unshown(services.contextFor(other));
    ContentView& view = *unshown.content();
    ASSERT_FALSE(view.controller().state().didRestoreWorkspace);
    ASSERT_TRUE(view.workspace());
    EXPECT_EQ(view.workspace()->objectName(), "workspace-unrestored");
    // The placeholder must have no child widgets at all, so a pane built too early is caught even
    // under a name the loop below does not look for.
    EXPECT_TRUE(view.workspace()->findChildren<QWidget*>().isEmpty());
    EXPECT_EQ(view.discussionSidebar(), nullptr);
    for (QWidget* w : unshown.findChildren<QWidget*>())
        EXPECT_FALSE(w->objectName().startsWith("step-pane-")) << w->objectName().toStdString();
    // Shown: the stored step's pane, once.
    unshown.resize(1280, 800);
    unshown.show();
    // The same rounds as settle(), written out because settle() drives the fixture's clock and
    // this window runs on another.
    for (int i = 0; i < 5; ++i) {
        services.clock.runDue();
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_TRUE(view.controller().state().didRestoreWorkspace);
    EXPECT_NE(view.workspace()->objectName(), "workspace-unrestored");
    // Called by hand, since the fixture's destructor does this only for its own window.
    unshown.prepareToClose();
}

// The question list reveals a new selection out of view, and leaves the teacher's scrolling alone
// when the list is built again with the same selection.
TEST(DiscussionSidebarReveal, ANewSelectionIsRevealedAndTheSameOneLeavesTheList)
{
    ScopedPreferences prefs;
    DiscussionSidebar sidebar({});
    DiscussionSidebar::Input in;
    // Forty rows in a list 360 high leave question 35 well below the visible part, so it cannot be
    // shown without scrolling.
    for (int i = 1; i <= 40; ++i)
        in.questions.append(test::question(QString::number(i), 2));
    in.selection = QStringLiteral("1");
    sidebar.show(in);
    sidebar.resize(260, 360);
    // Qualified, because the sidebar's own show(), which takes the input, hides the one of
    // QWidget.
    sidebar.QWidget::show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sidebar));
    auto* scroll = sidebar.findChild<QScrollArea*>();
    auto* reveal = sidebar.findChild<SidebarSelectionReveal*>();
    ASSERT_TRUE(scroll && reveal);
    // Waits until the reveal has stopped, for at most 2 seconds, and tells whether it did. Reading
    // the scroll bar earlier could catch a position halfway.
    const auto settled = [&] { return QTest::qWaitFor([&] { return !reveal->isRunning(); }, 2000); };
    // Maps the row into the viewport and tests its centre, so a row cut off slightly at the edge
    // still counts as shown.
    const auto shown = [&](const QString& number) {
        const QWidget* row = sidebar.row(number);
        const QRect r(row->mapTo(scroll->viewport(), QPoint(0, 0)), row->size());
        return scroll->viewport()->rect().contains(r.center());
    };
    ASSERT_TRUE(settled());
    EXPECT_EQ(scroll->verticalScrollBar()->value(), 0);

    in.selection = QStringLiteral("35");
    sidebar.show(in);
    ASSERT_TRUE(settled());
    EXPECT_TRUE(shown(QStringLiteral("35")));

    // Plays the teacher scrolling back to the top, with 35 still selected but out of view. The
    // completed flag then changes, so the sidebar is given different input with the same
    // selection, and the list must stay at 0.
    scroll->verticalScrollBar()->setValue(0);
    in.completed = true;
    sidebar.show(in);
    ASSERT_TRUE(settled());
    EXPECT_EQ(scroll->verticalScrollBar()->value(), 0) << "the same selection does not scroll again";
}

// Follows one rename from the link sidebar to the project and the window state, then removes a
// question through the same sheet. The recorded page, the recognised frame and the pupils' scores
// and marks are arranged or counted beforehand, so the checks after saving have something to
// compare with.
TEST_F(ClassWindow, AQuestionRenumberedInTheLinkSidebarsEditorTakesItsRecordsAlong)
{
    // 2a records the solution's second page, where a question run of this window found its
    // heading; the run's frame is the window's only, the question stores none. A question 9
    // that nothing uses yet.
    {
        Project p = document.project();
        for (Question& q : p.questions)
            if (q.number == "2a") {
                // Clears the stored parts first and then records only a page. Page numbers count
                // from 0 here, so 1 is the second page.
                q.setReferenceParts(std::nullopt, InputKind::solution, Question::ReferenceFrameOrigin::manual);
                q.setReferencePage(1, InputKind::solution);
            }
        Question nine;
        // The id matters: the sheet's draft rows refer to their question by id, and that is how
        // this one is found again at the end.
        nine.id = QUuid::createUuid();
        nine.number = QStringLiteral("9");
        nine.maxPoints = 2;
        p.questions.append(nine);
        controller().write(p, QStringLiteral("Opgave toevoegen"));
    }
    const QRectF heading(0.08, 0.42, 0.84, 0.05);
    // Comes after the write above, because the request is worked out from the document's project
    // and has to describe it with the changed 2a and the added question 9.
    controller().update([&](WindowState& s) {
        s.completedReferenceRequests.insert(InputKind::solution,
                                            WindowLookups::referenceRequest(document.project(), InputKind::solution));
        s.solutionSections.insert("2a", {ReferenceLocation{1, heading}});
        s.analysisQuestionNumber = QStringLiteral("2a");
    });
    controller().selectWorkStepNow(WorkStep::linking);
    settle();
    // The pane may be the workspace itself or lie inside it, so both are tried.
    LinkStepPane* link = dynamic_cast<LinkStepPane*>(content().workspace());
    if (!link)
        link = content().workspace()->findChild<LinkStepPane*>();
    ASSERT_TRUE(link);
    // A copy, not a reference: the rename changes the document's own project, and the checks
    // afterwards still need the old values.
    const Project before = document.project();
    // If no question is called 2a, the difference equals the size of the list, which the next
    // assertion catches before the index is used.
    const qsizetype index = std::find_if(before.questions.cbegin(), before.questions.cend(),
                                         [](const Question& q) { return q.number == "2a"; }) -
                            before.questions.cbegin();
    ASSERT_LT(index, before.questions.size());
    // Fixes where the frame lives before the rename: the window finds one part, while the question
    // itself has none saved. After the rename this same part has to be stored with the question.
    const QList<ReferenceFragment> recognised =
        WindowLookups::referencePlacement(before, state(), before.questions[index], InputKind::solution, 2)->parts;
    ASSERT_EQ(recognised.size(), 1);
    EXPECT_TRUE(before.questions[index].savedReferenceParts(InputKind::solution, 2).isEmpty());
    // The teacher is on a pupil's 2a in the link list.
    const QUuid pupil = before.students[3].id;
    const QRect selected = link->questionList()->revealedRect(LinkStepListRows::key(StudentQuestionRow{pupil, "2a"}));
    ASSERT_FALSE(selected.isEmpty());
    QTest::mouseClick(link->questionList()->viewport(), Qt::LeftButton, {}, selected.center());
    settle();
    ASSERT_EQ(state().questionNumber, QString("2a"));
    const qint64 maximum = before.questions[index].maxPoints;
    // Counts over the whole class, as contains() adds 0 or 1 per pupil. At least one score is
    // required, or carrying them along would prove nothing; the marks may be zero in number.
    int scored = 0, marked = 0;
    for (const Student& s : before.students) {
        scored += s.scores.contains("2a");
        marked += int(std::count_if(s.marks.cbegin(), s.marks.cend(), [](const ErrorMark& m) { return m.questionID == "2a"; }));
    }
    ASSERT_GT(scored, 0);
    // Read only now, so the edit that added question 9 is not counted among the steps of the
    // rename.
    const int steps = document.undoStack().count();

    // The sidebar's questions row opens the window's entry sheet on the project's questions.
    LinkStepListView* list = link->questionList();
    const QRect row = list->revealedRect(QStringLiteral("editor:questions"));
    ASSERT_FALSE(row.isEmpty());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    settle();
    auto* sheet = qobject_cast<ManualAssessmentEntrySheet*>(content().presenter().shownSheet());
    ASSERT_TRUE(sheet && sheet->isVisible());
    const QUuid id = before.questions[index].id;
    // Looked up by the question's id and not by its number, since the number is what is about to
    // change.
    const auto draftRow = std::find_if(sheet->model().draft().rows.cbegin(), sheet->model().draft().rows.cend(),
                                       [&](const ManualAssessmentDraftRow& r) { return r.sourceID == id; });
    ASSERT_NE(draftRow, sheet->model().draft().rows.cend());
    EntryRowWidget* widget = sheet->rowList()->rowWidget(draftRow->id);
    QTest::mouseClick(widget->valueField(), Qt::LeftButton);
    // Everything is selected before typing, so the new text replaces the old; otherwise it would
    // be added to it.
    widget->valueField()->selectAll();
    QTest::keyClicks(widget->valueField(), "2A");
    // Changed in the same sheet as the number, so one save has to bring both into the project as a
    // single undo step.
    QTest::mouseClick(widget->maximumField(), Qt::LeftButton);
    widget->maximumField()->selectAll();
    QTest::keyClicks(widget->maximumField(), QString::number(maximum + 1));
    ASSERT_TRUE(sheet->saveButton()->isEnabled());
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    settle();

    // One undo step; the question is 2A with its new maximum, and every score and mark of 2a
    // went with it.
    EXPECT_EQ(document.undoStack().count(), steps + 1);
    const Project& after = document.project();
    EXPECT_EQ(after.questions[index].id, id);
    EXPECT_EQ(after.questions[index].number, "2A");
    EXPECT_EQ(after.questions[index].maxPoints, maximum + 1);
    int scoredAfter = 0, markedAfter = 0;
    // Pairs pupils by index, which relies on the rename leaving their order alone.
    for (qsizetype i = 0; i < after.students.size(); ++i) {
        const Student& s = after.students[i];
        EXPECT_FALSE(s.scores.contains("2a"));
        // value() gives a default for a missing key, so a pupil without a score for 2a compares
        // equal here whether or not an entry was added. The totals from contains() after the loop
        // cover that case.
        EXPECT_EQ(s.scores.value("2A"), before.students[i].scores.value("2a"));
        EXPECT_EQ(s.questionPages.value("2A"), before.students[i].questionPages.value("2a"));
        scoredAfter += s.scores.contains("2A");
        markedAfter += int(std::count_if(s.marks.cbegin(), s.marks.cend(), [](const ErrorMark& m) { return m.questionID == "2A"; }));
    }
    EXPECT_EQ(scoredAfter, scored);
    EXPECT_EQ(markedAfter, marked);
    EXPECT_FALSE(content().presenter().shownSheet());
    // The selection stays on the question in the link and the analysis step, and the grade step
    // opens on it.
    EXPECT_EQ(state().questionNumber, QString("2A"));
    EXPECT_EQ(state().analysisQuestionNumber, QString("2A"));
    EXPECT_EQ(state().studentID, pupil);
    // The frame found under the old number is the question's own now.
    EXPECT_EQ(after.questions[index].savedReferenceParts(InputKind::solution, 2), recognised);
    EXPECT_EQ(after.questions[index].referenceFrameOrigin(InputKind::solution), Question::ReferenceFrameOrigin::manual);
    controller().selectWorkStepNow(WorkStep::marking);
    settle();
    EXPECT_EQ(state().questionNumber, QString("2A"));

    // The selected question removed: the selection goes to a question that exists, the analysis
    // step's to none.
    controller().selectWorkStepNow(WorkStep::linking);
    settle();
    // Both selections are moved to question 9 before it is removed, because the two are treated
    // differently: one must find another question, the other must become empty.
    controller().update([](WindowState& s) {
        s.questionNumber = QStringLiteral("9");
        s.analysisQuestionNumber = QStringLiteral("9");
    });
    // Looked up again, since going to the marking step and back replaced the pane and the old
    // pointer no longer refers to a live widget.
    link = dynamic_cast<LinkStepPane*>(content().workspace());
    if (!link)
        link = content().workspace()->findChild<LinkStepPane*>();
    ASSERT_TRUE(link);
    const QRect editor = link->questionList()->revealedRect(QStringLiteral("editor:questions"));
    ASSERT_FALSE(editor.isEmpty());
    QTest::mouseClick(link->questionList()->viewport(), Qt::LeftButton, {}, editor.center());
    settle();
    sheet = qobject_cast<ManualAssessmentEntrySheet*>(content().presenter().shownSheet());
    ASSERT_TRUE(sheet && sheet->isVisible());
    // Question 9 was appended last and the rename kept the order, so it is still the last one. Its
    // id is taken before the save removes it.
    const QUuid nine = after.questions.last().id;
    const auto nineRow = std::find_if(sheet->model().draft().rows.cbegin(), sheet->model().draft().rows.cend(),
                                      [&](const ManualAssessmentDraftRow& r) { return r.sourceID == nine; });
    ASSERT_NE(nineRow, sheet->model().draft().rows.cend());
    QWidget* remove = sheet->rowList()->rowWidget(nineRow->id)->deleteButton();
    ASSERT_TRUE(remove->isEnabled()) << "a question nothing uses can go";
    QTest::mouseClick(remove, Qt::LeftButton, {}, remove->rect().center());
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    settle();
    // The earlier copy already contained question 9, so the list goes from nine back to the
    // class's own eight.
    ASSERT_EQ(document.project().questions.size(), before.questions.size() - 1);
    // Has to hold before the next check, whose failure message reads the number out of the
    // optional.
    ASSERT_TRUE(state().questionNumber);
    EXPECT_TRUE(WindowLookups::question(document.project(), state())) << state().questionNumber->toStdString();
    EXPECT_EQ(state().analysisQuestionNumber, std::nullopt);
}

// The window's sidebar divider (the discussion step's sidebar) by the mouse: dragged 200 points
// to the left it stops at the widest sidebar, 420, which the window stores; a double-click
// takes it back to the default width and stores none.
TEST_F(ClassWindow, TheSidebarDividerIsDraggedAndDoubleClickedBack)
{
    window->resize(1400, 800);
    controller().selectWorkStepNow(WorkStep::discussion);
    settle();
    ASSERT_FALSE(controller().isBlocked());
    auto* split = window->findChild<WorkspaceSidebarSplit*>(QStringLiteral("workspace-split"));
    ASSERT_TRUE(split);
    ASSERT_TRUE(QTest::qWaitFor([&] { return split->showsSidebar() && split->divider()->isVisible(); }, 2000));
    EXPECT_DOUBLE_EQ(split->sidebarWidth(), 310);
    QWidget* divider = split->divider();
    // Builds the event with its position in the divider, in the window and on the screen. The last
    // two are worked out when it is sent, so they follow the divider if it has moved during the
    // drag.
    const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        const QPointF local(at);
        QMouseEvent event(type, local, QPointF(divider->mapTo(window.get(), at)), QPointF(divider->mapToGlobal(at)), button,
                          buttons, Qt::NoModifier);
        QApplication::sendEvent(divider, &event);
    };
    const QPoint from = divider->rect().center();
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    // Four moves of 50, 100, 150 and 200 to the left. The sidebar is to the right of the divider,
    // so this widens it: 310 + 200 would make 510, beyond the limit, and the result has to be 420.
    for (int step = 1; step <= 4; ++step)
        send(QEvent::MouseMove, from - QPoint(50 * step, 0), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, from - QPoint(200, 0), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(state().sidebarWidth, std::optional<double>(420));
    EXPECT_DOUBLE_EQ(split->sidebarWidth(), 420);
    // The stored width and the split's own value are right at once; the widget's real width is
    // given time to follow.
    EXPECT_TRUE(QTest::qWaitFor([&] { return split->sidebar()->width() == 420; }, 2000)) << split->sidebar()->width();

    const QPoint middle = divider->rect().center();
    // The order in which Qt reports a double-click: press, release, then the double-click in place
    // of a second press, and a final release.
    send(QEvent::MouseButtonPress, middle, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, middle, Qt::LeftButton, Qt::NoButton);
    send(QEvent::MouseButtonDblClick, middle, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, middle, Qt::LeftButton, Qt::NoButton);
    // Empty, not 310: with no width stored the split falls back to its default, which the next
    // line checks.
    EXPECT_EQ(state().sidebarWidth, std::nullopt);
    EXPECT_DOUBLE_EQ(split->sidebarWidth(), 310);
}

// Three steps clicked on the toolbar's step tabs within 0.3 s: each change appends a row and
// retires the old one, which keeps its room, so the controls beside the group stay in place;
// 0.3 s after the last change only the visible row is left.
TEST_F(ClassWindow, QuickStepChangesKeepTheOldToolbarRowsUntilTheyStop)
{
    controller().selectWorkStepNow(WorkStep::assignment);
    settle();
    WorkspaceToolbarView* toolbar = content().toolbarView();
    ASSERT_TRUE(toolbar);
    ToolbarModePicker* tabs = toolbar->stepTabs();
    QWidget* sidebar = nullptr;
    for (QWidget* w : toolbar->commonControls())
        if (w->objectName() == QLatin1String("sidebar"))
            sidebar = w;
    ASSERT_TRUE(sidebar && sidebar->isVisible());
    // Measured in window coordinates before the first change, as the place this control has to
    // keep throughout.
    const int x = sidebar->mapTo(window.get(), QPoint()).x();
    ASSERT_EQ(toolbar->rows().rows().size(), 1);
    // The clicks come at 0, 50 and 100 ms and the loop ends at 150, before the first old row's 0.3
    // s are over. The first row and three appended ones make the four rows counted below.
    for (int step : {1, 2, 3}) {
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->buttonRect(step).center().toPoint());
        clock.advance(50ms);
        QApplication::processEvents();
        EXPECT_EQ(sidebar->mapTo(window.get(), QPoint()).x(), x) << "after step " << step;
    }
    EXPECT_EQ(state().toolbarStep, WorkStep::analysis);
    EXPECT_EQ(toolbar->rows().rows().size(), 4) << "one visible, three retired";
    EXPECT_EQ(toolbar->rows().visibleRow().step, WorkStep::analysis);
    // Brings the clock to 450 ms, which is 350 after the last click and so past the 0.3 s for the
    // row retired last.
    clock.advance(300ms);
    settle();
    EXPECT_EQ(toolbar->rows().rows().size(), 1);
    EXPECT_EQ(toolbar->rows().visibleRow().step, WorkStep::analysis);
}
