/*
 * Turns a project into the texts, tones and flags of the results page, and reads and changes the
 * three project settings behind it. Deriving a page copies the input records, runs the
 * calculation, picks one grade per student by the chosen method and fills the key figures and
 * tables from that one grade list. Report rows, grades and workflow students are matched by index,
 * so the three must keep the same order. The settings functions take a const project and return a
 * changed copy or a decision, which leaves storing and asking to the caller.
 */
#include "Zervikon/Results/ResultsPresentation.h"

#include "Zervikon/Model/DisplayNumbers.h"
#include "Zervikon/Model/Project.h"
#include "Zervikon/Results/ResultsClassSummary.h"
#include "Zervikon/Results/ResultsInput.h"
#include "Zervikon/Results/TokenTemplates.h"

#include <algorithm>
#include <cmath>

namespace zv {

namespace ResultsFormat {
QString number(std::optional<double> value, int digits, const QLocale& locale)
{
    // NaN and infinity are shown like a missing value, so no table cell prints them.
    if (!value || !std::isfinite(*value))
        return absent;
    return DisplayNumbers::fixed(*value, digits, locale);
}
} // namespace ResultsFormat

namespace {

using ResultsFormat::absent;
using ResultsFormat::number;

ResultsCell cell(QString text, bool insufficient = false)
{
    ResultsCell c;
    // The tone is read from the text itself: a lone dash counts as a missing value and turns
    // secondary. This must run before the text is moved out below.
    c.tone = insufficient ? ResultsCell::Tone::insufficient
                          : (text == absent ? ResultsCell::Tone::secondary : ResultsCell::Tone::primary);
    c.text = std::move(text);
    return c;
}

// Takes a fraction, so 0.75 is shown as 75 with the percent sign of the locale.
QString percentage(std::optional<double> fraction, const QLocale& locale)
{
    if (!fraction || !std::isfinite(*fraction))
        return absent;
    return DisplayNumbers::decimal(*fraction * 100.0, 0, 1, locale) + locale.percent();
}

// The grade figures cover only students that have a grade. Without any, all four stay a dash,
// while the count of complete students and the average points come from the report and are filled
// regardless. Grades 3.9, 5.4 and 7.0 give a range of 3.9 to 7.0, a mean of 5.4, two insufficient
// and one below 4.
QList<ResultsMetric> overviewOf(const ResultsReport& report, const QList<std::optional<double>>& grades,
                              qsizetype workflowStudents, bool finalized, const QLocale& locale)
{
    QList<double> present;
    for (const auto& g : grades)
        if (g)
            present.append(*g);
    QString range = absent, mean = absent, insufficient = absent, belowFour = absent;
    if (!present.isEmpty()) {
        // Dereferencing these iterators needs at least one grade, which the enclosing check
        // ensures.
        const auto [low, high] = std::minmax_element(present.cbegin(), present.cend());
        range = number(*low, 1, locale) + QStringLiteral("\u2013") + number(*high, 1, locale);
        double sum = 0;
        for (double g : present)
            sum += g;
        mean = number(sum / double(present.size()), 1, locale);
        // The limit itself is not counted: 5.5 is sufficient. A grade under 4 is counted in both
        // figures.
        const auto below = [&](double limit) {
            return locale.toString(qint64(std::count_if(present.cbegin(), present.cend(), [limit](double g) { return g < limit; })));
        };
        insufficient = below(5.5);
        belowFour = below(4.0);
    }
    return {
        {QStringLiteral("Volledig nagekeken"), QStringLiteral("checkmark.circle"),
         QString::number(report.completeStudentCount) + QLatin1Char('/') + QString::number(workflowStudents)},
        {QStringLiteral("Gemiddelde punten"), QStringLiteral("sum"), number(report.averagePoints, 1, locale)},
        {QStringLiteral("Laagste en hoogste cijfer"), QStringLiteral("arrow.left.and.right"), range},
        {finalized ? QStringLiteral("Gemiddeld cijfer") : QStringLiteral("Gemiddeld voorlopig cijfer"), QStringLiteral("number"), mean},
        {QStringLiteral("Onvoldoende"), QStringLiteral("exclamationmark.circle"), insufficient},
        {QStringLiteral("Cijfers onder de 4"), QStringLiteral("arrow.down.circle"), belowFour},
    };
}

// The column list and each row test the same `rtti` flag, so a column added here needs a cell at
// the same position in the row loop.
ResultsTable questionTable(const ResultsReport& report, bool rtti, const QLocale& locale)
{
    ResultsTable table;
    table.columns.append({QStringLiteral("Opgave"), 0, {}});
    if (rtti)
        table.columns.append({QStringLiteral("RTTI"), 40, {}});
    table.columns.append({QStringLiteral("Scores"), 73, {}});
    table.columns.append({QStringLiteral("Gem. pt"), 80, {}});
    table.columns.append({QStringLiteral("P"), 43, QStringLiteral("Gemiddelde score gedeeld door het maximum van de opgave.")});
    table.columns.append({QStringLiteral("Rit"), 45, QStringLiteral("Onderscheidend vermogen volgens de formule van het Excel-puntenblad.")});
    for (const ResultsQuestionResult& q : report.questions) {
        QList<ResultsCell> row;
        ResultsCell name = cell(q.number);
        name.strong = true;
        row.append(name);
        if (rtti)
            row.append(cell(q.rttiCategory ? rawValueString(*q.rttiCategory) : absent));
        row.append(cell(locale.toString(q.reviewedCount)));
        // Without an average only the left side becomes a dash, and the maximum stays visible.
        row.append(cell(number(q.averageScore, 1, locale) + QLatin1Char('/') + locale.toString(q.maxPoints)));
        row.append(cell(number(q.pValue, 2, locale)));
        // A negative Rit gets the insufficient tone: students without points on the question then
        // had higher grades on average than those with full points.
        row.append(cell(number(q.ritValue, 2, locale), q.ritValue && *q.ritValue < 0));
        table.rows.append(row);
    }
    return table;
}

// Row i combines report student i, grade i and workflow student i. A shorter grade or workflow
// list is tolerated: the row then has no grade or no suffix.
ResultsTable studentTable(const ResultsReport& report, const QList<std::optional<double>>& grades,
                          const QList<Student>& workflow, bool rtti, const QLocale& locale)
{
    ResultsTable table;
    table.columns.append({QStringLiteral("Leerling"), 0, {}});
    // The same category order is used again for the cells below; changing one list alone would put
    // scores under the wrong heading.
    if (rtti)
        for (RTTICategory c : {RTTICategory::R, RTTICategory::T1, RTTICategory::T2, RTTICategory::I})
            table.columns.append({rawValueString(c), 42, {}});
    table.columns.append({QStringLiteral("Punten"), 68, {}});
    table.columns.append({QStringLiteral("Cijfer"), 69, {}});
    for (qsizetype i = 0; i < report.students.size(); ++i) {
        const ResultsStudentResult& s = report.students[i];
        QList<ResultsCell> row;
        ResultsCell name = cell(s.name);
        name.strong = true;
        name.help = s.name;
        // A student whose name is just the dash would have been given the secondary tone by
        // `cell`.
        name.tone = ResultsCell::Tone::primary;
        if (i < workflow.size() && workflow[i].assignmentDisposition() == StudentAssignmentStatus::missing)
            name.suffix = QStringLiteral("Toets ontbreekt");
        row.append(name);
        // A category without a stored score, such as one with an ungraded question, shows the
        // dash.
        if (rtti)
            for (RTTICategory c : {RTTICategory::R, RTTICategory::T1, RTTICategory::T2, RTTICategory::I})
                row.append(cell(s.rttiScores.value(c, absent)));
        row.append(cell(s.earnedPoints ? locale.toString(*s.earnedPoints) + QLatin1Char('/') + locale.toString(s.maxPoints)
                                       : absent));
        const std::optional<double> grade = i < grades.size() ? grades[i] : std::nullopt;
        // The tone is decided on the grade value, not on the rounded text.
        ResultsCell g = cell(number(grade, 1, locale), grade && *grade < 5.5);
        g.semibold = true;
        row.append(g);
        table.rows.append(row);
    }
    return table;
}

} // namespace

// Builds the page in one pass. Both early returns leave the tables, norm panel and export fields
// at their defaults, so a page without results cannot be exported.
ResultsPresentation ResultsPresentation::derive(const Project& project, const std::optional<QString>& storedSummaryTemplate,
                                                bool recognizing, const QLocale& locale)
{
    const QLocale& shown = DisplayNumbers::locale();
    ResultsPresentation page;
    // The state is still its default, `noQuestions`.
    if (project.questions.isEmpty())
        return page;
    const double norm = ResultsActions::norm(project);
    const ProvisionalGradeMethod method = ResultsActions::gradeMethod(project);
    const bool finalized = ResultsActions::gradesFinalized(project);
    const QList<Student> workflow = project.workflowStudents();
    // Invalid input, such as a score above its question's maximum, ends as a failed page and does
    // not reach the caller as an exception.
    try {
        page.report = ResultsSummary::calculate(ResultsInput::questions(project), ResultsInput::awardedStudents(project), norm);
    } catch (const ResultsSummary::CalculationError&) {
        page.state = State::failed;
        return page;
    }
    page.state = State::results;
    const ResultsReport& report = page.report;
    // Adds exactly one entry per report student, empty for an incomplete one, because the tables
    // look grades up by index. Cito grades are already in the report; the other method is worked
    // out from the earned points.
    for (const ResultsStudentResult& s : report.students) {
        if (method == ProvisionalGradeMethod::cito)
            page.grades.append(s.citoGrade);
        else
            page.grades.append(s.earnedPoints ? ResultsSummary::provisionalGrade(*s.earnedPoints, s.maxPoints, norm, method)
                                              : std::nullopt);
    }
    page.showsRTTI = std::any_of(report.questions.cbegin(), report.questions.cend(),
                                 [](const ResultsQuestionResult& q) { return q.rttiCategory.has_value(); });
    // Own categories alone do not show the category table; at least one question must have an RTTI
    // category.
    page.showsCategories = page.showsRTTI && !report.categories.isEmpty();
    page.minimumColumnWidth = page.showsRTTI ? 560 : 490;
    page.overview = overviewOf(report, page.grades, workflow.size(), finalized, shown);
    page.questions = questionTable(report, page.showsRTTI, shown);
    page.students = studentTable(report, page.grades, workflow, page.showsRTTI, shown);
    for (const ResultsCategoryResult& c : report.categories) {
        std::optional<double> fraction;
        // Only the bar's fraction is clamped; the percentage text keeps the calculated value.
        if (c.averagePercentage)
            fraction = std::clamp(*c.averagePercentage, 0.0, 1.0);
        page.categories.append({c.name, fraction, percentage(c.averagePercentage, shown),
                                shown.toString(c.reviewedCount) + QStringLiteral(" beoordeeld")});
    }

    ResultsNormPanel& panel = page.norm;
    panel.norm = norm;
    panel.method = method;
    panel.finalized = finalized;
    panel.title = finalized ? QStringLiteral("Normering") : QStringLiteral("Voorlopige norm");
    panel.subtitle = finalized ? QStringLiteral("De gekozen norm bepaalt het definitieve cijfer.")
                               : QStringLiteral("Kies welke norm het voorlopige cijfer bepaalt.");
    panel.calculatedNorm = report.calculatedNorm;
    if (report.calculatedNorm) {
        panel.calculatedText = QStringLiteral("Berekende N-term (P90) ") + DisplayNumbers::fixed(*report.calculatedNorm, 2);
        // Compares with a tolerance because the calculated norm comes from floating point
        // division. With norm 0.5, a calculated 0.500001 counts as already set, while 0.51 can be
        // adopted.
        panel.canUseCalculated = std::abs(*report.calculatedNorm - norm) >= 0.00001;
        if (!panel.canUseCalculated)
            panel.useCalculatedReason = QStringLiteral("Deze norm is al ingesteld.");
    }
    panel.statusTitle = finalized ? QStringLiteral("Cijfers voorlopig maken") : QStringLiteral("Cijfers vastleggen");
    panel.statusSymbol = finalized ? QStringLiteral("checkmark.seal.fill") : QStringLiteral("checkmark.seal");

    page.summary = ResultsClassSummary::text(TokenTemplates::className(project), report, page.grades, norm, locale,
                                             method, storedSummaryTemplate);
    page.canExport = project.canExportExcel() && !recognizing;
    // Running recognition takes precedence over missing students or questions as the reason shown.
    if (recognizing)
        page.exportReason = QStringLiteral("Wacht tot de herkenning klaar is om te exporteren.");
    else if (!project.canExportExcel())
        page.exportReason = QStringLiteral("Voeg leerlingen en opgaven toe om de punten naar Excel te exporteren.");
    return page;
}

namespace ResultsActions {

// The fallbacks for norm, method and status equal the defaults in `ResultsNormPanel`.
double norm(const Project& project) { return project.provisionalNorm.value_or(0.5); }
ProvisionalGradeMethod gradeMethod(const Project& project)
{
    return project.provisionalGradeMethod.value_or(ProvisionalGradeMethod::cito);
}
bool gradesFinalized(const Project& project) { return project.gradesFinalized.value_or(false); }

std::optional<Project> withNorm(const Project& project, double norm)
{
    // NaN would pass both range comparisons, so it needs the separate finite check. The bounds 0
    // and 2 are accepted.
    if (!std::isfinite(norm) || norm < 0.0 || norm > 2.0)
        return std::nullopt;
    Project changed = project;
    changed.provisionalNorm = norm;
    return changed;
}

Project withGradeMethod(const Project& project, ProvisionalGradeMethod method)
{
    Project changed = project;
    changed.provisionalGradeMethod = method;
    return changed;
}

Project withGradesFinalized(const Project& project, bool finalized)
{
    Project changed = project;
    // A project made provisional again looks the same as one never finalised; `gradesFinalized`
    // reads both as false.
    changed.gradesFinalized = finalized ? std::optional<bool>(true) : std::nullopt;
    return changed;
}

// Only decides and writes nothing. `page` must be derived from the same project, since its count
// of complete students is compared with the project's current students: 24 complete out of 25 asks
// first.
Decision useCalculatedNorm(const Project& project, const ResultsPresentation& page)
{
    if (!page.norm.calculatedNorm || !page.norm.canUseCalculated)
        return Decision::none;
    return page.report.completeStudentCount < project.workflowStudents().size() ? Decision::confirm : Decision::apply;
}

// Returning to provisional applies at once. Otherwise the assessment counts decide, so a single
// open item is enough to ask.
Decision toggleFinalized(const Project& project)
{
    if (gradesFinalized(project))
        return Decision::apply;
    const Project::Counts counts = project.assessmentCounts();
    return counts.completed < counts.total ? Decision::confirm : Decision::apply;
}

} // namespace ResultsActions
} // namespace zv
