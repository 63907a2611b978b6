#pragma once
// The assign step's scan sets as the sidebar lists them: the sets of the page grouping with their
// numbers and owners, where each page comes from, each page's link status, what a search and the
// issues-only filter leave visible, and the students still without work by status. Pure
// functions of the project and the sidebar's inputs; AssignListRows keeps them per revision.
#include "Zervikon/ProjectWindow/LinkStatus.h"
#include "Zervikon/Grading/SidebarSearch.h"
#include "Zervikon/Model/InputKind.h"
#include "Zervikon/Model/Project.h"
#include "Zervikon/Model/StudentSort.h"
#include "Zervikon/ProjectWindow/WindowTypes.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>
#include <optional>

namespace zv {
class LinkingValues;

// Where one scan page comes from.
struct AssignmentScanOrigin {
    QString fileName;
    // "Blad N, pagina M" on a physical sheet, else "Pagina N".
    QString title;
    friend bool operator==(const AssignmentScanOrigin&, const AssignmentScanOrigin&) = default;
};

// What the assign list shows after search and filter.
struct AssignmentScanVisibility {
    struct Page {
        qint64 number = 0; // 1-based position in its set
        PageRef ref;
        friend bool operator==(const Page&, const Page&) = default;
    };
    struct Set {
        AssignmentScanSet group;
        QList<Page> pages;
        friend bool operator==(const Set&, const Set&) = default;
    };
    QHash<PageRef, AssignmentScanOrigin> origins;
    QHash<QString, QUuid> rosterByName;
    QHash<PageRef, QString> suggestions;
    QHash<PageRef, LinkStatus> statuses;
    QList<Set> sets;
};

// The students without work under one status heading.
struct UnassignedStudentSection {
    std::optional<StudentAssignmentStatus> status;
    QString title;
    QList<Student> students;
};

namespace AssignScanSets {

// Every page held by a student to the position of its first holder in the class list.
QHash<PageRef, qsizetype> pageOwners(const Project& project);

// The sets in display order: stored order, or by the owners' order for a name sort (owned sets
// first, then by number).
QList<AssignmentScanSet> scanSets(const Project& project, StudentSort sort);
QList<AssignmentScanSet> scanSets(const LinkingValues& linking, StudentSort sort);
QHash<PageRef, AssignmentScanOrigin> pageOrigins(const Project& project);
// The owner's name, else "Set N".
QString setTitle(const AssignmentScanSet& set);
AssignmentScanVisibility visibility(const Project& project, const QList<AssignmentScanSet>& sets,
                                    const SidebarSearch& search, bool issuesOnly);

// "Toetsopgaven Pagina 3" matched with exact numbers.
bool referencePageMatches(InputKind kind, qint64 index, const SidebarSearch& search);

// The recognised names of a page that are in the roster (all student names without one), in their
// stored order; empty when the page's name field is suppressed or it has no analysis.
QStringList modelSuggestedNames(const Project& project, const PageRef& page,
                                const std::optional<QSet<QString>>& roster = std::nullopt);

// "Nog toe te wijzen", "Inhalen", "Vrijstelling", "Ontbrekend": the groups of the given students
// by stored status, a group whose title matches listed whole, empty sections left out.
QList<UnassignedStudentSection> unassignedStudentSections(const QList<Student>& students, const SidebarSearch& search);

} // namespace AssignScanSets
} // namespace zv
