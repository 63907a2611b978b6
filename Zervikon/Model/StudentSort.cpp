#include "Zervikon/Model/StudentSort.h"

#include <QCollator>
#include <QLocale>

namespace zv {

namespace {

const QCollator& standardCollator()
{
    thread_local const QCollator collator = [] {
        QCollator c{QLocale(QLocale::Dutch, QLocale::Netherlands)};
        c.setCaseSensitivity(Qt::CaseInsensitive);
        c.setNumericMode(true);
        return c;
    }();
    return collator;
}

QString sortWord(StudentSort sort, const QString& name)
{
    const QStringList words = name.simplified().split(u' ', Qt::SkipEmptyParts);
    if (words.isEmpty())
        return {};
    return sort == StudentSort::givenName ? words.first() : words.last();
}

} // namespace

int localizedStandardCompare(QStringView a, QStringView b) { return standardCollator().compare(a, b); }

QList<QPair<QString, StudentSort>> studentSortOptions(const QString& originalTitle)
{
    return {{originalTitle, StudentSort::workbook},
            {QStringLiteral("Voornaam"), StudentSort::givenName},
            {QStringLiteral("Achternaam"), StudentSort::surname}};
}

bool studentSortPrecedes(StudentSort sort, const QString& a, const QString& b)
{
    const int words = localizedStandardCompare(sortWord(sort, a), sortWord(sort, b));
    if (words != 0)
        return words < 0;
    return localizedStandardCompare(a, b) < 0;
}

} // namespace zv
