#pragma once
// What the linking layers derive from one project and many callers ask for: the linking sheets,
// the ordered page sets and their groups, each student's pages in set order and each student's
// question ranges. Each value is worked out on first use and kept until a drop says its inputs
// changed. The document keeps the one of its project in its per-revision derived data
// (ProjectDerivedData::linking); work on another project value (a job on a copy, one action)
// makes its own for as long as it runs. Not for use from two threads at once.
#include "Zervikon/Linking/ManualLinkingSets.h"
#include "Zervikon/Model/PageRef.h"
#include "Zervikon/QuestionLayout/StudentQuestionPlacement.h"

#include <QList>
#include <QSet>
#include <QUuid>
#include <optional>

namespace zv {
struct Project;
struct Student;

class LinkingValues {
public:
    // Derives from `project`, which outlives this and changes only followed by the drops its
    // change calls for.
    explicit LinkingValues(const Project& project) : project_(project) {}
    LinkingValues(const LinkingValues&) = delete;
    LinkingValues& operator=(const LinkingValues&) = delete;

    const Project& project() const { return project_; }

    // BookletSupport::linkingSheets.
    QList<QList<PageRef>> sheets() const;
    // ManualLinkingSets::orderedSets and ManualLinkingSets::groups.
    QList<ManualLinkingSets::OrderedSet> orderedSets() const;
    QList<QList<PageRef>> groups() const;
    // The student's pages in the order of the groups (linkingOrderedPages).
    QList<PageRef> orderedPages(const Student& student) const;
    // studentQuestionRanges over the given pages, or over the student's ordered pages. Kept for
    // the project's own student records, for the last page list asked; a record that is not the
    // project's (an edited copy) is placed on every call.
    StudentQuestionRanges ranges(const Student& student, const QList<PageRef>& pages) const;
    StudentQuestionRanges ranges(const Student& student) const;
    // The questions with a linked range over the given pages (the keys of ranges().linked): from
    // the kept ranges when there are, else worked out alone and kept likewise.
    QSet<QString> linkedQuestions(const Student& student, const QList<PageRef>& pages) const;

    // The sheets' inputs changed (scans, linking sets and orders, analyses): the sheets, sets,
    // groups and every student's ordered pages go; ranges are kept per page list.
    void dropSets();
    // The ordered pages and ranges of these students, the roster unchanged.
    void dropStudents(const QSet<QUuid>& students);
    // Every student's ordered pages and ranges (the roster, the questions, analyses or
    // suppressions changed).
    void dropStudents();
    void clear();

    // The number of values worked out since construction.
    quint64 computations() const { return computations_; }

private:
    // Per roster position, for the student record it was worked out for.
    struct StudentEntry {
        QUuid student;
        std::optional<QList<PageRef>> orderedPages;
        std::optional<QList<PageRef>> rangePages;
        StudentQuestionRanges ranges;
        std::optional<QList<PageRef>> linkedPages;
        QSet<QString> linked;
    };
    // The entry of one of the project's own records; none for any other record.
    StudentEntry* entryOf(const Student& student) const;

    const Project& project_;
    mutable std::optional<QList<QList<PageRef>>> sheets_;
    mutable std::optional<QList<ManualLinkingSets::OrderedSet>> orderedSets_;
    mutable std::optional<QList<QList<PageRef>>> groups_;
    mutable QList<StudentEntry> students_;
    mutable quint64 computations_ = 0;
};

} // namespace zv
