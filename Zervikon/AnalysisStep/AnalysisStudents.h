#pragma once
// The analysis step's students and orders, which scan files can be overprinted, and the texts of
// the headings its panes share.
#include "Zervikon/Model/Project.h"
#include "Zervikon/Model/StudentSort.h"
#include "Zervikon/ProjectWindow/WindowState.h"

#include <QList>
#include <QString>
#include <QUuid>

namespace zv {

namespace AnalysisStudents {

// The students in the given order: the stored order for workbook, else stably by name.
QList<Student> orderedStudents(const Project& project, StudentSort sort);
// The students the analysis step lists: those marked missing, and those with a page of the project.
QList<Student> analysisStudents(const Project& project, StudentSort sort);

// Whether an A3 overprint can be shown and exported: in the analysis step from the overprint
// sources, elsewhere from the scans' stored sheets.
bool canPreviewOverprint(const Project& project, const WindowState& state);

// "Klas" and "Toetsaanduiding" stand in for a missing value only.
QString classHeadingTitle(const Project& project);
QString classHeadingSubtitle(const Project& project);

// The items of the preview heading's menu: "Passend maken", "Toon hele pagina" and, in the
// overprint mode, "Afdrukbare marges".
QStringList previewHeadingMenuTitles(AnalysisWorkspaceMode mode);

} // namespace AnalysisStudents
} // namespace zv
