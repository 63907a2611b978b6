#include "Zervikon/Spreadsheet/FormulaInputs_p.h"

#include "Zervikon/Spreadsheet/ImportRange.h"

#include <algorithm>
#include <optional>

namespace zv::ExcelSupport::FormulaInputs {

namespace {

bool isNameCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'.' || c == u'\\' || c == u'$';
}

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// One side of a reference: a column, a row or both, each with its "$".
struct Part {
    int column = 0; // 0: none
    int row = 0;    // 0: none
    bool columnFixed = false, rowFixed = false;
};

std::optional<Part> partOf(QStringView token)
{
    Part p;
    qsizetype i = 0;
    const qsizetype n = token.size();
    if (i < n && token[i] == u'$') {
        p.columnFixed = true;
        ++i;
    }
    const qsizetype lettersFrom = i;
    while (i < n && i - lettersFrom < 4 && ((token[i] >= u'A' && token[i] <= u'Z') || (token[i] >= u'a' && token[i] <= u'z'))) {
        p.column = p.column * 26 + (token[i].toUpper().unicode() - u'A' + 1);
        ++i;
    }
    if (i == lettersFrom) {
        // A row alone: its "$" was read as the column's.
        p.rowFixed = p.columnFixed;
        p.columnFixed = false;
    } else if (p.column > maximumColumn) {
        return std::nullopt;
    }
    if (i < n && token[i] == u'$') {
        if (i == lettersFrom)
            return std::nullopt;
        p.rowFixed = true;
        ++i;
    }
    const qsizetype digitsFrom = i;
    qint64 row = 0;
    while (i < n && isDigit(token[i]) && i - digitsFrom < 8) {
        row = row * 10 + (token[i].unicode() - u'0');
        ++i;
    }
    if (i != n || (digitsFrom == i && (i == lettersFrom || p.rowFixed)))
        return std::nullopt;
    if (digitsFrom < i) {
        if (row < 1 || row > maximumRow)
            return std::nullopt;
        p.row = int(row);
    }
    return p;
}

bool opaqueFunction(QStringView name)
{
    QStringView n = name;
    if (n.startsWith(u"_xlfn.", Qt::CaseInsensitive))
        n = n.sliced(6);
    return n.compare(u"INDIRECT", Qt::CaseInsensitive) == 0 || n.compare(u"OFFSET", Qt::CaseInsensitive) == 0;
}

} // namespace

Inputs of(QStringView f, const Names& names)
{
    Inputs out;
    const qsizetype n = f.size();
    QString sheet;
    const auto take = [&](const Part& a, const Part& b) {
        Reference r;
        r.sheet = sheet;
        if (a.column && a.row && b.column && b.row) {
            r.firstRow = std::min(a.row, b.row);
            r.lastRow = std::max(a.row, b.row);
            r.firstColumn = std::min(a.column, b.column);
            r.lastColumn = std::max(a.column, b.column);
        } else if (a.column && !a.row && b.column && !b.row) {
            r.wholeColumns = true;
            r.firstRow = 1;
            r.lastRow = maximumRow;
            r.firstColumn = std::min(a.column, b.column);
            r.lastColumn = std::max(a.column, b.column);
        } else if (!a.column && a.row && !b.column && b.row) {
            r.wholeRows = true;
            r.firstColumn = 1;
            r.lastColumn = maximumColumn;
            r.firstRow = std::min(a.row, b.row);
            r.lastRow = std::max(a.row, b.row);
        } else {
            return false;
        }
        const bool swapRows = a.row > b.row, swapColumns = a.column > b.column;
        r.firstRowFixed = swapRows ? b.rowFixed : a.rowFixed;
        r.lastRowFixed = swapRows ? a.rowFixed : b.rowFixed;
        r.firstColumnFixed = swapColumns ? b.columnFixed : a.columnFixed;
        r.lastColumnFixed = swapColumns ? a.columnFixed : b.columnFixed;
        out.references.append(r);
        return true;
    };
    qsizetype i = 0;
    while (i < n) {
        const QChar c = f[i];
        if (c == u'"') {
            for (++i; i < n; ++i) {
                if (f[i] != u'"')
                    continue;
                if (i + 1 < n && f[i + 1] == u'"')
                    ++i;
                else
                    break;
            }
            ++i;
            continue;
        }
        if (c == u'\'') {
            QString name;
            for (++i; i < n; ++i) {
                if (f[i] != u'\'') {
                    name += f[i];
                    continue;
                }
                if (i + 1 < n && f[i + 1] == u'\'') {
                    name += u'\'';
                    ++i;
                } else {
                    break;
                }
            }
            ++i;
            if (i >= n || f[i] != u'!' || name.contains(u':') || name.contains(u'[')) {
                out.opaque = true;
                continue;
            }
            sheet = name;
            ++i;
            continue;
        }
        if (c == u'[' || c == u'@') {
            out.opaque = true;
            ++i;
            continue;
        }
        if (c == u'#') {
            for (++i; i < n && (f[i].isLetterOrNumber() || f[i] == u'/' || f[i] == u'!' || f[i] == u'?' || f[i] == u'_'); ++i) {
            }
            continue;
        }
        if (!isNameCharacter(c)) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        if (isDigit(c) || c == u'.') {
            // A number, unless rows of a range ("5:7").
            while (i < n && isDigit(f[i]))
                ++i;
            if (i < n && f[i] == u':' && start < i && f[start] != u'.') {
                qsizetype j = i + 1;
                while (j < n && isNameCharacter(f[j]))
                    ++j;
                const auto a = partOf(f.sliced(start, i - start)), b = partOf(f.sliced(i + 1, j - i - 1));
                if (a && b && take(*a, *b)) {
                    i = j;
                    sheet.clear();
                    continue;
                }
            }
            while (i < n && (isDigit(f[i]) || f[i] == u'.'))
                ++i;
            if (i < n && (f[i] == u'e' || f[i] == u'E')) {
                qsizetype j = i + 1;
                if (j < n && (f[j] == u'+' || f[j] == u'-'))
                    ++j;
                if (j < n && isDigit(f[j])) {
                    for (i = j; i < n && isDigit(f[i]); ++i) {
                    }
                }
            }
            continue;
        }
        while (i < n && isNameCharacter(f[i]))
            ++i;
        const QStringView token = f.sliced(start, i - start);
        const auto named = [&]() {
            const auto it = names.constFind(token.toString().toUpper());
            if (it == names.constEnd())
                return false;
            out.opaque = out.opaque || it->opaque;
            for (FormulaInputs::Reference r : it->references) {
                r.firstRowFixed = r.lastRowFixed = r.firstColumnFixed = r.lastColumnFixed = true;
                out.references.append(r);
            }
            return true;
        };
        if (i < n && f[i] == u'(') {
            if (opaqueFunction(token))
                out.opaque = true;
            named(); // a LAMBDA under a name
            sheet.clear();
            continue;
        }
        if (i < n && f[i] == u'!') {
            if (start > 0 && f[start - 1] == u':')
                out.opaque = true; // Sheet1:Sheet3!A1
            sheet = token.toString();
            ++i;
            continue;
        }
        const auto first = partOf(token);
        if (first && i < n && f[i] == u':') {
            qsizetype j = i + 1;
            while (j < n && isNameCharacter(f[j]))
                ++j;
            const auto second = partOf(f.sliced(i + 1, j - i - 1));
            if (second && take(*first, *second)) {
                i = j;
                sheet.clear();
                continue;
            }
            out.opaque = true; // a range whose far end is not a plain reference
        }
        if (first && first->column && first->row) {
            take(*first, *first);
            sheet.clear();
            continue;
        }
        if (token.compare(u"TRUE", Qt::CaseInsensitive) != 0 && token.compare(u"FALSE", Qt::CaseInsensitive) != 0 &&
            (!sheet.isEmpty() || !named()))
            out.opaque = true; // an unknown name, or one local to a sheet
        sheet.clear();
    }
    return out;
}

Inputs ofDefinition(QStringView formula)
{
    Inputs out = of(formula);
    if (std::any_of(out.references.cbegin(), out.references.cend(), [](const Reference& r) { return r.sheet.isEmpty(); }))
        out.opaque = true; // relative to whichever sheet uses it
    return out;
}

Inputs shifted(const Inputs& inputs, int rows, int columns)
{
    Inputs out;
    out.opaque = inputs.opaque;
    for (Reference r : inputs.references) {
        if (!r.wholeRows) {
            r.firstColumn += r.firstColumnFixed ? 0 : columns;
            r.lastColumn += r.lastColumnFixed ? 0 : columns;
        }
        if (!r.wholeColumns) {
            r.firstRow += r.firstRowFixed ? 0 : rows;
            r.lastRow += r.lastRowFixed ? 0 : rows;
        }
        if (r.firstRow < 1 || r.lastRow > maximumRow || r.firstColumn < 1 || r.lastColumn > maximumColumn)
            continue;
        if (r.firstRow > r.lastRow)
            std::swap(r.firstRow, r.lastRow);
        if (r.firstColumn > r.lastColumn)
            std::swap(r.firstColumn, r.lastColumn);
        out.references.append(r);
    }
    return out;
}

} // namespace zv::ExcelSupport::FormulaInputs
