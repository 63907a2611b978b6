#pragma once
// The one-line class summary of the results page, rendered from the stored template or a default.
#include "Zervikon/Model/GradeTypes.h"
#include "Zervikon/Results/ResultsSummary.h"

#include <QList>
#include <QLocale>
#include <QString>
#include <optional>

namespace zv::ResultsClassSummary {

// Nothing when no student is completely graded or the template renders to white space only.
// `storedTemplate` is the teacher's template (an empty one counts); without it the language
// default is used when any grade is present, else a short template without grades.
std::optional<QString> text(const QString& className, const ResultsReport& report,
                            const QList<std::optional<double>>& grades, double norm, const QLocale& locale,
                            ProvisionalGradeMethod method, const std::optional<QString>& storedTemplate);

} // namespace zv::ResultsClassSummary
