// The window's workbook import: read off the UI thread, merged at once when the proposal is sure,
// confirmed when pupils exist already, refused with an alert for a broken file.
#include "Zervikon/MainWindow/ProjectMainWindow.h"
#include "Zervikon/MainWindow/ContentView.h"
#include "Zervikon/MainWindow/SpreadsheetEntry.h"
#include "Zervikon/MainWindow/WidgetWindowPresenter.h"
#include "Zervikon/MainWindow/WorkbookMergeConfirmation.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "Zervikon/Spreadsheet/SpreadsheetRangeDialog.h"
#include "tests/support/Fakes.h"
#include "tests/support/ProjectBuilder.h"
#include "tests/support/WindowServices.h"
#include "tests/support/XlsxBuilder.h"

#include "Platform/Tasks/WorkPool.h"

#include <QApplication>
#include <QTest>
#include <QThreadPool>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUndoStack>
#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;

namespace SpreadsheetEntryTest {

const QString classWorkbook = QStringLiteral(ZERVIKON_SHARED_DATA "/klas-4b/leerlingen.xlsx");

// Runs the read and its routing on the UI thread.
void settle(ContentView& content)
{
    for (int i = 0; i < 5; ++i) {
        content.spreadsheetEntry().waitForReading();
        QApplication::processEvents();
    }
}

QStringList names(const Project& p)
{
    QStringList out;
    for (const Student& s : p.students)
        out << s.name;
    return out;
}

} // namespace SpreadsheetEntryTest

using namespace SpreadsheetEntryTest;

TEST(SpreadsheetEntry, TheClassWorkbookFillsANewProjectInOneUndoStep)
{
    WindowServices services;
    ProjectDocument document{MarkingDocument{}};
    ProjectMainWindow window(services.contextFor(document));
    ContentView* content = window.content();

    content->spreadsheetEntry().inspect(classWorkbook);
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
    ASSERT_EQ(document.undoStack().count(), 1);
    document.undoStack().undo();
    EXPECT_TRUE(document.project().students.isEmpty());
    EXPECT_TRUE(document.project().questions.isEmpty());
    window.prepareToClose();
}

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
    Project fresh = content->spreadsheetEntry().mergeReview()->applying(changed.project);
    const QString arriving = fresh.students[1].name;
    changed.project.students.append(student(arriving));
    document.write(changed, "Leerling");

    sheet->continueButton()->click();
    settle(*content);
    EXPECT_EQ(document.project().students.size(), 24);
    EXPECT_EQ(names(document.project()).count(arriving), 1);
    EXPECT_EQ(document.undoStack().count(), 2);
    window.prepareToClose();
}

TEST(SpreadsheetEntry, ABrokenWorkbookGivesTheAlertAndWritesNothing)
{
    QTemporaryDir folder;
    const struct {
        const char* name;
        QByteArray bytes;
        QString reason;
    } cases[] = {{"kapot.xlsx", QByteArray("PK\x03\x04 geen werkmap", 20), {}},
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
        value.project.students = {student("Sem Bakker")};
        ProjectDocument document(value);
        ProjectMainWindow window(services.contextFor(document));
        ContentView* content = window.content();

        content->spreadsheetEntry().inspect(path);
        settle(*content);
        ASSERT_EQ(services.alerts.presented.size(), 1);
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
    ProjectDocument document{MarkingDocument{}};
    {
        ProjectMainWindow window(services.contextFor(document));
        window.content()->spreadsheetEntry().inspect(classWorkbook);
        window.prepareToClose();
    }
    for (int i = 0; i < 50 && WorkPool::shared().activeThreadCount() > 0; ++i)
        QTest::qWait(20);
    QApplication::processEvents();
    EXPECT_TRUE(document.project().students.isEmpty());
    EXPECT_EQ(document.undoStack().count(), 0);
    EXPECT_TRUE(services.alerts.presented.isEmpty());
}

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
        EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
        EXPECT_TRUE(content->controller().state().sheetRequests.contains(WindowSheet::spreadsheetRangeReview));
        EXPECT_EQ(document.undoStack().count(), 0);

        if (proceed) {
            dialog->draft().setRange(ImportField::names, "A3:A4");
            dialog->draft().setRange(ImportField::questions, "B1:C1");
            dialog->draft().setRange(ImportField::maximums, "B2:C2");
            ASSERT_TRUE(dialog->importButton()->isEnabled());
            dialog->importButton()->click();
        } else {
            dialog->cancelButton()->click();
        }
        settle(*content);
        EXPECT_FALSE(content->spreadsheetEntry().rangeReview());
        EXPECT_FALSE(content->controller().state().sheetRequests.contains(WindowSheet::spreadsheetRangeReview));
        if (proceed) {
            EXPECT_EQ(names(document.project()), (QStringList{"Leerling 1", "Leerling 2"}));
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
