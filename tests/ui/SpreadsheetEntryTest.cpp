// The window's workbook import: read off the UI thread, merged at once when the proposal is sure,
// confirmed when pupils exist already, refused with an alert for a broken file; a teacher's own
// workbook imported and exported through the window's menus.
#include "tests/ui/RoadFixture.h"

#include "Platform/Zip/ZipArchive.h"
#include "Zervikon/Lists/ManualAssessmentEntrySheet.h"
#include "Zervikon/Lists/ManualEntryRowList.h"
#include "Zervikon/MainWindow/ProjectMainWindow.h"
#include "Zervikon/MainWindow/ContentView.h"
#include "Zervikon/MainWindow/SpreadsheetEntry.h"
#include "Zervikon/MainWindow/WidgetWindowPresenter.h"
#include "Zervikon/MainWindow/WorkbookMergeConfirmation.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "Zervikon/Spreadsheet/SpreadsheetCellPreview.h"
#include "Zervikon/Spreadsheet/SpreadsheetRangeDialog.h"
#include "tests/support/ExportFixtures.h"
#include "tests/support/Fakes.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/ProjectBuilder.h"
#include "tests/support/SpreadsheetProgram.h"
#include "tests/support/XlsxBuilder.h"
#include "tests/support/WindowServices.h"

#include "Platform/Tasks/WorkPool.h"

#include <QApplication>
#include <QAction>
#include <QDir>
#include <QTest>
#include <QThreadPool>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUndoStack>
#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;

namespace SpreadsheetEntryTest {

// Feeds spreadsheets to a project window and checks what reaches the project, the undo stack, the
// alerts and the presenter's sheet. The earlier tests call inspect directly; it returns before the
// result is in, so they settle before looking. A read then ends as an immediate merge, a sheet
// that waits for a decision, or an alert. The WorkbookRoad tests take the longer way through menus
// and file panels, and go on to export. The undo count serves throughout as evidence of whether
// the project was written.
const QString classWorkbook = QStringLiteral(ZERVIKON_SHARED_DATA "/klas-4b/leerlingen.xlsx");

// Runs the read and its routing on the UI thread.
void settle(ContentView& content)
{
    // Waiting alone would leave results queued for this thread undelivered, so each round waits
    // and then runs the event loop. Later rounds pick up whatever an earlier delivery started.
    // Five is a fixed bound, not a sign that a result arrived, so callers still check the outcome
    // themselves.
    for (int i = 0; i < 5; ++i) {
        content.spreadsheetEntry().waitForReading();
        QApplication::processEvents();
    }
}

// Keeps project order and repeated names, so comparing the list also checks the order, and
// counting a name reveals a pupil added twice.
QStringList names(const Project& p)
{
    QStringList out;
    for (const Student& s : p.students)
        out << s.name;
    return out;
}

} // namespace SpreadsheetEntryTest

using namespace SpreadsheetEntryTest;

// The project starts empty, so no pupil can clash and the merge needs no confirmation.
TEST(SpreadsheetEntry, TheClassWorkbookFillsANewProjectInOneUndoStep)
{
    WindowServices services;
    ProjectDocument document{MarkingDocument{}};
    ProjectMainWindow window(services.contextFor(document));
    ContentView* content = window.content();

    content->spreadsheetEntry().inspect(classWorkbook);
    // The flag is already up when inspect returns, before the event loop has run, and must be down
    // again once the result has been routed.
    EXPECT_TRUE(content->controller().state().inspectingSpreadsheet);
    settle(*content);

    EXPECT_FALSE(content->controller().state().inspectingSpreadsheet);
    EXPECT_FALSE(content->presenter().shownSheet()) << "a sure proposal needs no dialog";
    EXPECT_TRUE(services.alerts.presented.isEmpty()) << services.alerts.presented.join('\n').toStdString();
    EXPECT_EQ(document.project().students.size(), 24);
    EXPECT_EQ(document.project().questions.size(), 8);
    EXPECT_EQ(document.project().workbookName, QStringLiteral("leerlingen.xlsx"));
    // The workbook's N-term (M2) becomes the project's; the method stays the default Cito, which with
    // N = 1 is the workbook's own grade formula.
    EXPECT_EQ(document.project().provisionalNorm, 1.0);
    EXPECT_FALSE(document.project().provisionalGradeMethod);
    // A count of one, followed by a single undo that empties both lists, shows that pupils and
    // questions were written together.
    ASSERT_EQ(document.undoStack().count(), 1);
    document.undoStack().undo();
    EXPECT_TRUE(document.project().students.isEmpty());
    EXPECT_TRUE(document.project().questions.isEmpty());
    window.prepareToClose();
}

// Both passes start from the same two pupils, of whom only Sem Bakker is in the workbook.
// Continuing therefore gives 2 + 24 - 1 = 25 pupils, while cancelling must leave the original two
// in their order and no questions.
TEST(SpreadsheetEntry, PupilsThatExistAlreadyAreConfirmedBeforeTheRestIsAdded)
{
    for (const bool proceed : {false, true}) {
        SCOPED_TRACE(proceed ? "continue" : "cancel");
        WindowServices services;
        MarkingDocument value;
        value.project.students = {student("Sem Bakker"), student("Iemand Anders")};
        ProjectDocument document(value);
        ProjectMainWindow window(services.contextFor(document));
        ContentView* content = window.content();

        content->spreadsheetEntry().inspect(classWorkbook);
        settle(*content);
        auto* sheet = qobject_cast<WorkbookMergeConfirmation*>(content->presenter().shownSheet());
        ASSERT_TRUE(sheet);
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
        // The pending merge is held by the entry while the sheet is open. Either button must clear
        // both this review and the sheet request, which is checked after the click.
        ASSERT_TRUE(content->spreadsheetEntry().mergeReview());
        EXPECT_EQ(content->spreadsheetEntry().mergeReview()->duplicateNames(), QStringList{"Sem Bakker"});
        EXPECT_EQ(document.undoStack().count(), 0) << "nothing is written before the teacher decides";

        QPushButton* button = proceed ? sheet->continueButton() : sheet->cancelButton();
        ASSERT_TRUE(button);
        button->click();
        settle(*content);

        EXPECT_FALSE(content->spreadsheetEntry().mergeReview());
        EXPECT_FALSE(content->controller().state().sheetRequests.contains(WindowSheet::spreadsheetMergeReview));
        if (proceed) {
            EXPECT_EQ(document.project().students.size(), 25);
            // The existing pupil is kept and not joined by a second copy from the workbook.
            EXPECT_EQ(names(document.project()).count("Sem Bakker"), 1);
            EXPECT_EQ(document.project().questions.size(), 8);
            EXPECT_EQ(document.undoStack().count(), 1);
        } else {
            EXPECT_EQ(names(document.project()), (QStringList{"Sem Bakker", "Iemand Anders"}));
            EXPECT_TRUE(document.project().questions.isEmpty());
            EXPECT_EQ(document.undoStack().count(), 0);
        }
        window.prepareToClose();
    }
}

// The merge is first worked out against one pupil, then the project gains another before the
// teacher continues. Using the first result unchanged would work from an outdated list of pupils.
TEST(SpreadsheetEntry, AMergeIsMadeAgainWhenTheProjectChangedWhileTheSheetWasOpen)
{
    WindowServices services;
    MarkingDocument value;
    value.project.students = {student("Sem Bakker")};
    ProjectDocument document(value);
    ProjectMainWindow window(services.contextFor(document));
    ContentView* content = window.content();

    content->spreadsheetEntry().inspect(classWorkbook);
    settle(*content);
    auto* sheet = qobject_cast<WorkbookMergeConfirmation*>(content->presenter().shownSheet());
    ASSERT_TRUE(sheet);

    // A pupil of the workbook arrives meanwhile: it must not be added twice.
    MarkingDocument changed = document.value();
    // Works out the merged project without writing it, just to learn a name the workbook would
    // add. The project holds one pupil at index 0, so index 1 is taken as the first new one.
    Project fresh = content->spreadsheetEntry().mergeReview()->applying(changed.project);
    const QString arriving = fresh.students[1].name;
    changed.project.students.append(student(arriving));
    // This write is an undo step of its own; with the merge that follows, the count comes to two.
    document.write(changed, "Leerling");

    sheet->continueButton()->click();
    settle(*content);
    // Both pupils now present are among the workbook's 24, so the renewed merge adds 22. The first
    // one had counted 23 as missing.
    EXPECT_EQ(document.project().students.size(), 24);
    EXPECT_EQ(names(document.project()).count(arriving), 1);
    EXPECT_EQ(document.undoStack().count(), 2);
    window.prepareToClose();
}

// Each case is written to disk and imported into a new window, so alerts and undo steps cannot
// carry over from the case before.
TEST(SpreadsheetEntry, ABrokenWorkbookGivesTheAlertAndWritesNothing)
{
    QTemporaryDir folder;
    const struct {
        const char* name;
        QByteArray bytes;
        // The exact message expected after the alert's title. Left empty, the case only requires
        // that some message is given.
        QString reason;
    } cases[] = {{"kapot.xlsx", QByteArray("PK\x03\x04 geen werkmap"), {}},
                 {"leeg.xlsx", QByteArray(), {}},
                 // 60 KB whose one shared string of 20,000 characters fills 24,000 cells.
                 {"vloed.xlsx", sharedStringFlood(24000, 20000), "Het werkblad is te groot om veilig te importeren."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.filePath(c.name);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        file.close();

        WindowServices services;
        MarkingDocument value;
        // With one pupil present beforehand, a failed import that cleared or replaced the class
        // would show up, which an empty project could not reveal.
        value.project.students = {student("Sem Bakker")};
        ProjectDocument document(value);
        ProjectMainWindow window(services.contextFor(document));
        ContentView* content = window.content();

        content->spreadsheetEntry().inspect(path);
        settle(*content);
        ASSERT_EQ(services.alerts.presented.size(), 1);
        // An alert is recorded as its title and message with a bar between them. Reading the
        // message with value gives an empty string when there is no bar, so the check fails
        // instead of indexing out of range.
        const QStringList parts = services.alerts.presented[0].split('|');
        EXPECT_EQ(parts[0], QStringLiteral("Actie niet uitgevoerd"));
        EXPECT_FALSE(parts.value(1).isEmpty());
        if (!c.reason.isEmpty())
            EXPECT_EQ(parts.value(1), c.reason);
        EXPECT_FALSE(content->controller().state().inspectingSpreadsheet);
        EXPECT_FALSE(content->presenter().shownSheet());
        EXPECT_EQ(document.undoStack().count(), 0);
        EXPECT_EQ(names(document.project()), QStringList{"Sem Bakker"});
        window.prepareToClose();
    }
}

// A window closed while its workbook is read goes at once; the read's result is dropped.
TEST(SpreadsheetEntry, AWindowClosedDuringTheReadDropsItsResult)
{
    WindowServices services;
    // Declared outside the inner block so that the document outlives the window and can still be
    // examined after the read has ended.
    ProjectDocument document{MarkingDocument{}};
    {
        ProjectMainWindow window(services.contextFor(document));
        window.content()->spreadsheetEntry().inspect(classWorkbook);
        window.prepareToClose();
    }
    // The read can go on in the shared pool after its window is gone. Up to 50 rounds of 20 ms let
    // it finish, and the event loop then runs once to deliver anything it queued. Without both
    // steps the empty project would prove nothing, since the result might simply not have arrived.
    for (int i = 0; i < 50 && WorkPool::shared().activeThreadCount() > 0; ++i)
        QTest::qWait(20);
    QApplication::processEvents();
    EXPECT_TRUE(document.project().students.isEmpty());
    EXPECT_EQ(document.undoStack().count(), 0);
    EXPECT_TRUE(services.alerts.presented.isEmpty());
}

// Both passes read the same file but have their own document and window. Importing sets the ranges
// by hand first; cancelling closes the dialog untouched.
TEST(SpreadsheetEntry, AnUnsureProposalOpensTheRangeDialogWhoseImportIsMerged)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("twijfel.csv");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Names with digits do not look like pupils' names: the teacher checks the ranges.
    file.write("Naam;1;2\nMaximum;3;3\nLeerling 1;1;2\nLeerling 2;2;0\n");
    file.close();

    for (const bool proceed : {false, true}) {
        SCOPED_TRACE(proceed ? "import" : "cancel");
        WindowServices services;
        ProjectDocument document{MarkingDocument{}};
        ProjectMainWindow window(services.contextFor(document));
        ContentView* content = window.content();

        content->spreadsheetEntry().inspect(path);
        settle(*content);
        auto* dialog = qobject_cast<SpreadsheetRangeDialog*>(content->presenter().shownSheet());
        ASSERT_TRUE(dialog);
        // Becomes null if the dialog is deleted, so the wait after the decision can ask about it
        // without touching a dangling pointer.
        QPointer<SpreadsheetRangeDialog> shown(dialog);
        EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
        EXPECT_TRUE(content->controller().state().sheetRequests.contains(WindowSheet::spreadsheetRangeReview));
        EXPECT_EQ(document.undoStack().count(), 0);

        if (proceed) {
            // The names picked in the worksheet preview: the crosshair, then a drag over A3 to A4.
            QLineEdit* names = dialog->rangeField(ImportField::names);
            // The proposed range is cleared first, so the text found after the drag can only have
            // come from the drag.
            names->setFocus();
            names->selectAll();
            QTest::keyClick(names, Qt::Key_Delete);
            // The crosshair starts picking for this field and hands the keyboard focus to the
            // grid, where Escape is sent later. Events are processed in between so that the change
            // of focus has taken effect.
            QTest::mouseClick(dialog->crosshair(ImportField::names), Qt::LeftButton);
            QCoreApplication::processEvents();
            ASSERT_TRUE(dialog->preview());
            SpreadsheetPreviewGrid* grid = dialog->preview()->grid();
            EXPECT_TRUE(grid->hasFocus());
            // Cells are addressed as row, then column, both counted from one: {3, 1} is A3 and {4,
            // 1} is A4. The button goes down on the first, moves and comes up on the second, which
            // gives A3:A4.
            QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, grid->viewportRect({3, 1}).center());
            QTest::mouseMove(grid->viewport(), grid->viewportRect({4, 1}).center());
            QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, grid->viewportRect({4, 1}).center());
            EXPECT_EQ(names->text(), "A3:A4");
            QTest::keyClick(grid, Qt::Key_Escape); // ends picking, does not cancel
            EXPECT_FALSE(dialog->draft().selectingRange());

            // The questions and maxima typed; a slip undone and redone with the keys in the field
            // walks the dialog's "Celbereiken" steps and leaves the project's history alone.
            for (const auto& [field, text] : {std::pair{ImportField::questions, "B1:C1"}, std::pair{ImportField::maximums, "B2:C22"}}) {
                QLineEdit* edit = dialog->rangeField(field);
                QTest::mouseClick(edit, Qt::LeftButton);
                edit->selectAll();
                // Keys arrive one by one, so the field passes through every shorter text on the
                // way. B2:C22 is reached by way of B2:C2, which the undo check below depends on.
                QTest::keyClicks(edit, text);
            }
            QLineEdit* maxima = dialog->rangeField(ImportField::maximums);
            EXPECT_EQ(dialog->undoAction()->text(), "Herstel Celbereiken");
            // One undo removes just the last typed character, turning B2:C22 into B2:C2; redo puts
            // the 2 back. The final undo leaves the range the import needs, two columns wide like
            // the questions in B1:C1.
            QTest::keyClick(maxima, Qt::Key_Z, Qt::ControlModifier);
            EXPECT_EQ(maxima->text(), "B2:C2");
            QTest::keyClick(maxima, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
            EXPECT_EQ(maxima->text(), "B2:C22");
            QTest::keyClick(maxima, Qt::Key_Z, Qt::ControlModifier);
            EXPECT_EQ(maxima->text(), "B2:C2");
            EXPECT_EQ(document.undoStack().count(), 0);
            // Asserted before the click because clicking a disabled button does nothing, and the
            // failure would then only appear later as missing pupils.
            ASSERT_TRUE(dialog->importButton()->isEnabled());
            dialog->importButton()->click();
        } else {
            dialog->cancelButton()->click();
        }
        settle(*content);
        // The dialog has gone from the screen with its request.
        EXPECT_TRUE(QTest::qWaitFor([&] { return shown.isNull() || !shown->isVisible(); }, 3000));
        EXPECT_FALSE(content->spreadsheetEntry().rangeReview());
        EXPECT_FALSE(content->controller().state().sheetRequests.contains(WindowSheet::spreadsheetRangeReview));
        if (proceed) {
            EXPECT_EQ(names(document.project()), (QStringList{"Leerling 1", "Leerling 2"}));
            // The row "Leerling 1;1;2" has 2 under question 2. The names were picked from row 3
            // on, so the row with the maxima does not become a pupil.
            EXPECT_EQ(document.project().students.value(0).scores.value("2"), 2);
            EXPECT_EQ(document.project().questions.size(), 2);
            EXPECT_EQ(document.undoStack().count(), 1);
        } else {
            EXPECT_TRUE(document.project().students.isEmpty());
            EXPECT_EQ(document.undoStack().count(), 0);
        }
        window.prepareToClose();
    }
}

// ---- A teacher's own workbook, imported and exported through the window's menus --------------

namespace SpreadsheetEntryTest {

// A workbook of the teacher's own making: names under "Naam", question numbers beside it, their
// maxima in the row below, and a second sheet of notes.
QByteArray teachersWorkbook()
{
    XlsxSheet points(QStringLiteral("Cijfers"));
    points.row("A1", {"Naam", "1", "2", "3"})
        .row("A2", {"Maximum", "4", "4", "2"})
        .row("A3", {"Sanne Bakker", "3", "2", "1"})
        .row("A4", {"Levi Janssen", "4", "1", "2"})
        .row("A5", {"Noor de Vries", "2", "4", "0"});
    XlsxSheet notes(QStringLiteral("Notities"));
    notes.set("A1", "Herkansing op dinsdag");
    // Points go in first and notes second, which makes them sheet1.xml and sheet2.xml, the members
    // looked up after the export. That test calls this function again for its original, so two
    // builds must give identical members.
    return XlsxBuilder().add(points).add(notes).build();
}

// A member that is not in the archive gives empty bytes instead of an attempted read, so a search
// in it finds nothing.
QByteArray memberOf(const QByteArray& xlsx, const QString& member)
{
    const zip::ZipReader reader(xlsx);
    return reader.contains(member) ? reader.read(member, 1 << 24) : QByteArray();
}

} // namespace SpreadsheetEntryTest

// Adds nothing to the fixture and only gives these tests a suite name of their own. The folder,
// panels, alerts and application they use come from RoadFixture.
class WorkbookRoad : public RoadFixture {};

// One window goes through import, a changed score with a first export, then a renamed pupil with a
// second export. The steps build on each other: the second export still contains the changed
// score, and only the rename between them switches from the teacher's workbook to the app's own.
TEST_F(WorkbookRoad, AFreeWorkbookIsPatchedAtItsCellsUntilAPupilIsRenamedThenTheAppWritesItsOwn)
{
    const QString workbook = writtenFile(dir.filePath("Klas 2C.xlsx"), teachersWorkbook());
    ProjectMainWindow* w = newProject();
    ASSERT_TRUE(w);
    hostOf(w)->activateWindow();
    ProjectDocument& doc = w->document();

    // "Excel importeren": the pupils, the questions and their points.
    panels.importPaths = {workbook};
    ASSERT_TRUE(chooseImport(w, "Excel importeren"));
    // Accepts either outcome, a direct merge or a sheet asking about the ranges. If the range
    // dialog is up, its proposal is imported as it stands; the next wait then covers both routes.
    ASSERT_TRUE(waitUntil([&] { return doc.project().students.size() == 3 || w->content()->presenter().shownSheet(); }, 20000));
    if (auto* dialog = qobject_cast<SpreadsheetRangeDialog*>(w->content()->presenter().shownSheet()))
        QTest::mouseClick(dialog->importButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return doc.project().students.size() == 3; }, 5000));
    ASSERT_EQ(doc.project().questions.size(), 3);
    ASSERT_TRUE(doc.project().workbookImportMapping) << "a mapping of the teacher's ranges, not the template";
    EXPECT_EQ(doc.project().students[1].scores.value("2"), 1);

    // One score changed in the app, then "Excel exporteren…" in "Analyseren": that cell is written
    // into the teacher's workbook, every other member of it stays byte for byte.
    MarkingDocument changed = doc.value();
    // Index 1 is Levi Janssen on row 4, and question 2 is in column C, so the new 3 has to turn up
    // in cell C4 of the exported sheet.
    changed.project.students[1].scores.insert("2", 3);
    doc.write(changed);
    ASSERT_TRUE(trigger(w, "step.analysis"));
    ASSERT_TRUE(waitUntil([&] { return w->content()->workStep() == WorkStep::analysis; }, 3000));
    const QString first = dir.filePath("export-1.xlsx");
    ASSERT_TRUE(exportThroughSavePanel(w, "Excel exporteren…", first, 30000));
    const QByteArray patched = road::fileBytes(first);
    const QByteArray original = teachersWorkbook();
    // This name marks a workbook the app wrote itself. It must be missing here and present in the
    // second export, which tells the two kinds apart.
    EXPECT_FALSE(memberOf(patched, "xl/workbook.xml").contains("_ZervikonAssessment"));
    const QByteArray sheet = memberOf(patched, "xl/worksheets/sheet1.xml");
    EXPECT_TRUE(sheet.contains("<c r=\"C4\"><v>3</v></c>")) << sheet.toStdString();
    // The first sheet is left out of this comparison because its cell C4 has changed.
    for (const char* member : {"[Content_Types].xml", "_rels/.rels", "xl/_rels/workbook.xml.rels", "xl/sharedStrings.xml",
                               "xl/worksheets/sheet2.xml"})
        EXPECT_EQ(memberOf(patched, member), memberOf(original, member)) << member;

    // A pupil renamed in the entry sheet: the teacher's workbook may no longer fit, it no longer
    // holds the class, and the app writes its own with live totals.
    hostOf(w)->activateWindow(); // back from the export menu's popup
    // Without an argument this is the fixture's settle, not the function above that takes a
    // ContentView.
    settle();
    ASSERT_TRUE(trigger(w, "step.assignment"));
    ASSERT_TRUE(waitUntil([&] { return w->content()->workStep() == WorkStep::assignment; }, 3000));
    ASSERT_TRUE(chooseImport(w, "Leerlingen wijzigen"));
    ManualAssessmentEntrySheet* entry = nullptr;
    // The entry sheet is a window of its own, so it is sought among the application's top-level
    // widgets. Hidden ones are passed over, and the match is kept for the steps after the wait.
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* s = qobject_cast<ManualAssessmentEntrySheet*>(top); s && s->isVisible())
                entry = s;
        return entry != nullptr;
    }, 3000));
    ASSERT_EQ(entry->model().draft().rows.size(), 3);
    // Widgets are looked up by the row's id, which the draft supplies. Index 2 is Noor de Vries,
    // the third pupil imported.
    QLineEdit* field = entry->rowList()->rowWidget(entry->model().draft().rows[2].id)->valueField();
    QTest::mouseClick(field, Qt::LeftButton);
    field->selectAll();
    typeText(field, "Noor Visser");
    QTest::mouseClick(entry->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return doc.project().students.value(2).name == "Noor Visser"; }, 5000));
    // Compared with a filled optional, so a flag that was never set fails just as false does.
    EXPECT_EQ(doc.project().useGeneratedWorkbookForExport, std::optional<bool>(true));
    hostOf(w)->activateWindow();
    settle();
    ASSERT_TRUE(trigger(w, "step.analysis"));
    ASSERT_TRUE(waitUntil([&] { return w->content()->workStep() == WorkStep::analysis; }, 3000));
    const QString second = dir.filePath("export-2.xlsx");
    ASSERT_TRUE(exportThroughSavePanel(w, "Excel exporteren…", second, 30000));
    const QByteArray generated = road::fileBytes(second);
    const QByteArray book = memberOf(generated, "xl/workbook.xml");
    EXPECT_TRUE(book.contains("_ZervikonAssessment"));
    EXPECT_TRUE(book.contains("name=\"Punten\"") && book.contains("name=\"Normtabel\"")) << book.toStdString();
    // The totals are formulas, so checking their values takes a program that calculates them.
    // Where none is installed, the checks on the names in the workbook still stand.
    if (hasSpreadsheetProgram()) {
        const auto computed = computedSheet(generated);
        ASSERT_TRUE(computed);
        // Names in C from row 5 on, the points in D to F and their total in G.
        const QList<std::pair<QString, double>> totals{{"Sanne Bakker", 6}, {"Levi Janssen", 9}, {"Noor Visser", 6}};
        // Lists count from zero: sheet row 5 is index 4, column C is 2 and column G is 6. Sanne
        // has 3 + 2 + 1 = 6, Levi 4 + 3 + 2 = 9 with the changed score, and Noor 2 + 4 + 0 = 6
        // under her new name.
        for (qsizetype i = 0; i < totals.size(); ++i) {
            ASSERT_GT(computed->size(), 4 + i);
            const QStringList row = computed->at(4 + i);
            EXPECT_EQ(row.value(2), totals[i].first);
            EXPECT_DOUBLE_EQ(row.value(6).toDouble(), totals[i].second) << totals[i].first.toStdString();
        }
    }
}

// An export onto a disk without room for it, over an earlier export: the earlier file stays byte
// for byte, nothing is left beside it, and the window's alert says why. The workbook with 0, 4 and
// 8 KiB free, the corrected scan (one file) with none and with 4 KiB too little.
TEST_F(WorkbookRoad, AnExportThatDoesNotFitLeavesTheEarlierExportAsItWas)
{
    app->launch();
    ProjectMainWindow* w = open(projectFile("Wiskunde 4B.zervik", generatedClassWithBlankScan(24, 12, 24)));
    ASSERT_TRUE(w);
    hostOf(w)->activateWindow();
    ASSERT_TRUE(trigger(w, "step.analysis"));
    ASSERT_TRUE(waitUntil([&] { return w->content()->workStep() == WorkStep::analysis; }, 3000));
    // Picks the first choice for alerts raised during an export, so a question does not leave the
    // test waiting for an answer.
    alerts.choose = [](const WindowAlert&) { return std::optional<int>(0); };
    QTemporaryDir exports;

    struct Case {
        QString item;
        QString file;
        // Bytes free; a negative count: that many fewer than the export takes.
        QList<qint64> rooms;
    };
    const QList<Case> cases{
        {"Excel exporteren…", "Toetspunten.xlsx", {0, 4096, 8192}},
        {"Leerlingwerk als A4-pdf exporteren…", "Nagekeken leerlingwerk.pdf", {0, -4096}},
    };
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.item.toStdString());
        const QString path = exports.filePath(c.file);
        ASSERT_TRUE(exportThroughSavePanel(w, c.item, path, 30000));
        const QByteArray earlier = road::fileBytes(path);
        // The first export runs without a limit and is the file to be preserved. It has to be
        // larger than 8192 bytes, the largest fixed room, or the limited export might fit after
        // all.
        ASSERT_GT(earlier.size(), 8192);
        for (const qint64 room : c.rooms) {
            SCOPED_TRACE(room);
            // Emptied for each round, because the recorded alerts are later compared as a whole
            // list.
            alerts.presented.clear();
            {
                // A negative room is subtracted from the earlier size: for a file of 100000 bytes,
                // -4096 allows 95904. The limit ends with this block, so the file and folder are
                // examined without it.
                const FileSizeLimit limit(room >= 0 ? room : earlier.size() + room);
                panels.savePath = path;
                answerNextAlert(QStringLiteral("Exporteer toch"));
                ASSERT_TRUE(chooseExport(w, c.item));
                // The stored path is cleared once the save panel has used it, which shows that the
                // export has got past the panel. Waiting for background work before that could
                // find nothing to wait for.
                ASSERT_TRUE(waitUntil([&] { return !panels.savePath; }, 5000));
                // The export has to end while the limit still holds; otherwise its last writes
                // could succeed after the block.
                w->content()->workflowActions().waitForBackgroundWork();
            }
            stopAnswering();
            // The result of this wait is not checked: after a timeout the list is still empty and
            // the comparison below fails.
            waitUntil([&] { return !alerts.presented.isEmpty(); }, 2000); // the outcome reaches the window
            EXPECT_EQ(alerts.presented,
                      QStringList{"Actie niet uitgevoerd|Er is niet genoeg ruimte op de schijf om “" + c.file + "” te bewaren."});
            EXPECT_EQ(road::fileBytes(path), earlier);
            // Each case adds one file to a folder that began empty, so one is expected during the
            // workbook rounds and two during the pdf rounds. Hidden files count too, which would
            // reveal a temporary file left behind.
            EXPECT_EQ(QDir(exports.path()).entryList(QDir::Files | QDir::Hidden).size(), i + 1);
            hostOf(w)->activateWindow(); // back from the export menu's popup
            settle();
        }
    }
}
