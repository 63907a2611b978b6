#pragma once
#include "Zervikon/Model/ImportMapping.h"
#include "Zervikon/Spreadsheet/ImportRange.h"
#include "Zervikon/Spreadsheet/ImportSheet.h"

#include <optional>

namespace zv::ExcelSupport {

// `high`: the proposal may be applied unchanged; `review`: the teacher confirms the ranges.
enum class ImportConfidence { high, review };

struct ImportSuggestion {
    ImportMapping mapping;
    ImportConfidence confidence = ImportConfidence::review;
    friend bool operator==(const ImportSuggestion&, const ImportSuggestion&) = default;
};

// The proposed mapping of a sheet; none when neither questions nor names can be found.
std::optional<ImportSuggestion> inferMapping(const ImportSheet& sheet);
// A row or column of RTTI letters beside the question block.
std::optional<ImportRange> inferredCategories(const ImportSheet& sheet, const ImportRange& numbers,
                                              const ImportRange& maximums, const std::optional<ImportRange>& names);

} // namespace zv::ExcelSupport
