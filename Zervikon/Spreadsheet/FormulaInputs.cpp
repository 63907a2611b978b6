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

// Reads a formula's text from left to right. `sheet_` is the qualifier read last, which applies
// to the reference that follows it.
class FormulaScan {
public:
    FormulaScan(QStringView formula, const Names& names) : f_(formula), n_(formula.size()), names_(names) {}

    Inputs run()
    {
        while (i_ < n_)
            step();
        return std::move(out_);
    }

private:
    void step()
    {
        const QChar c = f_[i_];
        if (c == u'"')
            return skipText();
        if (c == u'\'')
            return quotedSheet();
        if (c == u'[' || c == u'@') {
            out_.opaque = true;
            ++i_;
            return;
        }
        if (c == u'#')
            return skipErrorValue();
        if (!isNameCharacter(c)) {
            ++i_;
            return;
        }
        if (isDigit(c) || c == u'.')
            return numberOrRows();
        token();
    }

    // The reference from one side to the other, when both are plain parts of one kind.
    bool take(const Part& a, const Part& b)
    {
        Reference r;
        r.sheet = sheet_;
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
        out_.references.append(r);
        return true;
    }

    // A range from `first` to the name after the colon at `colon`; on success the scan goes on
    // after it with no qualifier.
    bool takeRange(const Part& first, qsizetype colon)
    {
        qsizetype j = colon + 1;
        while (j < n_ && isNameCharacter(f_[j]))
            ++j;
        const auto second = partOf(f_.sliced(colon + 1, j - colon - 1));
        if (!second || !take(first, *second))
            return false;
        i_ = j;
        sheet_.clear();
        return true;
    }

    // A text in double quotes, with "" for a quote inside.
    void skipText()
    {
        for (++i_; i_ < n_; ++i_) {
            if (f_[i_] != u'"')
                continue;
            if (i_ + 1 < n_ && f_[i_ + 1] == u'"')
                ++i_;
            else
                break;
        }
        ++i_;
    }

    // A sheet name in single quotes, with '' for a quote inside, before its "!".
    void quotedSheet()
    {
        QString name;
        for (++i_; i_ < n_; ++i_) {
            if (f_[i_] != u'\'') {
                name += f_[i_];
                continue;
            }
            if (i_ + 1 < n_ && f_[i_ + 1] == u'\'') {
                name += u'\'';
                ++i_;
            } else {
                break;
            }
        }
        ++i_;
        if (i_ >= n_ || f_[i_] != u'!' || name.contains(u':') || name.contains(u'[')) {
            out_.opaque = true;
            return;
        }
        sheet_ = name;
        ++i_;
    }

    // An error value such as #REF! or #N/A.
    void skipErrorValue()
    {
        for (++i_; i_ < n_ && (f_[i_].isLetterOrNumber() || f_[i_] == u'/' || f_[i_] == u'!' || f_[i_] == u'?' || f_[i_] == u'_');
             ++i_) {
        }
    }

    // A number, unless rows of a range ("5:7").
    void numberOrRows()
    {
        const qsizetype start = i_;
        while (i_ < n_ && isDigit(f_[i_]))
            ++i_;
        if (i_ < n_ && f_[i_] == u':' && start < i_ && f_[start] != u'.') {
            if (const auto first = partOf(f_.sliced(start, i_ - start)); first && takeRange(*first, i_))
                return;
        }
        while (i_ < n_ && (isDigit(f_[i_]) || f_[i_] == u'.'))
            ++i_;
        if (i_ < n_ && (f_[i_] == u'e' || f_[i_] == u'E')) {
            qsizetype j = i_ + 1;
            if (j < n_ && (f_[j] == u'+' || f_[j] == u'-'))
                ++j;
            if (j < n_ && isDigit(f_[j])) {
                for (i_ = j; i_ < n_ && isDigit(f_[i_]); ++i_) {
                }
            }
        }
    }

    // A defined name stands for the inputs of its definitions, each reference fixed.
    bool named(QStringView token)
    {
        const auto it = names_.constFind(token.toString().toUpper());
        if (it == names_.constEnd())
            return false;
        out_.opaque = out_.opaque || it->opaque;
        for (Reference r : it->references) {
            r.firstRowFixed = r.lastRowFixed = r.firstColumnFixed = r.lastColumnFixed = true;
            out_.references.append(r);
        }
        return true;
    }

    // A function, a sheet qualifier, a reference or range, a truth value or a name.
    void token()
    {
        const qsizetype start = i_;
        while (i_ < n_ && isNameCharacter(f_[i_]))
            ++i_;
        const QStringView token = f_.sliced(start, i_ - start);
        if (i_ < n_ && f_[i_] == u'(') {
            if (opaqueFunction(token))
                out_.opaque = true;
            named(token); // a LAMBDA under a name
            sheet_.clear();
            return;
        }
        if (i_ < n_ && f_[i_] == u'!') {
            if (start > 0 && f_[start - 1] == u':')
                out_.opaque = true; // Sheet1:Sheet3!A1
            sheet_ = token.toString();
            ++i_;
            return;
        }
        const auto first = partOf(token);
        if (first && i_ < n_ && f_[i_] == u':') {
            if (takeRange(*first, i_))
                return;
            out_.opaque = true; // a range whose far end is not a plain reference
        }
        if (first && first->column && first->row) {
            take(*first, *first);
            sheet_.clear();
            return;
        }
        if (token.compare(u"TRUE", Qt::CaseInsensitive) != 0 && token.compare(u"FALSE", Qt::CaseInsensitive) != 0 &&
            (!sheet_.isEmpty() || !named(token)))
            out_.opaque = true; // an unknown name, or one local to a sheet
        sheet_.clear();
    }

    const QStringView f_;
    const qsizetype n_;
    const Names& names_;
    qsizetype i_ = 0;
    QString sheet_;
    Inputs out_;
};

} // namespace

Inputs of(QStringView f, const Names& names) { return FormulaScan(f, names).run(); }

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
