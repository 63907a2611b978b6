// Screenshots of a project window of the 4B class in the grading step with the reset confirmation
// open as a sheet over it, in light and dark appearance. Runs only on the xcb platform.
#include "Platform/Document/DocumentController.h"
#include "Platform/Document/WindowTabHost.h"
#include "Zervikon/App/AppController.h"
#include "Zervikon/MainWindow/ProjectMainWindow.h"
#include "Zervikon/App/ZervikonApplication.h"
#include "Zervikon/MainWindow/ContentView.h"
#include "Zervikon/Model/ScanFile.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "tests/support/Appearance.h"
#include "tests/support/Fakes.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/ProjectBuilder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;

namespace ProjectWindowScreenshotTest {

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

} // namespace ProjectWindowScreenshotTest

TEST(XvfbScreenshot, ProjectWindowWithTheResetSheetOpen)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (run through under-xvfb.sh)";
    ScopedPreferences prefs;
    QTemporaryDir dir;
    FakePresenter presenter;
    AppController app(*ZervikonApplication::instance(), &presenter);
    app.launch();
    const QString path = writeProjectFile(dir.filePath("Wiskunde 4B.zervik"), ProjectWindowScreenshotTest::gradedClass());
    Document* opened = nullptr;
    DocumentController::shared().openDocument(path, true, [&](const DocumentController::OpenResult& r) { opened = r.document; });
    QTRY_VERIFY_WITH_TIMEOUT(opened != nullptr, 20000);
    auto* window = qobject_cast<ProjectMainWindow*>(opened->windows().first());
    WindowTabHost* host = WindowTabHost::hostOf(window);
    ASSERT_TRUE(host);
    host->resize(1280, 800);
    const QPalette original = QApplication::palette();

    for (const bool dark : {false, true}) {
        QApplication::setPalette(dark ? darkPalette() : lightPalette());
        ProjectWindowController& controller = window->content()->controller();
        controller.selectWorkStepNow(WorkStep::marking);
        QTest::qWait(400);
        ASSERT_FALSE(controller.isBlocked());
        EXPECT_EQ(controller.state().darkAppearance, dark);
        controller.update([](WindowState& s) { s.workflowReset = WorkStep::marking; });
        QMessageBox* sheet = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((sheet = host->findChild<QMessageBox*>("window-alert")) && sheet->isVisible(), 5000);
        EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
        EXPECT_EQ(sheet->text(), "Correcties en opmerkingen resetten?");
        QTest::qWait(500);
        const QRect area = host->frameGeometry().united(sheet->frameGeometry());
        const QImage shot = host->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
        ASSERT_FALSE(shot.isNull());
        EXPECT_TRUE(shot.save(screenshotFolder() + (dark ? "/project-window-sheet-dark.png" : "/project-window-sheet-light.png")));
        // Cancelling takes the sheet away and changes nothing.
        for (QAbstractButton* b : sheet->buttons())
            if (b->text() == "Annuleer")
                b->click();
        QTRY_VERIFY_WITH_TIMEOUT(!controller.state().workflowReset, 5000);
        EXPECT_EQ(window->document().project().students[0].scores.value("1"), 2);
    }
    QApplication::setPalette(original);
    presenter.keepChoice = DocumentPresenter::KeepChoice::discard;
    DocumentController::shared().closeDocument(*opened);
    QTest::qWait(50);
}
