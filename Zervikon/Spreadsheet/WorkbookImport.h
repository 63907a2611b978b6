#pragma once
#include "Zervikon/Model/Records.h"
#include "Zervikon/Model/Student.h"
#include "Zervikon/Model/ImportMapping.h"

#include <QByteArray>
#include <QList>
#include <optional>
#include <stdexcept>

namespace zv::ExcelSupport {

// What an import delivers to the merge.
struct ImportResult {
    QList<Student> students;
    QList<Question> questions;
    std::optional<QByteArray> templateData;
    std::optional<double> norm;
    std::optional<ImportMapping> exportMapping;
};

class WorkbookError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads workbook bytes in the fixed template layout; throws WorkbookError on any read or layout error.
ImportResult importWorkbook(const QByteArray& data);

} // namespace zv::ExcelSupport
