/*
 * Parses in one pass, gathering the magnitude as a positive number and applying the sign at the
 * end.
 */
#include "Platform/Text/DecimalInteger.h"

#include <limits>

namespace zv::text {

std::optional<qint64> decimalInteger(QStringView text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (i == text.size())
        return std::nullopt;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        // Tests before multiplying, so the sum cannot overflow: after 922337203685477580 a final 7
        // still fits, while an 8 lowers the limit to 922337203685477579 and is refused.
        if (value > (std::numeric_limits<qint64>::max() - (c - u'0')) / 10)
            return std::nullopt;
        value = value * 10 + (c - u'0');
    }
    return negative ? -value : value;
}

} // namespace zv::text
