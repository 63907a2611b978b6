#pragma once
// An imported .xlsx or .csv file: its sheets, the mapping proposed for each, and reading the
// accepted mapping into students and questions.
#include "Zervikon/Model/ImportMapping.h"
#include "Zervikon/Spreadsheet/ImportSheet.h"
#include "Zervikon/Spreadsheet/MappingInference.h"
#include "Zervikon/Spreadsheet/WorkbookImport.h"

#include <QByteArray>
#include <QHash>
#include <QList>

#include <memory>
#include <optional>

namespace zv::ExcelSupport {

struct Grid;
struct TemplateSource;

// An inspected file, ready for the import dialog.
struct ImportWorkbook {
    QList<ImportSheet> sheets;
    std::optional<ImportSuggestion> suggestion;     // the primary proposal
    QHash<QString, ImportSuggestion> suggestions;   // by sheet id
    std::shared_ptr<const TemplateSource> templateSource;
    std::optional<ImportMapping> templateMapping;
    std::optional<QByteArray> sourceWorkbook;       // the .xlsx bytes; none for CSV

    std::optional<ImportSuggestion> suggestionFor(const QString& sheetID) const;
    // The accepted mapping as students and questions, with the workbook to store when the
    // ranges form a score grid; throws WorkbookError.
    ImportResult parse(const ImportMapping& mapping) const;
};

// Reads a .xlsx or .csv file and proposes a mapping per sheet; throws WorkbookError.
ImportWorkbook inspectImport(const QByteArray& data, const QString& fileName);
// The fixed template layout of a sheet as ranges, or none when the sheet does not follow it.
std::optional<ImportMapping> legacyMapping(const ImportSheet& sheet, const Grid& grid);

} // namespace zv::ExcelSupport
