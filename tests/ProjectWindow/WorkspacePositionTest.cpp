/*
 * Checks how the user's place in a project is captured, kept and brought back. restoreWorkspace
 * takes a stored resume, tests it against the project and fills a WindowState; capture turns the
 * state into a position for the current step; remember hands the result to the placement and the
 * session and asks for a save. Restoring comes first, since remember keeps nothing until it has
 * run. The Window fixture bundles a state with these keepers, while tests that need no storage
 * work on a bare WindowState.
 */
#include "Platform/Preferences/Preferences.h"
#include "Zervikon/ProjectFile/ProjectWindowPlacement.h"
#include "Zervikon/ProjectWindow/WindowLookups.h"
#include "Zervikon/ProjectWindow/WorkspacePosition.h"
#include "Zervikon/Session/ProjectSession.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/ProjectBuilder.h"
#include "tests/support/WindowFixtures.h"
#include "tests/support/WindowServices.h"

#include <gtest/gtest.h>

using namespace zv;
using namespace zv::WorkspacePosition;
using zv::test::WindowClass;

namespace WorkspacePositionTest {

using Position = ProjectWorkspaceResume::Position;
const PDFViewMap noStoredViews;

// A window over a document placement and the app's session.
struct Window {
    Window()
    {
        placement->setPreferences(&services.prefs.preferences);
        state.projectURL = QString("/tmp/wstate-position.zervik");
    }
    // The save callback holds this, so the Window must stay in place while the keepers are in use.
    // Counting the calls shows when a save is really asked for.
    Keepers keepers() { return {&services.session, placement.get(), [this] { ++saves; }}; }
    void restore(const Project& project) { restoreWorkspace(state, project, noStoredViews, keepers()); }

    // Declared before placement and so destroyed after it, because the placement is given a
    // pointer to the preferences in here.
    test::WindowServices services;
    std::shared_ptr<ProjectWindowPlacement> placement = ProjectWindowPlacement::create();
    WindowState state;
    int saves = 0;
};

ProjectWorkspaceResume storedAt(WorkStep step, const Position& position)
{
    // Positions are filed under the raw text of their step, such as "assignment", so this resume
    // holds a position for one step only.
    ProjectWorkspaceResume r;
    r.step = step;
    r.positions.insert(rawValueString(step), position);
    return r;
}

} // namespace WorkspacePositionTest

using namespace WorkspacePositionTest;

TEST(WorkspacePosition, NothingIsKeptBeforeTheRestoreAndEverythingAfter)
{
    const WindowClass w = test::windowClass();
    Window window;
    window.state.markingPDFSplit = false;
    // The state has not been restored yet, so nothing may be written: the start values would
    // otherwise replace a stored place before it is read.
    remember(window.state, true, window.keepers());
    EXPECT_FALSE(window.placement->resume());
    EXPECT_FALSE(window.services.session.workspaceResume(window.state.projectURL));
    EXPECT_EQ(window.saves, 0);

    // Nothing stored: the assign step with the default selection.
    window.restore(w.project);
    EXPECT_TRUE(window.state.didRestoreWorkspace);
    EXPECT_EQ(window.state.workStep, WorkStep::assignment);
    EXPECT_EQ(window.state.studentID, w.pupil(WindowClass::anna).id);
    EXPECT_EQ(window.state.questionNumber, "1");
    EXPECT_EQ(window.state.scanPage, w.page(0));
    EXPECT_EQ(window.state.selectedScanPages, QSet<PageRef>{w.page(0)});

    remember(window.state, true, window.keepers());
    const auto kept = window.placement->resume();
    ASSERT_TRUE(kept);
    EXPECT_EQ(*kept, window.state.workspaceResume);
    EXPECT_EQ(window.services.session.workspaceResume(window.state.projectURL), kept);
    // The split was switched off before the restore and is still off, so a restore without stored
    // data leaves this part of the layout alone.
    EXPECT_EQ(kept->markingPDFSplit, false);
    EXPECT_EQ(kept->positions.value("assignment").scanPage, w.page(0));
    EXPECT_EQ(window.saves, 1);
    remember(window.state, true, window.keepers());
    EXPECT_EQ(window.saves, 1); // unchanged: no second save

    // A blocked step records the layout and the step, not its position.
    window.state.workStep = WorkStep::linking;
    window.state.sidebarVisible = false;
    remember(window.state, false, window.keepers());
    EXPECT_EQ(window.state.workspaceResume.step, WorkStep::linking);
    EXPECT_EQ(window.state.workspaceResume.sidebarVisible, false);
    EXPECT_FALSE(window.state.workspaceResume.positions.contains("linking"));

    // An invalid calibration keeps the one stored before.
    window.state.overprintCalibration = OverprintCalibration{1, 1, 1, 1};
    // Records the calibration of ones first, so that there is one to fall back on when frontX
    // becomes 60 and the new calibration is refused.
    remember(window.state, false, window.keepers());
    window.state.overprintCalibration.frontX = 60;
    EXPECT_EQ(layout(window.state).overprintCalibration, (OverprintCalibration{1, 1, 1, 1}));

    // A second restore does nothing.
    window.state.studentID.reset();
    window.restore(w.project);
    EXPECT_FALSE(window.state.studentID);
}

TEST(WorkspacePosition, CapturedFieldsDependOnTheStep)
{
    const WindowClass w = test::windowClass();
    WindowState s;
    s.studentID = w.pupil(WindowClass::bram).id;
    s.questionNumber = "2a";
    s.scanPage = w.page(2);
    s.gradingScanPage = w.page(3);
    s.horizontal = false;
    s.referenceTab = ReferenceTab::both;
    s.assignmentStudentSort = StudentSort::surname;
    s.studentSort = StudentSort::givenName;
    s.linkingIssuesOnly = true;
    // The exercise has both a visible and a restored page, the solution a restored one only. The
    // visible page wins, which gives 2 for the exercise and 1 for the solution.
    s.referenceVisiblePages = {{InputKind::exercise, 2}};
    s.restoredReferencePages = {{InputKind::exercise, 5}, {InputKind::solution, 1}};
    s.analysisStudentID = w.pupil(WindowClass::anna).id;
    s.visibleAnalysisPage = VisibleAnalysisPage{w.pupil(WindowClass::anna).id, QString("1"), 4};
    s.analysisOverprintPage = AnalysisOverprintPage::of(w.page(5));
    s.analysisSort = StudentSort::surname;

    s.workStep = WorkStep::marking;
    Position p = capture(s);
    EXPECT_EQ(p.scanPage, w.page(3));
    EXPECT_EQ(p.sort, "givenName");
    // Marking has its own filter, so linkingIssuesOnly being true does not reach it.
    EXPECT_EQ(p.issuesOnly, false);
    EXPECT_EQ(p.exercisePage, 2);
    EXPECT_EQ(p.solutionPage, 1);
    EXPECT_EQ(p.referenceTab, "both");
    EXPECT_EQ(p.horizontal, false);
    EXPECT_FALSE(p.reference);
    EXPECT_FALSE(p.analysisMode || p.analysisPage || p.overprintPage || p.feedbackStudent || p.overprintSort);

    s.workStep = WorkStep::linking;
    s.assignmentReference = InputKind::solution;
    s.visibleScanPage = w.page(4);
    p = capture(s);
    EXPECT_EQ(p.scanPage, w.page(2)); // the selected page while a reference is chosen
    EXPECT_EQ(p.reference, "solution");
    EXPECT_EQ(p.sort, "surname");
    EXPECT_EQ(p.issuesOnly, true);
    s.assignmentReference.reset();
    EXPECT_EQ(capture(s).scanPage, w.page(4));

    s.workStep = WorkStep::analysis;
    p = capture(s);
    EXPECT_EQ(p.student, w.pupil(WindowClass::anna).id);
    EXPECT_EQ(p.question, "1"); // from the matching visible page
    EXPECT_EQ(p.analysisPage, 4);
    EXPECT_EQ(p.overprintPage, w.page(5));
    EXPECT_EQ(p.analysisMode, "statistics");
    EXPECT_EQ(p.overprintSort, "importOrder");
    // Each optional is tested for presence, not for its value: horizontal is false in the state,
    // and a captured false would still fail here.
    EXPECT_FALSE(p.scanPage || p.reference || p.referenceTab || p.horizontal || p.exercisePage || p.solutionPage);
    s.analysisQuestionNumber = "2a"; // the visible page no longer matches
    // With question 2a chosen, the visible page of question 1 no longer counts, and the restored
    // page 7 takes the place of page 4.
    s.restoredAnalysisPage = 7;
    p = capture(s);
    EXPECT_EQ(p.question, "2a");
    EXPECT_EQ(p.analysisPage, 7);
}

TEST(WorkspacePosition, RestoredPositionsAreCheckedAgainstTheProject)
{
    WindowClass w = test::windowClass();
    const QUuid bram = w.pupil(WindowClass::bram).id;
    // Each row carries its own check, because the steps fill different fields of the state. The
    // positions use designated initialisers, which C++ accepts only in the order in which the
    // fields are declared.
    const struct {
        const char* name;
        WorkStep step;
        Position position;
        bool withSolution;
        std::function<void(const WindowState&)> check;
    } cases[] = {
        {"grading: removed student and question fall back", WorkStep::marking,
         Position{.student = QUuid::createUuid(), .question = QString("9"), .scanPage = PageRef{QUuid::createUuid(), 0},
                  .sort = QString("surname"), .issuesOnly = true},
         false, [&](const WindowState& s) {
             EXPECT_EQ(s.studentID, w.pupil(WindowClass::anna).id); // first of the workflow students
             EXPECT_EQ(s.questionNumber, "1");
             EXPECT_EQ(s.gradingScanPage, w.page(1)); // where question 1 is linked
             EXPECT_EQ(s.studentSort, StudentSort::surname);
             EXPECT_TRUE(s.gradingOnlyUngraded);
             EXPECT_EQ(s.restoredWorkspaceSelection, (WorkspacePositionSelection{s.studentID, s.questionNumber}));
         }},
        {"grading: a stored page of the answer", WorkStep::marking,
         Position{.student = bram, .question = QString("2b"), .scanPage = w.page(3), .horizontal = false}, false,
         [&](const WindowState& s) {
             EXPECT_EQ(s.gradingScanPage, w.page(3));
             EXPECT_FALSE(s.horizontal);
             EXPECT_EQ(s.restoredScanPage, w.page(3)); // it is the scan view's target
         }},
        {"link: a reference only with its document", WorkStep::linking,
         Position{.student = bram, .reference = QString("solution"), .solutionPage = 2}, false,
         [&](const WindowState& s) {
             // The project has no solution in this row, so the reference is dropped. The page
             // stored for it is kept all the same and waits in restoredReferencePages.
             EXPECT_FALSE(s.assignmentReference);
             EXPECT_EQ(s.scanPage, w.page(2)); // the stored student's first page
             EXPECT_EQ(s.restoredReferencePages, (QMap<InputKind, qint64>{{InputKind::solution, 2}}));
         }},
        {"link: the solution with its document", WorkStep::linking,
         Position{.student = bram, .scanPage = w.page(5), .reference = QString("solution"), .referenceTab = QString("x")}, true,
         [&](const WindowState& s) {
             EXPECT_EQ(s.assignmentReference, InputKind::solution);
             EXPECT_EQ(s.scanPage, w.page(5));
             EXPECT_EQ(s.selectedScanPages, QSet<PageRef>{w.page(5)});
             EXPECT_EQ(s.scanRangeAnchor, w.page(5));
             EXPECT_EQ(s.referenceTab, ReferenceTab::solution); // unknown text: unchanged
         }},
        {"assign: browsing replaces the browsed pages", WorkStep::assignment,
         Position{.reference = QString("solution"), .exercisePage = 1, .solutionPage = 3}, true,
         [&](const WindowState& s) {
             // In the assignment step the stored reference pages go to the browsed pages and not,
             // as in linking, to the restored ones.
             EXPECT_EQ(s.referenceBrowsePages, (QMap<InputKind, qint64>{{InputKind::exercise, 1}, {InputKind::solution, 3}}));
             EXPECT_TRUE(s.restoredReferencePages.isEmpty());
         }},
        {"analysis: a removed question drops the page", WorkStep::analysis,
         Position{.student = bram, .question = QString("9"), .analysisMode = QString("Overprint"), .analysisPage = 3,
                  .overprintPage = w.page(4), .feedbackStudent = QUuid(), .sort = QString("givenName"),
                  .overprintSort = QString("nameDescending")},
         false, [&](const WindowState& s) {
             EXPECT_EQ(s.analysisMode, AnalysisWorkspaceMode::statistics);
             EXPECT_EQ(s.analysisStudentID, bram);
             EXPECT_FALSE(s.analysisQuestionNumber);
             // Page 3 was stored together with question 9 and goes when the question goes, while
             // the overprint page is checked on its own and survives.
             EXPECT_FALSE(s.restoredAnalysisPage);
             EXPECT_EQ(s.restoredAnalysisSelection, (WorkspacePositionSelection{bram, std::nullopt}));
             EXPECT_EQ(s.analysisOverprintPage, AnalysisOverprintPage::of(w.page(4)));
             EXPECT_EQ(s.analysisSort, StudentSort::givenName);
             EXPECT_EQ(s.analysisOverprintSort, AnalysisOverprintSort::nameDescending);
             EXPECT_FALSE(s.feedbackIssuesOnly);
             EXPECT_FALSE(s.studentID); // the other steps' selection is left alone
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row works on a copy of the project, so a solution added for one row is not there in
        // the next.
        Project p = w.project;
        if (c.withSolution)
            p.solution = test::blankPdf(4);
        Window window;
        window.placement->restore(storedAt(c.step, c.position), std::nullopt);
        // A restore into a step other than analysis must give a new navigation id, which only a
        // comparison with the id from before can show.
        const QUuid token = window.state.scanNavigationID;
        window.restore(p);
        EXPECT_EQ(window.state.workStep, c.step);
        EXPECT_EQ(window.state.toolbarStep, c.step);
        if (c.step != WorkStep::analysis)
            EXPECT_NE(window.state.scanNavigationID, token);
        c.check(window.state);
    }
}

TEST(WorkspacePosition, SelectionRepair)
{
    WindowClass w = test::windowClass();
    const Project& p = w.project;
    // Dirk, who is exempt, gives way to Anna in marking but stays in the assignment step. Cas, who
    // is missing, stays even in marking. A stale id is replaced in assignment, whereas analysis
    // leaves even a null student id alone and mends just the question, from 7 to 1.
    const struct {
        const char* name;
        WorkStep step;
        std::optional<QUuid> student;
        std::optional<QString> question;
        std::optional<QUuid> expectedStudent;
        std::optional<QString> expectedQuestion;
    } cases[] = {
        {"grading: exempt student replaced", WorkStep::marking, w.pupil(WindowClass::dirk).id, QString("2a"),
         w.pupil(WindowClass::anna).id, QString("2a")},
        {"grading: missing student stays", WorkStep::marking, w.pupil(WindowClass::cas).id, QString("2a"),
         w.pupil(WindowClass::cas).id, QString("2a")},
        {"assign: a stale id takes the first student", WorkStep::assignment, QUuid::createUuid(), std::nullopt,
         w.pupil(WindowClass::anna).id, QString("1")},
        {"assign: an exempt student stays", WorkStep::assignment, w.pupil(WindowClass::dirk).id, QString("2b"),
         w.pupil(WindowClass::dirk).id, QString("2b")},
        {"analysis: no student change, the question is repaired", WorkStep::analysis, QUuid(), QString("7"), QUuid(),
         QString("1")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WindowState s;
        s.workStep = c.step;
        s.studentID = c.student;
        s.questionNumber = c.question;
        restoreSelection(s, p, noStoredViews);
        EXPECT_EQ(s.studentID, c.expectedStudent);
        EXPECT_EQ(s.questionNumber, c.expectedQuestion);
    }

    WindowState link;
    link.workStep = WorkStep::linking;
    link.scanPage = w.page(3);
    // A page that is still valid keeps its whole selection; the repair must not shrink two
    // selected pages to the current one.
    link.selectedScanPages = {w.page(3), w.page(4)};
    restoreSelection(link, p, noStoredViews);
    EXPECT_EQ(link.scanPage, w.page(3));
    EXPECT_EQ(link.selectedScanPages.size(), 2);

    WindowState grading;
    grading.workStep = WorkStep::marking;
    restoreSelection(grading, p, noStoredViews);
    EXPECT_EQ(grading.gradingScanPage, w.page(1)); // Anna, question 1, linked on page 1
    // Page 5 differs from the page derived for Anna and question 1, so it shows that the derived
    // page is filled in only where none is set.
    grading.gradingScanPage = w.page(5);
    restoreSelection(grading, p, noStoredViews);
    EXPECT_EQ(grading.gradingScanPage, w.page(5)); // a set page stays

    WindowState empty;
    restoreSelection(empty, Project(), noStoredViews);
    EXPECT_FALSE(empty.studentID || empty.questionNumber || empty.scanPage);

    WindowState nav;
    nav.visibleScanPage = w.page(1);
    nav.restoredScanPage = w.page(1);
    // The id must be new after each reset, also after the second, where nothing is left to clear.
    // Whoever compares ids can then tell one reset from the next.
    const QUuid before = nav.scanNavigationID;
    resetScanNavigation(nav);
    EXPECT_FALSE(nav.visibleScanPage || nav.restoredScanPage);
    const QUuid after = nav.scanNavigationID;
    resetScanNavigation(nav);
    EXPECT_NE(before, after);
    EXPECT_NE(nav.scanNavigationID, after);
}

TEST(WorkspacePosition, ReferencePagesAreDerivedAgain)
{
    WindowClass w = test::windowClass();
    Project& p = w.project;
    p.exercise = test::blankPdf(3);
    p.solution = test::blankPdf(2);
    p.questions[1].setReferenceParts(QList<ReferenceFragment>{{1, QRectF(0, 0.1, 1, 0.2)}}, InputKind::solution,
                                     Question::ReferenceFrameOrigin::manual);
    WindowState s;
    s.workStep = WorkStep::linking;
    s.questionNumber = "2a";
    s.referenceVisiblePages = {{InputKind::exercise, 7}, {InputKind::solution, 0}};
    // The last argument names the kind whose visible page still counts. Exercise page 7 is
    // therefore used, clamped to 2 as the last index of three pages, while its entry stays at 7.
    // The visible solution page 0 is discarded, and the frame of the question leads to 1.
    restoreReferencePage(s, p, InputKind::exercise);
    EXPECT_EQ(s.solutionPage, 1); // the question's frame
    EXPECT_EQ(s.exercisePage, 2); // the visible page, clamped
    EXPECT_EQ(s.referenceVisiblePages, (QMap<InputKind, qint64>{{InputKind::exercise, 7}}));
    // Naming no kind drops the visible pages that are left.
    restoreReferencePage(s, p, std::nullopt);
    EXPECT_TRUE(s.referenceVisiblePages.isEmpty());

    s.workStep = WorkStep::assignment;
    s.assignmentReference = InputKind::exercise;
    s.referenceVisiblePages = {{InputKind::solution, 1}};
    s.referenceBrowsePages = {{InputKind::exercise, 1}};
    // While a reference is browsed in the assignment step, the same call leaves the visible pages
    // in place, and the exercise ends at page 1.
    restoreReferencePage(s, p, std::nullopt);
    EXPECT_EQ(s.referenceVisiblePages.size(), 1); // browsing keeps them
    EXPECT_EQ(s.exercisePage, 1);
    s.questionNumber.reset();
    restoreReferencePage(s, p, std::nullopt);
    EXPECT_EQ(s.exercisePage, 0);
}
