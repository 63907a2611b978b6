#pragma once
// The lists of the link step: per student the exam's questions with their link status, per
// reference document the questions with the status of their frame, and the removal of a
// student's question links. Values computed from the project and the window state; nothing of it
// is stored.
#include "Zervikon/ProjectWindow/GradingHeaderEffects.h"
#include "Zervikon/ProjectWindow/LinkStatus.h"
#include "Zervikon/Model/InputKind.h"
#include "Zervikon/Model/PageRef.h"
#include "Zervikon/Model/Project.h"
#include "Zervikon/ProjectWindow/WindowState.h"

#include <QList>
#include <QString>
#include <QUuid>
#include <optional>
#include <variant>

namespace zv {
class LinkingValues;
struct SidebarSearch;

// "Gekoppeld", "Niet gemaakt", "Voorstel", "Niet automatisch gekoppeld".
QString defaultLabel(LinkStatus status);

struct AssignmentQuestionEntry {
    AssignmentQuestionRow row;
    Question question;
    std::optional<LinkStatus> status;
};

struct AssignmentQuestionSection {
    Student person;
    QList<PageRef> pages; // the student's scan pages in link order
    QList<AssignmentQuestionEntry> rows; // never empty
    bool allLinked = false;
};

struct ReferenceQuestionGroup {
    InputKind kind = InputKind::exercise;
    qint64 count = 0; // pages of the document; 0 without one
    QList<AssignmentQuestionEntry> rows;
    bool allLinked = false;
};

namespace LinkStepLists {

// The students of the link step in the window's order: those with pages or marked missing.
QList<Student> students(const Project& project, const WindowState& state);

// The header's question line: the selected question's label, placed as in the sidebar (the
// reference documents in sections 0 and 1, then a section per student of `students`; the row the
// question's index in the project). None without a selected question.
std::optional<GradingHeadingValue> questionHeading(const Project& project, const WindowState& state,
                                                   std::optional<InputKind> shown, const Student* owner);

QList<AssignmentQuestionSection> sections(const Project& project, const WindowState& state,
                                          const SidebarSearch& search, bool issuesOnly,
                                          const QList<PageRef>& allPages);
// The same from the project's derived linking values, whose question ranges it reuses.
QList<AssignmentQuestionSection> sections(const LinkingValues& linking, const WindowState& state,
                                          const SidebarSearch& search, bool issuesOnly,
                                          const QList<PageRef>& allPages);

// Exercise first, then solution.
QList<ReferenceQuestionGroup> referenceGroups(const Project& project, const WindowState& state,
                                              const SidebarSearch& search, bool issuesOnly);

// Whether breaking the student's links on these pages would remove anything.
bool hasStudentQuestionLinks(const Project& project, const Student& student, const QSet<PageRef>& pages);
bool hasStudentQuestionLinks(const LinkingValues& linking, const Student& student, const QSet<PageRef>& pages);

// The project without the question links on the student's pages and with its missing-work marks
// reset; none when there is nothing to remove or the student is gone.
std::optional<Project> breakingStudentQuestionLinks(const Project& project, const QUuid& studentID);

} // namespace LinkStepLists
} // namespace zv
