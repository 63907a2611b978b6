// Screenshots of the exam-paper library window in manage and choose mode and of the template
// editor on the class's answer sheet imported as a blank paper, light and dark. Runs only on the
// xcb platform.
#include "Platform/Pdf/PdfPageEditor.h"
#include "Zervikon/ExamPaper/ExamPaperLibrary.h"
#include "Zervikon/ExamPaperLibraryWindow/ExamPaperLibraryPresenter.h"
#include "Zervikon/ExamPaperLibraryWindow/ExamPaperLibraryWindow.h"
#include "Zervikon/ExamPaperLibraryWindow/ExamPaperTemplateCanvas.h"
#include "Zervikon/ExamPaperLibraryWindow/ExamPaperTemplateEditor.h"
#include "Zervikon/ExamPaperLibraryWindow/ExamPaperThumbnails.h"
#include "Zervikon/Session/ProjectExportSettings.h"
#include "tests/support/Appearance.h"
#include "tests/support/ExamPaperFixtures.h"
#include "tests/support/Fakes.h"
#include "tests/support/OpenProject.h"
#include "tests/support/ProjectBuilder.h"

#include <QApplication>
#include <QFile>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;

namespace ExamPaperLibraryScreenshotTest {

// Answers each question at once as if the user had cancelled, so no dialog can hold up the run. An
// error is not swallowed: it becomes a test failure carrying its message.
struct Silent final : ExamPaperLibraryPresenter {
    void choosePDF(QWidget*, std::function<void(std::optional<QString>)> done) override { done(std::nullopt); }
    void showError(QWidget*, const QString& message) override { ADD_FAILURE() << message.toStdString(); }
    std::optional<QString> askName(QWidget*, const QString&) override { return std::nullopt; }
    bool confirmRemoval(QWidget*) override { return false; }
};

// The first sheet of the class's A4 scans (two pages) as the school's answer sheet.
QByteArray classAnswerSheet()
{
    QFile file(QStringLiteral(ZERVIKON_SHARED_DATA) + "/klas-4b/scans-a4.pdf");
    // An unreadable file gives an empty array, as does a PDF that the editor cannot open below.
    // The test asserts on that before it takes any screenshot.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const auto editor = pdf::PdfPageEditor::open(file.readAll());
    return editor ? editor->writeParts({{0, std::nullopt}, {1, std::nullopt}}) : QByteArray();
}

bool rendered(ExamPaperTemplateCanvas& canvas)
{
    // The order of the conditions matters: page 0 is asked for its image only once the canvas has
    // a document with at least one page. Events keep being processed while waiting, for at most 15
    // seconds.
    return QTest::qWaitFor([&] { return canvas.hasDocument() && canvas.pageCount() > 0 && canvas.hasImage(0); }, 15000);
}

bool thumbnailsDone(ExamPaperLibraryView& view)
{
    // A paper holds up the wait only while it has no image and is still pending. True therefore
    // means that nothing is outstanding, not that each paper has a picture: one that ended without
    // an image counts as done.
    return QTest::qWaitFor(
        [&] {
            for (const ProjectExamPaper& p : view.state().papers)
                if (view.thumbnails()->image(p).isNull() && view.thumbnails()->isPending(p))
                    return false;
            return true;
        },
        15000);
}

void save(QWidget& widget, const QString& name)
{
    // Gives the event loop time for outstanding layout and painting before the widget is grabbed.
    QTest::qWait(200);
    EXPECT_TRUE(widget.grab().toImage().save(screenshotFolder() + "/" + name + ".png")) << name.toStdString();
}

// Returns void because the ASSERT macros need it. A failed one leaves only this call, so the test
// still goes on to the other appearance.
void shoot(bool dark, const QByteArray& sheet)
{
    const QString suffix = dark ? "dark" : "light";
    const QPalette previous = QApplication::palette();
    QApplication::setPalette(dark ? darkPalette() : lightPalette());
    const QString location = temporaryLibraryLocation();
    // Kept in a variable because its id is needed below to make it the default paper.
    const ProjectExamPaper klas = ExamPaperLibrary::imported("Veenhorst College antwoordblad", sheet);
    ExamPaperLibrary::store(klas, false, location);
    ExamPaperLibrary::store(ExamPaperLibrary::imported("Herkansing boekje A3", blankBookletPaper(1)), false, location);
    ExamPaperLibrary::chooseDefault(klas.id(), location);
    Silent silent;
    // Holds a bare pointer to silent, which therefore has to outlive both windows.
    const ExamPaperLibraryView::Services services{location, &silent, nullptr, {}};

    ScopedPreferences prefs;
    DocumentsFixture docs;
    FakeWindowSystem windows;
    ManualScheduler clock;
    // The session is given pointers to the three fakes above. Being declared last, it is destroyed
    // first.
    ProjectSession session{prefs.preferences, &docs.controller, &windows, &clock};
    {
        ExamPaperLibraryWindow window(&session.exportSettings(), false, false, services);
        window.present();
        ExamPaperLibraryView& view = *window.view();
        // Three papers are expected, one more than the two stored above.
        ASSERT_TRUE(QTest::qWaitFor([&] { return view.state().papers.size() == 3; }, 5000));
        ASSERT_TRUE(rendered(*view.preview()));
        ASSERT_TRUE(thumbnailsDone(view));
        save(window, "exampaper-library-manage-" + suffix);

        view.beginEditing(*view.state().chosen());
        // The editor pointer may still be null here, so it is tested before its visibility.
        ASSERT_TRUE(QTest::qWaitFor([&] { return view.editor() && view.editor()->isVisible(); }, 5000));
        ExamPaperTemplateEditor& editor = *view.editor();
        ASSERT_TRUE(rendered(*editor.canvas()));
        save(editor, "exampaper-editor-" + suffix);
        editor.cancelButton()->click();
    }
    {
        // The project is open and its window is set as the key one before the export settings are
        // refreshed and the second window is built on them.
        OpenProject project(session, "/tmp/Wiskunde 4B.zervik", classProject());
        windows.key = &project.window;
        session.exportSettings().refresh();
        ExamPaperLibraryWindow window(&session.exportSettings(), true, false, services);
        window.present();
        ExamPaperLibraryView& view = *window.view();
        ASSERT_TRUE(QTest::qWaitFor([&] { return view.state().papers.size() == 3; }, 5000));
        // Index 2 is the last of the three papers, and is valid only because the wait above saw
        // exactly three.
        view.select(view.state().papers[2].id());
        ASSERT_TRUE(rendered(*view.preview()));
        ASSERT_TRUE(thumbnailsDone(view));
        save(window, "exampaper-library-choose-" + suffix);
    }
    // The palette belongs to the whole application, so it is put back for tests that run later in
    // this process.
    QApplication::setPalette(previous);
}

} // namespace ExamPaperLibraryScreenshotTest

TEST(XvfbScreenshot, ExamPaperLibraryAndEditor)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (run through under-xvfb.sh)";
    const QByteArray sheet = ExamPaperLibraryScreenshotTest::classAnswerSheet();
    ASSERT_FALSE(sheet.isEmpty());
    ExamPaperLibraryScreenshotTest::shoot(false, sheet);
    ExamPaperLibraryScreenshotTest::shoot(true, sheet);
}
