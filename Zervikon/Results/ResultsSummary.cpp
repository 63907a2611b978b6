/*
 * Calculates the results report from plain question and student records, without access to a
 * project. The input is validated first, and the later steps rely on that for their sums and
 * divisions. Questions are then grouped by category and scores laid out in one table by student
 * and question index. The student step fills the report and also collects the grades of complete
 * students, from which the question statistics and class figures are derived, so it has to run
 * before them.
 */
#include "Zervikon/Results/ResultsSummary.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace zv {

namespace {

// Fixes the order in which RTTI categories are reported. Positions here are also used as enum
// values for indexing, so the enumerators must count from 0 in this same order.
constexpr std::array allRTTICategories{RTTICategory::R, RTTICategory::T1, RTTICategory::T2, RTTICategory::I};

// One decimal, halves away from zero.
double roundedToTenth(double value) { return std::round(value * 10) / 10; }

// A straight line from the norm at zero points to 10 at the maximum, kept within 1 to 10. With
// norm 1, 30 of 40 points give 1 + 0.75 * 9 = 7.75, rounded to 7.8; with norm 0.5, zero points
// give 1. `maximum` must not be 0.
double standardGrade(qint64 points, qint64 maximum, double norm)
{
    const double fraction = double(points) / double(maximum);
    const double g = norm + fraction * (10 - norm);
    return g < 10 ? roundedToTenth(std::max(g, 1.0)) : 10.0;
}

// The base line rises 9 grade points over the whole scale, shifted by the norm. Two steeper or
// flatter border lines through 1 at zero points and 10 at the maximum keep both ends fixed. With
// norm 1.5 and a maximum of 40, 10 points give 3.75, rounded to 3.8, while 40 points give 10 and
// not 10.5.
double citoGrade(qint64 points, qint64 maximum, double norm)
{
    const double s = double(points);
    const double l = double(maximum);
    const double base = norm + (s / l) * 9;
    const double d = 9 / l;
    double value = base;
    // Above 1 the lowest of the three lines counts, below 1 the highest. At exactly 1 the base
    // line already runs from 1 to 10 and needs no border.
    if (norm > 1)
        value = std::min({base, 1 + 2 * d * s, 10 - 0.5 * d * (l - s)});
    else if (norm < 1)
        value = std::max({base, 1 + 0.5 * d * s, 10 - 2 * d * (l - s)});
    return roundedToTenth(value);
}

std::optional<double> mean(const std::vector<double>& values)
{
    if (values.empty())
        return std::nullopt;
    double sum = 0;
    for (double v : values)
        sum += v;
    return sum / double(values.size());
}

// Interpolates linearly between the two sorted values around position 0.9 * (n - 1). For 10, 20,
// 30, 40, 50 the position is 3.6, which gives 40 + 0.6 * 10 = 46. The list is taken by value, so
// sorting leaves the caller's totals in student order.
std::optional<double> percentile90(std::vector<double> values)
{
    if (values.empty())
        return std::nullopt;
    std::sort(values.begin(), values.end());
    const double h = double(values.size() - 1) * 0.9;
    const auto lower = size_t(std::floor(h));
    const auto upper = size_t(std::ceil(h));
    return values[lower] + (h - double(lower)) * (values[upper] - values[lower]);
}

// Population standard deviation; nothing when there are no values, all are equal, or it is not above 0.
std::optional<double> spread(const std::vector<double>& values, double average)
{
    if (values.empty())
        return std::nullopt;
    // Equal values are caught before the sum, because a rounded average could otherwise leave a
    // tiny spread that would blow up the Rit division.
    if (std::all_of(values.cbegin(), values.cend(), [&](double v) { return v == values.front(); }))
        return std::nullopt;
    double squares = 0;
    for (double v : values)
        squares += (v - average) * (v - average);
    const double sigma = std::sqrt(squares / double(values.size()));
    // Written as a negation so that NaN is refused too.
    if (!(sigma > 0))
        return std::nullopt;
    return sigma;
}

// The questions' total maximum, after checking the input; the first failure wins.
qint64 validatedTotal(const QList<ResultsQuestion>& questions, const QList<ResultsStudent>& students,
                      std::optional<double> norm)
{
    using CalculationError = ResultsSummary::CalculationError;
    // A missing norm is allowed and only means that no grades are calculated.
    if (norm && !std::isfinite(*norm))
        throw CalculationError::invalidNorm();
    for (const ResultsQuestion& q : questions)
        if (q.number.trimmed().isEmpty() || q.maxPoints < 0)
            throw CalculationError::invalidQuestion();
    {
        QSet<QString> numbers;
        numbers.reserve(questions.size());
        for (const ResultsQuestion& q : questions) {
            if (numbers.contains(q.number))
                throw CalculationError::duplicateQuestion();
            numbers.insert(q.number);
        }
    }
    for (const ResultsStudent& s : students) {
        // Only scores of known questions are checked; entries under other numbers are ignored here
        // and in the score table. A missing score is valid and means ungraded, but 6 points on a
        // question of 5 throws.
        for (const ResultsQuestion& q : questions) {
            const auto it = s.scores.constFind(q.number);
            if (it != s.scores.constEnd() && (*it < 0 || *it > q.maxPoints))
                throw CalculationError::invalidScore(q.number);
        }
    }
    // Maxima are not negative and scores do not exceed them, so once this total fits, the points
    // of one student or one category fit in 64 bits as well.
    qint64 total = 0;
    for (const ResultsQuestion& q : questions)
        if (__builtin_add_overflow(total, q.maxPoints, &total))
            throw CalculationError::invalidQuestion();
    return total;
}

// Per question (by index): its RTTI category and its category name (the RTTI raw value or the
// trimmed own text); per RTTI category its questions and their maximum.
struct QuestionCategories {
    std::vector<std::optional<RTTICategory>> rtti;
    // Empty for a question without a category or with only white space; such a question joins no
    // category.
    std::vector<QString> names;
    // Indexed by the enum value; `rttiScores` maps that index back through `allRTTICategories`.
    std::array<std::vector<size_t>, allRTTICategories.size()> rttiMembers;
    std::array<qint64, allRTTICategories.size()> rttiMaximum{};
};

// The RTTI reading is tried first, so a text that differs from an RTTI name only in case or spaces
// joins that category and does not become an own one.
QuestionCategories questionCategories(const QList<ResultsQuestion>& questions)
{
    const size_t questionCount = size_t(questions.size());
    QuestionCategories out;
    out.rtti.resize(questionCount);
    out.names.resize(questionCount);
    for (size_t i = 0; i < questionCount; ++i) {
        const auto& category = questions[qsizetype(i)].category;
        out.rtti[i] = parseRTTICategory(category);
        if (out.rtti[i])
            out.names[i] = rawValueString(*out.rtti[i]);
        else if (category)
            out.names[i] = category->trimmed();
    }
    for (size_t i = 0; i < questionCount; ++i)
        if (out.rtti[i])
            out.rttiMembers[size_t(*out.rtti[i])].push_back(i);
    for (size_t c = 0; c < out.rttiMembers.size(); ++c)
        for (size_t i : out.rttiMembers[c])
            out.rttiMaximum[c] += questions[qsizetype(i)].maxPoints;
    return out;
}

// The value each student has for each question (a row per student), and whether it counts in
// the question statistics.
struct ScoreTable {
    size_t studentCount = 0, questionCount = 0;
    // One flat array, one row of `questionCount` entries per student: with 3 questions, student 2
    // and question 1 (both from 0) are at index 7. An empty entry is an ungraded question.
    std::vector<std::optional<qint64>> values;
    // A set flag implies that the value at the same index is present, which `questionResult`
    // relies on.
    std::vector<char> counts;

    const std::optional<qint64>* row(size_t student) const { return values.data() + student * questionCount; }
    const std::optional<qint64>& value(size_t student, size_t question) const { return values[student * questionCount + question]; }
    bool counted(size_t student, size_t question) const { return counts[student * questionCount + question]; }
};

ScoreTable scoreTable(const QList<ResultsQuestion>& questions, const QList<ResultsStudent>& students)
{
    const size_t questionCount = size_t(questions.size());
    const size_t studentCount = size_t(students.size());
    ScoreTable table;
    table.studentCount = studentCount;
    table.questionCount = questionCount;
    table.values.resize(studentCount * questionCount);
    table.counts.assign(studentCount * questionCount, 0);
    for (size_t s = 0; s < studentCount; ++s) {
        const ResultsStudent& student = students[qsizetype(s)];
        for (size_t i = 0; i < questionCount; ++i) {
            const QString& number = questions[qsizetype(i)].number;
            const auto it = student.scores.constFind(number);
            if (it == student.scores.constEnd())
                continue;
            table.values[s * questionCount + i] = *it;
            // A question marked not attempted keeps its value for totals and category shares but
            // is left out of the question statistics.
            table.counts[s * questionCount + i] = !student.notAttempted.contains(number);
        }
    }
    return table;
}

// The grades of the complete students: per student (by index) the standard grade, and the
// totals, standard and Cito grades in student order.
struct ClassGrades {
    // Has an entry for each student, empty without a grade, so it can be read by student index.
    // The lists below hold only complete students, and `standards` and `citos` stay empty without
    // a norm or with a total of 0.
    std::vector<std::optional<double>> standardGrades;
    std::vector<double> totals, standards, citos;
};

// "earned/maximum" per RTTI category whose questions all have a value.
QMap<RTTICategory, QString> rttiScores(const std::optional<qint64>* row, const QuestionCategories& categories)
{
    QMap<RTTICategory, QString> out;
    for (size_t c = 0; c < categories.rttiMembers.size(); ++c) {
        const auto& members = categories.rttiMembers[c];
        // A category without questions or with a maximum of 0 gets no entry, not "0/0".
        if (members.empty() || categories.rttiMaximum[c] <= 0)
            continue;
        qint64 sum = 0;
        bool all = true;
        for (size_t i : members) {
            if (!row[i]) {
                all = false;
                break;
            }
            sum += *row[i];
        }
        if (all)
            out.insert(allRTTICategories[c], QString::number(sum) + u'/' + QString::number(categories.rttiMaximum[c]));
    }
    return out;
}

// Appends one report entry per student, also for incomplete ones, so report positions equal input
// positions. Total points and grades need a value for every question; RTTI scores need only the
// questions of that category.
void addStudentResults(ResultsReport& report, const QList<ResultsStudent>& students, const ScoreTable& table,
                       const QuestionCategories& categories, qint64 total, std::optional<double> norm, ClassGrades& grades)
{
    const size_t questionCount = table.questionCount;
    report.students.reserve(qsizetype(table.studentCount));
    grades.standardGrades.resize(table.studentCount);
    for (size_t s = 0; s < table.studentCount; ++s) {
        ResultsStudentResult result;
        result.name = students[qsizetype(s)].name;
        result.maxPoints = total;
        const std::optional<qint64>* row = table.row(s);
        // `all_of` is true for an empty range, so without the count check every student would be
        // complete when there are no questions.
        const bool complete =
            questionCount > 0 && std::all_of(row, row + questionCount, [](const auto& v) { return v.has_value(); });
        if (complete) {
            qint64 earned = 0;
            for (size_t i = 0; i < questionCount; ++i)
                earned += *row[i];
            result.earnedPoints = earned;
            grades.totals.push_back(double(earned));
            // The grade formulas divide by the total. Without a norm or with a total of 0 the
            // student still gets earned points, but no grade.
            if (norm && total >= 1) {
                result.standardGrade = standardGrade(earned, total, *norm);
                result.citoGrade = citoGrade(earned, total, *norm);
                grades.standardGrades[s] = result.standardGrade;
                grades.standards.push_back(*result.standardGrade);
                grades.citos.push_back(*result.citoGrade);
            }
        }
        result.rttiScores = rttiScores(row, categories);
        report.students.append(std::move(result));
    }
}

// One question's statistics over the students whose value counts; `sigma` is the spread of the
// standard grades.
ResultsQuestionResult questionResult(const ResultsQuestion& question, size_t index, const ScoreTable& table,
                                     const std::vector<std::optional<double>>& standardGrades, std::optional<double> sigma)
{
    ResultsQuestionResult result;
    result.number = question.number;
    result.maxPoints = question.maxPoints;
    qint64 sum = 0;
    // Standard grades of the students with full points and with zero points on this question.
    // Partial scores go in neither group.
    std::vector<double> full, zero;
    for (size_t s = 0; s < table.studentCount; ++s) {
        if (!table.counted(s, index))
            continue;
        const qint64 score = *table.value(s, index);
        ++result.reviewedCount;
        sum += score;
        // Incomplete students have no grade yet, so they count in the average and P but not in the
        // Rit groups.
        if (standardGrades[s]) {
            if (score == question.maxPoints)
                full.push_back(*standardGrades[s]);
            else if (score == 0)
                zero.push_back(*standardGrades[s]);
        }
    }
    if (result.reviewedCount > 0)
        result.averageScore = double(sum) / double(result.reviewedCount);
    // P is the average score as a share of the maximum, such as 2.5 of 5 giving 0.5. A question
    // worth 0 points gets neither P nor Rit.
    if (result.averageScore && question.maxPoints >= 1)
        result.pValue = *result.averageScore / double(question.maxPoints);
    if (result.pValue) {
        // With one group empty there is nothing to compare, and Rit is set to 0, not left out. It
        // stays empty only when both groups exist but the grades have no spread.
        if (full.empty() || zero.empty()) {
            result.ritValue = 0.0;
        } else if (sigma) {
            const double p = *result.pValue;
            // The gap between the group means in units of the spread, scaled by sqrt(p * (1 - p)).
            // Means 7 and 6 with a spread of 1 and P 0.5 give 0.5. The lower bound of 0 keeps a
            // rounding error around P 1 from reaching the square root as a negative number.
            result.ritValue = (*mean(full) - *mean(zero)) / *sigma * std::sqrt(std::max(p * (1 - p), 0.0));
        }
    }
    return result;
}

void addQuestionResults(ResultsReport& report, const QList<ResultsQuestion>& questions, const ScoreTable& table,
                        const QuestionCategories& categories, const std::vector<std::optional<double>>& standardGrades,
                        std::optional<double> sigma)
{
    // Keeps the order of the input questions, so index i means the same question in the report,
    // the table and the categories.
    report.questions.reserve(qsizetype(table.questionCount));
    for (size_t i = 0; i < table.questionCount; ++i) {
        ResultsQuestionResult result = questionResult(questions[qsizetype(i)], i, table, standardGrades, sigma);
        result.rttiCategory = categories.rtti[i];
        report.questions.append(std::move(result));
    }
}

// Category names: RTTI first in their order, then own categories by first appearance.
QList<QString> categoryNames(const QuestionCategories& categories)
{
    QList<QString> names;
    for (RTTICategory c : allRTTICategories)
        if (!categories.rttiMembers[size_t(c)].empty())
            names.append(rawValueString(c));
    // Own names are compared exactly, so names that differ only in case are separate categories.
    for (size_t i = 0; i < categories.names.size(); ++i)
        if (!categories.rtti[i] && !categories.names[i].isEmpty() && !names.contains(categories.names[i]))
            names.append(categories.names[i]);
    return names;
}

// The share of a category's points each student earned, for the students with a value for
// every question of it.
ResultsCategoryResult categoryResult(const QString& name, const QList<ResultsQuestion>& questions, const ScoreTable& table,
                                     const QuestionCategories& categories)
{
    ResultsCategoryResult result;
    result.name = name;
    std::vector<size_t> members;
    for (size_t i = 0; i < table.questionCount; ++i)
        if (categories.names[i] == name) {
            members.push_back(i);
            result.maxPoints += questions[qsizetype(i)].maxPoints;
        }
    std::vector<double> fractions;
    // A category worth 0 points is still listed, but with no reviewed students and no average.
    if (result.maxPoints >= 1) {
        for (size_t s = 0; s < table.studentCount; ++s) {
            qint64 sum = 0;
            bool all = true;
            for (size_t i : members) {
                const auto& v = table.value(s, i);
                if (!v) {
                    all = false;
                    break;
                }
                sum += *v;
            }
            // Each student weighs the same: shares of 3/6 and 6/6 average to 0.75. One ungraded
            // question leaves the student out of this category.
            if (all)
                fractions.push_back(double(sum) / double(result.maxPoints));
        }
    }
    result.reviewedCount = qint64(fractions.size());
    result.averagePercentage = mean(fractions);
    return result;
}

void addCategoryResults(ResultsReport& report, const QList<ResultsQuestion>& questions, const ScoreTable& table,
                        const QuestionCategories& categories)
{
    for (const QString& name : categoryNames(categories))
        report.categories.append(categoryResult(name, questions, table, categories));
}

// The class figures: complete students, average points, the calculated N-term and the Cito grades.
void addClassFigures(ResultsReport& report, const ClassGrades& grades, qint64 total)
{
    report.completeStudentCount = qint64(grades.totals.size());
    report.averagePoints = mean(grades.totals);
    // The norm falls as the 90th percentile of the totals rises: 30 of 40 points gives 2 - 60 / 40
    // = 0.5. Totals lie between 0 and the maximum, so the result runs from 2 down to 0.
    if (const auto p90 = percentile90(grades.totals); p90 && total >= 1)
        report.calculatedNorm = 2 - 2 * *p90 / double(total);
    // The minimum and maximum below need at least one grade.
    if (!grades.citos.empty()) {
        report.averageCitoGrade = mean(grades.citos);
        // Cito grades are already rounded to tenths, so 5.45 separates 5.4 from 5.5 without
        // depending on how either is stored in binary.
        report.insufficientCount =
            qint64(std::count_if(grades.citos.cbegin(), grades.citos.cend(), [](double g) { return g < 5.45; }));
        report.minCitoGrade = *std::min_element(grades.citos.cbegin(), grades.citos.cend());
        report.maxCitoGrade = *std::max_element(grades.citos.cbegin(), grades.citos.cend());
    }
}

} // namespace

// Drops all white space, also inside the text, and ignores case: "t 1" is looked up as "T1". Any
// text that matches no category gives nothing.
std::optional<RTTICategory> parseRTTICategory(const QString& text)
{
    QString compact;
    compact.reserve(text.size());
    for (const QChar c : text)
        if (!c.isSpace())
            compact.append(c);
    return enumFromRaw<RTTICategory>(compact.toUpper());
}

std::optional<RTTICategory> parseRTTICategory(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    return parseRTTICategory(*text);
}

// The not attempted mark wins over a stored score, so a marked question gives nothing even when it
// has a 0.
std::optional<qint64> ResultsStudent::numericScore(const QString& question) const
{
    if (notAttempted.contains(question))
        return std::nullopt;
    const auto it = scores.constFind(question);
    if (it == scores.constEnd())
        return std::nullopt;
    return *it;
}

QString ResultsSummary::CalculationError::description() const
{
    switch (case_) {
    case Case::invalidScore:
        return QStringLiteral("De score bij vraag ") + question_ + QStringLiteral(" valt buiten het toegestane bereik.");
    case Case::invalidQuestion: return QStringLiteral("Elke vraag moet een nummer en een niet-negatief maximum hebben.");
    case Case::duplicateQuestion: return QStringLiteral("Vraagnummers moeten uniek zijn.");
    case Case::invalidNorm: return QStringLiteral("De N-term moet een eindig getal zijn.");
    }
    return {};
}

// The pointer belongs to this exception and is valid only as long as it lives.
const char* ResultsSummary::CalculationError::what() const noexcept { return what_.c_str(); }

// Checks its own arguments because it can be called without `calculate`, and answers bad input
// with nothing where `calculate` throws. It uses the same formulas, so the same points, total and
// norm give the same grade as in the report.
std::optional<double> ResultsSummary::provisionalGrade(qint64 points, qint64 maximum, double norm,
                                                       ProvisionalGradeMethod method)
{
    if (maximum < 1 || points < 0 || points > maximum || !std::isfinite(norm))
        return std::nullopt;
    return method == ProvisionalGradeMethod::standard ? standardGrade(points, maximum, norm)
                                                      : citoGrade(points, maximum, norm);
}

ResultsReport ResultsSummary::calculate(const QList<ResultsQuestion>& questions, const QList<ResultsStudent>& students,
                                        std::optional<double> norm)
{
    // Comes first, so a throw happens before any result is built.
    const qint64 total = validatedTotal(questions, students, norm);
    const QuestionCategories categories = questionCategories(questions);
    const ScoreTable table = scoreTable(questions, students);

    ResultsReport report;
    ClassGrades grades;
    addStudentResults(report, students, table, categories, total, norm, grades);
    // The spread needs this average, and the question statistics need the spread as well as the
    // grades collected above. Without graded students both are empty.
    report.averageStandardGrade = mean(grades.standards);
    const std::optional<double> sigma =
        report.averageStandardGrade ? spread(grades.standards, *report.averageStandardGrade) : std::nullopt;
    addQuestionResults(report, questions, table, categories, grades.standardGrades, sigma);
    addCategoryResults(report, questions, table, categories);
    addClassFigures(report, grades, total);
    return report;
}

} // namespace zv
