// Screenshots of the assign step's sidebar over the shared class 4B (48 pages, 24 pupils) with
// half of the sets assigned, the exercise and solution imported, a batch selection, a proposed
// and an unresolved page, two pupils with a status and a drop preview; top and bottom of the
// list, light and dark; the class after the name pass; and the step in its window: a set with a
// name proposal, an assigned set, a solution page chosen in the sidebar and a project without
// scans. Runs only on the xcb platform.
#include "Zervikon/AssignStep/AssignListView.h"
#include "Zervikon/AssignStep/AssignStepPane.h"
#include "Zervikon/LinkStep/LinkStepPane.h"
#include "Zervikon/MainWindow/ContentView.h"
#include "Zervikon/MainWindow/ProjectMainWindow.h"
#include "Zervikon/MainWindow/ProjectWindowController.h"
#include "Zervikon/LocalWork/LocalRecognitionRun.h"
#include "Zervikon/ScanCanvas/ScanScrollView.h"
#include "Zervikon/Workflow/WorkflowActions.h"
#include "tests/support/Appearance.h"
#include "tests/support/ClassProject.h"
#include "tests/support/AssignStepFixtures.h"
#include "tests/support/AssignStepHarness.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;

namespace AssignStepScreenshotTest {

// A file that can't be opened gives an empty array and no failure, so callers get a project with
// an empty exercise or solution instead of an error.
QByteArray sharedFile(const QString& name)
{
    QFile file(QStringLiteral(ZERVIKON_SHARED_DATA "/klas-4b/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Builds the project behind most pictures here. List indexes are zero-based while the comments
// count sets from one, so set 13 is sets[12]. The fixture has to supply linking sets, at least 14
// of them and none empty, because the optional is dereferenced and the sets are indexed without a
// check.
Project halfAssignedClass()
{
    Project p = classForAssigning(QStringLiteral(ZERVIKON_SHARED_DATA "/klas-4b"), 12);
    p.exercise = sharedFile("toets.pdf");
    p.solution = sharedFile("uitwerkingen.pdf");
    const auto sets = *p.manualLinkingSets;
    // Set 13: recognition proposes its pupil on the first page; set 14: the search found no name.
    const QStringList pupils = pupilsOfSets(QStringLiteral(ZERVIKON_SHARED_DATA "/klas-4b"));
    PageAnalysis proposal;
    // value(12) is the thirteenth name, matching sets[12], the first set after the twelve asked
    // for above. On a shorter list value() gives an empty string instead of asserting.
    proposal.suggestedNames = QList<QString>{pupils.value(12)};
    proposal.nameSearchComplete = true;
    p.ocr.insert(sets[12].first(), proposal);
    PageAnalysis none;
    // A finished search without suggested names is what sets "no name found" apart from "not
    // searched yet". The result goes on the first and the last page of the set.
    none.nameSearchComplete = true;
    p.ocr.insert(sets[13].first(), none);
    p.ocr.insert(sets[13].last(), none);
    for (Student& s : p.students) {
        // Indexes 22 and 23 are the last two names of the 24, well past the twelve assigned sets
        // and the proposal, so the two statuses don't mix with either.
        if (s.name == pupils.value(22))
            s.assignmentStatus = StudentAssignmentStatus::exempt;
        if (s.name == pupils.value(23))
            s.assignmentStatus = StudentAssignmentStatus::missing;
    }
    return p;
}

void shoot(bool dark)
{
    const QString suffix = dark ? "dark" : "light";
    // The palette belongs to the whole application, so the previous one is kept and put back at
    // the end. The inner block destroys the harness first; the pane is gone before the palette
    // changes again.
    const QPalette previous = QApplication::palette();
    QApplication::setPalette(dark ? darkPalette() : lightPalette());
    {
        AssignStepHarness h(halfAssignedClass());
        // Taken once as a copy, so the ids and pages used further down stay the same through the
        // later state changes.
        const QList<AssignmentScanSet> sets = h.pane->currentList().sets;
        h.change([&](WindowState& s) {
            s.darkAppearance = dark;
            // The batch crosses a set boundary: both pages of set 3 and the first page of set 4.
            // The anchor is the first page of the batch and the current page the second, so the
            // two can be told apart in the picture.
            s.selectedScanPages = {sets[2].pages[0], sets[2].pages[1], sets[3].pages[0]};
            s.scanPage = sets[2].pages[1];
            s.scanRangeAnchor = sets[2].pages[0];
        });
        // Fills the pane with its own palette's background, so the grabbed picture has the light
        // or dark ground behind the list.
        h.pane->setAutoFillBackground(true);
        h.pane->resize(300, 860);
        h.pane->show();
        QTest::qWait(300);
        AssignListView* list = h.pane->list();
        // Fixes the scroll position, so the picture doesn't depend on where showing the pane or
        // the selection left the list.
        list->verticalScrollBar()->setValue(0);
        QTest::qWait(100);
        // Only the saving is checked; the picture is not compared with an earlier one, so a change
        // in looks has to be judged by eye.
        EXPECT_TRUE(h.pane->grab().toImage().save(screenshotFolder() + "/assign-step-top-" + suffix + ".png"));

        // Further down: the proposed and unresolved sets, a set dragged before another, the pupils.
        h.change([&](WindowState& s) {
            // The preview is written straight into the window state, so no drag has to be
            // simulated. It names set 16 with the placement intoSet.
            s.assignmentSetDropPreview = AssignmentSetDropPreview{sets[15].id, std::nullopt,
                                                                  AssignmentSetDropPreview::Placement::intoSet};
        });
        // Looks the row up by the set's key instead of a fixed number, since the list also holds
        // rows that are not sets. Set 13 lands at the top, with the unresolved set 14 and the
        // previewed set 16 after it.
        list->scrollTo(list->listModel()->index(list->listModel()->indexOfKey(AssignListKeys::set(sets[12].id))),
                       QAbstractItemView::PositionAtTop);
        QTest::qWait(100);
        EXPECT_TRUE(h.pane->grab().toImage().save(screenshotFolder() + "/assign-step-sets-" + suffix + ".png"));
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
        QTest::qWait(100);
        EXPECT_TRUE(h.pane->grab().toImage().save(screenshotFolder() + "/assign-step-pupils-" + suffix + ".png"));
    }
    QApplication::setPalette(previous);
}

// The class's workbook and the first 16 A4 pages imported, then the name pass without a model,
// as "Namen herkennen" runs it: the sets it assigned, the names it proposed, the rest.
Project classAfterTheNamePass()
{
    Project project = unassignedClassProject(QStringLiteral(ZERVIKON_SHARED_DATA "/klas-4b"));
    RecognitionRequest request;
    request.scope = ScanRecognitionScope::names;
    // mid() gives fewer pages when the class has fewer than 16, so the request needs no length
    // check.
    request.pages = project.allPages().mid(0, 16);
    request.project = project;
    // The run returns its result as a function; the project here stays as it was until that
    // function is called below.
    const RecognitionEdit edit = LocalRecognitionRun::run(request, {}, [](auto&&...) {});
    RecognitionWindow window;
    window.assigning = true;
    // The edit assigns pages through this callback, which hands them to the workflow action. It
    // has to be set before the edit is called.
    window.assign = [](Project& p, const QList<PageRef>& pages, const QUuid& id) {
        return WorkflowActions::assignPages(p, pages, id);
    };
    edit(project, window);
    return project;
}

// Takes the project ready-made, so one name pass serves both the light and the dark picture.
void shootAfterTheNamePass(const Project& project, bool dark)
{
    const QString suffix = dark ? "dark" : "light";
    const QPalette previous = QApplication::palette();
    QApplication::setPalette(dark ? darkPalette() : lightPalette());
    {
        AssignStepHarness h(project);
        h.change([&](WindowState& s) { s.darkAppearance = dark; });
        h.pane->setAutoFillBackground(true);
        h.pane->resize(300, 860);
        h.pane->show();
        QTest::qWait(300);
        h.pane->list()->verticalScrollBar()->setValue(0);
        QTest::qWait(100);
        EXPECT_TRUE(h.pane->grab().toImage().save(screenshotFolder() + "/assign-step-name-pass-" + suffix + ".png"));
    }
    QApplication::setPalette(previous);
}

// The step in a project window: its sidebar beside the work area.
void shootWindow(bool dark)
{
    const QString suffix = dark ? "dark" : "light";
    const QPalette previous = QApplication::palette();
    QApplication::setPalette(dark ? darkPalette() : lightPalette());
    {
        // The services and the document are declared before the window. Locals are destroyed in
        // reverse order, so both outlive the window that is built on them.
        WindowServices services;
        MarkingDocument value;
        value.project = halfAssignedClass();
        ProjectDocument document(value);
        document.setFilePath(QStringLiteral("/tmp/Wiskunde 4B.zervik"));
        ProjectMainWindow window(services.contextFor(document));
        window.resize(1366, 820);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        ProjectWindowController& controller = window.content()->controller();
        // A copy, so the pages picked below don't depend on what the key press does to the
        // document's own list.
        const QList<QList<PageRef>> sets = *document.project().manualLinkingSets;
        // Two clocks have to move: the real wait runs the event loop, and the advance drives what
        // is timed by the services' clock. Alternating them lets work started by one be finished
        // by the other. Ten rounds of 300 ms make 3 seconds on each.
        const auto settle = [&] {
            for (int i = 0; i < 10; ++i) {
                QTest::qWait(300);
                services.clock.advance(std::chrono::milliseconds(300));
            }
        };
        // Settles before it grabs, so callers can change the state and shoot at once.
        const auto shot = [&](const QString& name) {
            settle();
            EXPECT_TRUE(window.grab().toImage().save(screenshotFolder() + "/assign-window-" + name + "-" + suffix + ".png"));
        };
        // Replaces the whole selection in one update, so no field keeps a page from the previous
        // shot. The reference is cleared too, and a new navigation ID makes each call a distinct
        // navigation, even to a page that was already current.
        const auto select = [&](const PageRef& page) {
            controller.update([&](WindowState& s) {
                s.darkAppearance = dark;
                s.assignmentReference.reset();
                s.selectedScanPages = {page};
                s.scanPage = page;
                s.scanRangeAnchor = page;
                s.visibleScanPage.reset();
                s.scanNavigationID = QUuid::createUuid();
            });
        };
        // Set 13: its two pages with their frames, and the name read on it over the scan.
        select(sets[12].first());
        shot("proposal");

        // An assigned set: its pupil in the header.
        select(sets[3].last());
        shot("assigned");
        if (!dark) {
            // The assigned sheet after C and the confirmation: no pupil, no frames.
            services.alerts.answer = true;
            // The answer has to be in place before the key is handled, because the confirmation
            // draws on it. This comes after the "assigned" shot, since it takes the assignment
            // away that the shot shows.
            window.content()->handleMarkingKey(MarkingKey::reset);
            shot("broken");
            // The solution's second page chosen in the sidebar.
            AssignStepPane* pane = window.findChild<AssignStepPane*>();
            ASSERT_TRUE(pane);
            // The page index is zero-based, so 1 is the second page.
            pane->actions().selectReferencePage(ReferencePageRow{InputKind::solution, 1});
            shot("solution");
        }
        window.prepareToClose();
    }
    if (!dark) {
        // The link step of the assigned class after more student work was dropped on its scan pane.
        WindowServices services;
        MarkingDocument value;
        // 24 instead of the 12 in halfAssignedClass: one set for each pupil of the class.
        value.project = classForAssigning(QStringLiteral(ZERVIKON_SHARED_DATA "/klas-4b"), 24);
        value.project.exercise = sharedFile("toets.pdf");
        value.project.solution = sharedFile("uitwerkingen.pdf");
        ProjectDocument document(value);
        ProjectMainWindow window(services.contextFor(document));
        window.resize(1366, 820);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.content()->selectStep(WorkStep::linking);
        const PageRef first = document.project().manualLinkingSets->first().first();
        window.content()->controller().update([&](WindowState& s) {
            s.scanPage = first;
            s.selectedScanPages = {first};
        });
        QTemporaryDir folder;
        const QString path = folder.filePath("inhaal.pdf");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(sharedFile("toets.pdf"));
        // Closing writes the buffered bytes to disk before the drop makes the app read the file by
        // its path.
        file.close();
        QTest::qWait(600);
        // The cast gives null when the workspace is another pane. The null is passed on to the
        // assertion instead of being dereferenced.
        LinkStepPane* link = dynamic_cast<LinkStepPane*>(window.content()->workspace());
        ScanScrollView* scan = link ? link->scanView() : nullptr;
        ASSERT_TRUE(scan);
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        const QPoint at = scan->viewport()->rect().center();
        // Enter, move and drop are sent straight to the viewport in the order Qt delivers them in
        // a real drag. The events only point to the mime data, so it has to live until the last
        // one is handled.
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(scan->viewport(), &enter);
        QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(scan->viewport(), &move);
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(scan->viewport(), &drop);
        // The import may finish after the drop event returns, so this waits up to 10 seconds for
        // the second scan beside the one from the fixture.
        EXPECT_TRUE(QTest::qWaitFor([&] { return document.project().scans.size() == 2; }, 10000));
        for (int i = 0; i < 10; ++i) {
            QTest::qWait(300);
            services.clock.advance(std::chrono::milliseconds(300));
        }
        EXPECT_TRUE(window.grab().toImage().save(screenshotFolder() + "/assign-window-link-step-drop-light.png"));
        window.prepareToClose();
    }
    if (!dark) {
        WindowServices services;
        MarkingDocument value;
        value.project = halfAssignedClass();
        // Scans, linking sets and the pupils' pages are cleared together, because the last two
        // refer to pages of the scans. The exercise and the solution stay.
        value.project.scans.clear();
        value.project.manualLinkingSets.reset();
        for (Student& s : value.project.students)
            s.setPages({});
        ProjectDocument document(value);
        ProjectMainWindow window(services.contextFor(document));
        window.resize(1366, 820);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        // The last real wait comes after the clock has moved, so what the advance set off can
        // still be painted.
        QTest::qWait(900);
        services.clock.advance(std::chrono::milliseconds(600));
        QTest::qWait(300);
        EXPECT_TRUE(window.grab().toImage().save(screenshotFolder() + "/assign-window-no-scans-light.png"));
        window.prepareToClose();
    }
    QApplication::setPalette(previous);
}

} // namespace AssignStepScreenshotTest

TEST(XvfbScreenshot, AssignStepSidebarOfHalfAssignedClass)
{
    // GTEST_SKIP returns from the test body, so on another platform nothing is built or saved.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (run through under-xvfb.sh)";
    AssignStepScreenshotTest::shoot(false);
    AssignStepScreenshotTest::shoot(true);
}

TEST(XvfbScreenshot, AssignStepAfterTheNamePass)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (run through under-xvfb.sh)";
    const Project project = AssignStepScreenshotTest::classAfterTheNamePass();
    // Without pupils the pictures would still be saved, but would show no result of the name pass.
    EXPECT_FALSE(project.students.isEmpty());
    AssignStepScreenshotTest::shootAfterTheNamePass(project, false);
    AssignStepScreenshotTest::shootAfterTheNamePass(project, true);
}

TEST(XvfbScreenshot, AssignStepInItsWindow)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (run through under-xvfb.sh)";
    AssignStepScreenshotTest::shootWindow(false);
    AssignStepScreenshotTest::shootWindow(true);
}
