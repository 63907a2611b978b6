#pragma once
// What the results page shows, derived from a project: its state (no questions, a failed
// calculation, or results), the key figures, the three tables, the norm panel and the enabled
// flags of its actions; and the project writes of its three settings. The widgets only draw this.
#include "Zervikon/Model/GradeTypes.h"
#include "Zervikon/Results/ResultsSummary.h"

#include <QList>
#include <QLocale>
#include <QString>
#include <optional>

namespace zv {
struct Project;

struct ResultsCell {
    enum class Tone { primary, secondary, insufficient };
    QString text;
    Tone tone = Tone::primary;
    bool strong = false;     // medium weight (names, numbers of questions)
    bool semibold = false;   // the grade column
    QString suffix;          // a secondary note after the text ("Toets ontbreekt")
    QString help;            // tooltip
    friend bool operator==(const ResultsCell&, const ResultsCell&) = default;
};

struct ResultsColumn {
    QString title;
    int width = 0; // 0: the remaining width, leading; otherwise trailing
    QString help;
    friend bool operator==(const ResultsColumn&, const ResultsColumn&) = default;
};

struct ResultsTable {
    QList<ResultsColumn> columns;
    QList<QList<ResultsCell>> rows;
    friend bool operator==(const ResultsTable&, const ResultsTable&) = default;
};

struct ResultsMetric {
    QString title;
    QString icon;
    QString value;
    friend bool operator==(const ResultsMetric&, const ResultsMetric&) = default;
};

struct ResultsCategoryRow {
    QString name;
    std::optional<double> fraction; // clamped to 0 ... 1; none: no bar
    QString percentage;
    QString reviewed;
    friend bool operator==(const ResultsCategoryRow&, const ResultsCategoryRow&) = default;
};

struct ResultsNormPanel {
    QString title;
    QString subtitle;
    double norm = 0.5;
    ProvisionalGradeMethod method = ProvisionalGradeMethod::cito;
    bool finalized = false;
    std::optional<double> calculatedNorm;
    QString calculatedText; // "Berekende N-term (P90) 1,37"
    bool canUseCalculated = false;
    std::optional<QString> useCalculatedReason;
    QString statusTitle;
    QString statusSymbol;
    friend bool operator==(const ResultsNormPanel&, const ResultsNormPanel&) = default;
};

struct ResultsPresentation {
    enum class State { noQuestions, failed, results };
    State state = State::noQuestions;
    ResultsReport report;
    QList<std::optional<double>> grades; // the shown grade per student result
    bool showsRTTI = false;
    bool showsCategories = false;
    int minimumColumnWidth = 490;
    QList<ResultsMetric> overview;
    ResultsTable questions;
    ResultsTable students;
    QList<ResultsCategoryRow> categories;
    ResultsNormPanel norm;
    std::optional<QString> summary;
    bool canExport = false;
    std::optional<QString> exportReason;
    friend bool operator==(const ResultsPresentation&, const ResultsPresentation&) = default;

    // `storedSummaryTemplate`: the template under "ClassSummaryTemplate", when stored. The page's
    // numbers are Dutch (`DisplayNumbers`); `locale`, the teacher's, picks the class summary's language.
    static ResultsPresentation derive(const Project& project, const std::optional<QString>& storedSummaryTemplate,
                                      bool recognizing, const QLocale& locale = QLocale());
};

namespace ResultsFormat {
inline const QString absent = QStringLiteral("\u2014");
// "—" for no value, else the number with exactly `digits` fraction digits.
QString number(std::optional<double> value, int digits, const QLocale& locale);
} // namespace ResultsFormat

// The settings the page writes and its two decisions that may need the teacher's confirmation.
namespace ResultsActions {

double norm(const Project& project);
ProvisionalGradeMethod gradeMethod(const Project& project);
bool gradesFinalized(const Project& project);

// The project with the N-term, or nothing for a value that is not finite or outside 0 ... 2.
std::optional<Project> withNorm(const Project& project, double norm);
Project withGradeMethod(const Project& project, ProvisionalGradeMethod method);
// True is stored as true; false removes the stored flag.
Project withGradesFinalized(const Project& project, bool finalized);

enum class Decision { apply, confirm, none };
// Adopting the calculated N-term: asks first while some workflow student is incomplete.
Decision useCalculatedNorm(const Project& project, const ResultsPresentation& page);
// The grade status button: finalising asks first while answers are ungraded; making the grades
// provisional never asks.
Decision toggleFinalized(const Project& project);

inline const QString normConfirmationTitle = QStringLiteral("Correctie nog niet voltooid");
inline const QString normConfirmationMessage = QStringLiteral(
    "De berekende norm gebruikt alleen de resultaten van volledig nagekeken leerlingen. Wil je deze norm alvast "
    "gebruiken?");
inline const QString normConfirmationButton = QStringLiteral("Gebruik voorlopige norm");
inline const QString finalizeConfirmationTitle = QStringLiteral("De correctie is nog niet voltooid");
inline const QString finalizeConfirmationMessage = QStringLiteral(
    "Er zijn nog onbeoordeelde opgaven. Wil je de cijfers op basis van de huidige punten toch definitief maken?");
inline const QString finalizeConfirmationButton = QStringLiteral("Cijfers vastleggen");

} // namespace ResultsActions
} // namespace zv
