#pragma once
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

// The student's header annotations (total, grade) on those pages.
QList<ExamPaperAnnotation> labels(const Student& student, const Project& project, const QSet<PageRef>& pages,
                                  bool includeProvisionalGrade, const QLocale& locale = QLocale(QStringLiteral("nl_NL")));
// The header annotations the project's export options put on the overprint.
QList<ExamPaperAnnotation> overprintLabels(const Student& student, const Project& project, const QSet<PageRef>& pages);
// The page footers of those pages from the footer template.
QList<ExamPaperAnnotation> footers(const Project& project, const QSet<PageRef>& pages,
                                   const std::optional<QString>& referenceName);
// The footer token values shown in the template window: a sample student of the project (none
// without a project).
TokenValues footerPreviewValues(const Project* project, const std::optional<QString>& referenceName);

} // namespace ExamPaperAnnotations
} // namespace zv
