/*
 * Checks the grade formulas, the order of input validation and the class statistics that
 * ResultsSummary computes from questions and students. The grade tests compare provisionalGrade
 * with known values and with a second implementation written out in this file. The later tests
 * build input with rq and rs, run ResultsSummary::calculate and compare the report with totals
 * worked out by hand. Invalid input is reported by an exception, whose case errorOf returns. The
 * last test runs a class of 24 students from a JSON file through the same calculation.
 */
#include "Zervikon/Results/ResultsSummary.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <numeric>

using namespace zv;

namespace {

constexpr auto standard = ProvisionalGradeMethod::standard;
constexpr auto cito = ProvisionalGradeMethod::cito;
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// The grade formulas written out once more, step by step, independently of the code under test.
double referenceRound(double x)
{
    // Nearest integer of x·10, halves away from zero, then back to tenths.
    const double scaled = x * 10;
    // Truncation goes towards zero, so the rest carries the sign of x and both directions can be
    // tested. 3.25 becomes 32.5, then whole 32 and rest 0.5, which gives 33 and 3.3.
    const double whole = std::trunc(scaled);
    const double rest = scaled - whole;
    double rounded = whole;
    if (rest >= 0.5)
        rounded = whole + 1;
    else if (rest <= -0.5)
        rounded = whole - 1;
    return rounded / 10;
}

double referenceStandard(qint64 s, qint64 l, double n)
{
    const double ratio = double(s) / double(l);
    const double g = n + ratio * (10 - n);
    // Both limits are needed: n may be far above 10 or below 1, and the line then starts outside
    // the grade scale.
    if (g >= 10)
        return 10;
    return referenceRound(g < 1 ? 1 : g);
}

// The base line rises 9 over the full range and is bounded by two lines, one through grade 1 at no
// points and one through 10 at full marks. One runs at twice the normal slope and the other at
// half, swapping with the side of 1 on which n lies.
double referenceCito(qint64 s, qint64 l, double n)
{
    const double base = n + (double(s) / double(l)) * 9;
    const double d = 9 / double(l);
    const double low = 1 + (n > 1 ? 2 : 0.5) * d * double(s);
    const double high = 10 - (n > 1 ? 0.5 : 2) * d * double(l - s);
    double value = base;
    // Above 1 the lowest line wins. For 38 of 40 with n = 2 the base is 10.55, but high is 10 -
    // 0.5 · 0.225 · 2 = 9.775, so the grade is 9.8.
    if (n > 1)
        value = std::min(base, std::min(low, high));
    else if (n < 1)
        value = std::max(base, std::max(low, high));
    return referenceRound(value);
}

// The category is optional, so a question can be made without one.
ResultsQuestion rq(const QString& number, qint64 maxPoints, std::optional<QString> category = std::nullopt)
{
    return {number, maxPoints, std::move(category)};
}

// Scores are keyed by question number. A number in notAttempted may have a score as well; the
// tests for skipped questions rely on that.
ResultsStudent rs(const QString& name, QMap<QString, qint64> scores, QSet<QString> notAttempted = {})
{
    return {name, std::move(scores), std::move(notAttempted)};
}

// Runs the calculation for its error alone and drops the report. Only CalculationError is caught,
// so another exception still fails the test by itself.
ResultsSummary::CalculationError::Case errorOf(const QList<ResultsQuestion>& questions,
                                               const QList<ResultsStudent>& students, std::optional<double> norm)
{
    try {
        ResultsSummary::calculate(questions, students, norm);
    } catch (const ResultsSummary::CalculationError& e) {
        return e.errorCase();
    }
    // Reached only when nothing was thrown. The failure is recorded here, because the default case
    // returned next could happen to equal the expected one.
    ADD_FAILURE() << "no error";
    return {};
}

} // namespace

TEST(ProvisionalGrade, KnownGrades)
{
    struct Case {
        qint64 s, l;
        double n, standardGrade, citoGrade;
    };
    // In the order points, maximum, norm, standard grade, Cito grade. At norm 1 the two methods
    // agree; at 33 of 40 with 1.3 they give 8.5 and 8.7.
    const Case cases[] = {
        {27, 40, 1.0, 7.1, 7.1}, {27, 40, 0.5, 6.9, 6.6}, {33, 40, 1.3, 8.5, 8.7}, {38, 40, 2.0, 9.6, 9.8},
        {6, 40, 0.0, 1.5, 1.7},  {0, 40, 0.0, 1.0, 1.0},  {40, 40, 0.5, 10.0, 10.0},
        // Exact halves round up: 1 + 9·1/4 = 3.25 and 1 + 9·3/4 = 7.75; 1 + 9·6/24 as in the class data.
        {1, 4, 1.0, 3.3, 3.3},   {3, 4, 1.0, 7.8, 7.8},   {6, 24, 1.0, 3.3, 3.3},
    };
    for (const Case& c : cases) {
        // Exact comparison works here because a whole number of tenths divided by 10 is the same
        // double as the literal.
        EXPECT_EQ(ResultsSummary::provisionalGrade(c.s, c.l, c.n, standard), c.standardGrade) << c.s << "/" << c.l << " N=" << c.n;
        EXPECT_EQ(ResultsSummary::provisionalGrade(c.s, c.l, c.n, cito), c.citoGrade) << c.s << "/" << c.l << " N=" << c.n;
    }
}

TEST(ProvisionalGrade, AgreesWithTheFormulasWrittenOut)
{
    // The values lie close on both sides of 1, where the Cito rule changes, and go far outside 0
    // to 2. The calculation itself asks only for a finite norm.
    const double norms[] = {-3, -0.5, 0, 0.1, 0.25, 0.5, 0.7, 0.99, 1, 1.01, 1.3, 1.5, 1.75, 2, 2.5, 7, 1e6};
    int checked = 0;
    for (qint64 l = 1; l <= 60; ++l) {
        for (qint64 s = 0; s <= l; ++s) {
            for (double n : norms) {
                const auto st = ResultsSummary::provisionalGrade(s, l, n, standard);
                const auto ci = ResultsSummary::provisionalGrade(s, l, n, cito);
                // Both optionals must hold a grade before they are dereferenced below.
                ASSERT_TRUE(st && ci);
                // Compared bit for bit, so a different order of floating-point steps on either
                // side can fail near a half.
                ASSERT_EQ(*st, referenceStandard(s, l, n)) << s << "/" << l << " N=" << n;
                ASSERT_EQ(*ci, referenceCito(s, l, n)) << s << "/" << l << " N=" << n;
                ASSERT_GE(*st, 1.0);
                ASSERT_LE(*st, 10.0);
                ASSERT_GE(*ci, 1.0);
                ASSERT_LE(*ci, 10.0);
                ++checked;
            }
        }
    }
    // Guards against loops that silently check too little: 1890 pairs of points and maximum times
    // 17 norms is 32130.
    EXPECT_GT(checked, 30000);
}

TEST(ProvisionalGrade, ExactHalvesRoundAwayFromZero)
{
    // With N = 1 and a maximum that is a power of two, 1 + 9·S/L is exact in binary. Wherever ten
    // times it lies exactly on a half, the grade must be the upper tenth.
    int halves = 0;
    for (qint64 l : {2, 4, 8, 16, 32, 64}) {
        for (qint64 s = 0; s <= l; ++s) {
            // 10·(1 + 9s/l) = (10l + 90s)/l; a half when 2·(10l + 90s) is an odd multiple of l.
            const qint64 twice = 2 * (10 * l + 90 * s);
            // Skips sums that do not end on a half. For 1 of 4 twice is 260 and 260 / 4 = 65 is
            // odd, so ten times the grade is 32.5.
            if (twice % l != 0 || (twice / l) % 2 == 0)
                continue;
            // Whole-number arithmetic up to the last division, so no rounding slips in: (65 + 1) /
            // 2 = 33, and so 3.3.
            const double upper = double((twice / l + 1) / 2) / 10;
            EXPECT_EQ(ResultsSummary::provisionalGrade(s, l, 1.0, standard), upper) << s << "/" << l;
            EXPECT_EQ(ResultsSummary::provisionalGrade(s, l, 1.0, cito), upper) << s << "/" << l;
            ++halves;
        }
    }
    // The halves occur at one quarter and three quarters of each maximum from 4 to 64, which is
    // ten in all. For 2 there are none, since 1 of 2 is exactly 5.5.
    EXPECT_GE(halves, 10);
}

TEST(ProvisionalGrade, NoGradeForInvalidInput)
{
    // No grade for a maximum of 0, for points below 0 or above the maximum, or for a norm that is
    // not finite.
    EXPECT_EQ(ResultsSummary::provisionalGrade(0, 0, 1, standard), std::nullopt);
    EXPECT_EQ(ResultsSummary::provisionalGrade(-1, 10, 1, cito), std::nullopt);
    EXPECT_EQ(ResultsSummary::provisionalGrade(11, 10, 1, standard), std::nullopt);
    EXPECT_EQ(ResultsSummary::provisionalGrade(5, 10, inf, cito), std::nullopt);
    EXPECT_EQ(ResultsSummary::provisionalGrade(5, 10, -inf, standard), std::nullopt);
    EXPECT_EQ(ResultsSummary::provisionalGrade(5, 10, notANumber, standard), std::nullopt);
    // A finite norm is accepted however extreme it is, and the result stays on the scale from 1 to
    // 10.
    EXPECT_EQ(ResultsSummary::provisionalGrade(10, 10, 40, standard), 10.0);
    EXPECT_EQ(ResultsSummary::provisionalGrade(0, 10, -40, cito), 1.0);
}

TEST(RTTICategory, TolerantParsing)
{
    // Each text is parsed alone; an empty expected value means it is not an RTTI category.
    struct Case {
        const char* text;
        std::optional<RTTICategory> expected;
    };
    // Case and whitespace are ignored, also inside the text, but the rest must match in full:
    // "Reproductie" is not read as R by its first letter.
    const Case cases[] = {
        {"R", RTTICategory::R},   {" t 1 ", RTTICategory::T1}, {"t1", RTTICategory::T1}, {"T\t2\n", RTTICategory::T2},
        {"i", RTTICategory::I},   {"T3", std::nullopt},        {"RT", std::nullopt},     {"", std::nullopt},
        {"  ", std::nullopt},     {"Reproductie", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseRTTICategory(QString::fromUtf8(c.text)), c.expected) << c.text;
    EXPECT_EQ(parseRTTICategory(std::optional<QString>()), std::nullopt);
    EXPECT_EQ(rawValueString(RTTICategory::T2), QStringLiteral("T2"));
}

TEST(ResultsSummary, ValidationOrderAndTexts)
{
    using Case = ResultsSummary::CalculationError::Case;
    // Question 2 has a maximum of 0, which is allowed. Only negative maxima are refused.
    const QList<ResultsQuestion> good{rq("1", 3), rq("2", 0)};
    const QList<ResultsStudent> fine{rs("A", {{"1", 3}, {"2", 0}, {"unknown", -7}})};
    EXPECT_NO_THROW(ResultsSummary::calculate(good, fine, 1.0)) << "scores of unknown questions are ignored";

    // Input with two faults shows which check comes first: the blank question number is not
    // reported while the norm is NaN.
    EXPECT_EQ(errorOf({rq(" ", 3)}, {}, notANumber), Case::invalidNorm) << "the N-term is checked first";
    EXPECT_EQ(errorOf({rq(" \n", 3)}, {}, 1.0), Case::invalidQuestion);
    // A missing norm is valid and only leaves out the grades, so here the negative maximum is the
    // error.
    EXPECT_EQ(errorOf({rq("1", -1)}, {}, std::nullopt), Case::invalidQuestion);
    EXPECT_EQ(errorOf({rq("1", 1), rq("1", 2)}, {}, 1.0), Case::duplicateQuestion);
    EXPECT_NO_THROW(ResultsSummary::calculate({rq("1", 1), rq("1 ", 2)}, {}, 1.0)) << "compared as stored";
    EXPECT_EQ(errorOf({rq("1", 1), rq("1", -2)}, {}, 1.0), Case::invalidQuestion) << "questions before duplicates";
    // The score is checked against the question's own maximum, so even 1 is too much for question
    // 2.
    EXPECT_EQ(errorOf(good, {rs("A", {{"2", 1}})}, 1.0), Case::invalidScore) << "maximum 0, score 1";
    EXPECT_EQ(errorOf(good, {rs("A", {{"1", -1}}, {"1"})}, 1.0), Case::invalidScore) << "checked when not attempted";
    // This is 2^62, so two of these add up to 2^63, one more than a qint64 can hold. The total has
    // to be tested before it overflows.
    const qint64 half = std::numeric_limits<qint64>::max() / 2 + 1;
    EXPECT_EQ(errorOf({rq("1", half), rq("2", half)}, {}, 1.0), Case::invalidQuestion);
    // For A the unknown question 3 is ignored and 4 is within range, so the first real fault is
    // B's negative score.
    EXPECT_EQ(errorOf({rq("1", half), rq("2", half)}, {rs("A", {{"3", 1}, {"1", 4}}), rs("B", {{"2", -1}})}, 1.0),
              Case::invalidScore)
        << "scores before the total maximum";

    // These sentences are shown as they stand, so they are compared in full, including the number
    // of the question.
    EXPECT_EQ(ResultsSummary::CalculationError::invalidScore(QStringLiteral("2a")).description(),
              QStringLiteral("De score bij vraag 2a valt buiten het toegestane bereik."));
    EXPECT_EQ(ResultsSummary::CalculationError::invalidQuestion().description(),
              QStringLiteral("Elke vraag moet een nummer en een niet-negatief maximum hebben."));
    EXPECT_EQ(ResultsSummary::CalculationError::duplicateQuestion().description(),
              QStringLiteral("Vraagnummers moeten uniek zijn."));
    EXPECT_EQ(ResultsSummary::CalculationError::invalidNorm().description(),
              QStringLiteral("De N-term moet een eindig getal zijn."));
    // The exception's what() must give the same text as description().
    EXPECT_STREQ(ResultsSummary::CalculationError::invalidNorm().what(), "De N-term moet een eindig getal zijn.");
}

TEST(ResultsSummary, TotalsGradesAndStatistics)
{
    // Four students over two questions of 2 points: A 2+2, B 0+2, C 2+0, D 0+0; with N = 1 the
    // standard grades are 10, 5.5, 5.5 and 1.
    const QList<ResultsQuestion> questions{rq("1", 2, "R"), rq("2", 2, "t 1")};
    const QList<ResultsStudent> students{rs("A", {{"1", 2}, {"2", 2}}), rs("B", {{"1", 0}, {"2", 2}}),
                                         rs("C", {{"1", 2}, {"2", 0}}), rs("D", {{"1", 0}, {"2", 0}})};
    const ResultsReport report = ResultsSummary::calculate(questions, students, 1.0);
    // The report keeps the students in input order, and the indexes below depend on that.
    ASSERT_EQ(report.students.size(), 4);
    EXPECT_EQ(report.students[0].name, QStringLiteral("A"));
    EXPECT_EQ(report.students[1].earnedPoints, 2);
    EXPECT_EQ(report.students[1].maxPoints, 4);
    EXPECT_EQ(report.students[0].standardGrade, 10.0);
    EXPECT_EQ(report.students[1].standardGrade, 5.5);
    EXPECT_EQ(report.students[3].citoGrade, 1.0);
    // Each category is written as points over its maximum, and "t 1" is stored under T1.
    EXPECT_EQ(report.students[2].rttiScores,
              (QMap<RTTICategory, QString>{{RTTICategory::R, "2/2"}, {RTTICategory::T1, "0/2"}}));
    EXPECT_EQ(report.completeStudentCount, 4);
    EXPECT_DOUBLE_EQ(*report.averagePoints, 2.0);
    // (10 + 5.5 + 5.5 + 1) / 4 = 5.5.
    EXPECT_DOUBLE_EQ(*report.averageStandardGrade, 5.5);

    // σ = √(2·4.5² / 4); rit = (mean of full − mean of zero) / σ · √(p(1 − p)).
    const double sigma = std::sqrt(2 * 4.5 * 4.5 / 4);
    // For question 1 the full-mark group is A and C, mean 7.75, and the zero group is B and D,
    // mean 3.25. 4.5 / 3.182 · 0.5 is about 0.707.
    const double rit = ((10 + 5.5) / 2 - (5.5 + 1) / 2) / sigma * std::sqrt(0.5 * 0.5);
    ASSERT_EQ(report.questions.size(), 2);
    EXPECT_EQ(report.questions[0].reviewedCount, 4);
    EXPECT_DOUBLE_EQ(*report.questions[0].averageScore, 1.0);
    EXPECT_DOUBLE_EQ(*report.questions[0].pValue, 0.5);
    EXPECT_NEAR(*report.questions[0].ritValue, rit, 1e-12);
    EXPECT_NEAR(rit, 1 / std::sqrt(2.0), 1e-12);
    EXPECT_EQ(report.questions[1].rttiCategory, RTTICategory::T1);

    // Totals 0, 2, 2, 4: h = 2.7, P90 = 2 + 0.7·2 = 3.4, N-term 2 − 2·3.4/4.
    EXPECT_NEAR(*report.calculatedNorm, 0.3, 1e-12);
    EXPECT_DOUBLE_EQ(*report.averageCitoGrade, 5.5);
    // Only D counts as insufficient; B and C have exactly 5.5, which is enough.
    EXPECT_EQ(report.insufficientCount, 1);
    EXPECT_EQ(report.minCitoGrade, 1.0);
    EXPECT_EQ(report.maxCitoGrade, 10.0);
}

TEST(ResultsSummary, RitEdgeCases)
{
    // "none" has a maximum of 2, so A's 1 point is neither full marks nor zero and puts A in
    // neither group.
    const QList<ResultsQuestion> questions{rq("all", 1), rq("none", 2), rq("split", 1)};
    // Everyone has full marks on "all"; nobody on "none"; "split" has both groups.
    const QList<ResultsStudent> students{rs("A", {{"all", 1}, {"none", 1}, {"split", 1}}),
                                         rs("B", {{"all", 1}, {"none", 0}, {"split", 0}})};
    const ResultsReport r = ResultsSummary::calculate(questions, students, 1.0);
    // When one of the two groups is empty the rit is 0, not absent.
    EXPECT_EQ(r.questions[0].ritValue, 0.0);
    EXPECT_EQ(r.questions[1].ritValue, 0.0);
    EXPECT_GT(*r.questions[2].ritValue, 0.0);

    // Equal standard grades: no spread, so no rit where both groups have members.
    const QList<ResultsStudent> equal{rs("A", {{"all", 1}, {"none", 0}, {"split", 1}}),
                                      rs("B", {{"all", 1}, {"none", 1}, {"split", 0}})};
    const ResultsReport e = ResultsSummary::calculate(questions, equal, 1.0);
    EXPECT_EQ(e.students[0].standardGrade, e.students[1].standardGrade);
    // Both totals are 2 of 4, so the deviation is 0 and dividing by it would have no meaning. For
    // "all" the empty group is noticed first, which is why it still gives 0.
    EXPECT_EQ(e.questions[2].ritValue, std::nullopt);
    EXPECT_EQ(e.questions[0].ritValue, 0.0);
}

TEST(ResultsSummary, PercentileNorm)
{
    const QList<ResultsQuestion> questions{rq("1", 40)};
    QList<ResultsStudent> students;
    // Given out of order on purpose of the percentile: it needs the totals sorted as 12, 25, 31,
    // 33, 38.
    for (qint64 total : {38, 12, 33, 25, 31})
        students.append(rs("x", {{"1", total}}));
    students.append(rs("incomplete", {}));
    const ResultsReport r = ResultsSummary::calculate(questions, students, std::nullopt);
    // The position is 0.9 · 4 = 3.6, so P90 = 33 + 0.6 · (38 - 33) = 36 and the norm is 0.2. The
    // student without a score takes no part, and no norm has to be given.
    EXPECT_NEAR(*r.calculatedNorm, 2 - 2 * 36.0 / 40, 1e-12);
    EXPECT_EQ(r.completeStudentCount, 5);

    const ResultsReport single = ResultsSummary::calculate(questions, {rs("x", {{"1", 30}})}, 0.5);
    // With a single student P90 is that student's total: 2 - 2 · 30 / 40 = 0.5.
    EXPECT_DOUBLE_EQ(*single.calculatedNorm, 0.5);
}

TEST(ResultsSummary, NoQuestionsOrNoNorm)
{
    // Without questions nobody counts as complete, even though a score is stored, and averages are
    // empty instead of 0.
    const ResultsReport empty = ResultsSummary::calculate({}, {rs("A", {{"1", 3}})}, 1.0);
    EXPECT_EQ(empty.students[0].earnedPoints, std::nullopt);
    EXPECT_TRUE(empty.questions.isEmpty());
    EXPECT_TRUE(empty.categories.isEmpty());
    EXPECT_EQ(empty.completeStudentCount, 0);
    EXPECT_EQ(empty.averagePoints, std::nullopt);
    EXPECT_EQ(empty.calculatedNorm, std::nullopt);
    EXPECT_EQ(empty.averageCitoGrade, std::nullopt);
    EXPECT_EQ(empty.insufficientCount, std::nullopt);

    const QList<ResultsQuestion> questions{rq("1", 2, "R"), rq("2", 0)};
    const ResultsReport noNorm =
        ResultsSummary::calculate(questions, {rs("A", {{"1", 2}, {"2", 0}}), rs("B", {{"1", 0}, {"2", 0}})}, std::nullopt);
    EXPECT_EQ(noNorm.students[0].earnedPoints, 2);
    EXPECT_EQ(noNorm.students[0].standardGrade, std::nullopt);
    EXPECT_EQ(noNorm.students[0].citoGrade, std::nullopt);
    EXPECT_EQ(noNorm.averageStandardGrade, std::nullopt);
    EXPECT_EQ(noNorm.minCitoGrade, std::nullopt);
    // The calculated norm comes from the totals alone, so it exists while the grades do not: 2 - 2
    // · 1.8 / 2 = 0.2.
    EXPECT_DOUBLE_EQ(*noNorm.calculatedNorm, 2 - 2 * (0 + 0.9 * 2) / 2);
    EXPECT_EQ(noNorm.questions[0].ritValue, 0.0) << "no standard grades, both groups empty";
    EXPECT_EQ(noNorm.questions[1].pValue, std::nullopt) << "maximum 0";
    EXPECT_EQ(noNorm.questions[1].ritValue, std::nullopt);
    // A maximum of 0 leaves nothing to divide by for the p-value, yet the average score is still
    // known.
    EXPECT_DOUBLE_EQ(*noNorm.questions[1].averageScore, 0.0);

    // An exam whose total maximum is 0 has totals but no grades.
    const ResultsReport zero = ResultsSummary::calculate({rq("1", 0)}, {rs("A", {{"1", 0}})}, 1.0);
    // The student is complete with 0 points; only what divides by the total maximum is missing.
    EXPECT_EQ(zero.students[0].earnedPoints, 0);
    EXPECT_EQ(zero.students[0].standardGrade, std::nullopt);
    EXPECT_EQ(zero.calculatedNorm, std::nullopt);
}

TEST(ResultsSummary, IncompleteAndNotAttemptedStudents)
{
    const QList<ResultsQuestion> questions{rq("1", 3, "R"), rq("2", 2, "R"), rq("3", 4, "I")};
    // A lacks question 3; B has question 2 marked not attempted, passed as 0.
    const QList<ResultsStudent> students{rs("A", {{"1", 3}, {"2", 1}}), rs("B", {{"1", 1}, {"2", 0}, {"3", 4}}, {"2"})};
    const ResultsReport r = ResultsSummary::calculate(questions, students, 0.5);
    // One missing score withholds the total and the grade, but the category scores still cover
    // what was scored: 3 + 1 of 5 for R, and no entry for I.
    EXPECT_EQ(r.students[0].earnedPoints, std::nullopt);
    EXPECT_EQ(r.students[0].standardGrade, std::nullopt);
    EXPECT_EQ(r.students[0].rttiScores, (QMap<RTTICategory, QString>{{RTTICategory::R, "4/5"}}));
    // The skipped question counts as 0 towards the student's own total: 1 + 0 + 4 = 5 of 9.
    EXPECT_EQ(r.students[1].earnedPoints, 5);
    EXPECT_EQ(r.students[1].standardGrade, ResultsSummary::provisionalGrade(5, 9, 0.5, standard));
    EXPECT_EQ(r.students[1].citoGrade, ResultsSummary::provisionalGrade(5, 9, 0.5, cito));
    EXPECT_EQ(r.students[1].rttiScores,
              (QMap<RTTICategory, QString>{{RTTICategory::R, "1/5"}, {RTTICategory::I, "4/4"}}));

    EXPECT_EQ(r.questions[0].reviewedCount, 2);
    EXPECT_DOUBLE_EQ(*r.questions[0].averageScore, 2.0);
    EXPECT_EQ(r.questions[1].reviewedCount, 1) << "not attempted stays out of the question statistics";
    EXPECT_DOUBLE_EQ(*r.questions[1].averageScore, 1.0);
    EXPECT_EQ(r.questions[2].reviewedCount, 1);

    ASSERT_EQ(r.categories.size(), 2);
    // Each student's share is averaged, (0.8 + 0.2) / 2 = 0.5. B's skipped question does count
    // here, as 0 of 2.
    EXPECT_EQ(r.categories[0], (ResultsCategoryResult{"R", 5, 2, (4.0 / 5 + 1.0 / 5) / 2}));
    // Only B has a score for question 3, so one student is counted and A does not lower the
    // average.
    EXPECT_EQ(r.categories[1], (ResultsCategoryResult{"I", 4, 1, 1.0}));
    // The stored 0 is hidden for a skipped question, while an attempted one returns its score.
    EXPECT_EQ(ResultsStudent(students[1]).numericScore("2"), std::nullopt);
    EXPECT_EQ(ResultsStudent(students[1]).numericScore("3"), 4);
}

TEST(ResultsSummary, CategoryNamesAndOrder)
{
    // Covers spellings that join (" t 1 " with "T1", "r" as R) and ones that stay apart ("eigen"
    // and "EIGEN"). Blank or missing categories give no entry.
    const QList<ResultsQuestion> questions{
        rq("1", 1, "eigen"), rq("2", 2, "I"),   rq("3", 1, " t 1 "), rq("4", 1, "T 3"), rq("5", 1, "T1"),
        rq("6", 1, "EIGEN"), rq("7", 1, "  "),  rq("8", 1, "r"),     rq("9", 1),        rq("10", 0, "leeg"),
    };
    const ResultsReport r = ResultsSummary::calculate(questions, {rs("A", {{"1", 1}, {"3", 1}, {"5", 0}, {"2", 1}})}, 1.0);
    QStringList names;
    for (const auto& c : r.categories)
        names.append(c.name);
    // The RTTI names come first in their fixed order, leaving out unused T2, and the others follow
    // in order of first appearance with their text as typed.
    EXPECT_EQ(names, (QStringList{"R", "T1", "I", "eigen", "T 3", "EIGEN", "leeg"}));
    // Questions 3 and 5 are joined under T1: 1 + 0 points of 1 + 1.
    EXPECT_EQ(r.categories[1].maxPoints, 2);
    EXPECT_EQ(r.categories[1].reviewedCount, 1);
    EXPECT_DOUBLE_EQ(*r.categories[1].averagePercentage, 0.5);
    EXPECT_EQ(r.categories[0].reviewedCount, 0) << "question 8 is unscored";
    EXPECT_EQ(r.categories[0].averagePercentage, std::nullopt);
    EXPECT_EQ(r.categories[6].maxPoints, 0);
    EXPECT_EQ(r.categories[6].reviewedCount, 0) << "a category maximum of 0 counts nobody";
    EXPECT_EQ(r.questions[3].rttiCategory, std::nullopt);
    // R is left out for this student because question 8 has no score.
    EXPECT_EQ(r.students[0].rttiScores, (QMap<RTTICategory, QString>{{RTTICategory::T1, "1/2"}, {RTTICategory::I, "1/2"}}));
}

TEST(ResultsSummary, ClassDataGradesAtNormOne)
{
    // The macro must expand to a string literal, since it is joined to the path at compile time.
    QFile file(QStringLiteral(ZERVIKON_SHARED_DATA "/klas-4b/truth.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(file.fileName());
    const QJsonObject truth = QJsonDocument::fromJson(file.readAll()).object();
    QList<ResultsQuestion> questions;
    for (const QJsonValue& q : truth["test"]["questions"].toArray())
        questions.append(rq(q["label"].toString(), q["max_points"].toInt(), q["category"].toString()));
    QList<ResultsStudent> students;
    QList<qint64> totals;
    QList<double> grades;
    for (const QJsonValue& p : truth["pupils"].toArray()) {
        ResultsStudent s{p["name"].toString(), {}, {}};
        const QJsonObject points = p["points"].toObject();
        const QJsonObject attempted = p["attempted"].toObject();
        for (auto it = points.begin(); it != points.end(); ++it) {
            s.scores.insert(it.key(), it.value().toInt());
            // A skipped question keeps its points as well as the mark. A key missing from the
            // attempted object reads as false and so counts as skipped.
            if (!attempted[it.key()].toBool())
                s.notAttempted.insert(it.key());
        }
        students.append(s);
        totals.append(p["total"].toInt());
        grades.append(p["grade"].toDouble());
    }
    // Stops before the loops below if the file was read badly, because an unreadable document
    // would give empty lists and nothing to compare.
    ASSERT_EQ(students.size(), 24);
    const qint64 maximum = truth["test"]["max_total"].toInt();
    const ResultsReport r = ResultsSummary::calculate(questions, students, 1.0);
    for (qsizetype i = 0; i < students.size(); ++i) {
        EXPECT_EQ(r.students[i].earnedPoints, totals[i]) << qPrintable(students[i].name);
        EXPECT_EQ(r.students[i].maxPoints, maximum);
        // At N = 1 both methods are 1 + 9 · points / maximum, one decimal.
        EXPECT_EQ(r.students[i].standardGrade, grades[i]) << qPrintable(students[i].name);
        EXPECT_EQ(r.students[i].citoGrade, grades[i]) << qPrintable(students[i].name);
    }
    EXPECT_EQ(r.completeStudentCount, 24);
    EXPECT_EQ(r.categories.size(), 4);
    // Grades are whole tenths, so 5.45 lies between 5.4 and 5.5 and separates them without a
    // comparison right on the limit.
    EXPECT_EQ(r.insufficientCount, std::count_if(grades.cbegin(), grades.cend(), [](double g) { return g < 5.45; }));
}
