/*
 * Checks what a project window shows and how it keeps its place, first through the stateless
 * presentation functions and then through models built over fake window services. The fixture owns
 * one document with a file path and a single score, and each model in a test gets its context from
 * that document or from a second one. Choosing a step writes to both the document and the session,
 * and a later model reads that record back. The reset passes through window checks and an alert
 * before it changes the project through the undo stack.
 */
#include "Zervikon/MainWindow/ContentViewModel.h"

#include "Zervikon/Model/CollegeColors.h"
#include "Zervikon/ProjectFile/ProjectWindowPlacement.h"
#include "Zervikon/Model/ScanFile.h"
#include "Zervikon/Session/BackgroundTasks.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "Zervikon/Session/ProjectSession.h"
#include "Zervikon/Model/ZervikonPreferences.h"
#include "tests/support/Fakes.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/ProjectBuilder.h"
#include "tests/support/WindowServices.h"

#include <QUndoStack>
#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;
using zv::test::a4Points;
using zv::test::blankPages;

namespace {

MarkingDocument documentOf(const Project& project)
{
    MarkingDocument d;
    d.project = project;
    return d;
}

// The one score, 2 under key "1" for the first student, gives the reset of the marking step
// something to remove. The reset test relies on it: the action is enabled while the score exists
// and disabled once it is gone.
Project gradedProject()
{
    Project p = classProject();
    p.students[0].scores.insert("1", 2);
    return p;
}

// A window over fakes: its own preferences, clock, task centre, window system, alerts and panels.
class WorkspaceModel : public ::testing::Test, protected WindowServices {
protected:
    // The path is needed as well as the project, because the session's record of the workspace
    // position is looked up by file path.
    WorkspaceModel() : document(documentOf(gradedProject())) { document.setFilePath(QString("/tmp/klas.zervik")); }
    ProjectWindowContext context() { return contextFor(document); }
    // Builds a context for another document over the same fake services, so that two documents can
    // share one session record.
    ProjectWindowContext contextOf(ProjectDocument& d) { return contextFor(d); }
    ProjectDocument document;
    // Only its address matters: the tests compare it with the key window, the sheet set and the
    // window passed to the alert.
    QObject window; // the project window, as the window system names it
};

} // namespace

TEST(ContentViewPresentation, SummaryAndToolbarOfAProject)
{
    // The two scans have 2 and 1 pages, so the summary must give 2 scans and 3 pages. The three
    // cases also cover zero, singular and plural word forms, and the first line that appears when
    // class name and exam title are filled in.
    Project full = classProject({"Anouk", "Bram", "Chloë"}, {"1"});
    full.className = QString("4B");
    full.examTitle = QString("Toets hoofdstuk 3");
    full.scans.append(ScanFile(QUuid::createUuid(), "a.pdf", blankPages({a4Points, a4Points})));
    full.scans.append(ScanFile(QUuid::createUuid(), "b.pdf", blankPages({a4Points})));
    Project single = classProject({"Anouk"}, {"1"});
    single.scans.append(ScanFile(QUuid::createUuid(), "a.pdf", blankPages({a4Points})));
    const struct {
        Project project;
        QString summary;
    } cases[] = {
        {Project(), "0 leerlingen · 0 opgaven · 0 scans"},
        {single, "1 leerling · 1 opgave · 1 scan (1 pagina)"},
        {full, "4B – Toets hoofdstuk 3\n3 leerlingen · 1 opgave · 2 scans (3 pagina's)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ContentViewPresentation::summary(c.project), c.summary);

    ContentViewState state;
    state.step = WorkStep::analysis;
    const ContentViewShown saturated = ContentViewPresentation::shown(state, "Wiskunde 4B", full, true);
    EXPECT_EQ(saturated.title, "Wiskunde 4B");
    EXPECT_EQ(saturated.stepLine, "Werkstap: Analyseren");
    EXPECT_EQ(saturated.toolbarTitle, "Analyseren");
    EXPECT_EQ(saturated.toolbarColor, CollegeColors::analyseGreen());
    // With saturation off the colour is an empty optional rather than some neutral colour, so a
    // caller has to test it before use.
    EXPECT_FALSE(ContentViewPresentation::shown(state, "Wiskunde 4B", full, false).toolbarColor);
}

TEST_F(WorkspaceModel, TheToolbarColourFollowsTheWindowsPreferences)
{
    ContentViewModel model(context());
    // Compares with the default constant instead of true or false, so the check still holds if the
    // default changes.
    EXPECT_EQ(model.shown().toolbarColor.has_value(), ZervikonPreferences::defaultSaturatedToolbarColors);
    // The model gets no call between the change and the next shown(), so the new value has to be
    // picked up without the test's help.
    prefs.preferences.setValue(ZervikonPreferences::saturatedToolbarColorsKey, false);
    EXPECT_FALSE(model.shown().toolbarColor);
    prefs.preferences.setValue(ZervikonPreferences::saturatedToolbarColorsKey, true);
    // The colour is that of the assignment step, where a model without a stored position starts.
    EXPECT_EQ(model.shown().toolbarColor, CollegeColors::assignBlue());
    EXPECT_TRUE(ContentViewModel::showsPreference(ZervikonPreferences::saturatedToolbarColorsKey));
    EXPECT_FALSE(ContentViewModel::showsPreference(ZervikonPreferences::numberGradingCurlsKey));
}

TEST_F(WorkspaceModel, AChosenStepIsKeptAsTheWorkspacePositionAndRestored)
{
    {
        ContentViewModel model(context());
        EXPECT_EQ(model.state().step, WorkStep::assignment);
        // Selecting the step that is already current reports false and records no resume position.
        // Only the later change to marking creates one.
        EXPECT_FALSE(model.selectStep(WorkStep::assignment));
        EXPECT_FALSE(model.state().resume);
        ASSERT_TRUE(model.selectStep(WorkStep::marking));
        EXPECT_EQ(model.shown().stepLine, "Werkstap: Zervikon");
        // The position must exist in two places, the document's window placement and the session.
        // The ASSERT lines come first because the next checks dereference the optionals.
        ASSERT_TRUE(document.value().windowPlacement()->resume());
        EXPECT_EQ(document.value().windowPlacement()->resume()->step, WorkStep::marking);
        ASSERT_TRUE(session.workspaceResume(document.filePath()));
        EXPECT_EQ(session.workspaceResume(document.filePath())->step, WorkStep::marking);
        // Closing writes the session's positions at once, without waiting for the clock.
        EXPECT_FALSE(prefs.preferences.contains(ProjectSession::workspacePositionsKey));
        model.windowWillClose();
        EXPECT_TRUE(prefs.preferences.contains(ProjectSession::workspacePositionsKey));
    }
    // A new window of the document resumes at the step.
    ContentViewModel again(context());
    EXPECT_EQ(again.state().step, WorkStep::marking);

    // Without a record in the file the session's record counts.
    ProjectDocument other(documentOf(classProject()));
    // Sharing the path is what connects this fresh document to the session record written above;
    // its own project holds no resume position.
    other.setFilePath(document.filePath());
    ContentViewModel fromSession(contextOf(other));
    // Resuming from the session does not copy the position into the document, which still has no
    // record after the model is built.
    EXPECT_FALSE(other.value().windowPlacement()->resume());
    EXPECT_EQ(fromSession.state().step, WorkStep::marking);
}

TEST_F(WorkspaceModel, TheResetIsAskedOnlyOfTheKeyWindowWithoutSheetAndWritesOneUndoStep)
{
    ContentViewModel model(context());
    model.selectStep(WorkStep::marking);
    EXPECT_TRUE(model.workflowResetAction().isEnabled);
    EXPECT_EQ(model.workflowResetAction().step, WorkStep::marking);

    // The list of asked alerts accumulates, so this check works only before the first permitted
    // request. Each call below leaves one condition in the way and the condition is undone before
    // the next.
    const auto blocked = [&](const char* why) {
        model.requestWorkflowReset(&window);
        EXPECT_TRUE(alerts.asked.isEmpty()) << why;
    };
    blocked("not the key window");
    windows.key = &window;
    windows.sheets.insert(&window);
    blocked("a sheet is attached");
    windows.sheets.clear();
    windows.modal = true;
    blocked("a modal window runs");
    windows.modal = false;

    // A refused alert counts as asked but must leave the undo stack empty.
    alerts.answer = false;
    model.requestWorkflowReset(&window);
    ASSERT_EQ(alerts.asked.size(), 1);
    EXPECT_EQ(alerts.windows[0], &window);
    // The fake alert joins title, message and confirmation text with a bar, so one comparison
    // covers all three and their order.
    EXPECT_EQ(alerts.asked[0], WorkflowReset::resetWarningTitle(WorkStep::marking) + "|" +
                                   WorkflowReset::confirmationMessage(WorkStep::marking) + "|" +
                                   WorkflowReset::resetConfirmation(WorkStep::marking));
    EXPECT_EQ(document.undoStack().count(), 0);

    alerts.answer = true;
    model.requestWorkflowReset(&window);
    EXPECT_EQ(alerts.asked.size(), 2);
    EXPECT_TRUE(document.project().students[0].scores.isEmpty());
    EXPECT_EQ(document.undoStack().count(), 1);
    EXPECT_EQ(document.undoStack().undoText(), "Zervikon resetten");
    // The window is still key and free of sheets, so it is the lack of anything left to reset that
    // disables the action here. Calling resetWorkflow directly then returns false and adds no
    // empty undo step.
    EXPECT_FALSE(model.workflowResetAction().isEnabled);
    EXPECT_FALSE(model.canRequestWorkflowReset(&window));
    EXPECT_FALSE(model.resetWorkflow(WorkStep::marking));
    EXPECT_EQ(document.undoStack().count(), 1);
}
