/*
 * Trims, folds and tests cell texts and reads strict decimal numbers from them. Trimmed copies and
 * name keys both go through trimmedView, so they agree on what counts as blank. decimalNumber does
 * no trimming of its own and refuses outer spaces.
 */
#include "Zervikon/Spreadsheet/CellText.h"

#include <QChar>
#include <QList>

#include <cmath>

namespace zv::ExcelSupport {

namespace {

bool isTrimmable(char32_t c) { return QChar::isSpace(c) || isLineBreak(c); }

} // namespace

bool isLineBreak(char32_t c) { return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; }

QStringView trimmedView(QStringView text)
{
    qsizetype from = 0, to = text.size();
    while (from < to && isTrimmable(text[from].unicode()))
        ++from;
    while (to > from && isTrimmable(text[to - 1].unicode()))
        --to;
    return text.mid(from, to - from);
}

QString trimmedText(QStringView text) { return trimmedView(text).toString(); }

QString foldedKey(QStringView text)
{
    // Decomposing splits an accented letter into base and mark, the loop drops the marks and the
    // last step recomposes the rest, so "Één " and "een" share one key.
    const QString folded = trimmedText(text).normalized(QString::NormalizationForm_D).toCaseFolded();
    QString out;
    out.reserve(folded.size());
    for (const uint c : folded.toUcs4())
        if (QChar::category(c) != QChar::Mark_NonSpacing)
            out.append(QString::fromUcs4(reinterpret_cast<const char32_t*>(&c), 1));
    return out.normalized(QString::NormalizationForm_C);
}

bool hasLetter(QStringView text)
{
    // Works on whole code points, so letters stored as surrogate pairs count, and a letter at any
    // position is enough.
    for (const uint c : text.toUcs4())
        if (QChar::isLetter(c))
            return true;
    return false;
}


std::optional<double> decimalNumber(QStringView text)
{
    // [+-] digits [. digits] [e [+-] digits], with digits on at least one side of the point.
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto digit = [&](qsizetype at) { return at < n && text[at] >= u'0' && text[at] <= u'9'; };
    if (i < n && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    qsizetype digits = 0;
    while (digit(i)) {
        ++i;
        ++digits;
    }
    if (i < n && text[i] == u'.') {
        ++i;
        while (digit(i)) {
            ++i;
            ++digits;
        }
    }
    // Digits on both sides of the point are counted together: ".5" and "5." pass, a lone "." or
    // "+" does not.
    if (digits == 0)
        return std::nullopt;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        if (i < n && (text[i] == u'+' || text[i] == u'-'))
            ++i;
        if (!digit(i))
            return std::nullopt;
        while (digit(i))
            ++i;
    }
    if (i != n)
        return std::nullopt;
    bool ok = false;
    const double value = text.toString().toDouble(&ok);
    if (!ok && !std::isinf(value))
        return std::nullopt;
    // "1e999" fits the syntax but converts to infinity, so it gives none.
    if (!std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace zv::ExcelSupport
