/*
 * Works out what the analysis step shows from a project it only reads. The filtered student list
 * is built on the ordered one, so both follow the same sort, and the overprint check takes its
 * answer from a different source depending on the work step.
 */
#include "Zervikon/AnalysisStep/AnalysisStudents.h"

#include "Zervikon/Workflow/WorkflowActions.h"

#include <QSet>

namespace zv::AnalysisStudents {

QList<Student> orderedStudents(const Project& project, StudentSort sort)
{
    return StudentSorting::ordered(project.students, sort);
}

QList<Student> analysisStudents(const Project& project, StudentSort sort)
{
    const QList<PageRef> all = project.allPages();
    const QSet<PageRef> pages(all.cbegin(), all.cend());
    QList<Student> result;
    for (const Student& student : orderedStudents(project, sort)) {
        // A student marked missing stays listed even without pages. Anyone else needs one page
        // that is in the project, and the loop stops at the first match.
        bool keep = student.assignmentDisposition() == StudentAssignmentStatus::missing;
        for (qsizetype i = 0; !keep && i < student.pages.size(); ++i)
            keep = pages.contains(student.pages[i]);
        if (keep)
            result.append(student);
    }
    return result;
}

bool canPreviewOverprint(const Project& project, const WindowState& state)
{
    // The sheet cache is dereferenced in this step only, so it must be set here; elsewhere one
    // scan with overprint pages is enough.
    if (state.workStep == WorkStep::analysis)
        return !WorkflowActions::overprintSources(project, *state.overprintSheetCache).isEmpty();
    for (const ScanFile& scan : project.scans)
        if (scan.hasOverprintPages())
            return true;
    return false;
}

QString classHeadingTitle(const Project& project) { return project.className.value_or(QStringLiteral("Klas")); }

QString classHeadingSubtitle(const Project& project)
{
    return project.examTitle.value_or(QStringLiteral("Toetsaanduiding"));
}

QStringList previewHeadingMenuTitles(AnalysisWorkspaceMode mode)
{
    QStringList titles{QStringLiteral("Passend maken"), QStringLiteral("Toon hele pagina")};
    if (mode == AnalysisWorkspaceMode::overprint)
        titles.append(QStringLiteral("Afdrukbare marges"));
    return titles;
}

} // namespace zv::AnalysisStudents
