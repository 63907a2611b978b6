#pragma once
#include "Platform/Text/DecimalInteger.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace zv::ExcelSupport {

// Trimmed of white space and line breaks at both ends.
QString trimmedText(QStringView text);
// The same without a copy.
QStringView trimmedView(QStringView text);
// A name key: trimmed and folded case- and diacritic-insensitively.
QString foldedKey(QStringView text);
// Whether the first scalar of the text is a letter (Alphabetic).
bool hasLetter(QStringView text);
// A line-break character: U+000A to U+000D, U+0085, U+2028, U+2029.
bool isLineBreak(char32_t c);
// A decimal integer: an optional sign and ASCII digits only; none on overflow.
using text::decimalInteger;
// A finite decimal numeral ("12", "-7.5", ".5", "1e3"); never "nan", "inf" or hex.
std::optional<double> decimalNumber(QStringView text);

} // namespace zv::ExcelSupport
