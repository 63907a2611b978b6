#pragma once
// The workbook with points and grades that the spreadsheet step writes.
#include <QByteArray>

namespace zv {
struct Project;
namespace ExcelSupport {

// The xlsx bytes of the project's workbook. Throws WorkbookError.
QByteArray exportWorkbook(const Project& project);

} // namespace ExcelSupport
} // namespace zv
