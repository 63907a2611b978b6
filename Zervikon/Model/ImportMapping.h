#pragma once
#include "Zervikon/Model/Coding.h"

#include <QString>

namespace zv {
namespace ExcelSupport {

// Where a teacher's workbook holds names, question labels, maxima and categories (A1 ranges).
struct ImportMapping {
    QString sheetID;
    QString namesRange;
    QString questionsRange;
    QString maximumsRange;
    QString categoriesRange;
    friend bool operator==(const ImportMapping&, const ImportMapping&) = default;
};

} // namespace ExcelSupport

ZV_DECLARE_CODEC(ExcelSupport::ImportMapping);

} // namespace zv
