// A project window of the 4B class shows the real panes of the assign, link, grading and analysis
// steps, each reporting the step fade ready; a click on the grading scan places a mark, whose
// comment typed on the scan with a formula is typeset in the A4 export; the grading scan brings
// the selected question's frame into view; the grading header's score menu, the sidebar's search
// field, the info panel's comment editor and the completion banner work as the teacher meets them
// in the window. Every step and every sheet of the window has its own view.
#include "Zervikon/AnalysisStep/AnalysisDocumentPreviewView.h"
#include "Zervikon/AnalysisStep/AnalysisStepPane.h"
#include "Zervikon/MainWindow/ProjectMainWindow.h"
#include "Zervikon/AssignStep/AssignListView.h"
#include "Zervikon/AssignStep/AssignStepPane.h"
#include "Zervikon/AnalysisStep/AnalysisPrinting.h"
#include "Zervikon/Canvas/InlineCommentView.h"
#include "Zervikon/Canvas/ScanPageSizeCache.h"
#include "Zervikon/Canvas/ScanPaperView.h"
#include "Zervikon/Canvas/ScanPreviewRenderer.h"
#include "Zervikon/GradingStep/GradingStepPane.h"
#include "Zervikon/Chrome/MarkingCompletionCard.h"
#include "Zervikon/Chrome/SidebarSearchField.h"
#include "Zervikon/Chrome/SplitDividerReset.h"
#include "Zervikon/MainWindow/ContentView.h"
#include "Zervikon/MainWindow/ProjectInfoPanel.h"
#include "Zervikon/Workflow/WorkflowActions.h"
#include "Zervikon/MainWindow/SpreadsheetEntry.h"
#include "Zervikon/MainWindow/WorkbookMergeConfirmation.h"
#include "Zervikon/CloudSheets/CloudAssessmentRunSheet.h"
#include "Zervikon/CloudSheets/CloudBatchDialog.h"
#include "Zervikon/CloudSheets/CloudLinkingReview.h"
#include "Zervikon/DiscussionStep/DiscussionWorkspace.h"
#include "Zervikon/LinkStep/LinkStepPane.h"
#include "Zervikon/LinkStep/LinkStepPanes.h"
#include "Zervikon/Lists/ManualAssessmentEntrySheet.h"
#include "Zervikon/Spreadsheet/SpreadsheetRangeDialog.h"
#include "Zervikon/Workflow/OverprintOptionsSheet.h"
#include "tests/support/CloudFixtures.h"
#include "Zervikon/MainWindow/WindowActionMenus.h"
#include "Zervikon/MainWindow/WindowSheets.h"
#include "Zervikon/Cloud/CloudAssessmentClient.h"
#include "Zervikon/ProjectWindow/CloudEntry.h"
#include "Zervikon/ScanCanvas/ScanScrollView.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "Platform/Accessibility/Motion.h"
#include "tests/support/AnalysisFixtures.h"
#include "tests/support/Appearance.h"
#include "tests/support/ClassProject.h"
#include "tests/support/ExportFixtures.h"
#include "tests/support/GradingStepFixtures.h"
#include "tests/support/GradingStepHarness.h"
#include "tests/support/WindowServices.h"
#include "tests/ui/RealInputFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QToolTip>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>
#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;

using XvfbRealInput = RealInputFixture;

namespace MountedStepsTest {

MarkingDocument classDocument()
{
    MarkingDocument value;
    value.project = analysisClass(QStringLiteral(ZERVIKON_SHARED_DATA) + "/klas-4b", false);
    // The test and the answer model, for the link step.
    for (const auto& [name, slot] : {std::pair{"toets.pdf", &value.project.exercise}, std::pair{"uitwerkingen.pdf", &value.project.solution}}) {
        QFile file(QStringLiteral(ZERVIKON_SHARED_DATA "/klas-4b/") + QLatin1String(name));
        if (file.open(QIODevice::ReadOnly))
            *slot = file.readAll();
    }
    return value;
}

bool waitFor(const std::function<bool()>& done, int milliseconds)
{
    for (int waited = 0; !done() && waited < milliseconds; waited += 10)
        QTest::qWait(10);
    return done();
}

// The step fade's cover, which the window's transition needs before it waits for panes.
struct Cover final : WorkspaceFadeSurface {
    void animateOpacity(double, std::chrono::milliseconds) override {}
    void showLoading(std::optional<WorkStep>, qint64) override {}
    void updateBackground() override {}
};

// Picks the step with the fade running and waits until the mounted pane reported every pane the
// fade waits for.
void pickAndWaitReady(ProjectWindowController& controller, WorkStep step)
{
    static Cover cover;
    controller.transition().setSurface(&cover);
    controller.transition().prepare(step, false, false);
    const std::optional<QUuid> id = controller.transition().request() ? std::optional(controller.transition().request()->id) : std::nullopt;
    ASSERT_TRUE(id);
    controller.selectWorkStepNow(step);
    const WorkspacePDFPanes panes = controller.fadePanes();
    ASSERT_FALSE(panes.isEmpty());
    const auto ready = [&] {
        const auto& r = controller.transition().request();
        return r && r->id == *id && r->ready.contains(panes);
    };
    EXPECT_TRUE(waitFor(ready, 5000)) << rawValueString(step).toStdString();
    controller.transition().cancel(true);
    controller.transition().setSurface(nullptr);
}


// The page views of a canvas that lie in sight.
QList<ScanPaperView*> papersInSight(const ScanScrollView& canvas)
{
    QList<ScanPaperView*> out;
    for (ScanPaperView* paper : canvas.papers())
        if (paper->isVisible() && !paper->visibleRegion().isEmpty())
            out << paper;
    return out;
}

// What a grab of a page view shows: its mean grey, and how many pixels stand out from the paper
// as writing does (dark on light paper, light on dark paper).
struct PageLook {
    double meanGrey = 0;
    qsizetype ink = 0;
};
PageLook look(ScanPaperView& paper, bool dark)
{
    const QImage seen = paper.grab().toImage().convertToFormat(QImage::Format_Grayscale8);
    PageLook out;
    qsizetype count = 0;
    for (int y = 0; y < seen.height(); y += 2)
        for (int x = 0; x < seen.width(); x += 2) {
            const int grey = qGray(seen.pixel(x, y));
            out.meanGrey += grey;
            out.ink += dark ? grey > 150 : grey < 110;
            ++count;
        }
    out.meanGrey /= std::max<qsizetype>(count, 1);
    return out;
}

} // namespace MountedStepsTest

TEST(MountedSteps, TheWindowShowsTheRealPanesOfTheClassAndTheyReportReady)
{
    WindowServices services;
    // The window runs on a manual clock, on which the canvas's glides would never end.
    services.prefs.preferences.setVolatileValue(Motion::reduceMotionKey, true);
    ProjectDocument document(MountedStepsTest::classDocument());
    ASSERT_FALSE(document.project().students.isEmpty());
    ProjectMainWindow window(services.contextFor(document));
    window.resize(1280, 800);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ContentView* content = window.content();
    ProjectWindowController& controller = content->controller();

    // The window opens in the assign step: the grading step comes first, so that the assign
    // step is picked anew.
    MountedStepsTest::pickAndWaitReady(controller, WorkStep::marking);
    auto* grading = dynamic_cast<GradingStepPane*>(content->workspace());
    ASSERT_TRUE(grading) << content->workspace()->metaObject()->className();
    EXPECT_TRUE(grading->isVisible());
    EXPECT_GT(grading->sidebarModel().rowCount(), 0);
    EXPECT_TRUE(grading->findChild<ScanScrollView*>());

    // The link step with both documents beside the scan: its canvas and reference views report.
    controller.update([](WindowState& s) {
        s.linkingPDFSplit = true;
        s.referenceTab = ReferenceTab::both;
    });
    MountedStepsTest::pickAndWaitReady(controller, WorkStep::linking);
    EXPECT_TRUE(controller.fadePanes().contains(WorkspacePDFPanes{WorkspacePDFPane::scan, WorkspacePDFPane::exercise,
                                                                  WorkspacePDFPane::solution}));

    MountedStepsTest::pickAndWaitReady(controller, WorkStep::assignment);
    auto* assign = content->workspace()->findChild<AssignStepPane*>();
    ASSERT_TRUE(assign);
    EXPECT_TRUE(assign->isVisible());
    EXPECT_GT(assign->list()->model()->rowCount(), 0);
    EXPECT_FALSE(content->sidebar()->isVisible());
    // The scan beside the list shows the page the selection names.
    auto* scan = content->workspace()->findChild<ScanScrollView*>();
    ASSERT_TRUE(scan);
    const PageRef later = document.project().students[5].pages.first();
    controller.update([&](WindowState& s) { s.scanPage = later; });
    EXPECT_TRUE(MountedStepsTest::waitFor([&] { return scan->visiblePage() == later; }, 3000));

    controller.update([](WindowState& s) { s.analysisMode = AnalysisWorkspaceMode::document; });
    MountedStepsTest::pickAndWaitReady(controller, WorkStep::analysis);
    auto* analysis = content->workspace()->findChild<AnalysisStepPane*>();
    ASSERT_TRUE(analysis);
    EXPECT_TRUE(analysis->isVisible());
    EXPECT_GT(analysis->list()->count(), 0);
    EXPECT_TRUE(analysis->printButton()->isEnabled());
    // Reported ready, the student's document is drawn, not loading or white.
    ASSERT_TRUE(analysis->preview());
    EXPECT_TRUE(analysis->preview()->pagesReady());
    // The statistics mode shows the class's results instead.
    controller.update([](WindowState& s) { s.analysisMode = AnalysisWorkspaceMode::statistics; });
    EXPECT_FALSE(analysis->isVisible());
    auto* statistics = content->workspace()->findChild<QWidget*>("analysis-statistics");
    ASSERT_TRUE(statistics);
    EXPECT_TRUE(statistics->isVisible());

    // The sidebar button of the toolbar hides and shows a mounted pane's sidebar.
    MountedStepsTest::pickAndWaitReady(controller, WorkStep::marking);
    grading = dynamic_cast<GradingStepPane*>(content->workspace());
    ASSERT_TRUE(grading);
    controller.update([](WindowState& s) { s.sidebarVisible = false; });
    EXPECT_FALSE(grading->sidebar()->isVisible());
    controller.update([](WindowState& s) { s.sidebarVisible = true; });
    EXPECT_TRUE(grading->sidebar()->isVisible());
    window.prepareToClose();
}

// Every step mounts its own pane and every sheet opens its own dialog: none falls back to a stand-in.
TEST(MountedSteps, EveryStepAndEverySheetOpensItsOwnView)
{
    test::LoopbackCloudServer server;
    server.server.setHandler([](const test::LoopbackHttpsServer::Request& r) {
        if (r.path().endsWith(QStringLiteral("/capabilities")))
            return test::cloudJsonReply(test::contractCapabilities());
        return test::LoopbackHttpsServer::Reply::withStatus(503);
    });
    WindowServices services;
    services.prefs.preferences.setVolatileValue(Motion::reduceMotionKey, true);
    ProjectDocument document(MountedStepsTest::classDocument());
    ASSERT_FALSE(document.project().students.isEmpty());
    ProjectMainWindow window(services.contextFor(document));
    window.resize(1280, 800);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ContentView* content = window.content();
    ProjectWindowController& controller = content->controller();

    for (WorkStep step : allWorkSteps) {
        SCOPED_TRACE(rawValueString(step).toStdString());
        controller.selectWorkStepNow(step);
        QWidget* shown = content->workspace();
        ASSERT_TRUE(shown);
        const auto own = [shown]<typename Pane>(Pane*) {
            return dynamic_cast<Pane*>(shown) || shown->findChild<Pane*>();
        };
        switch (step) {
        case WorkStep::assignment: EXPECT_TRUE(own((AssignStepPane*)nullptr)); break;
        case WorkStep::linking: EXPECT_TRUE(own((LinkStepPane*)nullptr)); break;
        case WorkStep::marking: EXPECT_TRUE(own((GradingStepPane*)nullptr)); break;
        case WorkStep::analysis: EXPECT_TRUE(own((AnalysisStepPane*)nullptr)); break;
        case WorkStep::discussion:
            EXPECT_TRUE(own((DiscussionWorkspace*)nullptr));
            EXPECT_TRUE(content->discussionSidebar());
            break;
        }
        EXPECT_TRUE(shown->isVisible()) << shown->metaObject()->className();
    }

    CloudEntry::Environment cloud;
    cloud.trialBuild = false;
    cloud.syntheticPilotBuild = false;
    cloud.reviewedCloudBuild = true;
    const auto client = std::make_shared<CloudAssessmentClient>(test::LoopbackCloudServer::client());
    cloud.accountClient = [client] { return client; };
    controller.setCloudEnvironment(cloud);
    ASSERT_EQ(controller.cloudClient(), client);
    QTemporaryDir folder;
    // Names with digits do not look like pupils' names: the teacher checks the ranges.
    const QString unsure = folder.filePath(QStringLiteral("twijfel.csv"));
    {
        QFile file(unsure);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("Naam;1;2\nMaximum;3;3\nLeerling 1;1;2\nLeerling 2;2;0\n");
    }
    const auto settle = [&] {
        for (int i = 0; i < 5; ++i) {
            content->spreadsheetEntry().waitForReading();
            QApplication::processEvents();
        }
    };
    const Student& pupil = document.project().students.first();
    const Question& question = document.project().questions.first();
    for (WindowSheet sheet : allWindowSheets) {
        SCOPED_TRACE(int(sheet));
        std::function<bool(QDialog*)> own;
        switch (sheet) {
        case WindowSheet::manualAssessmentEntry:
            ASSERT_TRUE(content->openAssessmentEditor(ManualAssessmentEntryKind::questions));
            own = [](QDialog* d) { return qobject_cast<ManualAssessmentEntrySheet*>(d) != nullptr; };
            break;
        case WindowSheet::spreadsheetRangeReview:
            content->spreadsheetEntry().inspect(unsure);
            own = [](QDialog* d) { return qobject_cast<SpreadsheetRangeDialog*>(d) != nullptr; };
            break;
        case WindowSheet::spreadsheetMergeReview:
            // The class's own workbook over its pupils: the names that exist already are confirmed.
            content->spreadsheetEntry().inspect(QStringLiteral(ZERVIKON_SHARED_DATA "/klas-4b/leerlingen.xlsx"));
            own = [](QDialog* d) { return qobject_cast<WorkbookMergeConfirmation*>(d) != nullptr; };
            break;
        case WindowSheet::cloudSelection:
            controller.openCloudBatch(CloudAssessmentRun::Mode::grading);
            own = [](QDialog* d) { return qobject_cast<CloudBatchDialog*>(d) != nullptr; };
            break;
        case WindowSheet::cloudAssessmentRun: {
            CloudAssessmentRun::Target target;
            target.value = CloudAssessmentRun::GradingTarget{pupil.id, pupil.name, question, false};
            controller.sheets().presentCloudRun(
                CloudAssessmentRun(document.project(), CloudAssessmentRun::Mode::grading, {target}, GradingMethod::deductive));
            own = [](QDialog* d) { return qobject_cast<CloudAssessmentRunSheet*>(d) != nullptr; };
            break;
        }
        case WindowSheet::cloudLinkingReview:
            controller.sheets().presentSheet(sheet, {});
            own = [](QDialog* d) { return qobject_cast<CloudLinkingReview*>(d) != nullptr; };
            break;
        case WindowSheet::overprintOptions:
            controller.sheets().presentOverprintOptions(OverprintSummary{QUuid::createUuid(), 12, 24, false});
            own = [](QDialog* d) { return dynamic_cast<OverprintOptionsSheet*>(d) != nullptr; };
            break;
        }
        settle();
        QDialog* shown = content->presenter().shownSheet();
        ASSERT_TRUE(shown);
        EXPECT_TRUE(own(shown)) << shown->metaObject()->className();
        EXPECT_TRUE(QTest::qWaitFor([&] { return shown->isVisible(); }, 3000));
        // The teacher cancels: each sheet takes itself and its request away.
        QPointer<QDialog> open(shown);
        if (auto* entry = qobject_cast<ManualAssessmentEntrySheet*>(shown))
            entry->dismiss();
        else if (auto* range = qobject_cast<SpreadsheetRangeDialog*>(shown))
            range->cancelButton()->click();
        else if (auto* merge = qobject_cast<WorkbookMergeConfirmation*>(shown))
            merge->cancelButton()->click();
        else
            shown->reject();
        settle();
        EXPECT_TRUE(QTest::qWaitFor([&] { return open.isNull() || !open->isVisible(); }, 3000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !controller.sheets().presented(); }, 3000));
    }
    EXPECT_EQ(document.undoStack().count(), 0);
    window.prepareToClose();
}

// Each time the grading scan's pages say they are drawn, a grab of them shows the pupil's page in
// the window's appearance: its writing on white paper, or inverted on dark paper, also when the
// appearance changes back and forth and each page swaps one image for another of its size.
TEST(MountedSteps, TheGradingScanShowsThePageItSaysItDrewInEitherAppearance)
{
    WindowServices services;
    services.prefs.preferences.setVolatileValue(Motion::reduceMotionKey, true);
    const QPalette previous = QApplication::palette();
    QApplication::setPalette(lightPalette());
    ProjectDocument document(MountedStepsTest::classDocument());
    ProjectMainWindow window(services.contextFor(document));
    window.resize(1280, 800);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ProjectWindowController& controller = window.content()->controller();
    MountedStepsTest::pickAndWaitReady(controller, WorkStep::marking);
    auto* canvas = window.content()->workspace()->findChild<ScanScrollView*>();
    ASSERT_TRUE(canvas);
    for (const bool dark : {false, true, false, true, false}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        QApplication::setPalette(dark ? darkPalette() : lightPalette());
        ASSERT_TRUE(MountedStepsTest::waitFor([&] { return canvas->invertsPDFColors() == dark; }, 2000));
        const auto drawn = [&] {
            const QList<ScanPaperView*> papers = MountedStepsTest::papersInSight(*canvas);
            return !papers.isEmpty() && std::all_of(papers.cbegin(), papers.cend(), [](ScanPaperView* p) { return p->drawsImage(); });
        };
        ASSERT_TRUE(MountedStepsTest::waitFor(drawn, 20000));
        for (ScanPaperView* paper : MountedStepsTest::papersInSight(*canvas)) {
            const MountedStepsTest::PageLook seen = MountedStepsTest::look(*paper, dark);
            if (dark)
                EXPECT_LT(seen.meanGrey, 90) << paper->accessibleName().toStdString();
            else
                EXPECT_GT(seen.meanGrey, 170) << paper->accessibleName().toStdString();
            EXPECT_GT(seen.ink, 120) << paper->accessibleName().toStdString();
        }
    }
    QApplication::setPalette(previous);
    window.prepareToClose();
}

// Once the answer's pages are drawn, the pages of the answers before and after it in the sidebar
// are rendered ahead: going down the list, each next answer's pages are drawn from the page cache
// without a render of their own, and show the pupil's writing.
TEST(MountedSteps, TheGradingStepDrawsTheNextAnswersPagesAhead)
{
    WindowServices services;
    services.prefs.preferences.setVolatileValue(Motion::reduceMotionKey, true);
    ProjectDocument document(MountedStepsTest::classDocument());
    ProjectMainWindow window(services.contextFor(document));
    window.resize(1280, 800);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ProjectWindowController& controller = window.content()->controller();
    const Project& project = document.project();
    controller.update([&](WindowState& s) {
        s.studentID = project.students.first().id;
        s.questionNumber = project.questions.first().number;
    });
    MountedStepsTest::pickAndWaitReady(controller, WorkStep::marking);
    auto* grading = dynamic_cast<GradingStepPane*>(window.content()->workspace());
    ASSERT_TRUE(grading);
    auto* canvas = grading->findChild<ScanScrollView*>();
    ASSERT_TRUE(canvas);
    const ScanPreviewRenderer& renderer = controller.scanPageSizeCache().renderer();
    const auto drawn = [&] {
        const QList<ScanPaperView*> papers = MountedStepsTest::papersInSight(*canvas);
        return !papers.isEmpty() && std::all_of(papers.cbegin(), papers.cend(), [](ScanPaperView* p) { return p->drawsImage(); });
    };
    for (int step = 0; step < 3; ++step) {
        SCOPED_TRACE(step);
        ASSERT_TRUE(MountedStepsTest::waitFor(drawn, 20000));
        // The pages ahead are rendered once the pages in sight are drawn.
        ASSERT_TRUE(MountedStepsTest::waitFor([&] { return canvas->hasDrawnAhead(); }, 20000));
        const GradingSidebarModel& rows = grading->sidebarModel();
        const WindowState& state = controller.state();
        int next = rows.indexOf(*state.studentID, *state.questionNumber) + 1;
        while (next < rows.rowCount() && rows.row(next).kind != GradingSidebarRow::Kind::answer)
            ++next;
        ASSERT_LT(next, rows.rowCount());
        const QList<PageRef> before = canvas->stack().pages;
        const int rendered = renderer.pagesRendered();
        // The teacher clicks the next row.
        QListView* list = grading->sidebar()->list();
        list->scrollTo(rows.index(next));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(rows.index(next)).center());
        ASSERT_TRUE(MountedStepsTest::waitFor(drawn, 20000));
        EXPECT_NE(canvas->stack().pages, before) << "the next answer is another pupil's";
        EXPECT_EQ(renderer.pagesRendered(), rendered) << "the next answer's pages were drawn ahead";
        for (ScanPaperView* paper : MountedStepsTest::papersInSight(*canvas))
            EXPECT_GT(MountedStepsTest::look(*paper, false).ink, 120) << paper->accessibleName().toStdString();
    }
    window.prepareToClose();
}

TEST(MountedSteps, AClickOnTheGradingScanPlacesOneMarkAndTheCanvasEditsItAsOneUndoStepEach)
{
    WindowServices services;
    ProjectDocument document(MountedStepsTest::classDocument());
    ASSERT_FALSE(document.project().students.isEmpty());
    ProjectMainWindow window(services.contextFor(document));
    window.resize(1280, 800);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ProjectWindowController& controller = window.content()->controller();
    MountedStepsTest::pickAndWaitReady(controller, WorkStep::marking);
    auto* grading = dynamic_cast<GradingStepPane*>(window.content()->workspace());
    ASSERT_TRUE(grading);

    // The first pupil's first question, chosen in the sidebar.
    const Student pupil = document.project().students.first();
    const QString question = document.project().questions.first().number;
    const int row = grading->sidebarModel().indexOf(pupil.id, question);
    ASSERT_GE(row, 0);
    QListView* list = grading->sidebar()->list();
    list->scrollTo(grading->sidebarModel().index(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(grading->sidebarModel().index(row)).center());
    ASSERT_EQ(controller.state().studentID, pupil.id);
    ASSERT_EQ(controller.state().questionNumber, question);

    auto* canvas = grading->findChild<ScanScrollView*>();
    ASSERT_TRUE(canvas);
    const PageRef page = pupil.pages.first();
    ASSERT_TRUE(MountedStepsTest::waitFor([&] { return canvas->paper(page) && !canvas->paper(page)->image().isNull(); }, 10000));
    ScanPaperView* view = canvas->paper(page);
    const qsizetype marksBefore = document.project().students.first().paperMarks().size();
    const int undoBefore = document.undoStack().count();
    const qsizetype shownBefore = view->state().marks.size();
    const QPointF unit(0.5, 0.3);
    QPointF local = view->toWidget(view->state().viewPoint(unit));
    canvas->ensureVisible(qRound(view->x() + local.x()), qRound(view->y() + local.y()), 40, 40);
    QTest::qWait(20);
    const QPoint at = view->toWidget(view->state().viewPoint(unit)).toPoint();
    QTest::mousePress(view, Qt::LeftButton, {}, at);
    QTest::mouseRelease(view, Qt::LeftButton, {}, at);
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 20);

    EXPECT_EQ(document.undoStack().count(), undoBefore + 1);
    const QList<ErrorMark> marks = document.project().students.first().paperMarks();
    ASSERT_EQ(marks.size(), marksBefore + 1);
    // The canvas shows the new mark and the answer's score.
    EXPECT_TRUE(MountedStepsTest::waitFor([&] { return canvas->paper(page)->state().marks.size() == shownBefore + 1; }, 2000));
    const auto shownScore = [&] {
        for (const PageRef& p : pupil.pages)
            if (ScanPaperView* paper = canvas->paper(p))
                for (const ScanScoreLabel& label : paper->state().scores)
                    if (label.questionID == question)
                        return true;
        return false;
    };
    EXPECT_TRUE(MountedStepsTest::waitFor(shownScore, 2000));

    // A double click on the new mark opens the canvas's comment box; a comment with a formula is
    // typed and saved with Return.
    const ErrorMark placed = marks.last();
    view = canvas->paper(page);
    const QPoint onMark = view->toWidget(view->state().viewPoint(QPointF(placed.x, placed.y))).toPoint();
    // As the desktop delivers a double click: press, release, the double click and its release.
    QTest::mousePress(view, Qt::LeftButton, {}, onMark);
    QTest::mouseRelease(view, Qt::LeftButton, {}, onMark);
    QTest::mouseDClick(view, Qt::LeftButton, {}, onMark);
    QTest::mouseRelease(view, Qt::LeftButton, {}, onMark);
    InlineCommentView* editor = view->commentEditor();
    ASSERT_TRUE(editor && editor->isVisible());
    QTest::keyClicks(editor, QStringLiteral("Noemer: \\(\\frac{1}{2}\\)"));
    QTest::keyClick(editor, Qt::Key_Return);
    const auto markOf = [&](const Student& s) {
        const auto m = std::find_if(s.marks.cbegin(), s.marks.cend(), [&](const ErrorMark& e) { return e.id == placed.id; });
        return m == s.marks.cend() ? ErrorMark{} : *m;
    };
    EXPECT_TRUE(MountedStepsTest::waitFor([&] { return markOf(document.project().students.first()).comment == QStringLiteral("Noemer: \\(\\frac{1}{2}\\)"); }, 2000));
    EXPECT_EQ(document.undoStack().count(), undoBefore + 2);

    // The canvas's drag and score-comment edits reach the answer, one undo step each.
    const PaperViewCallbacks& edits = canvas->paper(page)->callbacks;
    ASSERT_TRUE(edits.onMoveStroke && edits.onSaveScoreComment);
    edits.onMoveStroke(placed.id, QPointF(0.6, 0.35));
    edits.onSaveScoreComment(question, QStringLiteral("Netjes"));
    const Student& edited = document.project().students.first();
    EXPECT_EQ(QPointF(markOf(edited).x, markOf(edited).y), QPointF(0.6, 0.35));
    ASSERT_TRUE(edited.scoreComments);
    EXPECT_EQ(edited.scoreComments->value(question).text, QStringLiteral("Netjes"));
    EXPECT_EQ(document.undoStack().count(), undoBefore + 4);

    // The A4 export of the page typesets the formula: the words "Noemer:" are printed as text,
    // the fraction is drawn, and nothing of the notation is left.
    controller.update([&](WindowState& s) {
        s.a4PrintRange.isExplicit = true;
        s.a4PrintRange.selected = {GradingSidebarSelection{pupil.id, question}};
    });
    const QList<PDFExportFiles::Item> files = window.content()->workflowActions().a4ExportFiles();
    ASSERT_EQ(files.size(), 1);
    const QList<QList<PdfWord>> words = pdfWords(temporaryFile(files.first().build()));
    const QList<PageRef> exported = *AnalysisPrinting::selectedA4ExportPages(document.project(), controller.state());
    const qsizetype index = exported.indexOf(page);
    ASSERT_GE(index, 0);
    ASSERT_LT(index, words.size()) << "pdftotext reads the export";
    QStringList printed;
    for (const PdfWord& w : words[index])
        printed << w.text;
    EXPECT_TRUE(printed.contains(QStringLiteral("Noemer:"))) << printed.join(u' ').toStdString();
    for (const QString& w : printed)
        EXPECT_FALSE(w.contains(QStringLiteral("frac")) || w.contains(QStringLiteral("\\("))) << w.toStdString();

    for (int i = 0; i < 4; ++i)
        document.undoStack().undo();
    EXPECT_EQ(document.project().students.first().paperMarks().size(), marksBefore);
    window.prepareToClose();
}

TEST(MountedSteps, TheGradingSortButtonOpensTheWindowsSortMenuWithTheUngradedFilter)
{
    WindowServices services;
    ProjectDocument document(MountedStepsTest::classDocument());
    ProjectMainWindow window(services.contextFor(document));
    window.resize(1280, 800);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ProjectWindowController& controller = window.content()->controller();
    controller.selectWorkStepNow(WorkStep::marking);
    auto* grading = dynamic_cast<GradingStepPane*>(window.content()->workspace());
    ASSERT_TRUE(grading);
    ASSERT_TRUE(MountedStepsTest::waitFor([&] { return grading->sidebar()->sortButton()->isVisible(); }, 3000));

    grading->sidebar()->sortButton()->click();
    ASSERT_TRUE(controller.menus().actionMenu());
    EXPECT_EQ(controller.menus().actionMenu()->kind, AssignmentActionMenu::Kind::sort);
    const QList<ActionMenuItem> items = controller.menus().actionMenu()->items;
    QStringList titles;
    for (const ActionMenuItem& i : items)
        titles << i.title;
    EXPECT_EQ(titles, QStringList({"Excel-volgorde", "Voornaam", "Achternaam", "Alleen ongecorrigeerde opgaven"}));
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0].state, ActionMenuItemState::on);
    EXPECT_TRUE(items[3].startsNewGroup);
    const Project::Counts counts = document.project().assessmentCounts();
    EXPECT_EQ(items[3].enabled, counts.completed < counts.total);

    items[2].perform();
    EXPECT_EQ(controller.state().studentSort, StudentSort::surname);
    // The sidebar follows the order.
    const QList<Student> ordered = WindowLookups::gradingWorkflowStudents(document.project(), controller.state());
    ASSERT_FALSE(ordered.isEmpty());
    for (int row = 0; row < grading->sidebarModel().rowCount(); ++row)
        if (grading->sidebarModel().row(row).student) {
            EXPECT_EQ(grading->sidebarModel().row(row).student, ordered.first().id);
            break;
        }
    if (items[3].enabled) {
        items[3].perform();
        EXPECT_TRUE(controller.state().gradingOnlyUngraded);
    }
    window.prepareToClose();
}

TEST(MountedSteps, TheGradingScanShowsTheSelectedQuestionsFrame)
{
    WindowServices services;
    // The window runs on a manual clock, on which the canvas's glides would never end.
    services.prefs.preferences.setVolatileValue(Motion::reduceMotionKey, true);
    MarkingDocument value;
    value.project = framedPupil();
    ProjectDocument document(value);
    ProjectMainWindow window(services.contextFor(document));
    window.resize(1280, 800);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ProjectWindowController& controller = window.content()->controller();
    MountedStepsTest::pickAndWaitReady(controller, WorkStep::marking);
    auto* canvas = window.content()->workspace()->findChild<ScanScrollView*>();
    ASSERT_TRUE(canvas);
    const Student pupil = document.project().students.first();
    const QMap<QString, FramedQuestion> framed = framedQuestions();
    // The part of the stack in view, and a frame's rectangle in the stack.
    const auto shown = [&] {
        const qreal m = canvas->magnification();
        return QRectF(QPointF(-canvas->widget()->pos()) / m, QSizeF(canvas->viewport()->size()) / m);
    };
    const auto inStack = [&](const FramedQuestion& q) {
        const QRectF page = canvas->stack().frames.value(pupil.pages[q.sheet]);
        return QRectF(page.left() + q.frame.left() * page.width(), page.top() + q.frame.top() * page.height(),
                      q.frame.width() * page.width(), q.frame.height() * page.height());
    };
    // The foot of sheet 1 first (below the first screen), then sheet 2, then back to the top.
    for (const QString question : {QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("1")}) {
        SCOPED_TRACE(question.toStdString());
        controller.update([&](WindowState& s) {
            s.studentID = pupil.id;
            s.questionNumber = question;
        });
        const FramedQuestion q = framed.value(question);
        EXPECT_TRUE(MountedStepsTest::waitFor([&] { return shown().contains(inStack(q)); }, 3000))
            << "shown " << shown().top() << "–" << shown().bottom() << ", frame " << inStack(q).top() << "–"
            << inStack(q).bottom();
        if (question == QStringLiteral("2"))
            EXPECT_FALSE(shown().contains(canvas->stack().frames.value(pupil.pages[0]).topLeft()));
    }
    window.prepareToClose();
}

// An answer without pages: in the scan's place the grade step says why and, for a selected
// pupil, leads to the assign step; an answer with pages brings the scan back.
TEST(MountedSteps, TheGradingScanPaneSaysWhyAnAnswerHasNoPagesAndLeadsToTheAssignStep)
{
    WindowServices services;
    services.prefs.preferences.setVolatileValue(Motion::reduceMotionKey, true);
    MarkingDocument value = MountedStepsTest::classDocument();
    ASSERT_FALSE(value.project.students.isEmpty());
    Student withoutPages = Student::create(QStringLiteral("Fenna Kuipers"));
    Student missing = Student::create(QStringLiteral("Ruben Smit"));
    missing.assignmentStatus = StudentAssignmentStatus::missing;
    value.project.students << withoutPages << missing;
    const qsizetype plain = value.project.students.size() - 2, absent = plain + 1;
    ProjectDocument document(value);
    ProjectMainWindow window(services.contextFor(document));
    window.resize(1280, 800);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ProjectWindowController& controller = window.content()->controller();
    MountedStepsTest::pickAndWaitReady(controller, WorkStep::marking);
    auto* grading = dynamic_cast<GradingStepPane*>(window.content()->workspace());
    ASSERT_TRUE(grading) << "the grade step is blocked";
    auto* canvas = grading->findChild<ScanScrollView*>();
    auto* screen = grading->findChild<LinkStepPlaceholder*>(QStringLiteral("grading-scan-placeholder"));
    ASSERT_TRUE(canvas);
    ASSERT_TRUE(screen);
    const QString assignHint = QStringLiteral("Wijs in Toewijzen een scanpagina toe aan deze leerling.");

    struct Case {
        const char* what;
        std::optional<qsizetype> pupil;
        QString title, description;
        bool leadsToAssign;
    };
    const QList<Case> cases{
        {"a pupil without pages", plain, QStringLiteral("Geen gekoppelde pagina’s"), assignHint, true},
        {"a pupil marked missing", absent, QStringLiteral("Toets ontbreekt"), assignHint, true},
        {"no pupil", std::nullopt, QStringLiteral("Geen scanpagina"),
         QStringLiteral("Importeer een scan en koppel de pagina’s aan leerlingen en vragen."), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The teacher clicks the pupil's first row; with no pupil the selection is cleared.
        if (c.pupil)
            GradingStepHarness::selectAnswer(*grading, document.project(), *c.pupil, QStringLiteral("1"));
        else
            controller.update([](WindowState& s) {
                s.studentID.reset();
                s.questionNumber.reset();
            });
        ASSERT_EQ(controller.state().studentID, c.pupil ? std::optional(document.project().students[*c.pupil].id) : std::nullopt);
        EXPECT_TRUE(screen->isVisible());
        EXPECT_FALSE(canvas->isVisible());
        EXPECT_EQ(screen->title(), c.title);
        EXPECT_EQ(screen->description(), c.description);
        EXPECT_FALSE(screen->isClickable());
        ASSERT_TRUE(screen->actionButton());
        EXPECT_EQ(screen->actionButton()->isVisible(), c.leadsToAssign);
        if (c.leadsToAssign)
            EXPECT_EQ(screen->actionButton()->text(), QStringLiteral("Naar Toewijzen"));
    }

    // A pupil with pages shows the scan again.
    GradingStepHarness::selectAnswer(*grading, document.project(), 0, QStringLiteral("1"));
    EXPECT_TRUE(canvas->isVisible());
    EXPECT_FALSE(screen->isVisible());

    // "Naar Toewijzen" goes to the assign step.
    GradingStepHarness::selectAnswer(*grading, document.project(), plain, QStringLiteral("1"));
    ASSERT_TRUE(screen->actionButton()->isVisible());
    QTest::mouseClick(screen->actionButton(), Qt::LeftButton);
    EXPECT_TRUE(MountedStepsTest::waitFor([&] {
        services.clock.advance(std::chrono::milliseconds(20)); // the window's own clock
        return controller.state().workStep == WorkStep::assignment;
    }, 5000));
    window.prepareToClose();
}

// The divider between the scan and the reference documents, dragged by the X server's pointer all
// the way to either side, stops where the pane it narrows is 355 points wide, in the link step as
// in the grade step; without the split the scan may narrow to 330.
TEST_F(XvfbRealInput, TheComparisonDividerStopsWhereEitherPaneIsAtItsNarrowest)
{
    WindowServices services;
    services.prefs.preferences.setVolatileValue(Motion::reduceMotionKey, true);
    ProjectDocument document(MountedStepsTest::classDocument());
    ProjectMainWindow window(services.contextFor(document));
    window.resize(1280, 800);
    ASSERT_TRUE(x.activate(&window));
    ProjectWindowController& controller = window.content()->controller();
    controller.update([](WindowState& s) {
        s.linkingPDFSplit = true;
        s.markingPDFSplit = true;
        s.referenceTab = ReferenceTab::exercise;
    });
    for (const WorkStep step : {WorkStep::linking, WorkStep::marking}) {
        SCOPED_TRACE(rawValueString(step).toStdString());
        controller.update([](WindowState& s) { s.comparisonSplitFraction = 0.5; });
        controller.selectWorkStepNow(step);
        QWidget* comparison = nullptr;
        if (step == WorkStep::linking) {
            auto* pane = dynamic_cast<LinkStepPane*>(window.findChild<QWidget*>(QStringLiteral("step-pane-linking")));
            ASSERT_TRUE(pane);
            comparison = pane->comparisonView();
        } else {
            auto* pane = dynamic_cast<GradingStepPane*>(window.content()->workspace());
            ASSERT_TRUE(pane);
            comparison = pane->comparison();
        }
        ASSERT_TRUE(comparison);
        auto* split = qobject_cast<QSplitter*>(comparison->parentWidget());
        ASSERT_TRUE(split && split->count() == 2);
        QWidget* scan = split->widget(0);
        // The divider stands where the window's fraction puts it before the teacher takes it.
        const auto placed = [&] {
            const double usable = SplitDivider::usableLength(split);
            return comparison->isVisible() && usable > 0 &&
                   std::abs(SplitDivider::firstLength(split) - controller.state().comparisonSplitFraction * usable) <= 1;
        };
        ASSERT_TRUE(x.waitFor(placed)) << scan->width() << " + " << comparison->width();
        x.settle(50);
        ASSERT_TRUE(placed());
        ASSERT_GT(scan->width(), 355);
        ASSERT_GT(comparison->width(), 355);
        const auto divider = [&] {
            QSplitterHandle* handle = split->handle(1);
            return handle->mapToGlobal(handle->rect().center());
        };
        const QRect frame(window.mapToGlobal(QPoint(0, 0)), window.size());

        x.drag(divider(), QPoint(frame.left() + 4, divider().y()));
        EXPECT_TRUE(x.waitFor([&] { return scan->width() <= 355; }, 1000));
        EXPECT_EQ(scan->width(), 355) << "dragged fully left";
        x.drag(divider(), QPoint(frame.right() - 4, divider().y()));
        EXPECT_TRUE(x.waitFor([&] { return comparison->width() <= 355; }, 1000));
        EXPECT_EQ(comparison->width(), 355) << "dragged fully right";

        controller.update([](WindowState& s) {
            s.linkingPDFSplit = false;
            s.markingPDFSplit = false;
        });
        EXPECT_FALSE(comparison->isVisible());
        EXPECT_EQ(scan->minimumWidth(), 330);
        controller.update([](WindowState& s) {
            s.linkingPDFSplit = true;
            s.markingPDFSplit = true;
        });
    }
    window.prepareToClose();
}

TEST(MountedSteps, KeysAStepHasNoUseForPassOnAndNoKeyActsOverAnAlertOrABlockedStep)
{
    // The class with its test and worked solutions, graded: every step is open.
    const Project klas = classProjectFromData(QStringLiteral(ZERVIKON_SHARED_DATA) + "/klas-4b");
    ASSERT_FALSE(klas.students.isEmpty());
    GradingStepHarness h(klas);
    ProjectDocument& document = h.document;
    ContentView* content = h.window->content();
    ProjectWindowController& controller = h.controller();
    using K = MarkingKey;
    const struct {
        WorkStep step;
        QList<K> passes;
    } steps[] = {
        {WorkStep::assignment, {K::duplicateComment, K::additive, K::deductive}},
        {WorkStep::linking, {K::duplicateComment, K::additive, K::deductive}},
        {WorkStep::discussion, {K::enter, K::notAttempted, K::reset, K::duplicateComment, K::additive, K::deductive}},
    };
    const int undo = document.undoStack().count();
    for (const auto& s : steps) {
        SCOPED_TRACE(rawValueString(s.step).toStdString());
        controller.selectWorkStepNow(s.step);
        ASSERT_FALSE(controller.isBlocked());
        for (const K key : s.passes)
            EXPECT_FALSE(content->handleMarkingKey(key)) << int(key);
        // Arrows move in every step, also at either end of a list.
        EXPECT_TRUE(content->handleMarkingKey(K::left));
        EXPECT_TRUE(content->handleMarkingKey(K::down));
    }
    EXPECT_EQ(document.undoStack().count(), undo);

    // A step whose empty-state screen shows consumes no key.
    Project withoutReferences = document.project();
    withoutReferences.exercise.reset();
    withoutReferences.solution.reset();
    controller.write(withoutReferences, "zonder opgaven");
    ASSERT_TRUE(controller.isBlocked());
    EXPECT_FALSE(content->handleMarkingKey(K::left));
    document.undoStack().undo();

    // An open alert lets every key pass, arrows included.
    controller.selectWorkStepNow(WorkStep::marking);
    ASSERT_FALSE(controller.isBlocked());
    h.services.alerts.holds = true;
    controller.sheets().reportFailure("x");
    EXPECT_FALSE(content->handleMarkingKey(K::left));
    ASSERT_TRUE(h.services.alerts.held);
    h.services.alerts.held(0);
    EXPECT_TRUE(content->handleMarkingKey(K::left));
}

TEST(MountedSteps, TheAutomaticGradingRowShowsItsHelpOnEitherPartOnceTheCloudIsThere)
{
    WindowServices services;
    MarkingDocument value;
    value.project = framedPupil();
    value.project.cloudTrialFixture = true;
    ProjectDocument document(value);
    ProjectMainWindow window(services.contextFor(document));
    window.resize(1280, 800);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ProjectWindowController& controller = window.content()->controller();
    CloudEntry::Environment pilot;
    pilot.trialBuild = false;
    pilot.reviewedCloudBuild = false;
    pilot.syntheticPilotBuild = true;
    pilot.accountClient = [] { return std::make_shared<CloudAssessmentClient>(); };
    controller.setCloudEnvironment(pilot);
    controller.selectWorkStepNow(WorkStep::marking);
    auto* grading = dynamic_cast<GradingStepPane*>(window.content()->workspace());
    ASSERT_TRUE(grading);
    QWidget* row = grading->sidebar()->automaticGrading()->parentWidget();
    ASSERT_TRUE(MountedStepsTest::waitFor([&] { return row->isVisible() && row->isEnabled(); }, 3000));
    const QList<QToolButton*> parts = row->findChildren<QToolButton*>();
    ASSERT_EQ(parts.size(), 2) << "the main part and the options part";
    for (QToolButton* part : parts) {
        const QPoint at = part->rect().center();
        QHelpEvent help(QEvent::ToolTip, at, part->mapToGlobal(at));
        QApplication::sendEvent(part, &help);
        EXPECT_EQ(QToolTip::text(), QStringLiteral("Kies leerlingen en controleer de uitsneden."))
            << part->accessibleName().toStdString();
        QToolTip::hideText();
    }
    window.prepareToClose();
}

namespace MountedStepsTest {

// A shown window over `project` in the grading step, its pane ready.
struct GradingWindow {
    explicit GradingWindow(Project project)
        : document(documentOf(std::move(project))), window((prepare(services), services.contextFor(document)))
    {
        window.resize(1280, 800);
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
        QApplication::setActiveWindow(&window);
        pickAndWaitReady(controller(), WorkStep::marking);
    }
    ~GradingWindow() { window.prepareToClose(); }

    static MarkingDocument documentOf(Project project)
    {
        MarkingDocument value;
        value.project = std::move(project);
        return value;
    }
    // The window runs on a manual clock, on which the canvas's glides would never end.
    static int prepare(WindowServices& services)
    {
        services.prefs.preferences.setVolatileValue(Motion::reduceMotionKey, true);
        return 0;
    }
    ProjectWindowController& controller() { return window.content()->controller(); }
    GradingStepPane* pane() { return dynamic_cast<GradingStepPane*>(window.content()->workspace()); }
    // Clicks the sidebar row of the pupil's question.
    bool choose(const QUuid& student, const QString& question)
    {
        const int row = pane()->sidebarModel().indexOf(student, question);
        if (row < 0)
            return false;
        QListView* list = pane()->sidebar()->list();
        list->scrollTo(pane()->sidebarModel().index(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(pane()->sidebarModel().index(row)).center());
        return controller().state().studentID == student && controller().state().questionNumber == question;
    }
    // The pupils the sidebar lists answers of.
    QSet<QUuid> listedPupils()
    {
        QSet<QUuid> out;
        const GradingSidebarModel& rows = pane()->sidebarModel();
        for (int i = 0; i < rows.rowCount(); ++i) {
            const QModelIndex index = rows.index(i);
            if (rows.data(index, GradingSidebarModel::kindRole).toInt() == int(GradingSidebarRow::Kind::answer))
                out.insert(rows.data(index, GradingSidebarModel::studentRole).toUuid());
        }
        return out;
    }

    WindowServices services;
    ProjectDocument document;
    ProjectMainWindow window;
};

} // namespace MountedStepsTest

// The last open answer: the header's score menu opens as a menu under its button with the keys
// of the grading commands; N there marks the answer not made as one step, after the menu closed.
// The step is then complete: the banner "Alles nagekeken" lies over the workspace without taking
// clicks (standing still, as the window reduces motion), and the window takes it away after 3 s
// of its clock.
TEST(MountedSteps, TheScoreMenuMarksTheLastAnswerNotMadeAndTheCompletedStepShowsItsBanner)
{
    Project project = framedPupil();
    project.students[0].scores.insert(QStringLiteral("1"), 3);
    project.students[0].scores.insert(QStringLiteral("2"), 4);
    MountedStepsTest::GradingWindow w(project);
    ASSERT_TRUE(w.pane());
    const QUuid pupil = w.document.project().students[0].id;
    ASSERT_TRUE(w.choose(pupil, QStringLiteral("3")));
    QToolButton* button = nullptr;
    for (QToolButton* b : w.pane()->findChildren<QToolButton*>())
        if (b->accessibleName() == QStringLiteral("Scoreacties"))
            button = b;
    ASSERT_TRUE(button);
    ASSERT_TRUE(MountedStepsTest::waitFor([&] { return button->isEnabled(); }, 3000));
    auto* banner = w.window.findChild<MarkingCompletionCard*>();
    ASSERT_TRUE(banner);
    EXPECT_FALSE(banner->isVisible());
    const int steps = w.document.undoStack().count();

    QStringList shown;
    QPoint menuAt;
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        menuAt = menu->pos();
        for (QAction* a : menu->actions())
            if (!a->isSeparator())
                shown << a->text() + (a->shortcut().isEmpty() ? QString() : " [" + a->shortcut().toString() + "]");
        QTest::keyClick(menu, Qt::Key_N);
        // A menu that did not take the key stays open: close it, so the test goes on.
        if (menu->isVisible())
            menu->close();
    });
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_FALSE(shown.isEmpty()) << "no menu opened";
    EXPECT_TRUE(shown.contains(QStringLiteral("Maximum geven [Return]"))) << shown.join(", ").toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Niet gemaakt [N]"))) << shown.join(", ").toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Correctie resetten [C]"))) << shown.join(", ").toStdString();
    EXPECT_EQ(menuAt.y(), button->mapToGlobal(QPoint(0, button->height())).y() + 3) << "the menu opens under its button";
    // The chosen item runs once the menu has gone.
    EXPECT_TRUE(MountedStepsTest::waitFor([&] { return w.document.undoStack().count() == steps + 1; }, 2000));
    EXPECT_TRUE(w.document.project().students[0].isNotAttempted(QStringLiteral("3")));

    ASSERT_TRUE(MountedStepsTest::waitFor([&] { return banner->isVisible(); }, 2000));
    EXPECT_EQ(banner->title(), QStringLiteral("Alles nagekeken"));
    // The teacher reduces motion: the card stands at once, without confetti.
    EXPECT_FALSE(banner->showsConfetti());
    EXPECT_EQ(banner->currentOpacity(), 1);
    EXPECT_TRUE(banner->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(banner->geometry(), banner->parentWidget()->rect());
    EXPECT_TRUE(w.services.sounds.played.contains(QStringLiteral("Ping")));
    w.services.clock.advance(std::chrono::milliseconds(2900));
    EXPECT_TRUE(banner->isVisible());
    w.services.clock.advance(std::chrono::milliseconds(100));
    EXPECT_FALSE(banner->isVisible());
}

// The sidebar's search field takes the focus from a click; what is typed narrows the rows to the
// pupils it names (without their accents); Escape empties it and the focus stays in the field.
TEST(MountedSteps, TheGradingSidebarSearchNarrowsTheRowsAndEscapeEmptiesIt)
{
    MountedStepsTest::GradingWindow w(MountedStepsTest::classDocument().project);
    ASSERT_TRUE(w.pane());
    SidebarSearchField* search = w.pane()->sidebar()->search();
    ASSERT_TRUE(search && search->isVisible());
    const qsizetype everyone = w.listedPupils().size();
    ASSERT_GT(everyone, 1);
    EXPECT_FALSE(search->hasFocus()) << "the window does not hand the field its first focus";

    QTest::mouseClick(search, Qt::LeftButton);
    ASSERT_TRUE(search->hasFocus());
    QTest::keyClicks(search, QStringLiteral("zoe"));
    const Student* zoe = nullptr;
    for (const Student& s : w.document.project().students)
        if (s.name == QStringLiteral("Zoë van den Berg"))
            zoe = &s;
    ASSERT_TRUE(zoe);
    EXPECT_EQ(w.controller().state().gradingSearch, QStringLiteral("zoe"));
    EXPECT_EQ(w.listedPupils(), QSet<QUuid>{zoe->id});

    QTest::keyClick(search, Qt::Key_Escape);
    EXPECT_EQ(search->text(), QString());
    EXPECT_EQ(w.controller().state().gradingSearch, QString());
    EXPECT_TRUE(search->hasFocus());
    EXPECT_EQ(w.listedPupils().size(), everyone);
}

// The sidebar search of the assign, link, analysis and discussion steps: a click gives the field
// the focus, what is typed becomes the step's search and Escape empties it.
TEST(MountedSteps, EachStepsSidebarSearchTakesWhatIsTypedAndEscapeEmptiesIt)
{
    WindowServices services;
    services.prefs.preferences.setVolatileValue(Motion::reduceMotionKey, true);
    ProjectDocument document(MountedStepsTest::classDocument());
    ProjectMainWindow window(services.contextFor(document));
    window.resize(1280, 800);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ProjectWindowController& controller = window.content()->controller();
    const auto searched = [&](WorkStep step) {
        const WindowState& s = controller.state();
        switch (step) {
        case WorkStep::assignment:
        case WorkStep::linking: return s.assignmentSearch;
        case WorkStep::analysis:
            return !s.analysisSearch.isEmpty() ? s.analysisSearch
                   : !s.feedbackSearch.isEmpty() ? s.feedbackSearch
                                                 : s.analysisOverprintSearch;
        case WorkStep::discussion: return s.discussionSearch;
        case WorkStep::marking: return s.gradingSearch;
        }
        return QString();
    };
    for (WorkStep step : {WorkStep::assignment, WorkStep::linking, WorkStep::analysis, WorkStep::discussion}) {
        SCOPED_TRACE(rawValueString(step).toStdString());
        controller.selectWorkStepNow(step);
        SidebarSearchField* search = nullptr;
        ASSERT_TRUE(MountedStepsTest::waitFor([&] {
            for (SidebarSearchField* field : window.findChildren<SidebarSearchField*>())
                if (field->isVisible())
                    search = field;
            return search != nullptr;
        }, 3000));
        QTest::mouseClick(search, Qt::LeftButton);
        ASSERT_TRUE(search->hasFocus());
        QTest::keyClicks(search, QStringLiteral("zoe"));
        EXPECT_EQ(searched(step), QStringLiteral("zoe"));
        QTest::keyClick(search, Qt::Key_Escape);
        EXPECT_EQ(search->text(), QString());
        EXPECT_EQ(searched(step), QString());
    }
}

// The toolbar's "Info" control opens the panel beside the window; typing in its comment editor
// writes the pupil's general comment, trimmed: a typed space alone changes nothing, the next word
// does, and the editor keeps what the teacher typed.
TEST(MountedSteps, TheInfoControlOpensThePanelWhoseCommentEditorWritesThePupilsComment)
{
    Project project = framedPupil();
    project.students[0].generalComment = QStringLiteral("Goed");
    MountedStepsTest::GradingWindow w(project);
    ASSERT_TRUE(w.pane());
    const QUuid pupil = w.document.project().students[0].id;
    ASSERT_TRUE(w.choose(pupil, QStringLiteral("1")));
    QAbstractButton* info = nullptr;
    for (QAbstractButton* b : w.window.findChildren<QAbstractButton*>(QStringLiteral("info")))
        if (b->isVisible())
            info = b;
    ASSERT_TRUE(info);
    QTest::mouseClick(info, Qt::LeftButton);
    ProjectInfoPanel& panel = w.window.content()->infoPanel();
    ASSERT_TRUE(panel.isOpen());
    QPlainTextEdit* editor = panel.commentEditor();
    ASSERT_TRUE(editor);
    ASSERT_TRUE(MountedStepsTest::waitFor([&] { return editor->isVisible(); }, 3000));
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("Goed"));

    const int steps = w.document.undoStack().count();
    QTest::mouseClick(editor->viewport(), Qt::LeftButton);
    editor->moveCursor(QTextCursor::End);
    QTest::keyClick(editor, Qt::Key_Space);
    EXPECT_EQ(w.document.undoStack().count(), steps) << "a trailing space changes nothing";
    QTest::keyClicks(editor, QStringLiteral("werk"));
    EXPECT_EQ(w.document.project().students[0].generalComment, QStringLiteral("Goed werk"));
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("Goed werk"));
    EXPECT_GT(w.document.undoStack().count(), steps);
    // Undo in the editor is the editor's own: the typed words go, and the stored comment follows.
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("Goed"));
    EXPECT_EQ(w.document.project().students[0].generalComment, QStringLiteral("Goed"));
    QTest::mouseClick(info, Qt::LeftButton);
    EXPECT_FALSE(panel.isOpen());
}

// Screenshots of the grading step with the header's score menu open under its button, and of the
// banner (standing still: the window reduces motion) once N there graded the last answer, light
// and dark.
TEST(XvfbScreenshot, TheScoreMenuOverTheGradingStepAndTheCompletedStep)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (run through under-xvfb.sh)";
    const QPalette original = QApplication::palette();
    for (const bool dark : {false, true}) {
        QApplication::setPalette(dark ? darkPalette() : lightPalette());
        const QString suffix = dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png");
        Project project = framedPupil();
        project.students[0].scores.insert(QStringLiteral("1"), 3);
        project.students[0].scores.insert(QStringLiteral("2"), 4);
        MountedStepsTest::GradingWindow w(project);
        ASSERT_TRUE(w.pane());
        ASSERT_TRUE(w.choose(w.document.project().students[0].id, QStringLiteral("3")));
        QToolButton* button = nullptr;
        for (QToolButton* b : w.pane()->findChildren<QToolButton*>())
            if (b->accessibleName() == QStringLiteral("Scoreacties"))
                button = b;
        ASSERT_TRUE(button);
        // The heading rolls to the chosen answer on the window's clock.
        w.services.clock.advance(std::chrono::milliseconds(1000));
        QTest::qWait(300);
        QTimer::singleShot(400, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            QTest::qWait(200);
            const QRect area = w.window.frameGeometry().united(menu->frameGeometry());
            EXPECT_TRUE(w.window.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                            .save(screenshotFolder() + "/grading-score-menu" + suffix));
            QTest::keyClick(menu, Qt::Key_N);
        });
        QTest::mouseClick(button, Qt::LeftButton);
        auto* banner = w.window.findChild<MarkingCompletionCard*>();
        ASSERT_TRUE(MountedStepsTest::waitFor([&] { return banner->isVisible(); }, 3000));
        QTest::qWait(300);
        EXPECT_TRUE(w.window.grab().save(screenshotFolder() + "/grading-completed-banner" + suffix));
    }
    QApplication::setPalette(original);
}
