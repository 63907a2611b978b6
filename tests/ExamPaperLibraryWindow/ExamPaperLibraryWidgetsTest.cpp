// The exam-paper library window, its editor sheet and the template canvas driven with real
// events, offscreen: imports of generated blank papers through answered panels, renaming, the
// standard, removal, choosing for the active project, dragging frames and the guide with undo in
// the sheet, and an unreadable library file.
#include "Zervikon/ExamPaper/ExamPaperLibrary.h"
#include "Zervikon/ExamPaperLibraryWindow/ExamPaperImportRequests.h"
#include "Zervikon/ExamPaperLibraryWindow/ExamPaperLibraryPresenter.h"
#include "Zervikon/ExamPaperLibraryWindow/ExamPaperLibraryWindow.h"
#include "Zervikon/ExamPaperLibraryWindow/ExamPaperTemplateCanvas.h"
#include "Zervikon/ExamPaperLibraryWindow/ExamPaperTemplateEditor.h"
#include "Zervikon/ExamPaperLibraryWindow/ExamPaperThumbnails.h"
#include "Zervikon/Session/ProjectExportSettings.h"
#include "tests/support/ExamPaperFixtures.h"
#include "tests/support/ExamPaperPanels.h"
#include "tests/support/Fakes.h"
#include "tests/support/OpenProject.h"
#include "tests/support/ProjectBuilder.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>
#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;

namespace ExamPaperLibraryWidgetsTest {

using Case = ExamPaperLibrary::LibraryError::Case;

// Holds what a window test needs. The session gets pointers to the members declared before it, and
// the open project refers to the session, so the order of declaration matters: members are
// destroyed in reverse, which takes the project away first and the session before the objects it
// points to.
struct LibraryWidgetsFixture {
    QTemporaryDir folder;
    QString location = temporaryLibraryLocation();
    AnsweredExamPaperPanels panels;
    ScopedPreferences prefs;
    DocumentsFixture docs;
    FakeWindowSystem windows;
    ManualScheduler clock;
    ProjectSession session{prefs.preferences, &docs.controller, &windows, &clock};
    std::unique_ptr<OpenProject> project;

    // Windows opened through the static show and choose calls get no services as an argument, so
    // they are set here. Without this they would not use the temporary library and the answered
    // panels.
    LibraryWidgetsFixture() { ExamPaperLibraryWindow::setServicesForTesting(services()); }
    // Runs before the members are destroyed, so the shared windows are gone while the panels and
    // the session still exist. Clearing the services afterwards keeps the next test from getting
    // pointers into this fixture.
    ~LibraryWidgetsFixture()
    {
        ExamPaperLibraryWindow::discardForTesting();
        ExamPaperLibraryWindow::setServicesForTesting(std::nullopt);
    }
    // Hands out a pointer to the panels of this fixture, so a view that uses these services must
    // not outlive it. Tests that build a window themselves declare it after the fixture, so it is
    // destroyed first.
    ExamPaperLibraryView::Services services() { return {location, &panels, nullptr, {}}; }
    ProjectExportSettings& projectExport() { return session.exportSettings(); }

    // Writes a file in the temporary folder and returns its path, ready to be put in the list of
    // panel answers. The file is closed on return, so its bytes are on disk before an import opens
    // it.
    QString file(const QString& name, const QByteArray& bytes)
    {
        const QString path = folder.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // The order matters: the project window has to exist before it can be the key window, and the
    // refresh comes last so that the export settings see the new active project.
    void openProject(Project value)
    {
        project = std::make_unique<OpenProject>(session, "/tmp/Wiskunde 4B.zervik", std::move(value));
        windows.key = &project->window;
        projectExport().refresh();
    }
};

// Reads the names from the state of the view in list order, so the comparisons cover the position
// of each variant too.
QStringList names(const ExamPaperLibraryView& view)
{
    QStringList out;
    for (const ProjectExamPaper& p : view.state().papers)
        out << p.manifest.displayName;
    return out;
}

// An unreadable path gives an empty array, so the callers first make sure that the file was
// written.
QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Until the appearance task has read the library.
bool appeared(ExamPaperLibraryView& view)
{
    return QTest::qWaitFor([&] { return !view.state().papers.isEmpty() || !view.state().error; }, 3000) &&
           QTest::qWaitFor([&] { return !view.state().papers.isEmpty(); }, 3000);
}

} // namespace ExamPaperLibraryWidgetsTest

using namespace ExamPaperLibraryWidgetsTest;

TEST(ExamPaperLibraryWindow, ImportsRenamesMakesStandardAndRemovesThroughTheWindow)
{
    LibraryWidgetsFixture f;
    // The answers are used in order, one for each panel: the A4 paper for the first import and the
    // booklet for the second.
    f.panels.files = {f.file("Toetspapier A4.pdf", blankA4Paper(2)), f.file("Herkansing boekje.pdf", blankBookletPaper(1))};

    // The menu command with no project window: the window opens, reads the library, then the panel.
    ExamPaperLibraryWindow::show(f.projectExport(), true);
    // The manage window is shared and kept by the class, so the test asks for it after the show
    // call and later compares the pointer to check that it is reused.
    ExamPaperLibraryWindow* window = ExamPaperLibraryWindow::manager();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->windowTitle(), "Examenpapier beheren");
    EXPECT_EQ(window->size(), QSize(790, 630));
    EXPECT_EQ(window->minimumSize(), QSize(650, 490));
    ExamPaperLibraryView& view = *window->view();
    // Waits for the editor: the library is read and the file imported before the sheet can open.
    ASSERT_TRUE(editorSheetOpen(view));
    EXPECT_EQ(f.panels.panels, 1);
    EXPECT_EQ(names(view), QStringList{"Generiek examenpapier"}) << "nothing is stored before \"Bewaar\"";
    EXPECT_FALSE(view.copyButton()->isEnabled()) << "no active project";

    // The A4 paper: two logical pages in the editor; "Bewaar" stores and selects it.
    ExamPaperTemplateEditor* editor = view.editor();
    EXPECT_EQ(editor->windowTitle(), "Examenpapier bewerken");
    EXPECT_EQ(editor->size(), QSize(700, 660));
    EXPECT_EQ(editor->nameField()->text(), "Toetspapier A4");
    ASSERT_TRUE(canvasPagesShown(*editor->canvas()));
    EXPECT_EQ(editor->canvas()->pageCount(), 2);
    // The save is finished when click returns, so the list and the selection can be checked
    // without waiting.
    editor->saveButton()->click();
    EXPECT_FALSE(view.editor());
    EXPECT_EQ(names(view), (QStringList{"Generiek examenpapier", "Toetspapier A4"}));
    // Kept as an ID, because the expectations further down must find this variant in the selection
    // and the standard whatever its row.
    const QUuid a4 = view.state().papers[1].id();
    EXPECT_EQ(view.state().selected, a4);
    EXPECT_EQ(view.list()->currentIndex().row(), 1);
    EXPECT_EQ(view.editButton()->isEnabled(), true);
    EXPECT_TRUE(view.standardButton()->isEnabled());

    // The menu again while the window is open: the import request; the booklet paper is cut into
    // its four logical A4 pages.
    ExamPaperLibraryWindow::show(f.projectExport(), true);
    EXPECT_EQ(ExamPaperLibraryWindow::manager(), window) << "one manage window";
    ASSERT_TRUE(editorSheetOpen(view));
    EXPECT_EQ(f.panels.panels, 2);
    editor = view.editor();
    // The new sheet has a canvas of its own, so the test has to wait for its pages again before
    // counting them.
    ASSERT_TRUE(canvasPagesShown(*editor->canvas()));
    EXPECT_EQ(editor->canvas()->pageCount(), 4);
    EXPECT_EQ(editor->paper().manifest.logicalPages.size(), 4);
    // While the editor is open an import request does nothing.
    ExamPaperImportRequests::center().post();
    EXPECT_EQ(f.panels.panels, 2);
    // Return in the name field does the same as the save button: the variant is stored, at the end
    // of the list.
    QTest::keyClick(editor->nameField(), Qt::Key_Return);
    EXPECT_EQ(names(view), (QStringList{"Generiek examenpapier", "Toetspapier A4", "Herkansing boekje"}));

    // The context menu of the built-in variant: no renaming or removal.
    const ProjectExamPaper builtIn = view.state().papers[0];
    // The positions in this menu are used below: 0 edits, 1 renames, 2 sets the standard and 3
    // removes. A change in the order breaks those calls as well as the list of titles.
    const QList<ExamPaperLibraryView::MenuItem> builtInMenu = view.menuItems(builtIn);
    ASSERT_EQ(builtInMenu.size(), 4);
    QStringList titles;
    // Adds " (uit)" to the disabled items, so that one comparison covers titles, order and enabled
    // state.
    for (const auto& item : builtInMenu)
        titles << item.title + (item.enabled ? "" : " (uit)");
    EXPECT_EQ(titles, (QStringList{"Bewerk…", "Naam wijzigen… (uit)", "Gebruik als standaard", "Verwijder… (uit)"}));

    // Renaming to a taken name reports the store's error; then a good name.
    const ProjectExamPaper booklet = view.state().papers[2];
    // The first answer equals a stored name except for its capitals and must be refused; the
    // second is free.
    f.panels.names = {"toetspapier a4", "Herkansing juni"};
    view.menuItems(booklet)[1].action();
    // The panels note a title and a text joined by a bar. The first two entries show the order:
    // first the question with the current name filled in, then the error.
    EXPECT_EQ(f.panels.asked.mid(0, 2),
              (QStringList{"Naam wijzigen|Herkansing boekje",
                           "Examenpapier|" + ExamPaperLibrary::LibraryError(Case::duplicateName).description()}));
    // The variant copied before the failed attempt can be used again, since that attempt changed
    // nothing.
    view.menuItems(booklet)[1].action();
    EXPECT_EQ(names(view), (QStringList{"Generiek examenpapier", "Toetspapier A4", "Herkansing juni"}));

    // The standard: from the bottom row for the selection, and in the context menu always.
    view.select(a4);
    view.standardButton()->click();
    EXPECT_EQ(view.state().standard, a4);
    EXPECT_FALSE(view.standardButton()->isEnabled());
    // The mark on the row goes through the list model, so this checks that the model follows the
    // state after the button is used.
    EXPECT_EQ(view.model()->index(1).data(ExamPaperListModel::standardRole), true);
    // Differs from the button in the bottom row, which is off for the standard: the menu item
    // stays available.
    EXPECT_TRUE(view.menuItems(view.state().papers[1])[2].enabled);

    // Removing asks first; cancelling keeps the variant; removing the selected standard hands both
    // to the built-in variant.
    f.panels.removes = false;
    view.menuItems(view.state().papers[1])[3].action();
    EXPECT_EQ(view.state().papers.size(), 3);
    f.panels.removes = true;
    view.menuItems(view.state().papers[1])[3].action();
    // Asked both times, the first answered with no and the second with yes. Only the second took a
    // variant away.
    EXPECT_EQ(f.panels.asked.count("Examenpapier verwijderen?"), 2);
    EXPECT_EQ(names(view), (QStringList{"Generiek examenpapier", "Herkansing juni"}));
    EXPECT_EQ(view.state().standard, ExamPaperLibrary::builtInID());
    EXPECT_EQ(view.state().selected, ExamPaperLibrary::builtInID());
    // Read from the file and not from the view, which shows that the removal was stored: the
    // built-in variant and the booklet are left.
    EXPECT_EQ(ExamPaperLibrary::variants(f.location).size(), 2);

    // "Gereed" closes the window; the next show brings back the same one.
    view.doneButton()->click();
    EXPECT_FALSE(window->isVisible());
    // The window was only hidden, so showing it again must give the same object, and with false as
    // its last argument no import starts.
    ExamPaperLibraryWindow::show(f.projectExport(), false);
    EXPECT_EQ(ExamPaperLibraryWindow::manager(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(f.panels.panels, 2) << "showing without import opens no panel";
}

TEST(ExamPaperLibraryWindow, AFailedImportIsReportedAndCancellingStoresNothing)
{
    LibraryWidgetsFixture f;
    // Three answers in turn: an empty path for a cancelled panel, a file that begins like a PDF
    // but holds no document, and a real blank paper.
    f.panels.files = {QString(), f.file("kapot.pdf", "%PDF-1.7 kapot"), f.file("Blanco.pdf", blankA4Paper(1))};
    // Built directly and not through the static show call, so the services are passed in here.
    ExamPaperLibraryWindow window(&f.projectExport(), false, false, f.services());
    window.present();
    ExamPaperLibraryView& view = *window.view();
    ASSERT_TRUE(appeared(view));

    view.importButton()->click(); // cancelled panel
    EXPECT_FALSE(view.state().busy);
    EXPECT_FALSE(view.editor());
    view.importButton()->click(); // no PDF
    // Can be checked straight after the click because the import ends later, once the event loop
    // runs. The wait below lets it run.
    EXPECT_TRUE(view.state().busy);
    EXPECT_FALSE(view.bottomArea()->isEnabled());
    EXPECT_TRUE(view.list()->isEnabled()) << "the list is not disabled while busy";
    EXPECT_FALSE(view.busyIndicator()->isHidden());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.state().busy; }, 10000));
    // A single entry in all: the cancelled panel before it led to no message.
    EXPECT_EQ(f.panels.asked,
              QStringList{"Examenpapier|" + ExamPaperLibrary::LibraryError(Case::invalidPDF).description()});
    EXPECT_TRUE(view.busyIndicator()->isHidden());
    EXPECT_TRUE(view.bottomArea()->isEnabled());

    view.importButton()->click();
    ASSERT_TRUE(editorSheetOpen(view));
    view.editor()->cancelButton()->click();
    EXPECT_FALSE(view.editor());
    EXPECT_EQ(names(view), QStringList{"Generiek examenpapier"});
    // The library was shown and an import opened in the editor, yet there is still no file, since
    // cancelling writes nothing.
    EXPECT_FALSE(QFileInfo::exists(f.location));
}

TEST(ExamPaperLibraryWindow, TheEditorDragsClampsUndoesInTheSheetAndSavesOrCancels)
{
    LibraryWidgetsFixture f;
    const ProjectExamPaper stored = ExamPaperLibrary::imported("Toetspapier", blankA4Paper(2));
    // Stored before the window is shown, so that the first reading of the library already finds
    // it.
    ExamPaperLibrary::store(stored, false, f.location);
    ExamPaperLibraryWindow window(&f.projectExport(), false, false, f.services());
    window.present();
    ExamPaperLibraryView& view = *window.view();
    ASSERT_TRUE(appeared(view));
    view.select(stored.id());
    view.editButton()->click();
    ASSERT_TRUE(editorSheetOpen(view));
    ExamPaperTemplateEditor& editor = *view.editor();
    ExamPaperTemplateCanvas& canvas = *editor.canvas();
    ASSERT_TRUE(canvasPagesShown(canvas));
    EXPECT_TRUE(canvas.isEditable());
    // The focus check and the keys further down need an active window, so the sheet is made active
    // here.
    QApplication::setActiveWindow(&editor);
    const ExamPaperLogicalPage original = stored.manifest.logicalPages[0];
    const QRectF name = *original.fields.name;
    // The number of loads so far. It is compared again after the drags, since only the frames
    // change and the PDF of the pages stays the same.
    const int loads = canvas.documentLoads();

    // The name frame dragged far past the right and bottom edges stops on them.
    const QPointF inside = canvasPoint(canvas, 0, name.center());
    canvasDrag(canvas, inside, inside + QPointF(4000, 4000));
    QRectF moved = *editor.paper().manifest.logicalPages[0].fields.name;
    // The right and bottom edges end at 1 while the width stays the same, so the frame was moved
    // as a whole and not resized or cut off.
    EXPECT_NEAR(moved.right(), 1, 1e-9);
    EXPECT_NEAR(moved.bottom(), 1, 1e-9);
    EXPECT_NEAR(moved.width(), name.width(), 1e-9);
    // A drag is recorded as one step, so a single undo takes the frame back to where it started.
    EXPECT_EQ(editor.undoStack()->count(), 1);
    EXPECT_EQ(editor.undoStack()->undoText(), "Examenpapier aanpassen");

    // The guide of page 2 dragged to the left edge stops at 0.01; a drag back to its start records
    // nothing.
    canvas.verticalScrollBar()->setValue(int(canvas.pageFrame(1).top() + canvas.verticalScrollBar()->value() - 20));
    // Read before the drag, because undo must bring back exactly this value. Index 1 is the second
    // page, which was just scrolled into view.
    const double guide = editor.paper().manifest.logicalPages[1].scoreGuideX;
    const QPointF onGuide = canvasPoint(canvas, 1, QPointF(guide, 0.3));
    canvasDrag(canvas, onGuide, onGuide - QPointF(5000, 0));
    EXPECT_DOUBLE_EQ(editor.paper().manifest.logicalPages[1].scoreGuideX, 0.01);
    // The guide now stands at 0.01, so the press has to aim there. The movement is zero, and the
    // count stays at the two steps of the real drags.
    const QPointF handle = canvasPoint(canvas, 1, QPointF(0.01, 0.25));
    canvasDrag(canvas, handle, handle + QPointF(0, 0));
    EXPECT_EQ(editor.undoStack()->count(), 2);
    EXPECT_EQ(canvas.documentLoads(), loads) << "frame edits never reload the document";

    // Undo and Redo with the keys, once the canvas has the focus.
    ASSERT_TRUE(canvas.hasFocus());
    // Undo goes back in reverse order: first the guide of page 2, then the name frame of page 1.
    // The redo then repeats only the frame, which leaves one of the two steps applied.
    QTest::keySequence(&canvas, QKeySequence::Undo);
    EXPECT_DOUBLE_EQ(editor.paper().manifest.logicalPages[1].scoreGuideX, guide);
    QTest::keySequence(&canvas, QKeySequence::Undo);
    EXPECT_EQ(*editor.paper().manifest.logicalPages[0].fields.name, name);
    QTest::keySequence(&canvas, QKeySequence::Redo);
    EXPECT_EQ(*editor.paper().manifest.logicalPages[0].fields.name, moved);
    EXPECT_EQ(editor.undoStack()->redoText(), "Examenpapier aanpassen");

    // The name field: typing records nothing; blanks disable "Bewaar"; a padded letter is handed on.
    editor.nameField()->setFocus();
    editor.nameField()->selectAll();
    // The text was selected first, so the blanks replace the whole name instead of being added to
    // it.
    QTest::keyClicks(editor.nameField(), "   ");
    EXPECT_FALSE(editor.saveButton()->isEnabled());
    QTest::keyClick(editor.nameField(), Qt::Key_Return);
    EXPECT_TRUE(view.editor()) << "Return does nothing while \"Bewaar\" is disabled";
    // The index is still 1 after the two undos and the redo: typing a name adds no step and does
    // not move the position in the history.
    EXPECT_EQ(editor.undoStack()->index(), 1);
    editor.nameField()->selectAll();
    QTest::keyClicks(editor.nameField(), " B ");
    EXPECT_TRUE(editor.saveButton()->isEnabled());
    // The blanks around the letter are kept here. The button tests whether something other than
    // blanks was typed, but the name itself is passed on unchanged.
    EXPECT_EQ(editor.paper().manifest.displayName, " B ");

    // "Bewaar" replaces the variant in place, with the name as typed, and selects it.
    editor.saveButton()->click();
    EXPECT_FALSE(view.editor());
    ASSERT_EQ(names(view), (QStringList{"Generiek examenpapier", " B "}));
    const ProjectExamPaper saved = view.state().papers[1];
    EXPECT_EQ(saved.id(), stored.id());
    EXPECT_EQ(view.state().selected, stored.id());
    // The revision goes up by one for the save as a whole, however many drags, undos and name
    // changes came before it.
    EXPECT_EQ(saved.manifest.revision, stored.manifest.revision + 1);
    EXPECT_EQ(*saved.manifest.logicalPages[0].fields.name, moved);
    // Equal to the original value, because the drag of this guide was undone and only the frame
    // was redone.
    EXPECT_EQ(saved.manifest.logicalPages[1].scoreGuideX, guide);
    // Editing touches the description of the pages and not their content, so the PDF bytes must be
    // the same.
    EXPECT_EQ(saved.logicalPDF, stored.logicalPDF);

    // The preview shows it read-only: presses go to the view, not to the frames.
    ExamPaperTemplateCanvas& preview = *view.preview();
    ASSERT_TRUE(canvasPagesShown(preview));
    EXPECT_FALSE(preview.isEditable());
    const QPointF previewName = canvasPoint(preview, 0, saved.manifest.logicalPages[0].fields.name->center());
    // The same kind of drag that moved a frame in the editor. Here it must neither start a drag
    // nor change the stored variant.
    canvasDrag(preview, previewName, previewName + QPointF(-50, -50));
    EXPECT_FALSE(preview.isDragging());
    EXPECT_EQ(view.state().papers[1], saved);

    // "Annuleer" after a change stores nothing.
    view.editButton()->click();
    ASSERT_TRUE(editorSheetOpen(view));
    // Opening the editor again makes a new sheet with a new canvas, so its pages must be waited
    // for before a point on them can be computed.
    ExamPaperTemplateCanvas& again = *view.editor()->canvas();
    ASSERT_TRUE(canvasPagesShown(again));
    const QPointF second = canvasPoint(again, 0, saved.manifest.logicalPages[0].fields.name->center());
    canvasDrag(again, second, second + QPointF(-30, 0));
    EXPECT_EQ(view.editor()->undoStack()->count(), 1);
    // Escape stands for the cancel button. The drag before it is in the history of the sheet, so
    // there really is a change to lose.
    QTest::keyClick(view.editor(), Qt::Key_Escape);
    EXPECT_FALSE(view.editor());
    // Read from the file, where index 1 follows the built-in variant, so this checks what was
    // stored and not just what the window shows.
    EXPECT_EQ(ExamPaperLibrary::variants(f.location)[1], saved);
}

TEST(ExamPaperLibraryWindow, AFailedSaveKeepsTheSheetAndItsHistory)
{
    LibraryWidgetsFixture f;
    // Puts the name in the library that the copy will later clash with.
    ExamPaperLibrary::store(ExamPaperLibrary::imported("Toetspapier", blankA4Paper(1)), false, f.location);
    ExamPaperLibraryWindow window(&f.projectExport(), false, false, f.services());
    window.present();
    ExamPaperLibraryView& view = *window.view();
    ASSERT_TRUE(appeared(view));
    view.beginEditing(view.state().papers[0]); // the built-in variant: a copy
    ASSERT_TRUE(editorSheetOpen(view));
    ExamPaperTemplateEditor* editor = view.editor();
    ASSERT_TRUE(canvasPagesShown(*editor->canvas()));
    // The position before the drag, used twice: to show that the refused save kept the drag, and
    // that undo still takes it back.
    const QRectF name = *editor->paper().manifest.logicalPages[0].fields.name;
    const QPointF inside = canvasPoint(*editor->canvas(), 0, name.center());
    canvasDrag(*editor->canvas(), inside, inside + QPointF(20, 10));
    editor->nameField()->setText("Toetspapier");
    // QLineEdit sends textEdited only for typing by the user and not for setText, so the signal is
    // sent by hand to make the editor take over the name.
    Q_EMIT editor->nameField()->textEdited("Toetspapier");
    editor->saveButton()->click();
    EXPECT_EQ(f.panels.asked.last(), "Examenpapier|" + ExamPaperLibrary::LibraryError(Case::duplicateName).description());
    ASSERT_EQ(view.editor(), editor) << "the sheet stays open with the teacher's work";
    EXPECT_NE(*editor->paper().manifest.logicalPages[0].fields.name, name);
    // The history has to survive the refused save as well as the frames, so the drag made before
    // it can still be undone.
    editor->undoStack()->undo();
    EXPECT_EQ(*editor->paper().manifest.logicalPages[0].fields.name, name);
    editor->nameField()->setText("Toetspapier 2");
    Q_EMIT editor->nameField()->textEdited("Toetspapier 2");
    editor->saveButton()->click();
    EXPECT_FALSE(view.editor());
    // The copy is added at the end under its new name, and both the built-in variant and the one
    // with the taken name stay as they were.
    EXPECT_EQ(names(view), (QStringList{"Generiek examenpapier", "Toetspapier", "Toetspapier 2"}));
}

TEST(ExamPaperLibraryWindow, ChoosingWritesTheProjectOnceAndCopyingTakesTheProjectsPaper)
{
    LibraryWidgetsFixture f;
    const ProjectExamPaper school = ExamPaperLibrary::imported("Schoolpapier", blankA4Paper(1));
    ExamPaperLibrary::store(school, false, f.location);
    // Makes the stored paper the standard, so that the selection at opening can be told apart from
    // simply taking the first row, which is the built-in variant.
    ExamPaperLibrary::chooseDefault(school.id(), f.location);

    // Without an active project nothing opens.
    ExamPaperLibraryWindow::choose(f.projectExport());
    EXPECT_FALSE(ExamPaperLibraryWindow::chooser());

    f.openProject(classProject());
    // The starting number of steps in the project, against which both choices below are measured.
    const int steps = f.project->document.undoStack().count();
    ExamPaperLibraryWindow::choose(f.projectExport());
    // A QPointer turns null when the window is destroyed. This is how the test sees that choosing
    // deletes the window and does not just hide it.
    QPointer<ExamPaperLibraryWindow> chooser = ExamPaperLibraryWindow::chooser();
    ASSERT_TRUE(chooser);
    EXPECT_EQ(chooser->windowTitle(), "Examenpapier kiezen");
    ExamPaperLibraryView& view = *chooser->view();
    ASSERT_TRUE(appeared(view));
    EXPECT_EQ(view.state().selected, school.id()) << "the standard, not the project's paper";
    EXPECT_TRUE(view.menuItems(school).isEmpty()) << "no context menu in choose mode";
    // In choose mode this button does not exist at all, so the accessor gives null; it is not
    // merely disabled.
    EXPECT_FALSE(view.importButton());
    // A double click opens nothing.
    const QRect row = view.list()->visualRect(view.model()->index(0));
    // Sent to the viewport, since that is where a list view receives its mouse events and the
    // rectangle of a row is given in its coordinates.
    QTest::mouseDClick(view.list()->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_FALSE(view.editor());
    // The double click was on the row of the built-in variant, so the school paper is selected
    // again before it is used.
    view.select(school.id());
    ASSERT_TRUE(view.useButton()->isEnabled());
    view.useButton()->click();
    EXPECT_EQ(f.project->document.project().examPaper, school);
    // Exactly one step, so the teacher can take the choice back with a single undo in the project.
    EXPECT_EQ(f.project->document.undoStack().count(), steps + 1);
    // Deferred deletions wait until control is back in the event loop, which does not happen by
    // itself here. Sending them by hand destroys the window before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(chooser) << "the window closes";

    // Choosing the paper the project already holds writes nothing and still closes.
    ExamPaperLibraryWindow::choose(f.projectExport());
    chooser = ExamPaperLibraryWindow::chooser();
    ASSERT_TRUE(chooser && appeared(*chooser->view()));
    QApplication::setActiveWindow(chooser);
    // Return does the same as the use button. The standard is selected at opening and equals the
    // paper in the project, so the number of steps must not change.
    QTest::keyClick(chooser, Qt::Key_Return);
    EXPECT_EQ(f.project->document.undoStack().count(), steps + 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(chooser);

    // The manage window copies the project's paper into a new variant through the editor.
    ExamPaperLibraryWindow::show(f.projectExport(), false);
    ExamPaperLibraryView& manager = *ExamPaperLibraryWindow::manager()->view();
    ASSERT_TRUE(appeared(manager));
    // The button is on now because the active project holds a paper, set by the choice above. In
    // the first test it was off without a project.
    ASSERT_TRUE(manager.copyButton()->isEnabled());
    manager.copyButton()->click();
    ASSERT_TRUE(editorSheetOpen(manager));
    EXPECT_EQ(manager.editor()->paper().manifest.displayName, QString::fromUtf8("Schoolpapier — projectkopie"));
    manager.editor()->saveButton()->click();
    // The copy is stored next to the variant it came from. The suffix in its name avoids the clash
    // that equal names would give.
    EXPECT_EQ(names(manager), (QStringList{"Generiek examenpapier", "Schoolpapier", "Schoolpapier — projectkopie"}));

    // With the project gone the choose window's action is off.
    ExamPaperLibraryWindow::choose(f.projectExport());
    chooser = ExamPaperLibraryWindow::chooser();
    ASSERT_TRUE(chooser && appeared(*chooser->view()));
    // The key window belongs to the project that is destroyed here, so the pointer to it is
    // cleared before the refresh looks for the active project.
    f.project.reset();
    f.windows.key = nullptr;
    f.projectExport().refresh();
    EXPECT_FALSE(chooser->view()->useButton()->isEnabled());
    // Both windows were open during the refresh, so each has to follow the loss of the project
    // without being opened again.
    EXPECT_FALSE(manager.copyButton()->isEnabled());
}

TEST(ExamPaperLibraryWindow, EveryOpenWindowAnswersAnImportRequest)
{
    LibraryWidgetsFixture f;
    // Keeps the panels open until the test answers them. Otherwise the first request would be over
    // before the second one is sent.
    f.panels.holdPanels = true;
    f.openProject(classProject());
    ExamPaperLibraryWindow::show(f.projectExport(), false);
    ASSERT_TRUE(appeared(*ExamPaperLibraryWindow::manager()->view()));
    ExamPaperLibraryWindow::choose(f.projectExport());
    ASSERT_TRUE(appeared(*ExamPaperLibraryWindow::chooser()->view()));
    ExamPaperImportRequests::center().post();
    // One panel for the manage window and one for the choose window, even though the latter has no
    // import button.
    EXPECT_EQ(f.panels.panels, 2);
    ExamPaperImportRequests::center().post();
    EXPECT_EQ(f.panels.panels, 2) << "a window with an open panel starts no second one";
    for (auto& done : f.panels.open)
        f.panels.answer(done);
    // Answering the held panels opens no new ones, so the request sent in the meantime was dropped
    // and not kept for later.
    EXPECT_EQ(f.panels.panels, 2);
}

TEST(ExamPaperLibraryWindow, AnUnreadableLibraryShowsItsErrorAndIsKept)
{
    LibraryWidgetsFixture f;
    // The fixture gives only a path and this file is written without the store, so its folder is
    // made first.
    QDir().mkpath(QFileInfo(f.location).absolutePath());
    {
        QFile broken(f.location);
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        // Breaks off where the value of the standard should follow, so the text is not complete
        // JSON and cannot be read.
        broken.write("{\"version\": 1, \"standard\": ");
    }
    const QByteArray before = bytesOf(f.location);
    f.panels.files = {f.file("Blanco.pdf", blankA4Paper(1))};
    ExamPaperLibraryWindow window(&f.projectExport(), false, false, f.services());
    window.present();
    ExamPaperLibraryView& view = *window.view();
    const QString unreadable = "Examenpapier|" + ExamPaperLibrary::LibraryError(Case::unreadableLibrary).description();
    // Waits for the message instead of calling appeared(), which needs a list with at least one
    // variant and would fail here.
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.panels.asked.contains(unreadable); }, 3000));
    EXPECT_TRUE(view.state().papers.isEmpty());
    EXPECT_EQ(view.model()->rowCount(), 0);
    // Asks whether the placeholder would be visible inside this window, which does not depend on
    // the window itself being on screen.
    EXPECT_TRUE(view.placeholder()->isVisibleTo(&window));
    EXPECT_FALSE(view.editButton()->isEnabled());

    // An import can be edited, but saving it reports the error and leaves the file as it was.
    view.importButton()->click();
    ASSERT_TRUE(editorSheetOpen(view));
    // The imported paper is fine, so it is the library file that makes this save fail. The sheet
    // must stay open to keep the work.
    view.editor()->saveButton()->click();
    EXPECT_EQ(f.panels.asked.count(unreadable), 2) << "the first reload and the save";
    EXPECT_TRUE(view.editor());
    // Comparing the bytes shows that the failed save did not put a new library in place of the
    // broken one.
    EXPECT_EQ(bytesOf(f.location), before);
}

TEST(ExamPaperLibraryWindow, ThumbnailsAreRenderedOncePerRevision)
{
    ExamPaperThumbnails thumbnails;
    ProjectExamPaper paper = ExamPaperLibrary::imported("Blanco", blankA4Paper(1));
    // The first request only starts the rendering and gives a null image; the picture can be
    // fetched once it is no longer pending.
    EXPECT_TRUE(thumbnails.image(paper).isNull());
    EXPECT_TRUE(thumbnails.isPending(paper));
    // Asking again while the rendering is still running must not start a second one; the count of
    // 1 further down confirms it.
    EXPECT_TRUE(thumbnails.image(paper).isNull());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !thumbnails.isPending(paper); }, 5000));
    const QImage image = thumbnails.image(paper);
    ASSERT_FALSE(image.isNull());
    // The longer side gets the fixed length and the other follows from the shape of the page, so
    // the check holds for upright and wide pages.
    EXPECT_EQ(std::max(image.width(), image.height()), ExamPaperThumbnails::side);
    EXPECT_EQ(thumbnails.renders(), 1);
    // The variant ID stays the same and only the revision changes, which is enough to make the
    // earlier image no longer count.
    paper.manifest.revision += 1;
    EXPECT_TRUE(thumbnails.image(paper).isNull()) << "a new revision renders again";
    // Checked without waiting, so the count goes up when a rendering starts and not when it ends.
    EXPECT_EQ(thumbnails.renders(), 2);
    ProjectExamPaper broken = paper;
    // A new ID gives this paper an entry of its own; with the old one it would share the revision
    // that was requested just above.
    broken.manifest.variantID = QUuid::createUuid();
    broken.originalPDF = "geen pdf";
    thumbnails.image(broken);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !thumbnails.isPending(broken); }, 5000));
    EXPECT_TRUE(thumbnails.image(broken).isNull());
    // One rendering for each of the two revisions and one for the broken paper make 3, although
    // the broken one was asked for twice. The failure is remembered, so a list that keeps asking
    // does not repeat the work.
    EXPECT_EQ(thumbnails.renders(), 3) << "bytes without a page are not tried again";
}
