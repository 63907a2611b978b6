// Screenshots of a project window of the 4B class in the grading step with a sheet open over it (the
// reset confirmation; the message of a save that found the disk full), in light and dark
// appearance. Runs only on the xcb platform.
#include "Platform/Document/DocumentController.h"
#include "Platform/Document/DocumentPanels.h"
#include "Platform/Document/WindowTabHost.h"
#include "Zervikon/App/AppController.h"
#include "Zervikon/MainWindow/ProjectMainWindow.h"
#include "Zervikon/App/ZervikonApplication.h"
#include "Zervikon/MainWindow/ContentView.h"
#include "Zervikon/Model/ScanFile.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "tests/support/Appearance.h"
#include "tests/support/Fakes.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/ProjectBuilder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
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

// Opens the project at `path` in a window of 1280 x 800 through the running app; none when it does
// not open.
ProjectMainWindow* openInWindow(const QString& path)
{
    Document* opened = nullptr;
    DocumentController::shared().openDocument(path, true, [&](const DocumentController::OpenResult& r) { opened = r.document; });
    if (!QTest::qWaitFor([&] { return opened != nullptr; }, 20000) || opened->windows().isEmpty())
        return nullptr;
    auto* window = qobject_cast<ProjectMainWindow*>(opened->windows().first());
    if (WindowTabHost* host = window ? WindowTabHost::hostOf(window) : nullptr)
        host->resize(1280, 800);
    return window;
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
    ProjectMainWindow* window = ProjectWindowScreenshotTest::openInWindow(path);
    ASSERT_TRUE(window);
    WindowTabHost* host = WindowTabHost::hostOf(window);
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
    DocumentController::shared().closeDocument(window->document());
    QTest::qWait(50);
}

namespace ProjectWindowScreenshotTest {

// The test's answers to the document layer, except that a failed save shows the app's own sheet.
class SaveErrorSheets final : public DocumentPresenter {
public:
    FakePresenter fake;
    OpenChoice runOpenPanel(const DocumentType& t) override { return fake.runOpenPanel(t); }
    bool closeOpenPanel() override { return fake.closeOpenPanel(); }
    std::optional<QString> runSavePanel(Document& d, const DocumentType& t) override { return fake.runSavePanel(d, t); }
    SaveChoice askToSaveChanges(Document& d) override { return fake.askToSaveChanges(d); }
    KeepChoice askToKeepNewDocument(Document& d) override { return fake.askToKeepNewDocument(d); }
    RecoveryChoice askToRecover(const RecoveryCopy& c) override { return fake.askToRecover(c); }
    void presentRecoveryError(const RecoveryCopy& c, const DocumentError& e) override { fake.presentRecoveryError(c, e); }
    FailedSaveChoice askAfterFailedSave(Document& d, const DocumentError& e) override { return fake.askAfterFailedSave(d, e); }
    InUseChoice askToOpenFileInUse(const FileInUse& use) override { return fake.askToOpenFileInUse(use); }
    SaveInUseChoice askToSaveOverFileInUse(Document& d, const FileInUse& use) override
    {
        return fake.askToSaveOverFileInUse(d, use);
    }
    ChangedFileChoice askAboutChangedFile(Document& d) override { return fake.askAboutChangedFile(d); }
    void presentOpenError(const QString& p, const DocumentError& e) override { fake.presentOpenError(p, e); }
    void presentSaveError(Document& d, const DocumentError& e) override { DocumentPanels().presentSaveError(d, e); }
    void presentError(const DocumentError& e) override { fake.presentError(e); }
};

} // namespace ProjectWindowScreenshotTest

// The window after a save that found the disk full: the sheet says why, over the window whose
// title still marks the project changed; light and dark.
TEST(XvfbScreenshot, ProjectWindowWithTheFullDiskSheet)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (run through under-xvfb.sh)";
    ScopedPreferences prefs;
    QTemporaryDir dir;
    ProjectWindowScreenshotTest::SaveErrorSheets presenter;
    AppController app(*ZervikonApplication::instance(), &presenter);
    app.launch();
    const QString path = writeProjectFile(dir.filePath("Wiskunde 4B.zervik"), ProjectWindowScreenshotTest::gradedClass());
    const QFileInfo before(path);
    ProjectMainWindow* window = ProjectWindowScreenshotTest::openInWindow(path);
    ASSERT_TRUE(window);
    WindowTabHost* host = WindowTabHost::hostOf(window);
    const QPalette original = QApplication::palette();

    for (const bool dark : {false, true}) {
        QApplication::setPalette(dark ? darkPalette() : lightPalette());
        ProjectWindowController& controller = window->content()->controller();
        controller.selectWorkStepNow(WorkStep::marking);
        MarkingDocument changed = window->document().value();
        changed.project.className = dark ? QStringLiteral("4B (donker)") : QStringLiteral("4B (licht)");
        window->document().write(changed);
        QTest::qWait(400);
        // The sheet runs in a loop of its own: it is looked at and answered from a timer.
        QString text, detail;
        QImage shot;
        QTimer poll;
        poll.setInterval(50);
        int seen = 0;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* sheet = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!sheet || !sheet->isVisible() || ++seen < 10)
                return;
            poll.stop();
            text = sheet->text();
            detail = sheet->informativeText();
            const QRect area = host->frameGeometry().united(sheet->frameGeometry());
            shot = host->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
            sheet->buttons().first()->click();
        });
        poll.start();
        {
            const FileSizeLimit room(window->document().value().fileContents().size() - 4096);
            DocumentController::shared().saveDocument(window->document());
        }
        QTRY_VERIFY_WITH_TIMEOUT(!shot.isNull(), 10000);
        EXPECT_EQ(text, "Het project “Wiskunde 4B” kan niet worden bewaard.");
        EXPECT_EQ(detail, "Er is niet genoeg ruimte op de schijf om “Wiskunde 4B.zervik” te bewaren.");
        EXPECT_TRUE(host->isWindowModified());
        EXPECT_EQ(QFileInfo(path).size(), before.size());
        EXPECT_TRUE(shot.save(screenshotFolder() + (dark ? "/project-window-full-disk-dark.png" : "/project-window-full-disk-light.png")));
    }
    QApplication::setPalette(original);
    presenter.fake.keepChoice = DocumentPresenter::KeepChoice::discard;
    presenter.fake.saveChoices = {DocumentPresenter::SaveChoice::discard};
    DocumentController::shared().closeDocument(window->document());
    QTest::qWait(50);
}
