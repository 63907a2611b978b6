#pragma once
// Every student's question ranges on the student's pages in linking-set order: what the link
// step, link counts, link removal and the correction layers place questions with.
#include "Zervikon/Model/PageRef.h"
#include "Zervikon/QuestionLayout/StudentQuestionPlacement.h"

#include <QHash>
#include <QList>
#include <QUuid>
#include <QVarLengthArray>

namespace zv {
class LinkingValues;
struct Project;
struct Student;

// The ranges of each student, in roster order.
struct ProjectQuestionRanges {
    struct Entry {
        QUuid studentID;
        QList<PageRef> pages; // the student's pages in linking-set order
        StudentQuestionRanges ranges;
        friend bool operator==(const Entry&, const Entry&) = default;
    };
    QList<Entry> students;

    // The first entry of the student; none when the project has no such student.
    const Entry* of(const QUuid& studentID) const;
    friend bool operator==(const ProjectQuestionRanges&, const ProjectQuestionRanges&) = default;
};

// The roster indices of the students holding each page, each once.
QHash<PageRef, QVarLengthArray<qsizetype, 2>> pageHolders(const Project& project);

// The student's pages in the order of the linking sets (ManualLinkingSets::groups, or the given
// groups of the project); pages in no set are left out.
QList<PageRef> linkingOrderedPages(const Project& project, const Student& student);
QList<PageRef> linkingOrderedPages(const QList<QList<PageRef>>& groups, const Student& student);

// Each student's pages in linking-set order, in roster order, from the pages' holders.
QList<QList<PageRef>> studentsOrderedPages(const LinkingValues& linking,
                                           const QHash<PageRef, QVarLengthArray<qsizetype, 2>>& holders);

// The ranges of every student. From `linking`, only students whose ranges it does not hold yet
// are placed.
ProjectQuestionRanges projectQuestionRanges(const Project& project);
ProjectQuestionRanges projectQuestionRanges(const LinkingValues& linking);

} // namespace zv
