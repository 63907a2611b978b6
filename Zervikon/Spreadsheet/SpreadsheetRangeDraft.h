#pragma once
// The state and rules of the range dialog "Spreadsheet controleren": the chosen worksheet, the
// edited ranges per worksheet, the field being picked in the preview, the readiness reason, the
// import, and the "Celbereiken" history of range edits on the dialog's own undo stack.
#include "Zervikon/Spreadsheet/ImportWorkbook.h"
#include "Zervikon/Spreadsheet/ImportRange.h"

#include <QHash>
#include <QMap>
#include <QString>
#include <QUndoStack>

#include <array>
#include <functional>
#include <optional>

namespace zv {

// The four range fields; the raw values key the preview's highlights and reports.
enum class ImportField { names = 0, questions = 1, maximums = 2, categories = 3 };
inline constexpr std::array allImportFields{ImportField::names, ImportField::questions, ImportField::maximums,
                                            ImportField::categories};

QString importFieldTitle(ImportField field);
QString importFieldPlaceholder(ImportField field);
// The field of a raw value; none outside 0 ... 3.
std::optional<ImportField> importField(int raw);
QString& mappingMember(ExcelSupport::ImportMapping& mapping, ImportField field);
QString mappingMember(const ExcelSupport::ImportMapping& mapping, ImportField field);

class SpreadsheetRangeDraft {
public:
    explicit SpreadsheetRangeDraft(ExcelSupport::ImportWorkbook workbook);
    ~SpreadsheetRangeDraft();
    SpreadsheetRangeDraft(const SpreadsheetRangeDraft&) = delete;
    SpreadsheetRangeDraft& operator=(const SpreadsheetRangeDraft&) = delete;

    const ExcelSupport::ImportWorkbook& workbook() const { return workbook_; }
    const QString& sheetID() const { return sheetID_; }
    // The chosen worksheet, none when the id names none.
    const ExcelSupport::ImportSheet* sheet() const;
    // The edited mapping of the chosen worksheet, else its proposal, else empty ranges.
    ExcelSupport::ImportMapping mapping() const;
    std::optional<QString> importDisabledReason() const;
    bool canImport() const { return !importDisabledReason(); }
    // The chosen worksheet has cells to pick from.
    bool hasCells() const;
    // The ranges that parse, by field number.
    QMap<int, ExcelSupport::ImportRange> highlights() const;

    const std::optional<ImportField>& selectingRange() const { return selecting_; }
    const std::optional<ImportField>& focusedRange() const { return focused_; }
    const std::optional<QString>& validationError() const { return validationError_; }

    // The range text of a field on a worksheet (the chosen one by default).
    QString range(ImportField field, const std::optional<QString>& sheetID = std::nullopt) const;
    // Sets a field's text as one "Celbereiken" step; an unchanged text records nothing.
    void setRange(ImportField field, const QString& text, const std::optional<QString>& sheetID = std::nullopt);

    void chooseSheet(const QString& sheetID);
    // The crosshair of a field: starts, moves or ends picking.
    void toggleSelection(ImportField field);
    void endSelection();
    void setFocusedRange(std::optional<ImportField> field);
    // A range the preview of `gridSheetID` reports for a field number; ignored when it no longer
    // matches the dialog.
    void gridSelected(const QString& gridSheetID, const ExcelSupport::ImportRange& range, int field);

    // Parses the mapping; on failure keeps the error's description and gives none.
    std::optional<ExcelSupport::ImportResult> importResult();

    QUndoStack& history() { return history_; }
    // Drops every recorded step (the dialog closes).
    void clearHistory() { history_.clear(); }

    // Called after every change of the state.
    std::function<void()> changed;

private:
    friend class RangeCommand;
    ExcelSupport::ImportMapping fallback(const QString& sheetID) const;
    void store(const QString& sheetID, ImportField field, const QString& text);
    void notify();

    ExcelSupport::ImportWorkbook workbook_;
    QString sheetID_;
    QHash<QString, ExcelSupport::ImportMapping> drafts_;
    std::optional<ImportField> selecting_;
    std::optional<ImportField> focused_;
    std::optional<QString> validationError_;
    QUndoStack history_;
};

} // namespace zv
