#pragma once
// The search rules shared by every sidebar, and the row filter of the grading sidebar.
#include "Zervikon/Model/Records.h"
#include "Zervikon/Model/Student.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>

namespace zv {

// The words of a sidebar search, folded for comparison, in the order typed.
struct SidebarSearch {
    QStringList terms;

    explicit SidebarSearch(const QString& text);
    bool isEmpty() const { return terms.isEmpty(); }
    // Every term is found in the folded text. With `exactNumbers`, a term of digits only must be
    // a whole word of the text (2 finds "Opgave 2", not "Opgave 12").
    bool matches(const QString& text, bool exactNumbers = false) const;
};

// Which answers (student, question) the grading sidebar lists.
struct GradingSidebarFilter {
    bool onlyUngraded = false;
    // Students whose name matches the search; absent without a search.
    std::optional<QSet<QUuid>> matchingStudents;
    // Questions whose display label matches the search; empty without a search.
    QSet<QString> matchingQuestions;

    GradingSidebarFilter(const QString& search, bool onlyUngraded, const QList<Student>& students,
                         const QList<Question>& questions);
    bool isActive() const { return matchingStudents.has_value() || onlyUngraded; }
    // A matching student shows all its answers; a matching question shows for every student.
    bool includes(const Student& student, const Question& question) const;
};

} // namespace zv
