#pragma once
#include <QStringView>
#include <optional>

namespace zv::text {

// A decimal integer: an optional sign, then ASCII digits and nothing else; none for anything
// else, an empty text, or a value beyond 64 bits.
std::optional<qint64> decimalInteger(QStringView text);

} // namespace zv::text
