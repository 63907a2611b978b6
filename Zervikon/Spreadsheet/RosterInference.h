#pragma once
#include "Zervikon/Spreadsheet/ImportRange.h"
#include "Zervikon/Spreadsheet/ImportSheet.h"

#include <QList>

#include <optional>

namespace zv::ExcelSupport {

// The cells of the question labels and of the maxima beside them.
struct QuestionRanges {
    ImportRange numbers;
    ImportRange maximums;
    friend bool operator==(const QuestionRanges&, const QuestionRanges&) = default;
};

// How strongly a header cell stands out: merged (200 + area up to 32), styled (20), styled pupil
// cells below it (1 each up to 30).
int summaryHeaderRank(int row, int column, const Cell& cell, const QList<ImportRange>& merges,
                      const QList<Cell>& studentCells);
// The block of name rows below a header row, read in the given columns.
std::optional<ImportRange> inferredNames(const ImportSheet& sheet, int after, int firstColumn, int lastColumn);
// The run of likely names in one row to the right of a header cell.
std::optional<ImportRange> inferredHorizontalNames(const ImportSheet& sheet, int row, int after);

struct FallbackNames {
    ImportRange range;
    bool reliable = false;
};
// A names column found without a header, and whether it may be trusted.
std::optional<FallbackNames> fallbackNames(const ImportSheet& sheet, const std::optional<QuestionRanges>& questions);

} // namespace zv::ExcelSupport
