#pragma once
#include "Zervikon/Model/ImportMapping.h"
#include "Zervikon/Model/Project.h"
#include "Zervikon/Model/Records.h"
#include "Zervikon/Model/Student.h"
#include "Zervikon/Spreadsheet/WorkbookImport.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace zv::ExcelSupport {

// The Excel export of a project: the teacher's own workbook patched at its mapping or in the
// fixed template layout, or the generated workbook when the stored one cannot be patched
// safely. Throws WorkbookError or ResultsSummary::CalculationError with the Dutch reason.
QByteArray exportWorkbook(const Project& project);
// The export written to a file, atomically (the old file stays whole on any failure).
void exportWorkbook(const Project& project, const QString& path);

// The sheet of the stored workbook that reproduces the project's pupils and questions, when
// exactly one does; never throws.
std::optional<ImportResult> recoverWorkbookLayout(const Project& project, const QByteArray& workbook);

// The results written into a workbook in the fixed template layout; `layoutFallback` answers
// when the questions or the free rows do not fit.
QByteArray exportWorkbook(const QByteArray& templateData, const QList<Student>& students,
                          const QList<Question>& questions, std::optional<double> norm, bool clearUnassessedScores,
                          bool isExplicitRTTIClear, const std::function<QByteArray()>& layoutFallback);

// The results written into the teacher's workbook at the ranges of the mapping; the generated
// workbook when the workbook does not line up with the project.
QByteArray exportMappedWorkbook(const Project& project, const QByteArray& templateData, const ImportMapping& mapping);

} // namespace zv::ExcelSupport
