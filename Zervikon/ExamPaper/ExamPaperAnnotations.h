#pragma once
// What is printed on a pupil's paper besides the marks: the total and the grade in the header
// frames that apply to a page, and a footer on every page from the footer template. Rebuilt for
// every view, print and export; only the teacher's dragged centres are stored. Pure functions of
// their arguments (the footers also read the footer template preference).
#include "Zervikon/PDF/ExamPaperAnnotation.h"
#include "Zervikon/Results/TokenTemplates.h"

#include <QList>
#include <QLocale>
#include <QSet>
#include <QString>
#include <optional>

namespace zv {
struct Project;
struct Student;

namespace ExamPaperAnnotations {

// The student's header annotations on those pages: per page the total, then the grade, in the
// order of the project's scans and their pages. The grade is printed with
// `includeProvisionalGrade`, when grades are finalised, or when every question has a value.
QList<ExamPaperAnnotation> labels(const Student& student, const Project& project, const QSet<PageRef>& pages,
                                  bool includeProvisionalGrade, const QLocale& locale = QLocale(QStringLiteral("nl_NL")));
// The header annotations the project's export options put on the overprint.
QList<ExamPaperAnnotation> overprintLabels(const Student& student, const Project& project, const QSet<PageRef>& pages);

// The header frames that apply to a page (the teacher's, the recognised ones, and on a sheet front
// those of the exam-paper variant or the defaults), without suppressed or switched-off fields;
// none when no frame applies. `looseFronts` is `looseSetFronts(project)`, worked out when absent:
// a caller asking for many pages passes it.
std::optional<ExamPaperHeader> header(const PageRef& page, const Project& project,
                                      const std::optional<QSet<PageRef>>& looseFronts = std::nullopt);
// The first page of every linking sheet of a scan without physical sheets.
QSet<PageRef> looseSetFronts(const Project& project);

// The page footers of those pages from the footer template, in the order of the project's pages;
// nothing when the export options switch footers off.
QList<ExamPaperAnnotation> footers(const Project& project, const QSet<PageRef>& pages,
                                   const std::optional<QString>& referenceName);
// The footer token values shown in the template window: a sample student of the project (none
// without a project).
TokenValues footerPreviewValues(const Project* project, const std::optional<QString>& referenceName);
// The eleven footer token values of one page: `position` of `totalPages` of the student's set.
TokenValues footerValues(const Student* student, const Project& project, qint64 position, qint64 totalPages,
                         const QString& reference, ExamPaperFooterLanguage language);

} // namespace ExamPaperAnnotations
} // namespace zv
