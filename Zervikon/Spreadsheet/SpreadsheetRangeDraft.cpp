/*
 * Holds the state and rules of a range import: the workbook, one mapping of range texts per edited
 * sheet, the chosen sheet, and which field is focused or being picked. Range edits pass through
 * the undo stack: setRange() pushes a command, whose redo() calls store(), which writes the text
 * and notifies the owner. Picking and focus exclude each other. importResult() turns the current
 * mapping into a result or an error message.
 */
#include "Zervikon/Spreadsheet/SpreadsheetRangeDraft.h"

#include <QUndoCommand>

namespace zv {

using ExcelSupport::ImportMapping;
using ExcelSupport::ImportRange;
using ExcelSupport::ImportSheet;

QString importFieldTitle(ImportField field)
{
    switch (field) {
    case ImportField::names: return QStringLiteral("Leerlingnamen");
    case ImportField::questions: return QStringLiteral("Opgavenummers");
    case ImportField::maximums: return QStringLiteral("Maximumpunten");
    case ImportField::categories: return QStringLiteral("RTTI (optioneel)");
    }
    return {};
}

QString importFieldPlaceholder(ImportField field)
{
    switch (field) {
    case ImportField::names: return QStringLiteral("A5:A30");
    case ImportField::questions: return QStringLiteral("B4:M4");
    case ImportField::maximums: return QStringLiteral("B3:M3");
    case ImportField::categories: return QStringLiteral("B2:M2");
    }
    return {};
}

// Guards the cast: 0 to 3 give a field, while -1 or 4 gives none.
std::optional<ImportField> importField(int raw)
{
    if (raw < 0 || raw > 3)
        return std::nullopt;
    return ImportField(raw);
}

// Returns a reference into `m`, so store() can assign through it. Categories leave the switch for
// the last return, which gives every path a member to refer to.
QString& mappingMember(ImportMapping& m, ImportField field)
{
    switch (field) {
    case ImportField::names: return m.namesRange;
    case ImportField::questions: return m.questionsRange;
    case ImportField::maximums: return m.maximumsRange;
    case ImportField::categories: break;
    }
    return m.categoriesRange;
}

QString mappingMember(const ImportMapping& m, ImportField field)
{
    // The cast selects the overload above; without it this function would call itself. The text is
    // only read and returned by value, so the const mapping is not changed.
    return mappingMember(const_cast<ImportMapping&>(m), field);
}

// One range edit of one field of one worksheet; undoing it is the same edit with the texts swapped.
class RangeCommand final : public QUndoCommand {
public:
    // Keeps the sheet's id, so an undo reaches the sheet that was edited even when another is
    // chosen by then. The draft is held by reference and must outlive the command.
    RangeCommand(SpreadsheetRangeDraft& draft, QString sheetID, ImportField field, QString text, QString previous)
        : QUndoCommand(QStringLiteral("Celbereiken")), draft_(draft), sheetID_(std::move(sheetID)), field_(field),
          text_(std::move(text)), previous_(std::move(previous))
    {
    }
    void redo() override { draft_.store(sheetID_, field_, text_); }
    void undo() override { draft_.store(sheetID_, field_, previous_); }

private:
    SpreadsheetRangeDraft& draft_;
    QString sheetID_;
    ImportField field_;
    QString text_;
    QString previous_;
};

SpreadsheetRangeDraft::SpreadsheetRangeDraft(ExcelSupport::ImportWorkbook workbook) : workbook_(std::move(workbook))
{
    // Zero means no limit on the number of steps.
    history_.setUndoLimit(0);
    if (workbook_.suggestion) {
        sheetID_ = workbook_.suggestion->mapping.sheetID;
        drafts_.insert(sheetID_, workbook_.suggestion->mapping);
    } else if (!workbook_.sheets.isEmpty()) {
        // Without a suggestion the first sheet is chosen. With no sheets at all, sheet() returns
        // null and importing stays disabled.
        sheetID_ = workbook_.sheets.first().id;
    }
}

SpreadsheetRangeDraft::~SpreadsheetRangeDraft()
{
    // Silences the owner first, then frees the commands while the draft they refer to is still
    // whole.
    changed = nullptr;
    history_.clear();
}

const ImportSheet* SpreadsheetRangeDraft::sheet() const
{
    for (const ImportSheet& s : workbook_.sheets)
        if (s.id == sheetID_)
            return &s;
    return nullptr;
}

// What a sheet shows before its first edit: the suggested mapping, or one with only the id filled
// in. It is not stored here.
ImportMapping SpreadsheetRangeDraft::fallback(const QString& sheetID) const
{
    if (const auto suggestion = workbook_.suggestionFor(sheetID))
        return suggestion->mapping;
    ImportMapping m;
    m.sheetID = sheetID;
    return m;
}

ImportMapping SpreadsheetRangeDraft::mapping() const
{
    const auto it = drafts_.constFind(sheetID_);
    return it != drafts_.constEnd() ? *it : fallback(sheetID_);
}

namespace {
bool filled(const QString& text) { return !text.trimmed().isEmpty(); }
} // namespace

// Tests only whether texts are filled in; whether a range can be read is left to importResult().
// After the first comparison questions and maximums are both filled or both blank, so the later
// checks look at questions alone. With "B4:M4" for questions and no maximums, the first message
// appears.
std::optional<QString> SpreadsheetRangeDraft::importDisabledReason() const
{
    if (!sheet())
        return QStringLiteral("Kies eerst een werkblad.");
    const ImportMapping m = mapping();
    const bool names = filled(m.namesRange), questions = filled(m.questionsRange), maximums = filled(m.maximumsRange);
    if (questions != maximums)
        return QStringLiteral("Vul voor opgaven zowel het bereik van de nummers als dat van de maximumpunten in.");
    if (filled(m.categoriesRange) && !questions)
        return QStringLiteral("Vul ook de opgavenummers en maximumpunten in voor RTTI.");
    if (!names && !questions)
        return QStringLiteral("Vul een celbereik in voor leerlingen of opgaven.");
    return std::nullopt;
}

bool SpreadsheetRangeDraft::hasCells() const
{
    const ImportSheet* s = sheet();
    return s && s->rowCount > 0 && s->columnCount > 0;
}

QMap<int, ImportRange> SpreadsheetRangeDraft::highlights() const
{
    QMap<int, ImportRange> out;
    const ImportMapping m = mapping();
    for (ImportField field : allImportFields)
        if (const auto range = ImportRange::parse(mappingMember(m, field)))
            out.insert(int(field), *range);
    return out;
}

QString SpreadsheetRangeDraft::range(ImportField field, const std::optional<QString>& sheetID) const
{
    const QString id = sheetID.value_or(sheetID_);
    const auto it = drafts_.constFind(id);
    return mappingMember(it != drafts_.constEnd() ? *it : fallback(id), field);
}

// An unchanged text adds no step. push() takes ownership and calls redo() at once, which is what
// stores the text, so `previous` has to be read before it.
void SpreadsheetRangeDraft::setRange(ImportField field, const QString& text, const std::optional<QString>& sheetID)
{
    const QString id = sheetID.value_or(sheetID_);
    const QString previous = range(field, id);
    if (text == previous)
        return;
    history_.push(new RangeCommand(*this, id, field, text, previous));
}

void SpreadsheetRangeDraft::store(const QString& sheetID, ImportField field, const QString& text)
{
    auto it = drafts_.find(sheetID);
    // The first edit of a sheet starts from its fallback, so the other three fields keep their
    // suggested texts.
    if (it == drafts_.end())
        it = drafts_.insert(sheetID, fallback(sheetID));
    mappingMember(*it, field) = text;
    // The message was about the old ranges, so an edit, undo or redo removes it.
    validationError_.reset();
    notify();
}

// The drafts stay, so going back to a sheet brings its ranges back. Picking ends because it
// belonged to the other sheet's preview.
void SpreadsheetRangeDraft::chooseSheet(const QString& sheetID)
{
    if (sheetID == sheetID_)
        return;
    sheetID_ = sheetID;
    selecting_.reset();
    validationError_.reset();
    notify();
}

// Picking the same field twice stops, and another field takes over directly. It always notifies,
// so the crosshair's checked state is set right.
void SpreadsheetRangeDraft::toggleSelection(ImportField field)
{
    focused_.reset();
    if (selecting_ == field)
        selecting_.reset();
    else
        selecting_ = field;
    notify();
}

void SpreadsheetRangeDraft::endSelection()
{
    if (!selecting_)
        return;
    selecting_.reset();
    notify();
}

void SpreadsheetRangeDraft::setFocusedRange(std::optional<ImportField> field)
{
    if (focused_ == field)
        return;
    focused_ = field;
    // Only gaining focus ends the picking; losing it leaves a pick alone.
    if (field)
        selecting_.reset();
    notify();
}

void SpreadsheetRangeDraft::gridSelected(const QString& gridSheetID, const ImportRange& range, int field)
{
    const auto f = importField(field);
    // Drops a report from another sheet's grid or for a field that is no longer being picked. An
    // accepted one goes through setRange(), so it can be undone like typing.
    if (gridSheetID != sheetID_ || !f || selecting_ != f)
        return;
    setRange(*f, range.address(), gridSheetID);
}

// Success returns without notifying. A failure keeps the message, notifies so that it is shown,
// and returns nothing.
std::optional<ExcelSupport::ImportResult> SpreadsheetRangeDraft::importResult()
{
    try {
        return workbook_.parse(mapping());
    } catch (const ExcelSupport::WorkbookError& error) {
        validationError_ = error.description();
    } catch (const std::exception& error) {
        validationError_ = QString::fromStdString(error.what());
    }
    notify();
    return std::nullopt;
}

void SpreadsheetRangeDraft::notify()
{
    if (changed)
        changed();
}

} // namespace zv
