/*
 * Builds the one-class summary by choosing a template and filling it with the report's values, or
 * returns none when there is no average or the result is blank.
 */
#include "Zervikon/Results/ResultsClassSummary.h"

#include "Zervikon/Results/TokenTemplates.h"

#include <algorithm>

namespace zv::ResultsClassSummary {

std::optional<QString> text(const QString& className, const ResultsReport& report,
                            const QList<std::optional<double>>& grades, double norm, const QLocale& locale,
                            ProvisionalGradeMethod method, const std::optional<QString>& storedTemplate)
{
    if (!report.averagePoints)
        return std::nullopt;
    const TokenValues values = TokenTemplates::summaryValues(className, report, grades, norm, method, locale);
    QString chosen;
    // A stored template wins even when it is empty. Otherwise one present grade is enough for the
    // default summary, and without grades a points-only text is used.
    if (storedTemplate)
        chosen = *storedTemplate;
    else if (std::any_of(grades.cbegin(), grades.cend(), [](const auto& g) { return g.has_value(); }))
        chosen = TokenTemplates::defaultSummary(locale);
    else if (locale.language() == QLocale::English)
        chosen = QStringLiteral("{{class}}: average {{averagePoints}} points ({{pointsRange}})");
    else
        chosen = QStringLiteral("{{class}}: gemiddeld {{averagePoints}} punten ({{pointsRange}})");
    const QString rendered = TokenTemplates::render(chosen, values);
    // Trimming serves this test only; the returned text keeps its outer whitespace.
    if (rendered.trimmed().isEmpty())
        return std::nullopt;
    return rendered;
}

} // namespace zv::ResultsClassSummary
