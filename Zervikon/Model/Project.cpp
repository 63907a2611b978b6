/*
 * Maps the root record to its stored keys and works out the export options that are in force. The
 * key table follows the member types: plain members are `req` rows and std::optional members are
 * `opt` rows.
 */
#include "Zervikon/Model/Project.h"

namespace zv {

ProjectExportOptions Project::resolvedExportOptions() const
{
    // Without stored options a default record stands in, and its frame flags are unset, so the
    // legacy switches decide them: a legacy `showsGrade` of false then hides the grade frame. A
    // flag already set in `exportOptions` wins over the legacy value.
    return exportOptions.value_or(ProjectExportOptions()).resolvingLegacyHeaders(overprintHeaderFields);
}

namespace {
// The strings name the members in stored projects, so changing one breaks the link with existing
// files, while renaming only the C++ member does not. A new member needs a row here to reach the
// codec.
const auto projectFields = std::tuple{
    req("version", &Project::version),
    opt("gradingMethod", &Project::gradingMethod),
    opt("windowFrame", &Project::windowFrame),
    opt("workspaceResume", &Project::workspaceResume),
    opt("workspacePDFViews", &Project::workspacePDFViews),
    opt("cloudTrialFixture", &Project::cloudTrialFixture),
    opt("cloudLinkingProposals", &Project::cloudLinkingProposals),
    req("students", &Project::students),
    req("questions", &Project::questions),
    req("scans", &Project::scans),
    opt("exercise", &Project::exercise),
    opt("solution", &Project::solution),
    opt("workbook", &Project::workbook),
    opt("workbookName", &Project::workbookName),
    opt("workbookImportMapping", &Project::workbookImportMapping),
    opt("hasExplicitQuestionCategories", &Project::hasExplicitQuestionCategories),
    opt("useGeneratedWorkbookForExport", &Project::useGeneratedWorkbookForExport),
    opt("clearUnassessedWorkbookScores", &Project::clearUnassessedWorkbookScores),
    opt("className", &Project::className),
    opt("examTitle", &Project::examTitle),
    opt("provisionalNorm", &Project::provisionalNorm),
    opt("provisionalGradeMethod", &Project::provisionalGradeMethod),
    opt("gradesFinalized", &Project::gradesFinalized),
    opt("discussionCompleted", &Project::discussionCompleted),
    opt("overprintHeaderFields", &Project::overprintHeaderFields),
    opt("exportOptions", &Project::exportOptions),
    opt("examPaper", &Project::examPaper),
    req("ocr", &Project::ocr),
    opt("manualNameRegions", &Project::manualNameRegions),
    opt("manualExamScoreRegions", &Project::manualExamScoreRegions),
    opt("suppressedExamFields", &Project::suppressedExamFields),
    opt("suppressedStudentQuestionPages", &Project::suppressedStudentQuestionPages),
    opt("manualLinkingSets", &Project::manualLinkingSets),
    opt("ungroupedLinkingPages", &Project::ungroupedLinkingPages),
    opt("linkingSetOrder", &Project::linkingSetOrder),
    opt("linkingPageOrder", &Project::linkingPageOrder),
};
} // namespace

ZV_DEFINE_RECORD_CODEC(Project, projectFields)

} // namespace zv
