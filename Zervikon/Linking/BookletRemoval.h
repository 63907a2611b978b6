#pragma once
// Removing page sets and scan pages, and every reference to pages that leave a project or a
// student. Callers run these on a copy and write it back only when nothing was thrown.
#include "Zervikon/Model/PageRef.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <exception>
#include <functional>

namespace zv {
struct Project;
struct Student;

namespace BookletRemoval {

// The chosen sets are not exactly current page sets.
class InvalidSelection : public std::exception {
public:
    // "De geselecteerde sets kunnen niet worden verwijderd."
    QString description() const;
    const char* what() const noexcept override;
};

using PagePredicate = std::function<bool(const PageRef&)>;

// The sets a context action on `set` applies to: that set alone, or, when it shares a page with
// the selection, every current set that holds a selected page.
QList<QList<PageRef>> targets(const QList<PageRef>& set, const QSet<PageRef>& selected, const Project& project);

// Removes whole page sets. Throws InvalidSelection or PDFSupportError; `project` is then unchanged.
void remove(const QList<QList<PageRef>>& targets, Project& project);

// Removes one present scan page. Throws PDFSupportError; `project` is then unchanged.
void removePage(const PageRef& page, Project& project);

// Question number -> maximum points, the first question winning when numbers repeat.
QMap<QString, qint64> maximumTable(const Project& project);

// Drops every per-page entry of removed pages and cleans every student.
void removeReferences(Project& project, const PagePredicate& removed);

// Cleans one student of removed pages and gives back the points of the ticks that go with them,
// by kind: +1 per deduction, -1 per addition, 0 per note, kept within 0 ... maximum.
void removeReferences(Student& student, const PagePredicate& removed, const QMap<QString, qint64>& maximums);

} // namespace BookletRemoval
} // namespace zv
