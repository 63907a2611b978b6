/*
 * Drives a ManualAssessmentEntryModel through its editing methods and then reads back the draft,
 * the displayed rows, the reason why saving is blocked and what the save callback received. The
 * helpers build rows with fresh ids, so a test keeps the list it opened with and addresses rows
 * through that list's ids. ProjectSaves stands at the receiving end of a project save, which lets
 * a test tell a refused save from an accepted one. The undo tests put a QUndoStack beside the
 * model and check that one step restores the whole draft, not just the rows.
 */
#include "Zervikon/Lists/ManualAssessmentEntryModel.h"

#include "Zervikon/Lists/LocalAssessmentLists.h"
#include "Zervikon/Model/Project.h"
#include "tests/support/ProjectBuilder.h"

#include <QUndoStack>
#include <gtest/gtest.h>

using namespace zv;

namespace ManualAssessmentEntryModelTest {

using Model = ManualAssessmentEntryModel;
using Row = ManualAssessmentDraftRow;
using Kind = ManualAssessmentEntryKind;

// Gives each row a new id and the maximum "2". Two calls with the same numbers therefore return
// rows that differ by id, so compare against the list that was passed to the model.
QList<Row> questionRows(const QStringList& numbers)
{
    QList<Row> rows;
    for (const QString& n : numbers)
        rows.append(Row(QUuid::createUuid(), n, QStringLiteral("2")));
    return rows;
}

QList<Row> studentRows(const QStringList& names)
{
    QList<Row> rows;
    for (const QString& n : names)
        rows.append(Row(QUuid::createUuid(), n));
    return rows;
}

// Reduces rows to their values, so a comparison checks content and order but not ids or maximums.
QStringList values(const QList<Row>& rows)
{
    QStringList out;
    for (const Row& r : rows)
        out.append(r.value);
    return out;
}

// Records the arguments of the latest project save, while count adds up over all of them. One
// object can serve several models in a test; the later save overwrites the fields of the earlier
// one.
struct ProjectSaves {
    int count = 0;
    QString designation;
    QList<Row> rows;
    QSet<QUuid> removed;
    bool draftOrder = false;
    Model::ProjectSave callback()
    {
        // The lambda holds a pointer to this object, so the object has to stay in place and
        // outlive any model that may still save.
        return [this](const QString& d, const QList<Row>& r, const QSet<QUuid>& removedIDs, bool order) {
            ++count;
            designation = d;
            rows = r;
            removed = removedIDs;
            draftOrder = order;
        };
    }
};

// An empty result means that saving is allowed. The caller has to say whether there are issues, so
// the helper asks the model for them at the moment of the check.
std::optional<QString> reason(const Model& m) { return m.saveDisabledReason(!m.issues().isEmpty()); }

} // namespace ManualAssessmentEntryModelTest

using namespace ManualAssessmentEntryModelTest;

TEST(ManualAssessmentEntryModel, ProjectSaveReasons)
{
    ProjectSaves saves;
    const QList<Row> opened = questionRows({"1", "2", "3"});
    // Only the first row is handed over as protected, which is what removesProtectedRows() reports
    // on further down.
    Model m(Kind::questions, QStringLiteral("Toets"), opened, {opened[0].id}, saves.callback());
    const QString none = QStringLiteral("Er zijn geen wijzigingen om te bewaren.");
    EXPECT_EQ(reason(m), none);
    // Trailing space does not count as a change. The same trimming shows in the save below, where
    // the callback receives "Toets".
    m.setDesignation(QStringLiteral("Toets "));
    EXPECT_EQ(reason(m), none);
    // The last argument chooses after (true) or before (false) the target. 1, 2, 3 becomes 2, 1, 3
    // and then 1, 2, 3 again, and a draft that is back at its opened rows counts as unchanged.
    m.moveRow(opened[0].id, opened[1].id, true);
    m.moveRow(opened[0].id, opened[1].id, false);
    EXPECT_EQ(m.draft().rows, opened);
    EXPECT_EQ(reason(m), none);
    EXPECT_FALSE(m.save());

    // Text still waiting in the paste field blocks saving even though no row has changed yet;
    // otherwise it would be left out of the saved list.
    m.setPastedText(QStringLiteral("4 1"));
    EXPECT_EQ(reason(m), QStringLiteral("Zet de geplakte tekst eerst in de lijst."));
    m.insertPastedRows();
    // "veel" is not a number, so the row is marked. That reason wins although the list now does
    // have a change.
    m.setRowMaximum(m.draft().rows.last().id, QStringLiteral("veel"));
    EXPECT_EQ(reason(m), QStringLiteral("Controleer de gemarkeerde rijen."));
    EXPECT_FALSE(m.save());
    // The marked row came from the paste, so its id must not turn up among the removed ids below,
    // which name the three opened rows only.
    m.removeRow(m.draft().rows.last().id);

    // Removing every row of an opened list is a change like any other.
    for (const Row& r : opened)
        m.removeRow(r.id);
    EXPECT_EQ(reason(m), std::nullopt);
    EXPECT_TRUE(m.removesProtectedRows());
    EXPECT_TRUE(m.save());
    // A count of one also proves that the two refused saves above did not reach the callback.
    EXPECT_EQ(saves.count, 1);
    EXPECT_EQ(saves.designation, QStringLiteral("Toets"));
    EXPECT_TRUE(saves.rows.isEmpty());
    EXPECT_EQ(saves.removed, (QSet<QUuid>{opened[0].id, opened[1].id, opened[2].id}));

    // An empty class.
    Model empty(Kind::students, {}, {}, {}, saves.callback());
    // A list that was empty when opened asks for rows first, whereas the opened list emptied above
    // could be saved.
    EXPECT_EQ(reason(empty), QStringLiteral("Voeg eerst leerlingen toe."));
    empty.setPastedText(QStringLiteral("Anouk"));
    EXPECT_EQ(reason(empty), QStringLiteral("Zet de geplakte tekst eerst in de lijst."));
    empty.insertPastedRows();
    EXPECT_EQ(reason(empty), std::nullopt);
    EXPECT_TRUE(empty.save());
    EXPECT_EQ(values(saves.rows), QStringList{"Anouk"});
}

// Uses the constructor for library lists, whose callback also gets a list name and may throw. The
// flag after the list is true for the new list and false for the stored one.
TEST(ManualAssessmentEntryModel, LibrarySaveReasonsAndFailures)
{
    const SavedAssessmentList fresh{QUuid::createUuid(), Kind::students, {}, {}, {}};
    int saved = 0;
    bool failing = true;
    // Captures by reference, so the test can let the first save fail and the second succeed
    // without building another model.
    Model m(fresh, true, studentRows({"Anouk"}), [&](const QString& name, const QString&, const QList<Row>&) {
        if (failing)
            throw LocalAssessmentLists::StorageError(LocalAssessmentLists::StorageError::Case::unreadableLibrary);
        EXPECT_EQ(name, QStringLiteral("Klas 4b"));
        ++saved;
    });
    EXPECT_EQ(reason(m), QStringLiteral("Vul een lijstnaam in."));
    m.setListName(QStringLiteral(" Klas 4b "));
    EXPECT_EQ(reason(m), std::nullopt);
    // The exception from the callback does not leave save(): it returns false and the message is
    // kept in saveError(), with the draft left as typed for another attempt.
    EXPECT_FALSE(m.save());
    EXPECT_EQ(m.saveError(), QStringLiteral("De opgeslagen lijsten konden niet worden gelezen."));
    EXPECT_EQ(m.draft().listName, QStringLiteral(" Klas 4b "));
    failing = false;
    EXPECT_TRUE(m.save());
    EXPECT_EQ(saved, 1);

    const SavedAssessmentList stored{QUuid::createUuid(), Kind::questions, QStringLiteral("Toets"), {}, {}};
    Model s(stored, false, questionRows({"1"}), [](const QString&, const QString&, const QList<Row>&) {});
    s.setListName(QStringLiteral("Toets  "));
    EXPECT_EQ(reason(s), QStringLiteral("Er zijn geen wijzigingen om te bewaren."));
    // Emptying a stored library list blocks the save, unlike emptying a project list, which is
    // accepted as a change.
    s.removeRow(s.draft().rows[0].id);
    EXPECT_EQ(reason(s), QStringLiteral("Voeg eerst opgaven toe."));
    EXPECT_FALSE(s.save());
}

TEST(ManualAssessmentEntryModel, SortingOnlyChangesTheDisplay)
{
    ProjectSaves saves;
    const QList<Row> opened = questionRows({"10", "2", "1b", "1a"});
    Model m(Kind::questions, {}, opened, {}, saves.callback());
    // Numbers sort by their numeric part and then by letter. Sorted as plain text, "10" would come
    // before "1a".
    m.applySort(Model::Sort::byQuestionNumber(true));
    EXPECT_EQ(values(m.displayedRows()), (QStringList{"1a", "1b", "2", "10"}));
    EXPECT_FALSE(m.canReorder());
    EXPECT_EQ(m.gripHelp(), QStringLiteral("Kies Lijstvolgorde om rijen te verslepen."));
    // Dragging has no meaning while a sort is shown, so the move is ignored and the draft keeps
    // its list order.
    m.moveRow(opened[0].id, opened[3].id, true);
    EXPECT_EQ(m.draft().rows, opened);
    m.applySort(Model::Sort::byQuestionNumber(false));
    EXPECT_EQ(values(m.displayedRows()), (QStringList{"10", "2", "1b", "1a"}));
    const QUuid added = m.addRow();
    EXPECT_EQ(m.displayedRows().last().id, added); // not in the snapshot: after it
    m.setRowValue(added, QStringLiteral("3"));
    m.setRowMaximum(added, QStringLiteral("1"));
    m.save();
    EXPECT_EQ(values(saves.rows), (QStringList{"10", "2", "1b", "1a", "3"}));

    Model students(Kind::students, {}, studentRows({"Jan de Vries", "Piet Bakker", "Anna de Vries", "Bob"}), {}, {});
    // Surname order compares Bakker, Bob and de Vries; a single name counts as the surname. Anna
    // comes before Jan within de Vries although Jan is first in the list.
    students.applySort(Model::Sort::byStudent(StudentSort::surname));
    EXPECT_EQ(values(students.displayedRows()), (QStringList{"Piet Bakker", "Bob", "Anna de Vries", "Jan de Vries"}));
    students.applySort(Model::Sort::byStudent(StudentSort::givenName));
    EXPECT_EQ(values(students.displayedRows()), (QStringList{"Anna de Vries", "Bob", "Jan de Vries", "Piet Bakker"}));
    QStringList titles;
    for (const auto& o : students.sortOptions())
        titles.append(o.title);
    EXPECT_EQ(titles, (QStringList{"Lijstvolgorde", "Voornaam", "Achternaam"}));
    EXPECT_EQ(students.sortOptions()[0].sort, Model::Sort::listOrder());
}

TEST(ManualAssessmentEntryModel, AppendingASavedList)
{
    Model m(Kind::students, {}, studentRows({"Jan-Piet de Vries"}), {}, {});
    // The first row matches "Jan-Piet de Vries" despite its case, missing hyphen and double space.
    // "anouk" repeats a row of the same list, so two of the four rows remain to be added.
    const SavedAssessmentList list{QUuid::createUuid(), Kind::students, QStringLiteral("Klas"), QStringLiteral("4b"),
                                   {{"jan piet  de vries", {}, {}}, {"Anouk", {}, {}}, {"anouk", {}, {}}, {"Bram", {}, {}}}};
    EXPECT_TRUE(m.appendList(list));
    EXPECT_EQ(values(m.draft().rows), (QStringList{"Jan-Piet de Vries", "Anouk", "Bram"}));
    EXPECT_EQ(m.draft().designation, QStringLiteral("4b"));
    // Points at the first added row, index 1, not at the last one.
    EXPECT_EQ(m.scrollTarget(), m.draft().rows[1].id);
    // Added rows have no sourceID, while rows opened from a project carry the id of their student
    // or question.
    EXPECT_FALSE(m.draft().rows[1].sourceID);
    EXPECT_FALSE(m.appendList(list)); // everything present, designation not needed
    EXPECT_FALSE(m.scrollTarget());
    // A list of questions cannot be appended to a list of students; the draft keeps its three
    // rows.
    EXPECT_FALSE(m.appendList({QUuid::createUuid(), Kind::questions, QStringLiteral("T"), {}, {{"1", 1, {}}}}));
    EXPECT_EQ(m.draft().rows.size(), 3);
}

TEST(ManualAssessmentEntryModel, SnapshotUndo)
{
    QUndoStack stack;
    const QList<Row> opened = questionRows({"1", "2", "3"});
    Model m(Kind::questions, {}, opened, {}, {});
    m.setUndoStack(&stack);

    // Setting what is already there, or addressing an unknown id, must not leave an empty step on
    // the undo stack.
    m.setRowValue(opened[0].id, QStringLiteral("1"));
    m.setRowCategory(opened[0].id, std::nullopt);
    m.setRowValue(QUuid::createUuid(), QStringLiteral("x")); // a row that is gone
    EXPECT_EQ(stack.count(), 0);

    m.setPastedText(QStringLiteral("4 1\n5 2"));
    m.insertPastedRows();
    EXPECT_EQ(m.draft().rows.size(), 5);
    // One undo takes back both pasted rows and returns the text to the paste field, because the
    // insertion is a single step over the whole draft.
    stack.undo();
    EXPECT_EQ(m.draft().rows, opened);
    EXPECT_EQ(m.draft().pastedText, QStringLiteral("4 1\n5 2"));
    stack.redo();
    EXPECT_EQ(m.draft().rows.size(), 5);
    EXPECT_TRUE(m.draft().pastedText.isEmpty());

    const QUuid added = m.addRow();
    // Focus is put on the row that the undo takes away; it has to be cleared, or it would point at
    // a row that no longer exists.
    m.setFocus(Model::Field{Model::Field::Kind::value, added});
    stack.undo();
    EXPECT_FALSE(m.focus());

    m.removeRow(opened[1].id);
    EXPECT_EQ(m.draft().removedIDs, QSet<QUuid>{opened[1].id});
    stack.undo();
    EXPECT_TRUE(m.draft().removedIDs.isEmpty());
    EXPECT_EQ(m.draft().rows[1], opened[1]);

    m.moveRow(opened[2].id, opened[0].id, false);
    EXPECT_EQ(m.draft().rows[0].id, opened[2].id);
    EXPECT_TRUE(m.draft().reorderedRows);
    stack.undo();
    EXPECT_EQ(m.draft().rows[2].id, opened[2].id);
    EXPECT_FALSE(m.draft().reorderedRows);

    // Sorted with a row field focused, undoing typing keeps the displayed order; without focus
    // the sort is made again.
    m.applySort(Model::Sort::byQuestionNumber(true));
    m.setRowValue(opened[0].id, QStringLiteral("9"));
    // Sorts again because a sort is a snapshot of ids. With the first row now "9", the shown order
    // is 2, 3, 9.
    m.applySort(Model::Sort::byQuestionNumber(true));
    const QList<QUuid> shown = m.sortedRowIDs();
    m.setFocus(Model::Field{Model::Field::Kind::value, opened[0].id});
    stack.undo();
    EXPECT_EQ(m.sortedRowIDs(), shown);
    stack.redo();
    m.setFocus(std::nullopt);
    stack.undo();
    EXPECT_EQ(m.sortedRowIDs().first(), opened[0].id);

    // The steps of a closed sheet change nothing.
    const Model::Draft before = m.draft();
    {
        // Pushes its step on the shared stack and is then destroyed. The new step also drops the
        // redoable typing step of m, so the undo and redo below meet only the step whose model is
        // gone.
        Model gone(Kind::students, {}, {}, {}, {});
        gone.setUndoStack(&stack);
        gone.addRow();
    }
    stack.undo();
    stack.redo();
    EXPECT_EQ(m.draft(), before);
}

TEST(ManualAssessmentEntryModel, MovesAndNeighbours)
{
    QUndoStack stack;
    const QList<Row> opened = questionRows({"1", "2", "3", "4"});
    Model m(Kind::questions, {}, opened, {}, {});
    m.setUndoStack(&stack);
    auto order = [&] { return values(m.draft().rows); };

    // Four moves that leave each row where it is: before its successor, after its predecessor, and
    // onto itself. None may create an undo step.
    m.moveRow(opened[0].id, opened[1].id, false); // onto its own place
    m.moveRow(opened[1].id, opened[0].id, true);
    m.moveRow(opened[1].id, opened[2].id, false);
    m.moveRow(opened[1].id, opened[1].id, true);
    EXPECT_EQ(stack.count(), 0);

    m.moveRow(opened[0].id, opened[3].id, true);
    EXPECT_EQ(order(), (QStringList{"2", "3", "4", "1"}));
    m.moveRow(opened[0].id, opened[1].id, false);
    EXPECT_EQ(order(), (QStringList{"1", "2", "3", "4"}));

    // "Verplaats omlaag" / "Verplaats omhoog" swap with the neighbour.
    EXPECT_FALSE(m.adjacentRow(opened[0].id, -1));
    EXPECT_FALSE(m.adjacentRow(opened[3].id, +1));
    const auto below = m.adjacentRow(opened[1].id, +1);
    ASSERT_TRUE(below);
    m.moveRow(opened[1].id, *below, true);
    EXPECT_EQ(order(), (QStringList{"1", "3", "2", "4"}));
    const auto above = m.adjacentRow(opened[1].id, -1);
    // The neighbour follows the current order 1, 3, 2, 4, so the row above "2" is now the one that
    // opened third.
    ASSERT_EQ(above, opened[2].id);
    m.moveRow(opened[1].id, *above, false);
    EXPECT_EQ(order(), (QStringList{"1", "2", "3", "4"}));

    Model single(Kind::questions, {}, questionRows({"1"}), {}, {});
    EXPECT_FALSE(single.adjacentRow(single.draft().rows[0].id, 1));
    EXPECT_EQ(single.gripHelp(), QStringLiteral("Sleep om te verplaatsen"));
    // A blank value falls back to a general label, and runs of spaces are collapsed.
    EXPECT_EQ(Model::dragLabel(Row(std::nullopt, QStringLiteral("  "))), QStringLiteral("Rij"));
    EXPECT_EQ(Model::dragLabel(Row(std::nullopt, QStringLiteral(" 2  a"))), QStringLiteral("2 a"));
}

TEST(ManualAssessmentEntryModel, OpeningAProjectList)
{
    Project p = test::classProject({"Anouk", "Bram", "Cas", "Daan"}, {"1", "2", "3", "4"});
    p.className = QStringLiteral("4b");
    p.questions[1].category = QStringLiteral("T1");
    // The data are chosen to separate the two kinds of protection. Anouk's score protects both her
    // and question 2, Bram's blank comment protects nobody, and Cas's real comment protects him.
    // Daan's page protects question 3 but not Daan, and the exercise page protects question 4.
    p.students[0].scores.insert(QStringLiteral("2"), 1);
    p.students[1].generalComment = QStringLiteral("  ");
    p.students[2].generalComment = QStringLiteral("Netjes");
    p.students[3].questionPages.insert(QStringLiteral("3"), PageRef{QUuid::createUuid(), 0});
    p.questions[3].exercisePage = 1;

    const auto students = Model::projectRows(p, Kind::students);
    EXPECT_EQ(values(students), (QStringList{"Anouk", "Bram", "Cas", "Daan"}));
    EXPECT_EQ(students[0].sourceID, p.students[0].id);
    EXPECT_EQ(Model::projectDesignation(p, Kind::students), QStringLiteral("4b"));
    EXPECT_EQ(Model::projectDesignation(p, Kind::questions), QString());
    EXPECT_EQ(Model::protectedRowIDs(p, Kind::students), (QSet<QUuid>{p.students[0].id, p.students[2].id}));

    const auto questions = Model::projectRows(p, Kind::questions);
    EXPECT_EQ(questions[1], Row(p.questions[1].id, "2", QString::number(p.questions[1].maxPoints), "T1"));
    EXPECT_EQ(Model::protectedRowIDs(p, Kind::questions),
              (QSet<QUuid>{p.questions[1].id, p.questions[2].id, p.questions[3].id}));
}
