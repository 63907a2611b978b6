/*
 * Finds double-brace markers in a template, replaces them with entries of a string table, and
 * builds that table for a class summary. A project goes through ResultsSummary::calculate into a
 * report, the longer summaryValues formats the report's numbers, and render looks up each marker
 * by name. The ids in the default templates, the catalogues and the inserts of summaryValues are
 * joined by spelling alone, so a rename has to be made in all of them, or the token shows an en
 * dash.
 */
#include "Zervikon/Results/TokenTemplates.h"

#include "Zervikon/Model/DisplayNumbers.h"
#include "Zervikon/Model/Project.h"
#include "Zervikon/Results/ResultsInput.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace zv::TokenTemplates {

namespace {

const QRegularExpression& markerPattern()
{
    // Compiled on first use and then shared. A name starts with a letter and holds only letters
    // and digits, so "{{class}}" matches while "{{ class }}" and "{{1a}}" stay ordinary text.
    static const QRegularExpression pattern(QStringLiteral(R"(\{\{([A-Za-z][A-Za-z0-9]*)\}\})"));
    return pattern;
}

bool isEnglish(const QLocale& locale) { return locale.language() == QLocale::English; }

QString fixed(double value, int digits, const QLocale& locale) { return DisplayNumbers::fixed(value, digits, locale); }

// Up to `digits` fraction digits, trailing zeros dropped.
QString upTo(double value, int digits, const QLocale& locale) { return DisplayNumbers::decimal(value, 0, digits, locale); }

// An English summary writes English numbers; every other one is Dutch, like the interface.
QLocale summaryNumbers(const QLocale& language) { return isEnglish(language) ? language : DisplayNumbers::locale(); }

// The en dash of missingValue doubles as the range sign: 12 and 34 give "12–34".
QString range(const QString& low, const QString& high) { return low + missingValue + high; }

struct CatalogueEntry {
    const char* id;
    const char* title;
};

// Keeps the order of the catalogue. The dash appears only for an id that is not a key of `values`;
// a stored value is taken as it is.
QList<TemplateToken> tokens(std::initializer_list<CatalogueEntry> catalogue, const TokenValues& values)
{
    QList<TemplateToken> result;
    result.reserve(qsizetype(catalogue.size()));
    for (const CatalogueEntry& entry : catalogue) {
        const QString id = QString::fromLatin1(entry.id);
        result.append(TemplateToken{id, QString::fromUtf8(entry.title), values.value(id, missingValue)});
    }
    return result;
}

} // namespace

QString defaultFooter()
{
    return QStringLiteral("{{student}} | {{class}} | {{pageLabel}} | {{scoreLabel}} | {{gradeLabel}} | N={{nTerm}} "
                          "({{norm}}) | {{reference}}");
}

QString defaultSummary(const QLocale& locale)
{
    if (isEnglish(locale))
        return QStringLiteral("{{class}}: average {{averagePoints}} points ({{pointsRange}}) with N={{nTerm}} "
                              "({{norm}}), average {{averageGrade}} ({{gradeRange}}), {{insufficient}} insufficient "
                              "({{belowFour}} below {{fourThreshold}})");
    return QStringLiteral("{{class}}: gemiddeld {{averagePoints}} punten ({{pointsRange}}) met N={{nTerm}} ({{norm}}) "
                          "gemiddeld {{averageGrade}} ({{gradeRange}}) met {{insufficient}} onvoldoende ({{belowFour}} "
                          "onder de {{fourThreshold}})");
}

QList<Marker> markers(const QString& text)
{
    QList<Marker> result;
    auto it = markerPattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // Group 0 is the whole marker, group 1 the name. "Klas {{class}}" gives location 5, length
        // 9 and id "class".
        result.append(Marker{m.capturedStart(0), m.capturedLength(0), m.captured(1)});
    }
    return result;
}

// Works from marker positions taken once from the template, so braces inside an inserted value are
// not expanded in turn.
QString render(const QString& text, const TokenValues& values)
{
    QString result;
    result.reserve(text.size());
    qsizetype cursor = 0;
    for (const Marker& marker : markers(text)) {
        result.append(QStringView(text).mid(cursor, marker.location - cursor));
        const auto value = values.constFind(marker.id);
        result.append(value == values.cend() ? missingValue : *value);
        // In "A {{class}}!" the marker starts at 2 and is 9 long, so the cursor moves to 11, the
        // position of the "!".
        cursor = marker.location + marker.length;
    }
    // The text after the last marker, or the whole template when it has none.
    result.append(QStringView(text).mid(cursor));
    return result;
}

QList<TemplateToken> footerTokens(const TokenValues& values)
{
    return tokens({{"student", "Leerling"},
                   {"class", "Klas"},
                   {"page", "Pagina"},
                   {"pageLabel", "Pagina met label"},
                   {"score", "Scorepunten"},
                   {"scoreLabel", "Scorepunten met label"},
                   {"grade", "Cijfer"},
                   {"gradeLabel", "Cijfer met label"},
                   {"nTerm", "N-term"},
                   {"norm", "Norm"},
                   {"reference", "Interne referentie"}},
                  values);
}

QList<TemplateToken> summaryTokens(const TokenValues& values)
{
    return tokens({{"class", "Klas"},
                   {"averagePoints", "Gemiddelde punten"},
                   {"maximumPoints", "Maximumscore"},
                   {"pointsRange", "Puntenspreiding"},
                   {"nTerm", "N-term"},
                   {"norm", "Norm"},
                   {"averageGrade", "Gemiddeld cijfer"},
                   {"gradeRange", "Cijferspreiding"},
                   {"insufficient", "Onvoldoendes"},
                   {"belowFour", "Onder de 4"},
                   {"fourThreshold", "Grens 4,0"},
                   {"assessed", "Beoordeelde leerlingen"},
                   {"students", "Leerlingen"}},
                  values);
}

QString className(const Project& project) { return project.className.value_or(QStringLiteral("Klas")); }

TokenValues summaryValues(const Project* project, const QLocale& locale)
{
    if (!project)
        return {};
    const QString name = className(*project);
    ResultsReport report;
    try {
        report = ResultsSummary::calculate(ResultsInput::questions(*project), ResultsInput::storedStudents(*project),
                                           project->provisionalNorm);
    } catch (const ResultsSummary::CalculationError&) {
        // The name needs no calculation, so it survives invalid scores or questions; render shows
        // the dash for the other tokens.
        return {{QStringLiteral("class"), name}};
    }
    const ProvisionalGradeMethod method = project->provisionalGradeMethod.value_or(ProvisionalGradeMethod::cito);
    // One entry per student, empty ones included, because summaryValues pairs grades with students
    // by index.
    QList<std::optional<double>> grades;
    grades.reserve(report.students.size());
    for (const ResultsStudentResult& s : report.students)
        grades.append(method == ProvisionalGradeMethod::cito ? s.citoGrade : s.standardGrade);
    // The 0.5 is only for display: calculate above received the absent N-term itself, and such a
    // report holds no grades.
    return summaryValues(name, report, grades, project->provisionalNorm.value_or(0.5), method, locale);
}

TokenValues summaryValues(const QString& className, const ResultsReport& report,
                          const QList<std::optional<double>>& grades, double norm, ProvisionalGradeMethod method,
                          const QLocale& language)
{
    const QLocale locale = summaryNumbers(language);
    // Only students with a value for every question have earnedPoints, so a half-marked student
    // does not pull down the low end of the range.
    QList<qint64> points;
    for (const ResultsStudentResult& s : report.students)
        if (s.earnedPoints)
            points.append(*s.earnedPoints);
    QList<double> valid;
    // Stops at the shorter list, so a grade list of another length cannot be read past its end.
    const qsizetype paired = std::min(report.students.size(), grades.size());
    // A grade counts only for a complete student and when finite; one NaN would spoil the sum and
    // the comparisons below.
    for (qsizetype i = 0; i < paired; ++i)
        if (report.students[i].earnedPoints && grades[i] && std::isfinite(*grades[i]))
            valid.append(*grades[i]);
    // Summed from the questions rather than read from a student, so the maximum is also right for
    // a class without students.
    qint64 maximum = 0;
    for (const ResultsQuestionResult& q : report.questions)
        maximum += q.maxPoints;

    TokenValues v;
    v.insert(QStringLiteral("class"), className);
    v.insert(QStringLiteral("averagePoints"), report.averagePoints ? fixed(*report.averagePoints, 2, locale) : missingValue);
    v.insert(QStringLiteral("maximumPoints"), locale.toString(maximum));
    // minmax_element returns the end iterator for an empty list, which must not be dereferenced.
    if (points.isEmpty()) {
        v.insert(QStringLiteral("pointsRange"), missingValue);
    } else {
        const auto [low, high] = std::minmax_element(points.cbegin(), points.cend());
        v.insert(QStringLiteral("pointsRange"), range(locale.toString(*low), locale.toString(*high)));
    }
    // At most two decimals without trailing zeros: 0.5 becomes "0,5" in Dutch and "0.5" in
    // English.
    v.insert(QStringLiteral("nTerm"), std::isfinite(norm) ? upTo(norm, 2, locale) : missingValue);
    QString normName = QStringLiteral("Cito-norm");
    if (method != ProvisionalGradeMethod::cito)
        normName = isEnglish(locale) ? QStringLiteral("Standard norm") : QStringLiteral("Standaard-norm");
    v.insert(QStringLiteral("norm"), normName);
    if (valid.isEmpty()) {
        v.insert(QStringLiteral("averageGrade"), missingValue);
        v.insert(QStringLiteral("gradeRange"), missingValue);
    } else {
        double sum = 0;
        for (double g : valid)
            sum += g;
        // `valid` is not empty here, so the division is defined. Grades 6.2, 7.1 and 5.0 add up to
        // 18.3 and give 6.1.
        v.insert(QStringLiteral("averageGrade"), fixed(sum / double(valid.size()), 1, locale));
        const auto [low, high] = std::minmax_element(valid.cbegin(), valid.cend());
        v.insert(QStringLiteral("gradeRange"), range(fixed(*low, 1, locale), fixed(*high, 1, locale)));
    }
    // The limit itself is not below: a grade of exactly 4.0 is left out of belowFour.
    const auto below = [&](double limit) {
        return qint64(std::count_if(valid.cbegin(), valid.cend(), [limit](double g) { return g < limit; }));
    };
    // Grades have one decimal, so 5.45 falls between 5.4, which counts as insufficient, and 5.5,
    // which does not. Three of 24 graded students give "3/24"; without grades it reads "0/0".
    v.insert(QStringLiteral("insufficient"), QString::number(below(5.45)) + QLatin1Char('/') + QString::number(valid.size()));
    v.insert(QStringLiteral("belowFour"), locale.toString(below(4.0)));
    v.insert(QStringLiteral("fourThreshold"), fixed(4.0, 1, locale));
    v.insert(QStringLiteral("assessed"), locale.toString(qint64(valid.size())));
    v.insert(QStringLiteral("students"), locale.toString(qint64(report.students.size())));
    return v;
}

} // namespace zv::TokenTemplates
