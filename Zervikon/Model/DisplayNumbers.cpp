/*
 * Formats doubles as text for display, by default with one shared Dutch locale; decimal formats at
 * the maximum number of digits and then trims zeros.
 */
#include "Zervikon/Model/DisplayNumbers.h"

#include <algorithm>

namespace zv::DisplayNumbers {

const QLocale& locale()
{
    static const QLocale dutch(QLocale::Dutch, QLocale::Netherlands);
    return dutch;
}

QString fixed(double value, int digits, const QLocale& locale) { return locale.toString(value, 'f', std::max(digits, 0)); }

QString decimal(double value, int minimum, int maximum, const QLocale& locale)
{
    minimum = std::max(minimum, 0);
    maximum = std::max(maximum, minimum);
    QString text = locale.toString(value, 'f', maximum);
    const QString point = locale.decimalPoint();
    const qsizetype at = text.lastIndexOf(point);
    // Without a decimal point, as with a maximum of 0, nothing may be trimmed, or 10 would become
    // 1.
    if (at < 0)
        return text;
    const QString zero = locale.zeroDigit();
    qsizetype end = text.size();
    // With 0 to 2 digits, 2,50 loses one zero and stops at 5; 2,00 loses both, and the bare comma
    // is removed afterwards.
    while ((end - at - point.size()) / zero.size() > minimum && QStringView(text).first(end).endsWith(zero))
        end -= zero.size();
    if (end == at + point.size())
        end = at;
    return text.left(end);
}

} // namespace zv::DisplayNumbers
