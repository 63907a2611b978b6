#pragma once
// The student orders of the sidebars and the list entry, and the comparison of names and labels
// they use.
#include "Zervikon/Model/Coding.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringView>
#include <array>

namespace zv {

// The file browser's comparison in the locale nl_NL: case-insensitive, runs of digits by their
// numeric value ("2" before "10", "1a" before "1b"). Negative, zero or positive.
int localizedStandardCompare(QStringView a, QStringView b);

enum class StudentSort { workbook, givenName, surname };

template <> struct EnumTraits<StudentSort> {
    static constexpr std::array values{
        std::pair{StudentSort::workbook, std::string_view("workbook")},
        std::pair{StudentSort::givenName, std::string_view("givenName")},
        std::pair{StudentSort::surname, std::string_view("surname")},
    };
};

// The menu options in order: the unsorted order under `originalTitle`, then "Voornaam", "Achternaam".
QList<QPair<QString, StudentSort>> studentSortOptions(const QString& originalTitle);
// Whether name `a` comes before `b`: by first word for givenName, else by last word; ties by the
// whole names.
bool studentSortPrecedes(StudentSort sort, const QString& a, const QString& b);

} // namespace zv
