/*
 * Writes a project's results back into the workbook it was imported from, or builds a generated
 * workbook when that one does not line up. The project entry point picks one of two routes: a
 * mapped export when an import mapping is known or recovered, otherwise the fixed template layout.
 * Both routes read the sheet once and decide questions, pupils and summary lines from that
 * unchanged reading, while their edits collect in a WorksheetPatch that is saved into a copy of
 * the package at the end. Layout checks come before the pupil rows are written. A WorkbookError
 * ends the export without a result, except that an unreliable layout makes the entry point fall
 * back to the generated workbook.
 */
#include "Zervikon/Spreadsheet/WorkbookExport.h"

#include "Platform/Files/AtomicFile.h"
#include "Zervikon/Model/GradeTypes.h"
#include "Zervikon/Spreadsheet/CellText.h"
#include "Zervikon/Spreadsheet/GeneratedWorkbook.h"
#include "Zervikon/Spreadsheet/HeaderVocabulary.h"
#include "Zervikon/Spreadsheet/ImportWorkbook.h"
#include "Zervikon/Spreadsheet/ImportValues.h"
#include "Zervikon/Spreadsheet/RosterInference.h"
#include "Zervikon/Spreadsheet/SheetPatch.h"
#include "Zervikon/Spreadsheet/SummaryColumns.h"
#include "Zervikon/Spreadsheet/TemplateGrid.h"
#include "Zervikon/Spreadsheet/WorkbookError.h"
#include "Zervikon/Spreadsheet/WorkbookPackage.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>

namespace zv::ExcelSupport {

namespace {

using GeneratedAssessmentWorkbook::realText;

// The row comes first in the arguments but last in the text: row 12, column 7 gives "G12".
// Swapping the two still compiles and addresses another cell.
QString reference(int row, int column) { return columnName(column) + QString::number(row); }

// Matches the whole text, so "n" counts as the mark but "N 3" does not. Callers trim the cell text
// first.
bool isNotAttemptedMark(QStringView text) { return text.compare(u"N", Qt::CaseInsensitive) == 0; }

QString invalidScore(const QString& number) { return QStringLiteral("Ongeldige score bij vraag ") + number + u'.'; }

QString nonNumeric(const QString& reference)
{
    return QStringLiteral("Cel ") + reference + QStringLiteral(" bevat bestaande niet-numerieke inhoud.");
}

// This order is also the order in which a mapped export appends missing category lines after the
// sheet: R, T1, T2, I.
constexpr RTTICategory allCategories[] = {RTTICategory::R, RTTICategory::T1, RTTICategory::T2, RTTICategory::I};

// A category total into its summary cell: a fraction under a header the workbook had, else
// "earned/maximum"; emptied while a question has no points. A formula stays.
void writeRTTITotal(WorksheetPatch& xml, const QString& cell, const QHash<QString, Cell>& cells, bool preservesOriginal,
                    const Student& student, const QList<Question>& questions)
{
    // The lookup uses the cells as they were read, so a formula is recognised whatever the patch
    // has changed since.
    const auto c = cells.constFind(cell);
    if (c != cells.constEnd() && c->hasFormula)
        return;
    const auto total = rttiTotal(student, questions);
    // Without a total only a cell that already exists is emptied; no blank cell is created for it.
    if (!total) {
        if (c != cells.constEnd())
            xml.setCell(cell, QString(), true);
    } else if (preservesOriginal) {
        // 6 of 8 points becomes the number 0.75. The last argument of setCell is false for numbers
        // and true for text.
        xml.setCell(cell, realText(double(total->earned) / double(total->maximum)), false);
    } else {
        // Written as text: 6 of 8 points becomes "6/8".
        xml.setCell(cell, QString::number(total->earned) + u'/' + QString::number(total->maximum), true);
    }
}

} // namespace

// ---- Fixed template layout ----

namespace {

// The project's questions by number, when they are exactly the template's, with its maxima.
std::optional<QHash<QString, Question>> templateQuestions(const Grid& g, const QList<Question>& questions)
{
    // The fit needs unique numbers in the project, equal maxima and equal sets of numbers. The
    // result is nullopt instead of an exception, because the caller decides between its fallback
    // and an error.
    QHash<QString, Question> byNumber;
    bool questionsFit = true;
    for (const Question& q : questions) {
        // A repeated number fails the fit, since the insert below keeps only the last question
        // under that number.
        if (byNumber.contains(q.number))
            questionsFit = false;
        byNumber.insert(q.number, q);
    }
    QSet<QString> gridNumbers;
    for (const GridQuestion& gq : g.questions) {
        gridNumbers.insert(gq.number);
        const auto it = byNumber.constFind(gq.number);
        if (it == byNumber.constEnd() || it->maxPoints != gq.maximum)
            questionsFit = false;
    }
    // The loop above catches template questions that the project lacks; this comparison also
    // catches the reverse. With 1, 2 in the template and 1, 2, 3 in the project the loop passes
    // and the sets differ.
    if (QSet<QString>(byNumber.keyBegin(), byNumber.keyEnd()) != gridNumbers)
        questionsFit = false;
    if (!questionsFit)
        return std::nullopt;
    return byNumber;
}

// The template's pupil rows by folded name; throws when a name is listed twice.
QHash<QString, int> templateRows(const Grid& g)
{
    // Maps each folded name to its sheet row, so pupils are matched in the way foldedKey compares
    // names and not by their exact spelling. Rows whose name folds to nothing are skipped,
    // otherwise two nameless rows would count as a duplicate.
    QHash<QString, int> rowOf;
    for (const int row : g.studentRows()) {
        const QString key = foldedKey(g.name(row));
        if (key.isEmpty())
            continue;
        // Two rows with one key would leave it open which row gets the points. This is an error
        // even when the caller has a layout fallback.
        if (rowOf.contains(key))
            throw WorkbookError::invalid(QStringLiteral("Dubbele leerlingnaam in het Excel-bestand."));
        rowOf.insert(key, row);
    }
    return rowOf;
}

// The rows for new pupils that hold no name, no points and no formula.
QList<int> freeTemplateRows(const Grid& g)
{
    // Keeps the order of rowsForNewStudents, so new pupils fill the sheet in that order. A row
    // with points but no name is not free: writing a new pupil there would mix two sets of
    // results.
    QList<int> freeRows;
    for (const int row : g.rowsForNewStudents()) {
        const QString r = QString::number(row);
        bool free = g.value(u'A' + r).isEmpty() && g.value(u'B' + r).isEmpty() && g.value(u'C' + r).isEmpty();
        for (const GridQuestion& gq : g.questions) {
            if (!free)
                break;
            const auto cell = g.cells.constFind(gq.column + r);
            // The formula is tested apart from the value, because a formula can have an empty
            // result and would then look like an empty cell.
            free = g.value(gq.column + r).isEmpty() && (cell == g.cells.constEnd() || !cell->hasFormula);
        }
        if (free)
            freeRows.append(row);
    }
    return freeRows;
}

// Row 3: each question's category, an RTTI one in its raw form; without one an RTTI category is
// emptied only when the categories were cleared on purpose.
void writeTemplateCategories(const Grid& g, const QHash<QString, Question>& byNumber, bool isExplicitRTTIClear,
                             WorksheetPatch& xml)
{
    // Compares with the template's text and patches only the cells that differ. The lookup by
    // number finds a question for each column, because templateQuestions has already matched both
    // sets.
    for (const GridQuestion& gq : g.questions) {
        const Question& q = byNumber.value(gq.number);
        const QString cell = gq.column + u'3';
        const QString current = g.value(cell);
        if (q.category) {
            const auto rtti = parseRTTICategory(*q.category);
            // A category that does not parse as RTTI is written exactly as the project holds it.
            const QString value = rtti ? rawValueString(*rtti) : *q.category;
            if (current != value)
                xml.setCell(cell, value, true);
        } else if (isExplicitRTTIClear && parseRTTICategory(current)) {
            // Only text that parses as an RTTI category is removed; another text in row 3 stays,
            // even after an explicit clear.
            xml.setCell(cell, QString(), true);
        }
    }
}

// The summary columns of the template, found or added: comments, one per RTTI category, and the
// assignment status.
struct TemplateSummary {
    // Empty when there is no comments column to write to, and pupils' comments are then not
    // written.
    std::optional<QString> comments;
    // The questions behind each category total, under the same keys as the columns below.
    QMap<RTTICategory, QList<Question>> groups;
    // Each column also carries preservesOriginal, which selects between a fraction and
    // "earned/maximum" in writeRTTITotal.
    QMap<RTTICategory, SummaryColumn> rtti;
    std::optional<QString> status;
};

// The order matters: the category columns are chosen knowing the comments column, and the status
// column knowing both. The grid still shows the sheet without the columns added here, so these
// choices must be handed on explicitly or two kinds of summary could end up in one column.
TemplateSummary templateSummary(const Grid& g, const QList<Student>& pupils, const QList<Question>& questions,
                                WorksheetPatch& xml)
{
    TemplateSummary out;
    out.comments = commentColumn(g, pupils, xml);
    out.groups = rttiQuestions(questions);
    out.rtti = rttiSummaryColumns(g, out.groups, out.comments, xml);
    QStringList reserved;
    if (out.comments)
        reserved << *out.comments;
    for (const SummaryColumn& c : std::as_const(out.rtti))
        reserved << c.column;
    out.status = assignmentStatusColumn(g, pupils, reserved, xml);
    return out;
}

// A pupil's points in row `r`: "N" for a question not attempted; an unassessed answer's points
// or "N" are emptied on request.
void writeTemplateScores(const Grid& g, const Student& s, const QString& r, bool clearUnassessedScores, WorksheetPatch& xml)
{
    for (const GridQuestion& gq : g.questions) {
        const QString cell = gq.column + r;
        // Trimmed, so a cell holding only blanks counts as empty and " n " as the mark.
        const QString existing = trimmedText(g.value(cell));
        const auto points = s.awardedPoints(gq.number);
        const bool integer = decimalInteger(existing).has_value();
        // No awarded points means the answer is unassessed. The cell then keeps its content unless
        // clearing was requested, and a formula is kept in either case.
        if (!points) {
            const auto c = g.cells.constFind(cell);
            if (clearUnassessedScores && c != g.cells.constEnd() && !c->hasFormula) {
                const auto value = decimalInteger(existing);
                // Only what could have been a score is removed. With a maximum of 5, "3" and "N"
                // are emptied, while "7" and "ziek" stay.
                if (isNotAttemptedMark(existing) || (value && *value >= 0 && *value <= gq.maximum))
                    xml.setCell(cell, QString(), true);
            }
            continue;
        }
        // Checked before anything is written to the cell. The exception leaves the whole export,
        // so pupils already patched do not reach a saved workbook.
        if (*points < 0 || *points > gq.maximum)
            throw WorkbookError::invalid(invalidScore(gq.number));
        // Text that is neither a whole number nor the mark may be a teacher's note, so the export
        // stops instead of overwriting it.
        if (!existing.isEmpty() && !integer && !isNotAttemptedMark(existing))
            throw WorkbookError::invalid(nonNumeric(cell));
        // Reached only when awardedPoints gave a value: a question marked as not attempted but
        // without awarded points is handled as unassessed above.
        if (s.isNotAttempted(gq.number))
            xml.setCell(cell, QStringLiteral("N"), true);
        else
            xml.setCell(cell, QString::number(*points), false);
    }
}

// A pupil's row: points, category totals, comment and assignment status.
void writeTemplatePupil(const Grid& g, const Student& s, int row, const TemplateSummary& summary, bool clearUnassessedScores,
                        WorksheetPatch& xml)
{
    const QString r = QString::number(row);
    writeTemplateScores(g, s, r, clearUnassessedScores, xml);
    // The questions are looked up under the column's own category, so each column totals only its
    // group.
    for (auto it = summary.rtti.cbegin(); it != summary.rtti.cend(); ++it)
        writeRTTITotal(xml, it->column + r, g.cells, it->preservesOriginal, s, summary.groups.value(it.key()));
    // An unset comment leaves the cell alone, whereas a set but empty comment means it should be
    // emptied.
    if (summary.comments && s.generalComment) {
        const QString cell = *summary.comments + r;
        const auto c = g.cells.constFind(cell);
        // An empty comment does not remove a formula; a comment with text does replace it.
        const bool formulaKept = s.generalComment->isEmpty() && c != g.cells.constEnd() && c->hasFormula;
        if (*s.generalComment != g.value(cell) && !formulaKept) {
            // Only a comment that will be written is validated, so a text already in the workbook
            // unchanged cannot stop the export.
            validateComment(*s.generalComment);
            xml.setCell(cell, *s.generalComment, true);
        }
    }
    if (summary.status) {
        const QString cell = *summary.status + r;
        // A pupil without a status gets an empty text, which removes a status left by an earlier
        // export.
        const QString value = s.assignmentStatusForExport().value_or(QString());
        if (g.value(cell) != value)
            xml.setCell(cell, value, true);
    }
}

} // namespace

// Exports into the fixed template layout. The layout fallback serves two cases, questions that do
// not match and too few free rows; without a fallback both throw. Other failures, such as a
// duplicate name in the template, throw in either case. Template rows of pupils who are not in the
// project are not visited by the pupil loop.
QByteArray exportWorkbook(const QByteArray& templateData, const QList<Student>& students,
                          const QList<Question>& questions, std::optional<double> norm, bool clearUnassessedScores,
                          bool isExplicitRTTIClear, const std::function<QByteArray()>& layoutFallback)
{
    const Grid g = grid(templateData);
    const auto byNumber = templateQuestions(g, questions);
    if (!byNumber) {
        if (layoutFallback)
            return layoutFallback();
        throw WorkbookError::invalid(QStringLiteral("Vragen of maxima komen niet overeen met het Excel-sjabloon."));
    }
    const QList<Student> pupils = exportedPupils(students);
    const QHash<QString, int> rowOf = templateRows(g);
    const QList<int> freeRows = freeTemplateRows(g);
    // Counts the pupils without a row of their own, using the same key lookup as the writing loop
    // below. Both must agree, because the loop takes one free row for each pupil counted here.
    const qsizetype newPupils = std::count_if(pupils.cbegin(), pupils.cend(),
                                              [&](const Student& s) { return !rowOf.contains(foldedKey(s.name)); });
    // Decided before the patch exists. With 3 new pupils and 2 free rows nothing is written at
    // all, and the check also keeps nextFree within the list.
    if (newPupils > freeRows.size()) {
        if (layoutFallback)
            return layoutFallback();
        throw WorkbookError::invalid(QStringLiteral("Niet genoeg lege leerlingrijen in het Excel-bestand."));
    }

    // From here on changes go into the patch only; g keeps describing the template as it was read,
    // which is what the comparisons with existing cells rely on.
    WorksheetPatch xml(g.xml.toUtf8());
    xml.setSharedStrings(g.strings);
    writeTemplateCategories(g, *byNumber, isExplicitRTTIClear, xml);
    const TemplateSummary summary = templateSummary(g, pupils, questions, xml);
    if (norm) {
        // Without a writable norm cell the norm is left out silently, and its value is not checked
        // either.
        if (const auto cell = g.writableNormCell()) {
            if (!std::isfinite(*norm))
                throw WorkbookError::invalid(QStringLiteral("De N-term moet een eindig getal zijn."));
            xml.setCell(*cell, realText(*norm), false);
        }
    }
    qsizetype nextFree = 0;
    for (const Student& s : pupils) {
        int row;
        if (const auto it = rowOf.constFind(foldedKey(s.name)); it != rowOf.constEnd()) {
            row = *it;
        } else {
            row = freeRows.at(nextFree++);
            // The whole name goes into column C. Columns A and B of a free row are empty, so
            // joining A to C on the next import gives the same name back.
            xml.setCell(u'C' + QString::number(row), s.name, true);
        }
        writeTemplatePupil(g, s, row, summary, clearUnassessedScores, xml);
    }
    return saveWorkbookCopy(templateData, g.path, xml);
}

// ---- Mapped export ----

namespace {

// The cells of the block a mapped export looks at, gathered by the pass that indexes the
// worksheet: the rows (columns for a horizontal roster) up to the last line of the mapping. Of
// the cells beyond it only how far their texts reach is taken.
class MappedBlockReader {
public:
    // Keeps a reference to the strings, so the list must outlive the reader.
    MappedBlockReader(const QStringList& strings, int blockEnd, bool horizontal)
        : strings_(strings), blockEnd_(blockEnd), horizontal_(horizontal)
    {
    }

    // Called for each cell while the patch indexes the worksheet, which spares a second pass over
    // the same text.
    void read(const WorksheetPatch::CellView& c)
    {
        if (c.reference.isEmpty())
            return;
        // Cells outside the block and cells whose reference gives no position count as well, so
        // the limit covers the sheet and not only the part that is kept.
        if (++cellCount_ > maximumImportCells)
            throw WorkbookError::tooLarge();
        if (!c.position)
            return;
        const CellPosition p = *c.position;
        // The block is bounded in the direction of the pupils only. With blockEnd 30 in a vertical
        // roster, row 31 is beyond it, while a cell far to the right in row 12 is inside and can
        // still be a summary column.
        if ((horizontal_ ? p.column : p.row) > blockEnd_)
            readBeyond(c, p);
        else
            readInside(c, p);
    }

    // Moves the cells out, so call it once, after the pass. takeSheet empties other members, so
    // the two can be called in either order.
    QHash<QString, Cell> takeCells() { return std::move(cells_); }
    ImportSheet takeSheet(const QString& sheetID)
    {
        // The counts are set afterwards from the reader's own reach, because texts beyond the
        // block are not in the sheet's cells but do count for where new lines may start.
        ImportSheet sheet = ImportSheet::make(sheetID, QString(), texts_.take(), std::move(formulaCells_));
        sheet.rowCount = textRows_;
        sheet.columnCount = textColumns_;
        return sheet;
    }

private:
    void reach(const CellPosition& p)
    {
        textRows_ = std::max(textRows_, p.row);
        textColumns_ = std::max(textColumns_, p.column);
    }

    void readBeyond(const WorksheetPatch::CellView& c, const CellPosition& p)
    {
        // A cell within the reach found so far cannot extend it, so its text need not be looked
        // at.
        if (p.row <= textRows_ && p.column <= textColumns_)
            return;
        if (c.type == "s") {
            const auto index = decimalInteger(c.text());
            // An index outside the table or one that points to an empty string shows nothing, and
            // so does not extend the reach.
            if (index && *index >= 0 && *index < strings_.size() && !strings_.at(qsizetype(*index)).isEmpty())
                reach(p);
        } else if (c.hasText()) {
            reach(p);
        }
    }

    void readInside(const WorksheetPatch::CellView& c, const CellPosition& p)
    {
        Cell cell;
        cell.text = c.text();
        cell.type = QString::fromUtf8(c.type);
        cell.hasFormula = c.hasFormula;
        // A style that is not a number or does not fit an int is ignored, and the cell keeps its
        // default style.
        if (const auto style = decimalInteger(QString::fromUtf8(c.style));
            style && *style >= 0 && *style <= std::numeric_limits<int>::max())
            cell.style = int(*style);
        if (cell.hasFormula)
            formulaCells_.insert(formulaKey(p.row, p.column));
        // Two texts are kept apart: cell.text stays as written in the part, while this one is what
        // the cell shows. A shared cell with "4" keeps "4" in the cell map and puts string 4 in
        // the sheet; an invalid index gives an empty text.
        QString text = cell.text;
        if (c.type == "s") {
            const auto index = decimalInteger(cell.text);
            const bool valid = !cell.text.isEmpty() && index && *index >= 0 && *index < strings_.size();
            text = valid ? strings_.at(qsizetype(*index)) : QString();
        }
        if (!text.isEmpty()) {
            texts_.add(p.row, p.column, text);
            reach(p);
        }
        // Cells without text are stored too, since later steps ask whether a formula stands there.
        cells_.insert(QString::fromUtf8(c.reference), std::move(cell));
    }

    const QStringList& strings_;
    const int blockEnd_;
    const bool horizontal_;
    QHash<QString, Cell> cells_; // by the reference as written
    SheetCells::Builder texts_;
    QSet<qint64> formulaCells_;
    // The furthest row and column with text, inside or beyond the block; 0 while none has been
    // found.
    int textRows_ = 0, textColumns_ = 0;
    qint64 cellCount_ = 0;
};

// The worksheet of a mapping, indexed for the patch in one pass that also reads its block.
struct MappedSheet {
    QString path;
    WorksheetPatch xml;
    QHash<QString, Cell> blockCells; // by the reference as written
    ImportSheet sheet;
};

// The mapping names its sheet by relationship id, which leads to the worksheet part. The shared
// strings and the end of the block must be known before the patch is built, because building it
// already runs the reader.
MappedSheet openMappedSheet(const QByteArray& templateData, const ImportMapping& mapping, const ScoreLayout& layout)
{
    const bool horizontal = layout.horizontal;
    Internal::Package package(templateData);
    const PartReader rels = parsePart(package.read(QStringLiteral("xl/_rels/workbook.xml.rels")));
    const auto target = rels.relationships.constFind(mapping.sheetID);
    const auto path = target == rels.relationships.constEnd() ? std::nullopt : worksheetPath(*target);
    if (!path)
        throw WorkbookError::invalid(QStringLiteral("Het oorspronkelijke werkblad is niet gevonden."));
    QStringList strings;
    // A package may have no shared strings part; the list then stays empty and a shared-string
    // cell reads as empty text.
    if (const auto shared = package.readOptional(QStringLiteral("xl/sharedStrings.xml")); shared && !shared->isEmpty())
        strings = parsePart(*shared).strings;
    // Names, numbers and maxima can lie in any order, so the furthest counts. Names down to row
    // 34, numbers in row 4 and maxima in row 2 give 34.
    int blockEnd = horizontal ? std::max({layout.names.lastColumn, layout.numbers.lastColumn, layout.maximums.lastColumn})
                              : std::max({layout.names.lastRow, layout.numbers.lastRow, layout.maximums.lastRow});
    // A category line below the pupils must fall inside the block, or its current texts could not
    // be compared later. With categories in row 40 the block above grows from 34 to 40.
    if (const auto categories = ImportRange::parse(mapping.categoriesRange))
        blockEnd = std::max(blockEnd, horizontal ? categories->lastColumn : categories->lastRow);
    MappedBlockReader reader(strings, blockEnd, horizontal);
    // The constructor calls the reader for the cells it indexes, so the reader is filled once this
    // line is done and can be emptied below.
    WorksheetPatch xml(package.read(*path), [&](const WorksheetPatch::CellView& c) { reader.read(c); });
    xml.setSharedStrings(strings);
    return MappedSheet{*path, std::move(xml), reader.takeCells(), reader.takeSheet(mapping.sheetID)};
}

// The results written into the worksheet of a mapping. A line runs across the pupils as each
// question's points do: a column of the sheet, a row for a horizontal roster; a pupil's
// position is its row (its column).
class MappedExport {
public:
    // Holds references only. The project, mapping, layout and sheet must outlive this object, and
    // the sheet is patched in place.
    MappedExport(const Project& project, const ImportMapping& mapping, const ScoreLayout& layout, MappedSheet& sheet)
        : project_(project), mapping_(mapping), layout_(layout), horizontal_(layout.horizontal), mapped_(sheet)
    {
    }

    // The patched package; the generated workbook when the worksheet does not line up with the project.
    QByteArray run(const QByteArray& templateData)
    {
        // Nothing has been patched yet at this point, and the generated workbook is built from the
        // project alone.
        if (!agrees())
            return exportGeneratedWorkbook(project_);
        // The steps depend on each other: the extent decides where category cells go, those cells
        // are filled with the question lines, and headers are collected before new summary lines
        // are appended.
        measure();
        placeCategoryCells();
        writeQuestionLines();
        findHeaderCells();
        // Some cells may already be patched here. That has no effect on the result, because the
        // generated workbook does not use the patch and the patched sheet is dropped.
        if (!placeSummaryLines())
            return exportGeneratedWorkbook(project_);
        for (const RosterEntry& entry : std::as_const(roster_))
            writePupil(entry);
        extendDimension();
        return saveWorkbookCopy(templateData, mapped_.path, mapped_.xml);
    }

private:
    struct Line {
        // A column number, or a row number for a horizontal roster.
        int index;
        // True for a header found in the workbook, false for a line added here; it decides how the
        // total is written.
        bool preservesOriginal;
    };

    // Patch only when the roster lists exactly the project's pupils, each once, and the question
    // line exactly its questions.
    bool agrees()
    {
        sheetQuestions_ = parseQuestions(mapped_.sheet, layout_.numbers, layout_.maximums, std::nullopt);
        for (const Question& q : project_.questions)
            questionsByNumber_[q.number].append(q);
        for (const RosterEntry& e : rosterEntries(mapped_.sheet, layout_.names, horizontal_)) {
            // The names range can include averages, headings and blank lines. Counting these as
            // pupils would make the comparison below fail for an ordinary sheet.
            if (e.name.isEmpty() || isStatisticsRowName(e.name) || footerHeadings().contains(heading(e.name)))
                continue;
            roster_.append(e);
        }
        // Grouped in lists, so two pupils whose names fold to one key show up as a list of two
        // instead of overwriting each other.
        for (const Student& s : project_.students)
            studentsByKey_[foldedKey(s.name)].append(s);

        QSet<QString> sheetNumbers;
        for (const ParsedQuestion& pq : std::as_const(sheetQuestions_))
            sheetNumbers.insert(pq.question.number);
        QSet<QString> rosterKeys;
        bool rosterRepeats = false;
        for (const RosterEntry& e : std::as_const(roster_)) {
            const QString key = foldedKey(e.name);
            // Comparing sets alone would hide a name listed twice, hence the separate flag.
            rosterRepeats = rosterRepeats || rosterKeys.contains(key);
            rosterKeys.insert(key);
        }
        // A missing or extra pupil or question on either side makes this false. Later steps rely
        // on it: questionOf takes the first question of a list without testing that it exists.
        return std::all_of(questionsByNumber_.cbegin(), questionsByNumber_.cend(), [](const auto& l) { return l.size() == 1; }) &&
               QSet<QString>(questionsByNumber_.keyBegin(), questionsByNumber_.keyEnd()) == sheetNumbers &&
               std::all_of(studentsByKey_.cbegin(), studentsByKey_.cend(), [](const auto& l) { return l.size() == 1; }) &&
               QSet<QString>(studentsByKey_.keyBegin(), studentsByKey_.keyEnd()) == rosterKeys && !rosterRepeats;
    }

    // The project's one question of a sheet number, by reference into the map (a copied list
    // would detach and leave the reference dangling).
    const Question& questionOf(const QString& number) const { return questionsByNumber_.constFind(number)->first(); }

    QString address(int position, int pupilLine) const
    {
        return horizontal_ ? reference(position, pupilLine) : reference(pupilLine, position);
    }

    // How far the sheet reaches, and the RTTI categories the questions use.
    void measure()
    {
        const auto dimensionText = mapped_.xml.dimensionReference();
        const auto dimension = dimensionText ? ImportRange::parse(*dimensionText) : std::nullopt;
        // The larger of two measures is taken, because the stated dimension can be absent or
        // differ from where text was found. New lines placed after this extent therefore do not
        // land on existing text.
        lastRow_ = std::max(mapped_.sheet.rowCount, dimension ? dimension->lastRow : 0);
        lastColumn_ = std::max(mapped_.sheet.columnCount, dimension ? dimension->lastColumn : 0);
        // Summary lines are added in the direction of the questions: to the right for a vertical
        // roster, downwards for a horizontal one.
        lastLine_ = horizontal_ ? lastRow_ : lastColumn_;
        headerLine_ = horizontal_ ? layout_.numbers.firstColumn : layout_.numbers.firstRow;
        groups_ = rttiQuestions(project_.questions);
        // Walks the fixed list instead of the groups, so the order of added lines does not depend
        // on the map.
        for (const RTTICategory c : allCategories)
            if (groups_.contains(c))
                inUse_.append(c);
    }

    // The category cells of the questions: the mapping's range, or a line "RTTI" added after the
    // sheet when the questions have RTTI categories.
    void placeCategoryCells()
    {
        // The cells are listed row by row. For a range of one row or one column this is the order
        // of the questions, which the index in writeQuestionLines builds on.
        if (const auto range = ImportRange::parse(mapping_.categoriesRange)) {
            for (int r = range->firstRow; r <= range->lastRow; ++r)
                for (int c = range->firstColumn; c <= range->lastColumn; ++c)
                    categoryCells_.append({r, c});
        } else if (!inUse_.isEmpty()) {
            if (!horizontal_) {
                if (lastRow_ >= maximumRow)
                    throw WorkbookError::tooLarge();
                // With questions in columns D to H and a last row of 34, the label goes to C35 and
                // the category cells are D35 to H35.
                mapped_.xml.setCell(reference(lastRow_ + 1, std::max(layout_.numbers.firstColumn - 1, 1)), QStringLiteral("RTTI"), true);
                for (int c = layout_.numbers.firstColumn; c <= layout_.numbers.lastColumn; ++c)
                    categoryCells_.append({lastRow_ + 1, c});
            } else {
                if (lastColumn_ >= maximumColumn)
                    throw WorkbookError::tooLarge();
                // The same for a horizontal roster, turned: a new column after the last one, with
                // the label above the first question.
                mapped_.xml.setCell(reference(std::max(layout_.numbers.firstRow - 1, 1), lastColumn_ + 1), QStringLiteral("RTTI"), true);
                for (int r = layout_.numbers.firstRow; r <= layout_.numbers.lastRow; ++r)
                    categoryCells_.append({r, lastColumn_ + 1});
            }
        }
    }

    // Each question's maximum and category, where the project's differ.
    void writeQuestionLines()
    {
        for (const ParsedQuestion& pq : std::as_const(sheetQuestions_)) {
            const Question& q = questionOf(pq.question.number);
            if (q.maxPoints != pq.question.maxPoints) {
                const QString cell = horizontal_ ? reference(pq.row, layout_.maximums.firstColumn)
                                                 : reference(layout_.maximums.firstRow, pq.column);
                mapped_.xml.setCell(cell, QString::number(q.maxPoints), false);
            }
            // The offset within the numbers range picks the category cell: with numbers from
            // column D, the question in F has index 2 and takes the third cell.
            const int index = horizontal_ ? pq.row - layout_.numbers.firstRow : pq.column - layout_.numbers.firstColumn;
            // True for all questions when there are no category cells, and for the last ones when
            // the category range is shorter than the numbers range.
            if (index < 0 || index >= categoryCells_.size())
                continue;
            const CellPosition cell = categoryCells_.at(index);
            QString wanted;
            // Without an RTTI category the cell is left alone, unless the project's categories are
            // explicit; then wanted stays empty and a text in the cell is removed.
            if (const auto c = parseRTTICategory(q.category))
                wanted = rawValueString(*c);
            else if (!project_.hasExplicitQuestionCategories.value_or(false))
                continue;
            if (trimmedText(mapped_.sheet.value(cell.row, cell.column)) != wanted)
                mapped_.xml.setCell(reference(cell.row, cell.column), wanted, true);
        }
    }

    // Header candidates of existing summary lines, found once: cells after the last question
    // line and above the first pupil.
    void findHeaderCells()
    {
        const int lastQuestionLine = horizontal_ ? layout_.numbers.lastRow : layout_.numbers.lastColumn;
        int firstPupilLine = horizontal_ ? layout_.names.firstColumn : layout_.names.firstRow;
        // The first real pupil is used when there is one, because the names range may begin with a
        // heading or blank line that was left out of the roster.
        if (!roster_.isEmpty())
            firstPupilLine = std::min_element(roster_.cbegin(), roster_.cend(), [](const RosterEntry& a, const RosterEntry& b) {
                                 return a.position < b.position;
                             })->position;
        const int originalLastLine = lastLine_;
        for (auto it = mapped_.blockCells.cbegin(); it != mapped_.blockCells.cend(); ++it) {
            // A header must be a fixed text, so a cell with a formula is not considered.
            if (it->hasFormula)
                continue;
            const auto p = ImportRange::cell(it.key());
            if (!p)
                continue;
            const int position = horizontal_ ? p->row : p->column;
            const int cross = horizontal_ ? p->column : p->row;
            // With the last question in column H, a sheet reaching column L and the first pupil in
            // row 5, the candidates are I1 to L4.
            if (position <= lastQuestionLine || position > originalLastLine || cross >= firstPupilLine)
                continue;
            // Stores an iterator into blockCells, so that map must not change while the header
            // cells are in use.
            headerCells_.append({*p, it});
        }
    }

    // The lines whose header passes `isHeader`, of the best rank among them, in order.
    QList<int> summaryPositions(const std::function<bool(const QString&)>& isHeader) const
    {
        QList<std::pair<int, int>> found; // position, rank
        for (const auto& [p, it] : std::as_const(headerCells_)) {
            const int position = horizontal_ ? p.row : p.column;
            if (!isHeader(trimmedText(mapped_.sheet.value(p.row, p.column))))
                continue;
            // The existing cells of this line at the pupils' positions are handed to the ranking
            // along with the header itself.
            QList<Cell> pupilCells;
            for (const RosterEntry& e : std::as_const(roster_))
                if (const auto c = mapped_.blockCells.constFind(address(position, e.position)); c != mapped_.blockCells.constEnd())
                    pupilCells.append(*c);
            found.append({position, summaryHeaderRank(p.row, p.column, *it, mapped_.xml.mergedRanges(), pupilCells)});
        }
        QList<int> out;
        if (found.isEmpty())
            return out;
        const int best = std::max_element(found.cbegin(), found.cend(), [](auto a, auto b) { return a.second < b.second; })->second;
        // A line can have several matching header cells and is listed once. Lower ranks are
        // dropped, so more than one position left means headers that cannot be told apart by rank.
        for (const auto& [position, rank] : found)
            if (rank == best && !out.contains(position))
                out.append(position);
        // The header cells come from a hash in no fixed order; sorting makes the result the same
        // on each run.
        std::sort(out.begin(), out.end());
        return out;
    }

    // A new summary line after the sheet, titled in the header line.
    int appendSummary(const QString& title)
    {
        // Tested before the increment, so the last row or column of the sheet can still be used
        // but not passed.
        if (horizontal_ ? lastLine_ > maximumRow - 1 : lastLine_ > maximumColumn - 1)
            throw WorkbookError::tooLarge();
        ++lastLine_;
        mapped_.xml.setCell(horizontal_ ? reference(lastLine_, headerLine_) : reference(headerLine_, lastLine_), title, true);
        return lastLine_;
    }

    // The summary lines, found or added: one per RTTI category in use, the comments when a pupil
    // has one, the assignment status. False when a kind of line has two equal headers.
    bool placeSummaryLines()
    {
        for (const RTTICategory c : std::as_const(inUse_)) {
            const QList<int> positions = summaryPositions([c](const QString& t) { return isRTTIHeader(t, c); });
            // Two equally good headers leave it open which line belongs to this category, so the
            // caller gives up on patching.
            if (positions.size() > 1)
                return false;
            if (positions.size() == 1)
                rttiLines_.insert(c, {positions.first(), true});
            else
                rttiLines_.insert(c, {appendSummary(QStringLiteral("RTTI ") + rawValueString(c)), false});
        }
        // A set but empty comment counts too, since it may have to empty an existing cell.
        if (std::any_of(project_.students.cbegin(), project_.students.cend(), [](const Student& s) { return s.generalComment.has_value(); })) {
            static const QSet<QString> words{QStringLiteral("opmerkingen"), QStringLiteral("opmerking"), QStringLiteral("remarks"),
                                             QStringLiteral("remark"),      QStringLiteral("comments"),  QStringLiteral("comment")};
            const QList<int> positions = summaryPositions([](const QString& t) { return words.contains(heading(t)); });
            if (positions.size() > 1)
                return false;
            commentLine_ = positions.size() == 1 ? positions.first() : appendSummary(QStringLiteral("Opmerkingen"));
        }
        QList<int> positions = summaryPositions(isStatusHeader);
        // A status line with a formula at one of the pupils is computed by the workbook and is
        // dropped as a candidate, so it is not overwritten.
        positions.erase(std::remove_if(positions.begin(), positions.end(),
                                       [&](int position) {
                                           return std::any_of(roster_.cbegin(), roster_.cend(), [&](const RosterEntry& e) {
                                               const auto c = mapped_.blockCells.constFind(address(position, e.position));
                                               return c != mapped_.blockCells.constEnd() && c->hasFormula;
                                           });
                                       }),
                        positions.end());
        // Other than for categories and comments, several candidates do not end the patching. With
        // none or several, a new line is added when some pupil has no pages; otherwise no status
        // is written.
        if (positions.size() == 1)
            statusLine_ = positions.first();
        else if (std::any_of(project_.students.cbegin(), project_.students.cend(), [](const Student& s) { return s.pages.isEmpty(); }))
            statusLine_ = appendSummary(QStringLiteral("Toewijzingsstatus"));
        return true;
    }

    // A pupil's points: "N" for a question not attempted; an unassessed answer's points or "N"
    // are emptied on request.
    void writePupilScores(const RosterEntry& entry, const Student& s)
    {
        for (const ParsedQuestion& pq : std::as_const(sheetQuestions_)) {
            const Question& q = questionOf(pq.question.number);
            const int row = horizontal_ ? pq.row : entry.position;
            const int column = horizontal_ ? entry.position : pq.column;
            const QString cell = reference(row, column);
            const QString current = trimmedText(mapped_.sheet.value(row, column));
            const auto points = s.awardedPoints(q.number);
            if (!points) {
                // Only readable points or the mark are emptied; other text and formulas stay.
                // Unlike the template export this does not compare the points with the maximum.
                if (project_.clearUnassessedWorkbookScores.value_or(false) && !current.isEmpty() && !mapped_.sheet.hasFormula(row, column) &&
                    (ExcelSupport::points(current) || isNotAttemptedMark(current)))
                    mapped_.xml.setCell(cell, QString(), true);
                continue;
            }
            // Measured against the project's maximum, which writeQuestionLines has already put
            // into the sheet where it differed.
            if (*points < 0 || *points > q.maxPoints)
                throw WorkbookError::invalid(invalidScore(q.number));
            if (!current.isEmpty() && !ExcelSupport::points(current) && !isNotAttemptedMark(current))
                throw WorkbookError::invalid(nonNumeric(cell));
            const bool notAttempted = s.isNotAttempted(q.number);
            const QString wanted = notAttempted ? QStringLiteral("N") : QString::number(*points);
            // An equal text is not rewritten. A lower-case "n" differs from "N" and is therefore
            // replaced. The mark is stored as text, points as a number.
            if (wanted != current)
                mapped_.xml.setCell(cell, wanted, notAttempted);
        }
    }

    // A pupil's line: points, category totals, comment and assignment status.
    void writePupil(const RosterEntry& entry)
    {
        const auto found = studentsByKey_.constFind(foldedKey(entry.name));
        if (found == studentsByKey_.constEnd())
            return;
        const Student& s = found->first();
        writePupilScores(entry, s);
        for (auto it = rttiLines_.cbegin(); it != rttiLines_.cend(); ++it)
            writeRTTITotal(mapped_.xml, address(it->index, entry.position), mapped_.blockCells, it->preservesOriginal, s,
                           groups_.value(it.key()));
        // Written without comparing it to the current text, so the comment is validated for each
        // pupil who has one, even an empty one.
        if (commentLine_ && s.generalComment) {
            validateComment(*s.generalComment);
            mapped_.xml.setCell(address(*commentLine_, entry.position), *s.generalComment, true);
        }
        if (statusLine_) {
            const QString cell = address(*statusLine_, entry.position);
            // The sheet is read by row and column, so the address is turned back into a position
            // instead of repeating the choice between horizontal and vertical.
            const auto position = ImportRange::cell(cell);
            const QString wanted = s.assignmentStatusForExport().value_or(QString());
            if (trimmedText(mapped_.sheet.value(position->row, position->column)) != wanted)
                mapped_.xml.setCell(cell, wanted, true);
        }
    }

    // The dimension reaches the lines and the category cells added.
    void extendDimension()
    {
        // Starting at 1 lets an empty list of category cells have no influence on the maxima
        // below.
        int categoryRow = 1, categoryColumn = 1;
        for (const CellPosition& c : std::as_const(categoryCells_)) {
            categoryRow = std::max(categoryRow, c.row);
            categoryColumn = std::max(categoryColumn, c.column);
        }
        // For a horizontal roster the summary lines are rows and an added category line is a
        // column; for a vertical one it is the other way round. Each direction takes the larger of
        // its old extent and what was added.
        if (horizontal_)
            mapped_.xml.extendDimension(std::max(lastLine_, categoryRow), std::max(lastColumn_, categoryColumn));
        else
            mapped_.xml.extendDimension(std::max(lastRow_, categoryRow), std::max(lastLine_, categoryColumn));
    }

    const Project& project_;
    const ImportMapping& mapping_;
    const ScoreLayout& layout_;
    const bool horizontal_;
    MappedSheet& mapped_;

    // The questions as the sheet has them, with their positions and old maxima; the project's
    // values come from the map below.
    QList<ParsedQuestion> sheetQuestions_;
    QHash<QString, QList<Question>> questionsByNumber_;
    QList<RosterEntry> roster_;
    QHash<QString, QList<Student>> studentsByKey_;
    // The extent before any line was added. Only lastLine_ grows as summary lines are appended.
    int lastRow_ = 0, lastColumn_ = 0;
    int lastLine_ = 0;   // the last line in use; added summary lines follow it
    int headerLine_ = 0; // the line of the question numbers, which titles added summary lines
    QMap<RTTICategory, QList<Question>> groups_;
    QList<RTTICategory> inUse_;
    // One cell per question in the order of the numbers range, or empty when there is no category
    // line.
    QList<CellPosition> categoryCells_;
    QList<std::pair<CellPosition, QHash<QString, Cell>::const_iterator>> headerCells_;
    QMap<RTTICategory, Line> rttiLines_;
    // Unset when no pupil has a comment; writePupil then skips comments altogether.
    std::optional<int> commentLine_;
    std::optional<int> statusLine_;
};

} // namespace

// A mapping that gives no score layout leads to the generated workbook. The size is tested before
// the package is opened, so an oversized file is refused without unpacking it.
QByteArray exportMappedWorkbook(const Project& project, const QByteArray& templateData, const ImportMapping& mapping)
{
    const auto layout = scoreLayout(mapping);
    if (!layout)
        return exportGeneratedWorkbook(project);
    if (templateData.size() > maximumImportBytes)
        throw WorkbookError::tooLarge();
    MappedSheet sheet = openMappedSheet(templateData, mapping, *layout);
    return MappedExport(project, mapping, *layout, sheet).run(templateData);
}

// ---- Entry ----

std::optional<ImportResult> recoverWorkbookLayout(const Project& project, const QByteArray& workbook)
{
    // Only a stored name ending in xlsx, in any letter case, is tried. The search accepts a sheet
    // when importing it again gives the project's pupils and question numbers, and returns a
    // result only when exactly one sheet does.
    if (!project.workbookName || QFileInfo(*project.workbookName).suffix().toLower() != u"xlsx")
        return std::nullopt;
    try {
        const ImportWorkbook inspected = inspectImport(workbook, *project.workbookName);
        QStringList keys, numbers;
        for (const Student& s : project.students)
            keys << foldedKey(s.name);
        for (const Question& q : project.questions)
            numbers << q.number;
        std::optional<ImportResult> qualified;
        int count = 0;
        for (const ImportSheet& sheet : inspected.sheets) {
            // A stored mapping takes precedence and can match only its own sheet. Without one,
            // each sheet is tried with the mapping suggested for it, and sheets without a
            // suggestion are skipped.
            std::optional<ImportMapping> mapping = project.workbookImportMapping;
            if (!mapping) {
                if (const auto s = inspected.suggestionFor(sheet.id))
                    mapping = s->mapping;
                else
                    continue;
            }
            if (mapping->sheetID != sheet.id)
                continue;
            ImportResult result;
            // A sheet that cannot be parsed only drops out itself; the remaining sheets are still
            // tried.
            try {
                result = inspected.parse(*mapping);
            } catch (const WorkbookError&) {
                continue;
            }
            if (!result.templateData)
                continue;
            QStringList resultKeys, resultNumbers;
            for (const Student& s : std::as_const(result.students))
                resultKeys << foldedKey(s.name);
            for (const Question& q : std::as_const(result.questions))
                resultNumbers << q.number;
            // These are lists, so the order counts too: the same pupils in another order do not
            // qualify.
            if (resultKeys != keys || resultNumbers != numbers)
                continue;
            ++count;
            qualified = std::move(result);
        }
        // Two sheets with the same pupils and questions give a count of 2 and no result, because
        // either could be the source.
        if (count == 1)
            return qualified;
    } catch (const WorkbookError&) {
    }
    return std::nullopt;
}

QByteArray exportWorkbook(const Project& project)
{
    // Without stored bytes there is nothing to patch.
    if (!project.workbook || project.workbook->isEmpty())
        return exportGeneratedWorkbook(project);
    const QByteArray& stored = *project.workbook;
    std::optional<ImportMapping> mapping;
    // Here the stored workbook is used only if its layout can be recognised again; otherwise the
    // generated workbook is made as the project asks.
    if (project.useGeneratedWorkbookForExport.value_or(false)) {
        const auto recovered = recoverWorkbookLayout(project, stored);
        if (!recovered)
            return exportGeneratedWorkbook(project);
        mapping = recovered->exportMapping;
    } else {
        mapping = project.workbookImportMapping;
    }
    try {
        // Without a mapping the workbook is taken to have the fixed template layout.
        if (mapping)
            return exportMappedWorkbook(project, stored, *mapping);
        // The last argument turns unmatched questions and a shortage of free rows into a generated
        // workbook instead of an error.
        return exportWorkbook(stored, project.students, project.questions, project.provisionalNorm,
                              project.clearUnassessedWorkbookScores.value_or(false),
                              project.hasExplicitQuestionCategories.value_or(false),
                              [&] { return exportGeneratedWorkbook(project); });
    } catch (const WorkbookError& e) {
        // Only an unreliable layout is replaced by the generated workbook. Invalid content, such
        // as a score above its maximum, and a sheet that is too large reach the caller, whose user
        // can then be shown the message.
        if (e.errorCase() == WorkbookError::Case::unreliableLayout)
            return exportGeneratedWorkbook(project);
        throw;
    }
}

// The bytes are complete before the file is touched, so an export that throws leaves an existing
// file at the path as it was.
void exportWorkbook(const Project& project, const QString& path) { files::writeAtomically(path, exportWorkbook(project)); }

} // namespace zv::ExcelSupport
