// The entry sheet, its row list, row drags and the saved-list library as the teacher uses them,
// offscreen, against a temporary library folder and answered alerts.
#include "Zervikon/Lists/AssessmentListLibraryView.h"
#include "Zervikon/Lists/AssessmentListLibraryWindow.h"
#include "Zervikon/Lists/AssessmentRowDrag.h"
#include "Zervikon/Lists/ListAlerts.h"
#include "Zervikon/Lists/ManualAssessmentEntrySheet.h"
#include "Zervikon/Lists/ManualEntryRowList.h"
#include "Zervikon/Lists/ProjectListEntry.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "Zervikon/Chrome/DisabledReason.h"
#include "tests/support/ProjectBuilder.h"

#include <QApplication>
#include <QDragMoveEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;

namespace ListsWidgetsTest {

// Takes the place of real dialogs, which would wait for a click. Each call is noted as text joined
// by "|": a question has three parts and a notice two, so the tests can tell them apart. An empty
// list proves that nothing was asked.
struct AnsweredAlerts final : ListAlerts {
    bool answer = true;
    QStringList asked;
    bool confirm(QWidget*, const QString& title, const QString& message, const QString& destructive) override
    {
        asked << title + "|" + message + "|" + destructive;
        return answer;
    }
    void notice(QWidget*, const QString& title, const QString& message) override { asked << title + "|" + message; }
};

// The pupils of klas 4B, from the class's own export.
QStringList klas4bNames()
{
    QFile file(QStringLiteral(ZERVIKON_SHARED_DATA) + "/klas-4b/leerlingen.csv");
    // An unreadable file gives an empty list, which the caller notices by checking for 24 names.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList names;
    // Names start after the row whose first column is "Naam" and stop at the first row where that
    // column is empty. Rows before the heading are skipped, even blank ones.
    bool inNames = false;
    for (const QByteArray& line : file.readAll().split('\n')) {
        // Takes the text before the first semicolon. Trimming also removes the carriage return
        // that splitting on '\n' leaves behind, so "Naam\r" still matches the heading.
        const QString first = QString::fromLatin1(line).section(';', 0, 0).trimmed();
        if (first == "Naam") {
            inNames = true;
            continue;
        }
        if (!inNames)
            continue;
        if (first.isEmpty())
            break;
        names << first;
    }
    return names;
}

// Members are destroyed in reverse order: the window and the sheets it owns go first, then the
// alerts those sheets point to, then the folder. Keep the window last when adding members.
struct Fixture {
    QTemporaryDir folder;
    AnsweredAlerts alerts;
    QWidget window;
    Fixture() { window.resize(900, 700); }
    // Each call makes a new store object on the same folder, so sheets share saved lists through
    // the files and not through memory.
    ManualAssessmentEntrySheet::Options options()
    {
        return {WorkStep::marking, LocalAssessmentLists(folder.path(), std::chrono::milliseconds(500)), &alerts, 900};
    }
    // Lets a test read or write the library apart from the widgets, which shows what really
    // reached the folder.
    LocalAssessmentLists store() const { return LocalAssessmentLists(folder.path(), std::chrono::milliseconds(500)); }
};

QPushButton* buttonTitled(QWidget* in, const QString& title)
{
    for (QPushButton* b : in->findChildren<QPushButton*>())
        if (b->text() == title && b->window() == in->window())
            return b;
    return nullptr;
}

QStringList studentNames(const Project& p)
{
    QStringList names;
    for (const Student& s : p.students)
        names << s.name;
    return names;
}

} // namespace ListsWidgetsTest

using namespace ListsWidgetsTest;

// Follows one class along the whole route: typing, pasting, keeping the list in the library,
// saving it to a project, and loading the kept list into a second, empty project.
TEST(ListsWidgets, TypedAndPastedClassGoesToTheLibraryAndIntoANewProject)
{
    const QStringList pasted = klas4bNames();
    // The later counts of 27 rest on these 24 pasted names plus the 3 typed ones.
    ASSERT_EQ(pasted.size(), 24);
    const QStringList typed{"Mila Jansen", "Tim de Wit", "Yara Bos"};

    Fixture f;
    ProjectDocument first{MarkingDocument()};
    ManualAssessmentEntrySheet* sheet =
        ProjectListEntry::open(&f.window, first, ManualAssessmentEntryKind::students, f.options());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->title(), "Leerlingen toevoegen");
    EXPECT_EQ(sheet->height(), 550);
    EXPECT_EQ(sheet->saveButton()->text(), "Voeg toe");
    // The button is off while the draft has no rows, and the reason tells the user what to do
    // first.
    EXPECT_FALSE(sheet->saveButton()->isEnabled());
    EXPECT_EQ(disabledReason(sheet->saveButton()), "Voeg eerst leerlingen toe.");
    EXPECT_EQ(sheet->rowList()->emptyText()->text(), "Voeg een rij toe of zet geplakte regels in deze lijst.");

    // Three typed pupils: each addition and each keystroke is a step of the sheet's own history.
    int expectedSteps = 0;
    for (const QString& name : typed) {
        sheet->rowList()->addButton()->click();
        // A new row is the last in the draft. Its id is needed to find the widget that belongs to
        // it.
        const QUuid id = sheet->model().draft().rows.last().id;
        QTest::keyClicks(sheet->rowList()->rowWidget(id)->valueField(), name);
        // One step for the added row and one for each character: "Mila Jansen" gives 12, "Tim de
        // Wit" 11 and "Yara Bos" 9, so 32 in all.
        expectedSteps += 1 + int(name.size());
    }
    EXPECT_EQ(sheet->history().count(), expectedSteps);

    // 24 pasted: the text is one step, "Zet in lijst" another.
    sheet->pasteEditor()->setPlainText(pasted.join('\n'));
    // Text waiting in the paste field blocks saving, so pasted names can't be left out unnoticed.
    // The default button moves to the paste button and returns to save once the rows are in the
    // list.
    EXPECT_FALSE(sheet->saveButton()->isEnabled());
    EXPECT_EQ(disabledReason(sheet->saveButton()), "Zet de geplakte tekst eerst in de lijst.");
    EXPECT_TRUE(sheet->pasteButton()->isDefault());
    sheet->pasteButton()->click();
    // One for the text and one for the rows, which brings the total to 34.
    expectedSteps += 2;
    EXPECT_EQ(sheet->history().count(), expectedSteps);
    ASSERT_EQ(sheet->model().draft().rows.size(), 27);
    EXPECT_EQ(sheet->rowList()->shownRowIDs().size(), 27);
    EXPECT_TRUE(sheet->pasteEditor()->toPlainText().isEmpty());
    EXPECT_TRUE(sheet->saveButton()->isDefault());

    // One undo takes the pasted rows back out and restores the text; redo puts them back.
    sheet->history().undo();
    EXPECT_EQ(sheet->model().draft().rows.size(), 3);
    EXPECT_EQ(sheet->pasteEditor()->toPlainText(), pasted.join('\n'));
    sheet->history().redo();
    EXPECT_EQ(sheet->model().draft().rows.size(), 27);
    EXPECT_EQ(sheet->rowList()->shownRowIDs().size(), 27);
    EXPECT_TRUE(sheet->pasteEditor()->toPlainText().isEmpty());

    // Typed after the last history count, as these keystrokes are steps of the history too.
    QTest::keyClicks(sheet->designationField(), "4B");

    // Keep the list: a second sheet for the name, then the store holds it.
    ASSERT_TRUE(sheet->keepButton()->isEnabled());
    sheet->keepButton()->click();
    // The naming sheet deletes itself after saving. A QPointer turns null at that moment, where a
    // plain pointer would be left dangling.
    QPointer<ManualAssessmentEntrySheet> naming = sheet->savedListSheet();
    ASSERT_TRUE(naming);
    EXPECT_EQ(naming->title(), "Nieuwe lijst");
    EXPECT_EQ(naming->height(), 470);
    // The naming sheet works on a library list, so it offers neither pasting nor keeping.
    EXPECT_FALSE(naming->pasteEditor());
    EXPECT_FALSE(naming->keepButton());
    EXPECT_EQ(disabledReason(naming->saveButton()), "Vul een lijstnaam in.");
    QTest::keyClicks(naming->listNameField(), "Klas 4B wiskunde");
    ASSERT_TRUE(naming->saveButton()->isEnabled());
    naming->saveButton()->click();
    // No event loop runs in the test, so a deferred deletion waits until it is delivered by hand.
    // Without this line the sheet would still exist at the next check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(naming);
    const QList<SavedAssessmentList> saved = f.store().load(ManualAssessmentEntryKind::students);
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved[0].name, "Klas 4B wiskunde");
    EXPECT_EQ(saved[0].designation, "4B");
    QStringList savedNames;
    for (const auto& e : saved[0].entries)
        savedNames << e.value;
    // Typed names come before pasted ones, as they do in the draft.
    EXPECT_EQ(savedNames, typed + pasted);
    // The first sheet's draft and history are as they were.
    EXPECT_EQ(sheet->model().draft().rows.size(), 27);

    // Saving the first sheet writes its project in one step.
    sheet->saveButton()->click();
    EXPECT_EQ(studentNames(first.project()), typed + pasted);
    // The whole class is a single step in the project's undo stack, separate from the many steps
    // in the sheet's own history.
    EXPECT_EQ(first.undoStack().count(), 1);

    // A new project takes the saved list through the library over its sheet.
    ProjectDocument second{MarkingDocument()};
    ManualAssessmentEntrySheet* next =
        ProjectListEntry::open(&f.window, second, ManualAssessmentEntryKind::students, f.options());
    next->libraryButton()->click();
    AssessmentListLibraryView* library = next->library();
    ASSERT_TRUE(library);
    library->show();
    // The only list is already selected without a click, so the add button can be used at once.
    EXPECT_EQ(library->selectedID(), saved[0].id);
    EXPECT_EQ(library->row(saved[0].id)->count()->text(), "27 leerlingen");
    library->addButton()->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(next->library());
    EXPECT_EQ(next->model().draft().rows.size(), 27);
    EXPECT_EQ(next->model().draft().designation, "4B");
    // Taking over 27 rows and the designation counts as one step, so one undo would reverse both.
    EXPECT_EQ(next->history().count(), 1);
    next->saveButton()->click();
    EXPECT_EQ(studentNames(second.project()), typed + pasted);
    EXPECT_EQ(second.project().className, std::optional<QString>("4B"));
    ASSERT_EQ(second.undoStack().count(), 1);
    // One undo empties the project again, which shows that no pupil was written in a step of its
    // own.
    second.undoStack().undo();
    EXPECT_TRUE(second.project().students.isEmpty());
    // Nothing on this route may raise an alert. If one appears, its text is printed with the
    // failure.
    EXPECT_TRUE(f.alerts.asked.isEmpty()) << f.alerts.asked.join("\n").toStdString();
}

// The sheet's form depends on two things: whether it writes to a project or to the library, and
// whether it opens with rows. Without rows it has a paste field and sorts from the list's title
// row; with rows it has no paste field and sorts beside the designation.
TEST(ListsWidgets, SheetLayoutFollowsDestinationAndOpeningRows)
{
    Fixture f;
    Project withQuestions = classProject({"Anouk de Vries"}, {"1", "2a"});
    const auto existing = ManualAssessmentEntryModel::projectRows(withQuestions, ManualAssessmentEntryKind::questions);
    // Holds one entry, but the "new saved list" case passes no opening rows and still gets the
    // paste field: the layout looks at the rows passed in, not at the entries of the list.
    SavedAssessmentList stored{QUuid::createUuid(), ManualAssessmentEntryKind::questions, "Toets 3", "", {{"1", 3, {}}}};
    struct Case {
        const char* name;
        // A function and not a finished sheet, so each sheet is built when its turn comes in the
        // loop.
        std::function<ManualAssessmentEntrySheet*()> make;
        QString title, save;
        int height;
        bool paste, sortBesideDesignation;
    };
    const Case cases[] = {
        {"project, no questions",
         [&] { return new ManualAssessmentEntrySheet(ManualAssessmentEntryKind::questions, {}, {}, {}, {}, {}, f.options(), &f.window); },
         "Opgaven toevoegen", "Voeg toe", 550, true, false},
        {"project with questions, low screen",
         [&] {
             auto o = f.options();
             // On a screen of 600 the sheet is 504 high, 96 less than the screen.
             o.screenHeight = 600;
             return new ManualAssessmentEntrySheet(ManualAssessmentEntryKind::questions, {}, existing, {}, {}, {}, o, &f.window);
         },
         "Opgaven wijzigen", "Bewaar wijzigingen", 504, false, true},
        {"project with questions, tiny screen",
         [&] {
             auto o = f.options();
             // The same margin of 96 would leave 204, but the sheet stays at 420, so there is a
             // least height.
             o.screenHeight = 300;
             return new ManualAssessmentEntrySheet(ManualAssessmentEntryKind::questions, {}, existing, {}, {}, {}, o, &f.window);
         },
         "Opgaven wijzigen", "Bewaar wijzigingen", 420, false, true},
        {"new saved list",
         [&] { return new ManualAssessmentEntrySheet(stored, true, {}, {}, {}, f.options(), &f.window); },
         "Nieuwe lijst", "Bewaar lijst", 600, true, false},
        {"stored saved list",
         [&] { return new ManualAssessmentEntrySheet(stored, false, existing, {}, {}, f.options(), &f.window); },
         "Lijst wijzigen", "Bewaar lijst", 670, false, true},
    };
    for (const Case& c : cases) {
        // The sheet also has the window as its parent. Deleting it here is fine, as a QObject
        // takes itself off its parent's list when it is destroyed.
        std::unique_ptr<ManualAssessmentEntrySheet> sheet(c.make());
        EXPECT_EQ(sheet->title(), c.title) << c.name;
        EXPECT_EQ(sheet->saveButton()->text(), c.save) << c.name;
        EXPECT_EQ(sheet->height(), c.height) << c.name;
        EXPECT_EQ(sheet->width(), 600) << c.name;
        EXPECT_EQ(sheet->pasteEditor() != nullptr, c.paste) << c.name;
        // Exactly one sort button: beside the designation or in the list's title row.
        EXPECT_EQ(sheet->sortButton()->parentWidget() == sheet.get(), c.sortBesideDesignation) << c.name;
        EXPECT_EQ(sheet->rowList()->showsTitleRow(), !c.sortBesideDesignation) << c.name;
        // Only a sheet that writes to a project can keep its rows as a list; a library sheet is
        // already editing one.
        EXPECT_EQ(sheet->keepButton() != nullptr, !sheet->model().isLibrary()) << c.name;
    }
}

TEST(ListsWidgets, RemovingProtectedPupilsAsksFirstAndKeepsTheDraftOnCancel)
{
    Fixture f;
    Project project = classProject({"Anouk de Vries", "Bram Jansen"}, {"1"});
    // The score is what makes Anouk protected, so removing her row must lead to a question on
    // saving.
    project.students[0].scores.insert("1", 2);
    ProjectDocument doc{MarkingDocument()};
    MarkingDocument value = doc.value();
    value.project = project;
    // Written before the sheet opens, because the sheet takes its opening rows from the document.
    doc.write(value);
    ManualAssessmentEntrySheet* sheet = ProjectListEntry::open(&f.window, doc, ManualAssessmentEntryKind::students, f.options());
    EXPECT_EQ(sheet->title(), "Leerlingen wijzigen");
    EXPECT_EQ(disabledReason(sheet->saveButton()), "Er zijn geen wijzigingen om te bewaren.");
    // Read before the click, as the row is gone from the draft afterwards.
    const QUuid anouk = sheet->model().draft().rows[0].id;
    static_cast<QToolButton*>(sheet->rowList()->rowWidget(anouk)->deleteButton())->click();
    ASSERT_TRUE(sheet->saveButton()->isEnabled());

    // Refusing the question must leave both sides as they were: the project still has two pupils
    // and the draft still has its one row, with the deletion intact.
    f.alerts.answer = false;
    sheet->saveButton()->click();
    ASSERT_EQ(f.alerts.asked.size(), 1);
    EXPECT_TRUE(f.alerts.asked[0].startsWith("Rijen verwijderen?|De gekoppelde scans blijven in het project."));
    EXPECT_TRUE(f.alerts.asked[0].endsWith("|Bewaar wijzigingen"));
    EXPECT_EQ(doc.project().students.size(), 2);
    EXPECT_EQ(sheet->model().draft().rows.size(), 1);

    // The second attempt needs no new edit, since the draft was kept.
    f.alerts.answer = true;
    sheet->saveButton()->click();
    EXPECT_EQ(studentNames(doc.project()), QStringList{"Bram Jansen"});
}

TEST(ListsWidgets, RowDragDropsBeforeOrAfterAndIgnoresOtherDrags)
{
    Fixture f;
    ManualAssessmentEntrySheet sheet(ManualAssessmentEntryKind::students, {}, {}, {}, {}, {}, f.options(), &f.window);
    sheet.pasteEditor()->setPlainText("Anna\nBram\nCees\nDirk");
    sheet.putPastedRows();
    sheet.resize(600, 550);
    sheet.show();
    // The rows need their real sizes before the pointer positions below can be worked out from
    // them.
    QCoreApplication::processEvents();
    // A copy of the rows in pasted order. Later checks use it to name rows by id, so rows[0] stays
    // Anna however the list is shuffled.
    const auto rows = sheet.model().draft().rows;
    const auto names = [&] {
        QStringList n;
        for (const auto& r : sheet.model().draft().rows)
            n << r.value;
        return n;
    };
    AssessmentRowDrag* drag = sheet.findChild<AssessmentRowDrag*>();
    ASSERT_TRUE(drag);
    ManualEntryRowList* list = sheet.rowList();
    // Sends drag events straight to a row, 2 pixels from its top or bottom edge, so that it falls
    // clearly in one half. No real drag runs; the test calls begin() and end() itself around these
    // events. An enter event goes first, as Qt sends one before any move or drop.
    auto moveOver = [&](const QUuid& row, QMimeData* data, bool lower, QEvent::Type type) {
        QWidget* target = list->rowWidget(row);
        const QPointF at(target->width() / 2.0, lower ? target->height() - 2 : 2);
        if (type == QEvent::Drop) {
            QDragEnterEvent enter(at.toPoint(), Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(target, &enter);
            QDropEvent e(at, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(target, &e);
            return e.isAccepted();
        }
        QDragEnterEvent enter(at.toPoint(), Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDragMoveEvent e(at.toPoint(), Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier, type);
        QApplication::sendEvent(target, &e);
        // A move counts as accepted only if the row took both the enter and the move event.
        return enter.isAccepted() && e.isAccepted();
    };

    // Anna dragged to the lower half of Cees lands after Cees; the marker follows the pointer.
    QStringList atFinish;
    // begin() hands over the mime data, and the test owns it until the drag is over. The callback
    // notes the order of the names at the moment the drag finishes.
    std::unique_ptr<QMimeData> data(drag->begin(rows[0].id, [&] { atFinish = names(); }));
    ASSERT_TRUE(data);
    EXPECT_FALSE(drag->begin(rows[1].id, [] {})) << "one drag at a time";
    EXPECT_FALSE(moveOver(rows[0].id, data.get(), true, QEvent::DragMove)) << "never onto itself";
    EXPECT_TRUE(moveOver(rows[2].id, data.get(), false, QEvent::DragMove));
    // The flag in the marker is false for a drop before the row and true for one after it.
    EXPECT_EQ(list->dropMarker(), (ManualEntryRowList::DropMarker{rows[2].id, false}));
    EXPECT_TRUE(moveOver(rows[2].id, data.get(), true, QEvent::DragMove));
    EXPECT_EQ(list->dropMarker(), (ManualEntryRowList::DropMarker{rows[2].id, true}));
    EXPECT_TRUE(moveOver(rows[2].id, data.get(), true, QEvent::Drop));
    EXPECT_EQ(names(), (QStringList{"Anna", "Bram", "Cees", "Dirk"})) << "the move waits for the end of the drag";
    drag->end(Qt::MoveAction);
    // The move itself is carried out when events are processed, after end() has returned.
    QCoreApplication::processEvents();
    // Taking Anna out leaves Bram, Cees, Dirk; putting her back after Cees gives this order.
    EXPECT_EQ(names(), (QStringList{"Bram", "Cees", "Anna", "Dirk"}));
    EXPECT_EQ(atFinish, (QStringList{"Anna", "Bram", "Cees", "Dirk"})) << "the finish runs before the move";
    EXPECT_TRUE(sheet.model().draft().reorderedRows);

    // Other data and a cancelled drag move nothing.
    QMimeData text;
    text.setText("Anna");
    EXPECT_FALSE(moveOver(rows[3].id, &text, false, QEvent::DragMove));
    // begin() runs before reset() deletes the old data. It succeeds now because the first drag has
    // ended.
    data.reset(drag->begin(rows[3].id, [] {}));
    EXPECT_TRUE(moveOver(rows[1].id, data.get(), false, QEvent::Drop));
    // The row accepted the drop, but the drag ends with IgnoreAction, and that outcome decides:
    // the order stays as it was.
    drag->end(Qt::IgnoreAction);
    QCoreApplication::processEvents();
    EXPECT_EQ(names(), (QStringList{"Bram", "Cees", "Anna", "Dirk"}));

    // The grip's commands: the first row only moves down; under a sort nothing is offered.
    EntryRowWidget* top = list->rowWidget(rows[1].id);
    ASSERT_EQ(top->moveCommands().size(), 1);
    EXPECT_EQ(top->moveCommands()[0].first, "Verplaats omlaag");
    // Unlike a drop, this command moves the row at once, with no events to process.
    top->performMove(+1);
    EXPECT_EQ(names(), (QStringList{"Cees", "Bram", "Anna", "Dirk"}));
    // Set on the model directly, so the list is refreshed by hand. Dragging and moving are off
    // under a sort, because the shown order is then not the order of the draft.
    sheet.model().applySort(ManualAssessmentEntryModel::Sort::byStudent(StudentSort::givenName));
    list->refresh();
    EXPECT_TRUE(top->moveCommands().isEmpty());
    EXPECT_FALSE(top->grip()->canDrag());
    EXPECT_EQ(top->grip()->toolTip(), "Kies Lijstvolgorde om rijen te verslepen.");
    // Sorted by given name the list reads Anna, Bram, Cees, Dirk, which happens to be the pasted
    // order.
    EXPECT_EQ(list->shownRowIDs(), (QList<QUuid>{rows[0].id, rows[1].id, rows[2].id, rows[3].id}));
}

TEST(ListsWidgets, UndoKeysInATextFieldStepThroughTheSheetsHistory)
{
    Fixture f;
    ManualAssessmentEntrySheet sheet(ManualAssessmentEntryKind::students, {}, {}, {}, {}, {}, f.options(), &f.window);
    sheet.show();
    // A widget gets keyboard focus only in the active window, so the sheet is made active before
    // the field is focused.
    QApplication::setActiveWindow(&sheet);
    QLineEdit* klas = sheet.designationField();
    klas->setFocus();
    QTest::keyClicks(klas, "4B");
    ASSERT_EQ(sheet.model().draft().designation, "4B");
    QTest::keySequence(klas, QKeySequence::Undo);
    // One undo takes back one character and changes the draft as well as the field. The separate
    // field at the end loses "ab" in one go, which shows that its undo is a different one.
    EXPECT_EQ(sheet.model().draft().designation, "4");
    EXPECT_EQ(klas->text(), "4");
    QTest::keySequence(klas, QKeySequence::Redo);
    EXPECT_EQ(klas->text(), "4B");
    // The paste editor keeps no history of its own.
    EXPECT_FALSE(sheet.pasteEditor()->isUndoRedoEnabled());
    // Another window's field keeps its own undo.
    QLineEdit other;
    other.show();
    QTest::keyClicks(&other, "ab");
    QTest::keySequence(&other, QKeySequence::Undo);
    EXPECT_EQ(other.text(), "");
    EXPECT_EQ(sheet.model().draft().designation, "4B");
}

TEST(ListsWidgets, LibraryListsRenamesRemovesAndReportsFailures)
{
    Fixture f;
    // With nullptr as its second argument the view can't import, and the button's reason asks for
    // an open project with a list.
    auto view = std::make_unique<AssessmentListLibraryView>(ManualAssessmentEntryKind::questions, nullptr, [] {},
                                                            AssessmentListLibraryView::Services{f.store(), &f.alerts});
    view->show();
    // An empty library shows a panel with a message in place of the list, yet a new list can still
    // be made.
    EXPECT_FALSE(view->panel()->isHidden());
    EXPECT_EQ(view->panelTitle()->text(), "Geen bewaarde lijsten");
    EXPECT_TRUE(view->newButton()->isEnabled());
    EXPECT_FALSE(view->importButton()->isEnabled());
    EXPECT_EQ(disabledReason(view->importButton()), "Open een project met een lijst om te importeren.");

    SavedAssessmentList a{QUuid::createUuid(), ManualAssessmentEntryKind::questions, "Toets 1", "H1", {{"1", 3, {}}}};
    SavedAssessmentList b{QUuid::createUuid(), ManualAssessmentEntryKind::questions, "Toets 2", "Toets 2", {{"1", 3, {}}, {"2", 4, "T1"}}};
    // Stored through another store object, so the view knows nothing of the two lists until
    // reload().
    f.store().store(a);
    f.store().store(b);
    view->reload();
    EXPECT_TRUE(view->panel()->isHidden());
    // The first list becomes the selected one after loading.
    EXPECT_EQ(view->selectedID(), a.id);
    EXPECT_EQ(view->row(a.id)->count()->text(), "1 opgave");
    EXPECT_EQ(view->row(b.id)->count()->text(), "2 opgaven");
    EXPECT_FALSE(view->row(a.id)->designation()->isHidden());
    EXPECT_TRUE(view->row(b.id)->designation()->isHidden()) << "a designation equal to the name is not shown";

    // Renaming to blanks is refused by the store, and the stored name comes back.
    view->rename(a, "   ");
    ASSERT_EQ(f.alerts.asked.size(), 1);
    // Two parts only, so this was a notice and not a question.
    EXPECT_EQ(f.alerts.asked[0], "Naam wijzigen mislukt|Geef de lijst een naam.");
    EXPECT_EQ(view->row(a.id)->nameField()->text(), "Toets 1");
    view->rename(a, "Toets 1 herkansing");
    EXPECT_EQ(f.store().load(ManualAssessmentEntryKind::questions)[0].name, "Toets 1 herkansing");
    // The selection goes by id, so a new name doesn't lose it.
    EXPECT_EQ(view->selectedID(), a.id);

    // Removing the selected list asks first and hands the selection to the first list left.
    view->requestRemoval(view->lists()[0]);
    EXPECT_EQ(f.alerts.asked.last(), "Lijst verwijderen?|\u2018Toets 1 herkansing\u2019 wordt uit je bewaarde lijsten verwijderd.|Verwijder lijst");
    EXPECT_EQ(view->lists().size(), 1);
    EXPECT_EQ(view->selectedID(), b.id);

    // An unreadable library shows its failure over the list and blocks new lists.
    QFile broken(f.store().libraryPath(ManualAssessmentEntryKind::questions));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write("{ not a list");
    broken.close();
    view->reload();
    EXPECT_TRUE(view->loadError());
    EXPECT_EQ(view->panelTitle()->text(), "Bewaarde lijsten laden mislukt");
    EXPECT_FALSE(view->newButton()->isEnabled());
    EXPECT_EQ(view->lists().size(), 1) << "the last loaded lists stay";
}

TEST(ListsWidgets, AddingAListWhoseRowsAreAllPresentKeepsTheLibraryOpen)
{
    Fixture f;
    SavedAssessmentList klas{QUuid::createUuid(), ManualAssessmentEntryKind::students, "4B", "", {{"Anna de Wit", {}, {}}}};
    f.store().store(klas);
    ManualAssessmentEntrySheet sheet(ManualAssessmentEntryKind::students, {}, {}, {}, {}, {}, f.options(), &f.window);
    // Differs from the stored "Anna de Wit" in case and spacing only, and still counts as the same
    // pupil.
    sheet.pasteEditor()->setPlainText("anna  de WIT");
    sheet.putPastedRows();
    sheet.libraryButton()->click();
    AssessmentListLibraryView* library = sheet.library();
    ASSERT_TRUE(library);
    library->show();
    library->addButton()->click();
    // Nothing could be added, so the library stays open for another choice, and a notice explains
    // why. The draft keeps its single row.
    EXPECT_TRUE(sheet.library());
    EXPECT_EQ(f.alerts.asked, QStringList{"Lijst al aanwezig|Alle rijen uit deze lijst staan al in de invoerlijst."});
    EXPECT_EQ(sheet.model().draft().rows.size(), 1);
}

TEST(ListsWidgets, EachListKindHasOneLibraryWindow)
{
    AssessmentListLibraryWindow students(ManualAssessmentEntryKind::students);
    students.present(nullptr);
    // Becomes null when the view is deleted, which is how the test sees that a view was replaced.
    QPointer<AssessmentListLibraryView> view = students.view();
    ASSERT_TRUE(view);
    EXPECT_EQ(students.windowTitle(), "Bewaarde klassenlijsten");
    EXPECT_EQ(students.size(), QSize(560, 420));
    // Presenting a window that is already open must not build a second view, or the user would
    // lose what was selected in the first.
    students.present(nullptr);
    EXPECT_EQ(students.view(), view.data()) << "an open window keeps its view";
    students.close();
    students.present(nullptr);
    // The old view is gone only after the pending events have been handled.
    QCoreApplication::processEvents();
    EXPECT_FALSE(view) << "a closed window gets a fresh view";
    // The button belongs to the view, but it has to close the window around it.
    students.view()->closeButton()->click();
    EXPECT_FALSE(students.isVisible());
}
