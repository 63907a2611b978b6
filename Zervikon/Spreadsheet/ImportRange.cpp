/*
 * Converts between A1 texts and 1-based row and column numbers. ImportRange::parse() splits a text
 * at the colon, reads both corners with cell() and lets of() put them in order, which is what
 * keeps first <= last. address() goes the other way through columnName(), and sameRange() compares
 * parsed ranges, so spelling differences do not count.
 */
#include "Zervikon/Spreadsheet/ImportRange.h"

#include <QList>

namespace zv::ExcelSupport {

QString columnName(int column)
{
    if (column < 1 || column > maximumColumn)
        return {};
    QString out;
    int n = column;
    // Letters stand for 1 to 26 with no zero, hence the n - 1 before dividing. For 28, d is 27,
    // which gives B and leaves n = 1, which gives A: "AB".
    for (;;) {
        const int d = n - 1;
        out.prepend(QChar(u'A' + d % 26));
        if (d <= 25)
            break;
        n = d / 26;
    }
    return out;
}

int columnIndex(QStringView letters)
{
    int value = 0;
    // Stops at the first other character, so "AB12" gives 28.
    for (const QChar c : letters) {
        if (c < u'A' || c > u'Z')
            break;
        value = value * 26 + (c.unicode() - u'A' + 1);
        // Tested after each letter, which also keeps a long text from overflowing the int.
        if (value > maximumColumn)
            return 0;
    }
    return value;
}

ImportRange ImportRange::of(int rowFrom, int rowTo, int columnFrom, int columnTo)
{
    return ImportRange{std::min(rowFrom, rowTo), std::max(rowFrom, rowTo), std::min(columnFrom, columnTo),
                       std::max(columnFrom, columnTo)};
}

std::optional<CellPosition> ImportRange::cell(QStringView text)
{
    const QStringView t = text.trimmed();
    // The longest valid reference, "$XFD$1048576", has exactly 12 characters.
    if (t.isEmpty() || t.toUtf8().size() > 12)
        return std::nullopt;
    qsizetype i = 0;
    if (t[i] == u'$')
        ++i;
    int column = 0;
    const qsizetype lettersFrom = i;
    for (; i < t.size(); ++i) {
        const char16_t c = t[i].unicode();
        int letter = 0;
        if (c >= u'A' && c <= u'Z')
            letter = c - u'A' + 1;
        else if (c >= u'a' && c <= u'z')
            letter = c - u'a' + 1;
        else
            break;
        column = column * 26 + letter;
        if (column > maximumColumn)
            return std::nullopt;
    }
    if (i == lettersFrom)
        return std::nullopt;
    if (i < t.size() && t[i] == u'$')
        ++i;
    // Refuses a missing row as well as a leading zero, so row 0 and "A01" are both invalid.
    if (i >= t.size() || t[i] == u'0')
        return std::nullopt;
    qint64 row = 0;
    for (; i < t.size(); ++i) {
        const char16_t c = t[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        row = row * 10 + (c - u'0');
        if (row > maximumRow)
            return std::nullopt;
    }
    return CellPosition{int(row), column};
}

std::optional<ImportRange> ImportRange::parse(QStringView text)
{
    const QList<QStringView> pieces = text.split(u':');
    if (pieces.size() > 2)
        return std::nullopt;
    const auto a = cell(pieces.first());
    if (!a)
        return std::nullopt;
    const auto b = pieces.size() == 2 ? cell(pieces.last()) : a;
    if (!b)
        return std::nullopt;
    // "C5:A1" becomes rows 1 to 5 and columns 1 to 3.
    return of(a->row, b->row, a->column, b->column);
}

QString ImportRange::address() const
{
    const QString first = columnName(firstColumn) + QString::number(firstRow);
    if (firstRow == lastRow && firstColumn == lastColumn)
        return first;
    return first + u':' + columnName(lastColumn) + QString::number(lastRow);
}

bool sameRange(QStringView a, QStringView b)
{
    // "$A$2:A25" equals "a25:A2". Two identical texts that are neither valid nor blank count as
    // different.
    if (const auto ra = ImportRange::parse(a)) {
        const auto rb = ImportRange::parse(b);
        return rb && *ra == *rb;
    }
    return a.trimmed().isEmpty() && b.trimmed().isEmpty();
}

} // namespace zv::ExcelSupport
