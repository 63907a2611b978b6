// Screenshots of each toolbar menu of a 4B project window open, in light and dark appearance:
// the import menu, the sort menu, the recognition menu of the assign and link steps, the export
// menu of the analysis step, and the menu bar's "Archief" with its shortcuts; the grade step's
// toolbar of a blocked class and after split toggles. Runs only on the xcb platform.
#include "Platform/Document/DocumentController.h"
#include "Platform/Document/WindowTabHost.h"
#include "Zervikon/App/AppController.h"
#include "Zervikon/MainWindow/ProjectMainWindow.h"
#include "Zervikon/App/ZervikonApplication.h"
#include "Zervikon/Chrome/ToolbarControls.h"
#include "Zervikon/Chrome/WorkspaceToolbarView.h"
#include "Zervikon/MainWindow/ActionMenuOverlay.h"
#include "Zervikon/MainWindow/ContentView.h"
#include "Zervikon/MainWindow/WindowActionMenus.h"
#include "Zervikon/Model/ScanFile.h"
#include "tests/support/Appearance.h"
#include "tests/support/ClassProject.h"
#include "tests/support/Fakes.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/ProjectBuilder.h"

#include <QApplication>
#include <QHelpEvent>
#include <QToolTip>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;

namespace WindowMenusScreenshotTest {

Project klas4b()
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

QWidget* stepControl(ContentView* content, const QString& name)
{
    for (QWidget* w : content->toolbarView()->visibleActionControls())
        if (w->objectName() == name)
            return w;
    return nullptr;
}

void save(QWidget* host, const QString& name, bool dark, QWidget* popup = nullptr)
{
    QTest::qWait(350);
    QRect area = host->frameGeometry();
    if (popup)
        area = area.united(popup->frameGeometry());
    const QImage shot = host->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(screenshotFolder() + "/window-menus-" + name + (dark ? "-dark.png" : "-light.png")));
}

} // namespace WindowMenusScreenshotTest

using namespace WindowMenusScreenshotTest;

TEST(XvfbScreenshot, WindowToolbarMenusOpen)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (run through under-xvfb.sh)";
    ScopedPreferences prefs;
    QTemporaryDir dir;
    FakePresenter presenter;
    AppController app(*ZervikonApplication::instance(), &presenter);
    app.launch();
    const QString path = writeProjectFile(dir.filePath("Wiskunde 4B.zervik"), klas4b());
    Document* opened = nullptr;
    DocumentController::shared().openDocument(path, true, [&](const DocumentController::OpenResult& r) { opened = r.document; });
    QTRY_VERIFY_WITH_TIMEOUT(opened != nullptr, 20000);
    auto* window = qobject_cast<ProjectMainWindow*>(opened->windows().first());
    WindowTabHost* host = WindowTabHost::hostOf(window);
    ASSERT_TRUE(host);
    host->resize(1280, 800);
    const QPalette original = QApplication::palette();
    ContentView* content = window->content();
    ProjectWindowController& controller = content->controller();

    for (const bool dark : {false, true}) {
        QApplication::setPalette(dark ? darkPalette() : lightPalette());
        controller.selectWorkStepNow(WorkStep::assignment);
        QTest::qWait(300);

        // The import menu under its button.
        auto* import = qobject_cast<QAbstractButton*>(stepControl(content, "import"));
        ASSERT_TRUE(import);
        import->click();
        ASSERT_TRUE(content->actionMenuOverlay() && content->actionMenuOverlay()->isVisible());
        save(host, "import", dark);

        // A sort menu of the student orders replaces it.
        content->showSortMenu(import, StudentSort::surname, QStringLiteral("Klassenlijst"), [](StudentSort) {});
        save(host, "sort", dark);

        // The recognition menu opens upwards from the sidebar's action bar; the names run waits for
        // the local model, the selection item for a selected page.
        content->openRecognitionMenu(content->sidebar());
        ASSERT_EQ(controller.menus().actionMenu()->kind, AssignmentActionMenu::Kind::recognition);
        save(host, "recognition-assign", dark);
        controller.menus().closeActionMenu();

        // In the link step the cloud items follow after a separator.
        controller.selectWorkStepNow(WorkStep::linking);
        QTest::qWait(300);
        ASSERT_FALSE(controller.isBlocked());
        controller.update([](WindowState& s) { s.selectedScanPages.clear(); });
        content->openRecognitionMenu(content->sidebar());
        save(host, "recognition-link", dark);
        controller.menus().closeActionMenu();

        // The menu bar's "Archief" with its shortcuts, as this desktop writes them.
        QMenuBar* bar = host->menuBar();
        QAction* fileTitle = bar->actions().value(1);
        ASSERT_TRUE(fileTitle && fileTitle->menu());
        QMenu* file = fileTitle->menu();
        file->popup(bar->mapToGlobal(bar->actionGeometry(fileTitle).bottomLeft()));
        QTRY_VERIFY_WITH_TIMEOUT(file->isVisible(), 3000);
        save(host, "file", dark, file);
        file->close();

        // The export menu of the analysis step.
        controller.selectWorkStepNow(WorkStep::analysis);
        QTest::qWait(400);
        ASSERT_FALSE(controller.isBlocked());
        auto* exportMenu = qobject_cast<CircularToolbarMenu*>(stepControl(content, "export"));
        ASSERT_TRUE(exportMenu);
        exportMenu->click();
        QTRY_VERIFY_WITH_TIMEOUT(exportMenu->menu() && exportMenu->menu()->isVisible(), 3000);
        save(host, "export", dark, exportMenu->menu());
        exportMenu->menu()->close();
        QTest::qWait(100);
    }
    QApplication::setPalette(original);
    presenter.keepChoice = DocumentPresenter::KeepChoice::discard;
    DocumentController::shared().closeDocument(*opened);
    QTest::qWait(50);
}

// The grade step of the 4B class as the class maker writes it (no set assigned yet): the disabled
// layout button with its tooltip, and the blocked analysis step's export menu with its own; then
// the class with every set assigned, its grade step toolbar after the layout button split the
// view and after it joined it again. In light and dark appearance.
TEST(XvfbScreenshot, GradeStepToolbarOfABlockedClassAndAfterSplitToggles)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (run through under-xvfb.sh)";
    ScopedPreferences prefs;
    QTemporaryDir dir;
    FakePresenter presenter;
    AppController app(*ZervikonApplication::instance(), &presenter);
    app.launch();
    const QString data = QStringLiteral(ZERVIKON_SHARED_DATA "/klas-4b");
    const auto openWindow = [&](const QString& name, const Project& project) -> ProjectMainWindow* {
        Document* opened = nullptr;
        DocumentController::shared().openDocument(writeProjectFile(dir.filePath(name), project), true,
                                                  [&](const DocumentController::OpenResult& r) { opened = r.document; });
        for (int i = 0; i < 400 && !opened; ++i)
            QTest::qWait(50);
        return opened ? qobject_cast<ProjectMainWindow*>(opened->windows().first()) : nullptr;
    };
    const auto close = [&](ProjectMainWindow* window) {
        presenter.keepChoice = DocumentPresenter::KeepChoice::discard;
        presenter.saveChoices = {DocumentPresenter::SaveChoice::discard};
        DocumentController::shared().closeDocument(window->document());
        QTest::qWait(50);
    };
    // A hover's tooltip: the help event the control gets once the pointer rests on it.
    const auto hover = [](QWidget* control) {
        const QPoint at = control->rect().center();
        QHelpEvent help(QEvent::ToolTip, at, control->mapToGlobal(at));
        QApplication::sendEvent(control, &help);
    };
    const auto shot = [](WindowTabHost* host, const QString& name, bool dark) {
        QTest::qWait(400);
        QRect area = host->frameGeometry();
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->inherits("QTipLabel") && top->isVisible())
                area = area.united(top->frameGeometry());
        const QImage image = host->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
        ASSERT_FALSE(image.isNull());
        EXPECT_TRUE(image.save(screenshotFolder() + "/grade-toolbar-" + name + (dark ? "-dark.png" : "-light.png")));
    };
    const QPalette original = QApplication::palette();

    for (const bool dark : {false, true}) {
        QApplication::setPalette(dark ? darkPalette() : lightPalette());

        ProjectMainWindow* blocked = openWindow(QStringLiteral("4B nieuw.zervik"), unassignedClassProject(data));
        ASSERT_TRUE(blocked);
        WindowTabHost* host = WindowTabHost::hostOf(blocked);
        host->resize(1280, 800);
        ContentView* content = blocked->content();
        content->controller().selectWorkStepNow(WorkStep::marking);
        QTest::qWait(400);
        ASSERT_TRUE(content->controller().isBlocked());
        QWidget* layout = stepControl(content, QStringLiteral("pdf-layout"));
        ASSERT_TRUE(layout);
        hover(layout);
        EXPECT_EQ(QToolTip::text(), QStringLiteral("Rond eerst Toewijzen af."));
        shot(host, "blocked-layout-tooltip", dark);
        QToolTip::hideText();
        content->controller().selectWorkStepNow(WorkStep::analysis);
        QTest::qWait(400);
        QWidget* exportMenu = stepControl(content, QStringLiteral("export"));
        ASSERT_TRUE(exportMenu);
        hover(exportMenu);
        EXPECT_EQ(QToolTip::text(), QStringLiteral("Kijk eerst minstens één opgave na."));
        shot(host, "blocked-export-tooltip", dark);
        QToolTip::hideText();
        close(blocked);

        ProjectMainWindow* assigned = openWindow(QStringLiteral("4B toegewezen.zervik"), assignedClassProject(data));
        ASSERT_TRUE(assigned);
        host = WindowTabHost::hostOf(assigned);
        host->resize(1280, 800);
        content = assigned->content();
        ProjectWindowController& controller = content->controller();
        controller.selectWorkStepNow(WorkStep::marking);
        QTest::qWait(600);
        ASSERT_FALSE(controller.isBlocked());
        for (const char* name : {"split-first", "split-second"}) {
            auto* button = qobject_cast<QAbstractButton*>(stepControl(content, QStringLiteral("pdf-layout")));
            ASSERT_TRUE(button);
            QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
            QTest::qWait(600);
            shot(host, QString::fromLatin1(name) + (controller.state().markingPDFSplit ? "-on" : "-off"), dark);
        }
        close(assigned);
    }
    QApplication::setPalette(original);
}
