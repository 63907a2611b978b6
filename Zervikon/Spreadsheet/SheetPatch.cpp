/*
 * Changes cells in a worksheet part while leaving the rest of its text as it was. WorksheetPatch
 * reads the part once and notes byte offsets of rows, formulas and the dimension; setCell then
 * edits copies of single rows, and text() splices these into the untouched source. Formulas that
 * depend on a written cell lose their stored result, which staleCells works out from the
 * references they read. saveWorkbookCopy carries such changes from sheet to sheet, and writes the
 * touched sheets and the workbook part into a new package.
 */
#include "Zervikon/Spreadsheet/SheetPatch.h"

#include "Platform/Zip/ZipArchive.h"
#include "Zervikon/Spreadsheet/CellText.h"
#include "Zervikon/Spreadsheet/FormulaInputs_p.h"
#include "Zervikon/Spreadsheet/ImportSheet.h"
#include "Zervikon/Spreadsheet/SheetXml_p.h"
#include "Zervikon/Spreadsheet/WorkbookError.h"
#include "Zervikon/Spreadsheet/WorkbookPackage.h"

#include <QRegularExpression>

#include <algorithm>
#include <set>
#include <utility>

namespace zv::ExcelSupport {

namespace SheetPatchDetail {

using SheetXml::Markup;
using SheetXml::Tag;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Column letters A-Z as base-26 digits, stopping at the first other character; unbounded.
qint64 letterColumn(QByteArrayView reference)
{
    qint64 n = 0;
    for (const char c : reference) {
        if (c < 'A' || c > 'Z')
            break;
        n = n * 26 + (c - 'A' + 1);
        // Stopping here keeps n * 26 well inside 64 bits, however many letters follow. For normal
        // references the result is exact: A is 1, Z is 26, AA is 27.
        if (n > (qint64(1) << 40))
            break;
    }
    return n;
}

// Needs at least one capital and at least one digit, with nothing after the digits. A1 passes; a1,
// $A$1, A and 12 do not.
bool isLettersThenDigits(QByteArrayView reference)
{
    qsizetype i = 0;
    while (i < reference.size() && reference[i] >= 'A' && reference[i] <= 'Z')
        ++i;
    if (i == 0 || i == reference.size())
        return false;
    for (; i < reference.size(); ++i)
        if (reference[i] < '0' || reference[i] > '9')
            return false;
    return true;
}

// A cell reference as written read as a position; the usual form without a copy.
std::optional<CellPosition> positionOf(QByteArrayView reference)
{
    // BC12 gives column 2 * 26 + 3 = 55 and row 12. At most three letters and seven digits are
    // read here, so neither number can overflow.
    int column = 0;
    qsizetype i = 0;
    while (i < reference.size() && i < 3 && reference[i] >= 'A' && reference[i] <= 'Z')
        column = column * 26 + (reference[i++] - 'A' + 1);
    if (i > 0 && i < reference.size() && reference[i] >= '1' && reference[i] <= '9' && column <= maximumColumn &&
        reference.size() - i <= 7) {
        qint64 row = 0;
        qsizetype j = i;
        while (j < reference.size() && reference[j] >= '0' && reference[j] <= '9')
            row = row * 10 + (reference[j++] - '0');
        if (j == reference.size() && row <= maximumRow)
            return CellPosition{int(row), column};
    }
    // Everything outside the plain form, such as a leading zero or a fourth letter, is left to the
    // general parser.
    return ImportRange::cell(QString::fromUtf8(reference));
}

// A cell element inside a row element's text.
struct CellSpan {
    qsizetype start = 0, end = 0; // the element
    qsizetype tagEnd = 0;         // after its start tag
    qsizetype innerEnd = 0;       // the start of its end tag (tagEnd for an empty element)
    QByteArrayView attributes;
};

// The cells of a row element's text, in order, and where its end tag starts (-1 for an empty
// element).
QList<CellSpan> cellsOfRow(QByteArrayView row, qsizetype* endTag = nullptr)
{
    QList<CellSpan> out;
    // The row element itself is level 0 in this text, its cells are level 1. The spans are offsets
    // and views into the given text, so they no longer hold once the caller changes it.
    Markup m(row);
    CellSpan open;
    if (endTag)
        *endTag = -1;
    for (Markup::Kind k; (k = m.next()) != Markup::Kind::done;) {
        const Tag& t = m.tag();
        if (t.level == 0 && k == Markup::Kind::end && endTag)
            *endTag = t.start;
        if (t.level != 1 || t.name != "c")
            continue;
        if (k == Markup::Kind::start) {
            // An empty element is complete at once, with all its ends at the end of the tag. For
            // others the end tag below fills in end and innerEnd.
            open = CellSpan{t.start, t.end, t.end, t.end, t.attributes};
            if (t.empty)
                out.append(open);
        } else {
            open.end = t.end;
            open.innerEnd = t.start;
            out.append(open);
        }
    }
    return out;
}

// A start tag's text without '>' (and "/"), with every attribute named t left out.
QByteArray withoutTypeAttribute(QByteArrayView opening)
{
    // Each round takes one attribute together with the white space before it, so a dropped one
    // leaves no double space. From c r="B2" t="s" s="4" remains c r="B2" s="4".
    QByteArray out;
    qsizetype i = 0;
    const qsizetype n = opening.size();
    while (i < n && !isSpace(opening[i]))
        ++i;
    out.append(opening.first(i));
    while (i < n) {
        const qsizetype from = i;
        while (i < n && isSpace(opening[i]))
            ++i;
        const qsizetype nameFrom = i;
        while (i < n && opening[i] != '=' && !isSpace(opening[i]))
            ++i;
        const QByteArrayView name = opening.sliced(nameFrom, i - nameFrom);
        while (i < n && isSpace(opening[i]))
            ++i;
        if (i < n && opening[i] == '=')
            ++i;
        while (i < n && isSpace(opening[i]))
            ++i;
        if (i < n && (opening[i] == '"' || opening[i] == '\'')) {
            // The quoted value is skipped as a whole, so spaces or equals signs in it do not start
            // a new attribute. Without a closing quote the rest of the tag belongs to the value.
            const qsizetype close = opening.indexOf(opening[i], i + 1);
            i = close < 0 ? n : close + 1;
        }
        if (name != "t" || nameFrom == from)
            out.append(opening.sliced(from, i - from));
    }
    return out;
}

// Cells by position, to ask whether a rectangle holds one.
class CellSet {
public:
    void add(CellPosition p) { columns_[p.column].insert(p.row); }
    // Ranges are kept whole instead of being split into cells, since the results of an array
    // formula may cover a large area.
    void add(const ImportRange& r) { ranges_.append(r); }
    bool isEmpty() const { return columns_.empty() && ranges_.isEmpty(); }
    bool contains(CellPosition p) const
    {
        if (const auto it = columns_.find(p.column); it != columns_.end() && it->second.count(p.row))
            return true;
        return std::any_of(ranges_.cbegin(), ranges_.cend(), [&](const ImportRange& r) { return r.contains(p.row, p.column); });
    }
    bool meets(const FormulaInputs::Reference& r) const
    {
        // Only the columns inside the rectangle are visited, and in each one the first row at or
        // below its top decides. With rows 2 and 9 in a column and a reference to rows 4 to 8, the
        // search finds 9, which is too far down. The sheet named by the reference is not looked
        // at; the caller picks the right set.
        for (auto it = columns_.lower_bound(r.firstColumn); it != columns_.end() && it->first <= r.lastColumn; ++it) {
            const auto row = it->second.lower_bound(r.firstRow);
            if (row != it->second.end() && *row <= r.lastRow)
                return true;
        }
        const ImportRange box = ImportRange::of(r.firstRow, r.lastRow, r.firstColumn, r.lastColumn);
        return std::any_of(ranges_.cbegin(), ranges_.cend(), [&](const ImportRange& x) { return x.overlaps(box); });
    }

private:
    std::map<int, std::set<int>> columns_;
    QList<ImportRange> ranges_;
};

// The row text without the v elements of the cells `drop` names.
QByteArray withoutCachedValues(const QByteArray& row, const CellSet& drop)
{
    QByteArray out;
    // Up to where the row has been copied. Offsets all refer to the original text, which stays
    // unchanged while the result grows.
    qsizetype at = 0;
    for (const CellSpan& c : cellsOfRow(row)) {
        const auto reference = SheetXml::attribute(c.attributes, "r");
        const auto position = reference ? positionOf(*reference) : std::nullopt;
        // A cell without a readable position is left alone, and an empty element has no value to
        // lose.
        if (!position || !drop.contains(*position) || c.innerEnd <= c.tagEnd)
            continue;
        // Level 0 is now a direct child of the cell. Only v elements go; the formula stays, so the
        // result can be calculated again.
        Markup m(row, c.tagEnd, c.innerEnd);
        qsizetype valueFrom = -1;
        for (Markup::Kind k; (k = m.next()) != Markup::Kind::done;) {
            const Tag& t = m.tag();
            if (t.level != 0 || t.name != "v")
                continue;
            if (k == Markup::Kind::start && t.empty) {
                out.append(row.sliced(at, t.start - at));
                at = t.end;
            } else if (k == Markup::Kind::start) {
                valueFrom = t.start;
            } else if (valueFrom >= 0) {
                out.append(row.sliced(at, valueFrom - at));
                at = t.end;
                valueFrom = -1;
            }
        }
    }
    // A removal always moves this past 0, so nothing was taken out and the row can be returned as
    // it is.
    if (at == 0)
        return row;
    out.append(row.sliced(at));
    return out;
}

} // namespace SheetPatchDetail


// The characters XML 1.0 can hold: tab, line feed, carriage return and everything from U+0020,
// without lone surrogates, U+FFFE and U+FFFF. An empty text passes.
bool isStorableText(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 >= text.size() || !QChar::isLowSurrogate(text[i + 1].unicode()))
                return false;
            ++i; // U+10000 and up
            continue;
        }
        if (QChar::isLowSurrogate(c))
            return false;
        if (c == 0x9 || c == 0xA || c == 0xD)
            continue;
        if (c < 0x20 || c == 0xFFFE || c == 0xFFFF)
            return false;
    }
    return true;
}

QString WorksheetPatch::CellView::text() const { return SheetXml::cellText(inner); }

bool WorksheetPatch::CellView::hasText() const { return SheetXml::hasCellText(inner); }

// The source is stored before it is indexed, because the offsets and views point into source_. It
// must not change afterwards; edits are kept beside it.
WorksheetPatch::WorksheetPatch(QByteArray part, const CellReader& reader) : source_(std::move(part)) { index(reader); }

// One pass over the markup, with three nested states. The worksheet element is level 0, sheetData
// 1, rows 2, cells 3 and a cell's formula 4; the level tests keep elements of the same name
// elsewhere from being taken for cells or rows. The reader gets every cell in text order, once its
// content is known.
void WorksheetPatch::index(const CellReader& reader)
{
    const QByteArrayView xml = source_;
    SheetPatchDetail::Markup m(xml);
    bool inSheetData = false;
    bool inRow = false;
    Row row;
    // The cell being read.
    bool inCell = false;
    CellView cell;
    qsizetype cellTagEnd = 0;
    Formula formula;
    bool formulaOpen = false;
    const auto offsetOf = [&](QByteArrayView v) { return qsizetype(v.data() - xml.data()); };
    const auto endCell = [&](qsizetype innerEnd) {
        cell.inner = xml.sliced(cellTagEnd, innerEnd - cellTagEnd);
        if (!cell.reference.isEmpty())
            cell.position = SheetPatchDetail::positionOf(cell.reference);
        if (reader)
            reader(cell);
        if (cell.hasFormula && cell.position) {
            // The current row is appended only at its end, so the present size is the index it
            // will get.
            formula.row = int(rows_.size());
            formula.position = *cell.position;
            formulas_.append(formula);
        }
        inCell = false;
    };
    const auto endRow = [&](qsizetype end) {
        row.end = end;
        // When a row number occurs twice, the first row is the one setCell edits.
        if (!firstRow_.contains(row.key))
            firstRow_.insert(row.key, int(rows_.size()));
        rows_.append(row);
        inRow = false;
    };
    for (SheetPatchDetail::Markup::Kind k; (k = m.next()) != SheetPatchDetail::Markup::Kind::done;) {
        const SheetPatchDetail::Tag& t = m.tag();
        if (k == SheetPatchDetail::Markup::Kind::start) {
            if (inCell) {
                if (t.name == "f") {
                    cell.hasFormula = true;
                    // Only the first formula directly in the cell is recorded; textTo is 0 until
                    // then. For an empty element both offsets stay equal, which gives an empty
                    // formula text, as in the later cells of a shared formula.
                    if (t.level == 4 && !formulaOpen && formula.textTo == 0) {
                        formula.kind = SheetXml::attribute(t.attributes, "t").value_or(QByteArrayView()).toByteArray();
                        formula.ref = SheetXml::attribute(t.attributes, "ref").value_or(QByteArrayView()).toByteArray();
                        formula.group = SheetXml::attribute(t.attributes, "si").value_or(QByteArrayView()).toByteArray();
                        formula.textFrom = formula.textTo = t.end;
                        formulaOpen = !t.empty;
                    }
                }
            } else if (inRow && t.level == 3 && t.name == "c") {
                cell = CellView{};
                bool r = false, type = false, style = false;
                SheetXml::forEachAttribute(t.attributes, [&](QByteArrayView name, QByteArrayView value) {
                    if (name.size() == 1) {
                        // The exchange lets the first attribute of a name count and ignores a
                        // repeated one.
                        if (name[0] == 'r' && !std::exchange(r, true))
                            cell.reference = value;
                        else if (name[0] == 't' && !std::exchange(type, true))
                            cell.type = value;
                        else if (name[0] == 's' && !std::exchange(style, true))
                            cell.style = value;
                    }
                    return r && type && style;
                });
                formula = Formula{};
                formulaOpen = false;
                cellTagEnd = t.end;
                inCell = true;
                // An empty element is not followed by an end tag, so it is closed here. The same
                // goes for an empty row below.
                if (t.empty)
                    endCell(t.end);
            } else if (inSheetData && t.level == 2 && t.name == "row") {
                row = Row{};
                row.start = t.start;
                row.key = SheetXml::attribute(t.attributes, "r").value_or(QByteArrayView()).toByteArray();
                row.number = SheetXml::digitsValue(row.key).value_or(-1);
                inRow = true;
                if (t.empty)
                    endRow(t.end);
            } else if (t.level == 1 && t.name == "sheetData") {
                inSheetData = !t.empty;
            } else if (t.name == "dimension" && dimensionFrom_ < 0) {
                if (const auto ref = SheetXml::attribute(t.attributes, "ref"); ref && !ref->isEmpty()) {
                    // The offsets enclose only the attribute's value, so a new reference can be
                    // put between the existing quotes.
                    dimensionFrom_ = offsetOf(*ref);
                    dimensionTo_ = dimensionFrom_ + ref->size();
                }
            } else if (t.name == "mergeCell") {
                if (const auto ref = SheetXml::attribute(t.attributes, "ref"))
                    if (const auto range = ImportRange::parse(QString::fromUtf8(*ref)))
                        merged_.append(*range);
            }
        } else if (inCell) {
            if (t.level == 4 && t.name == "f" && formulaOpen) {
                formula.textTo = t.start;
                formulaOpen = false;
            } else if (t.level == 3) {
                endCell(t.start);
            }
        } else if (inRow && t.level == 2) {
            endRow(t.end);
        } else if (inSheetData && t.level == 1) {
            // Where rows go that come after all others. It is set only by an end tag, so an empty
            // sheetData element provides no such place.
            sheetDataEnd_ = t.start;
            inSheetData = false;
        }
    }
}

// Checks everything and works on a copy of the row before it stores anything, so a call that
// throws leaves the patch as it was. It throws for a reference without a row number, a text Excel
// cannot store, a cell that holds a formula and a place that cannot be found. Repeated calls build
// on each other, also within one row.
void WorksheetPatch::setCell(const QString& reference, const QString& value, bool string)
{
    qsizetype letters = 0;
    bool asciiLetters = true;
    while (letters < reference.size()) {
        const char32_t c = reference[letters].isHighSurrogate() && letters + 1 < reference.size()
                               ? QChar::surrogateToUcs4(reference[letters], reference[letters + 1])
                               : reference[letters].unicode();
        if (!QChar::isLetter(c))
            break;
        asciiLetters = asciiLetters && ((c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z'));
        letters += QChar::requiresSurrogates(c) ? 2 : 1;
    }
    const QStringView rowPart = QStringView(reference).mid(letters);
    const auto rowNumber = rowPart.isEmpty() ? std::nullopt : decimalInteger(rowPart);
    if (!rowNumber)
        throw WorkbookError::invalid(QStringLiteral("Ongeldige Excel-cel."));
    if (string && !isStorableText(value))
        throw WorkbookError::invalid(QStringLiteral("Cel ") + reference +
                                     QStringLiteral(" krijgt tekens die Excel niet kan opslaan."));
    const QByteArray key = QByteArray::number(*rowNumber);
    const QByteArray ref = reference.toUtf8();

    // The row as the text holds it now: an original row, or one added before.
    QByteArray rowText;
    int original = -1;
    NewRow* added = nullptr;
    // An earlier edit of the row goes before the source text, or a second write in the same row
    // would undo the first.
    if (const auto it = firstRow_.constFind(key); it != firstRow_.constEnd()) {
        original = *it;
        if (const auto e = edited_.constFind(original); e != edited_.constEnd())
            rowText = *e;
        else
            rowText = source_.sliced(rows_.at(original).start, rows_.at(original).end - rows_.at(original).start);
    } else {
        // The pointer leads into a list of added rows. It stays valid because no list changes
        // until it is used at the end.
        for (auto& [offset, list] : added_)
            for (NewRow& n : list)
                if (!added && n.key == key)
                    added = &n;
        if (added)
            rowText = added->text;
    }
    qsizetype insertAt = -1;
    int insertBefore = -1; // index inside the list of rows added at insertAt
    if (original >= 0 || added) {
        // An empty row element is opened, so that there is an end tag to insert a cell before.
        if (rowText.endsWith("/>")) {
            rowText.chop(2);
            rowText += "></row>";
        }
    } else {
        if (sheetDataEnd_ < 0)
            throw WorkbookError::invalid(QStringLiteral("Het Excel-werkblad bevat geen celgegevens."));
        // Before the first row in text order, added ones included, whose number is greater.
        const auto scanAdded = [&](qsizetype offset) {
            const auto it = added_.find(offset);
            if (it == added_.end())
                return false;
            // Rows added at one offset are kept in ascending order, so the first greater number is
            // the right neighbour.
            for (qsizetype k = 0; k < it->second.size(); ++k)
                if (it->second.at(k).number > *rowNumber) {
                    insertAt = offset;
                    insertBefore = int(k);
                    return true;
                }
            return false;
        };
        bool placed = false;
        // With original rows 2 and 9 and an added row 5, which waits at the start of row 9, a new
        // row 4 goes before 5 in that list. A new row 7 passes 5, stops at row 9 and is put behind
        // 5. Row 12 finds nothing greater and goes to the end of sheetData.
        for (const Row& r : std::as_const(rows_)) {
            if ((placed = scanAdded(r.start)))
                break;
            if (r.number >= 0 && r.number > *rowNumber) {
                insertAt = r.start;
                placed = true; // after the rows added there before
                break;
            }
        }
        if (!placed && !scanAdded(sheetDataEnd_))
            insertAt = sheetDataEnd_;
        rowText = "<row r=\"" + key + "\"></row>";
    }

    const QByteArray type = string ? QByteArray(" t=\"inlineStr\"") : QByteArray();
    // The text is stored in the cell itself, so the workbook's table of shared strings need not
    // change. The space attribute keeps blanks at the start and end.
    const QByteArray content = string ? "<is><t xml:space=\"preserve\">" + SheetXml::escapedText(value) + "</t></is>"
                                      : "<v>" + value.toUtf8() + "</v>";
    Written before;
    qsizetype rowEnd = -1;
    const QList<SheetPatchDetail::CellSpan> cells = SheetPatchDetail::cellsOfRow(rowText, &rowEnd);
    const auto found = std::find_if(cells.cbegin(), cells.cend(), [&](const SheetPatchDetail::CellSpan& c) {
        return SheetXml::attribute(c.attributes, "r") == QByteArrayView(ref);
    });
    if (found != cells.cend()) {
        const QByteArrayView matched = QByteArrayView(rowText).sliced(found->start, found->end - found->start);
        if (matched.contains("<f"))
            throw WorkbookError::invalid(QStringLiteral("Cel ") + reference +
                                         QStringLiteral(" bevat een formule en wordt niet overschreven."));
        // The start tag without its closing bracket, and without the slash of an empty element. It
        // is reused so that the cell keeps its style and other attributes; only the type is
        // replaced.
        QByteArrayView opening = matched.first(found->tagEnd - found->start - 1);
        if (opening.endsWith('/'))
            opening.chop(1);
        before.existed = true;
        before.type = SheetXml::attribute(found->attributes, "t").value_or(QByteArrayView()).toByteArray();
        before.text = SheetXml::cellText(QByteArrayView(rowText).sliced(found->tagEnd, found->innerEnd - found->tagEnd));
        rowText.replace(found->start, found->end - found->start,
                        SheetPatchDetail::withoutTypeAttribute(opening) + type + '>' + content + "</c>");
    } else {
        // Columns are compared as numbers, since by the alphabet AA (27) would come before B (2).
        // Cells without a plain reference are skipped, and with no greater column the new cell
        // goes before the row's end tag.
        const qint64 wanted = SheetPatchDetail::letterColumn(ref);
        qsizetype insertion = rowEnd;
        for (const SheetPatchDetail::CellSpan& c : cells) {
            const auto r = SheetXml::attribute(c.attributes, "r");
            if (r && SheetPatchDetail::isLettersThenDigits(*r) && SheetPatchDetail::letterColumn(*r) > wanted) {
                insertion = c.start;
                break;
            }
        }
        if (insertion < 0)
            throw WorkbookError::invalid(QStringLiteral("Cel ") + reference + QStringLiteral(" kon niet worden toegevoegd."));
        rowText.insert(insertion, "<c r=\"" + ref + '"' + type + '>' + content + "</c>");
    }

    // Nothing can fail from here on.
    const int column = asciiLetters ? columnIndex(reference.left(letters).toUpper()) : 0;
    // Such a write has no position that a formula's references could be compared with. It still
    // counts as a change, so formulas that may read anything become stale.
    if (column < 1 || *rowNumber < 1 || *rowNumber > maximumRow) {
        unplacedWrite_ = true;
    } else {
        const qint64 at = formulaKey(int(*rowNumber), column);
        auto w = written_.find(at);
        // Only the first write to a cell records what was there before. Later ones replace just
        // the new value, so the comparison in changes is with the original cell: writing 5 and
        // then the old value again is no change.
        if (w == written_.end())
            w = written_.insert(at, before);
        w->value = value;
        w->string = string;
    }
    if (original >= 0) {
        edited_.insert(original, rowText);
    } else if (added) {
        added->text = rowText;
    } else {
        QList<NewRow>& list = added_[insertAt];
        const NewRow n{key, *rowNumber, rowText};
        if (insertBefore < 0)
            list.append(n);
        else
            list.insert(insertBefore, n);
    }
}

// A replacement made earlier goes before the source, so that several extensions add up.
std::optional<QString> WorksheetPatch::dimensionReference() const
{
    if (dimension_)
        return QString::fromUtf8(*dimension_);
    if (dimensionFrom_ < 0)
        return std::nullopt;
    return QString::fromUtf8(source_.sliced(dimensionFrom_, dimensionTo_ - dimensionFrom_));
}

void WorksheetPatch::replaceDimensionReference(const QString& reference)
{
    // Without a dimension in the source there is no place to write one, and the call has no
    // effect.
    if (dimensionFrom_ >= 0)
        dimension_ = reference.toUtf8();
}

// Moves only the last row and column, and only outwards: A1:D10 extended to row 12, column 3
// becomes A1:D12. A missing or unreadable dimension stays as it is.
void WorksheetPatch::extendDimension(int row, int column)
{
    const auto reference = dimensionReference();
    if (!reference)
        return;
    const auto range = ImportRange::parse(*reference);
    if (!range || (range->lastRow >= row && range->lastColumn >= column))
        return;
    replaceDimensionReference(ImportRange::of(range->firstRow, std::max(range->lastRow, row), range->firstColumn,
                                              std::max(range->lastColumn, column))
                                  .address());
}

// Tells whether a write altered the cell's value, so that writing the same value again does not
// make formulas lose their results.
bool WorksheetPatch::changes(const Written& w) const
{
    if (!w.existed)
        return true;
    if (w.string) {
        if (w.type == "inlineStr")
            return w.text != w.value;
        if (w.type == "s") {
            // A shared string cell holds an index into strings_. An index that cannot be read or
            // lies outside the list counts as a change.
            const auto index = decimalInteger(w.text);
            return !index || *index < 0 || *index >= strings_.size() || strings_.at(qsizetype(*index)) != w.value;
        }
        return true;
    }
    if (!w.type.isEmpty() && w.type != "n")
        return true;
    if (w.text == w.value)
        return false;
    // Different spellings of one number are equal, such as 5 and 5.0. If either text is no number,
    // the cell counts as changed.
    const auto a = decimalNumber(w.text), b = decimalNumber(w.value);
    return !a || !b || *a != *b;
}

// The outcome of one staleCells call. cells says which stored values go, rows lets text() leave
// all other rows alone, and changed is what saveWorkbookCopy passes on to the other sheets.
struct WorksheetPatch::Stale {
    SheetPatchDetail::CellSet cells;   // formula cells, and the results of array formulas, losing their value
    QSet<int> rows;                    // indexes into rows_ holding such cells
    SheetPatchDetail::CellSet changed; // what formulas elsewhere see changed: the writes and the stale cells
    qsizetype formulas = 0;            // stale formula cells
};

// What one sheet needs to know of the others. saveWorkbookCopy makes a new one for each round and
// gives the last one to every patch.
struct WorksheetPatch::Workbook {
    FormulaInputs::Names names;
    QHash<QString, SheetPatchDetail::CellSet> changed; // on each worksheet, by its case-folded name
    bool unsettled = false; // changes kept going round the sheets: every formula counts as stale
};

bool WorksheetPatch::hasChanges() const
{
    return unplacedWrite_ || std::any_of(written_.cbegin(), written_.cend(), [&](const Written& w) { return changes(w); });
}

// Starts from the writes that changed something, collects what each formula reads, and marks
// formulas as stale until no more are reached. Without a workbook only this sheet's own changes
// count. The patch itself is not altered, so the call can be repeated with another workbook.
WorksheetPatch::Stale WorksheetPatch::staleCells(const Workbook* workbook) const
{
    Stale stale;
    bool anyChange = unplacedWrite_;
    for (auto it = written_.cbegin(); it != written_.cend(); ++it) {
        if (!changes(*it))
            continue;
        // Takes apart the key that setCell made with formulaKey. Row 3, column 2 is 3 * 16385 + 2
        // = 49157, and division gives back 3 with remainder 2. This holds because no column
        // reaches 16385.
        stale.changed.add(CellPosition{int(it.key() / 16385), int(it.key() % 16385)});
        anyChange = true;
    }
    const QString ownName = sheetName_ ? sheetName_->toCaseFolded() : QString();
    // This sheet's own entry is skipped: it comes from the round before, and its changes are
    // worked out afresh here.
    if (workbook)
        for (auto it = workbook->changed.cbegin(); it != workbook->changed.cend(); ++it)
            anyChange = anyChange || (it.key() != ownName && !it->isEmpty());
    if (!anyChange || formulas_.isEmpty())
        return stale;

    // What one formula depends on. The list below gets exactly one entry per formula, so an index
    // into reads is also an index into formulas_.
    struct Reads {
        QList<FormulaInputs::Reference> here;
        // The pointers lead into the workbook's sets, which stay unchanged during this call.
        QList<std::pair<const SheetPatchDetail::CellSet*, FormulaInputs::Reference>> elsewhere;
        bool opaque = false;
        std::optional<ImportRange> results; // the cells an array formula or data table fills
        bool stale = false;
    };
    const FormulaInputs::Names noNames;
    QList<Reads> reads;
    reads.reserve(formulas_.size());
    QHash<QByteArray, std::pair<qsizetype, FormulaInputs::Inputs>> sharedTexts; // group -> its first formula
    for (const Formula& f : formulas_) {
        FormulaInputs::Inputs inputs;
        QString text;
        SheetXml::appendText(QByteArrayView(source_).sliced(f.textFrom, f.textTo - f.textFrom), text);
        // Only the first formula of a shared group carries text. For the others its inputs are
        // moved by the distance between the two cells: if B2 reads A2, then B5 lies 3 rows lower
        // and reads A5. If no earlier formula of the group had text, the formula counts as reading
        // anything.
        if (f.kind == "shared" && text.trimmed().isEmpty()) {
            const auto master = sharedTexts.constFind(f.group);
            if (master == sharedTexts.constEnd()) {
                inputs.opaque = true;
            } else {
                const CellPosition at = formulas_.at(master->first).position;
                inputs = FormulaInputs::shifted(master->second, f.position.row - at.row, f.position.column - at.column);
            }
        } else {
            inputs = FormulaInputs::of(text, workbook ? workbook->names : noNames);
            // The size of reads before this formula is appended is the formula's own index, which
            // is how its position is found again later.
            if (f.kind == "shared" && !f.group.isEmpty() && !sharedTexts.contains(f.group))
                sharedTexts.insert(f.group, {reads.size(), inputs});
        }
        Reads r;
        // An opaque formula becomes stale with any change at all, because what it reads is not
        // known exactly.
        r.opaque = inputs.opaque || f.kind == "dataTable" || (workbook && workbook->unsettled);
        if (f.kind == "array" || f.kind == "dataTable")
            r.results = ImportRange::parse(QString::fromUtf8(f.ref));
        for (const FormulaInputs::Reference& ref : std::as_const(inputs.references)) {
            const QString sheet = ref.sheet.toCaseFolded();
            // Without its own name every qualified reference may be one to this sheet.
            if (sheet.isEmpty() || !sheetName_ || sheet == ownName) {
                r.here.append(ref);
            } else if (workbook) {
                // A sheet without an entry has no known changes, so a reference to it cannot make
                // the formula stale.
                if (const auto it = workbook->changed.constFind(sheet); it != workbook->changed.constEnd())
                    r.elsewhere.append({&*it, ref});
            }
        }
        reads.append(std::move(r));
    }
    // Until no formula turns stale; a long chain written backwards gives up and counts every
    // formula stale.
    const auto markStale = [&](qsizetype i) {
        Reads& r = reads[i];
        r.stale = true;
        // The stale cell joins the changes at once, so formulas further on in the same pass
        // already see it. An array formula passes on its whole result area.
        stale.changed.add(formulas_.at(i).position);
        if (r.results)
            stale.changed.add(*r.results);
    };
    const auto readsChange = [&](const Reads& r) {
        return r.opaque ||
               std::any_of(r.here.cbegin(), r.here.cend(),
                           [&](const FormulaInputs::Reference& ref) { return stale.changed.meets(ref); }) ||
               std::any_of(r.elsewhere.cbegin(), r.elsewhere.cend(), [](const auto& e) { return e.first->meets(e.second); });
    };
    bool settled = false;
    // Formulas that follow their inputs in the text are all reached in the first pass, and the
    // second confirms it. Where each formula stands before the one it reads, a pass gets only one
    // step further.
    for (int pass = 0; pass < 16 && !settled; ++pass) {
        settled = true;
        for (qsizetype i = 0; i < reads.size(); ++i) {
            if (!reads.at(i).stale && readsChange(reads.at(i))) {
                markStale(i);
                settled = false;
            }
        }
    }
    if (!settled)
        for (qsizetype i = 0; i < reads.size(); ++i)
            if (!reads.at(i).stale)
                markStale(i);
    for (qsizetype i = 0; i < reads.size(); ++i) {
        if (!reads.at(i).stale)
            continue;
        ++stale.formulas;
        stale.cells.add(formulas_.at(i).position);
        stale.rows.insert(formulas_.at(i).row);
        if (const auto& results = reads.at(i).results) {
            stale.cells.add(*results);
            // The stored results of an array formula lie in other cells and perhaps other rows, so
            // all original rows in its area have to be rewritten too.
            for (int k = 0; k < rows_.size(); ++k)
                if (rows_.at(k).number >= results->firstRow && rows_.at(k).number <= results->lastRow)
                    stale.rows.insert(k);
        }
    }
    return stale;
}

// Builds the new text from the source and a list of replacements, each with source offsets.
// Nothing is stored, so more cells may be set afterwards and text() called again. Without edits or
// stale formulas the source comes back byte for byte.
QByteArray WorksheetPatch::text() const
{
    const Stale stale = staleCells(workbook_.get());
    struct Splice {
        qsizetype from, to;
        QByteArray bytes;
    };
    QList<Splice> splices;
    if (dimension_)
        splices.append({dimensionFrom_, dimensionTo_, *dimension_});
    const auto addRows = [&](qsizetype offset) {
        if (const auto it = added_.find(offset); it != added_.end())
            for (const NewRow& n : it->second)
                splices.append({offset, offset, n.text});
    };
    for (int i = 0; i < rows_.size(); ++i) {
        const Row& r = rows_.at(i);
        // Rows added before this one must enter the list ahead of its own replacement, which
        // starts at the same offset.
        addRows(r.start);
        const auto e = edited_.constFind(i);
        if (e == edited_.constEnd() && !stale.rows.contains(i))
            continue;
        // Values are dropped from the edited text where there is one, so a row can be both written
        // to and cleared of old results.
        QByteArray text = e != edited_.constEnd() ? *e : source_.sliced(r.start, r.end - r.start);
        if (stale.rows.contains(i))
            text = SheetPatchDetail::withoutCachedValues(text, stale.cells);
        splices.append({r.start, r.end, std::move(text)});
    }
    if (sheetDataEnd_ >= 0)
        addRows(sheetDataEnd_);
    // The sort has to be stable: rows added at one offset keep their order and stay before the row
    // that begins there.
    std::stable_sort(splices.begin(), splices.end(), [](const Splice& a, const Splice& b) { return a.from < b.from; });

    qsizetype extra = 0;
    for (const Splice& s : std::as_const(splices))
        extra += s.bytes.size();
    QByteArray out;
    out.reserve(source_.size() + extra);
    qsizetype at = 0;
    for (const Splice& s : std::as_const(splices)) {
        // Copies the untouched stretch up to the replacement, then goes on after the replaced
        // part. For an added row from and to are equal, so nothing of the source is left out.
        out.append(QByteArrayView(source_).sliced(at, s.from - at));
        out.append(s.bytes);
        at = s.to;
    }
    out.append(QByteArrayView(source_).sliced(at));
    return out;
}

// For a single change to a text. The whole part is indexed for each call, so several cells are
// better set on one WorksheetPatch. If setCell throws, xml is unchanged, because it is assigned
// last.
void setCell(const QString& reference, const QString& value, bool string, QString& xml)
{
    WorksheetPatch patch(xml.toUtf8());
    patch.setCell(reference, value, string);
    xml = QString::fromUtf8(patch.text());
}

void extendDimension(QString& xml, int row, int column)
{
    WorksheetPatch patch(xml.toUtf8());
    patch.extendDimension(row, column);
    xml = QString::fromUtf8(patch.text());
}

// Makes Excel calculate everything when it opens the workbook, which is needed once stored results
// are gone. An existing calcPr keeps its other attributes; otherwise a new one is inserted. A text
// without a workbook element or a place for the new one is returned unchanged.
QString forcedRecalculation(const QString& workbookXml)
{
    static const QRegularExpression element(QStringLiteral(R"(<((?:[A-Za-z_][\w.-]*:)?)calcPr\b([^>]*?)(/?)>)"),
                                            QRegularExpression::DotMatchesEverythingOption);
    static const QList<QRegularExpression> settings{QRegularExpression(QStringLiteral(R"(\s+fullCalcOnLoad="[^"]*")")),
                                                    QRegularExpression(QStringLiteral(R"(\s+forceFullCalc="[^"]*")")),
                                                    QRegularExpression(QStringLiteral(R"(\s+calcMode="[^"]*")"))};
    QString out = workbookXml;
    const QRegularExpressionMatch m = element.match(out);
    if (m.hasMatch()) {
        QString attributes = m.captured(2);
        // The old settings go first, since an attribute that occurs twice would make the XML
        // malformed. An element with calcMode="manual" thus ends up with calcMode="auto" only.
        for (const QRegularExpression& s : settings)
            attributes.remove(s);
        out.replace(m.capturedStart(), m.capturedLength(),
                    u'<' + m.captured(1) + QStringLiteral("calcPr") + attributes +
                        QStringLiteral(" fullCalcOnLoad=\"1\" forceFullCalc=\"1\" calcMode=\"auto\"") + m.captured(3) + u'>');
        return out;
    }
    // calcPr follows definedNames and precedes these elements of the workbook part.
    static const QRegularExpression root(QStringLiteral(R"(<((?:[A-Za-z_][\w.-]*:)?)workbook\b)"));
    const QRegularExpressionMatch r = root.match(out);
    if (!r.hasMatch())
        return out;
    const QString prefix = r.captured(1);
    // The schema fixes the order of the elements, so the new one goes before the first of these
    // that is present, or else before the end tag of the workbook.
    const QString later = QStringLiteral(
        R"(<%1(?:oleSize|customWorkbookViews|pivotCaches|smartTagPr|smartTagTypes|webPublishing|fileRecoveryPr|webPublishObjects|extLst)\b|</%1workbook\s*>)");
    const QRegularExpression follower(later.arg(QRegularExpression::escape(prefix)));
    const QRegularExpressionMatch f = follower.match(out, r.capturedEnd());
    if (!f.hasMatch())
        return out;
    out.insert(f.capturedStart(), u'<' + prefix + QStringLiteral("calcPr fullCalcOnLoad=\"1\"/>"));
    return out;
}

namespace SheetPatchDetail {

// What the workbook's defined names stand for, by their upper-case name; a name defined more
// than once (for the workbook and for a sheet) stands for all its definitions.
FormulaInputs::Names definedNames(QByteArrayView workbook)
{
    FormulaInputs::Names out;
    Markup m(workbook);
    QByteArray name;
    // The start of the open definition's text, or -1 outside one. Empty elements and definitions
    // without a name are passed over.
    qsizetype from = -1;
    for (Markup::Kind k; (k = m.next()) != Markup::Kind::done;) {
        const Tag& t = m.tag();
        if (t.name != "definedName")
            continue;
        if (k == Markup::Kind::start && !t.empty) {
            name = SheetXml::attribute(t.attributes, "name").value_or(QByteArrayView()).toByteArray();
            from = t.end;
        } else if (k == Markup::Kind::end && from >= 0 && !name.isEmpty()) {
            QString text;
            SheetXml::appendText(workbook.sliced(from, t.start - from), text);
            const FormulaInputs::Inputs inputs = FormulaInputs::ofDefinition(text);
            FormulaInputs::Inputs& entry = out[QString::fromUtf8(name).toUpper()];
            // Definitions of one name are merged: the references add up, and one opaque definition
            // makes the name opaque.
            entry.opaque = entry.opaque || inputs.opaque;
            entry.references += inputs.references;
            from = -1;
        }
    }
    return out;
}

} // namespace SheetPatchDetail

// Returns a new package and leaves the given one as it is. The sheet passed in is changed, though:
// it gets its name and the final workbook state, which its text() uses from then on. The steps
// depend on their order: find the sheet names, load the sheets with formulas, let the changes
// spread, and only then write the texts.
QByteArray saveWorkbookCopy(const QByteArray& package, const QString& sheetPath, WorksheetPatch& sheet)
{
    try {
        const zip::ZipReader reader(package);
        const QByteArray workbookPart = reader.read(QStringLiteral("xl/workbook.xml"), maximumPartBytes);
        // The worksheets by name: the sheet's formulas may qualify references with its own name,
        // and other sheets' formulas read it by name.
        QList<std::pair<QString, QString>> worksheets; // name, member
        // Without the relationships no sheet can be matched to its name, and only the given sheet
        // is handled.
        if (reader.contains(QStringLiteral("xl/_rels/workbook.xml.rels"))) {
            const PartReader rels = parsePart(reader.read(QStringLiteral("xl/_rels/workbook.xml.rels"), maximumPartBytes));
            for (const auto& [id, title] : parsePart(workbookPart).sheets)
                if (const auto target = rels.relationships.constFind(id); target != rels.relationships.constEnd())
                    if (const auto path = worksheetPath(*target))
                        worksheets.append({title, *path});
        }
        auto workbook = std::make_shared<WorksheetPatch::Workbook>();
        try {
            workbook->names = SheetPatchDetail::definedNames(workbookPart);
        } catch (const WorkbookError&) {
            // Unreadable names: formulas using them count as reading anything.
        }
        // The sheets whose formulas may read what changed; one that cannot be read stays as it is.
        struct Sheet {
            // Points to the caller's sheet or to the one in owned. Since owned holds it by
            // pointer, the address stays the same when the vector grows.
            WorksheetPatch* patch;
            QString name; // case folded
            QString path;
            std::unique_ptr<WorksheetPatch> owned;
            // The count of the round before; -1 differs from any real count, so the first round
            // never ends the loop.
            qsizetype staleFormulas = -1;
        };
        std::vector<Sheet> sheets;
        sheets.push_back({&sheet, QString(), sheetPath, nullptr});
        for (const auto& [title, path] : worksheets)
            if (path == sheetPath) {
                sheet.setSheetName(title);
                sheets.front().name = title.toCaseFolded();
            }
        // Other sheets refer to this one by name, so without a name, or without a real change,
        // there is no need to read them.
        if (!sheets.front().name.isEmpty() && sheet.hasChanges()) {
            for (const auto& [title, path] : worksheets) {
                if (path == sheetPath)
                    continue;
                try {
                    auto other = std::make_unique<WorksheetPatch>(reader.read(path, maximumPartBytes));
                    // A sheet without formulas has no results that could become stale.
                    if (other->formulas_.isEmpty())
                        continue;
                    other->setSheetName(title);
                    WorksheetPatch* patch = other.get();
                    sheets.push_back({patch, title.toCaseFolded(), path, std::move(other)});
                } catch (const WorkbookError&) {
                } catch (const zip::ZipError&) {
                }
            }
        }
        // Changes reach other sheets through their formulas and may come back: until no sheet
        // has more stale formulas than the round before.
        bool settled = sheets.size() == 1;
        for (int round = 0; round < 8 && !settled; ++round) {
            // All sheets in a round see the state of the round before, whatever their order in the
            // list. If the edited sheet feeds a second one, round 1 records the writes, round 2
            // finds the second sheet's stale formulas, and round 3, with no further effects, sees
            // equal counts and stops.
            auto next = std::make_shared<WorksheetPatch::Workbook>();
            next->names = workbook->names;
            settled = true;
            for (Sheet& s : sheets) {
                const auto stale = s.patch->staleCells(workbook.get());
                settled = settled && stale.formulas == s.staleFormulas;
                s.staleFormulas = stale.formulas;
                next->changed.insert(s.name, stale.changed);
            }
            workbook = std::move(next);
        }
        // After eight rounds without rest, every formula in a sheet touched by a change is treated
        // as stale. This has to be set before the patches compute their texts below.
        workbook->unsettled = !settled;
        QList<std::pair<QString, QByteArray>> members;
        for (Sheet& s : sheets) {
            // Has to come before text(), which asks this state for the names and for the changes
            // on other sheets.
            s.patch->workbook_ = workbook;
            // The edited sheet is always written; another one only if it loses a result, so the
            // rest of the package keeps its parts as they are.
            if (s.patch == &sheet || s.patch->staleCells(workbook.get()).formulas > 0)
                members.append({s.path, s.patch->text()});
        }
        members.append({QStringLiteral("xl/workbook.xml"), forcedRecalculation(QString::fromUtf8(workbookPart)).toUtf8()});
        return zip::replaceMembers(package, members);
    } catch (const zip::ZipError& e) {
        // Callers get only workbook errors: a part that is too large keeps its own kind, and other
        // archive errors mean an unreadable package.
        if (e.kind() == zip::ZipError::Kind::tooLarge)
            throw WorkbookError::tooLarge();
        throw WorkbookError::invalid(unreadablePackage);
    }
}

} // namespace zv::ExcelSupport
