// Stub until the spreadsheet step's workbook export is built: refuses with a clear message.
#include "Zervikon/Workflow/WorkbookExport.h"

#include "Zervikon/Spreadsheet/WorkbookError.h"

namespace zv::ExcelSupport {

QByteArray exportWorkbook(const Project&)
{
    throw WorkbookError::invalid(QStringLiteral("De Excel-export is nog niet beschikbaar."));
}

} // namespace zv::ExcelSupport
