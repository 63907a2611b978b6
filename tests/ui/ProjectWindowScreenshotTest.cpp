// Screenshots of a project window of the 4B class with a sheet open over it (the reset
// confirmation; the message of a save, and of a recovery copy, that found the disk full; the alerts
// of an export that cannot be written and of a scan locked with a password), in light and dark
// appearance. Runs only on the xcb platform.
#include "Platform/Document/DocumentController.h"
#include "Platform/Document/DocumentPanels.h"
#include "Platform/Document/WindowTabHost.h"
#include "Zervikon/App/AppController.h"
#include "Zervikon/MainWindow/ProjectMainWindow.h"
#include "Zervikon/App/ZervikonApplication.h"
#include "Zervikon/Chrome/ActionMenuPopover.h"
#include "Zervikon/Chrome/ToolbarControls.h"
#include "Zervikon/Chrome/WorkspaceToolbarView.h"
#include "Zervikon/MainWindow/ActionMenuOverlay.h"
#include "Zervikon/MainWindow/ContentView.h"
#include "Zervikon/Workflow/WidgetWorkflowPresenter.h"
#include "Zervikon/Model/ScanFile.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "tests/support/Appearance.h"
#include "tests/support/CupsServer.h"
#include "tests/support/Fakes.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/PrintToFilePanel.h"
#include "tests/support/ProjectBuilder.h"
#include "tests/support/ScratchMount.h"
#include "Zervikon/AnalysisStep/AnalysisStepPane.h"

#include <iostream>
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;

namespace ProjectWindowScreenshotTest {

// Builds the project the tests in this file open: six pupils, four questions, one scan of twelve
// A4 pages and a one-page exercise and solution. Later checks lean on these numbers: the locked
// scan test expects the scan count to stay at 1, and the reset test reads back the score set at
// the end.
Project gradedClass()
{
    const QStringList pupils{"Sanne Bakker", "Daan de Boer", "Zoë van den Berg", "Chloë de Bruijn", "Émile Dupré",
                             "Mohammed El Amrani"};
    Project p = classProject(pupils, {"1", "2a", "2b", "3"});
    p.className = QString("4B");
    p.examTitle = QString("Toets hoofdstuk 3");
    // Twelve pages are two for each of the six pupils. Adding a pupil to the list means adding two
    // pages here, or the last page references would point past the end of the scan.
    p.scans.append(ScanFile(QUuid::createUuid(), "scans-a4.pdf", blankPages(QList<QSizeF>(12, a4Points))));
    p.exercise = blankPages({a4Points});
    p.solution = blankPages({a4Points});
    // Pupil i gets pages 2i and 2i + 1, counted from zero: the first pupil has pages 0 and 1, the
    // sixth has 10 and 11. No page is shared and none is left over.
    for (int i = 0; i < p.students.size(); ++i)
        p.students[i].setPages({PageRef{p.scans[0].id, 2 * i}, PageRef{p.scans[0].id, 2 * i + 1}});
    // This is the score the reset test looks up after cancelling, under the same key "1" and for
    // the same first pupil.
    p.students[0].scores.insert("1", 2);
    return p;
}

// Opens the project at `path` in a window of 1280 x 800 through the running app; none when it does
// not open.
ProjectMainWindow* openInWindow(const QString& path)
{
    // The callback fills this in by reference, and the wait below runs the event loop, so it works
    // whether the controller answers during the call or later.
    Document* opened = nullptr;
    DocumentController::shared().openDocument(path, true, [&](const DocumentController::OpenResult& r) { opened = r.document; });
    // A result without a document looks the same as no result yet, so an open that fails gives
    // null after the full 20 seconds. The windows are asked for after the pointer is known to be
    // set, because the wait comes first in the condition.
    if (!QTest::qWaitFor([&] { return opened != nullptr; }, 20000) || opened->windows().isEmpty())
        return nullptr;
    auto* window = qobject_cast<ProjectMainWindow*>(opened->windows().first());
    // The size is set on the tab host, the widget the screenshots take their frame from, and not
    // on the project window itself. A failed cast leaves the host null, so the resize is skipped
    // and null is returned.
    if (WindowTabHost* host = window ? WindowTabHost::hostOf(window) : nullptr)
        host->resize(1280, 800);
    return window;
}

} // namespace ProjectWindowScreenshotTest

// Puts up the reset confirmation by setting the window state directly, photographs it in light and
// dark, then cancels it and checks that the pupil's score is still there. Both rounds use the same
// open window, so the first sheet has to be gone before the second round starts.
TEST(XvfbScreenshot, ProjectWindowWithTheResetSheetOpen)
{
    // The grabs below read the screen itself, with the sheet lying over the window, so the test is
    // skipped on other platforms.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (run through under-xvfb.sh)";
    ScopedPreferences prefs;
    QTemporaryDir dir;
    FakePresenter presenter;
    // The app is given a pointer to the presenter, so the presenter is declared first: locals are
    // destroyed in reverse order, and the app goes before it.
    AppController app(*ZervikonApplication::instance(), &presenter);
    app.launch();
    const QString path = writeProjectFile(dir.filePath("Wiskunde 4B.zervik"), ProjectWindowScreenshotTest::gradedClass());
    ProjectMainWindow* window = ProjectWindowScreenshotTest::openInWindow(path);
    ASSERT_TRUE(window);
    WindowTabHost* host = WindowTabHost::hostOf(window);
    const QPalette original = QApplication::palette();

    for (const bool dark : {false, true}) {
        // The palette is changed before the step is chosen and before the wait, so the window has
        // time to repaint in the new colours. The check of darkAppearance below confirms that the
        // controller has followed the palette.
        QApplication::setPalette(dark ? darkPalette() : lightPalette());
        ProjectWindowController& controller = window->content()->controller();
        controller.selectWorkStepNow(WorkStep::marking);
        QTest::qWait(400);
        ASSERT_FALSE(controller.isBlocked());
        EXPECT_EQ(controller.state().darkAppearance, dark);
        // Setting this field is what asks for the confirmation; no menu or button is involved. The
        // field is expected to be empty again once the sheet has been answered.
        controller.update([](WindowState& s) { s.workflowReset = WorkStep::marking; });
        QMessageBox* sheet = nullptr;
        // The lookup is repeated at each poll because the sheet may not exist yet. The assignment
        // comes first in the condition, so isVisible() is never called on null.
        QTRY_VERIFY_WITH_TIMEOUT((sheet = host->findChild<QMessageBox*>("window-alert")) && sheet->isVisible(), 5000);
        EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
        EXPECT_EQ(sheet->text(), "Correcties en opmerkingen resetten?");
        QTest::qWait(500);
        // The sheet is a window of its own and may stick out past its host. The union covers both:
        // a sheet ending 40 pixels below a frame 800 high gives an area 840 high.
        const QRect area = host->frameGeometry().united(sheet->frameGeometry());
        // Window id 0 stands for the whole screen, which is why the picture shows the sheet on top
        // of the project window. Grabbing the host alone would not be sure to include another
        // top-level window.
        const QImage shot = host->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
        ASSERT_FALSE(shot.isNull());
        EXPECT_TRUE(shot.save(screenshotFolder() + (dark ? "/project-window-sheet-dark.png" : "/project-window-sheet-light.png")));
        // Cancelling takes the sheet away and changes nothing.
        for (QAbstractButton* b : sheet->buttons())
            if (b->text() == "Annuleer")
                b->click();
        // The empty field shows that the answer has reached the window state. Without this wait
        // the next round could set the field while the first sheet is still being dealt with.
        QTRY_VERIFY_WITH_TIMEOUT(!controller.state().workflowReset, 5000);
        EXPECT_EQ(window->document().project().students[0].scores.value("1"), 2);
    }
    // The palette belongs to the whole application, so the one found at the start is put back for
    // the tests that run afterwards.
    QApplication::setPalette(original);
    presenter.keepChoice = DocumentPresenter::KeepChoice::discard;
    DocumentController::shared().closeDocument(window->document());
    // Gives the event loop a moment for work the close has queued, while the app, presenter and
    // temporary folder still exist.
    QTest::qWait(50);
}

namespace ProjectWindowScreenshotTest {

// The test's answers to the document layer, except that a failed save or recovery copy shows the
// app's own sheet.
class SaveErrorSheets final : public DocumentPresenter {
public:
    // Public so that a test can set the answers it needs, such as fake.savePath for a Save As or
    // fake.saveChoices for the close at the end.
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
    // The real panels are made for this one call and keep nothing between errors. They show a real
    // message box, which SheetGrab finds as the active modal widget.
    void presentSaveError(Document& d, const DocumentError& e) override { DocumentPanels().presentSaveError(d, e); }
    void presentRecoveryCopyError(Document& d, const DocumentError& e) override
    {
        DocumentPanels().presentRecoveryCopyError(d, e);
    }
    void presentError(const DocumentError& e) override { fake.presentError(e); }
};

// Watches for the sheet over `host` from a timer (the sheet runs a loop of its own): once it has
// shown for half a second, its texts and a grab of the window with it are taken and its first
// button is clicked.
class SheetGrab {
public:
    // Polling starts at construction, so create the object before the call that brings up the
    // sheet. That call may not return until the sheet is answered, and the click that answers it
    // comes from this timer.
    explicit SheetGrab(QWidget* host) : host_(host)
    {
        poll_.setInterval(50);
        QObject::connect(&poll_, &QTimer::timeout, [this] {
            auto* sheet = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // The order matters: the counter goes up only on ticks that find a visible sheet. With
            // 50 ms between ticks, the first nine sightings return here and the tenth goes on,
            // which gives the sheet time to be painted.
            if (!sheet || !sheet->isVisible() || ++seen_ < 10)
                return;
            // Stopped before anything else, so one object grabs one sheet. A further tick would
            // count on from ten and click the button of whatever sheet came next.
            poll_.stop();
            text = sheet->text();
            detail = sheet->informativeText();
            const QRect area = host_->frameGeometry().united(sheet->frameGeometry());
            shot = host_->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
            // The click comes last because it ends the sheet's own loop and lets the waiting call
            // return; by then the texts and the picture have been stored.
            sheet->buttons().first()->click();
        });
        poll_.start();
    }
    QString text, detail;
    // Stays null until a sheet has been grabbed, which is what the tests wait for. The texts are
    // stored before it, so they can be read once it is set.
    QImage shot;

private:
    QWidget* host_;
    // Being a member, the timer is destroyed with the object, so the callback that captures this
    // cannot run after the object is gone.
    QTimer poll_;
    int seen_ = 0;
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
    // An ordinary text file that plays the part of a folder below: a path underneath it can never
    // be created, whatever rights the user running the test has.
    const QString notes = dir.filePath("notities.txt");
    {
        QFile f(notes);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write("van de docent") > 0);
    }
    ProjectMainWindow* window = ProjectWindowScreenshotTest::openInWindow(path);
    ASSERT_TRUE(window);
    WindowTabHost* host = WindowTabHost::hostOf(window);
    const QPalette original = QApplication::palette();

    for (const bool dark : {false, true}) {
        QApplication::setPalette(dark ? darkPalette() : lightPalette());
        ProjectWindowController& controller = window->content()->controller();
        controller.selectWorkStepNow(WorkStep::marking);
        // The value is copied, edited and written back whole. The class name differs per round, 4B
        // (licht) and then 4B (donker), so the second round also writes something new and the
        // document has a change to save.
        MarkingDocument changed = window->document().value();
        changed.project.className = dark ? QStringLiteral("4B (donker)") : QStringLiteral("4B (licht)");
        window->document().write(changed);
        QTest::qWait(400);
        // In place before the save, since the sheet appears during or after that call and
        // something has to answer it.
        ProjectWindowScreenshotTest::SheetGrab sheet(host);
        {
            // The size is taken after the change was written, so it is that of the contents about
            // to be saved. The limit is 4096 bytes less: contents of 20,000 bytes would get
            // 15,904, so writing starts but cannot finish.
            const FileSizeLimit room(window->document().value().fileContents().size() - 4096);
            // The limit lasts until the closing brace, around the save alone. The screenshot is
            // written after it, since the limit could cut that file short too.
            DocumentController::shared().saveDocument(window->document());
        }
        QTRY_VERIFY_WITH_TIMEOUT(!sheet.shot.isNull(), 10000);
        EXPECT_EQ(sheet.text, "Het project “Wiskunde 4B” kan niet worden bewaard.");
        EXPECT_EQ(sheet.detail, "Er is niet genoeg ruimte op de schijf om “Wiskunde 4B.zervik” te bewaren.");
        EXPECT_TRUE(host->isWindowModified());
        EXPECT_EQ(QFileInfo(path).size(), before.size());
        EXPECT_TRUE(sheet.shot.save(screenshotFolder() + (dark ? "/project-window-full-disk-dark.png" : "/project-window-full-disk-light.png")));

        // Save As into a "folder" that is a file.
        ProjectWindowScreenshotTest::SheetGrab saveAs(host);
        // The parent of this path is the text file made above, so the failure comes from the
        // location and not from a lack of space.
        presenter.fake.savePath = notes + "/Wiskunde 4B kopie.zervik";
        // The false result reports that nothing was saved under the new name. The grabber made
        // just before has to answer the error sheet.
        EXPECT_FALSE(DocumentController::shared().saveDocumentAs(window->document()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !saveAs.shot.isNull(); }, 10000));
        EXPECT_EQ(saveAs.text, "Het project “Wiskunde 4B” kan niet worden bewaard.");
        // The comparison ends where the system's own message begins, because that wording depends
        // on the platform and its language.
        EXPECT_TRUE(saveAs.detail.startsWith("Het bestand “Wiskunde 4B kopie.zervik” kan niet worden bewaard, omdat “" +
                                             QDir::toNativeSeparators(notes) +
                                             "” een bestand is en geen map. Kies een andere map. (Systeemmelding: "))
            << saveAs.detail.toStdString();
        EXPECT_TRUE(saveAs.shot.save(screenshotFolder() + (dark ? "/project-window-save-as-failure-dark.png"
                                                                : "/project-window-save-as-failure-light.png")));
    }
    QApplication::setPalette(original);
    presenter.fake.keepChoice = DocumentPresenter::KeepChoice::discard;
    // The failed saves leave the project changed, so closing it may ask whether to save. This
    // answer lets the close go through without writing.
    presenter.fake.saveChoices = {DocumentPresenter::SaveChoice::discard};
    DocumentController::shared().closeDocument(window->document());
    QTest::qWait(50);
}

// The window after an autosave whose recovery copy found the disk full: the sheet says that the copy
// could not be made, not that the project was not saved, and that nothing is lost; light and dark.
TEST(XvfbScreenshot, ProjectWindowWithTheRecoveryCopySheet)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (run through under-xvfb.sh)";
    using namespace std::chrono_literals;
    ScopedPreferences prefs;
    // Replaces waiting in real time: the autosave delay of two minutes passes when the test
    // advances this clock by two minutes.
    ScopedMainScheduler clock;
    QTemporaryDir dir;
    DocumentController& documents = DocumentController::shared();
    // Keeps the recovery copies of this test inside its temporary folder, and is set before the
    // app launches.
    documents.setRecoveryFolder(dir.filePath("Herstel"));
    documents.setAutosaveDelay(2min);
    ProjectWindowScreenshotTest::SaveErrorSheets presenter;
    AppController app(*ZervikonApplication::instance(), &presenter);
    app.launch();
    const QString path = writeProjectFile(dir.filePath("Wiskunde 4B.zervik"), ProjectWindowScreenshotTest::gradedClass());
    // The bytes of the project file before any change. Each round compares the file with them,
    // since an autosave writes a recovery copy and must leave the project file as it is.
    const QByteArray file = [&] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    ProjectMainWindow* window = ProjectWindowScreenshotTest::openInWindow(path);
    ASSERT_TRUE(window);
    WindowTabHost* host = WindowTabHost::hostOf(window);
    ProjectDocument& doc = window->document();
    const QPalette original = QApplication::palette();
    const QString notes = dir.filePath("notities.txt");
    {
        QFile f(notes);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write("van de docent") > 0);
    }

    for (const bool dark : {false, true}) {
        QApplication::setPalette(dark ? darkPalette() : lightPalette());
        window->content()->controller().selectWorkStepNow(WorkStep::marking);
        MarkingDocument changed = doc.value();
        changed.project.className = dark ? QStringLiteral("4B (donker)") : QStringLiteral("4B (licht)");
        doc.write(changed);
        QTest::qWait(400);
        // A few KiB too little room for the copy.
        const QString measured = dir.filePath("gemeten.zervik");
        // Writes the copy once to a scratch file to learn its size. This is done after the change,
        // because the size has to be that of the copy the autosave is about to make.
        doc.makeRecoveryWriter()(measured);
        const qint64 copySize = QFileInfo(measured).size();
        QFile::remove(measured);
        // Guards the subtraction below: with more than 8192 bytes measured, the limit is still
        // above 4096 and cannot reach zero or go negative.
        ASSERT_GT(copySize, 8192);
        ProjectWindowScreenshotTest::SheetGrab sheet(host);
        {
            // For a measured copy of 20,000 bytes the limit is 15,904. It has to stay in force
            // until the background save has finished, which is why the wait is inside the same
            // braces; otherwise the copy could still find room.
            const FileSizeLimit room(copySize - 4096);
            // Advancing by the full delay set above makes the autosave due; a shorter step would
            // leave it pending.
            clock.scheduler.advance(2min);
            documents.waitForBackgroundSave(doc);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!sheet.shot.isNull(), 10000);
        EXPECT_EQ(sheet.text.toStdString(), "De herstelkopie van “Wiskunde 4B” kan niet worden gemaakt.");
        // Only the start of the message is compared: the reason, and the reassurance that the
        // project itself is not lost.
        EXPECT_TRUE(sheet.detail.startsWith("Er is niet genoeg ruimte op de schijf om de herstelkopie van “Wiskunde 4B” "
                                            "te bewaren. Het project zelf gaat niet verloren"))
            << sheet.detail.toStdString();
        EXPECT_TRUE(host->isWindowModified());
        QFile kept(path);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), file);
        EXPECT_TRUE(sheet.shot.save(screenshotFolder() +
                                    (dark ? "/project-window-recovery-copy-dark.png" : "/project-window-recovery-copy-light.png")));
        // The sheet comes once until a copy is written again: a change copied with room, before the
        // next round.
        const auto copied = [&](const QString& title) {
            // Works on the same value as the rest of the round through the reference, so the new
            // title is added to the changed class name. Each call needs a title not used just
            // before, or there would be no change to copy.
            changed.project.examTitle = title;
            doc.write(changed);
            clock.scheduler.advance(2min);
            documents.waitForBackgroundSave(doc);
            QTest::qWait(50);
        };
        copied(QStringLiteral("Toets hoofdstuk 4"));

        // A file where the recovery folder should be.
        documents.setRecoveryFolder(notes + "/Herstel");
        changed.project.examTitle = QStringLiteral("Toets hoofdstuk 5");
        doc.write(changed);
        // Made after the successful copy and before the clock moves, so the sheet it grabs is the
        // one about the folder.
        ProjectWindowScreenshotTest::SheetGrab blocked(host);
        clock.scheduler.advance(2min);
        documents.waitForBackgroundSave(doc);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !blocked.shot.isNull(); }, 10000));
        EXPECT_EQ(blocked.text.toStdString(), "De herstelkopie van “Wiskunde 4B” kan niet worden gemaakt.");
        // The message is checked in two parts, from the start and from the end, because the
        // system's own text between them varies.
        EXPECT_TRUE(blocked.detail.startsWith("De map voor herstelkopieën “" + QDir::toNativeSeparators(notes + "/Herstel") +
                                              "” kan niet worden gemaakt, omdat “" + QDir::toNativeSeparators(notes) +
                                              "” een bestand is en geen map. (Systeemmelding: "))
            << blocked.detail.toStdString();
        EXPECT_TRUE(blocked.detail.endsWith(") Het project zelf gaat niet verloren: je wijzigingen staan nog in het venster. "
                                            "Bewaar het project; bij de volgende wijziging probeert Zervikon opnieuw een "
                                            "herstelkopie te maken."))
            << blocked.detail.toStdString();
        EXPECT_TRUE(blocked.shot.save(screenshotFolder() + (dark ? "/project-window-recovery-folder-dark.png"
                                                                 : "/project-window-recovery-folder-light.png")));
        // The good folder comes back before the last change, so that a copy succeeds and the dark
        // round can again show its first sheet.
        documents.setRecoveryFolder(dir.filePath("Herstel"));
        copied(QStringLiteral("Toets hoofdstuk 6"));
    }
    QApplication::setPalette(original);
    // The controller is shared by the whole process, so the delay of two minutes would otherwise
    // carry over to tests that run later.
    documents.setAutosaveDelay(std::chrono::milliseconds(0));
    presenter.fake.keepChoice = DocumentPresenter::KeepChoice::discard;
    presenter.fake.saveChoices = {DocumentPresenter::SaveChoice::discard};
    documents.closeDocument(doc);
    QTest::qWait(50);
}

namespace ProjectWindowScreenshotTest {

// The window's file panels, answered by the test.
struct ChosenFiles final : WorkflowFilePanels {
    QStringList importPaths;
    std::optional<QString> savePath;
    // Hands out one path per panel and uses it up. An empty list answers as a cancelled panel
    // does, so a panel the test did not expect imports nothing.
    std::optional<QStringList> chooseImportFiles(const ImportPanelRequest&) override
    {
        if (importPaths.isEmpty())
            return std::nullopt;
        return QStringList{importPaths.takeFirst()};
    }
    std::optional<QString> chooseSaveLocation(const QString&, const QString&) override
    {
        // The path is given once and cleared in the same step. A second panel counts as cancelled,
        // which is why the test sets the path again in each round.
        return std::exchange(savePath, std::nullopt);
    }
    std::optional<QString> chooseExportFolder(const FolderPanelRequest&) override { return std::nullopt; }
};

// Clicks the toolbar's export menu open and then its item `title`.
bool chooseExport(ContentView* content, const QString& title)
{
    // The toolbar may hold several menus with this name, so the visible one is used, and the last
    // of them if more than one shows. None visible, or a disabled one, gives false.
    CircularToolbarMenu* button = nullptr;
    for (auto* c : content->workspaceToolbar()->findChildren<CircularToolbarMenu*>(QStringLiteral("export")))
        if (c->isVisible())
            button = c;
    if (!button || !button->isEnabled())
        return false;
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    // The menu is asked for again at each poll, so it may also be created by the click. After
    // three seconds without a visible menu the function gives up.
    if (!QTest::qWaitFor([&] { return button->menu() && button->menu()->isVisible(); }, 3000))
        return false;
    for (QAction* a : button->menu()->actions())
        if (a->text() == title && a->isEnabled()) {
            // The click goes to the middle of the item's rectangle in the menu's own coordinates,
            // so the item is chosen the way a user would and not by triggering its action.
            QTest::mouseClick(button->menu(), Qt::LeftButton, {}, button->menu()->actionGeometry(a).center());
            return true;
        }
    // Reached when no enabled item has exactly this title. An open popup would take the next mouse
    // click, so it is closed first.
    button->menu()->close();
    return false;
}

// Clicks the toolbar's import menu open and then its item whose title starts with `title`.
bool chooseImport(ContentView* content, const QString& title)
{
    QWidget* button = nullptr;
    for (QWidget* c : content->workspaceToolbar()->findChildren<QWidget*>(QStringLiteral("import")))
        if (c->isVisible())
            button = c;
    if (!button || !button->isEnabled())
        return false;
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    // Unlike the export menu, this one is an overlay of the content view, so the wait looks there
    // and not at the button.
    if (!QTest::qWaitFor([&] { return content->actionMenuOverlay() && content->actionMenuOverlay()->isVisible(); }, 3000))
        return false;
    ActionMenuPopover* menu = content->actionMenuOverlay()->popover();
    // Item i of the list belongs to row i of the popover. A missing popover ends the loop at once,
    // and an item without a row is passed over, so both end in false.
    for (int i = 0; menu && i < menu->items().size(); ++i)
        if (menu->items()[i].title.startsWith(title) && menu->items()[i].enabled && menu->row(i)) {
            QTest::mouseClick(menu->row(i), Qt::LeftButton, {}, menu->row(i)->rect().center());
            return true;
        }
    return false;
}

// The window's alert sheet once it shows, grabbed with the window into `file`; then answered.
::testing::AssertionResult grabAlert(QWidget* host, const QString& file, QString& text, QString& detail)
{
    // A guarded pointer, because the alert may be deleted once it is answered. It then turns null,
    // which the last wait accepts just as it accepts a hidden alert.
    QPointer<QMessageBox> alert;
    if (!QTest::qWaitFor([&] { return (alert = host->findChild<QMessageBox*>("window-alert")) && alert->isVisible(); },
                         20000))
        return ::testing::AssertionFailure() << "no alert";
    QTest::qWait(500);
    // Read before the button is clicked, while the alert is sure to exist. The caller's strings
    // are filled even when the screenshot fails afterwards.
    text = alert->text();
    detail = alert->informativeText();
    const QRect area = host->frameGeometry().united(alert->frameGeometry());
    const QImage shot = host->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
    if (shot.isNull() || !shot.save(screenshotFolder() + "/" + file))
        return ::testing::AssertionFailure() << "no screenshot";
    alert->buttons().first()->click();
    // Returning while the alert still shows would let the next step find this one again under the
    // same name.
    if (!QTest::qWaitFor([&] { return !alert || !alert->isVisible(); }, 5000))
        return ::testing::AssertionFailure() << "the alert stays";
    return ::testing::AssertionSuccess();
}

} // namespace ProjectWindowScreenshotTest

// The window's alert after the workbook was exported into a "folder" that is a file, after a print to
// a PDF file on a full disk, after a print larger than the printer's service takes, and after a scan
// that opens only with a password was imported: each leads with what happened to which file or
// printer and what to do, in Dutch; light and dark.
TEST(XvfbScreenshot, ProjectWindowWithTheAlertsOfAnUnwritableExportAndALockedScan)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (run through under-xvfb.sh)";
    using namespace ProjectWindowScreenshotTest;
    ScopedPreferences prefs;
    QTemporaryDir dir;
    FakePresenter presenter;
    AppController app(*ZervikonApplication::instance(), &presenter);
    app.launch();
    ChosenFiles files;
    WidgetWorkflowPresenter::setFilePanelsForTesting(&files);
    // Declared after the panels, so it runs before they are destroyed, also when a failed ASSERT
    // leaves the test early. The presenter is then never left with a pointer to a dead local.
    const auto panelsBack = qScopeGuard([] { WidgetWorkflowPresenter::setFilePanelsForTesting(nullptr); });
    const QString notes = dir.filePath("notities.txt");
    const QString lockedScan = dir.filePath("toets-pw.pdf");
    for (const auto& [path, bytes] : {std::pair{notes, QByteArray("van de docent")},
                                      std::pair{lockedScan, lockedPdf(blankPages({a4Points}))}}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
    }
    const QString path = writeProjectFile(dir.filePath("Wiskunde 4B.zervik"), gradedClass());
    ProjectMainWindow* window = openInWindow(path);
    ASSERT_TRUE(window);
    WindowTabHost* host = WindowTabHost::hostOf(window);
    ContentView* content = window->content();
    PrintToFilePanel printer;
    // A file system of 1 MiB (1 << 20 is 1,048,576 bytes), filled up below. Where it cannot be
    // mounted the reason is printed and the rest of the test still runs.
    ScratchMount disk(ScratchMount::Kind::tmpfs, 1 << 20);
    if (disk.isMounted())
        disk.fill();
    else
        std::cout << "[ SKIPPED  ] the print onto a full disk: " << disk.skipReason().toStdString() << std::endl;
    // The request limit of 4 KiB makes the printed pages too large for the service. Like the full
    // disk, this part is left out where the service does not run.
    CupsServer service(QStringLiteral("proef"), "MaxRequestSize 4k");
    if (!service.isRunning())
        std::cout << "[ SKIPPED  ] the print too large for the service: " << service.skipReason().toStdString() << std::endl;
    const QPalette original = QApplication::palette();
    // The question before an export of incomplete grading runs a loop of its own: answered from a timer.
    QTimer confirm;
    confirm.setInterval(50);
    // Runs through both rounds. The text is compared so that the alerts grabbed below, which have
    // a different text, are left for grabAlert to answer.
    QObject::connect(&confirm, &QTimer::timeout, [] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box && box->isVisible() && box->text() == "De correctie is nog niet voltooid")
            for (QAbstractButton* b : box->buttons())
                if (b->text() == "Exporteer toch")
                    b->click();
    });
    confirm.start();

    for (const bool dark : {false, true}) {
        QApplication::setPalette(dark ? darkPalette() : lightPalette());
        const QString appearance = dark ? "dark" : "light";
        content->controller().selectWorkStepNow(WorkStep::analysis);
        QTest::qWait(400);
        // Set in each round because the panel clears it after use; left empty, the export would be
        // cancelled and no alert would come.
        files.savePath = notes + "/Toetspunten.xlsx";
        ASSERT_TRUE(chooseExport(content, "Excel exporteren…"));
        QString text, detail;
        ASSERT_TRUE(grabAlert(host, "project-window-export-failure-" + appearance + ".png", text, detail));
        EXPECT_EQ(text.toStdString(), "Actie niet uitgevoerd");
        EXPECT_TRUE(detail.startsWith("Het bestand “Toetspunten.xlsx” kan niet worden bewaard, omdat “" +
                                      QDir::toNativeSeparators(notes) + "” een bestand is en geen map. Kies een andere map."))
            << detail.toStdString();

        // A print to a PDF file on a full disk.
        if (disk.isMounted()) {
            auto* pane = content->workspace()->findChild<AnalysisStepPane*>();
            ASSERT_TRUE(pane);
            // click() does nothing on a disabled button, so the test waits until printing is
            // possible; otherwise it would wait in vain for the alert.
            ASSERT_TRUE(QTest::qWaitFor([&] { return pane->printButton()->isEnabled(); }, 10000));
            printer.path = disk.path() + "/Nagekeken leerlingwerk.pdf";
            pane->printButton()->click();
            ASSERT_TRUE(grabAlert(host, "project-window-print-failure-" + appearance + ".png", text, detail));
            EXPECT_EQ(text.toStdString(), "Actie niet uitgevoerd");
            EXPECT_EQ(detail.toStdString(), "Er is niet genoeg ruimte op de schijf om “Nagekeken leerlingwerk.pdf” te bewaren.");
        }

        // A print to a printer whose service takes no job that large.
        if (service.isRunning()) {
            auto* pane = content->workspace()->findChild<AnalysisStepPane*>();
            ASSERT_TRUE(pane);
            ASSERT_TRUE(QTest::qWaitFor([&] { return pane->printButton()->isEnabled(); }, 10000));
            printer.printerName = service.queue();
            pane->printButton()->click();
            ASSERT_TRUE(grabAlert(host, "project-window-print-too-large-" + appearance + ".png", text, detail));
            // Cleared so that the dark round's first print goes to the PDF file again and not to
            // this printer.
            printer.printerName.clear();
            EXPECT_EQ(text.toStdString(), "Actie niet uitgevoerd");
            EXPECT_EQ(detail.toStdString(), "De afdrukopdracht is te groot voor de afdrukservice van de printer “proef”. "
                                            "Druk minder pagina’s tegelijk af, of vraag de beheerder de afdrukservice "
                                            "grotere opdrachten te laten aannemen.");
        }

        content->controller().selectWorkStepNow(WorkStep::assignment);
        QTest::qWait(400);
        // One path for the one panel this import opens; the panel takes it out of the list, so the
        // next round fills it again.
        files.importPaths = {lockedScan};
        ASSERT_TRUE(chooseImport(content, "Leerlingwerk importeren"));
        ASSERT_TRUE(grabAlert(host, "project-window-locked-scan-" + appearance + ".png", text, detail));
        EXPECT_EQ(text.toStdString(), "Actie niet uitgevoerd");
        EXPECT_TRUE(detail.startsWith("De scan “toets-pw.pdf” kan niet worden geopend. Het bestand is beveiligd met een "
                                      "wachtwoord."))
            << detail.toStdString();
        // The one scan is the one gradedClass added, so the locked file has left nothing behind in
        // the project.
        EXPECT_EQ(window->document().project().scans.size(), 1);
    }
    QApplication::setPalette(original);
    presenter.keepChoice = DocumentPresenter::KeepChoice::discard;
    presenter.saveChoices = {DocumentPresenter::SaveChoice::discard};
    DocumentController::shared().closeDocument(window->document());
    QTest::qWait(50);
}
