#pragma once
#include <QRegularExpression>
#include <QString>

namespace zv::questionlayout {

// A pattern with Unicode properties (\h, \b, \d beyond ASCII), optimised once. Kept in a static
// and only matched afterwards, which is safe from any thread.
inline QRegularExpression compiledPattern(const QString& pattern)
{
    QRegularExpression expression(pattern, QRegularExpression::UseUnicodePropertiesOption);
    expression.optimize();
    return expression;
}

} // namespace zv::questionlayout
