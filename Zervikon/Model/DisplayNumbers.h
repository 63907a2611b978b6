#pragma once
// The numbers the interface shows the teacher. The interface is Dutch and so are its numbers (a
// decimal comma), whatever the system's locale. Stored values and workbook cells never pass here.
#include <QLocale>
#include <QString>

namespace zv::DisplayNumbers {

// The locale of shown numbers: nl_NL.
const QLocale& locale();

// `value` with exactly `digits` fraction digits: 6,8 or 0,50.
QString fixed(double value, int digits, const QLocale& locale = DisplayNumbers::locale());
// `value` with `minimum` to `maximum` fraction digits, zeros past the minimum dropped: with 1 to 2,
// 1 gives 1,0 and 1.25 gives 1,25; with 0 to 2, 1.5 gives 1,5 and 2 gives 2.
QString decimal(double value, int minimum, int maximum, const QLocale& locale = DisplayNumbers::locale());

} // namespace zv::DisplayNumbers
