/*
 * Checks how an imported workbook is merged into a project. Constructing a WorkbookMerge sorts the
 * workbook's students, questions and scores into additions, duplicates and skipped scores, and
 * throws if the maxima add up too high; applying then returns a changed project. Names and
 * question labels are matched by a folded key, so the tests use different spellings on the two
 * sides. Later tests cover which workbook is kept for export, what happens to recognised names,
 * and the summary for the confirmation. The last one runs a real class workbook through the whole
 * path.
 */
#include "Zervikon/Lists/AssessmentListEditing.h"
#include "Zervikon/MainWindow/WorkbookMergeSummary.h"
#include "Zervikon/Spreadsheet/ImportWorkbook.h"
#include "Zervikon/Workflow/WorkbookMerge.h"
#include "tests/support/ProjectBuilder.h"

#include <QFile>
#include <gtest/gtest.h>

#include <limits>

using namespace zv;
using zv::test::question;
using zv::test::student;

namespace WorkbookMergeTest {

// Leaving out notAttempted gives no value at all, which the merge keeps distinct from a set with
// entries.
Student scored(const QString& name, QMap<QString, qint64> scores, std::optional<QSet<QString>> notAttempted = {})
{
    Student s = student(name);
    s.scores = std::move(scores);
    s.notAttempted = std::move(notAttempted);
    return s;
}

// The bytes are never parsed; the tests just check whether they arrive in the project. The norm
// and the mapping are filled in every time, so a merge that must not take them over can be caught
// doing so. Template data is there on request, since it helps decide whether the workbook becomes
// the template.
SpreadsheetImportSelection selection(QList<Student> students, QList<Question> questions, bool withTemplate = false)
{
    SpreadsheetImportSelection s{{QStringLiteral("klas.xlsx"), QByteArray("PK\x03\x04 workbook")}, {}};
    s.result.students = std::move(students);
    s.result.questions = std::move(questions);
    if (withTemplate)
        s.result.templateData = s.file.contents;
    s.result.norm = 1.5;
    ExcelSupport::ImportMapping mapping;
    mapping.sheetID = QStringLiteral("sheet1");
    s.result.exportMapping = mapping;
    return s;
}

// Reducing students to their names lets one comparison check content and order together.
QStringList names(const QList<Student>& students)
{
    QStringList out;
    for (const Student& s : students)
        out.append(s.name);
    return out;
}

QStringList numbers(const QList<Question>& questions)
{
    QStringList out;
    for (const Question& q : questions)
        out.append(q.number);
    return out;
}

} // namespace WorkbookMergeTest

using namespace WorkbookMergeTest;

TEST(WorkbookMerge, NamesAndLabelsMeetByTheirFoldedKey)
{
    struct Case {
        QString inProject;
        QString imported;
        bool duplicate;
    };
    // Case, accents and runs of white space, tabs and line breaks included, are folded away. A
    // hyphen counts, so "van-Dijk" is not "van Dijk".
    const QList<Case> students = {
        {"jan de vries", " Jan  de Vries ", true},
        {"emile", "Émile", true},
        {"Jan de Vries", "Jan\tde\nVries", true},
        {"Jan de Vries", "Jan de Vries-Smit", false},
        {"van Dijk", "van-Dijk", false},
    };
    for (const Case& c : students) {
        Project p;
        p.students = {student(c.inProject)};
        const WorkbookMerge merge(selection({student(c.imported)}, {}), p);
        // A duplicate is reported in the workbook's spelling, not in the project's.
        EXPECT_EQ(merge.duplicateNames(), c.duplicate ? QStringList{c.imported} : QStringList{}) << c.imported.toStdString();
        EXPECT_EQ(merge.students().size(), c.duplicate ? 0 : 1) << c.imported.toStdString();
    }
    // A leading word such as "Opgave" or "vraag" and the case of the letter do not count, but the
    // dot in "1.a" does.
    const QList<Case> questions = {
        {"3", "Opgave 3", true},
        {"2a", "vraag 2A", true},
        {"2a", "2A", true},
        {"1a", "1.a", false},
        {"4", "5", false},
    };
    for (const Case& c : questions) {
        Project p;
        p.questions = {question(c.inProject)};
        const WorkbookMerge merge(selection({}, {question(c.imported)}), p);
        EXPECT_EQ(merge.duplicateQuestions(), c.duplicate ? QStringList{c.imported} : QStringList{}) << c.imported.toStdString();
        EXPECT_EQ(numbers(merge.questions()), c.duplicate ? QStringList{} : QStringList{c.imported});
    }
}

TEST(WorkbookMerge, ScoresAreHeldAgainstTheQuestionTheyLeadTo)
{
    Project p;
    p.questions = {question("3", 4), question("4", 3)};
    p.students = {student("Bestaand")};
    // "Opgave 3" and "4" meet the project's questions; "5" is new; "9" belongs to no question.
    const QList<Question> imported = {question("Opgave 3", 10), question("4", 5), question("5", 2)};
    // For a matched question the project's maximum holds, not the workbook's: 4 instead of 10 for
    // "3", and 3 instead of 5 for "4". Bob's scores fail one by one: 5 is above 4, 4 is above 3,
    // -1 is below 0, and "9" has no question. The imported maxima would have let his first two
    // through.
    const QList<Student> pupils = {
        scored("Ann", {{"Opgave 3", 4}, {"4", 3}, {"5", 0}}),          // the maxima and 0: all taken
        scored("Bob", {{"Opgave 3", 5}, {"4", 4}, {"5", -1}, {"9", 1}}), // all four skipped
        scored("Cas", {{"5", 2}}, QSet<QString>{"Opgave 3", "9"}),
    };
    const WorkbookMerge merge(selection(pupils, imported), p);
    EXPECT_EQ(numbers(merge.questions()), QStringList{"5"});
    EXPECT_EQ(merge.duplicateQuestions(), (QStringList{"Opgave 3", "4"}));
    EXPECT_EQ(merge.skippedScoreCount(), 4);
    ASSERT_EQ(merge.students().size(), 3);
    // The keys change to the project's labels, so "Opgave 3" becomes "3"; under the old key the
    // score would belong to no question after the merge.
    EXPECT_EQ(merge.students()[0].scores, (QMap<QString, qint64>{{"3", 4}, {"4", 3}, {"5", 0}}));
    EXPECT_TRUE(merge.students()[1].scores.isEmpty());
    // The label is translated here too, and "9" disappears. That is not counted as a skipped
    // score, as Bob's four already make up the total.
    EXPECT_EQ(merge.students()[2].notAttempted, QSet<QString>{"3"});
    EXPECT_FALSE(merge.students()[0].notAttempted.has_value());
    // The student keeps the id from the import.
    EXPECT_EQ(merge.students()[0].id, pupils[0].id);
    EXPECT_TRUE(merge.hasAdditions());
    EXPECT_TRUE(merge.hasWarnings());
    EXPECT_FALSE(merge.keepsTemplate());

    const Project merged = merge.applying(p);
    // What the project already had comes first, and the additions follow in workbook order.
    EXPECT_EQ(numbers(merged.questions), (QStringList{"3", "4", "5"}));
    EXPECT_EQ(names(merged.students), (QStringList{"Bestaand", "Ann", "Bob", "Cas"}));
    EXPECT_EQ(merged.workbook, QByteArray("PK\x03\x04 workbook"));
    EXPECT_EQ(merged.workbookName, QStringLiteral("klas.xlsx"));
    // The file is stored with its name, but without its mapping, because it does not serve as the
    // template; the export is set to a generated workbook instead.
    EXPECT_FALSE(merged.workbookImportMapping.has_value());
    EXPECT_EQ(merged.useGeneratedWorkbookForExport, true);
}

TEST(WorkbookMerge, DuplicatesWithinTheWorkbookAndAgainstNewQuestions)
{
    // The second "Ann" is dropped with its scores, uncounted; "2A" leads to the new "2a".
    const QList<Student> pupils = {scored("Ann", {{"2a", 1}}), scored("ann ", {{"2a", 9}, {"x", 1}}),
                                   scored("Bob", {{"2A", 2}})};
    // The first of two matching questions wins, so "2a" with maximum 2 is the one added. The
    // second student's 9 would be too high and "x" has no question, yet the count stays 0 because
    // a dropped student's scores are not looked at.
    const WorkbookMerge merge(selection(pupils, {question("2a", 2), question("2A", 7)}), Project{});
    EXPECT_EQ(names(merge.students()), (QStringList{"Ann", "Bob"}));
    EXPECT_EQ(merge.duplicateNames(), QStringList{"ann "});
    EXPECT_EQ(merge.duplicateQuestions(), QStringList{"2A"});
    EXPECT_EQ(merge.skippedScoreCount(), 0);
    // Bob's score was entered under "2A" and moves to the spelling of the question that was kept.
    EXPECT_EQ(merge.students()[1].scores, (QMap<QString, qint64>{{"2a", 2}}));
}

TEST(WorkbookMerge, NothingNewChangesNothing)
{
    Project p;
    p.students = {student("Ann")};
    p.questions = {question("1")};
    p.workbook = QByteArray("old");
    p.useGeneratedWorkbookForExport = false;
    // Two ways to bring nothing new: an empty workbook, and one whose student and question are
    // both known already. The second even offers template data, which must not replace the old
    // workbook.
    for (const SpreadsheetImportSelection& s : {selection({}, {}), selection({student("ANN")}, {question("Opgave 1")}, true)}) {
        const WorkbookMerge merge(s, p);
        EXPECT_FALSE(merge.hasAdditions());
        // Only the second selection has students, and its entries are duplicates, so it is the one
        // that warns.
        EXPECT_EQ(merge.hasWarnings(), !s.result.students.isEmpty());
        const Project after = merge.applying(p);
        EXPECT_EQ(after.workbook, QByteArray("old"));
        EXPECT_EQ(after.useGeneratedWorkbookForExport, false);
        EXPECT_EQ(after.students.size(), 1);
    }
}

TEST(WorkbookMerge, TheWorkbookBecomesTheTemplateOnlyForAnEmptyProject)
{
    Project empty;
    // These three start at values that adopting the template has to change, so that each change
    // can be seen.
    empty.hasExplicitQuestionCategories = false;
    empty.clearUnassessedWorkbookScores = true;
    empty.useGeneratedWorkbookForExport = true;
    WorkbookMerge merge(selection({student("Ann")}, {question("1")}, true), empty);
    EXPECT_TRUE(merge.keepsTemplate());
    Project after = merge.applying(empty);
    EXPECT_EQ(after.workbookImportMapping, merge.selection().result.exportMapping);
    EXPECT_EQ(after.hasExplicitQuestionCategories, true);
    EXPECT_FALSE(after.useGeneratedWorkbookForExport.has_value());
    EXPECT_FALSE(after.clearUnassessedWorkbookScores.has_value());
    // An empty project takes over the workbook's norm of 1.5; further down, a project with a
    // student keeps its own 2.0.
    EXPECT_EQ(after.provisionalNorm, 1.5);

    // The same empty project, but without template data: the workbook does not become the
    // template, and the flag for explicit categories stays as it was.
    merge = WorkbookMerge(selection({student("Ann")}, {question("1")}, false), empty);
    EXPECT_FALSE(merge.keepsTemplate());
    after = merge.applying(empty);
    EXPECT_FALSE(after.workbookImportMapping.has_value());
    EXPECT_EQ(after.hasExplicitQuestionCategories, false);
    EXPECT_EQ(after.useGeneratedWorkbookForExport, true);

    // One student is enough for a project to count as not empty, even with no questions in it.
    Project withStudents;
    withStudents.students = {student("Bob")};
    withStudents.provisionalNorm = 2.0;
    merge = WorkbookMerge(selection({student("Ann")}, {question("1")}, true), withStudents);
    EXPECT_FALSE(merge.keepsTemplate());
    EXPECT_EQ(merge.applying(withStudents).provisionalNorm, 2.0);
}

TEST(WorkbookMerge, AddedStudentsReopenTheNameSearchOfEveryPage)
{
    Project p;
    p.students = {student("Bob")};
    // A page whose name search is finished, with a suggestion made when Bob was the only student.
    PageAnalysis analysis;
    analysis.name = QStringLiteral("Bob");
    analysis.suggestedName = QStringLiteral("Bob");
    analysis.suggestedNames = QList<QString>{QStringLiteral("Bob")};
    analysis.nameSearchComplete = true;
    p.ocr.insert(PageRef{}, analysis);

    // New questions have no bearing on whose page it is, so the finished search stands.
    const Project onlyQuestions = WorkbookMerge(selection({}, {question("1")}), p).applying(p);
    EXPECT_EQ(onlyQuestions.ocr.first().suggestedName, QStringLiteral("Bob"));
    EXPECT_EQ(onlyQuestions.ocr.first().nameSearchComplete, true);

    // A new student may fit a page better than the earlier suggestion, so the suggestions go and
    // the search is marked as not complete. The name read from the page stays, as it does not
    // depend on the class list.
    const Project withStudent = WorkbookMerge(selection({student("Ann")}, {}), p).applying(p);
    const PageAnalysis& after = withStudent.ocr.first();
    EXPECT_FALSE(after.suggestedName.has_value());
    EXPECT_FALSE(after.suggestedNames.has_value());
    EXPECT_EQ(after.nameSearchComplete, false);
    EXPECT_EQ(after.name, QStringLiteral("Bob"));
}

TEST(WorkbookMerge, MaximaThatReachTheLargestTotalAreRefused)
{
    const qint64 largest = std::numeric_limits<qint64>::max();
    struct Case {
        QList<qint64> project, imported;
        bool refused;
    };
    // The project's maxima and those of the new questions must together stay below the largest
    // qint64. With largest - 5, adding 5 lands on the limit and is refused, while adding 4 ends
    // one below it and passes. The third case is refused without any import at all.
    const QList<Case> cases = {
        {{largest - 5}, {5}, true},            // exactly the largest value
        {{largest - 5}, {4}, false},
        {{largest}, {}, true},
        {{largest - 1}, {1, 1}, true},         // overflow
        {{1}, {largest - 2}, false},
    };
    for (const Case& c : cases) {
        Project p;
        // The project's labels are plain numbers and the imported ones begin with "n", so no
        // question drops out of the sum as a duplicate.
        for (qint64 m : c.project)
            p.questions.append(question(QString::number(p.questions.size() + 1), m));
        QList<Question> imported;
        for (qint64 m : c.imported)
            imported.append(question(QStringLiteral("n%1").arg(imported.size()), m));
        // The constructor does the check. The line after it is reached when nothing was thrown,
        // and the handler covers the opposite, so both outcomes are held against refused.
        try {
            WorkbookMerge merge(selection({}, imported), p);
            EXPECT_FALSE(c.refused) << c.imported.size();
        } catch (const AssessmentListEditing::EditingError& e) {
            EXPECT_TRUE(c.refused) << c.imported.size();
            EXPECT_EQ(e.kind(), AssessmentListEditing::EditingError::Case::maximumOverflow);
        }
    }
    // A duplicate's maximum does not count.
    Project p;
    p.questions = {question("1", largest - 1)};
    // If the 5 were counted, largest - 1 would go over the limit and the constructor would throw.
    EXPECT_NO_THROW(WorkbookMerge(selection({}, {question("Opgave 1", 5)}), p));
}

TEST(WorkbookMerge, SummaryCarriesWhatTheConfirmationShows)
{
    Project p;
    p.students = {student("Ann")};
    p.questions = {question("1", 2)};
    // Bob is the addition. His 3 is above the project's maximum of 2 for question 1, which gives
    // the one skipped score.
    const WorkbookMerge merge(selection({student("Ann"), scored("Bob", {{"1", 3}})}, {question("1")}), p);
    EXPECT_EQ(WorkbookMergeSummary::of(merge),
              (WorkbookMergeSummary{.hasAdditions = true, .duplicateNames = {"Ann"}, .duplicateQuestions = {"1"}, .skippedScoreCount = 1}));
}

TEST(WorkbookMerge, TheClassWorkbookMergesIntoEmptyAndPartlyFilledProjects)
{
    // The folder is joined to the file name at compile time, so the macro has to expand to a
    // string literal.
    QFile file(QStringLiteral(ZERVIKON_SHARED_DATA "/klas-4b/leerlingen.xlsx"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const ProjectImportFile read{QStringLiteral("leerlingen.xlsx"), file.readAll()};
    const ExcelSupport::ImportWorkbook inspected = ExcelSupport::inspectImport(read.contents, read.name);
    // The suggestion is dereferenced next, so the test has to stop here if there is none.
    ASSERT_TRUE(inspected.suggestion.has_value());
    const SpreadsheetImportSelection accepted{read, inspected.parse(inspected.suggestion->mapping)};

    const WorkbookMerge fresh(accepted, Project{});
    EXPECT_FALSE(fresh.hasWarnings());
    EXPECT_EQ(fresh.students().size(), 24);
    EXPECT_EQ(numbers(fresh.questions()), (QStringList{"1", "2a", "2b", "3", "4a", "4b", "5", "6"}));
    // Whether template data exists depends on the workbook read, so the expectation follows the
    // parsed result instead of a fixed value.
    EXPECT_EQ(fresh.keepsTemplate(), accepted.result.templateData.has_value());
    const Project imported = fresh.applying(Project{});
    EXPECT_EQ(imported.workbook, read.contents);
    EXPECT_EQ(imported.students.first().name, QStringLiteral("Sem Bakker"));
    EXPECT_EQ(imported.students.first().scores.value("4a"), 3);

    // A project with two of the pupils (written differently) and question 2a worth only 1 point.
    Project partly;
    partly.students = {student("zoe van den berg"), student("SEM  BAKKER")};
    partly.questions = {question("Opgave 2a", 1), question("7", 4)};
    const WorkbookMerge merge(accepted, partly);
    // The duplicates come in workbook order: the project lists Zoë first, the result lists Sem
    // first.
    EXPECT_EQ(merge.duplicateNames(), (QStringList{"Sem Bakker", "Zoë van den Berg"}));
    EXPECT_EQ(merge.duplicateQuestions(), QStringList{"2a"});
    EXPECT_EQ(merge.students().size(), 22);
    // The expected count is worked out from the parsed workbook: scores for 2a above the project's
    // maximum of 1. The two known pupils are left out because the merge drops their scores without
    // counting them.
    qint64 above = 0;
    for (const Student& s : accepted.result.students)
        if (s.name != QStringLiteral("Sem Bakker") && s.name != QStringLiteral("Zoë van den Berg"))
            above += s.scores.value("2a", 0) > 1;
    EXPECT_EQ(merge.skippedScoreCount(), above);
    // Without a score above 1 the comparison before this would be 0 against 0 and prove nothing.
    EXPECT_GT(above, 0);
    for (const Student& s : merge.students())
        EXPECT_LE(s.scores.value("Opgave 2a", 0), 1) << s.name.toStdString();
    const Project after = merge.applying(partly);
    // The project's two questions keep their spelling and place. Of the workbook's eight, 2a is
    // already there and the other seven follow in their own order.
    EXPECT_EQ(numbers(after.questions), (QStringList{"Opgave 2a", "7", "1", "2b", "3", "4a", "4b", "5", "6"}));
    // The 2 pupils already present and the 22 added make 24, the same number as in the workbook.
    EXPECT_EQ(after.students.size(), 24);
    EXPECT_EQ(after.useGeneratedWorkbookForExport, true);
}
