/*
 * Checks the values a project window derives from its project, its WindowState and what was stored
 * earlier, from the layout at construction to scan pages, permissions, reference placements,
 * progress counts and zooms. Most tests set fields on a state or project and pass both to free
 * lookup functions, so no window is opened. The memoised versions are compared with those same
 * functions. Tests of stored positions give a ProjectWindowPlacement its preferences first and
 * restore a record into it afterwards.
 */
#include "Platform/Preferences/Preferences.h"
#include "Zervikon/ProjectFile/ProjectWindowPlacement.h"
#include "Zervikon/ProjectFile/ProjectWorkspaceStore.h"
#include "Zervikon/Linking/ProjectLinking.h"
#include "Zervikon/ProjectWindow/WindowDerivedData.h"
#include "Zervikon/ProjectWindow/WindowLookups.h"
#include "Zervikon/ProjectWindow/WindowState.h"
#include "Zervikon/Session/ProjectSession.h"
#include "Zervikon/Canvas/WorkspacePDFZoom.h"
#include "Zervikon/Model/ZervikonPreferences.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/ProjectBuilder.h"
#include "tests/support/WindowFixtures.h"
#include "tests/support/WindowServices.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>

using namespace zv;
using namespace zv::WindowLookups;
using zv::test::WindowClass;

namespace WindowDerivationTest {

// Passed where no remembered scan view should have a say, so the page lookups depend on the
// project and the state alone.
const PDFViewMap noViews;

// Writes the fields straight into a default state. Nothing else follows along: toolbarStep, for
// one, keeps its default whatever step is given.
WindowState stateIn(WorkStep step, const std::optional<QUuid>& student = std::nullopt,
                    const std::optional<QString>& question = std::nullopt)
{
    WindowState s;
    s.workStep = step;
    s.studentID = student;
    s.questionNumber = question;
    return s;
}

// Lets a table entry build a record in one expression: the lambda gets a default record by
// reference and sets just the fields its case is about.
ProjectWorkspaceResume resumeWith(auto&& edit)
{
    ProjectWorkspaceResume r;
    edit(r);
    return r;
}

} // namespace WindowDerivationTest

using namespace WindowDerivationTest;

// The cases share one path: legacy keys go into the preferences, the record goes into a placement,
// and the state built from both is handed to the case's own check.
TEST(WindowDerivation, ConstructionSeedsTheLayoutFromTheStoredPosition)
{
    const struct {
        const char* name;
        std::optional<ProjectWorkspaceResume> record;
        QVariantMap legacy;
        std::function<void(const WindowState&)> check;
    } cases[] = {
        {"nothing stored", std::nullopt, {}, [](const WindowState& s) {
             EXPECT_EQ(s.workStep, WorkStep::assignment);
             EXPECT_EQ(s.toolbarStep, WorkStep::assignment);
             EXPECT_TRUE(s.sidebarVisible);
             EXPECT_FALSE(s.sidebarWidth);
             EXPECT_TRUE(s.horizontal);
             EXPECT_FALSE(s.linkingPDFSplit);
             EXPECT_TRUE(s.markingPDFSplit);
             EXPECT_TRUE(s.discussionPDFSplit);
             EXPECT_EQ(s.comparisonSplitFraction, 0.5);
             EXPECT_EQ(s.referenceSplitFraction, 0.5);
             EXPECT_EQ(s.referenceTab, ReferenceTab::solution);
             EXPECT_EQ(s.analysisMode, AnalysisWorkspaceMode::statistics);
             EXPECT_EQ(s.discussionDocument, DiscussionDocument::solution);
             EXPECT_EQ(s.discussionSort, DiscussionSort::testOrder);
             EXPECT_EQ(s.studentSort, StudentSort::workbook);
             EXPECT_EQ(s.analysisOverprintSort, AnalysisOverprintSort::importOrder);
             EXPECT_EQ(s.overprintCalibration, OverprintCalibration());
             EXPECT_FALSE(s.didRestoreWorkspace);
             EXPECT_EQ(s.workspaceResume, ProjectWorkspaceResume());
         }},
        {"legacy keys", std::nullopt,
         {{"SplitPDFViewInLinking", "YES"}, {"SplitPDFViewInMarking", false}, {"ComparisonSplitFraction", 0.3}},
         [](const WindowState& s) {
             // A legacy Boolean may be a string: "YES" turns on a split that is off by default. In
             // the next case "nee" is not understood and the default of true stays.
             EXPECT_TRUE(s.linkingPDFSplit);
             EXPECT_FALSE(s.markingPDFSplit);
             EXPECT_EQ(s.comparisonSplitFraction, 0.3);
         }},
        {"legacy keys of another type", std::nullopt,
         {{"SplitPDFViewInMarking", "nee"}, {"ComparisonSplitFraction", "0.3"}},
         [](const WindowState& s) {
             EXPECT_TRUE(s.markingPDFSplit);
             // A number stored as the string "0.3" is not converted, so the default of 0.5 stands.
             EXPECT_EQ(s.comparisonSplitFraction, 0.5);
         }},
        {"the record wins over legacy keys",
         resumeWith([](ProjectWorkspaceResume& r) {
             r.step = WorkStep::marking;
             r.linkingPDFSplit = false;
             // The highest fraction that is accepted; 1.01 in the next case is refused. It has to
             // win over the legacy 0.3 without being taken for an invalid value.
             r.comparisonSplitFraction = 1.0;
             // A large finite width is kept as it is, whereas the infinite one in the next case is
             // dropped.
             r.sidebarWidth = 12000;
             r.sidebarVisible = false;
             r.discussionDocument = "exercise";
             // This spelling is not recognised, so the sort falls back to testOrder, and
             // "Document" below likewise gives statistics. The names "exercise" and "both" are
             // read. One unknown name does not spoil the rest of the record.
             r.discussionSort = "MostPoints";
             ProjectWorkspaceResume::Position p;
             p.horizontal = false;
             p.analysisMode = "Document";
             p.referenceTab = "both";
             // Positions are filed under the name of a step, and this one applies because the
             // record's step is marking as well.
             r.positions.insert("marking", p);
         }),
         {{"SplitPDFViewInLinking", true}, {"ComparisonSplitFraction", 0.3}},
         [](const WindowState& s) {
             EXPECT_EQ(s.workStep, WorkStep::marking);
             EXPECT_EQ(s.toolbarStep, WorkStep::marking);
             EXPECT_FALSE(s.linkingPDFSplit);
             EXPECT_EQ(s.comparisonSplitFraction, 1.0);
             EXPECT_EQ(s.sidebarWidth, 12000.0);
             EXPECT_FALSE(s.sidebarVisible);
             EXPECT_EQ(s.discussionDocument, DiscussionDocument::exercise);
             EXPECT_EQ(s.discussionSort, DiscussionSort::testOrder);
             EXPECT_FALSE(s.horizontal);
             EXPECT_EQ(s.analysisMode, AnalysisWorkspaceMode::statistics);
             EXPECT_EQ(s.referenceTab, ReferenceTab::both);
         }},
        {"out of range values fall back",
         resumeWith([](ProjectWorkspaceResume& r) {
             r.step = WorkStep::analysis;
             r.comparisonSplitFraction = 1.01;
             // NaN compares false with every bound, so a check that merely looks for values below
             // 0 or above 1 would let it through. The expected result is the default of 0.5.
             r.referenceSplitFraction = std::nan("");
             r.sidebarWidth = std::numeric_limits<double>::infinity();
             // One value out of range voids the whole calibration: 50.5 exceeds the limit of 50,
             // and the valid 1 and 2 are dropped along with it.
             r.overprintCalibration = OverprintCalibration{1, 2, 50.5, 0};
             ProjectWorkspaceResume::Position p;
             p.horizontal = false;
             r.positions.insert("marking", p); // not the stored step
         }),
         {{"ComparisonSplitFraction", 0.3}},
         [](const WindowState& s) {
             // The refused 1.01 does not open the way to the legacy 0.3. Once there is a record,
             // an invalid value in it gives the built-in default.
             EXPECT_EQ(s.comparisonSplitFraction, 0.5);
             EXPECT_EQ(s.referenceSplitFraction, 0.5);
             EXPECT_FALSE(s.sidebarWidth);
             EXPECT_EQ(s.overprintCalibration, OverprintCalibration());
             EXPECT_TRUE(s.horizontal);
         }},
        {"bounds are inclusive",
         resumeWith([](ProjectWorkspaceResume& r) {
             // The low end of the fraction range, as 1.0 in an earlier case is the high end.
             r.comparisonSplitFraction = 0;
             r.overprintCalibration = OverprintCalibration{-50, 50, 0, 0};
         }),
         {}, [](const WindowState& s) {
             EXPECT_EQ(s.comparisonSplitFraction, 0.0);
             EXPECT_EQ(s.overprintCalibration, (OverprintCalibration{-50, 50, 0, 0}));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Preferences defaults;
        for (auto it = c.legacy.cbegin(); it != c.legacy.cend(); ++it)
            defaults.setValue(it.key(), it.value());
        const auto placement = ProjectWindowPlacement::create();
        // Passed by pointer, so defaults has to outlive the placement's use of it; declared first
        // in the loop body, it is destroyed last.
        placement->setPreferences(&defaults);
        placement->restore(c.record, std::nullopt);
        // The session is null here, which leaves the placement's record and the legacy keys as the
        // sources of stored values.
        c.check(makeWindowState({*placement, QString("/tmp/klas.zervik"), nullptr, defaults}));
    }
}

TEST(WindowDerivation, ConstructionTakesTheFirstStoredRecord)
{
    test::WindowServices services;
    Preferences& defaults = services.prefs.preferences;
    ProjectSession& session = services.session;
    const QString path = "/tmp/wstate-klas.zervik";
    // The two records name different steps, so workStep alone shows which one was taken;
    // assignment, the default, means that neither was.
    const auto marking = resumeWith([](ProjectWorkspaceResume& r) { r.step = WorkStep::marking; });
    const auto linking = resumeWith([](ProjectWorkspaceResume& r) { r.step = WorkStep::linking; });
    session.rememberWorkspace(linking, path);

    // The session's record counts only without one of the document, and only with a path.
    auto placement = ProjectWindowPlacement::create();
    placement->setPreferences(&defaults);
    EXPECT_EQ(makeWindowState({*placement, path, &session, defaults}).workStep, WorkStep::linking);
    EXPECT_EQ(makeWindowState({*placement, std::nullopt, &session, defaults}).workStep, WorkStep::assignment);
    placement->restore(marking, std::nullopt);
    EXPECT_EQ(makeWindowState({*placement, path, &session, defaults}).workStep, WorkStep::marking);

    // A local entry for the path with a frame only: the file's record still counts.
    ProjectWorkspaceStore::save(QRectF(1, 2, 3, 4), std::nullopt, {}, path, defaults);
    // A new placement is needed because the first one already had a record restored into it before
    // the local entry was saved.
    auto fresh = ProjectWindowPlacement::create();
    fresh->setPreferences(&defaults);
    fresh->restore(marking, std::nullopt);
    const WindowState s = makeWindowState({*fresh, path, &session, defaults});
    EXPECT_EQ(s.workStep, WorkStep::marking);
    // The two sources are combined: the step comes from the file's record, the frame from the
    // local entry, since restore() was given no frame.
    EXPECT_EQ(fresh->frame(), QRectF(1, 2, 3, 4));
}

TEST(WindowDerivation, PreferencesReadWithTheirDefaults)
{
    Preferences defaults;
    WindowPreferences p = WindowPreferences::read(defaults);
    EXPECT_FALSE(p.invertLightPDFColors);
    EXPECT_TRUE(p.autoInvertPDFInDarkMode);
    EXPECT_FALSE(p.separateAnalysisProgress);
    EXPECT_EQ(p.defaultGradingMethod, GradingMethod::deductive);
    EXPECT_FALSE(p.numberGradingCurls);
    EXPECT_FALSE(p.automaticallyStartsLocalRecognition);
    // Pins the start of the template and leaves the remainder free to change.
    EXPECT_TRUE(p.footerTemplate.startsWith("{{student}} | {{class}}"));
    // The method name is matched by exact case: "Additive" is not recognised and gives deductive,
    // while "additive" below is accepted.
    defaults.setValue(ZervikonPreferences::gradingMethodKey, "Additive");
    EXPECT_EQ(WindowPreferences::read(defaults).defaultGradingMethod, GradingMethod::deductive);
    defaults.setValue(ZervikonPreferences::gradingMethodKey, "additive");
    defaults.setValue(ZervikonPreferences::autoInvertPDFInDarkModeKey, "yes"); // not a Boolean
    p = WindowPreferences::read(defaults);
    EXPECT_EQ(p.defaultGradingMethod, GradingMethod::additive);
    EXPECT_TRUE(p.autoInvertPDFInDarkMode);
    EXPECT_TRUE(WindowPreferences::isWindowKey("InvertPDFDisplayInLightAppearance"));
    EXPECT_FALSE(WindowPreferences::isWindowKey("GradingSounds"));
}

TEST(WindowDerivation, SelectionLookups)
{
    WindowClass w = test::windowClass();
    // A const view of the same project that is edited through w, so the edits below show up in it.
    const Project& p = w.project;
    w.project.questions.append(test::question("2a", 9)); // a second question of the same number
    w.project.students[WindowClass::bram].questionGradingMethods = QMap<QString, GradingMethod>{{"1", GradingMethod::additive}};

    const WindowState anna = stateIn(WorkStep::marking, w.pupil(WindowClass::anna).id, "2a");
    EXPECT_EQ(studentIndex(p, anna), 0);
    // The appended 2a is worth 9 points, so a result of 4 shows that the search stopped at the
    // earlier entry.
    EXPECT_EQ(question(p, anna)->maxPoints, 4); // the first of the number
    EXPECT_EQ(gradingPages(p, anna), QList<PageRef>({w.page(0), w.page(1)})); // linking order
    EXPECT_EQ(activeGradingMethod(p, anna), GradingMethod::deductive);
    // Bram has a method of his own for question 1, and it wins over the preference in the state.
    // Anna has none, so she gets the preference.
    EXPECT_EQ(activeGradingMethod(p, stateIn(WorkStep::marking, w.pupil(WindowClass::bram).id, "1")), GradingMethod::additive);

    // An id that matches no student, as when the selected student has been removed. Lookups then
    // give null or an empty list, and the grading method comes from the preference.
    WindowState gone = stateIn(WorkStep::marking, QUuid::createUuid(), "1");
    gone.preferences.defaultGradingMethod = GradingMethod::additive;
    EXPECT_EQ(student(p, gone), nullptr);
    EXPECT_TRUE(gradingPages(p, gone).isEmpty());
    EXPECT_EQ(activeGradingMethod(p, gone), GradingMethod::additive);
    // The list covers the scan pages whether or not a student owns them; page 4, for one, has no
    // owner in this class.
    EXPECT_EQ(orderedScanPages(p), QList<PageRef>({w.page(0), w.page(1), w.page(2), w.page(3), w.page(4), w.page(5)}));

    WindowState s = stateIn(WorkStep::marking);
    s.studentSort = StudentSort::surname;
    QStringList names;
    for (const Student& st : gradingWorkflowStudents(p, s))
        names << st.name;
    // Sorting on "de Vries" would put Anna second, right after Aalders. On the last word, Vries,
    // she comes last.
    EXPECT_EQ(names, QStringList({"Cas Aalders", "Bram Jansen", "Eva Smit", "Anna de Vries"})); // by last word; Dirk is exempt

    // The linking step counts as assigning too, but reference pages are browsed in the assignment
    // step alone, even when a reference is set. The mode matters in analysis, where document and
    // overprint edit the preview and statistics does not; the marking row has document mode and
    // edits no preview.
    const struct {
        WorkStep step;
        AnalysisWorkspaceMode mode;
        bool reference;
        bool assigning, marking, editingPreview, browsing;
    } steps[] = {
        {WorkStep::assignment, AnalysisWorkspaceMode::statistics, true, true, false, false, true},
        {WorkStep::linking, AnalysisWorkspaceMode::statistics, true, true, false, false, false},
        {WorkStep::marking, AnalysisWorkspaceMode::document, false, false, true, false, false},
        {WorkStep::analysis, AnalysisWorkspaceMode::document, false, false, false, true, false},
        {WorkStep::analysis, AnalysisWorkspaceMode::overprint, false, false, false, true, false},
        {WorkStep::analysis, AnalysisWorkspaceMode::statistics, false, false, false, false, false},
    };
    for (const auto& c : steps) {
        WindowState st = stateIn(c.step);
        st.analysisMode = c.mode;
        if (c.reference)
            st.assignmentReference = InputKind::solution;
        EXPECT_EQ(assigning(st), c.assigning);
        EXPECT_EQ(marking(st), c.marking);
        EXPECT_EQ(editingAnalysisPreview(st), c.editingPreview);
        EXPECT_EQ(browsingReferencePages(st), c.browsing);
    }

    WindowState named;
    // An unsaved project has a footer name but no reference name. Once it has a path, the footer
    // uses the file name without its extension.
    EXPECT_EQ(footerReferenceName(named), "Naamloos");
    EXPECT_FALSE(projectReferenceName(named));
    named.projectURL = "/home/juf/Toets 3.zervik";
    EXPECT_EQ(footerReferenceName(named), "Toets 3");
}

// A run is shown once it has both a scope and a progress text. The fraction is done over total: 1
// of 4 gives 0.25, a total of 0 gives no fraction instead of a division by zero, and 9 of 4 is
// capped at 1.0.
TEST(WindowDerivation, RecognitionActivity)
{
    const struct {
        RecognitionRun run;
        std::optional<double> fraction;
        bool shown;
    } cases[] = {
        {{}, std::nullopt, false},
        {{ScanRecognitionScope::names, std::nullopt, 1, 2, false}, std::nullopt, false},
        {{ScanRecognitionScope::names, QString("Namen lezen"), 1, 4, false}, 0.25, true},
        {{ScanRecognitionScope::questions, QString("Opgaven"), 3, 0, false}, std::nullopt, true},
        {{ScanRecognitionScope::questions, QString("Opgaven"), 9, 4, true}, 1.0, true},
    };
    for (const auto& c : cases) {
        const auto activity = recognitionActivity(c.run);
        ASSERT_EQ(activity.has_value(), c.shown);
        if (!activity)
            continue;
        EXPECT_EQ(activity->fraction, c.fraction);
        EXPECT_EQ(activity->detail, c.run.progress);
        EXPECT_EQ(activity->isStopping, c.run.isStopping);
        // Dereferencing the scope relies on the run having one; the case without a scope has
        // already left the loop body above.
        EXPECT_EQ(activity->kind, *c.run.scope == ScanRecognitionScope::names ? BackgroundTaskActivity::Kind::names
                                                                              : BackgroundTaskActivity::Kind::questions);
    }
}

TEST(WindowDerivation, RecognitionRunsShareTheWindowsRow)
{
    test::WindowServices services;
    BackgroundTasks& tasks = services.tasks;
    WindowState untitled, named;
    named.projectURL = "/tmp/Toets 3.zervik";
    int stops = 0;
    const RecognitionRun run{ScanRecognitionScope::names, QString("Namen lezen"), 1, 4, false};
    // In these three calls the result goes with the last argument and not with whether the window
    // already has a row: named gets false although this is its first start.
    EXPECT_TRUE(trackRecognitionStart(tasks, untitled, run, [&] { ++stops; }, false));
    EXPECT_FALSE(trackRecognitionStart(tasks, untitled, run, [&] { ++stops; }, true));
    EXPECT_FALSE(trackRecognitionStart(tasks, named, run, {}, true));
    // Three starts give two rows, because the second start for untitled reuses the row it already
    // had. Rows belong to a window's recognitionActivityID, not to a run.
    ASSERT_EQ(tasks.entries().size(), 2);
    EXPECT_EQ(tasks.entries()[0].projectName, "Naamloos");
    EXPECT_EQ(tasks.entries()[1].projectName, "Toets 3");
    tasks.stop(untitled.recognitionActivityID);
    // The stop callback was passed in by both starts of untitled, yet it runs once: a repeated
    // start does not add a second callback to the row.
    EXPECT_EQ(stops, 1);
    // Finishing takes away the row of the given window alone; the row of named has to survive it.
    finishRecognition(tasks, untitled, BackgroundTaskOutcome::cancelled);
    ASSERT_EQ(tasks.entries().size(), 1);
    EXPECT_EQ(tasks.entries()[0].id, named.recognitionActivityID);
}

TEST(WindowDerivation, ScanTargetCurrentPageAndOwner)
{
    WindowClass w = test::windowClass();
    const Project& p = w.project;
    const QUuid anna = w.pupil(WindowClass::anna).id, bram = w.pupil(WindowClass::bram).id,
                cas = w.pupil(WindowClass::cas).id;
    // Target and current page differ in one case: for question 1 the linked page 1 is the target,
    // while page 0, the one in view, stays current. A lookup that mixed up the two would pass the
    // other cases.
    const struct {
        const char* name;
        WindowState state;
        std::optional<PageRef> target, current;
    } cases[] = {
        {"grade without a question: the first page in linking order",
         [&] { return stateIn(WorkStep::marking, anna); }(), w.page(0), w.page(0)},
        {"grade: the chosen grading page",
         [&] { auto s = stateIn(WorkStep::marking, anna); s.gradingScanPage = w.page(1); return s; }(), w.page(1), w.page(1)},
        {"grade: another student's page is ignored",
         [&] { auto s = stateIn(WorkStep::marking, anna); s.gradingScanPage = w.page(2); return s; }(), w.page(0), w.page(0)},
        {"grade: the linked page wins over the page in view, which stays current",
         [&] { auto s = stateIn(WorkStep::marking, anna, "1"); s.visibleScanPage = w.page(0); return s; }(), w.page(1), w.page(0)},
        {"grade: an unlinked question opens the page in view",
         [&] { auto s = stateIn(WorkStep::marking, anna, "2a"); s.visibleScanPage = w.page(1); return s; }(), w.page(1), w.page(1)},
        {"link: a missing student shows no page",
         [&] { auto s = stateIn(WorkStep::linking, cas); s.scanPage = w.page(4); return s; }(), std::nullopt, std::nullopt},
        {"link: other students show the scan page",
         [&] { auto s = stateIn(WorkStep::linking, bram); s.scanPage = w.page(4); return s; }(), w.page(4), w.page(4)},
        {"assign with a reference document: no page",
         [&] { auto s = stateIn(WorkStep::assignment); s.scanPage = w.page(2); s.assignmentReference = InputKind::solution; return s; }(),
         std::nullopt, std::nullopt},
        {"analysis: no page", [&] { auto s = stateIn(WorkStep::analysis); s.scanPage = w.page(2); return s; }(), std::nullopt,
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(scanTargetPage(p, c.state, noViews), c.target);
        EXPECT_EQ(currentPage(p, c.state, noViews), c.current);
    }
    EXPECT_EQ(owner(p, w.page(3))->id, bram);
    // No student owns page 4, so the result is null; callers have to check it before they read an
    // id, as the line above does for a page known to have an owner.
    EXPECT_EQ(owner(p, w.page(4)), nullptr);
    EXPECT_EQ(currentScan(p, w.page(3))->id, p.scans.first().id);
    EXPECT_EQ(currentScan(p, std::nullopt), nullptr);

    // A page the scan view remembered for exactly these pages and this student.
    const WindowState grading = stateIn(WorkStep::marking, anna, "2a");
    // Question 2a has no linked page for Anna, so no link competes with the remembered page in the
    // checks below.
    const QList<PageRef> pages = gradingPages(p, grading);
    PDFWorkspaceView view;
    view.viewport = PDFWorkspaceView::Viewport{w.page(1).workspacePageKey(), 0.5, 0.5};
    // The key joins the step, the name of the pane and an identity made from the student and the
    // page list. A view stored under another step is therefore not found, as the linking check
    // below shows.
    const PDFViewMap views{{pdfViewKey(WorkStep::marking, "scan", scanViewIdentity(pages, anna)), view}};
    EXPECT_EQ(savedScanPage(grading, views, pages, anna), w.page(1));
    EXPECT_EQ(scanTargetPage(p, grading, views), w.page(1));
    EXPECT_FALSE(savedScanPage(stateIn(WorkStep::linking), views, pages, anna));
    // QUuid::toString gives lower-case digits, so the expected id is raised to upper case here.
    // The spelling matters because the identity is part of a lookup key, and a stored view is not
    // found under a different spelling.
    const QString scanID = p.scans.first().id.toString(QUuid::WithoutBraces).toUpper();
    EXPECT_EQ(scanViewIdentity(pages, anna),
              anna.toString(QUuid::WithoutBraces).toUpper() + "." + scanID + ":0," + scanID + ":1");
    // Without a student or pages the identity is still a usable string: the word, the dot and an
    // empty page list.
    EXPECT_EQ(scanViewIdentity({}, std::nullopt), "unassigned.");
    // Without an identity the key ends at the pane name, the same form under which the zoom test
    // restores its view.
    EXPECT_EQ(pdfViewKey(WorkStep::linking, "solution"), "linking.solution");
}

TEST(WindowDerivation, MarkingPermissions)
{
    WindowClass w = test::windowClass();
    Student& anna = w.pupil(WindowClass::anna);
    anna.scores.insert("2b", 3);
    anna.notAttempted = QSet<QString>{"2a"};
    // The mark and the note sit on different questions, so each can be checked alone: the mark on
    // 1 rules out "not attempted", the note on 2a does not.
    w.pupil(WindowClass::bram).marks.append(test::mark("1", w.page(2)));
    w.pupil(WindowClass::bram).questionNotes = QList<ErrorMark>{test::note("2a", "let op", w.page(2))};
    w.pupil(WindowClass::cas).notAttempted = QSet<QString>{"1"};
    w.pupil(WindowClass::cas).missingWorkQuestions = QSet<QString>{"1"};
    const Project& p = w.project;
    // Builds the state for one case. The grading method goes in as the window's preference, which
    // counts as long as the student has no method of their own for the question.
    const auto in = [&](WindowClass::Pupil who, QString q, WorkStep step = WorkStep::marking,
                        GradingMethod method = GradingMethod::deductive) {
        WindowState s = stateIn(step, w.pupil(who).id, q);
        s.preferences.defaultGradingMethod = method;
        return s;
    };
    // Marking depends on the page, while "not attempted" does not: away from the linked region or
    // on another student's page the first is refused and the second still allowed. A missing
    // student or another step rules out all three.
    const struct {
        const char* name;
        WindowState state;
        std::optional<PageRef> page;
        bool canMark, canAwardMaximum, canSetNotAttempted;
    } cases[] = {
        {"linked question, on its region", in(WindowClass::anna, "1"), w.page(1), true, true, true},
        {"linked question, off its region", in(WindowClass::anna, "1"), w.page(0), false, false, true},
        {"unlinked question, any own page", in(WindowClass::anna, "2b"), w.page(0), true, false, true}, // scored
        {"not attempted: maximum allowed again", in(WindowClass::anna, "2a"), w.page(0), true, true, false},
        {"another student's page", in(WindowClass::anna, "2b"), w.page(2), false, false, true},
        {"additive method", in(WindowClass::bram, "2b", WorkStep::marking, GradingMethod::additive), w.page(2), true, false, true},
        {"a deduction mark blocks not attempted", in(WindowClass::bram, "1"), w.page(2), true, true, false},
        {"a question note does not", in(WindowClass::bram, "2a"), w.page(2), true, true, true},
        {"missing student", in(WindowClass::cas, "2a"), std::nullopt, false, false, false},
        {"other steps", in(WindowClass::anna, "1", WorkStep::linking), w.page(1), false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WindowState s = c.state;
        // The page is set both as the one in view and as the chosen grading page, so the two
        // fields cannot point to different pages.
        s.visibleScanPage = c.page;
        if (c.page)
            s.gradingScanPage = c.page;
        // canMarkOn takes a page, so a case without one compares with false and leaves the call
        // out.
        EXPECT_EQ(c.page ? canMarkOn(p, s, *c.page) : false, c.canMark);
        EXPECT_EQ(canAwardMaximum(p, s, noViews), c.canAwardMaximum);
        EXPECT_EQ(canSetNotAttempted(p, s), c.canSetNotAttempted);
    }
}

// Without an override, each appearance follows its own preference. The override counts in dark
// appearance alone: in the second case it is false, yet light appearance still inverts because its
// preference is on. In dark appearance the same false switches inversion off.
TEST(WindowDerivation, InversionAndBlockedGoals)
{
    const struct {
        bool dark;
        bool lightPreference, darkPreference;
        std::optional<bool> override;
        bool inverts;
    } cases[] = {
        {false, false, true, std::nullopt, false},
        {false, true, false, false, true},
        {true, false, true, std::nullopt, true},
        {true, false, false, std::nullopt, false},
        {true, true, true, false, false},
        {true, false, false, true, true},
    };
    for (const auto& c : cases) {
        WindowState s;
        s.darkAppearance = c.dark;
        s.preferences.invertLightPDFColors = c.lightPreference;
        s.preferences.autoInvertPDFInDarkMode = c.darkPreference;
        s.darkPDFInversionOverride = c.override;
        EXPECT_EQ(invertsPDFColors(s), c.inverts);
    }
    // For an empty project the assignment step is open, while later steps return the goal that is
    // not met yet. An empty result means the step may be entered.
    const StepReadiness empty = stepReadiness(Project());
    EXPECT_FALSE(blockedGoal(empty, WorkStep::assignment));
    EXPECT_EQ(blockedGoal(empty, WorkStep::linking), WorkspaceGoal::linking);
    EXPECT_EQ(blockedGoal(empty, WorkStep::discussion), WorkspaceGoal::discussion);
    // One flag is set by hand, which opens marking but not analysis, so readiness for one step
    // does not carry over to the next.
    StepReadiness ready;
    ready.canGrade = true;
    EXPECT_FALSE(blockedGoal(ready, WorkStep::marking));
    EXPECT_EQ(blockedGoal(ready, WorkStep::analysis), WorkspaceGoal::analysis);
}

TEST(WindowDerivation, ReferencePlacementsAndLinkProgress)
{
    WindowClass w = test::windowClass();
    Project& p = w.project;
    WindowState s;
    // Without reference documents the link progress is the scans' own.
    const Project::LinkCounts scans = studentLinkCounts(p);
    // The scan counts are the base for a later check. There the solution adds its three questions
    // to the total and two to the linked count, since 1 and 2a have a placement and 2b has none.
    EXPECT_EQ(linkingProgress(p, s), (ProgressCounts{scans.questions, scans.totalQuestions}));

    p.solution = test::blankPdf(4);
    // The three questions stand for three situations: parts placed by hand, a recorded page
    // without parts, and a suppressed page.
    p.questions[0].setReferenceParts(QList<ReferenceFragment>{{2, QRectF(0.1, 0.1, 0.5, 0.2)}}, InputKind::solution,
                                     Question::ReferenceFrameOrigin::manual);
    p.questions[1].setReferencePage(3, InputKind::solution);
    // The sections below put 2b on pages 1 and 7. Suppressing page 1 leaves page 7, which a
    // document of four pages does not have, so 2b ends up without a placement.
    p.questions[2].suppressedSolutionPages = QSet<qint64>{1};
    // The parts are deliberately untidy: out of page order, twice on one page, past the bottom
    // edge or past the end of the document.
    s.solutionSections = {
        {"1", {{0, QRectF(0, 0, 1, 1)}}},
        {"2a", {{3, QRectF(0.2, 0.5, 0.3, 0.1)}, {3, QRectF(0.5, 0.2, 0.1, 0.1)}, {0, QRectF(0.1, 0.9, 0.5, 0.3)}}},
        {"2b", {{1, QRectF(0, 0, 1, 0.5)}, {7, QRectF(0, 0, 1, 0.5)}}},
    };
    // Recognised locations count only while they belong to the current document and questions.
    EXPECT_FALSE(referencePlacement(p, s, p.questions[1], InputKind::solution, 4));
    // Until this entry exists the sections above are ignored, as the check before it shows. The
    // request is made after the edits to the project, so it describes the project as it now
    // stands.
    s.completedReferenceRequests.insert(InputKind::solution, referenceRequest(p, InputKind::solution));

    // The parts placed by hand on page 2 win over the section recognised on page 0. They come back
    // unchanged and are not widened to a full-width band.
    const auto saved = referencePlacement(p, s, p.questions[0], InputKind::solution, 4);
    ASSERT_TRUE(saved);
    EXPECT_FALSE(saved->proposed);
    EXPECT_EQ(saved->parts, (QList<ReferenceFragment>{{2, QRectF(0.1, 0.1, 0.5, 0.2)}}));

    // On page 3 the parts run from 0.5 to 0.6 and from 0.2 to 0.3, which gives one band from 0.2
    // with height 0.4. On page 0 the part runs from 0.9 to 1.2 and is cut at 1.0, leaving a height
    // of 0.1.
    const auto recognised = referencePlacement(p, s, p.questions[1], InputKind::solution, 4);
    ASSERT_TRUE(recognised);
    // Full-width bands, one per page, pages ascending; the part off the page is clipped.
    const QList<ReferenceFragment> expected{{0, QRectF(0, 0.9, 1, 0.1)}, {3, QRectF(0, 0.2, 1, 0.4)}};
    ASSERT_EQ(recognised->parts.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(recognised->parts[i].page, expected[i].page);
        // Tops and heights come out of sums and differences of decimal fractions, which are not
        // exact in binary, so they get a tolerance. Left and width are exactly 0 and 1.
        EXPECT_NEAR(recognised->parts[i].bounds.top(), expected[i].bounds.top(), 1e-9);
        EXPECT_NEAR(recognised->parts[i].bounds.height(), expected[i].bounds.height(), 1e-9);
        EXPECT_EQ(recognised->parts[i].bounds.left(), 0);
        EXPECT_EQ(recognised->parts[i].bounds.width(), 1);
    }
    EXPECT_TRUE(recognised->proposed); // it starts on page 0, the question records page 3
    // With page 0 recorded, the question agrees with the first recognised page and the placement
    // is no longer a proposal. The request is made again after this edit, so that the recognition
    // still counts as current.
    p.questions[1].setReferencePage(0, InputKind::solution);
    s.completedReferenceRequests.insert(InputKind::solution, referenceRequest(p, InputKind::solution));
    EXPECT_FALSE(referencePlacement(p, s, p.questions[1], InputKind::solution, 4)->proposed);
    // Suppressed and out-of-document pages are dropped, and nothing remains.
    EXPECT_FALSE(referencePlacement(p, s, p.questions[2], InputKind::solution, 4));

    // Only the solution is imported: its questions join the total once.
    EXPECT_EQ(linkingProgress(p, s), (ProgressCounts{scans.questions + 2, scans.totalQuestions + 3}));
    // A changed question list makes the recognition stale.
    p.questions.append(test::question("3", 2));
    // The question and its sections are the same as before; the longer question list alone makes
    // the placement disappear, because no new request was stored.
    EXPECT_FALSE(referencePlacement(p, s, p.questions[1], InputKind::solution, 4));

    // Pages count from 0: page 5 of 3 becomes 2, and a missing or negative page becomes 0. With a
    // count of 0 the last index would be -1, so the result has to be held at 0.
    const struct {
        std::optional<qint64> page;
        qint64 count, clamped;
    } clamps[] = {{5, 3, 2}, {std::nullopt, 3, 0}, {2, 0, 0}, {-4, 3, 0}, {1, 3, 1}};
    for (const auto& c : clamps)
        EXPECT_EQ(clampedReferencePage(c.page, c.count), c.clamped);
}

TEST(WindowDerivation, StepCountsAndInfoSnapshot)
{
    WindowClass w = test::windowClass();
    Project& p = w.project;
    p.students[WindowClass::anna].scores.insert("1", 2);
    p.students[WindowClass::bram].generalComment = QString("Goed gedaan");
    WindowState s;
    const StepReadiness readiness = stepReadiness(p);
    EXPECT_EQ(workspaceCounts(p, s, WorkStep::marking, readiness),
              (ProgressCounts{readiness.assessedQuestionCount, readiness.assessmentCount}));
    // By default analysis repeats the counts of marking; the preference set on the next line gives
    // it counts of its own.
    EXPECT_EQ(workspaceCounts(p, s, WorkStep::analysis, readiness), workspaceCounts(p, s, WorkStep::marking, readiness));
    s.preferences.separateAnalysisProgress = true;
    EXPECT_EQ(workspaceCounts(p, s, WorkStep::analysis, readiness), (ProgressCounts{1, 4}));
    s.questionNumber = "2a";
    // Question 2a is the second of three. Two thirds of 100 is 66.7, which is cut off to 66 and
    // not rounded up to 67.
    EXPECT_EQ(workspaceCounts(p, s, WorkStep::discussion, readiness), (ProgressCounts{66, 100}));
    // The flag overrides the position in the list: the chosen question is still 2a, yet the count
    // goes to 100.
    p.discussionCompleted = true;
    EXPECT_EQ(workspaceCounts(p, s, WorkStep::discussion, readiness), (ProgressCounts{100, 100}));

    p.exercise = test::blankPdf(3);
    WindowState assign = stateIn(WorkStep::assignment);
    assign.assignmentReference = InputKind::exercise;
    // Lies past the end of the three-page exercise. The snapshot reports page 0 in the assignment
    // step, and in the linking step the same value is clamped to index 2.
    assign.exercisePage = 4;
    assign.scanPage = w.page(2);
    InfoSnapshotRequest info = infoSnapshot(p, assign, noViews);
    // The assignment step has no kind of its own and reports the linking one.
    EXPECT_EQ(info.kind, InfoSnapshotRequest::Kind::linking);
    EXPECT_EQ(info.reference, (InfoSnapshotRequest::Reference{"Toetsopgaven", 0, 3}));
    EXPECT_TRUE(info.assigningNames);
    EXPECT_FALSE(info.page); // no scan page while the reference is browsed
    WindowState link = assign;
    link.workStep = WorkStep::linking;
    info = infoSnapshot(p, link, noViews);
    EXPECT_EQ(info.reference->page, 2); // the exercise page, clamped
    EXPECT_EQ(info.progress, linkingProgress(p, link));
    // With the reference put away, the same state shows its scan page again, so the page and its
    // owner are filled in.
    link.assignmentReference.reset();
    info = infoSnapshot(p, link, noViews);
    EXPECT_EQ(info.student, w.pupil(WindowClass::bram).id); // the owner of the page
    EXPECT_EQ(info.page, w.page(2));
    // No student is selected: the kind and the question are still reported, and the student stays
    // empty.
    const InfoSnapshotRequest grading = infoSnapshot(p, stateIn(WorkStep::marking, std::nullopt, "1"), noViews);
    EXPECT_EQ(grading.kind, InfoSnapshotRequest::Kind::marking);
    EXPECT_EQ(grading.question, "1");
    EXPECT_FALSE(grading.student);
}

TEST(WindowDerivation, MemoisedValuesEqualTheDirectOnesAndFollowTheirInputs)
{
    WindowClass w = test::windowClass();
    Project& p = w.project;
    p.solution = test::blankPdf(2);
    WindowState s = stateIn(WorkStep::marking, w.pupil(WindowClass::anna).id, "1");
    s.solutionSections = {{"2a", {{1, QRectF(0, 0.2, 1, 0.2)}}}};
    s.completedReferenceRequests.insert(InputKind::solution, referenceRequest(p, InputKind::solution));
    // One memo serves all the rounds below, so values from an earlier round are still there to be
    // reused, or to be wrongly kept.
    WindowDerivedData memo;
    // Captures the project and the state by reference, so each round compares the memo with direct
    // results for whatever they hold by then.
    const auto everything = [&](quint64 revision) {
        // The project is edited in place between revisions: its linking values are made anew.
        const LinkingValues linking(p);
        EXPECT_EQ(memo.orderedScanPages(linking, revision), orderedScanPages(p));
        EXPECT_EQ(memo.gradingPages(linking, revision, s), gradingPages(p, s));
        EXPECT_EQ(memo.gradingWorkflowStudents(linking, revision, s), gradingWorkflowStudents(p, s));
        EXPECT_EQ(memo.linkingProgress(linking, revision, s), linkingProgress(p, s));
        // The direct function needs the page count, 2 for the PDF made above. The memoised one is
        // not passed a count, so the two agree just as long as both numbers match the document.
        for (const Question& q : p.questions)
            EXPECT_EQ(memo.referencePlacement(linking, revision, s, q, InputKind::solution),
                      referencePlacement(p, s, q, InputKind::solution, 2));
        for (const WorkStep step : allWorkSteps)
            EXPECT_EQ(memo.workspaceCounts(linking, revision, s, step), workspaceCounts(p, s, step, stepReadiness(p)));
        for (const PageRef& page : p.allPages())
            EXPECT_EQ(memo.canMarkOn(linking, revision, s, page), canMarkOn(p, s, page));
    };
    everything(1);
    // The first round fills the memo, which makes this the baseline. The second round asks for the
    // same values at the same revision and may not raise it.
    const quint64 computed = memo.computations();
    everything(1);
    EXPECT_EQ(memo.computations(), computed);

    // A new revision computes again, from the changed project.
    p.students[WindowClass::anna].questionBoundaryOverrides.reset();
    // The first set names page 1 before page 0, so results that depend on page order have a reason
    // to change.
    p.manualLinkingSets = QList<QList<PageRef>>{{w.page(1), w.page(0)}, {w.page(2), w.page(3)}, {w.page(4), w.page(5)}};
    everything(2);
    // Equal values alone would not show a recomputation if an edit happened to leave a result as
    // it was, so the count has to rise too.
    EXPECT_GT(memo.computations(), computed);
    // A change of the state fields a value reads computes that value again.
    s.studentSort = StudentSort::givenName;
    // The revision stays at 2 from here on, so the memo has to notice these edits from the state
    // itself. A cached value that ignored a field it depends on would come back stale and fail the
    // comparison.
    s.solutionSections.clear();
    s.discussionSearch = "2";
    everything(2);
}

TEST(WindowDerivation, PaneZoomsAreKeptPerStepAndRemembered)
{
    Preferences defaults;
    const auto placement = ProjectWindowPlacement::create();
    placement->setPreferences(&defaults);
    PDFWorkspaceView remembered;
    remembered.zoom = PDFWorkspaceZoom::page();
    // The view is stored for the linking step alone. Linking therefore opens with the page zoom,
    // while marking, with nothing stored for the same pane, starts at width.
    placement->restore(std::nullopt, PDFViewMap{{"linking.solution", remembered}});
    WorkspacePDFZooms zooms;
    int saves = 0;
    // The result is a reference into zooms and is still read after the next call adds another
    // entry, so the container has to keep its entries in place.
    WorkspacePDFZoom& linking = viewerZoom(zooms, *placement, WorkStep::linking, "solution", std::nullopt, false, [&] { ++saves; });
    WorkspacePDFZoom& marking = viewerZoom(zooms, *placement, WorkStep::marking, "solution", std::nullopt, false, [&] { ++saves; });
    EXPECT_NE(&linking, &marking);
    EXPECT_EQ(linking.state().zoom, PDFWorkspaceZoom::page());
    EXPECT_EQ(marking.state().zoom, PDFWorkspaceZoom::width());
    marking.record(PDFWorkspaceZoom::magnified(2));
    // The first save overall: creating the two zooms, one of them from a remembered view, did not
    // count as a change.
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(placement->workspacePDFViews().value("marking.solution").zoom, PDFWorkspaceZoom::magnified(2));
    // Recording the zoom already in effect is not a change, so the save callback stays quiet and
    // the count remains 1.
    marking.record(PDFWorkspaceZoom::magnified(2));
    EXPECT_EQ(saves, 1);
}
