/*
 * Fills the kept values on demand along one chain: sheets, ordered sets, groups, then a student's
 * pages. Each step asks the one before it, so dropSets empties the whole chain at once. Ranges and
 * linked questions are instead kept beside the page list they were worked out for and reused only
 * when the same list is asked again. The const getters write to mutable members without a lock.
 */
#include "Zervikon/Linking/LinkingValues.h"

#include "Zervikon/Linking/BookletSupport.h"
#include "Zervikon/Linking/ProjectQuestionRanges.h"
#include "Zervikon/Model/Project.h"

#include <functional>

namespace zv {

QList<QList<PageRef>> LinkingValues::sheets() const
{
    if (!sheets_) {
        sheets_ = BookletSupport::linkingSheets(project_);
        ++computations_;
    }
    return *sheets_;
}

QList<ManualLinkingSets::OrderedSet> LinkingValues::orderedSets() const
{
    if (!orderedSets_) {
        orderedSets_ = ManualLinkingSets::orderedSets(project_, sheets());
        ++computations_;
    }
    return *orderedSets_;
}

QList<QList<PageRef>> LinkingValues::groups() const
{
    if (!groups_) {
        groups_ = ManualLinkingSets::groups(orderedSets());
        ++computations_;
    }
    return *groups_;
}

// Finds a record by its address, not its id: an edited copy with the same id lies outside the
// roster's array and gets no entry. std::less orders unrelated pointers too, which a plain < does
// not promise.
LinkingValues::StudentEntry* LinkingValues::entryOf(const Student& student) const
{
    const QList<Student>& roster = project_.students;
    const Student* first = roster.constData();
    const std::less<const Student*> before;
    if (roster.isEmpty() || before(&student, first) || !before(&student, first + roster.size()))
        return nullptr;
    const qsizetype index = &student - first;
    if (students_.size() != roster.size())
        students_.resize(roster.size());
    StudentEntry& entry = students_[index];
    // When the position now holds another student, what was kept for the former one is discarded.
    if (entry.student != student.id)
        entry = StudentEntry{student.id, std::nullopt, std::nullopt, {}, std::nullopt, {}};
    return &entry;
}

QList<PageRef> LinkingValues::orderedPages(const Student& student) const
{
    StudentEntry* entry = entryOf(student);
    if (entry && entry->orderedPages)
        return *entry->orderedPages;
    // The entry pointer stays valid here because groups() does not touch students_; a resize of
    // that list would leave it dangling.
    QList<PageRef> pages = linkingOrderedPages(groups(), student);
    ++computations_;
    if (entry)
        entry->orderedPages = pages;
    return pages;
}

StudentQuestionRanges LinkingValues::ranges(const Student& student, const QList<PageRef>& pages) const
{
    StudentEntry* entry = entryOf(student);
    if (entry && entry->rangePages && *entry->rangePages == pages)
        return entry->ranges;
    StudentQuestionRanges ranges = studentQuestionRanges(project_, student, pages);
    ++computations_;
    if (entry) {
        entry->rangePages = pages;
        entry->ranges = ranges;
    }
    return ranges;
}

StudentQuestionRanges LinkingValues::ranges(const Student& student) const { return ranges(student, orderedPages(student)); }

QSet<QString> LinkingValues::linkedQuestions(const Student& student, const QList<PageRef>& pages) const
{
    StudentEntry* entry = entryOf(student);
    // Kept ranges already hold the answer as their keys, so nothing is worked out or counted.
    if (entry && entry->rangePages && *entry->rangePages == pages) {
        QSet<QString> linked;
        for (auto it = entry->ranges.linked.cbegin(); it != entry->ranges.linked.cend(); ++it)
            linked.insert(it.key());
        return linked;
    }
    if (entry && entry->linkedPages && *entry->linkedPages == pages)
        return entry->linked;
    QSet<QString> linked = studentQuestionPlacement(project_, student, pages).linkedQuestions();
    ++computations_;
    if (entry) {
        entry->linkedPages = pages;
        entry->linked = linked;
    }
    return linked;
}

void LinkingValues::dropSets()
{
    sheets_.reset();
    orderedSets_.reset();
    groups_.reset();
    for (StudentEntry& entry : students_)
        entry.orderedPages.reset();
}

void LinkingValues::dropStudents(const QSet<QUuid>& students)
{
    // Entries are reset in place, as an index in students_ must keep matching the roster position.
    for (StudentEntry& entry : students_)
        if (students.contains(entry.student))
            entry = StudentEntry{};
}

void LinkingValues::dropStudents() { students_.clear(); }

void LinkingValues::clear()
{
    dropSets();
    dropStudents();
}

} // namespace zv
