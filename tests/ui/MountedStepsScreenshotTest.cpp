// Screenshots of a whole project window of the 4B class in the assign, grading, analysis and
// discussion steps, in light and dark appearance, and the moment a step change's cover has lifted. Runs only
// on the xcb platform.
#include "Platform/Document/DocumentController.h"
#include "Platform/Document/WindowTabHost.h"
#include "Zervikon/App/AppController.h"
#include "Zervikon/App/ZervikonApplication.h"
#include "Zervikon/Canvas/ScanPaperView.h"
#include "Zervikon/Chrome/WorkspaceTabFade.h"
#include "Zervikon/GradingStep/GradingStepPane.h"
#include "Platform/Accessibility/Motion.h"
#include "Zervikon/MainWindow/ProjectMainWindow.h"
#include "Zervikon/ScanCanvas/ScanScrollView.h"
#include "Zervikon/MainWindow/ContentView.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "tests/support/AnalysisFixtures.h"
#include "tests/support/Appearance.h"
#include "tests/support/Fakes.h"
#include "tests/support/WindowServices.h"

#include <QApplication>
#include <QFile>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;

namespace MountedStepsTest {
// Picks the step with the fade running and waits until the window reported its panes ready (in
// MountedStepsTest.cpp).
void pickAndWaitReady(ProjectWindowController& controller, WorkStep step);
} // namespace MountedStepsTest

TEST(XvfbScreenshot, MountedStepsOfTheClassInTheWindow)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (run through under-xvfb.sh)";
    const QPalette previous = QApplication::palette();
    for (const bool dark : {false, true}) {
        QApplication::setPalette(dark ? darkPalette() : lightPalette());
        WindowServices services;
        MarkingDocument value;
        value.project = analysisClass(QStringLiteral(ZERVIKON_SHARED_DATA) + "/klas-4b", false);
        ASSERT_FALSE(value.project.students.isEmpty());
        // The test and its worked solutions, which the discussion step shows.
        for (const auto& [field, file] : {std::pair{&Project::exercise, "toets.pdf"}, std::pair{&Project::solution, "uitwerkingen.pdf"}}) {
            QFile pdf(QStringLiteral(ZERVIKON_SHARED_DATA) + "/klas-4b/" + file);
            ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
            value.project.*field = pdf.readAll();
        }
        ProjectDocument document(value);
        document.setFilePath(QStringLiteral("/tmp/Wiskunde 4B.zervik"));
        ProjectMainWindow window(services.contextFor(document));
        window.resize(1366, 820);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ProjectWindowController& controller = window.content()->controller();
        using Mode = AnalysisWorkspaceMode;
        const struct {
            WorkStep step;
            Mode mode;
            const char* name;
        // The window opens in the assign step: it is picked second, so that its pick is a change.
        } steps[] = {{WorkStep::marking, Mode::statistics, "grading"},
                     {WorkStep::assignment, Mode::statistics, "assign"},
                     {WorkStep::analysis, Mode::document, "analysis"},
                     {WorkStep::analysis, Mode::statistics, "analysis-statistics"},
                     {WorkStep::discussion, Mode::statistics, "discussion"}};
        for (const auto& s : steps) {
            controller.update([&](WindowState& st) { st.analysisMode = s.mode; });
            if (s.step == WorkStep::marking) {
                const Student& pupil = document.project().students.first();
                const QUuid id = pupil.id;
                const QString question = document.project().questions.first().number;
                controller.update([&](WindowState& st) {
                    st.studentID = id;
                    st.questionNumber = question;
                });
            }
            // The shot is taken the moment the window says its panes are drawn, as the step's
            // cover would lift then.
            if (s.mode == Mode::statistics && s.step == WorkStep::analysis)
                controller.selectWorkStepNow(s.step);
            else
                MountedStepsTest::pickAndWaitReady(controller, s.step);
            services.clock.advance(std::chrono::milliseconds(600));
            const QImage shot = window.grab().toImage();
            EXPECT_TRUE(shot.save(screenshotFolder() + QStringLiteral("/mounted-%1-%2.png")
                                                           .arg(QLatin1String(s.name), dark ? "dark" : "light")));
        }
        window.prepareToClose();
    }
    QApplication::setPalette(previous);
}

// A step change from the assign step to the grading step: the cover lifts only once the scan is
// drawn, so the moment its fade begins the visible pages have their images, and the window the
// teacher sees when the fade ends shows the scan.
TEST(XvfbScreenshot, MountedStepsTheFadeUncoversDrawnPages)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (run through under-xvfb.sh)";
    ScopedPreferences prefs;
    QTemporaryDir dir;
    FakePresenter presenter;
    AppController app(*ZervikonApplication::instance(), &presenter);
    app.launch();
    MarkingDocument file;
    file.project = analysisClass(QStringLiteral(ZERVIKON_SHARED_DATA) + "/klas-4b", false);
    ASSERT_FALSE(file.project.students.isEmpty());
    const QString path = dir.filePath("Wiskunde 4B.zervik");
    file.writeToFile(path);
    Document* opened = nullptr;
    DocumentController::shared().openDocument(path, true, [&](const DocumentController::OpenResult& r) { opened = r.document; });
    QTRY_VERIFY_WITH_TIMEOUT(opened != nullptr, 20000);
    auto* window = qobject_cast<ProjectMainWindow*>(opened->windows().first());
    WindowTabHost* host = WindowTabHost::hostOf(window);
    host->resize(1280, 800);
    host->show();
    QApplication::setActiveWindow(host);
    (void)QTest::qWaitForWindowActive(host, 2000);
    ContentView* content = window->content();
    ProjectWindowController& controller = content->controller();
    ASSERT_EQ(content->workStep(), WorkStep::assignment);
    QTest::qWait(300);

    // The teacher picks "Zervikon"; every turn of the event loop is watched.
    WorkspaceFadeOverlay* cover = content->tabFade()->overlay();
    bool covered = false, lifting = false, ended = false;
    qsizetype drawnAtLift = -1, visibleAtLift = -1;
    QImage shot;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        covered = covered || cover->opacity() >= 1;
        if (covered && !lifting && cover->targetOpacity() == 0) {
            lifting = true;
            auto* scan = content->workspace()->findChild<ScanScrollView*>();
            drawnAtLift = visibleAtLift = 0;
            if (scan) {
                const QRect inSight(scan->viewport()->mapTo(host, QPoint(0, 0)), scan->viewport()->size());
                for (ScanPaperView* paper : scan->papers())
                    if (QRect(paper->mapTo(host, QPoint(0, 0)), paper->size()).intersects(inSight)) {
                        ++visibleAtLift;
                        drawnAtLift += paper->drawsImage();
                    }
            }
        }
        if (lifting && !ended && !cover->isVisible()) {
            ended = true;
            shot = host->grab().toImage();
        }
    });
    watch.start(0);
    controller.selectWorkStep(WorkStep::marking);
    QTRY_VERIFY_WITH_TIMEOUT(ended, 20000);
    watch.stop();
    EXPECT_GT(visibleAtLift, 0);
    EXPECT_EQ(drawnAtLift, visibleAtLift) << "every page in sight was drawn when the cover began to lift";
    EXPECT_TRUE(shot.save(screenshotFolder() + QStringLiteral("/mounted-fade-ended-grading.png")));
    // The scan beside the sidebar holds ink, not a blank sheet.
    auto* scan = content->workspace()->findChild<ScanScrollView*>();
    ASSERT_TRUE(scan);
    const QRect area(scan->viewport()->mapTo(host, QPoint(0, 0)), scan->viewport()->size());
    const QImage pages = shot.copy(area).convertToFormat(QImage::Format_Grayscale8);
    qsizetype dark = 0;
    for (int y = 0; y < pages.height(); y += 2)
        for (int x = 0; x < pages.width(); x += 2)
            dark += qGray(pages.pixel(x, y)) < 110;
    EXPECT_GT(dark, 200) << "the scan shows its writing";
    presenter.keepChoice = DocumentPresenter::KeepChoice::discard;
    DocumentController::shared().closeDocument(*opened);
    QTest::qWait(50);
}

// The grading step going down the list to the next pupil, grabbed every 50 ms from the click on:
// the next answer's pages were drawn ahead, so the first frame already shows its scan.
TEST(XvfbScreenshot, MountedStepsGradingAnswerSwitchFrames)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (run through under-xvfb.sh)";
    WindowServices services;
    services.prefs.preferences.setVolatileValue(Motion::reduceMotionKey, true);
    MarkingDocument value;
    value.project = analysisClass(QStringLiteral(ZERVIKON_SHARED_DATA) + "/klas-4b", false);
    ASSERT_FALSE(value.project.students.isEmpty());
    ProjectDocument document(value);
    ProjectMainWindow window(services.contextFor(document));
    window.resize(1366, 820);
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
    QTRY_VERIFY_WITH_TIMEOUT(canvas->hasDrawnAhead(), 20000);
    const GradingSidebarModel& rows = grading->sidebarModel();
    const int next = rows.indexOf(project.students[1].id, project.questions.first().number);
    ASSERT_GE(next, 0);
    QListView* list = grading->sidebar()->list();
    list->scrollTo(rows.index(next));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(rows.index(next)).center());
    ASSERT_EQ(controller.state().studentID, project.students[1].id);
    QList<QImage> frames;
    for (int i = 0; i < 6; ++i) {
        if (i > 0)
            QTest::qWait(50);
        frames << window.grab().toImage();
        EXPECT_TRUE(frames.last().save(screenshotFolder() + QStringLiteral("/mounted-grading-switch-%1.png").arg(i + 1)));
    }
    // The first frame's scan holds the next pupil's writing.
    const QRect area(canvas->viewport()->mapTo(&window, QPoint(0, 0)), canvas->viewport()->size());
    const QImage first = frames.first().copy(area).convertToFormat(QImage::Format_Grayscale8);
    qsizetype ink = 0;
    for (int y = 0; y < first.height(); y += 2)
        for (int x = 0; x < first.width(); x += 2)
            ink += qGray(first.pixel(x, y)) < 110;
    EXPECT_GT(ink, 200) << "the first frame after the switch shows the scan";
    window.prepareToClose();
}
