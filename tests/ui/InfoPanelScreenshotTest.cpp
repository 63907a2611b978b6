// Screenshots of a project window of the 4B class in the grading step with the info panel open
// beside it (score, the general comment), in light and dark appearance. Runs only on the xcb
// platform.
#include "Platform/Document/DocumentController.h"
#include "Platform/Document/WindowTabHost.h"
#include "Zervikon/App/AppController.h"
#include "Zervikon/MainWindow/ProjectMainWindow.h"
#include "Zervikon/App/ZervikonApplication.h"
#include "Zervikon/MainWindow/ContentView.h"
#include "Zervikon/MainWindow/ProjectInfoPanel.h"
#include "Zervikon/Model/ScanFile.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "tests/support/Appearance.h"
#include "tests/support/Fakes.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/ProjectBuilder.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;

namespace InfoPanelScreenshotTest {

Project gradedClass()
{
    const QStringList pupils{"Sanne Bakker", "Daan de Boer", "Zoë van den Berg", "Chloë de Bruijn", "Émile Dupré",
                             "Mohammed El Amrani"};
    Project p = classProject(pupils, {"1", "2a", "2b", "3"});
    p.className = QString("4B");
    p.examTitle = QString("Toets hoofdstuk 3");
    p.scans.append(ScanFile(QUuid::createUuid(), "scans-a4.pdf", blankPages(QList<QSizeF>(12, a4Points))));
    p.exercise = blankPages({a4Points});
    p.solution = blankPages({a4Points});
    for (int i = 0; i < p.students.size(); ++i)
        p.students[i].setPages({PageRef{p.scans[0].id, 2 * i}, PageRef{p.scans[0].id, 2 * i + 1}});
    p.students[0].scores.insert("1", 2);
    return p;
}

} // namespace InfoPanelScreenshotTest

TEST(XvfbScreenshot, ProjectWindowWithTheInfoPanel)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (run through under-xvfb.sh)";
    ScopedPreferences prefs;
    QTemporaryDir dir;
    FakePresenter presenter;
    AppController app(*ZervikonApplication::instance(), &presenter);
    app.launch();
    Project graded = InfoPanelScreenshotTest::gradedClass();
    graded.students[0].scores.insert("2a", 1);
    graded.students[0].generalComment = QString("Goed gewerkt, let op de eenheden bij 2a.");
    const QString path = writeProjectFile(dir.filePath("Wiskunde 4B.zervik"), graded);
    Document* opened = nullptr;
    DocumentController::shared().openDocument(path, true, [&](const DocumentController::OpenResult& r) { opened = r.document; });
    for (int i = 0; i < 400 && !opened; ++i)
        QTest::qWait(50);
    ASSERT_TRUE(opened);
    auto* window = qobject_cast<ProjectMainWindow*>(opened->windows().first());
    WindowTabHost* host = WindowTabHost::hostOf(window);
    ASSERT_TRUE(host);
    host->resize(1280, 800);
    const QPalette original = QApplication::palette();

    for (const bool dark : {false, true}) {
        QApplication::setPalette(dark ? darkPalette() : lightPalette());
        ContentView& content = *window->content();
        ProjectWindowController& controller = content.controller();
        controller.selectWorkStepNow(WorkStep::marking);
        QTest::qWait(400);
        ASSERT_FALSE(controller.isBlocked());
        const QUuid sanne = controller.project().students[0].id;
        controller.update([&](WindowState& s) {
            s.studentID = sanne;
            s.questionNumber = QString("2a");
        });
        content.toggleInfoPanel();
        ProjectInfoPanel& panel = content.infoPanel();
        ASSERT_TRUE(panel.isOpen());
        QWidget* shown = panel.window();
        for (int i = 0; i < 100 && !shown->isVisible(); ++i)
            QTest::qWait(20);
        ASSERT_TRUE(shown->isVisible());
        EXPECT_EQ(panel.commentEditor()->toPlainText(), "Goed gewerkt, let op de eenheden bij 2a.");
        QTest::qWait(500);
        const QRect area = host->frameGeometry().united(shown->frameGeometry());
        const QImage shot = host->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
        ASSERT_FALSE(shot.isNull());
        EXPECT_TRUE(shot.save(screenshotFolder() + (dark ? "/project-window-info-dark.png" : "/project-window-info-light.png")));
        content.toggleInfoPanel();
        EXPECT_FALSE(panel.isOpen());
    }
    QApplication::setPalette(original);
    presenter.keepChoice = DocumentPresenter::KeepChoice::discard;
    DocumentController::shared().closeDocument(*opened);
    QTest::qWait(50);
}
