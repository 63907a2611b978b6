// The analysis step's statistics mode in a project window of the 4B class: the general-comment
// list (confirmed, proposed and missing comments, one row open in the editor) beside the
// results, light and dark. Runs only on the xcb platform.
#include "Platform/Document/DocumentController.h"
#include "Platform/Document/WindowTabHost.h"
#include "Zervikon/AnalysisStep/AnalysisFeedbackSidebarView.h"
#include "Zervikon/App/AppController.h"
#include "Zervikon/App/ZervikonApplication.h"
#include "Zervikon/MainWindow/ProjectMainWindow.h"
#include "Zervikon/MainWindow/ContentView.h"
#include "Zervikon/MainWindow/WindowBackgroundWork.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "tests/support/AnalysisFixtures.h"
#include "tests/support/Appearance.h"
#include "tests/support/Fakes.h"
#include "tests/support/ProjectBuilder.h"
#include "tests/support/WindowServices.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;

TEST(XvfbScreenshot, AnalysisFeedbackSidebar)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (run through under-xvfb.sh)";
    const QPalette previous = QApplication::palette();
    for (const bool dark : {false, true}) {
        QApplication::setPalette(dark ? darkPalette() : lightPalette());
        WindowServices services;
        MarkingDocument value;
        value.project = analysisClass(QStringLiteral(ZERVIKON_SHARED_DATA) + "/klas-4b", false);
        ASSERT_GE(value.project.students.size(), 4);
        value.project.examTitle = QStringLiteral("Toets hoofdstuk 5 t/m 7");
        value.project.students[0].generalComment =
            QStringLiteral("Netjes en volledig uitgewerkt. Blijf je tussenstappen zo opschrijven.");
        value.project.students[1].generalCommentProposal =
            QStringLiteral("Goed begin; bij opgave 3 ging het mis met de eenheden.");
        value.project.students[2].generalCommentProposal = QStringLiteral("Oefen de breuken nog eens.");
        ProjectDocument document(value);
        document.setFilePath(QStringLiteral("/tmp/Wiskunde 4B.zervik"));
        ProjectMainWindow window(services.contextFor(document));
        window.resize(1366, 820);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ProjectWindowController& controller = window.content()->controller();
        const QUuid selected = document.project().students[1].id;
        controller.update([&](WindowState& s) {
            s.analysisMode = AnalysisWorkspaceMode::statistics;
            s.darkAppearance = dark;
            s.feedbackStudentID = selected;
        });
        controller.selectWorkStepNow(WorkStep::analysis);
        QTest::qWait(800);
        services.clock.advance(std::chrono::milliseconds(600));
        QTest::qWait(200);
        auto* sidebar = window.content()->workspace()->findChild<AnalysisFeedbackSidebarView*>();
        ASSERT_TRUE(sidebar);
        EXPECT_TRUE(window.grab().toImage().save(
            screenshotFolder() + QStringLiteral("/analysis-feedback-%1.png").arg(dark ? "dark" : "light")));
        // The third pupil's proposal open in the editor.
        sidebar->beginEditing(document.project().students[2].id, document.project().students[2].generalCommentProposal);
        QTest::qWait(300);
        EXPECT_TRUE(sidebar->grab().save(
            screenshotFolder() + QStringLiteral("/analysis-feedback-editor-%1.png").arg(dark ? "dark" : "light")));
        window.prepareToClose();
    }
    QApplication::setPalette(previous);
}

// After "Opmerkingen genereren" without a model: the graded pupils' rule-based proposals in the
// list, light and dark.
TEST(XvfbScreenshot, AnalysisFeedbackAfterGenerating)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (run through under-xvfb.sh)";
    const QPalette previous = QApplication::palette();
    const QString folder = QStringLiteral(ZERVIKON_SHARED_DATA) + "/klas-4b/";
    for (const bool dark : {false, true}) {
        QApplication::setPalette(dark ? darkPalette() : lightPalette());
        WindowServices services;
        MarkingDocument value;
        value.project = analysisClass(folder, false);
        ASSERT_GE(value.project.students.size(), 8);
        value.project.examTitle = QStringLiteral("Toets hoofdstuk 5 t/m 7");
        for (const char* name : {"toets.pdf", "uitwerkingen.pdf"}) {
            QFile file(folder + name);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            (QByteArray(name) == "toets.pdf" ? value.project.exercise : value.project.solution) = file.readAll();
        }
        // The last pupils are not graded yet; the first has a confirmed comment.
        for (qsizetype i = value.project.students.size() - 4; i < value.project.students.size(); ++i) {
            value.project.students[i].scores.clear();
            value.project.students[i].notAttempted.reset();
        }
        value.project.students[0].generalComment = QStringLiteral("Netjes en volledig uitgewerkt.");
        ProjectDocument document(value);
        document.setFilePath(QStringLiteral("/tmp/Wiskunde 4B.zervik"));
        ProjectMainWindow window(services.contextFor(document));
        window.resize(1366, 820);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ProjectWindowController& controller = window.content()->controller();
        controller.update([&](WindowState& s) {
            s.analysisMode = AnalysisWorkspaceMode::statistics;
            s.darkAppearance = dark;
        });
        controller.selectWorkStepNow(WorkStep::analysis);
        QTest::qWait(500);
        auto* sidebar = window.content()->workspace()->findChild<AnalysisFeedbackSidebarView*>();
        ASSERT_TRUE(sidebar);
        ASSERT_TRUE(sidebar->bottomButton()->isEnabled());
        sidebar->bottomButton()->click();
        for (int waited = 0; controller.work().feedback().isRunning() && waited < 30000; waited += 20)
            QTest::qWait(20);
        ASSERT_FALSE(controller.work().feedback().isRunning());
        controller.update([&](WindowState& s) { s.feedbackStudentID = document.project().students[1].id; });
        QTest::qWait(300);
        services.clock.advance(std::chrono::milliseconds(600));
        QTest::qWait(300);
        EXPECT_TRUE(window.grab().toImage().save(
            screenshotFolder() + QStringLiteral("/analysis-feedback-generated-%1.png").arg(dark ? "dark" : "light")));
        window.prepareToClose();
    }
    QApplication::setPalette(previous);
}

// The class with its rule-based comments generated, saved and opened again in a new window of the
// running app: the list's rows fit their comments, light and dark.
TEST(XvfbScreenshot, AnalysisFeedbackAfterReopen)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (run through under-xvfb.sh)";
    const QString folder = QStringLiteral(ZERVIKON_SHARED_DATA) + "/klas-4b/";
    const QPalette previous = QApplication::palette();
    ScopedPreferences prefs;
    QTemporaryDir dir;
    FakePresenter presenter;
    AppController app(*ZervikonApplication::instance(), &presenter);
    app.launch();
    Project project = analysisClass(folder, false);
    ASSERT_GE(project.students.size(), 8);
    project.examTitle = QStringLiteral("Toets hoofdstuk 5 t/m 7");
    for (const char* name : {"toets.pdf", "uitwerkingen.pdf"}) {
        QFile file(folder + name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        (QByteArray(name) == "toets.pdf" ? project.exercise : project.solution) = file.readAll();
    }
    const QString path = writeProjectFile(dir.filePath("Wiskunde 4B.zervik"), project);
    const auto open = [&]() -> ProjectMainWindow* {
        Document* opened = nullptr;
        DocumentController::shared().openDocument(path, true, [&](const DocumentController::OpenResult& r) { opened = r.document; });
        for (int waited = 0; !opened && waited < 20000; waited += 20)
            QTest::qWait(20);
        auto* window = opened ? qobject_cast<ProjectMainWindow*>(opened->windows().first()) : nullptr;
        if (window)
            WindowTabHost::hostOf(window)->resize(1366, 820);
        return window;
    };
    const auto sidebarOf = [](ProjectMainWindow* window) {
        return window->content()->workspace()->findChild<AnalysisFeedbackSidebarView*>();
    };

    // Generated and saved.
    ProjectMainWindow* first = open();
    ASSERT_TRUE(first);
    ProjectWindowController& controller = first->content()->controller();
    controller.update([](WindowState& s) { s.analysisMode = AnalysisWorkspaceMode::statistics; });
    controller.selectWorkStepNow(WorkStep::analysis);
    QTest::qWait(500);
    AnalysisFeedbackSidebarView* sidebar = sidebarOf(first);
    ASSERT_TRUE(sidebar && sidebar->bottomButton()->isEnabled());
    sidebar->bottomButton()->click();
    for (int waited = 0; controller.work().feedback().isRunning() && waited < 30000; waited += 20)
        QTest::qWait(20);
    ASSERT_FALSE(controller.work().feedback().isRunning());
    ASSERT_TRUE(DocumentController::shared().saveDocument(first->document()));
    ASSERT_TRUE(DocumentController::shared().closeDocument(first->document()));
    QTest::qWait(100);

    for (const bool dark : {false, true}) {
        QApplication::setPalette(dark ? darkPalette() : lightPalette());
        ProjectMainWindow* again = open();
        ASSERT_TRUE(again);
        if (dark)
            again->content()->controller().update([](WindowState& s) { s.darkAppearance = true; });
        QTest::qWait(800);
        ASSERT_TRUE(sidebarOf(again) && sidebarOf(again)->isVisible()) << "the window opens in the analysis step";
        WindowTabHost* host = WindowTabHost::hostOf(again);
        EXPECT_TRUE(host->grab().toImage().save(
            screenshotFolder() + QStringLiteral("/analysis-feedback-reopened-%1.png").arg(dark ? "dark" : "light")));
        presenter.keepChoice = DocumentPresenter::KeepChoice::discard;
        presenter.saveChoices = {DocumentPresenter::SaveChoice::discard};
        DocumentController::shared().closeDocument(again->document());
        QTest::qWait(100);
    }
    QApplication::setPalette(previous);
}
