/*
 * Checks how a Project is turned into the texts, tones and flags of the results page, and which
 * changes to the stored grading settings are accepted. Most tests build a small class with
 * fourStudents, pass it through derive, which fixes the locale to Dutch, and compare cells or
 * overview entries with worked-out values. A presentation is a snapshot, so after changing the
 * project a test has to derive again before reading it. The ResultsActions tests take a project,
 * sometimes with its presentation, and expect a changed copy or a decision to apply, confirm or do
 * nothing.
 */
#include "Zervikon/Model/Project.h"
#include "Zervikon/Results/ResultsPresentation.h"
#include "tests/support/DefaultLocale.h"
#include "tests/support/ProjectBuilder.h"

#include <gtest/gtest.h>
#include <limits>

using namespace zv;

namespace ResultsPresentationTest {

// Passed explicitly so that decimal commas and Dutch texts do not depend on the machine's locale.
const QLocale dutch(QLocale::Dutch, QLocale::Netherlands);
// The ordinary tone, against which the insufficient and secondary cells stand out.
constexpr auto Tone = ResultsCell::Tone::primary;

// Four students over one question of 10 points, scored `points` (none: unscored).
Project fourStudents(QList<std::optional<qint64>> points, std::optional<QString> category = std::nullopt)
{
    Project p = test::classProject({"A", "B", "C", "D"}, {"1"});
    p.questions[0].maxPoints = 10;
    p.questions[0].category = category;
    // An empty entry stores no score at all, which is different from a score of 0. The list may
    // hold at most four entries, since each one indexes a student.
    for (qsizetype i = 0; i < points.size(); ++i)
        if (points[i])
            p.students[i].scores.insert("1", *points[i]);
    return p;
}

ResultsPresentation derive(const Project& p, bool recognizing = false)
{
    return ResultsPresentation::derive(p, std::nullopt, recognizing, dutch);
}

// Collects one column's texts from top to bottom. The index must exist in each row, and it shifts
// when category columns are shown.
QStringList column(const ResultsTable& table, qsizetype index)
{
    QStringList texts;
    for (const auto& row : table.rows)
        texts << row[index].text;
    return texts;
}

} // namespace ResultsPresentationTest

using namespace ResultsPresentationTest;

TEST(ResultsPresentation, States)
{
    Project p = test::classProject({"A"}, {});
    // The score refers to a question the project does not have. Having no questions decides the
    // state before scores matter.
    p.students[0].scores = {{"1", 3}};
    EXPECT_EQ(derive(p).state, ResultsPresentation::State::noQuestions);
    // 11 is above the question's maximum of 10, so the calculation refuses the whole class instead
    // of skipping one student.
    p = fourStudents({3, 11, 2, 1});
    EXPECT_EQ(derive(p).state, ResultsPresentation::State::failed) << "a score above the maximum";
    p.students[1].scores["1"] = 10;
    EXPECT_EQ(derive(p).state, ResultsPresentation::State::results);
    // The copy keeps the number "1", and numbers must be unique because scores are looked up by
    // them.
    p.questions.append(p.questions[0]);
    EXPECT_EQ(derive(p).state, ResultsPresentation::State::failed) << "two questions with the same number";

    // A class without students is not an error: the page shows 0/0 and an empty table.
    Project empty = test::classProject({}, {"1"});
    const ResultsPresentation page = derive(empty);
    EXPECT_EQ(page.state, ResultsPresentation::State::results);
    EXPECT_EQ(page.overview[0].value, "0/0");
    EXPECT_TRUE(page.students.rows.isEmpty());
}

TEST(ResultsPresentation, OverviewAndGradeColours)
{
    // At N = 1 the Cito grade is 1 + 9 · points / 10.
    Project p = fourStudents({0, 4, 5, 10});
    p.provisionalNorm = 1.0;
    ResultsPresentation page = derive(p);
    // Without categories the columns are name, points and grade, so index 2 is the grade. 4 points
    // give 1 + 9 · 0.4 = 4.6.
    EXPECT_EQ(column(page.students, 2), (QStringList{"1,0", "4,6", "5,5", "10,0"}));
    EXPECT_EQ(page.students.rows[0][2].tone, ResultsCell::Tone::insufficient);
    EXPECT_EQ(page.students.rows[1][2].tone, ResultsCell::Tone::insufficient);
    EXPECT_EQ(page.students.rows[2][2].tone, ResultsCell::Tone::primary) << "5.5 is sufficient";
    EXPECT_EQ(page.overview[0].value, "4/4");
    // The average number of points is (0 + 4 + 5 + 10) / 4 = 4.75, shown with one decimal.
    EXPECT_EQ(page.overview[1].value, "4,8");
    EXPECT_EQ(page.overview[2].value, QString::fromUtf8("1,0\u201310,0"));
    EXPECT_EQ(page.overview[3].title, "Gemiddeld voorlopig cijfer");
    EXPECT_EQ(page.overview[4].value, "2");
    EXPECT_EQ(page.overview[5].value, "1");

    // Finalizing changes the wording only; the average grade itself must stay the same.
    p.gradesFinalized = true;
    const ResultsPresentation finalPage = derive(p);
    EXPECT_EQ(finalPage.overview[3].title, "Gemiddeld cijfer");
    EXPECT_EQ(finalPage.overview[3].value, page.overview[3].value);
    EXPECT_EQ(finalPage.norm.title, "Normering");
    EXPECT_EQ(finalPage.norm.statusTitle, "Cijfers voorlopig maken");
}

TEST(ResultsPresentation, ShownNumbersAreDutchWhateverTheTeachersLocale)
{
    // At N = 1 the Cito grades are 1 + 9 · points / 10; the category average is 23 of 40 points.
    Project p = fourStudents({3, 6, 5, 9}, QString("R"));
    p.provisionalNorm = 1.0;
    const struct {
        // The C locale gets the Dutch summary, and US English gets the English one.
        QLocale teacher;
        const char* summaryStart;
    } cases[] = {
        {QLocale::c(), "Klas: gemiddeld 5,75 punten"},
        {QLocale(QLocale::English, QLocale::UnitedStates), "Klas: average 5.75 points"},
        {QLocale(QLocale::Dutch, QLocale::Netherlands), "Klas: gemiddeld 5,75 punten"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.teacher.name().toStdString());
        // Has to stay alive during the derive call below, which is given no locale and so depends
        // on the default.
        const test::DefaultLocale system(c.teacher);
        const ResultsPresentation page = ResultsPresentation::derive(p, std::nullopt, false);
        const QLocale dutchNumbers(QLocale::Dutch);
        // Question 1 has category R, so four RTTI columns come between name and points and the
        // grade moves from index 2 to 6.
        EXPECT_EQ(column(page.students, 6), (QStringList{"3,7", "6,4", "5,5", "9,1"}));
        // The average of 23 / 4 = 5.75 is rounded to one decimal here, while the class summary
        // keeps both decimals.
        EXPECT_EQ(page.overview[1].value, "5,8");
        EXPECT_EQ(page.questions.rows[0][3].text, "5,8/10");
        // The expected text is built from the report's own value, so this checks the formatting
        // and not the statistic.
        EXPECT_EQ(page.questions.rows[0][4].text, dutchNumbers.toString(*page.report.questions[0].pValue, 'f', 2));
        ASSERT_EQ(page.categories.size(), 1);
        // 23 of 40 points is 57.5%, with a decimal comma in each of the three locales.
        EXPECT_EQ(page.categories[0].percentage, "57,5%");
        // Checked first because the next line dereferences the optional.
        ASSERT_TRUE(page.norm.calculatedNorm);
        EXPECT_EQ(page.norm.calculatedText, "Berekende N-term (P90) " + dutchNumbers.toString(*page.norm.calculatedNorm, 'f', 2));
        // The class summary's language, and with it its numbers, follow the teacher's locale.
        ASSERT_TRUE(page.summary);
        EXPECT_TRUE(page.summary->startsWith(QString::fromUtf8(c.summaryStart))) << page.summary->toStdString();
    }
}

TEST(ResultsPresentation, NobodyComplete)
{
    // No scores at all, so everything that needs a complete student falls back to the absent text,
    // while counts still show 0.
    const ResultsPresentation page = derive(fourStudents({std::nullopt, std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_EQ(page.overview[0].value, "0/4");
    for (int i = 1; i < 6; ++i)
        EXPECT_EQ(page.overview[i].value, ResultsFormat::absent) << i;
    for (const auto& row : page.students.rows)
        for (int c : {1, 2}) {
            // Points and grade are both dimmed for a student without a full set of scores.
            EXPECT_EQ(row[c].text, ResultsFormat::absent);
            EXPECT_EQ(row[c].tone, ResultsCell::Tone::secondary);
        }
    const auto& q = page.questions.rows[0];
    EXPECT_EQ(q[1].text, "0");
    // The average is unknown but the maximum is not, so the cell shows an em dash over 10 and
    // keeps its ordinary tone.
    EXPECT_EQ(q[2].text, QString::fromUtf8("\u2014/10"));
    EXPECT_EQ(q[2].tone, Tone) << "a dash with a maximum is not the absent dash";
    EXPECT_EQ(q[3].text, ResultsFormat::absent);
    EXPECT_EQ(q[4].text, ResultsFormat::absent);
    EXPECT_EQ(page.summary, std::nullopt);
}

TEST(ResultsPresentation, RTTIColumnsAndCategories)
{
    // No question has a category here, which is the baseline for the narrower width and the
    // smaller number of columns.
    ResultsPresentation page = derive(fourStudents({10, 0, 5, 10}));
    EXPECT_FALSE(page.showsRTTI);
    EXPECT_FALSE(page.showsCategories);
    EXPECT_EQ(page.minimumColumnWidth, 490);
    EXPECT_EQ(page.questions.columns.size(), 5);
    EXPECT_EQ(page.students.columns.size(), 3);

    // One category is enough to switch the category view on. " t 1 " is recognised as T1 despite
    // its case and spaces.
    page = derive(fourStudents({10, 0, 5, std::nullopt}, QString(" t 1 ")));
    EXPECT_TRUE(page.showsCategories);
    EXPECT_EQ(page.minimumColumnWidth, 560);
    EXPECT_EQ(page.questions.columns[1].title, "RTTI");
    EXPECT_EQ(page.questions.rows[0][1].text, "T1");
    QStringList heads;
    for (const auto& c : page.students.columns)
        heads << c.title;
    // All four RTTI columns appear although only T1 is used, so the R column holds just the absent
    // text.
    EXPECT_EQ(heads, (QStringList{"Leerling", "R", "T1", "T2", "I", "Punten", "Cijfer"}));
    EXPECT_EQ(column(page.students, 2), (QStringList{"10/10", "0/10", "5/10", ResultsFormat::absent}));
    EXPECT_EQ(page.students.rows[0][1].text, ResultsFormat::absent);
    ASSERT_EQ(page.categories.size(), 1);
    EXPECT_EQ(page.categories[0].name, "T1");
    // The mean of the students' own fractions: (1 + 0 + 0.5) / 3 = 50%. The fourth student has no
    // score and is not counted as 0.
    EXPECT_EQ(page.categories[0].percentage, "50%");
    EXPECT_EQ(page.categories[0].reviewed, "3 beoordeeld");

    Project own = fourStudents({std::nullopt, std::nullopt, std::nullopt, std::nullopt}, QString("eigen"));
    // R is added after the question with the free category and is still listed first, which puts
    // "eigen" at index 1.
    own.questions.append(test::question("2", 3, QString("R")));
    page = derive(own);
    ASSERT_EQ(page.categories.size(), 2);
    EXPECT_EQ(page.categories[1].name, "eigen");
    // With nobody scored there is no fraction to show, and an empty value is kept apart from 0%.
    EXPECT_EQ(page.categories[1].fraction, std::nullopt);
    EXPECT_EQ(page.categories[1].percentage, ResultsFormat::absent);
    EXPECT_EQ(page.categories[1].reviewed, "0 beoordeeld");
}

TEST(ResultsPresentation, NegativeRitIsRed)
{
    // Two questions: the strong students have question 2 wrong, the weak ones right.
    Project p = test::classProject({"A", "B", "C", "D"}, {"1", "2"});
    p.questions[0].maxPoints = 10;
    p.questions[1].maxPoints = 1;
    const qint64 first[] = {10, 9, 1, 0}, second[] = {0, 0, 1, 1};
    // The totals are 10, 9, 2 and 1. Full marks on question 2 thus go to the two lowest totals,
    // which makes its correlation with the grade negative.
    for (int i = 0; i < 4; ++i)
        p.students[i].scores = {{"1", first[i]}, {"2", second[i]}};
    p.provisionalNorm = 1.0;
    const ResultsPresentation page = derive(p);
    ASSERT_TRUE(page.report.questions[1].ritValue);
    EXPECT_LT(*page.report.questions[1].ritValue, 0);
    // Without categories index 4 is the rit column. Only the negative value gets the warning tone.
    EXPECT_EQ(page.questions.rows[1][4].tone, ResultsCell::Tone::insufficient);
    EXPECT_EQ(page.questions.rows[0][4].tone, Tone);
}

TEST(ResultsPresentation, StandardGradesFollowTheNorm)
{
    Project p = fourStudents({3, 6, std::nullopt, 10});
    p.provisionalGradeMethod = ProvisionalGradeMethod::standard;
    // At this norm the two methods differ: for 3 of 10 points standard gives 1.3 + 0.3 · 8.7 = 3.9
    // and Cito 1.3 + 2.7 = 4.0, so a mix-up would show.
    p.provisionalNorm = 1.3;
    const ResultsPresentation page = derive(p);
    ASSERT_EQ(page.grades.size(), 4);
    // Index 2 has no score and therefore no earned points to dereference; its grade has to be
    // empty.
    for (int i : {0, 1, 3})
        EXPECT_EQ(page.grades[i], ResultsSummary::provisionalGrade(*page.report.students[i].earnedPoints, 10, 1.3,
                                                                   ProvisionalGradeMethod::standard));
    EXPECT_EQ(page.grades[2], std::nullopt);
    // Without a stored method the Cito grades are used.
    p.provisionalGradeMethod.reset();
    const ResultsPresentation cito = derive(p);
    for (qsizetype i = 0; i < 4; ++i)
        EXPECT_EQ(cito.grades[i], cito.report.students[i].citoGrade);
}

TEST(ResultsPresentation, ExportReasons)
{
    Project p = fourStudents({1, 2, 3, 4});
    EXPECT_TRUE(derive(p).canExport);
    // A running recognition blocks the export even when students and questions are present, and
    // the reason says what to wait for.
    EXPECT_EQ(derive(p, true).exportReason, "Wacht tot de herkenning klaar is om te exporteren.");
    EXPECT_FALSE(derive(p, true).canExport);
    Project noStudents = test::classProject({}, {"1"});
    EXPECT_EQ(derive(noStudents).exportReason, "Voeg leerlingen en opgaven toe om de punten naar Excel te exporteren.");
}

TEST(ResultsActions, StoredSettings)
{
    const Project p = test::classProject({"A"}, {"1"});
    // Nothing is stored yet, so these are the defaults: norm 0.5, the Cito method and grades not
    // final.
    EXPECT_EQ(ResultsActions::norm(p), 0.5);
    EXPECT_EQ(ResultsActions::gradeMethod(p), ProvisionalGradeMethod::cito);
    EXPECT_FALSE(ResultsActions::gradesFinalized(p));
    // The range is 0 to 2 with both ends allowed. NaN has to be refused as well, and a plain
    // comparison with the bounds is false for it.
    for (double refused : {-0.01, 2.01, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()})
        EXPECT_EQ(ResultsActions::withNorm(p, refused), std::nullopt) << refused;
    for (double stored : {0.0, 1.37, 2.0})
        EXPECT_EQ(ResultsActions::withNorm(p, stored)->provisionalNorm, stored);
    EXPECT_EQ(ResultsActions::withGradeMethod(p, ProvisionalGradeMethod::standard).provisionalGradeMethod,
              ProvisionalGradeMethod::standard);
    const Project finalized = ResultsActions::withGradesFinalized(p, true);
    EXPECT_EQ(finalized.gradesFinalized, true);
    // Undoing clears the field, so a stored value is either true or absent.
    EXPECT_EQ(ResultsActions::withGradesFinalized(finalized, false).gradesFinalized, std::nullopt) << "never stored false";
}

TEST(ResultsActions, Confirmations)
{
    // One of the four students has no score, and that is what makes both actions ask first.
    Project p = fourStudents({2, 4, 6, std::nullopt});
    ResultsPresentation page = derive(p);
    ASSERT_TRUE(page.norm.calculatedNorm);
    EXPECT_EQ(ResultsActions::useCalculatedNorm(p, page), ResultsActions::Decision::confirm);
    EXPECT_EQ(ResultsActions::toggleFinalized(p), ResultsActions::Decision::confirm);
    // With the last score filled in the class is complete and no question is needed. The norm from
    // totals 2, 4, 6 and 8 is 2 - 2 · 7.4 / 10 = 0.52.
    p.students[3].scores["1"] = 8;
    page = derive(p);
    EXPECT_EQ(ResultsActions::useCalculatedNorm(p, page), ResultsActions::Decision::apply);
    EXPECT_EQ(ResultsActions::toggleFinalized(p), ResultsActions::Decision::apply);
    // A millionth away counts as the same norm, because the comparison allows for rounding. The
    // action is then unavailable and the decision is none.
    p.provisionalNorm = *page.norm.calculatedNorm + 0.000001;
    page = derive(p);
    EXPECT_FALSE(page.norm.canUseCalculated);
    EXPECT_EQ(page.norm.useCalculatedReason, "Deze norm is al ingesteld.");
    EXPECT_EQ(ResultsActions::useCalculatedNorm(p, page), ResultsActions::Decision::none);

    Project incomplete = fourStudents({std::nullopt, 1, 1, 1});
    incomplete.gradesFinalized = true;
    EXPECT_EQ(ResultsActions::toggleFinalized(incomplete), ResultsActions::Decision::apply) << "never asks to unfinalise";
    // With no students nobody is incomplete, so there is nothing to confirm.
    EXPECT_EQ(ResultsActions::toggleFinalized(test::classProject({}, {})), ResultsActions::Decision::apply) << "0 of 0";
}
