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
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;

namespace InfoPanelScreenshotTest {

// Checks the info panel of a project window against a project built in memory, saved to a
// temporary folder and opened through the shared DocumentController. Both tests start from the
// same six-pupil class and follow the same order: launch, open, wait for the callback, size the
// host, choose a work step, set the selection, and only then toggle the panel. The first test
// photographs window and panel in two palettes; the second measures the panel's labels and reads
// their text. Each ends by closing the document while the app controller still exists.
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
    // Pupil i gets pages 2i and 2i + 1, so the last of the six (i = 5) gets 10 and 11, which uses
    // up the 12 blank pages of the scan. Another pupil needs two more pages there.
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
    // The controller gets the presenter's address. Locals are destroyed in reverse order, so the
    // presenter has to be declared before it.
    AppController app(*ZervikonApplication::instance(), &presenter);
    app.launch();
    Project graded = InfoPanelScreenshotTest::gradedClass();
    // Added before the project is written, because the window shows what is read back from the
    // file.
    graded.students[0].scores.insert("2a", 1);
    graded.students[0].generalComment = QString("Goed gewerkt, let op de eenheden bij 2a.");
    const QString path = writeProjectFile(dir.filePath("Wiskunde 4B.zervik"), graded);
    Document* opened = nullptr;
    DocumentController::shared().openDocument(path, true, [&](const DocumentController::OpenResult& r) { opened = r.document; });
    // The callback may come from the event loop, so qWait keeps it turning, for at most 400 × 50
    // ms = 20 s.
    for (int i = 0; i < 400 && !opened; ++i)
        QTest::qWait(50);
    ASSERT_TRUE(opened);
    auto* window = qobject_cast<ProjectMainWindow*>(opened->windows().first());
    WindowTabHost* host = WindowTabHost::hostOf(window);
    ASSERT_TRUE(host);
    host->resize(1280, 800);
    // The palette belongs to the whole application, so later tests would inherit the dark one if
    // it were not put back.
    const QPalette original = QApplication::palette();

    for (const bool dark : {false, true}) {
        QApplication::setPalette(dark ? darkPalette() : lightPalette());
        ContentView& content = *window->content();
        ProjectWindowController& controller = content.controller();
        controller.selectWorkStepNow(WorkStep::marking);
        QTest::qWait(400);
        ASSERT_FALSE(controller.isBlocked());
        const QUuid sanne = controller.project().students[0].id;
        // Selects the pupil who carries the score for 2a and the general comment; the editor's
        // text is compared with that comment below.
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
        // The smallest rectangle around both frames. A host 1280 wide at x = 0 and a panel 300
        // wide at x = 1300 give an area 1600 wide, including what lies between them.
        const QRect area = host->frameGeometry().united(shown->frameGeometry());
        // Window id 0 grabs from the screen itself, so two separate top-level windows land in one
        // picture.
        const QImage shot = host->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
        ASSERT_FALSE(shot.isNull());
        EXPECT_TRUE(shot.save(screenshotFolder() + (dark ? "/project-window-info-dark.png" : "/project-window-info-light.png")));
        // The call is a toggle: without this one, the dark round would start with an open panel
        // and close it.
        content.toggleInfoPanel();
        EXPECT_FALSE(panel.isOpen());
    }
    QApplication::setPalette(original);
    presenter.keepChoice = DocumentPresenter::KeepChoice::discard;
    DocumentController::shared().closeDocument(*opened);
    // Lets events queued by the close run while the app, the presenter and the folder still exist.
    QTest::qWait(50);
}

// A scan file with a long name: the Info panel cuts the name in its middle to the panel's width,
// and the page count and the page number beside it stay whole and in view.
TEST(InfoPanel, ALongScanNameLeavesThePageCountsInView)
{
    ScopedPreferences prefs;
    QTemporaryDir dir;
    FakePresenter presenter;
    AppController app(*ZervikonApplication::instance(), &presenter);
    app.launch();
    Project graded = InfoPanelScreenshotTest::gradedClass();
    const QString longName = "scans-klas-4b-wiskunde-toets-hoofdstuk-3-herkansing-periode-2-definitief-versie-2-"
                             "gescand-op-het-kopieerapparaat-van-de-teamkamer.pdf";
    // Only the name changes. The pupils' pages refer to the scan by its id and still match.
    graded.scans[0].name = longName;
    const QString path = writeProjectFile(dir.filePath("Wiskunde 4B.zervik"), graded);
    Document* opened = nullptr;
    DocumentController::shared().openDocument(path, true, [&](const DocumentController::OpenResult& r) { opened = r.document; });
    for (int i = 0; i < 400 && !opened; ++i)
        QTest::qWait(50);
    ASSERT_TRUE(opened);
    auto* window = qobject_cast<ProjectMainWindow*>(opened->windows().first());
    WindowTabHost* host = WindowTabHost::hostOf(window);
    host->resize(1280, 800);
    ContentView& content = *window->content();
    ProjectWindowController& controller = content.controller();
    controller.selectWorkStepNow(WorkStep::linking);
    QTest::qWait(300);
    const QUuid sanne = controller.project().students[0].id;
    const QUuid scanID = controller.project().scans[0].id;
    controller.update([&](WindowState& s) {
        s.studentID = sanne;
        // The page index counts from 0, and the panel shows it counted from 1: index 0 of 12 pages
        // reads "1/12" below.
        s.scanPage = PageRef{scanID, 0};
    });
    content.toggleInfoPanel();
    ProjectInfoPanel& panel = content.infoPanel();
    QWidget* shown = panel.window();
    for (int i = 0; i < 100 && !shown->isVisible(); ++i)
        QTest::qWait(20);
    ASSERT_TRUE(shown->isVisible());
    QTest::qWait(200);
    QWidget* scan = shown->findChild<QWidget*>("info-section-scan");
    ASSERT_TRUE(scan);
    QMap<QString, QLabel*> values; // by the row's label
    // Pairs are found by geometry: same parent, and vertical centres less than 4 pixels apart, so
    // 20 and 23 match but 20 and 24 do not. Positions are relative to the parent, hence the parent
    // check, and they mean something only once the panel is laid out.
    for (QLabel* value : scan->findChildren<QLabel*>("info-value")) {
        // The row's label stands to its left on the same line.
        for (QLabel* label : scan->findChildren<QLabel*>())
            if (label != value && label->objectName() != "info-value" && label->parentWidget() == value->parentWidget() &&
                qAbs(label->geometry().center().y() - value->geometry().center().y()) < 4)
                values.insert(label->text(), value);
    }
    // Must stay fatal: operator[] on a missing key would insert a null pointer, which the checks
    // below would dereference.
    ASSERT_TRUE(values.contains("Bestand") && values.contains("Pagina") && values.contains("Scanpagina’s"))
        << values.keys().join(", ").toStdString();
    const int right = shown->width();
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        // The labels sit in nested widgets, so their corners are mapped to the panel's window
        // before comparing. A label at x = 120 with width 160 ends at 279.
        const QRect inPanel(it.value()->mapTo(shown, QPoint(0, 0)), it.value()->size());
        EXPECT_LE(inPanel.right(), right) << "past the panel's edge";
        EXPECT_GE(inPanel.left(), 0);
    }
    EXPECT_EQ(values["Pagina"]->text(), "1/12");
    EXPECT_EQ(values["Scanpagina’s"]->text(), "12");
    const QString name = values["Bestand"]->text();
    // An ellipsis with both ends intact proves a cut in the middle: a cut at the end would lose
    // ".pdf", one at the start "scans-klas".
    EXPECT_TRUE(name.contains(QChar(0x2026)) && name.startsWith("scans-klas") && name.endsWith(".pdf")) << name.toStdString();
    EXPECT_EQ(values["Bestand"]->toolTip(), longName);
    // Only the picture depends on the platform; the checks above run everywhere.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        QTest::qWait(300);
        const QRect area = shown->frameGeometry();
        EXPECT_TRUE(shown->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage().save(
            screenshotFolder() + "/info-panel-long-scan-name.png"));
    }
    content.toggleInfoPanel();
    presenter.keepChoice = DocumentPresenter::KeepChoice::discard;
    DocumentController::shared().closeDocument(*opened);
    QTest::qWait(50);
}
