#pragma once
// Text templates with double-brace token markers ("{{class}}"): rendering against a table of
// values, the two app-wide keys and defaults, the token catalogues and the class-summary values.
// Values are inserted as plain text; nothing in a value is read as a marker or as markup.
#include "Zervikon/Model/GradeTypes.h"
#include "Zervikon/Results/ResultsSummary.h"

#include <QHash>
#include <QList>
#include <QLocale>
#include <QString>
#include <optional>

namespace zv {
struct Project;

// One token of a template: its name, its Dutch title and its current value ("–" when unknown).
struct TemplateToken {
    QString id;
    QString title;
    QString value;
    friend bool operator==(const TemplateToken&, const TemplateToken&) = default;
};

using TokenValues = QHash<QString, QString>;

namespace TokenTemplates {

inline const QString footerKey = QStringLiteral("ExamPaperFooterTemplate");
inline const QString summaryKey = QStringLiteral("ClassSummaryTemplate");
// The placeholder of a missing value (an en dash).
inline const QString missingValue = QStringLiteral("\u2013");

QString defaultFooter();
// English for the language "en", Dutch for every other locale.
QString defaultSummary(const QLocale& locale = QLocale());

struct Marker {
    qsizetype location = 0; // UTF-16 offset of the opening braces
    qsizetype length = 0;   // of the whole marker
    QString id;
    friend bool operator==(const Marker&, const Marker&) = default;
};
// The markers of a template in text order.
QList<Marker> markers(const QString& text);
// The template with each marker replaced by its value, or "–" when `values` has none.
QString render(const QString& text, const TokenValues& values);

// The catalogues in palette order, each token with its value from `values` or "–".
QList<TemplateToken> footerTokens(const TokenValues& values);
QList<TemplateToken> summaryTokens(const TokenValues& values);

// The summary values of a project (empty without one): its stored scores, N-term and method.
// A failed calculation leaves only "class".
TokenValues summaryValues(const Project* project, const QLocale& locale = QLocale());
// The thirteen summary values of a report; `grades` pairs with the report's students by index.
// An English `language` writes English numbers, any other the interface's Dutch ones.
TokenValues summaryValues(const QString& className, const ResultsReport& report,
                          const QList<std::optional<double>>& grades, double norm, ProvisionalGradeMethod method,
                          const QLocale& language);

// The class name the summary uses: the project's, or "Klas" when it has none.
QString className(const Project& project);

} // namespace TokenTemplates
} // namespace zv
