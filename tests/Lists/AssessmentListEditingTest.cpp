/*
 * Feeds edited draft rows to AssessmentListEditing::applying and checks the Project it returns, or
 * the kind of EditingError it throws, for class lists and for question lists. The tests build a
 * Project in memory, turn its students or questions into rows with the same ids, edit those rows
 * and hand them back with the ids of the records to remove. The ids tie a row to its record, so a
 * record may be renamed or moved and still be recognised. The last argument decides whether the
 * result keeps the project's order or takes the order of the rows.
 */
#include "Zervikon/Lists/AssessmentListEditing_p.h"

#include "tests/support/ProjectBuilder.h"

#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;

namespace AssessmentListEditingTest {

using Row = ManualAssessmentDraftRow;
using Kind = ManualAssessmentEntryKind;
using Fail = AssessmentListEditing::EditingError::Case;

// A row built from a record's id counts as that existing pupil. A row built with std::nullopt
// counts as new, yet has an id of its own, which the new record takes over.
QList<Row> studentRows(const Project& p)
{
    QList<Row> rows;
    for (const Student& s : p.students)
        rows.append(Row(s.id, s.name));
    return rows;
}

// The maximum goes into a row as text, which is how the refusal tests can offer values such as
// "vier" or "-1".
QList<Row> questionRows(const Project& p)
{
    QList<Row> rows;
    for (const Question& q : p.questions)
        rows.append(Row(q.id, q.number, QString::number(q.maxPoints), q.category));
    return rows;
}

// Keeps the order of the project, so comparing the result checks the order of the pupils as well
// as their names.
QStringList names(const Project& p)
{
    QStringList out;
    for (const Student& s : p.students)
        out.append(s.name);
    return out;
}

QStringList numbers(const Project& p)
{
    QStringList out;
    for (const Question& q : p.questions)
        out.append(q.number);
    return out;
}

// The error a call throws, or none.
std::optional<Fail> editFailure(const std::function<void()>& f)
{
    try {
        f();
    } catch (const AssessmentListEditing::EditingError& e) {
        return e.kind();
    }
    // Giving back nothing on success lets one table hold accepted and refused edits side by side.
    // An exception of another type is not caught here and fails the test.
    return std::nullopt;
}

// A class whose pages have recognised and suggested names.
Project recognisedClass()
{
    // Two pupils share a name on purpose: only their ids tell them apart, and removing one leaves
    // the name in use by the other.
    Project p = classProject({QStringLiteral("Anouk de Vries"), QStringLiteral("Bram Jansen"), QStringLiteral("Bram Jansen")});
    const ScanFile scan = scanWithPages(2);
    p.scans.append(scan);
    // Page 0 is recognised as Anouk and page 1 as Bram. ClassListChanges counts on that order when
    // it reads ocr.first() and ocr.last().
    for (qint64 i = 0; i < 2; ++i) {
        PageAnalysis a = textOnlyAnalysis(QStringLiteral("tekst"));
        a.name = i == 0 ? QStringLiteral("Anouk de Vries") : QStringLiteral("Bram Jansen");
        a.suggestedName = a.name;
        a.suggestedNames = QList<QString>{QStringLiteral("Bram Jansen")};
        // Starts as true so that a reset to false by an edit can be seen.
        a.nameSearchComplete = true;
        p.ocr.insert(page(scan, i), a);
    }
    return p;
}

} // namespace AssessmentListEditingTest

using namespace AssessmentListEditingTest;
using AssessmentListEditing::applying;

TEST(AssessmentListEditing, UnchangedListStoresOnlyTheDesignation)
{
    Project p = recognisedClass();
    p.workbook = QByteArray("wb");
    p.className = QStringLiteral("4b");
    QList<Row> rows = studentRows(p);
    rows[0].value = QStringLiteral("Anouk  de Vries "); // same label: no name change
    // The designation is trimmed: "  4c \n" becomes "4c".
    const Project out = applying(rows, QStringLiteral("  4c \n"), Kind::students, p, {}, false);
    // Comparing the encoded forms covers everything the encoding holds, so a side effect on pages,
    // workbook or export flag would show up as well as a changed name.
    Project expected = p;
    expected.className = QStringLiteral("4c");
    EXPECT_EQ(encoded(out), encoded(expected));
    // A designation of only spaces leaves the class name unset; it is not stored as spaces.
    EXPECT_FALSE(applying(rows, QStringLiteral("  "), Kind::students, p, {}, false).className);
    // The same argument ends up in examTitle when the rows are questions.
    EXPECT_EQ(applying(questionRows(p), QStringLiteral("Toets 3"), Kind::questions, p, {}, false).examTitle,
              QStringLiteral("Toets 3"));
}

TEST(AssessmentListEditing, ClassListChanges)
{
    const Project p = recognisedClass();
    const QUuid anouk = p.students[0].id, bram1 = p.students[1].id, bram2 = p.students[2].id;

    // Rename, add between existing rows, remove one of two equal names.
    QList<Row> rows = studentRows(p);
    // Dropping the row is half of a removal; the id must also be in the removed set, as bram2 is
    // below. A pupil with neither a row nor a removed id makes the call fail with staleList.
    rows.removeAt(2);
    rows[0].value = QStringLiteral(" Anouk  Smit ");
    rows.insert(1, Row(std::nullopt, QStringLiteral("Cas  Pool")));
    Project out = applying(rows, {}, Kind::students, p, {bram2}, false);
    // Cas was inserted second but comes last, because without draft order new pupils go after the
    // existing ones. The loose spaces in " Anouk  Smit " and "Cas  Pool" are trimmed and reduced
    // to one.
    EXPECT_EQ(names(out), (QStringList{"Anouk Smit", "Bram Jansen", "Cas Pool"}));
    EXPECT_EQ(out.students[2].id, rows[1].id);
    EXPECT_EQ(out.students[1], p.students[1]);
    // The removed pupil's name is still borne by the other Bram, so no page loses its name; every
    // suggestion is cleared and every name search runs again.
    for (const PageAnalysis& a : out.ocr) {
        EXPECT_TRUE(a.name);
        EXPECT_FALSE(a.suggestedName);
        EXPECT_FALSE(a.suggestedNames);
        EXPECT_EQ(a.nameSearchComplete, false);
        EXPECT_EQ(a.text, QStringLiteral("tekst"));
    }
    EXPECT_FALSE(out.useGeneratedWorkbookForExport); // no workbook

    // Removing the only pupil of a name clears it from the pages.
    rows = studentRows(p);
    // Anouk's name is borne by nobody else, so page 0 must lose it while page 1 keeps Bram.
    rows.removeAt(0);
    out = applying(rows, {}, Kind::students, p, {anouk}, false);
    EXPECT_FALSE(out.ocr.first().name);
    EXPECT_EQ(out.ocr.last().name, QStringLiteral("Bram Jansen"));

    // Draft order.
    rows = studentRows(p);
    // The move gives Bram 2, Anouk, Bram 1, and the insert makes it Bram 2, Cas, Anouk, Bram 1.
    // The first call ignores that order and the second one applies it.
    rows.move(2, 0);
    rows.insert(1, Row(std::nullopt, QStringLiteral("Cas")));
    EXPECT_EQ(names(applying(rows, {}, Kind::students, p, {}, false)),
              (QStringList{"Anouk de Vries", "Bram Jansen", "Bram Jansen", "Cas"}));
    out = applying(rows, {}, Kind::students, p, {}, true);
    // Checked by id, since the names alone can't tell which Bram came first.
    EXPECT_EQ(out.students[0].id, bram2);
    EXPECT_EQ(out.students[1].name, QStringLiteral("Cas"));
    EXPECT_EQ(out.students[2].id, anouk);
    EXPECT_EQ(out.students[3].id, bram1);
}

TEST(AssessmentListEditing, WorkbookExportFlagForClassLists)
{
    Project p = recognisedClass();
    p.workbook = QByteArray("wb");
    struct Case {
        const char* name;
        std::function<QList<Row>(QList<Row>)> edit;
        bool draftOrder;
        bool flag;
    };
    // The flag follows the effect on existing pupils. move(0, 2) turns Anouk, Bram, Bram into
    // Bram, Bram, Anouk, which raises it only if draft order is on; a new pupil at the end or a
    // change of spacing doesn't raise it.
    const Case cases[] = {
        {"append at the end", [](QList<Row> r) { r.append(Row(std::nullopt, "Cas")); return r; }, true, false},
        {"reorder without draft order", [](QList<Row> r) { r.move(0, 2); return r; }, false, false},
        {"reorder", [](QList<Row> r) { r.move(0, 2); return r; }, true, true},
        {"rename", [](QList<Row> r) { r[0].value = "Anouk Smit"; return r; }, false, true},
        {"spacing only", [](QList<Row> r) { r[0].value = "Anouk de Vries "; return r; }, false, false},
    };
    for (const Case& c : cases) {
        const Project out = applying(c.edit(studentRows(p)), {}, Kind::students, p, {}, c.draftOrder);
        // An unset flag counts as false here, so the table doesn't tell the two apart.
        EXPECT_EQ(out.useGeneratedWorkbookForExport.value_or(false), c.flag) << c.name;
    }
    // The flag depends on there being a workbook: a rename, which raises it in the table above,
    // leaves it unset without one.
    p.workbook.reset();
    QList<Row> renamed = studentRows(p);
    renamed[0].value = QStringLiteral("X Y");
    EXPECT_FALSE(applying(renamed, {}, Kind::students, p, {}, false).useGeneratedWorkbookForExport);
}

TEST(AssessmentListEditing, RefusedClassLists)
{
    const Project p = recognisedClass();
    // These two projects differ from the one the rows were made from, as when the project changes
    // while the draft is open.
    const Project removedMeanwhile = [&] {
        Project q = p;
        q.students.removeAt(1);
        return q;
    }();
    const Project addedMeanwhile = [&] {
        Project q = p;
        q.students.append(student(QStringLiteral("Dirk")));
        return q;
    }();
    struct Case {
        const char* name;
        QList<Row> rows;
        QSet<QUuid> removed;
        const Project* project;
        Fail expected;
    };
    QList<Row> rows = studentRows(p);
    // Edits a copy, so each case starts from the same unedited rows.
    auto with = [&](const std::function<void(QList<Row>&)>& f) {
        QList<Row> r = rows;
        f(r);
        return r;
    };
    // Built as a new row and then given the id of an existing pupil. Its case also removes that
    // pupil properly, which leaves the borrowed id as the only reason to refuse.
    const Row posing = [&] {
        Row r(std::nullopt, QStringLiteral("Nep"));
        r.id = p.students[0].id;
        return r;
    }();
    // Each stale case breaks the match between rows and pupils in another way. "Removed unknown
    // id" drops Anouk's row but names a random id, so Anouk is neither kept nor removed. "Two rows
    // for one pupil" gives the copied row a fresh id, so the clash lies in the pupil both rows
    // came from.
    const Case cases[] = {
        {"digits only new row", with([](auto& r) { r.append(Row(std::nullopt, "1234")); }), {}, &p, Fail::invalidName},
        {"punctuation rename", with([](auto& r) { r[1].value = "--"; }), {}, &p, Fail::invalidName},
        {"statistics rename", with([](auto& r) { r[1].value = "Gemiddelde"; }), {}, &p, Fail::invalidName},
        {"student removed meanwhile", rows, {}, &removedMeanwhile, Fail::staleList},
        {"student added meanwhile", rows, {}, &addedMeanwhile, Fail::staleList},
        {"kept and removed", rows, {p.students[0].id}, &p, Fail::staleList},
        {"removed unknown id", with([](auto& r) { r.removeAt(0); }), {QUuid::createUuid()}, &p, Fail::staleList},
        {"two rows for one pupil", with([](auto& r) { r.append(r[0]); r.last().id = QUuid::createUuid(); }), {}, &p,
         Fail::staleList},
        {"new row posing as a pupil", with([&](auto& r) { r.removeAt(0); r.append(posing); }), {p.students[0].id}, &p,
         Fail::staleList},
    };
    for (const Case& c : cases)
        EXPECT_EQ(editFailure([&] { applying(c.rows, {}, Kind::students, *c.project, c.removed, false); }), c.expected)
            << c.name;
    EXPECT_EQ(AssessmentListEditing::EditingError(Fail::staleList).description(),
              QStringLiteral("De lijst is intussen gewijzigd. Open het venster opnieuw."));
}

TEST(AssessmentListEditing, QuestionListChanges)
{
    Project p = classProject({QStringLiteral("Anouk")}, {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
    p.questions[1].maxPoints = 10;
    p.questions[1].exercisePage = 2;
    // Scores are keyed by question number, not by question id, which is why a changed number can
    // concern the pupils' records too.
    p.students[0].scores = {{"1", 1}, {"2", 7}, {"3", 2}};

    // Spacing around an old number keeps it; lowering to an existing score is fine; a category
    // change makes the categories explicit and moves no record.
    QList<Row> rows = questionRows(p);
    rows[1].value = QStringLiteral(" 2 ");
    rows[1].maximumText = QStringLiteral("7");
    rows[2].category = QStringLiteral("R");
    Project out = applying(rows, {}, Kind::questions, p, {}, false);
    EXPECT_EQ(numbers(out), (QStringList{"1", "2", "3"}));
    // 7 is the lowest maximum allowed for this question, as the pupil already scored 7 on it.
    EXPECT_EQ(out.questions[1].maxPoints, 7);
    EXPECT_EQ(out.questions[1].exercisePage, 2);
    EXPECT_EQ(out.questions[2].category, QStringLiteral("R"));
    EXPECT_EQ(out.hasExplicitQuestionCategories, true);
    EXPECT_EQ(out.students, p.students);

    // Only maxima: neither flag.
    rows = questionRows(p);
    rows[0].maximumText = QStringLiteral("9");
    out = applying(rows, {}, Kind::questions, p, {}, false);
    EXPECT_FALSE(out.hasExplicitQuestionCategories);
    EXPECT_EQ(out.students, p.students);

    // A new question: appended, made explicit (the sequence of categories grew), and records under
    // its number that belonged to no question are dropped.
    p.students[0].scores.insert(QStringLiteral("7"), 1);
    // Neither "7" nor "9" is the number of a question yet. Only "7" is taken by the new question,
    // so only that score is dropped; otherwise the new question would start with a score nobody
    // gave it.
    p.students[0].scores.insert(QStringLiteral("9"), 1);
    rows = questionRows(p);
    // A maximum of zero is accepted.
    rows.prepend(Row(std::nullopt, QStringLiteral("7"), QStringLiteral("0")));
    out = applying(rows, {}, Kind::questions, p, {}, false);
    EXPECT_EQ(numbers(out), (QStringList{"1", "2", "3", "7"}));
    EXPECT_EQ(out.questions[3].id, rows[0].id);
    EXPECT_EQ(out.questions[3].maxPoints, 0);
    EXPECT_EQ(out.hasExplicitQuestionCategories, true);
    EXPECT_FALSE(out.students[0].scores.contains(QStringLiteral("7")));
    EXPECT_TRUE(out.students[0].scores.contains(QStringLiteral("9")));
    out = applying(rows, {}, Kind::questions, p, {}, true);
    EXPECT_EQ(numbers(out), (QStringList{"7", "1", "2", "3"}));
}

TEST(AssessmentListEditing, WorkbookExportFlagForQuestionLists)
{
    Project p = classProject({QStringLiteral("Anouk")}, {QStringLiteral("1"), QStringLiteral("2")});
    p.workbook = QByteArray("wb");
    QList<Row> rows = questionRows(p);
    // Asking for draft order doesn't raise the flag by itself; the order has to differ.
    EXPECT_FALSE(applying(rows, {}, Kind::questions, p, {}, true).useGeneratedWorkbookForExport);
    rows[0].value = QStringLiteral("1a");
    EXPECT_EQ(applying(rows, {}, Kind::questions, p, {}, false).useGeneratedWorkbookForExport, true);
    rows = questionRows(p);
    rows.move(0, 1);
    EXPECT_FALSE(applying(rows, {}, Kind::questions, p, {}, false).useGeneratedWorkbookForExport);
    EXPECT_EQ(applying(rows, {}, Kind::questions, p, {}, true).useGeneratedWorkbookForExport, true);
    // The rows are still swapped, so index 0 is question 2. That is why the removed id is that of
    // p.questions[1].
    rows.removeAt(0);
    EXPECT_EQ(applying(rows, {}, Kind::questions, p, {p.questions[1].id}, false).useGeneratedWorkbookForExport, true);
}

TEST(AssessmentListEditing, RefusedQuestionLists)
{
    Project p = classProject({QStringLiteral("Anouk")}, {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
    p.questions[1].maxPoints = 10;
    // The 7 is the lower limit for the maximum of question 2: 6 is refused and 7 accepted.
    p.students[0].scores = {{"2", 7}};
    const QList<Row> rows = questionRows(p);
    auto with = [&](const std::function<void(QList<Row>&)>& f) {
        QList<Row> r = rows;
        f(r);
        return r;
    };
    // The project itself holds number 1 twice here, and its rows are refused even though nobody
    // edited them.
    Project shared = p;
    shared.questions[2].number = QStringLiteral("1");
    // The limit of qint64 is odd, so halving rounds down and twice big is one below the limit. The
    // three totals below build on that.
    const qint64 big = std::numeric_limits<qint64>::max() / 2;
    struct Case {
        const char* name;
        QList<Row> rows;
        const Project* project;
        std::optional<Fail> expected;
    };
    // An expected std::nullopt means the edit must go through. Question numbers are compared with
    // regard to case, so "3a" and "3A" can exist together.
    const Case cases[] = {
        {"maximum below a score", with([](auto& r) { r[1].maximumText = "6"; }), &p, Fail::maximumBelowExistingScore},
        {"maximum equal to the score", with([](auto& r) { r[1].maximumText = "7"; }), &p, std::nullopt},
        {"maximum in words", with([](auto& r) { r.append(Row(std::nullopt, "4", "vier")); }), &p, Fail::invalidQuestion},
        {"new row without number", with([](auto& r) { r.append(Row(std::nullopt, " ", "1")); }), &p, Fail::invalidQuestion},
        {"emptied number", with([](auto& r) { r[0].value = " "; }), &p, Fail::invalidQuestion},
        {"negative maximum", with([](auto& r) { r[0].maximumText = "-1"; }), &p, Fail::invalidQuestion},
        {"two rows numbered 3", with([](auto& r) { r.append(Row(std::nullopt, "3", "1")); }), &p, Fail::duplicateQuestion},
        {"3a and 3A differ", with([](auto& r) { r[2].value = "3a"; r.append(Row(std::nullopt, "3A", "1")); }), &p,
         std::nullopt},
        {"two kept questions shared a number", questionRows(shared), &shared, Fail::duplicateQuestion},
        {"total overflows",
         with([&](auto& r) {
             // With the 10 of question 2 this adds up to twice big plus 20, which is past the
             // limit.
             r[0].maximumText = QString::number(big);
             r[2].maximumText = QString::number(big);
             r.append(Row(std::nullopt, "4", "10"));
         }),
         &p, Fail::maximumOverflow},
        {"total one below the limit",
         with([&](auto& r) {
             // big + 10 + (big - 10) is twice big, one below the limit: the highest total that is
             // accepted.
             r[0].maximumText = QString::number(big);
             r[2].maximumText = QString::number(big - 10);
         }),
         &p, std::nullopt},
        {"total at the limit",
         with([&](auto& r) {
             // big + 10 + (big - 9) equals the limit itself, which is already refused although it
             // would still fit in a qint64.
             r[0].maximumText = QString::number(big);
             r[2].maximumText = QString::number(big - 9);
         }),
         &p, Fail::maximumOverflow},
    };
    for (const Case& c : cases)
        EXPECT_EQ(editFailure([&] { applying(c.rows, {}, Kind::questions, *c.project, {}, false); }), c.expected) << c.name;

    // Renumbers question 2 and puts its maximum below the 7 in one edit. The score is stored under
    // "2", but the message must name the question by its new number, 2b.
    QList<Row> renamed = with([](auto& r) {
        r[1].value = "2b";
        r[1].maximumText = "6";
    });
    try {
        applying(renamed, {}, Kind::questions, p, {}, false);
        // Reached only if the call returns without throwing.
        ADD_FAILURE();
    } catch (const AssessmentListEditing::EditingError& e) {
        EXPECT_EQ(e.description(), QStringLiteral("Opgave 2b heeft al een score die hoger is dan dit maximum."));
    }
}
