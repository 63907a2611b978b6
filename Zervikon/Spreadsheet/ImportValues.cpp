/*
 * Turns the ranges chosen in an ImportMapping into students, questions and scores. importValues()
 * first checks the ranges against the sheet and each other, then has parseQuestions() read the
 * questions, and last walks the roster, looking up a score where a pupil's row or column crosses
 * that of a question. scoreLayout() decides whether such crossings exist and which way the table
 * runs. Bad selections, names and question data throw a WorkbookError and nothing is returned,
 * whereas an unusable score cell is passed over.
 */
#include "Zervikon/Spreadsheet/ImportValues.h"

#include "Zervikon/Model/Coding.h"
#include "Zervikon/Model/GradeTypes.h"
#include "Zervikon/Spreadsheet/CellText.h"
#include "Zervikon/Spreadsheet/HeaderVocabulary.h"
#include "Zervikon/Spreadsheet/WorkbookError.h"

#include <QRegularExpression>
#include <QSet>
#include <QUuid>

#include <cmath>

namespace zv::ExcelSupport {

namespace {

WorkbookError refusal(const char16_t* text) { return WorkbookError::invalid(QString::fromUtf16(text)); }

// A blank text means that nothing was selected and gives no range; an invalid one throws. Checking
// the last row and column is enough, because a parsed range starts at 1 or later and is in order.
std::optional<ImportRange> selected(const ImportSheet& sheet, const QString& text)
{
    if (trimmedText(text).isEmpty())
        return std::nullopt;
    const auto range = ImportRange::parse(text);
    if (!range || range->lastRow > sheet.rowCount || range->lastColumn > sheet.columnCount)
        throw refusal(u"Gebruik een geldig celbereik in dit werkblad, bijvoorbeeld A2:A25.");
    // Refused before a cell is read, which bounds the list that listed() reserves.
    if (range->cellCount() > 250000)
        throw WorkbookError::tooLarge();
    return range;
}

struct ListedCell {
    QString text;
    int row;
    int column;
};

// Goes row by row. For a single row or column this is the order along the line, so equal indexes
// in two lists belong to the same question. Blank cells are kept to preserve that pairing.
QList<ListedCell> listed(const ImportSheet& sheet, const ImportRange& range)
{
    QList<ListedCell> out;
    out.reserve(qsizetype(range.cellCount()));
    for (int r = range.firstRow; r <= range.lastRow; ++r)
        for (int c = range.firstColumn; c <= range.lastColumn; ++c)
            out.append({trimmedText(sheet.value(r, c)), r, c});
    return out;
}

bool isLine(const ImportRange& r) { return r.isSingleRow() || r.isSingleColumn(); }

QString collapsedWhiteSpace(const QString& text)
{
    // Most names have single blanks only: no replacement needed.
    bool plain = true;
    for (qsizetype i = 0; i < text.size() && plain; ++i) {
        const QChar c = text[i];
        // A blank is fine when it ends the text or when no white space follows it; "Jan  Smit"
        // with two blanks needs the replacement.
        if (c == u' ')
            plain = i + 1 == text.size() || !text[i + 1].isSpace();
        else if (c.isSpace() || isLineBreak(c.unicode()))
            plain = false;
    }
    if (plain)
        return text;
    static const QRegularExpression runs(QStringLiteral(R"(\s+)"));
    return QString(text).replace(runs, QStringLiteral(" "));
}

// The text of a cell in an already found row; empty when absent.
QStringView rowValue(const SheetCells::const_iterator& row, const SheetCells& cells, int column)
{
    if (row == cells.constEnd())
        return {};
    const auto it = row->constFind(column);
    return it == row->constEnd() ? QStringView() : QStringView(*it);
}

} // namespace

// Reduces a label to its number: "Vraag 3B." and "3b" both give "3b". Other texts, such as
// "Essay", are kept as trimmed, provided they hold a letter or digit; "---" gives none.
std::optional<QString> questionNumber(QStringView text)
{
    const QString t = trimmedText(text);
    if (t.isEmpty() || t.size() > 64)
        return std::nullopt;
    for (const uint c : t.toUcs4())
        if (isLineBreak(c))
            return std::nullopt;
    // Must come before the fallback below, which would accept "Totaal" or "Gemiddelde" as a
    // question because they contain letters.
    if (isStatisticsRowName(t) || footerHeadings().contains(heading(t)))
        return std::nullopt;
    const auto match = questionLabelPattern().match(t);
    if (match.hasMatch())
        return (match.captured(1) + match.captured(2)).toLower();
    for (const uint c : t.toUcs4())
        if (QChar::isLetterOrNumber(c))
            return t;
    return std::nullopt;
}

// Reads a whole number of points from 0: "4" and "3,0" give 4 and 3, while "2,5", "-1" and blank
// give none.
std::optional<qint64> points(QStringView text)
{
    const QStringView t = trimmedView(text);
    if (t.isEmpty())
        return std::nullopt;
    if (const auto whole = decimalInteger(t))
        return *whole >= 0 ? whole : std::nullopt;
    QString decimal = t.toString();
    decimal.replace(u',', u'.');
    const auto value = decimalNumber(decimal);
    // The bound is 2^63, the first double too large for qint64; converting it would be undefined.
    // The floor comparison drops fractions and would also drop a NaN.
    if (!value || (*value < 0 && *value != 0.0) || *value >= 9223372036854775808.0 || std::floor(*value) != *value)
        return std::nullopt;
    return qint64(*value);
}

// Puts split name columns in reading order. With the headers Achternaam, Voornaam, Tussenvoegsel
// above columns 1, 2 and 3 the result is 2, 3, 1. In doubtful cases the sheet order stands.
QList<int> orderedNameColumns(const ImportSheet& sheet, const ImportRange& range)
{
    QList<int> inOrder;
    for (int c = range.firstColumn; c <= range.lastColumn; ++c)
        inOrder << c;
    const int count = range.columnCount();
    // The headers are read from the row above the range, so the range cannot start in row 1.
    if (count < 2 || count > 3 || range.firstRow < 2)
        return inOrder;
    QList<int> first, surname, particle;
    for (const int c : inOrder) {
        const QString h = heading(sheet.value(range.firstRow - 1, c));
        if (firstNameHeaders().contains(h))
            first << c;
        else if (surnameHeaders().contains(h))
            surname << c;
        else if (nameParticleHeaders().contains(h))
            particle << c;
    }
    // One first name and one surname are required, and the remaining column, if there is one, must
    // be a particle. An unknown or repeated header thus leaves the order alone.
    if (first.size() != 1 || surname.size() != 1 || particle.size() + 2 != count)
        return inOrder;
    return QList<int>{first.first()} + particle + QList<int>{surname.first()};
}

// Gives one entry per row, or per cell when horizontal, including those with an empty name, which
// importValues() skips. The last field is the pupil's place along the roster: the column when
// horizontal, otherwise the row.
QList<RosterEntry> rosterEntries(const ImportSheet& sheet, const ImportRange& range, bool horizontal)
{
    QList<RosterEntry> out;
    const auto nameOf = [&](int row, const QList<int>& columns) {
        QStringList parts;
        for (const int c : columns) {
            const QString t = trimmedText(sheet.value(row, c));
            // Across several columns a numeric cell, such as a pupil number, is left out of the
            // name. In a single column it is kept, so that importValues() can refuse it.
            if (t.isEmpty() || (columns.size() > 1 && decimalNumber(t)))
                continue;
            parts << t;
        }
        return collapsedWhiteSpace(parts.join(u' '));
    };
    if (horizontal) {
        for (int c = range.firstColumn; c <= range.lastColumn; ++c)
            out.append({nameOf(range.firstRow, {c}), range.firstRow, c});
        return out;
    }
    const QList<int> columns = orderedNameColumns(sheet, range);
    for (int r = range.firstRow; r <= range.lastRow; ++r)
        out.append({nameOf(r, columns), r, r});
    return out;
}

// A single row could also be one pupil whose name is spread over columns. A name header directly
// to the left settles it: with "Leerling" in A1, the range B1:F1 holds five pupils.
bool isHorizontalRoster(const ImportRange& range, const ImportSheet& sheet)
{
    return range.isSingleRow() && range.columnCount() >= 2 && range.firstColumn >= 2 &&
           nameHeaders().contains(heading(sheet.value(range.firstRow, range.firstColumn - 1)));
}

// Finds which way the table runs from the positions alone. Names in A3:A25 with questions in B1:K1
// and maxima in B2:K2 put pupils in rows. Names in C1:K1 with questions in A2:A9 and maxima in
// B2:B9 put them in columns. Without a layout importValues() still takes names and questions, but
// no scores.
std::optional<ScoreLayout> scoreLayout(const ImportMapping& mapping)
{
    const auto names = ImportRange::parse(mapping.namesRange);
    const auto numbers = ImportRange::parse(mapping.questionsRange);
    const auto maximums = ImportRange::parse(mapping.maximumsRange);
    if (!names || !numbers || !maximums)
        return std::nullopt;
    if (numbers->isSingleRow() && maximums->isSingleRow() && numbers->firstColumn == maximums->firstColumn &&
        numbers->lastColumn == maximums->lastColumn && numbers->firstColumn > names->lastColumn &&
        numbers->firstRow < names->firstRow && maximums->firstRow < names->firstRow)
        return ScoreLayout{*names, *numbers, *maximums, false};
    if (numbers->isSingleColumn() && maximums->isSingleColumn() && numbers->firstRow == maximums->firstRow &&
        numbers->lastRow == maximums->lastRow && names->isSingleRow() && names->firstRow < numbers->firstRow &&
        numbers->firstColumn < names->firstColumn && maximums->firstColumn < names->firstColumn)
        return ScoreLayout{*names, *numbers, *maximums, true};
    return std::nullopt;
}

QList<ParsedQuestion> parseQuestions(const ImportSheet& sheet, const std::optional<ImportRange>& numbers,
                                     const std::optional<ImportRange>& maximums,
                                     const std::optional<ImportRange>& categories)
{
    if (!numbers || !maximums)
        return {};
    // Numbers and maxima are paired by index, so the counts must agree. One may be a row and the
    // other a column; scoreLayout() is stricter.
    if (!isLine(*numbers) || !isLine(*maximums) || numbers->cellCount() != maximums->cellCount())
        throw refusal(u"Selecteer twee rijen of kolommen met evenveel opgavenummers als puntenmaxima.");
    if (categories && (!isLine(*categories) || categories->cellCount() != numbers->cellCount()))
        throw refusal(u"Het RTTI-bereik moet evenveel cellen bevatten als het bereik met opgavenummers.");
    const QList<ListedCell> labels = listed(sheet, *numbers);
    const QList<ListedCell> maxima = listed(sheet, *maximums);
    const QList<ListedCell> cats = categories ? listed(sheet, *categories) : QList<ListedCell>();
    QList<ParsedQuestion> out;
    QSet<QString> seen;
    qint64 total = 0;
    for (qsizetype i = 0; i < labels.size(); ++i) {
        const QString categoryText = categories ? cats.at(i).text : QString();
        std::optional<RTTICategory> category;
        if (!categoryText.isEmpty()) {
            category = parseRTTICategory(categoryText);
            if (!category)
                throw refusal(u"Gebruik in het RTTI-bereik alleen R, T1, T2 of I.");
        }
        // A gap in the whole line is skipped. A category without number and maximum is not a gap
        // and is refused below.
        if (labels.at(i).text.isEmpty() && maxima.at(i).text.isEmpty() && !category)
            continue;
        const auto number = questionNumber(labels.at(i).text);
        const auto maximum = points(maxima.at(i).text);
        if (!number || !maximum)
            throw refusal(u"Elke opgave heeft een nummer en een geheel aantal punten vanaf 0 nodig.");
        // Compared after questionNumber(), so "Vraag 3" and "3" clash. Scores are stored by
        // number, and a duplicate would mix two questions.
        const QString key = foldedKey(*number);
        if (seen.contains(key))
            throw refusal(u"De opgavenummers moeten uniek zijn.");
        seen.insert(key);
        // Tested before adding, by subtraction, so the sum itself cannot overflow.
        if (*maximum >= std::numeric_limits<qint64>::max() - total)
            throw refusal(u"Het totale aantal punten is te groot.");
        total += *maximum;
        Question q;
        q.id = QUuid::createUuid();
        q.number = *number;
        q.maxPoints = *maximum;
        if (category)
            q.category = rawValueString(*category);
        // Keeps the position of the number cell, not of the maximum; importValues() looks for the
        // scores in that row or column.
        out.append({q, labels.at(i).row, labels.at(i).column});
    }
    if (out.isEmpty())
        throw refusal(u"Geen opgaven in het geselecteerde bereik gevonden.");
    return out;
}

ImportResult importValues(const ImportSheet& sheet, const ImportMapping& mapping, bool withScores)
{
    const auto names = selected(sheet, mapping.namesRange);
    const auto numbers = selected(sheet, mapping.questionsRange);
    const auto maximums = selected(sheet, mapping.maximumsRange);
    const auto categories = selected(sheet, mapping.categoriesRange);
    // Together with the next check this ensures that categories come with both numbers and maxima,
    // so parseQuestions() cannot silently ignore them.
    if (categories && !numbers)
        throw refusal(u"Selecteer ook de opgavenummers en de maximale punten voor RTTI.");
    if (numbers.has_value() != maximums.has_value())
        throw refusal(u"Selecteer zowel de opgavenummers als de maximale punten.");
    const std::optional<ImportRange> ranges[] = {names, numbers, maximums, categories};
    for (int a = 0; a < 4; ++a)
        for (int b = a + 1; b < 4; ++b)
            if (ranges[a] && ranges[b] && ranges[a]->overlaps(*ranges[b]))
                throw refusal(u"De geselecteerde celbereiken mogen niet overlappen.");
    const QList<ParsedQuestion> questions = parseQuestions(sheet, numbers, maximums, categories);

    ImportResult result;
    if (names) {
        const auto layout = scoreLayout(mapping);
        // A recognised layout decides the direction; the header to the left is consulted only
        // without one.
        const bool horizontal = layout ? layout->horizontal : isHorizontalRoster(*names, sheet);
        // Rows of the questions (horizontal) are found once.
        QList<SheetCells::const_iterator> questionRows;
        // Filled in the order of the questions, so that index qi below fits both lists.
        if (layout && layout->horizontal)
            for (const ParsedQuestion& pq : questions)
                questionRows.append(sheet.cells.constFind(pq.row));
        for (const RosterEntry& entry : rosterEntries(sheet, *names, horizontal)) {
            if (entry.name.isEmpty())
                continue;
            // Average and total rows inside the names range are passed over, but a name without
            // letters, such as "123", stops the import.
            if (const QString h = heading(entry.name); isStatisticsHeading(h) || footerHeadings().contains(h))
                continue;
            if (!hasLetter(entry.name))
                throw WorkbookError::invalid(QStringLiteral("Rij %1 bevat geen geldige leerlingnaam.").arg(entry.row));
            Student s;
            s.id = QUuid::createUuid();
            s.name = entry.name;
            if (layout && withScores) {
                const auto pupilRow = layout->horizontal ? sheet.cells.constEnd() : sheet.cells.constFind(entry.position);
                for (qsizetype qi = 0; qi < questions.size(); ++qi) {
                    const ParsedQuestion& pq = questions.at(qi);
                    const int row = layout->horizontal ? pq.row : entry.position;
                    const int column = layout->horizontal ? entry.position : pq.column;
                    const QStringView text =
                        trimmedView(rowValue(layout->horizontal ? questionRows.at(qi) : pupilRow, sheet.cells, column));
                    // A blank or calculated cell leaves the question without a score, which is not
                    // the same as a score of 0.
                    if (text.isEmpty() || sheet.hasFormula(row, column))
                        continue;
                    // An "N" or "n" marks the question as not attempted. The set is created at the
                    // first mark, so it stays unset for a pupil without one.
                    if (text.compare(u"N", Qt::CaseInsensitive) == 0) {
                        if (!s.notAttempted)
                            s.notAttempted = QSet<QString>();
                        s.notAttempted->insert(pq.question.number);
                        continue;
                    }
                    const auto value = points(text);
                    // With a maximum of 5, a cell holding "7", "2,5" or other text adds no score
                    // and raises no error.
                    if (value && *value <= pq.question.maxPoints)
                        s.scores.insert(pq.question.number, *value);
                }
            }
            result.students.append(std::move(s));
        }
        if (result.students.isEmpty())
            throw refusal(u"Geen leerlingnamen in het geselecteerde bereik gevonden.");
    }
    QSet<QString> keys;
    for (const Student& s : std::as_const(result.students))
        keys.insert(foldedKey(s.name));
    // Folded names that coincide shrink the set, so a smaller count means a duplicate. Without a
    // names range both counts are 0.
    if (keys.size() != result.students.size())
        throw refusal(u"De leerlingnamen in het Excel-bestand moeten uniek zijn.");
    for (const ParsedQuestion& pq : questions)
        result.questions.append(pq.question);
    if (result.students.isEmpty() && result.questions.isEmpty())
        throw refusal(u"Selecteer leerlingnamen of opgaven om te importeren.");
    return result;
}

} // namespace zv::ExcelSupport
