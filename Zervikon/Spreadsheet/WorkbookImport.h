#pragma once
#include "Zervikon/Model/Records.h"
#include "Zervikon/Model/Student.h"
#include "Zervikon/Model/ImportMapping.h"
#include "Zervikon/Spreadsheet/WorkbookError.h"

#include <QByteArray>
#include <QList>
#include <optional>

namespace zv::ExcelSupport {

// What an import delivers to the merge.
struct ImportResult {
    QList<Student> students;
    QList<Question> questions;
    std::optional<QByteArray> templateData;
    std::optional<double> norm;
    std::optional<ImportMapping> exportMapping;
};

// Reads workbook bytes in the fixed template layout, with the import limits; throws WorkbookError
// on any read, size or layout error.
ImportResult importWorkbook(const QByteArray& data);

} // namespace zv::ExcelSupport
