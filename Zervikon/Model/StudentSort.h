#pragma once
// The orders of students in the window's sidebars and lists: the project's own order, or by given
// name or surname under the Dutch name comparison.
#include "Zervikon/Model/Coding.h"

#include <QList>
#include <QString>
#include <array>
#include <utility>

namespace zv {
struct Student;

enum class StudentSort { workbook, givenName, surname };

template <> struct EnumTraits<StudentSort> {
    static constexpr std::array values{
        std::pair{StudentSort::workbook, std::string_view("workbook")},
        std::pair{StudentSort::givenName, std::string_view("givenName")},
        std::pair{StudentSort::surname, std::string_view("surname")},
    };
};

namespace StudentSorting {

// -1, 0 or 1: Dutch, case-insensitive, digits by their numeric value (the file-name order).
int compareNames(const QString& a, const QString& b);
// The word a name is ordered by: the first for givenName, the last otherwise; empty for a name
// without words.
QString keyWord(const QString& name, StudentSort sort);
// Whether `a` comes strictly before `b`: the key words decide, equal key words the whole names.
bool precedes(StudentSort sort, const QString& a, const QString& b);
// The menu of orders: (the given title, workbook), ("Voornaam", givenName), ("Achternaam", surname).
QList<std::pair<QString, StudentSort>> options(const QString& originalTitle);
// The students in the project's order for workbook, else stably sorted by name.
QList<Student> ordered(const QList<Student>& students, StudentSort sort);

} // namespace StudentSorting
} // namespace zv
