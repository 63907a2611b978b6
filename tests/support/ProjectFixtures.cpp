/*
 * Builds projects in memory and saves one through a MarkingDocument, so a written file takes the
 * same route as a saved document.
 */
#include "tests/support/ProjectFixtures.h"

#include "Zervikon/Document/MarkingDocument.h"

namespace zv::testing {

Project classProject(const QStringList& students, const QStringList& questions)
{
    Project p;
    p.exportOptions = ProjectExportOptions();
    for (const QString& name : students) {
        Student s;
        s.id = QUuid::createUuid();
        s.name = name;
        p.students.append(s);
    }
    // Counts up per question, so no two questions of a class share a maximum: the default labels
    // 1, 2a and 2b get 2, 3 and 4.
    qint64 points = 2;
    for (const QString& label : questions) {
        Question q;
        q.id = QUuid::createUuid();
        q.number = label;
        q.maxPoints = points++;
        p.questions.append(q);
    }
    return p;
}

PageAnalysis textOnlyAnalysis(const QString& text)
{
    PageAnalysis a;
    a.text = text;
    return a;
}

QString writeProjectFile(const QString& path, const Project& project)
{
    MarkingDocument document;
    document.project = project;
    // The window state goes into the file through the placement, as when a window saves.
    document.windowPlacement()->setFrame(project.windowFrame);
    // Must come before writeToFile, which saves the document as it stands then.
    document.windowPlacement()->restore(project.workspaceResume, project.workspacePDFViews);
    document.writeToFile(path);
    return path;
}

} // namespace zv::testing
