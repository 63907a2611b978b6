// Stub until workbook reading is built: no workbook can be read yet.
#include "Zervikon/Spreadsheet/WorkbookImport.h"

namespace zv::ExcelSupport {

ImportResult importWorkbook(const QByteArray&)
{
    throw WorkbookError("workbook reading is not available");
}

} // namespace zv::ExcelSupport
