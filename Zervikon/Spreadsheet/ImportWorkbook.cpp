/*
 * Turns the bytes of a spreadsheet file into sheets with proposed ranges, and later turns the
 * accepted ranges into an import result. inspectImport fills an ImportWorkbook, and parse works
 * from what it stored: the sheets, the template fields, the source bytes and the per-sheet
 * suggestions. A template whose ranges are untouched is read through its grid, other mappings
 * through importValues. legacyMapping is separate from that path and expresses a Grid with the
 * fixed layout as ranges, or refuses it.
 */
#include "Zervikon/Spreadsheet/ImportWorkbook.h"

#include "Zervikon/Model/GradeTypes.h"
#include "Zervikon/Model/Records.h"
#include "Zervikon/Spreadsheet/CellText.h"
#include "Zervikon/Spreadsheet/CsvReader.h"
#include "Zervikon/Spreadsheet/HeaderVocabulary.h"
#include "Zervikon/Spreadsheet/ImportValues.h"
#include "Zervikon/Spreadsheet/TemplateGrid.h"
#include "Zervikon/Spreadsheet/WorkbookPackage.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace zv::ExcelSupport {

namespace {

// Accepts only a label that is already in normalised form: "3a" can pass, but "Opgave 3a" cannot,
// because questionNumber turns it into "3a" and the two texts differ.
bool looksLikeLabel(const QString& number)
{
    if (!questionLabelPattern().match(number).hasMatch() && !Question::isNumberingLabel(number))
        return false;
    const auto normalised = questionNumber(number);
    return normalised && *normalised == number;
}

// Leaves the sheet id out, so callers compare that first. With categories false, a template still
// matches when only its category range was changed.
bool sameRanges(const ImportMapping& a, const ImportMapping& b, bool categories)
{
    return sameRange(a.namesRange, b.namesRange) && sameRange(a.questionsRange, b.questionsRange) &&
           sameRange(a.maximumsRange, b.maximumsRange) && (!categories || sameRange(a.categoriesRange, b.categoriesRange));
}

} // namespace

// Uses constFind because value() would answer an unknown id with a default suggestion instead of
// none.
std::optional<ImportSuggestion> ImportWorkbook::suggestionFor(const QString& sheetID) const
{
    const auto it = suggestions.constFind(sheetID);
    return it == suggestions.constEnd() ? std::nullopt : std::optional<ImportSuggestion>(*it);
}

ImportWorkbook inspectImport(const QByteArray& data, const QString& fileName)
{
    const QFileInfo info(fileName);
    // Lower-cased so that "TOETS.XLSX" is recognised too. Only the text after the last dot counts,
    // and the size limit is checked before any parsing starts.
    const QString type = info.suffix().toLower();
    if (data.size() > maximumImportBytes)
        throw WorkbookError::tooLarge();
    ImportWorkbook w;
    if (type == u"csv") {
        w.sheets.append(readCSV(data, info.completeBaseName()));
    } else if (type == u"xlsx") {
        Worksheets read = readWorksheets(data);
        w.sheets = std::move(read.sheets);
        w.templateSource = std::move(read.templateSource);
        w.templateMapping = std::move(read.templateMapping);
        // Kept for .xlsx only. parse takes its absence as the sign that there is no workbook to
        // store with the result.
        w.sourceWorkbook = data;
    } else {
        throw WorkbookError::invalid(QStringLiteral("Kies een Excel-bestand (.xlsx) of een CSV-bestand."));
    }
    QList<ImportSuggestion> candidates;
    for (const ImportSheet& sheet : std::as_const(w.sheets)) {
        std::optional<ImportSuggestion> proposal;
        // The template's own sheet takes its known mapping with high confidence and skips
        // inference.
        if (w.templateMapping && sheet.id == w.templateMapping->sheetID)
            proposal = ImportSuggestion{*w.templateMapping, ImportConfidence::high};
        else
            proposal = inferMapping(sheet);
        if (!proposal)
            continue;
        w.suggestions.insert(sheet.id, *proposal);
        candidates.append(*proposal);
    }
    QList<ImportSuggestion> complete;
    for (const ImportSuggestion& s : std::as_const(candidates))
        if (s.confidence == ImportConfidence::high && !s.mapping.namesRange.isEmpty() && !s.mapping.questionsRange.isEmpty())
            complete.append(s);
    // The order matters: a template decides first, then a lone proposal, then the only high
    // proposal that has both names and questions. With two such complete proposals neither is
    // preferred, and the last branch applies.
    if (w.templateMapping) {
        w.suggestion = w.suggestionFor(w.templateMapping->sheetID);
    } else if (candidates.size() == 1) {
        w.suggestion = candidates.first();
    } else if (complete.size() == 1) {
        w.suggestion = complete.first();
    } else if (!candidates.isEmpty()) {
        const auto high = std::find_if(candidates.cbegin(), candidates.cend(),
                                       [](const ImportSuggestion& s) { return s.confidence == ImportConfidence::high; });
        // A copy, so lowering the confidence here leaves the entry for that sheet in suggestions
        // as it was.
        ImportSuggestion primary = high != candidates.cend() ? *high : candidates.first();
        primary.confidence = ImportConfidence::review;
        w.suggestion = primary;
    }
    return w;
}

ImportResult ImportWorkbook::parse(const ImportMapping& m) const
{
    // The template reader is used only when all four ranges, categories included, still match; one
    // changed range sends the sheet through importValues.
    if (templateSource && templateMapping && m.sheetID == templateMapping->sheetID && sameRanges(m, *templateMapping, true))
        return importTemplate(templateSource->grid, templateSource->data);
    const auto sheet = std::find_if(sheets.cbegin(), sheets.cend(), [&](const ImportSheet& s) { return s.id == m.sheetID; });
    if (sheet == sheets.cend())
        throw WorkbookError::invalid(QStringLiteral("Kies een geldig werkblad."));
    ImportResult result = importValues(*sheet, m);
    if (!sourceWorkbook || !scoreLayout(m))
        return result;
    // Only the stored mapping gains the proposed category range. The result was already read with
    // m, so its questions do not change.
    ImportMapping exportMapping = m;
    if (exportMapping.categoriesRange.isEmpty())
        if (const auto proposal = suggestionFor(m.sheetID))
            exportMapping.categoriesRange = proposal->mapping.categoriesRange;
    // Reached for a template only when the categories differ, since a full match returned above.
    // The students and questions stay as read by importValues; only the norm comes from the
    // template.
    if (templateSource && templateMapping && m.sheetID == templateMapping->sheetID &&
        sameRanges(m, *templateMapping, false))
        result.norm = importTemplate(templateSource->grid, templateSource->data).norm;
    result.templateData = sourceWorkbook;
    result.exportMapping = exportMapping;
    return result;
}

std::optional<ImportMapping> legacyMapping(const ImportSheet& sheet, const Grid& grid)
{
    // A generated sheet skips the name heading, label and overflow checks below, but must still
    // have questions in unbroken columns.
    const bool generated = grid.isGeneratedAssessment;
    bool nameHeader = false;
    for (const char* cell : {"A4", "B4", "C4"})
        nameHeader = nameHeader || nameHeaders().contains(heading(grid.value(QString::fromLatin1(cell))));
    if (!nameHeader && !generated && !grid.normCell())
        return std::nullopt;
    if (grid.questions.isEmpty())
        return std::nullopt;
    const int first = columnIndex(grid.questions.first().column);
    const int last = columnIndex(grid.questions.last().column);
    if (!generated)
        for (const GridQuestion& q : grid.questions)
            if (!looksLikeLabel(q.number))
                return std::nullopt;
    std::optional<int> lastStudentRow;
    // Ends the names range at the last row that has a name, so empty rows after it stay out.
    // Without a named student, namesRange stays empty.
    for (const int r : grid.studentRows())
        if (!grid.name(r).isEmpty())
            lastStudentRow = r;
    if (!generated) {
        // A text of two or more words from row 37 on, unless it names a statistics row, means the
        // list does not fit the fixed layout. A single word is tolerated.
        for (auto row = sheet.cells.lowerBound(37); row != sheet.cells.cend(); ++row) {
            const QString name = grid.name(row.key());
            if (name.split(QRegularExpression(QStringLiteral(R"(\s+)")), Qt::SkipEmptyParts).size() >= 2 &&
                !isStatisticsRowName(name))
                return std::nullopt;
        }
        // The upper bound makes sure that at least the column right after the last question is
        // tested. A label in row 4 with points in row 2 there would be a question the grid lacks.
        for (int c = last + 1; c <= std::max(sheet.columnCount, last + 1); ++c) {
            const QString letters = columnName(c);
            const QString number = trimmedText(grid.value(letters + u'4'));
            if (!number.isEmpty() && looksLikeLabel(number) && points(grid.value(letters + u'2')))
                return std::nullopt;
        }
    }
    // The ranges are contiguous, so a gap cannot be expressed: questions in E, F and H span four
    // columns but count three, which gives none.
    if (last - first + 1 != grid.questions.size())
        return std::nullopt;
    ImportMapping m;
    m.sheetID = sheet.id;
    if (lastStudentRow)
        m.namesRange = ImportRange::of(5, *lastStudentRow, 1, 3).address();
    m.questionsRange = ImportRange::of(4, 4, first, last).address();
    m.maximumsRange = ImportRange::of(2, 2, first, last).address();
    // The category row is all or nothing: blank cells are allowed, but one unreadable text, or a
    // wholly blank row, leaves the range out.
    bool anyCategory = false, allCategories = true;
    for (const GridQuestion& q : grid.questions) {
        const QString t = grid.value(q.column + u'3');
        if (trimmedText(t).isEmpty())
            continue;
        anyCategory = true;
        if (!parseRTTICategory(t))
            allCategories = false;
    }
    if (anyCategory && allCategories)
        m.categoriesRange = ImportRange::of(3, 3, first, last).address();
    return m;
}

} // namespace zv::ExcelSupport
