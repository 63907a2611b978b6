/*
 * Finds the workbook columns that receive comments, category totals and the assignment status in
 * an export, and adds a column where no usable header exists. Lookups read the Grid, while new
 * headers and the wider dimension go only into the WorksheetPatch, so the Grid never shows a
 * column added here. A caller must therefore pass the columns already handed out to
 * rttiSummaryColumns and assignmentStatusColumn, or two purposes can end up in the same column.
 * The remaining functions group questions by category, total a pupil's points and check that
 * comment text fits a cell.
 */
#include "Zervikon/Spreadsheet/SummaryColumns.h"

#include "Zervikon/Model/Coding.h"
#include "Zervikon/Spreadsheet/CellText.h"
#include "Zervikon/Spreadsheet/HeaderVocabulary.h"
#include "Zervikon/Spreadsheet/WorkbookError.h"

#include <QSet>

#include <algorithm>

namespace zv::ExcelSupport {

namespace {

// Column XFD, the last one an Excel worksheet has.
constexpr int lastColumn = 16384;

// The largest column among the cell references of the grid, 0 without cells.
int lastCellColumn(const Grid& grid)
{
    // Compares column numbers because letters sort wrongly as text: "AA4" comes before "D4" but is
    // column 27. Formula cells and cells without text count too.
    int last = 0;
    for (auto it = grid.cells.cbegin(); it != grid.cells.cend(); ++it)
        last = std::max(last, columnIndex(it.key()));
    return last;
}

// None for a missing or unparsable dimension; callers then fall back on the cells and a minimum of
// 3.
std::optional<int> dimensionLastColumn(const Grid& grid)
{
    if (!grid.dimension)
        return std::nullopt;
    const auto range = ImportRange::parse(*grid.dimension);
    if (!range)
        return std::nullopt;
    return range->lastColumn;
}

} // namespace

bool isRTTIHeader(const QString& text, RTTICategory category)
{
    if (parseRTTICategory(text) == category)
        return true;
    return heading(text) == QStringLiteral("rtti ") + rawValueString(category).toLower();
}

bool isStatusHeader(const QString& text)
{
    const QString h = heading(text);
    return h == u"toewijzingsstatus" || h == u"assignment status";
}

std::optional<QString> commentColumn(const Grid& grid, const QList<Student>& students, WorksheetPatch& xml)
{
    // A comment that is present but empty passes this test but not the one further down: it can
    // select an existing column, yet never causes a new one.
    if (std::none_of(students.cbegin(), students.cend(), [](const Student& s) { return s.generalComment.has_value(); }))
        return std::nullopt;
    const QSet<QString> found = grid.commentColumns();
    if (found.size() > 1)
        throw WorkbookError::unreliableLayout(
            QStringLiteral("Het Excel-bestand bevat meerdere gelijkwaardige opmerkingenkolommen."));
    if (found.size() == 1)
        return *found.cbegin();
    if (std::none_of(students.cbegin(), students.cend(),
                     [](const Student& s) { return s.generalComment && !s.generalComment->isEmpty(); }))
        return std::nullopt;
    QStringList pieces;
    if (grid.dimension)
        pieces = grid.dimension->split(u':', Qt::SkipEmptyParts);
    int last = lastCellColumn(grid);
    if (!pieces.isEmpty())
        last = std::max(last, columnIndex(pieces.last()));
    // Columns A to C hold the pupil names, so a sheet without cells or dimension gets its first
    // added column at D (3 + 1).
    if (grid.cells.isEmpty() || pieces.isEmpty())
        last = std::max(last, 3);
    if (last >= lastColumn)
        throw WorkbookError::invalid(QStringLiteral("Het Excel-werkblad heeft geen vrije kolom voor opmerkingen."));
    const QString column = columnName(last + 1);
    xml.setCell(column + u'4', QStringLiteral("Opmerkingen"), true);
    if (!pieces.isEmpty() && xml.dimensionReference()) {
        const QString& tail = pieces.last();
        // Replaces only the column letters at the end of the dimension and keeps the row: with M
        // as the last column, "A1:M40" becomes "A1:N40".
        qsizetype i = 0;
        while (i < tail.size() && tail[i].isLetter())
            ++i;
        xml.replaceDimensionReference(pieces.first() + u':' + column + tail.mid(i));
    }
    return column;
}

QMap<RTTICategory, QList<Question>> rttiQuestions(const QList<Question>& questions)
{
    QMap<RTTICategory, QList<Question>> out;
    // Questions whose category does not parse are dropped, so they count towards no category
    // total.
    for (const Question& q : questions)
        if (const auto c = parseRTTICategory(q.category))
            out[*c].append(q);
    return out;
}

QMap<RTTICategory, SummaryColumn> rttiSummaryColumns(const Grid& grid, const QMap<RTTICategory, QList<Question>>& questions,
                                                     const std::optional<QString>& reservedColumn, WorksheetPatch& xml)
{
    QMap<RTTICategory, SummaryColumn> out;
    if (questions.isEmpty())
        return out;
    int last = std::max(dimensionLastColumn(grid).value_or(3), grid.cells.isEmpty() ? 3 : lastCellColumn(grid));
    // The reserved column may have been added during this export and be unknown to the grid. With
    // M last in the grid and N reserved, the first added category goes to O.
    if (reservedColumn)
        last = std::max(last, columnIndex(*reservedColumn));
    // This order also fixes the left-to-right position of the added columns.
    for (const RTTICategory c : {RTTICategory::R, RTTICategory::T1, RTTICategory::T2, RTTICategory::I}) {
        if (!questions.contains(c))
            continue;
        const QSet<QString> found = grid.preferredSummaryColumns([c](const QString& t) { return isRTTIHeader(t, c); });
        if (found.size() > 1)
            throw WorkbookError::unreliableLayout(QStringLiteral("De RTTI-kolommen kunnen niet eenduidig worden gekoppeld."));
        if (found.size() == 1) {
            out.insert(c, {*found.cbegin(), true});
            continue;
        }
        // Tested before the increment: 16383 leaves room for one more column, 16384 for none.
        if (last > lastColumn - 1)
            throw WorkbookError::tooLarge();
        ++last;
        const QString column = columnName(last);
        xml.setCell(column + u'4', QStringLiteral("RTTI ") + rawValueString(c), true);
        out.insert(c, {column, false});
    }
    xml.extendDimension(4, last);
    return out;
}

std::optional<QString> assignmentStatusColumn(const Grid& grid, const QList<Student>& roster, const QStringList& reserved,
                                              WorksheetPatch& xml)
{
    QSet<QString> excluded(reserved.cbegin(), reserved.cend());
    for (const GridQuestion& q : grid.questions)
        excluded.insert(q.column);
    QSet<QString> candidates;
    for (auto it = grid.cells.cbegin(); it != grid.cells.cend(); ++it) {
        if (it->hasFormula)
            continue;
        const auto position = ImportRange::cell(it.key());
        if (!position || position->row < 1 || position->row > 4 || position->column < 4)
            continue;
        const QString column = columnName(position->column);
        if (!excluded.contains(column) && isStatusHeader(grid.value(it.key())))
            candidates.insert(column);
    }
    // Several candidates do not throw here, unlike in the comment and RTTI lookups; the code goes
    // on as if none was found.
    if (candidates.size() == 1) {
        const QString column = *candidates.cbegin();
        const QList<int> rows = grid.studentRows();
        // A formula in a pupil row rules the column out, since a status written there would
        // replace the calculation.
        const bool formulas = std::any_of(rows.cbegin(), rows.cend(), [&](int r) {
            const auto c = grid.cells.constFind(column + QString::number(r));
            return c != grid.cells.constEnd() && c->hasFormula;
        });
        if (!formulas)
            return column;
    }
    // Also true for an empty roster, which therefore never adds a column.
    if (std::all_of(roster.cbegin(), roster.cend(), [](const Student& s) { return !s.pages.isEmpty(); }))
        return std::nullopt;
    int last = std::max(3, lastCellColumn(grid));
    if (const auto d = dimensionLastColumn(grid))
        last = std::max(last, *d);
    for (const QString& r : reserved)
        last = std::max(last, columnIndex(r));
    if (last > lastColumn - 1)
        throw WorkbookError::tooLarge();
    const QString column = columnName(last + 1);
    xml.setCell(column + u'4', QStringLiteral("Toewijzingsstatus"), true);
    xml.extendDimension(4, last + 1);
    return column;
}

std::optional<RTTITotal> rttiTotal(const Student& student, const QList<Question>& questions)
{
    RTTITotal total;
    for (const Question& q : questions)
        total.maximum += q.maxPoints;
    // Covers an empty question list too, so a returned total always has a maximum above zero to
    // divide by.
    if (total.maximum <= 0)
        return std::nullopt;
    for (const Question& q : questions) {
        // One question without points voids the whole total: maximums 2 and 3 with points 1 and
        // none give nothing, not 1 out of 5.
        const auto points = student.awardedPoints(q.number);
        if (!points)
            return std::nullopt;
        total.earned += *points;
    }
    return total;
}

void validateComment(const QString& comment)
{
    // size() counts UTF-16 units, so most emoji take two of the 32767 that Excel allows in a cell.
    if (comment.size() > 32767)
        throw WorkbookError::invalid(QStringLiteral("Een opmerking mag maximaal 32.767 tekens bevatten voor Excel-export."));
    if (!isStorableText(comment))
        throw WorkbookError::invalid(QStringLiteral("Een opmerking bevat tekens die Excel niet kan opslaan."));
}

} // namespace zv::ExcelSupport
