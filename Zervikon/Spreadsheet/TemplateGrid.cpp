/*
 * Reads an xlsx package into a Grid and turns that into questions, pupils, scores, norm and
 * comments. importWorkbook runs the whole path: grid() unpacks and parses the first worksheet,
 * templateGrid() finds the question columns, and importTemplate() walks the pupil rows. The layout
 * is fixed: maximums in row 2, categories in row 3, question numbers in row 4, pupils from row 5
 * with names in A to C. The Grid lookups rely on the questions being filled in first, because they
 * use them to keep question columns from being taken for norm or summary columns. Structural
 * problems throw, while an unusable score cell is merely left out.
 */
#include "Zervikon/Spreadsheet/TemplateGrid.h"

#include "Zervikon/Spreadsheet/CellText.h"
#include "Zervikon/Spreadsheet/HeaderVocabulary.h"
#include "Zervikon/Spreadsheet/QuestionInference.h"
#include "Zervikon/Spreadsheet/RosterInference.h"

#include <QStringDecoder>
#include <QUuid>

#include <algorithm>

namespace zv::ExcelSupport {

namespace {

constexpr int firstStudentRow = 5;
// Used when no roster end is known, which gives rows 5 to 36, or 32 pupils at most.
constexpr int defaultRosterEnd = 36;

// Accepts capitals only: "AB12" gives "AB", while "b4" gives an empty string, which normCell
// skips.
QString leadingLetters(const QString& reference)
{
    qsizetype i = 0;
    while (i < reference.size() && reference[i] >= u'A' && reference[i] <= u'Z')
        ++i;
    return reference.left(i);
}

bool isNumberCell(const Cell& c)
{
    // In SpreadsheetML a cell without a type attribute is numeric, just like type "n".
    return !c.hasFormula && (c.type.isEmpty() || c.type == u"n");
}

} // namespace

bool isCommentHeader(const QString& text)
{
    static const QSet<QString> words{QStringLiteral("opmerkingen"), QStringLiteral("opmerking"),
                                     QStringLiteral("remarks"),     QStringLiteral("remark"),
                                     QStringLiteral("comments"),    QStringLiteral("comment")};
    // The whole folded text must match, so a longer header that merely contains one of these words
    // is not accepted.
    return words.contains(foldedKey(text));
}

QString Grid::value(const QString& reference) const
{
    const auto it = cells.constFind(reference);
    if (it == cells.constEnd())
        return {};
    // A cell of type "s" stores an index into the shared strings: text "3" means strings[3]. An
    // index that is malformed or out of range falls through to the raw text.
    if (it->type == u"s" && !it->text.isEmpty()) {
        const auto index = decimalInteger(it->text);
        if (index && *index >= 0 && *index < strings.size())
            return strings.at(qsizetype(*index));
    }
    return it->text;
}

QString Grid::name(int row) const
{
    // Numerals are skipped so that a list number does not become part of the name: A "7", B "X"
    // and C "Y" give "X Y". A row with only numbers or blanks gives an empty name.
    QStringList parts;
    const QString r = QString::number(row);
    for (const char16_t column : {u'A', u'B', u'C'}) {
        const QString t = trimmedText(value(QChar(column) + r));
        // Only a finite decimal numeral is a number: "Nan" and "Inf" are name parts.
        if (!t.isEmpty() && !decimalNumber(t))
            parts << t;
    }
    return parts.join(u' ');
}

std::optional<QString> Grid::normCell() const
{
    QSet<QString> questionColumns;
    for (const GridQuestion& q : questions)
        questionColumns.insert(q.column);
    const auto isNormColumn = [&](const QString& column) {
        if (questionColumns.contains(column))
            return false;
        // Headers in row 1 and row 3 both count; the space keeps the two texts from running
        // together into a false match.
        const QString text = (value(column + u'1') + u' ' + value(column + u'3')).toLower();
        return text.contains(u"norm") || text.contains(u"standaard") || text.contains(u"standard");
    };
    // The generated workbook's own N-term sits under "Norm (std.)"; its column M may be the
    // calculated norm, so the std header is looked for first there.
    const auto standardCell = [&]() -> std::optional<QString> {
        QSet<QString> candidates;
        for (auto it = cells.cbegin(); it != cells.cend(); ++it) {
            const QString letters = leadingLetters(it.key());
            // Only keys that are exactly the letters plus 1 or 3 are headers; "M13" fails because
            // it equals neither "M1" nor "M3".
            if (letters.isEmpty() || (it.key() != letters + u'1' && it.key() != letters + u'3'))
                continue;
            const QString folded = foldedKey(value(it.key()));
            if ((folded.contains(u"standaard") || folded.contains(u"standard") || folded.contains(u"std")) &&
                isNormColumn(letters))
                candidates.insert(letters + u'2');
        }
        // The set merges a column that matches in both rows. Two different columns are ambiguous
        // and give none, after which column M is still tried.
        if (candidates.size() == 1)
            return *candidates.cbegin();
        return std::nullopt;
    };
    if (isGeneratedAssessment)
        if (auto cell = standardCell())
            return cell;
    if (isNormColumn(QStringLiteral("M")))
        return QStringLiteral("M2");
    return std::nullopt;
}

std::optional<QString> Grid::writableNormCell() const
{
    const auto norm = normCell();
    if (!norm)
        return std::nullopt;
    const auto it = cells.constFind(*norm);
    // An absent cell can be written freely. An existing one must be a plain number or empty, so a
    // formula or a text is never offered for overwriting.
    if (it == cells.constEnd())
        return norm;
    if (isNumberCell(*it) && (it->text.isEmpty() || decimalNumber(it->text)))
        return norm;
    return std::nullopt;
}

QList<int> Grid::studentRows() const
{
    QList<int> rows;
    const int end = rosterEnd.value_or(defaultRosterEnd);
    // Statistics rows are skipped, not treated as the end, so pupils below one are still found.
    // Rows without a name are not filtered here; importTemplate does that itself.
    for (int r = firstStudentRow; r <= end; ++r)
        if (!isStatisticsRowName(name(r)))
            rows << r;
    return rows;
}

QList<int> Grid::rowsForNewStudents() const
{
    QList<int> rows;
    const int end = rosterEnd.value_or(defaultRosterEnd);
    for (int r = firstStudentRow; r <= end; ++r) {
        // Stops where studentRows would continue: with a statistics row at 30 and the default end,
        // this gives 5 to 29, while studentRows also gives 31 to 36. New pupils thus never land
        // below the statistics.
        if (isStatisticsRowName(name(r)))
            break;
        rows << r;
    }
    return rows;
}

QSet<QString> Grid::preferredSummaryColumns(const std::function<bool(const QString&)>& accepts) const
{
    QSet<QString> questionColumns;
    for (const GridQuestion& q : questions)
        questionColumns.insert(q.column);
    const QList<int> pupils = studentRows();
    QList<std::pair<QString, int>> candidates;
    for (auto it = cells.cbegin(); it != cells.cend(); ++it) {
        if (it->hasFormula)
            continue;
        const auto position = ImportRange::cell(it.key());
        // Headers are looked for in rows 1 to 4 from column D on, clear of the name columns and
        // the pupil rows.
        if (!position || position->row < 1 || position->row > 4 || position->column < 4)
            continue;
        const QString column = columnName(position->column);
        if (questionColumns.contains(column) || !accepts(value(it.key())))
            continue;
        // The pupil cells that exist under the header go into its rank, so the contents of a
        // column can weigh in as well as its title.
        QList<Cell> studentCells;
        for (const int r : pupils)
            if (const auto c = cells.constFind(column + QString::number(r)); c != cells.constEnd())
                studentCells.append(*c);
        candidates.append({column, summaryHeaderRank(position->row, position->column, *it, mergedRanges, studentCells)});
    }
    QSet<QString> out;
    if (candidates.isEmpty())
        return out;
    // The early return above guarantees an element here; dereferencing the result for an empty
    // list would be undefined.
    const int best = std::max_element(candidates.cbegin(), candidates.cend(), [](const auto& a, const auto& b) {
                         return a.second < b.second;
                     })->second;
    // Columns that tie for the best rank are all returned, and callers read more than one as
    // ambiguous. Several matching headers in one column still count as one.
    for (const auto& [column, rank] : candidates)
        if (rank == best)
            out.insert(column);
    return out;
}

QSet<QString> Grid::commentColumns() const { return preferredSummaryColumns(isCommentHeader); }

Grid templateGrid(const QString& path, const QString& xml, const PartReader& reader, const QStringList& strings,
                  bool generated)
{
    Grid g;
    g.path = path;
    g.xml = xml;
    g.cells = reader.cells;
    g.strings = strings;
    g.dimension = reader.dimension;
    // A roster end is taken over only for a generated workbook; other sheets use the default end.
    g.rosterEnd = generated ? reader.rosterEnd : std::nullopt;
    g.isGeneratedAssessment = generated;
    g.mergedRanges = reader.mergedRanges;

    QList<int> columns;
    if (generated) {
        // A generated workbook may have questions in any column from D on, so they are collected
        // from its row 4 cells. Other sheets are searched from D to Z only.
        QSet<int> found;
        for (auto it = g.cells.cbegin(); it != g.cells.cend(); ++it) {
            const QString letters = leadingLetters(it.key());
            if (it.key() == letters + u'4' && columnIndex(letters) >= 4)
                found.insert(columnIndex(letters));
        }
        columns = QList<int>(found.cbegin(), found.cend());
        // QSet has no order, and the questions must follow the columns from left to right.
        std::sort(columns.begin(), columns.end());
    } else {
        for (int c = 4; c <= 26; ++c)
            columns << c;
    }
    QSet<QString> numbers;
    for (const int c : std::as_const(columns)) {
        const QString letters = columnName(c);
        const QString number = trimmedText(g.value(letters + u'4'));
        const auto maximum = decimalInteger(g.value(letters + u'2'));
        // A column counts as a question only with a label and a whole, non-negative maximum; a
        // maximum of 0 is accepted.
        if (number.isEmpty() || !maximum || *maximum < 0)
            continue;
        // A teacher's sheet ends its questions with summary columns ("Totaal", "Cijfer") whose row 2
        // holds the sum or the N-term; those headers are no question labels.
        if (!generated && !passesLabelTest(number))
            continue;
        // Checked after the filters, so a repeated header on a column that is no question does not
        // stop the import.
        if (numbers.contains(number))
            throw WorkbookError::invalid(QStringLiteral("De vraagnummers in Excel zijn niet uniek."));
        numbers.insert(number);
        g.questions.append({letters, number, *maximum});
    }
    if (g.questions.isEmpty())
        throw WorkbookError::invalid(QStringLiteral(
            "Geen vragen gevonden. Verwacht vraagnummers op rij 4 en maximale punten op rij 2, vanaf kolom D."));
    return g;
}

Grid grid(const QByteArray& package)
{
    // Comes before the package is opened, so an oversized file costs no unpacking.
    if (package.size() > maximumImportBytes)
        throw WorkbookError::tooLarge();
    Internal::Package zip(package);
    // The workbook part gives only a relationship id for its first sheet; the rels part maps that
    // id to the target from which the path is made.
    const PartReader workbook = parsePart(zip.read(QStringLiteral("xl/workbook.xml")));
    const PartReader rels = parsePart(zip.read(QStringLiteral("xl/_rels/workbook.xml.rels")));
    if (workbook.sheets.isEmpty() || !rels.relationships.contains(workbook.sheets.first().first))
        throw WorkbookError::invalid(QStringLiteral("Geen eerste werkblad gevonden."));
    const auto path = worksheetPath(rels.relationships.value(workbook.sheets.first().first));
    if (!path)
        throw WorkbookError::invalid(QStringLiteral("Onbekende werkbladlocatie in Excel-bestand."));
    const QByteArray part = zip.read(*path);
    // Stateless makes a sequence cut off at the end of the part an error instead of something held
    // back for a next call.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    // The decoder returns a lazy result, and naming the type QString forces the conversion here.
    // With auto, hasError() below would be asked before anything was decoded.
    const QString xml = utf8(part);
    if (utf8.hasError())
        throw WorkbookError::invalid(QStringLiteral("Het werkblad is niet leesbaar als UTF-8."));
    const PartReader sheet = parsePart(part);
    if (sheet.cells.size() > maximumImportCells)
        throw WorkbookError::tooLarge();
    QStringList strings;
    // This part is optional, since a workbook without shared texts need not have it. With an empty
    // list, value() returns the raw cell text.
    if (const auto shared = zip.readOptional(QStringLiteral("xl/sharedStrings.xml")); shared && !shared->isEmpty())
        strings = parsePart(*shared).strings;
    return templateGrid(*path, xml, sheet, strings, workbook.isGeneratedAssessment);
}

ImportResult importTemplate(const Grid& g, const QByteArray& workbook)
{
    ImportResult result;
    for (const GridQuestion& gq : g.questions) {
        Question q;
        q.id = QUuid::createUuid();
        q.number = gq.number;
        q.maxPoints = gq.maximum;
        const QString category = trimmedText(g.value(gq.column + u'3'));
        if (!category.isEmpty())
            q.category = category;
        result.questions.append(q);
    }
    if (const auto norm = g.normCell()) {
        const auto it = g.cells.constFind(*norm);
        // A calculated or textual norm cell is not imported, and the norm then keeps its default.
        if (it != g.cells.constEnd() && isNumberCell(*it))
            result.norm = decimalNumber(it->text);
    }
    const QSet<QString> commentColumns = g.commentColumns();
    // Ambiguous comment columns are ignored on import, whereas commentColumn in the export throws
    // for them.
    const std::optional<QString> commentColumn =
        commentColumns.size() == 1 ? std::optional<QString>(*commentColumns.cbegin()) : std::nullopt;
    for (const int row : g.studentRows()) {
        const QString name = g.name(row);
        if (name.isEmpty())
            continue;
        Student s;
        s.id = QUuid::createUuid();
        s.name = name;
        QSet<QString> notAttempted;
        const QString r = QString::number(row);
        for (const GridQuestion& gq : g.questions) {
            const auto cell = g.cells.constFind(gq.column + r);
            // A calculated score is not taken over; the question simply has no score for this
            // pupil.
            if (cell == g.cells.constEnd() || cell->hasFormula)
                continue;
            const QString text = trimmedText(g.value(gq.column + r));
            // "N" or "n" marks a question as not attempted, which is kept apart from a score of 0.
            if (text.compare(u"N", Qt::CaseInsensitive) == 0) {
                notAttempted.insert(gq.number);
                continue;
            }
            const auto value = decimalInteger(text);
            // With a maximum of 5, a cell with 6 or -1 is passed over without an error and is
            // neither clamped nor stored.
            if (value && *value >= 0 && *value <= gq.maximum)
                s.scores.insert(gq.number, *value);
        }
        if (!notAttempted.isEmpty())
            s.notAttempted = notAttempted;
        if (commentColumn) {
            const auto cell = g.cells.constFind(*commentColumn + r);
            const QString text = g.value(*commentColumn + r);
            // The comment is stored untrimmed, so its spaces and line breaks survive the import.
            if (cell != g.cells.constEnd() && !cell->hasFormula && !text.isEmpty())
                s.generalComment = text;
        }
        result.students.append(s);
    }
    QSet<QString> keys;
    for (const Student& s : std::as_const(result.students))
        keys.insert(foldedKey(s.name));
    // Names that fold to the same key shrink the set: three pupils with two equal keys give 2
    // against 3, and the whole import is refused.
    if (keys.size() != result.students.size())
        throw WorkbookError::invalid(QStringLiteral("De leerlingnamen in het Excel-bestand moeten uniek zijn."));
    // The complete original package travels with the result, not just the parsed values.
    result.templateData = workbook;
    return result;
}

ImportResult importWorkbook(const QByteArray& data) { return importTemplate(grid(data), data); }

} // namespace zv::ExcelSupport
