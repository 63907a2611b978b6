// The project window's logic without widgets: the reaction pass, the published menu values, the
// presentations and their answers, automatic work, background jobs after the window closed, the
// grading keys, reset and booklet removal.
#include "Platform/Tasks/WorkPool.h"
#include "Platform/Sound/SoundSink.h"
#include "Zervikon/MainWindow/ProjectWindowController.h"

#include "Platform/Preferences/Preferences.h"
#include "Zervikon/Canvas/ScanPageSizeCache.h"
#include "Zervikon/Chrome/WorkspaceSelection.h"
#include "Zervikon/CloudRun/CloudRunService.h"
#include "Zervikon/MainWindow/WindowSheetRecords.h"
#include "Zervikon/MainWindow/WindowActionMenus.h"
#include "Zervikon/MainWindow/WindowBackgroundWork.h"
#include "Zervikon/MainWindow/WindowKeys.h"
#include "Zervikon/MainWindow/WindowResets.h"
#include "Zervikon/MainWindow/WindowSheets.h"
#include "Zervikon/Model/ScanFile.h"
#include "Zervikon/ProjectWindow/AutomaticWork.h"
#include "Zervikon/Recognition/QwenModelStore.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "Zervikon/Model/ZervikonPreferences.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/ProjectBuilder.h"
#include "tests/support/WindowFixtures.h"
#include "tests/support/WindowPresenterFakes.h"
#include "tests/support/WindowServices.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QUndoStack>
#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;
using namespace std::chrono_literals;

namespace ProjectWindowControllerTest {

// Only the project is filled in; the other fields of the document keep their defaults, so a test
// that needs more edits the document's value and writes it back.
MarkingDocument documentOf(const Project& project)
{
    MarkingDocument d;
    d.project = project;
    return d;
}

// A shown window over fakes, on a class with pages, sets and a graded answer.
class Window : public ::testing::Test, protected WindowServices {
protected:
    // The document gets an edited copy of the fixture's project, while fixture.project keeps its
    // original content. Tests can therefore take ids, names and page references from the fixture,
    // but must read scores and assigned pages from the document. The window is shown last, once
    // the document has its path and the controller knows its window.
    Window() : fixture(windowClass()), document(documentOf(graded(fixture.project)))
    {
        // The base name matters: "klas" is the project name that StateChangesRunTheirHandlers
        // expects on the row in the task panel.
        document.setFilePath(QString("/tmp/klas.zervik"));
        controller = std::make_unique<ProjectWindowController>(contextFor(document), presenter);
        controller->setWindowObject(&window);
        // The window has to be the key window, because a workflow reset request from any other
        // window is ignored.
        windows.key = &window;
        controller->windowShown();
    }
    // Every set assigned and both reference documents present: no step is blocked before grading.
    static Project graded(Project p)
    {
        // The new file keeps the id of the one it replaces, so page references made from the
        // fixture still point into it. It has six real blank pages, numbered 0 to 5, and the
        // removal tests count down from those six.
        p.scans[0] = ScanFile(p.scans[0].id, "scan.pdf", blankPages(QList<QSizeF>(6, a4Points)));
        // Eva gets the last two pages. Taking them away again is how the completion test makes the
        // assign step incomplete, and they are the set that the booklet tests remove.
        p.students[WindowClass::eva].setPages({PageRef{p.scans.first().id, 4}, PageRef{p.scans.first().id, 5}});
        p.exercise = blankPages({a4Points});
        p.solution = blankPages({a4Points});
        // This is the only score in the class. It makes exactly one pupil due for a comment, which
        // is why the comment queue reports "0 van 1", and it gives the reset something to clear.
        p.students[0].scores.insert("1", 2);
        return p;
    }
    const WindowState& state() const { return controller->state(); }
    void settle()
    {
        // A handled event can post another one, so a single pass is not enough. The loop does not
        // wait for worker threads: a test that needs the result of a run must first let the pool
        // finish and then call this to have the result delivered.
        for (int i = 0; i < 50; ++i)
            QCoreApplication::processEvents();
    }
    // Lets the comment queue work until `done` holds (or long enough that it never will).
    void settleUntil(const std::function<bool()>& done)
    {
        // Up to 20 s: the jobs' work runs on the pool, which a loaded machine slows.
        QElapsedTimer waited;
        waited.start();
        // Results need both sides to move: the pool does the work and this thread's event loop
        // delivers it. The loop also ends when time runs out, without reporting it, so callers
        // check the condition again afterwards.
        while (!done() && waited.elapsed() < 20000) {
            QCoreApplication::processEvents();
            WorkPool::shared().waitForDone(1);
        }
    }

    // The order of these members matters. The document is built from the fixture, so the fixture
    // comes first; the controller is declared last so that it is destroyed first, before the
    // presenter, document and window it was given.
    WindowClass fixture;
    ProjectDocument document;
    FakeWindowPresenter presenter;
    QObject window;
    std::unique_ptr<ProjectWindowController> controller;
};

// An info panel that is open and records what the window hands it.
class RecordingInfoPanel final : public WindowInfoPanel {
public:
    // Starts open so that the controller has a panel to feed. close() clears it, and isOpen()
    // reports that from then on.
    bool open = true;
    // Every snapshot is kept rather than only the latest, so a test can tell one refresh from two
    // and notice a refresh that should not have happened.
    QList<InfoPanelSnapshot> refreshed;
    QList<WorkStep> steps;
    // Counted apart from the open flag, which would look the same after one close or several.
    int closes = 0;
    bool isOpen() const override { return open; }
    void refresh(const InfoPanelSnapshot& snapshot) override { refreshed << snapshot; }
    void setWorkspaceStep(WorkStep step) override { steps << step; }
    void close() override
    {
        ++closes;
        open = false;
    }
};

// The pupils and questions carry nothing but their names and labels, which is enough to steer the
// merge: a new name adds a pupil, a name already in the class calls for confirmation, and two
// empty lists give an import that changes nothing.
ExcelSupport::ImportResult importOf(const QStringList& names, const QStringList& questions)
{
    ExcelSupport::ImportResult result;
    for (const QString& name : names)
        result.students << student(name);
    for (const QString& label : questions)
        result.questions << question(label);
    return result;
}

// The review only has to be presentable. What the test imports from it is a separate result made
// by importOf, so the pupil in these rows never reaches the project.
SpreadsheetRangeReview reviewOf()
{
    const QByteArray csv("Naam;1\nMaximum;3\nLeerling 1;1\n");
    return SpreadsheetRangeReview(ProjectImportFile{"twijfel.csv", csv}, ExcelSupport::inspectImport(csv, "twijfel.csv"));
}

} // namespace ProjectWindowControllerTest

using ProjectWindowControllerTest::Window;

// Each row changes a copy of a default watch and compares the complete list of reactions, so a
// surplus reaction fails just as a missing one does. The values in the rows must differ from the
// defaults, otherwise there is nothing to detect: notBlocked is set to false for that reason.
TEST(WindowReactions, EachWatchedValueRunsItsHandlerInTableOrder)
{
    using R = WindowReaction;
    const WindowWatch base;
    const struct {
        const char* change;
        std::function<void(WindowWatch&)> apply;
        QList<R> expected;
    } cases[] = {
        {"nothing", [](WindowWatch&) {}, {}},
        {"position", [](WindowWatch& w) { w.position.question = QString("2a"); }, {R::position}},
        {"layout", [](WindowWatch& w) { w.layout.sidebarVisible = false; }, {R::layout}},
        {"file path", [](WindowWatch& w) { w.projectURL = QString("/b.zervik"); }, {R::projectURL}},
        {"inversion preference", [](WindowWatch& w) { w.autoInvert = false; }, {R::autoInvert}},
        {"all assessed", [](WindowWatch& w) { w.allAssessed = true; }, {R::allAssessed}},
        {"appearance", [](WindowWatch& w) { w.darkAppearance = true; }, {R::appearance}},
        {"recognition", [](WindowWatch& w) { w.recognitionActivity = BackgroundTaskActivity{}; }, {R::recognitionActivity}},
        {"spreadsheet", [](WindowWatch& w) { w.inspectingSpreadsheet = true; }, {R::spreadsheetActivity}},
        {"names", [](WindowWatch& w) { w.studentNames = {"Anna"}; }, {R::studentNames}},
        {"questions", [](WindowWatch& w) { w.questionNumbers = {"1"}; }, {R::questionNumbers}},
        {"automatic work", [](WindowWatch& w) { w.automaticWork = AutomaticFeedbackWork{{QUuid::createUuid()}}; },
         {R::automaticWork}},
        {"analysis selection", [](WindowWatch& w) { w.analysisSelection.question = QString("1"); }, {R::analysisSelection}},
        {"scan files", [](WindowWatch& w) { w.scanFiles = {QUuid::createUuid()}; }, {R::scanFiles}},
        {"info snapshot", [](WindowWatch& w) { w.infoSnapshot = InfoPanelSnapshot{}; }, {R::infoSnapshot}},
        {"blocked", [](WindowWatch& w) { w.notBlocked = false; }, {R::blocked}},
        {"completion", [](WindowWatch& w) { w.completion.isComplete = true; }, {R::completion}},
        {"banner", [](WindowWatch& w) { w.completionEffect = WorkspaceCompletionEvent{}; }, {R::completionEffect}},
        {"selection", [](WindowWatch& w) { w.selection.student = QUuid::createUuid(); }, {R::selection}},
        {"reference tab", [](WindowWatch& w) { w.referenceTab = ReferenceTab::both; }, {R::referenceTab}},
        {"reference document", [](WindowWatch& w) { w.assignmentReference = InputKind::exercise; }, {R::assignmentReference}},
        {"step", [](WindowWatch& w) { w.workStep = WorkStep::marking; }, {R::workStep}},
        {"step, selection and blocked state at once",
         [](WindowWatch& w) {
             // The fields are set in the order step, selection, blocked, while the expected list
             // runs blocked, selection, step. The order of the reactions comes from the table of
             // watched values and not from the order in which the state was changed.
             w.workStep = WorkStep::marking;
             w.selection.question = QString("1");
             w.notBlocked = false;
         },
         {R::blocked, R::selection, R::workStep}},
    };
    for (const auto& c : cases) {
        // Every case starts from a fresh copy, so the change of one row cannot leak into the next.
        WindowWatch after = base;
        c.apply(after);
        EXPECT_EQ(changedReactions(base, after), c.expected) << c.change;
    }
}

// The handlers run inside the call that changes the state. That is why the checks can follow
// directly, without processing events, and why lastReactions() describes the call just made. Each
// block first puts a value in place that its handler must remove, so an untouched default cannot
// pass for a reaction.
TEST_F(Window, StateChangesRunTheirHandlers)
{
    using R = WindowReaction;
    // R6: the per-window inversion is dropped when the appearance changes.
    controller->update([](WindowState& s) { s.darkPDFInversionOverride = true; });
    controller->setDarkAppearance(true);
    EXPECT_TRUE(controller->lastReactions().contains(R::appearance));
    EXPECT_FALSE(state().darkPDFInversionOverride);

    // R17 and R18: a new reference tab or document forgets the visible reference pages.
    for (const auto& change : std::initializer_list<std::function<void(WindowState&)>>{
             [](WindowState& s) { s.referenceTab = ReferenceTab::both; },
             [](WindowState& s) { s.assignmentReference = InputKind::solution; }}) {
        // The page is put back before each of the two changes. Without that the second round would
        // find the list already emptied by the first and prove nothing.
        controller->update([](WindowState& s) { s.referenceVisiblePages.insert(InputKind::solution, 2); });
        controller->update(change);
        EXPECT_TRUE(state().referenceVisiblePages.isEmpty());
    }

    // R9 and R10: switching automatic recognition on forgets the attempts of both scopes.
    controller->update([&](WindowState& s) {
        // Both scopes get an attempt, since each belongs to its own reaction: if only one handler
        // ran, one entry would remain and the check for an empty table would fail.
        s.automaticScanAttempts[ScanRecognitionScope::names] = {fixture.page(4)};
        s.automaticScanAttempts[ScanRecognitionScope::questions] = {fixture.page(0)};
    });
    // The preference is written to the store and not to the window state, so this also covers the
    // way from a changed preference to the reaction pass. No name or question changes here;
    // turning the preference on is enough to raise both reactions.
    prefs.preferences.setValue(QStringLiteral("AutomaticallyStartsLocalRecognition"), true);
    EXPECT_TRUE(controller->lastReactions().contains(R::studentNames));
    EXPECT_TRUE(controller->lastReactions().contains(R::questionNumbers));
    EXPECT_TRUE(state().automaticScanAttempts.isEmpty());

    // R8: inspecting a spreadsheet shows a row in the task panel while it lasts.
    controller->update([](WindowState& s) { s.inspectingSpreadsheet = true; });
    // An assertion and not an expectation, because the next lines read the first entry and would
    // go out of range on an empty list.
    ASSERT_EQ(tasks.entries().size(), 1);
    EXPECT_EQ(tasks.entries()[0].activity.kind, BackgroundTaskActivity::Kind::spreadsheet);
    EXPECT_EQ(tasks.entries()[0].projectName, "klas");
    controller->update([](WindowState& s) { s.inspectingSpreadsheet = false; });
    EXPECT_TRUE(tasks.entries().isEmpty());

    // R11: another analysis selection than the restored one drops the restored page.
    controller->update([](WindowState& s) {
        // The restored page and the new question are set in one update. The handler runs after the
        // whole change, so it sees the page next to a selection it does not belong to and drops
        // it.
        s.restoredAnalysisPage = 3;
        s.analysisQuestionNumber = QString("2a");
    });
    EXPECT_FALSE(state().restoredAnalysisPage);

    // R19: entering the link step selects the first page and its owner.
    controller->update([](WindowState& s) { s.workStep = WorkStep::linking; });
    EXPECT_TRUE(controller->lastReactions().contains(R::workStep));
    // The three values have to agree: page 0 is the page shown, it is the only one selected, and
    // the pupil is Anna because the page is in her set.
    EXPECT_EQ(state().scanPage, fixture.page(0));
    EXPECT_EQ(state().selectedScanPages, QSet<PageRef>{fixture.page(0)});
    EXPECT_EQ(state().studentID, fixture.pupil(WindowClass::anna).id);
}

// Covers the command in three layers: the state shown in the menu, the guards when it is called,
// and the answer to the alert. The guards come first because they must leave the list of
// presentations empty, which the later checks count from.
TEST_F(Window, TheResetCommandIsDisabledWithItsReasonAndAsksBeforeItResets)
{
    controller->selectWorkStepNow(WorkStep::marking);
    WorkflowResetAction action = controller->resets().workflowResetAction();
    EXPECT_EQ(action.step, WorkStep::marking);
    EXPECT_TRUE(action.isEnabled);
    EXPECT_FALSE(action.disabledReason);

    // A step change still settling, then a spreadsheet being inspected.
    controller->selectWorkStep(WorkStep::analysis);
    action = controller->resets().workflowResetAction();
    EXPECT_EQ(action.step, WorkStep::analysis);
    EXPECT_FALSE(action.isEnabled);
    EXPECT_EQ(action.disabledReason, "Wacht tot de werkstap is geladen.");
    // Being disabled is more than a matter of display: calling confirm on such an action directly
    // presents nothing either.
    action.confirm();
    EXPECT_TRUE(presenter.presented.isEmpty());
    // Finishes the step change from above, so that the spreadsheet is the only thing that can
    // still disable the command and its own reason is the one returned.
    controller->selectWorkStepNow(WorkStep::marking);
    controller->update([](WindowState& s) { s.inspectingSpreadsheet = true; });
    EXPECT_EQ(controller->resets().workflowResetAction().disabledReason, "Wacht tot het spreadsheet is gecontroleerd.");
    controller->update([](WindowState& s) { s.inspectingSpreadsheet = false; });

    // Not the key window, or a sheet of the window up: nothing is asked.
    windows.key = nullptr;
    // The two guards are tried one at a time. Here the window is not key and has no sheet; for the
    // second request it is key again but has a sheet.
    controller->resets().requestWorkflowReset();
    windows.key = &window;
    windows.sheets.insert(&window);
    controller->resets().requestWorkflowReset();
    windows.sheets.clear();
    EXPECT_TRUE(presenter.presented.isEmpty());

    // Cancelling leaves the project; confirming resets it in one undo step.
    controller->resets().requestWorkflowReset();
    ASSERT_EQ(presenter.presented.size(), 1);
    const WindowPresentation shown = presenter.presented[0];
    EXPECT_EQ(shown.kind, WindowPresentation::Kind::workflowReset);
    EXPECT_EQ(shown.alert, WindowPresentations::workflowResetAlert(WorkStep::marking));
    EXPECT_EQ(shown.alert.buttons[1].title, "Annuleer");
    // While the question is up the grading keys are refused, so a key press cannot change the
    // selection behind the alert.
    EXPECT_TRUE(controller->keys().handleMarkingKey(MarkingKey::right) == false);
    // Answers are indexes into the buttons of the alert: 1 is "Annuleer", as checked above, and 0
    // confirms the reset.
    presenter.answer(1);
    // The pending reset lives in the window state, and an answer must clear it. Otherwise the same
    // question would still be considered open when the next request comes.
    EXPECT_FALSE(state().workflowReset);
    EXPECT_EQ(document.undoStack().count(), 0);
    controller->resets().requestWorkflowReset();
    presenter.answer(0);
    EXPECT_TRUE(document.project().students[0].scores.isEmpty());
    EXPECT_EQ(document.undoStack().count(), 1);
    // With the scores gone there is nothing left to reset. The command is then disabled without a
    // reason, in contrast to the two waiting states above, which do give one.
    EXPECT_FALSE(controller->resets().workflowResetAction().isEnabled);
    EXPECT_FALSE(controller->resets().workflowResetAction().disabledReason);
    // A single undo is enough to bring the score of 2 back, which together with the count of 1
    // shows that the reset was one step.
    document.undoStack().undo();
    EXPECT_EQ(document.project().students[0].scores.value("1"), 2);
}

// A failure is held in the window state until it is answered. OK clears it, and a second report
// then makes a second presentation instead of being lost behind the first.
TEST_F(Window, TheFailureAlertShowsEachFailureAndOKClearsIt)
{
    controller->sheets().reportFailure("De geselecteerde sets kunnen niet worden verwijderd.");
    ASSERT_EQ(presenter.presented.size(), 1);
    EXPECT_EQ(presenter.presented[0].alert.title, "Actie niet uitgevoerd");
    EXPECT_EQ(presenter.presented[0].alert.message, "De geselecteerde sets kunnen niet worden verwijderd.");
    EXPECT_EQ(presenter.presented[0].alert.buttons, (QList<WindowAlertButton>{{"OK", WindowAlertButton::Role::normal}}));
    // The failure alert blocks the grading keys in the same way as the reset question does.
    EXPECT_FALSE(controller->keys().handleMarkingKey(MarkingKey::left));
    presenter.answer(0);
    EXPECT_FALSE(state().failure);
    controller->sheets().reportFailure("Tweede");
    ASSERT_EQ(presenter.presented.size(), 2);
    EXPECT_EQ(presenter.presented[1].alert.message, "Tweede");
}

TEST_F(Window, ASheetClosesBeforeItsParkedWorkRunsAndTheNextPresentationComesUp)
{
    controller->sheets().presentSheet(WindowSheet::overprintOptions, "summary-1");
    // Reported while the sheet is up. One presentation is shown at a time, so the failure waits:
    // the list still holds one entry here and gets its second only after the sheet has closed.
    controller->sheets().reportFailure("Later");
    ASSERT_EQ(presenter.presented.size(), 1);
    EXPECT_EQ(presenter.presented[0].sheet, WindowSheet::overprintOptions);
    bool exported = false;
    // The work given along is parked until the sheet is gone. The check inside it sees one
    // dismissal already recorded, and the flag is read straight after the call because the work
    // runs before closeSheet returns with this presenter.
    controller->sheets().closeSheet(WindowSheet::overprintOptions, [&] {
        EXPECT_EQ(presenter.dismissed.size(), 1);
        exported = true;
    });
    EXPECT_TRUE(exported);
    ASSERT_EQ(presenter.presented.size(), 2);
    EXPECT_EQ(presenter.presented[1].kind, WindowPresentation::Kind::failure);

    // A step that becomes blocked takes the cloud and overprint sheets down.
    presenter.answer(0);
    controller->sheets().presentSheet(WindowSheet::cloudAssessmentRun, "run");
    // The scans go together with the pages assigned to pupils, so no set refers to a page that no
    // longer exists. Without any pages the grade step has nothing to grade and counts as blocked.
    Project empty = document.project();
    empty.scans.clear();
    for (Student& s : empty.students)
        s.setPages({});
    controller->selectWorkStepNow(WorkStep::marking);
    controller->write(empty, "leeg");
    EXPECT_TRUE(controller->isBlocked());
    EXPECT_TRUE(state().sheetRequests.isEmpty());
    EXPECT_EQ(presenter.dismissed.last().sheet, WindowSheet::cloudAssessmentRun);
}

// Walks through removal from the outermost guard inwards: the step, then whether the sets still
// exist, and then a removal that succeeds. The page count shows which of them went through: 6, 6
// and then 4.
TEST_F(Window, BookletRemovalIsGuardedAndKeepsTheSelectionOnExistingPages)
{
    const QList<PageRef> last{fixture.page(4), fixture.page(5)};
    // The selection is placed on the very pages that will be removed, so a selection that is left
    // alone would point at pages that no longer exist.
    controller->update([&](WindowState& s) {
        s.scanPage = fixture.page(5);
        s.selectedScanPages = {fixture.page(4), fixture.page(5)};
        s.scanRangeAnchor = fixture.page(4);
    });

    // Only in the assign and link steps.
    controller->selectWorkStepNow(WorkStep::marking);
    // Called directly, without the question, to show that the step is checked by the removal
    // itself and not only by the command that asks first.
    controller->resets().removeBooklets({last});
    EXPECT_EQ(document.project().allPages().size(), 6);
    controller->selectWorkStepNow(WorkStep::assignment);
    // Set once more because the step changes in between may have moved the selection.
    controller->update([&](WindowState& s) {
        s.scanPage = fixture.page(5);
        s.selectedScanPages = {fixture.page(4), fixture.page(5)};
    });

    // Sets that are no longer current: the sentence of the model, and every page stays.
    controller->resets().requestBookletRemoval(BookletToRemove{3, {{fixture.page(3), fixture.page(4)}}});
    ASSERT_EQ(presenter.presented.size(), 1);
    EXPECT_EQ(presenter.presented[0].alert.title, "Set 3 verwijderen?");
    EXPECT_EQ(presenter.presented[0].alert.buttons[0].title, "Verwijder set");
    presenter.answer(0);
    ASSERT_EQ(presenter.presented.size(), 2);
    EXPECT_EQ(presenter.presented[1].alert.message, "De geselecteerde sets kunnen niet worden verwijderd.");
    presenter.answer(0);
    EXPECT_EQ(document.project().allPages().size(), 6);

    // Pages 4 and 5 are a current set. Six pages become four, in one undo step.
    controller->resets().requestBookletRemoval(BookletToRemove{3, {last}});
    presenter.answer(0);
    EXPECT_EQ(document.project().allPages().size(), 4);
    EXPECT_EQ(document.undoStack().count(), 1);
    const QList<PageRef> remaining = document.project().allPages();
    // The first half guards the second: reading the page is only valid when there is one.
    EXPECT_TRUE(state().scanPage && remaining.contains(*state().scanPage));
    for (const PageRef& page : state().selectedScanPages)
        EXPECT_TRUE(remaining.contains(page));
    // The wording follows the number of sets, and two sets give the plural button. The single set
    // above gave "Verwijder set".
    EXPECT_EQ(WindowPresentations::bookletRemovalAlert(BookletToRemove{0, {last, last}}).buttons[0].title,
              "Verwijder sets");
}

// Two removals in a row: the first leaves part of the selection in place, the second empties the
// project. They show the two ways the link step finds something new to display.
TEST_F(Window, BookletRemovalInTheLinkStepRepairsTheSelectionAndShowsADocumentWhenNoPageIsLeft)
{
    controller->selectWorkStepNow(WorkStep::linking);
    // The reference document is cleared beforehand, so the solution that is shown at the end can
    // only have come from the removal.
    controller->update([&](WindowState& s) {
        s.assignmentReference.reset();
        s.scanPage = fixture.page(2);
        s.selectedScanPages = {fixture.page(2), fixture.page(5)};
    });
    // Pages 2 and 3 go. Of the selected pages 2 and 5 only 5 is left, and it becomes the current
    // page even though page 4 lies closer, because page 4 was not selected.
    controller->resets().removeBooklets({{fixture.page(2), fixture.page(3)}});
    ASSERT_EQ(document.project().allPages().size(), 4);
    // The nearest page after the removed one within what stays selected.
    EXPECT_EQ(state().scanPage, fixture.page(5));
    EXPECT_EQ(state().selectedScanPages, QSet<PageRef>{fixture.page(5)});

    // The remaining four pages go as two sets. With no scan page left to show, the step falls back
    // to the solution and starts at its first page, index 0.
    controller->resets().removeBooklets({{fixture.page(0), fixture.page(1)}, {fixture.page(4), fixture.page(5)}});
    ASSERT_TRUE(document.project().allPages().isEmpty());
    EXPECT_FALSE(state().scanPage);
    EXPECT_EQ(state().assignmentReference, InputKind::solution);
    EXPECT_EQ(state().solutionPage, 0);
}

TEST_F(Window, BookletRemovalIsDisabledWithItsReasonWhileRecognitionRuns)
{
    // The gated service holds its work until release() is called, which lets the test look at the
    // window while a run is certain to be going on.
    auto service = std::make_shared<GatedLocalWork>();
    controller->work().setLocalWorkService(service);
    EXPECT_TRUE(controller->resets().removeBookletsItem().enabled);
    const QList<PageRef> last{fixture.page(4), fixture.page(5)};
    // Asked before the run starts and answered after it has started. The check at the time of
    // asking is therefore outdated, and the removal has to check again when it is confirmed.
    controller->resets().requestBookletRemoval(BookletToRemove{3, {last}});
    ASSERT_TRUE(controller->work().recognizeScans(last, ScanRecognitionScope::questions, false, false));
    EXPECT_TRUE(controller->work().recognition().progress());
    const MenuItemState item = controller->resets().removeBookletsItem();
    EXPECT_FALSE(item.enabled);
    EXPECT_EQ(item.help, "Wacht tot de herkenning klaar is.");
    // Confirmed while the run started meanwhile: nothing is removed and nothing is said.
    presenter.answer(0);
    EXPECT_EQ(document.project().allPages().size(), 6);
    // Still only the question itself. This refusal is silent, unlike the one for sets that are no
    // longer current, which is followed by a failure alert.
    EXPECT_EQ(presenter.presented.size(), 1);
    // Stopping is a request: the run counts as stopping until the held work returns, and only then
    // is removal enabled again.
    controller->work().recognition().stop();
    EXPECT_TRUE(controller->work().recognition().isStopping());
    // The order matters. The gate opens first, since waiting for the pool would otherwise never
    // end; then the pool finishes; then the event loop delivers the end of the run to the
    // controller.
    service->release();
    WorkPool::shared().waitForDone();
    settle();
    EXPECT_FALSE(controller->work().recognition().isRunning());
    EXPECT_TRUE(controller->resets().removeBookletsItem().enabled);
}

TEST_F(Window, ClosingTheWindowDuringARunStopsItAndDropsItsResult)
{
    auto service = std::make_shared<GatedLocalWork>();
    controller->work().setLocalWorkService(service);
    WorkPool::shared().waitForDone(); // earlier tests' image releases
    ASSERT_TRUE(controller->work().recognizeScans(QList<PageRef>{fixture.page(4)}, ScanRecognitionScope::questions, false, false));
    // The work must be on its thread before threads are counted, otherwise the count of 1 would
    // depend on timing.
    service->waitUntilStarted();
    // The run works on the app's pool: Qt's own, which painting waits on, stays free.
    EXPECT_EQ(QThreadPool::globalInstance()->activeThreadCount(), 0);
    EXPECT_EQ(WorkPool::shared().activeThreadCount(), 1);
    ASSERT_EQ(tasks.entries().size(), 1);
    EXPECT_EQ(tasks.entries()[0].activity.kind, BackgroundTaskActivity::Kind::questions);
    EXPECT_TRUE(tasks.entries()[0].canStop);

    // Closing takes the row away and ends the run for the window at once, although the worker
    // thread is still held at the gate.
    controller->windowClosing();
    EXPECT_TRUE(tasks.entries().isEmpty());
    EXPECT_FALSE(controller->work().recognition().isRunning());
    // Destroyed before the gate opens, so the result arrives when its receiver no longer exists.
    // The document outlives the controller here and must stay as it was.
    controller.reset(); // the window is gone while the run still works
    service->release();
    WorkPool::shared().waitForDone();
    settle();
    // A run that is applied sets the exam title to "herkend", as the next test shows. An empty
    // title and an empty undo stack therefore mean that the late result was dropped.
    EXPECT_EQ(document.project().examTitle, std::nullopt);
    EXPECT_EQ(document.undoStack().count(), 0);
}

// The same run is made twice, once against an unchanged project and once with a pupil renamed
// while the work is held. The result belongs to the project it was started from, so only the first
// is written.
TEST_F(Window, ARunsResultIsAppliedOnceAndDroppedForAChangedProject)
{
    for (const bool changeMeanwhile : {false, true}) {
        auto service = std::make_shared<GatedLocalWork>();
        controller->work().setLocalWorkService(service);
        ASSERT_TRUE(controller->work().recognizeScans(QList<PageRef>{fixture.page(4)}, ScanRecognitionScope::questions, false, false));
        service->waitUntilStarted();
        // The write falls between the start and the end of the run, because the gate is still
        // closed. The renamed pupil has nothing to do with the page being read: a change elsewhere
        // in the project is enough to drop the result.
        if (changeMeanwhile) {
            Project renamed = document.project();
            renamed.students[1].name = "Bram Janssen";
            controller->write(renamed, "naam");
        }
        service->release();
        WorkPool::shared().waitForDone();
        settle();
        EXPECT_FALSE(controller->work().recognition().isRunning());
        // Compares two truth values: the title must be "herkend" when nothing changed and must not
        // be when something did.
        EXPECT_EQ(document.project().examTitle == QString("herkend"), !changeMeanwhile) << changeMeanwhile;
        EXPECT_TRUE(tasks.entries().isEmpty());
        if (!changeMeanwhile) {
            // The whole run is one write: one undo takes it back.
            document.undoStack().undo();
            EXPECT_EQ(document.project().examTitle, std::nullopt);
            document.undoStack().redo();
        }
        // Clears the title for the next round. A title left over from the first round would look
        // like a result that was applied in the second.
        Project reset = document.project();
        reset.examTitle.reset();
        controller->write(reset, "terug");
    }
    // A service that cannot work refuses the run before it starts.
    auto refusing = std::make_shared<GatedLocalWork>();
    // The reason for being unavailable is checked before anything is started: the call returns
    // false and the failure alert comes up.
    refusing->unavailable = QString("Geen model");
    controller->work().setLocalWorkService(refusing);
    EXPECT_FALSE(controller->work().recognizeScans(QList<PageRef>{fixture.page(4)}, ScanRecognitionScope::questions, false, false));
    ASSERT_FALSE(presenter.presented.isEmpty());
    EXPECT_EQ(presenter.presented.last().alert.title, "Actie niet uitgevoerd");
}

TEST_F(Window, TheCompletionSoundPlaysOnceAndTheBannerGoesAfterThreeSeconds)
{
    WindowWatch before, after;
    // The two values differ in their last flag only, which is enough to count as a change of the
    // completion.
    before.completion = {WorkStep::assignment, false, false};
    after.completion = {WorkStep::assignment, false, true};
    EXPECT_EQ(changedReactions(before, after), QList<WindowReaction>{WindowReaction::completion});

    // Assigning the last set completes the assign step.
    Project unassigned = document.project();
    // Releasing Eva's pages leaves one set short, so the step is incomplete and the next write can
    // complete it.
    unassigned.students[WindowClass::eva].setPages({});
    controller->write(unassigned, "los");
    ASSERT_LT(controller->counts().completed, controller->counts().total);
    // Sounds played while the fixture was set up or by the write above are thrown away, so the
    // list shows only what the assignment causes.
    sounds.played.clear();
    Project assigned = unassigned;
    assigned.students[WindowClass::eva].setPages({fixture.page(4), fixture.page(5)});
    controller->write(assigned, "toewijzen");
    ASSERT_EQ(controller->counts().completed, controller->counts().total);
    EXPECT_EQ(sounds.played, QStringList{"Ping"});
    // Which the desktop plays as its success sound at 0.6, apart from the alert of a refused action.
    EXPECT_EQ(SoundSink::themeEvent("Ping"), "complete");
    EXPECT_DOUBLE_EQ(SoundSink::volume("Ping"), 0.6);
    EXPECT_EQ(SoundSink::themeEvent(gradingSoundName(GradingSoundCue::warning)), "dialog-warning");
    ASSERT_TRUE(controller->shownCompletion());
    // The two advances lie on either side of three seconds: the banner is still there at 2.9 and
    // gone at 3.1. The clock belongs to the test, so no real time passes.
    clock.advance(2900ms);
    EXPECT_TRUE(controller->shownCompletion());
    clock.advance(200ms);
    EXPECT_FALSE(controller->shownCompletion());
    // Still complete: nothing plays again.
    controller->update([](WindowState& s) { s.gradingSearch = QString("x"); });
    EXPECT_EQ(sounds.played.size(), 1);
}

// The choice is made from values passed in, so it can be tested without a window. The test first
// opens every gate, then closes them one by one, and finally takes the available work away piece
// by piece to see what comes next.
TEST(AutomaticWork, TheGatesAndTheOrderOfWork)
{
    WindowState state;
    state.preferences.automaticallyStartsLocalRecognition = true;
    StepReadiness readiness;
    readiness.hasAssessmentSetup = true;
    // One of the two required sets is assigned, so names still have to be read. That work comes
    // first even though pages for labels, a reference document and a pupil for a comment are
    // available as well.
    readiness.assignedSetCount = 1;
    readiness.requiredSetCount = 2;
    readiness.canLink = true;
    readiness.canAnalyze = true;
    const PageRef page{QUuid::createUuid(), 0};
    const QUuid pupil = QUuid::createUuid();
    AutomaticWork::Inputs ready;
    ready.modelUnavailable = false;
    ready.modelReady = true;
    // The lists are functions, so they are asked for by scope and only when the choice gets that
    // far. They refer to the local page and pupil, which live as long as the test does.
    ready.recognitionPages = [&](ScanRecognitionScope) { return QList<PageRef>{page}; };
    ready.referenceTargets = [] { return QList<InputKind>{InputKind::exercise}; };
    ready.feedbackStudents = [&] { return QList<QUuid>{pupil}; };
    const AutomaticLocalWork names = AutomaticScanWork{ScanRecognitionScope::names, {page}};
    EXPECT_EQ(AutomaticWork::choose(state, readiness, ready), names);

    const struct {
        const char* gate;
        std::function<void(WindowState&, AutomaticWork::Inputs&)> close;
    } gates[] = {
        {"preference off", [](WindowState& s, AutomaticWork::Inputs&) { s.preferences.automaticallyStartsLocalRecognition = false; }},
        {"import dialog", [](WindowState&, AutomaticWork::Inputs& in) { in.importDialogAvailable = false; }},
        {"queued download", [](WindowState& s, AutomaticWork::Inputs&) { s.queuedQwenRecognition = QUuid::createUuid(); }},
        {"cloud sheet", [](WindowState&, AutomaticWork::Inputs& in) { in.cloudSheetOpen = true; }},
        {"recognition runs", [](WindowState&, AutomaticWork::Inputs& in) { in.recognitionRunning = true; }},
        {"comments run", [](WindowState&, AutomaticWork::Inputs& in) { in.feedbackRunning = true; }},
        {"model unavailable", [](WindowState&, AutomaticWork::Inputs& in) { in.modelUnavailable = true; }},
        {"model not installed", [](WindowState&, AutomaticWork::Inputs& in) { in.modelReady = false; }},
    };
    // Each case works on fresh copies with exactly one gate closed. Since the open version gives
    // work, a case that yields nothing can be put down to its own gate.
    for (const auto& g : gates) {
        WindowState s = state;
        AutomaticWork::Inputs in = ready;
        g.close(s, in);
        EXPECT_FALSE(AutomaticWork::choose(s, readiness, in)) << g.gate;
    }

    // All sets assigned: question labels next, then reference documents, then comments.
    StepReadiness assigned = readiness;
    // Two of two sets assigned ends the phase of reading names, and the same inputs now give the
    // question labels.
    assigned.assignedSetCount = 2;
    EXPECT_EQ(AutomaticWork::choose(state, assigned, ready),
              AutomaticLocalWork(AutomaticScanWork{ScanRecognitionScope::questions, {page}}));
    AutomaticWork::Inputs scansDone = ready;
    // No scan page is left to read, but a reference document still is. The work is therefore again
    // the questions scope, this time with an empty page list, so an empty list does not mean that
    // there is nothing to do.
    scansDone.recognitionPages = [](ScanRecognitionScope) { return QList<PageRef>(); };
    EXPECT_EQ(AutomaticWork::choose(state, assigned, scansDone),
              AutomaticLocalWork(AutomaticScanWork{ScanRecognitionScope::questions, {}}));
    scansDone.referenceTargets = [] { return QList<InputKind>(); };
    EXPECT_EQ(AutomaticWork::choose(state, assigned, scansDone), AutomaticLocalWork(AutomaticFeedbackWork{{pupil}}));
    StepReadiness cannotAnalyse = assigned;
    // Comments need a project that can be analysed. With the scans and references already done,
    // nothing remains once that is not the case.
    cannotAnalyse.canAnalyze = false;
    EXPECT_FALSE(AutomaticWork::choose(state, cannotAnalyse, scansDone));
    // A project that cannot link reads no labels or comments, even with names done.
    StepReadiness cannotLink = assigned;
    cannotLink.canLink = false;
    EXPECT_FALSE(AutomaticWork::choose(state, cannotLink, ready));
}

// Tells two situations apart: outside the grade step there are no actions at all, and within it
// they exist but are disabled while no question is selected.
TEST_F(Window, GradingMethodCommandsExistOnlyInTheGradeStep)
{
    EXPECT_FALSE(controller->keys().gradingMethodActions());
    controller->selectWorkStepNow(WorkStep::marking);
    ASSERT_FALSE(controller->isBlocked());
    const auto grading = controller->keys().gradingMethodActions();
    ASSERT_TRUE(grading);
    controller->update([](WindowState& s) { s.questionNumber.reset(); });
    EXPECT_FALSE(controller->keys().gradingMethodActions()->isEnabled);
    controller->selectWorkStepNow(WorkStep::assignment);
    EXPECT_FALSE(controller->keys().gradingMethodActions());
}

TEST_F(Window, APilotBuildGivesTheAccountsClientOnlyForASyntheticFixture)
{
    CloudEntry::Environment pilot;
    pilot.trialBuild = false;
    pilot.reviewedCloudBuild = false;
    pilot.syntheticPilotBuild = true;
    const auto account = std::make_shared<CloudAssessmentClient>();
    // The same client is handed out at every call, so the test can compare pointers and see that
    // the controller passes on the account's client and not one of its own.
    pilot.accountClient = [account] { return account; };
    controller->setCloudEnvironment(pilot);
    EXPECT_EQ(controller->cloudClient(), nullptr);
    EXPECT_EQ(controller->cloudAssessmentUnavailableReason(), "Gebruik een synthetisch proefproject.");
    EXPECT_EQ(controller->cloudLinkingUnavailableReason(), QString("Gebruik een synthetisch proefproject."));
    MarkingDocument fixture = document.value();
    // The mark is in the project itself and not in the environment. It is written straight to the
    // document, and the controller's next answers follow it without the environment being set
    // again.
    fixture.project.cloudTrialFixture = true;
    document.write(fixture);
    EXPECT_EQ(controller->cloudClient(), account);
    EXPECT_EQ(controller->cloudLinkingUnavailableReason(), std::nullopt);
}

// Runs the command twice with the same selection, first without a client and then with one, so the
// only difference is whether the project is marked as a fixture.
TEST_F(Window, ASingleCloudRunOpensTheRunSheetForTheSelectionOnlyWithAClient)
{
    CloudEntry::Environment pilot;
    pilot.trialBuild = false;
    pilot.reviewedCloudBuild = false;
    pilot.syntheticPilotBuild = true;
    pilot.accountClient = [] { return std::make_shared<CloudAssessmentClient>(); };
    controller->setCloudEnvironment(pilot);
    const Student& eva = document.project().students[WindowClass::eva];
    controller->update([&](WindowState& s) {
        s.studentID = eva.id;
        s.questionNumber = document.project().questions[0].number;
    });
    const auto runs = [&] { return presenter.presented.size(); };
    // Counted beforehand, because what matters is whether the command itself adds a presentation.
    const qsizetype before = runs();
    controller->startIndividualCloudAssessment(CloudAssessmentRun::Mode::grading);
    EXPECT_EQ(runs(), before) << "no client for a real class in a pilot build";
    // A refused run must not leave a record behind either, since the record is what the run sheet
    // is built on.
    EXPECT_FALSE(controller->sheets().records().cloudRun);

    MarkingDocument fixture = document.value();
    fixture.project.cloudTrialFixture = true;
    document.write(fixture);
    // The other mode is used here, so the check on the run's mode shows that the argument is
    // passed on, and the target must carry the second corrector flag with it.
    controller->startIndividualCloudAssessment(CloudAssessmentRun::Mode::secondCorrector);
    ASSERT_TRUE(controller->sheets().records().cloudRun);
    const CloudAssessmentRun& run = *controller->sheets().records().cloudRun;
    EXPECT_EQ(run.mode, CloudAssessmentRun::Mode::secondCorrector);

    // A single run holds exactly one target: the selected pupil with the selected question. The
    // size is asserted first because the next line reads that target.
    ASSERT_EQ(run.targets.size(), 1);
    const auto* answer = CloudRun::grading(run.targets[0]);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->studentID, eva.id);
    EXPECT_EQ(answer->question, document.project().questions[0]);
    EXPECT_TRUE(answer->secondCorrector);
    ASSERT_GT(runs(), before);
    EXPECT_EQ(presenter.presented.last().sheet, WindowSheet::cloudAssessmentRun);
}

// In each case a draft is held at the gate while the project changes underneath it. A confirmed
// comment or a text of the teacher's own wins over the draft; changed scores make the draft
// outdated, so it is made anew; otherwise it is written.
TEST_F(Window, TheCommentCommandWritesAProposalOnlyWhileWhatItWasMadeFromStillHolds)
{
    const Project start = document.project();
    int launches = 0;
    controller->work().setLaunchAnimation([&] { ++launches; });
    const struct {
        const char* name;
        std::function<void(Student&)> meanwhile;
        bool written;
        int drafts;
    } cases[] = {
        {"nothing changed", {}, true, 1},
        {"the teacher confirmed a comment", [](Student& s) { s.generalComment = "Goed zo"; }, false, 1},
        {"the teacher wrote the proposal", [](Student& s) { s.generalCommentProposal = "Eigen tekst"; }, false, 1},
        // Drafted again from the new scores, then written.
        {"a score changed", [](Student& s) { s.scores.insert("2a", 1); }, true, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Goes back to the project without comments, so the proposal written by the previous case
        // does not count as a result of this one.
        controller->write(start, "terug");
        auto service = std::make_shared<GatedLocalWork>();
        controller->work().setLocalWorkService(service);
        // Taken after the project was put back, so that write is not part of the count.
        const int undo = document.undoStack().count();
        controller->work().generatePendingFeedback();
        ASSERT_TRUE(controller->work().feedback().isRunning());
        ASSERT_EQ(tasks.entries().size(), 1);
        EXPECT_EQ(tasks.entries()[0].activity.kind, BackgroundTaskActivity::Kind::feedback);
        EXPECT_EQ(tasks.entries()[0].activity.detail, QString("0 van 1"));
        // The teacher's change must come after the draft has started, otherwise the draft would
        // simply be made from the new state and nothing would be outdated.
        settleUntil([&] { return service->drafts() > 0; });
        ASSERT_EQ(service->drafts(), 1);
        // The first case has an empty function, which tests as false: nothing is written in
        // between.
        if (c.meanwhile) {
            Project changed = document.project();
            c.meanwhile(changed.students[WindowClass::anna]);
            controller->write(changed, "leraar");
        }
        service->release();
        settleUntil([&] { return !controller->work().feedback().isRunning(); });
        EXPECT_FALSE(controller->work().feedback().isRunning());
        EXPECT_EQ(service->drafts(), c.drafts);
        const Student& anna = document.project().students[WindowClass::anna];
        EXPECT_EQ(anna.generalCommentProposal == QString("Anna heeft netjes gewerkt."), c.written);
        // The teacher's change and the proposal are one undo step each. That gives 1 more for the
        // unchanged case, 1 for each of the two rejected drafts, and 2 when a score changed and
        // the second draft was written.
        EXPECT_EQ(document.undoStack().count(), undo + (c.meanwhile ? 1 : 0) + (c.written ? 1 : 0));
        // In the last case two questions have a score by now, which is still not all three, so the
        // same expectation of a partial proposal holds for both written cases.
        if (c.written) {
            // One of three questions graded: a partial proposal, by the model that answered.
            EXPECT_EQ(anna.generalCommentProposalWasPartial, true);
            EXPECT_EQ(anna.generalCommentModels, (QSet<LocalRecognitionModel>{LocalRecognitionModel::qwen}));
        }
        EXPECT_TRUE(tasks.entries().isEmpty());
    }
    // Each command started the queue from idle once.
    EXPECT_EQ(launches, 4);
}

// The question is about repeating work with the same model. It is asked only if the earlier
// comments came from the model that would write the new ones, and the answer decides whether the
// queue starts.
TEST_F(Window, TheCommentCommandAsksBeforeRepeatingTheModelsOwnComments)
{
    const Project start = document.project();
    // The fake records an alert as one text, with title, message and confirming button separated
    // by bars, so a single comparison covers all three.
    const QString repeat = "Opnieuw uitvoeren?|Dit project is al verwerkt met Vaste regels. Alleen ontbrekende en nog "
                           "niet bevestigde opmerkingen worden opnieuw gemaakt.|Voer opnieuw uit";
    const struct {
        const char* name;
        LocalRecognitionModel earlier;
        bool confirm;
        bool asks;
        bool queued;
    } cases[] = {
        // Without the local model the fixed rules write the comments.
        {"same model, cancelled", LocalRecognitionModel::rules, false, true, false},
        {"same model, repeated", LocalRecognitionModel::rules, true, true, true},
        {"another model", LocalRecognitionModel::qwen, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Project p = start;
        // Only the record of which model wrote is set, without any comment text. That record alone
        // is what brings up the question.
        p.students[WindowClass::anna].generalCommentModels = QSet<LocalRecognitionModel>{c.earlier};
        controller->write(p, "eerder");
        auto service = std::make_shared<GatedLocalWork>();
        controller->work().setLocalWorkService(service);
        alerts.asked.clear();
        alerts.answer = c.confirm;
        controller->work().generatePendingFeedback();
        EXPECT_EQ(alerts.asked, c.asks ? QStringList{repeat} : QStringList{});
        EXPECT_EQ(controller->work().feedback().isRunning(), c.queued);
        if (c.queued) {
            // While the queue runs the command does nothing.
            alerts.asked.clear();
            // Neither a second question nor a second queue: the command is ignored while comments
            // are being made, even in the case that asked the first time.
            controller->work().generatePendingFeedback();
            EXPECT_TRUE(alerts.asked.isEmpty());
        }
        // Ends the case before the next one replaces the service. The gate is opened first, so
        // that waiting for the pool can finish.
        service->release();
        controller->work().feedback().stop();
        WorkPool::shared().waitForDone();
        settle();
    }
    // Nobody due: nothing happens.
    Project none = start;
    // Anna has the only score in the class, so without it no pupil is due and the command ends
    // before it asks or queues anything.
    none.students[WindowClass::anna].scores.clear();
    controller->write(none, "leeg");
    controller->work().generatePendingFeedback();
    EXPECT_FALSE(controller->work().feedback().isRunning());
}

TEST_F(Window, AutomaticCommentsWaitForTheLocalModelAndRecordNoAttemptWithoutIt)
{
    // The test is about the missing model. The store is shared by the whole process, so this makes
    // sure that no installed model turns the expectations around.
    ASSERT_NE(QwenModelStore::shared().state().kind, QwenModelStore::State::Kind::installed);
    auto service = std::make_shared<GatedLocalWork>();
    controller->work().setLocalWorkService(service);
    controller->update([](WindowState& s) { s.preferences.automaticallyStartsLocalRecognition = true; });
    const QUuid anna = fixture.pupil(WindowClass::anna).id;
    // The automatic request is turned down and leaves no attempt behind. An attempt recorded here
    // would make the scheduler skip Anna later, when the model is there.
    EXPECT_FALSE(controller->work().enqueueStudentFeedback({anna}, false, true));
    EXPECT_FALSE(controller->work().feedback().isRunning());
    EXPECT_TRUE(state().automaticFeedbackAttempts.isEmpty());
    // The teacher's queueing records the scores, so the scheduler does not queue them again.
    EXPECT_TRUE(controller->work().enqueueStudentFeedback({anna}, true, false));
    EXPECT_TRUE(state().automaticFeedbackAttempts.contains(anna));
    service->release();
    controller->work().feedback().stop();
    WorkPool::shared().waitForDone();
    settle();
}

// Follows one action through the download states of the model. The action is kept aside and the
// store is looked at as the clock advances, which is why each change of state is followed by a
// step of the test's clock.
TEST_F(Window, ALocalRunWaitsForTheModelDownloadTheTeacherChose)
{
    QwenModelStore& store = QwenModelStore::shared();
    // The store outlives this test, so its state is kept here and put back in the last line.
    const QwenModelStore::State before = store.state();
    store.setState(QwenModelStore::State::notInstalled());
    int runs = 0;
    controller->work().withQwenDownloadOffer([&] { ++runs; });
    // The offer: the fake answers its first button, the download.
    ASSERT_EQ(alerts.presented.size(), 1);
    EXPECT_TRUE(alerts.presented[0].startsWith("Qwen downloaden?|Zervikon downloadt 3,11 GB aan modelbestanden."));
    ASSERT_TRUE(state().queuedQwenRecognition);
    // A second click waits silently.
    controller->work().withQwenDownloadOffer([&] { ++runs; });
    EXPECT_EQ(alerts.presented.size(), 1);
    store.setState(QwenModelStore::State::downloading(0.5));
    clock.advance(500ms);
    EXPECT_EQ(runs, 0);
    store.setState(QwenModelStore::State::installed());
    clock.advance(500ms);
    // The waiting action is cleared as it runs, so a later tick cannot run it again.
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(state().queuedQwenRecognition);

    // A step change drops the waiting action; a failed download shows its message.
    store.setState(QwenModelStore::State::notInstalled());
    controller->work().withQwenDownloadOffer([&] { ++runs; });
    ASSERT_TRUE(state().queuedQwenRecognition);
    // The action belonged to the step the teacher has left. The model is then reported as
    // installed and the clock moves on, yet the counter stays at 1.
    controller->selectWorkStep(WorkStep::linking);
    EXPECT_FALSE(state().queuedQwenRecognition);
    store.setState(QwenModelStore::State::installed());
    clock.advance(500ms);
    EXPECT_EQ(runs, 1);
    store.setState(QwenModelStore::State::failed("Download mislukt."));
    controller->work().withQwenDownloadOffer([&] { ++runs; });
    clock.advance(500ms);
    EXPECT_EQ(runs, 1);
    // The message of the failed download goes through the same failure state as other refused
    // actions, and the action itself is not run.
    EXPECT_EQ(state().failure, QString("Download mislukt."));
    store.setState(before);
}

TEST_F(Window, ARunTheTeacherStartsAsksWhenInputFilesAreMissing)
{
    auto service = std::make_shared<GatedLocalWork>();
    controller->work().setLocalWorkService(service);
    MarkingDocument withoutSolution = document.value();
    // Only the solution is missing, so the list in the question must have exactly one item.
    withoutSolution.project.solution.reset();
    document.write(withoutSolution);
    alerts.answer = false;
    EXPECT_FALSE(controller->work().recognizeScans(QList<PageRef>{fixture.page(4)}, ScanRecognitionScope::questions, false, false));
    ASSERT_EQ(alerts.asked.size(), 1);
    // The recorded text again joins title, message and button with bars. The missing file stands
    // behind a bullet character, which is spelled out by its code here.
    EXPECT_EQ(alerts.asked[0], QString("Bestanden voor automatische herkenning ontbreken|") + QChar(0x2022) +
                                   " Correctiemodel\n\nDoorgaan met de beschikbare bestanden?|Ga door");
    EXPECT_FALSE(controller->work().recognition().isRunning());
    alerts.answer = true;
    // The same call now goes ahead, because the answer to the question is the only thing that
    // changed.
    EXPECT_TRUE(controller->work().recognizeScans(QList<PageRef>{fixture.page(4)}, ScanRecognitionScope::questions, false, false));
    service->release();
    WorkPool::shared().waitForDone();
    settle();
}

// The review sheet and the merge are kept apart: the sheet only leaves its result behind, and the
// merge runs after the sheet has closed. The cases cover the ways to leave the sheet, and a name
// that is already taken, which puts a second sheet in between.
TEST_F(Window, TheRangeReviewParksItsImportAndTheMergeFollowsOnceItHasClosed)
{
    using ProjectWindowControllerTest::importOf;
    using ProjectWindowControllerTest::reviewOf;
    const QString existing = fixture.pupil(WindowClass::anna).name;
    const struct {
        const char* name;
        std::optional<ExcelSupport::ImportResult> import; // none: cancelled
        bool platformCloses;                              // the dialog went away by itself
        bool confirms;                                    // a merge confirmation comes up
        // The number of undo steps the case adds. A merge without any new pupil or question adds
        // none, so an import that changes nothing leaves no empty step to undo.
        int writes;
    } cases[] = {
        {"cancelled", std::nullopt, false, false, 0},
        {"closed by the platform", std::nullopt, true, false, 0},
        {"a clean merge with a new pupil", importOf({"Nieuw Kind"}, {}), false, false, 1},
        {"a merge that adds nothing", importOf({}, {}), false, false, 0},
        {"a duplicate name", importOf({existing, "Ander Kind"}, {}), false, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one project and one presenter, so everything is counted from where the
        // previous case ended.
        const qsizetype shownBefore = presenter.presented.size();
        const int undoBefore = document.undoStack().count();
        controller->sheets().presentSpreadsheetReview(reviewOf());
        ASSERT_EQ(presenter.presented.size(), shownBefore + 1);
        const WindowPresentation review = presenter.presented.last();
        EXPECT_EQ(review.sheet, WindowSheet::spreadsheetRangeReview);
        // The presentation is tied to this particular review by its id, so a later review counts
        // as a different sheet.
        EXPECT_EQ(review.identity,
                  controller->sheets().records().spreadsheetRangeReview->id.toString(QUuid::WithoutBraces));

        // The merge is computed only once the review is gone.
        QObject probe;
        int writesWhileShown = 0;
        QObject::connect(&document, &ProjectDocument::valueChanged, &probe, [&] {
            // Counts only writes made while this very review is still on screen; writes after it
            // has closed are expected.
            if (presenter.isShowing() && presenter.presented.last() == review)
                ++writesWhileShown;
        });
        if (c.import)
            controller->sheets().importFromSpreadsheetReview(*c.import);
        else if (c.platformCloses)
            presenter.answer(std::nullopt);
        else
            controller->sheets().cancelSpreadsheetReview();
        EXPECT_EQ(writesWhileShown, 0);
        EXPECT_FALSE(controller->sheets().records().spreadsheetRangeReview);
        // Nothing may stay parked, whichever way the sheet was left. An import left here could be
        // picked up when a later review closes.
        EXPECT_FALSE(controller->sheets().records().pendingSpreadsheetImport);
        EXPECT_FALSE(state().sheetRequests.contains(WindowSheet::spreadsheetRangeReview));
        if (c.confirms) {
            ASSERT_TRUE(controller->sheets().records().spreadsheetMergeReview);
            EXPECT_EQ(presenter.presented.last().sheet, WindowSheet::spreadsheetMergeReview);
            // The duplicate name has to be confirmed first: up to this point nothing has been
            // written, and the step is added by the call below.
            EXPECT_EQ(document.undoStack().count(), undoBefore);
            controller->sheets().continueSpreadsheetMerge();
            EXPECT_FALSE(controller->sheets().records().spreadsheetMergeReview);
            EXPECT_FALSE(state().sheetRequests.contains(WindowSheet::spreadsheetMergeReview));
        }
        EXPECT_FALSE(presenter.isShowing());
        EXPECT_EQ(document.undoStack().count(), undoBefore + c.writes);
    }
    QStringList names;
    for (const Student& s : document.project().students)
        names << s.name;
    // The project keeps the result of all cases. The new pupil of the third case and the one of
    // the last are there once, and the pupil with the duplicate name was not added a second time.
    EXPECT_EQ(names.count("Nieuw Kind"), 1);
    EXPECT_EQ(names.count("Ander Kind"), 1);
    EXPECT_EQ(names.count(existing), 1);
}

TEST_F(Window, TheOverprintExportRunsOnceTheOptionsHaveClosedWithTheLastOffsets)
{
    QList<std::pair<OverprintScope, double>> exports;
    // The check is inside the export because the moment counts: when it runs, the options sheet
    // must already have gone. Scope and offset are recorded together to show which values were
    // used.
    controller->sheets().setOverprintExport([&](OverprintScope scope, const OverprintCalibration& calibration) {
        EXPECT_FALSE(presenter.isShowing());
        exports.append({scope, calibration.frontX});
    });
    OverprintSummary summary;
    summary.sheetCount = 3;

    // Cancelled, or closed by the platform: no export.
    controller->sheets().presentOverprintOptions(summary);
    ASSERT_EQ(presenter.presented.size(), 1);
    EXPECT_EQ(presenter.presented[0].sheet, WindowSheet::overprintOptions);
    EXPECT_EQ(presenter.presented[0].identity, summary.id.toString(QUuid::WithoutBraces));
    controller->sheets().cancelOverprintOptions();
    controller->sheets().presentOverprintOptions(summary);
    // An empty answer stands for a sheet that went away by itself. It is treated like a
    // cancellation, including the clearing of the summary.
    presenter.answer(std::nullopt);
    EXPECT_TRUE(exports.isEmpty());
    EXPECT_FALSE(controller->sheets().records().overprintSummary);

    // The offsets the sheet edited last go with the export.
    for (const OverprintScope scope : {OverprintScope::testSheet, OverprintScope::batch}) {
        controller->sheets().presentOverprintOptions(summary);
        // Changed after the sheet has come up, so the export must read the offsets at its start
        // and not the ones from the moment of presenting. The values differ per scope: 1.0 for the
        // test sheet and 2.5 for the batch.
        controller->stateRecord().overprintCalibration.frontX = scope == OverprintScope::batch ? 2.5 : 1.0;
        controller->sheets().exportFromOverprintOptions(scope);
        // The parked choice is used up by the export. If it stayed, the next sheet that is merely
        // cancelled could start an export.
        EXPECT_FALSE(controller->sheets().records().pendingOverprint);
    }
    EXPECT_EQ(exports, (QList<std::pair<OverprintScope, double>>{{OverprintScope::testSheet, 1.0}, {OverprintScope::batch, 2.5}}));

    // A step that becomes blocked takes the options down with nothing parked.
    controller->sheets().presentOverprintOptions(summary);
    controller->selectWorkStepNow(WorkStep::analysis);
    Project empty = document.project();
    for (Student& s : empty.students)
        s.scores.clear();
    // Scores, scans and assigned pages all go, so that the analysis step has nothing left to work
    // with.
    empty.scans.clear();
    for (Student& s : empty.students)
        s.setPages({});
    controller->write(empty, "leeg");
    ASSERT_TRUE(controller->isBlocked());
    EXPECT_FALSE(controller->sheets().records().overprintSummary);
    EXPECT_FALSE(presenter.isShowing());
    // Still the two exports from the loop: taking the sheet down is not a choice to export.
    EXPECT_EQ(exports.size(), 2);
}

TEST_F(Window, SigningOutClosesTheCloudSheets)
{
    controller->sheets().presentSheet(WindowSheet::cloudAssessmentRun, "run");
    // It is the change from signed in to signed out that closes the sheet. No sign-in has come
    // before this first call, so it changes nothing and the sheet is still requested after the
    // next line.
    controller->setSignedIn(false);
    controller->setSignedIn(true);
    EXPECT_TRUE(state().sheetRequests.contains(WindowSheet::cloudAssessmentRun));
    controller->setSignedIn(false);
    EXPECT_FALSE(state().sheetRequests.contains(WindowSheet::cloudAssessmentRun));
    EXPECT_EQ(presenter.dismissed.last().sheet, WindowSheet::cloudAssessmentRun);
    controller->setSignedIn(true);
    // The selection sheet follows the same rule as the run sheet; both depend on the account.
    controller->sheets().presentSheet(WindowSheet::cloudSelection, "batch");
    controller->setSignedIn(false);
    EXPECT_TRUE(state().sheetRequests.isEmpty());
}

TEST_F(Window, AnOpenActionMenuTakesNoKeysAndGoesWithAResetRequestOrABlockedStep)
{
    // The menu has no items, which is enough here: only whether it is open plays a part.
    const AssignmentActionMenu menu{AssignmentActionMenu::Kind::imports, ActionMenuPosition{0, 8}, {}};
    controller->menus().openActionMenu(menu);
    EXPECT_FALSE(controller->keys().handleMarkingKey(MarkingKey::right));
    // The request closes the menu and brings up the question for the current step, so menu and
    // alert are never open together.
    controller->resets().requestWorkflowReset();
    EXPECT_FALSE(controller->menus().actionMenu());
    EXPECT_EQ(state().workflowReset, WorkStep::assignment);
    // Cancelled, so that the second half starts without an open question and with the project
    // intact.
    presenter.answer(1);

    controller->selectWorkStepNow(WorkStep::marking);
    controller->menus().openActionMenu(menu);
    Project empty = document.project();
    empty.scans.clear();
    for (Student& s : empty.students)
        s.setPages({});
    controller->write(empty, "leeg");
    ASSERT_TRUE(controller->isBlocked());
    EXPECT_FALSE(controller->menus().actionMenu());
}

TEST_F(Window, RemovingAScanFileDropsItsCachedPageSizes)
{
    Project p = document.project();
    const ScanFile extra(QUuid::createUuid(), "tweede.pdf", blankPages({a4Points}));
    p.scans.append(extra);
    controller->write(p, "scan");
    // The cache is given the file contents by scan id, and both files are in the table so that
    // each gets an entry.
    QHash<QUuid, QByteArray> sources;
    for (const ScanFile& scan : p.scans)
        sources.insert(scan.id, scan.data());
    controller->scanPageSizeCache().sizes({fixture.page(0), PageRef{extra.id, 0}}, sources);
    ASSERT_TRUE(controller->scanPageSizeCache().scans().contains(extra.id));

    // The copy still holds both files, with the added one last, so this takes away exactly that
    // file.
    p.scans.removeLast();
    controller->write(p, "weg");
    EXPECT_TRUE(controller->lastReactions().contains(WindowReaction::scanFiles));
    EXPECT_FALSE(controller->scanPageSizeCache().scans().contains(extra.id));
    // The entry of the remaining file has to stay: the cache is trimmed and not emptied.
    EXPECT_TRUE(controller->scanPageSizeCache().scans().contains(fixture.page(0).scanID));
}

// The panel is fed by the reaction pass. The test counts refreshes rather than only reading the
// last, because the panel should be handed a snapshot when its content differs and be left alone
// otherwise.
TEST_F(Window, TheOpenInfoPanelFollowsTheProjectAndClosesWhenTheStepIsBlocked)
{
    ProjectWindowControllerTest::RecordingInfoPanel panel;
    controller->setInfoPanel(&panel);
    controller->selectWorkStepNow(WorkStep::marking);
    EXPECT_EQ(panel.steps.last(), WorkStep::marking);
    const Student anna = fixture.pupil(WindowClass::anna);
    controller->update([&](WindowState& s) {
        s.studentID = anna.id;
        s.questionNumber = QString("2a");
    });
    ASSERT_FALSE(panel.refreshed.isEmpty());
    EXPECT_EQ(panel.refreshed.last(), controller->infoPanelSnapshot());
    EXPECT_EQ(panel.refreshed.last().context, anna.name + " \u00b7 " + Question::displayLabel("2a"));

    // A new score of the same answer is a new snapshot: the panel shows it.
    const qsizetype before = panel.refreshed.size();
    Project p = document.project();
    p.students[WindowClass::anna].scores.insert("2a", 3);
    controller->write(p, "score");
    ASSERT_EQ(panel.refreshed.size(), before + 1);
    EXPECT_EQ(panel.refreshed.last().sections[0].rows[1].value, "2/3");
    // An empty change still runs through the update, but the snapshot comes out the same and the
    // panel is not refreshed.
    controller->update({});
    EXPECT_EQ(panel.refreshed.size(), before + 1);

    p.scans.clear();
    for (Student& s : p.students)
        s.setPages({});
    controller->write(p, "leeg");
    ASSERT_TRUE(controller->isBlocked());
    EXPECT_EQ(panel.closes, 1);
    // The panel is a local object and goes before the controller does, so it has to be detached
    // here.
    controller->setInfoPanel(nullptr);
}

// The list of proposals is optional, and an empty list is not the same as none. The test goes down
// from two proposals to none to see that the last rejection removes the list itself.
TEST_F(Window, RejectingTheLastCloudProposalsLeavesNoProposalList)
{
    Project p = document.project();
    CloudFrameProposal first, second;
    first.id = QUuid::createUuid();
    second.id = QUuid::createUuid();
    p.cloudLinkingProposals = QList<CloudFrameProposal>{first, second};
    controller->write(p, "voorstellen");
    const int undo = document.undoStack().count();

    // An id that matches no proposal changes nothing, and therefore adds no undo step either.
    controller->sheets().rejectCloudLinkingProposals({QUuid::createUuid()});
    EXPECT_EQ(document.undoStack().count(), undo);
    controller->sheets().rejectCloudLinkingProposals({first.id});
    ASSERT_TRUE(document.project().cloudLinkingProposals);
    ASSERT_EQ(document.project().cloudLinkingProposals->size(), 1);
    EXPECT_EQ(document.project().cloudLinkingProposals->first().id, second.id);
    controller->sheets().rejectCloudLinkingProposals({second.id});
    EXPECT_FALSE(document.project().cloudLinkingProposals);
    // Two rejections that each removed a proposal give two steps, and the unknown id gives none.
    EXPECT_EQ(document.undoStack().count(), undo + 2);
}
