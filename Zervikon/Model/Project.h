#pragma once
// The root record of the project file.
#include "Zervikon/Cloud/CloudFrameProposal.h"
#include "Zervikon/ExamPaper/ProjectExamPaper.h"
#include "Zervikon/Linking/ExamPaperField.h"
#include "Zervikon/Model/PageAnalysis.h"
#include "Zervikon/Model/Records.h"
#include "Zervikon/Model/ScanFile.h"
#include "Zervikon/Model/Student.h"
#include "Zervikon/Results/GradeTypes.h"
#include "Zervikon/Session/WorkspaceState.h"
#include "Zervikon/Settings/ProjectExportOptions.h"
#include "Zervikon/Spreadsheet/ImportMapping.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QRectF>
#include <QSet>
#include <QString>
#include <optional>

namespace zv {
class StudentQuestionPlacement;

struct Project {
    static constexpr qint64 currentVersion = 2;

    qint64 version = currentVersion;
    std::optional<GradingMethod> gradingMethod;
    std::optional<QRectF> windowFrame;
    std::optional<ProjectWorkspaceResume> workspaceResume;
    std::optional<PDFViewMap> workspacePDFViews;
    std::optional<bool> cloudTrialFixture;
    std::optional<QList<CloudFrameProposal>> cloudLinkingProposals;
    QList<Student> students;
    QList<Question> questions;
    QList<ScanFile> scans;
    std::optional<QByteArray> exercise;
    std::optional<QByteArray> solution;
    std::optional<QByteArray> workbook;
    std::optional<QString> workbookName;
    std::optional<ExcelSupport::ImportMapping> workbookImportMapping;
    std::optional<bool> hasExplicitQuestionCategories;
    std::optional<bool> useGeneratedWorkbookForExport;
    std::optional<bool> clearUnassessedWorkbookScores;
    std::optional<QString> className;
    std::optional<QString> examTitle;
    std::optional<double> provisionalNorm;
    std::optional<ProvisionalGradeMethod> provisionalGradeMethod;
    std::optional<bool> gradesFinalized;
    std::optional<bool> discussionCompleted;
    std::optional<OverprintHeaderFields> overprintHeaderFields;
    std::optional<ProjectExportOptions> exportOptions;
    std::optional<ProjectExamPaper> examPaper;
    QMap<PageRef, PageAnalysis> ocr;
    std::optional<QMap<PageRef, QRectF>> manualNameRegions;
    std::optional<QMap<PageRef, QMap<ExamPaperField, QRectF>>> manualExamScoreRegions;
    std::optional<QMap<PageRef, QSet<ExamPaperField>>> suppressedExamFields;
    std::optional<QMap<PageRef, QSet<QString>>> suppressedStudentQuestionPages;
    std::optional<QList<QList<PageRef>>> manualLinkingSets;
    std::optional<QSet<PageRef>> ungroupedLinkingPages;
    std::optional<QList<PageRef>> linkingSetOrder;
    std::optional<QList<PageRef>> linkingPageOrder;

    GradingMethod resolvedGradingMethod() const { return gradingMethod.value_or(GradingMethod::deductive); }
    ProjectExportOptions resolvedExportOptions() const;
    bool hasAssessmentSetup() const { return !students.isEmpty() && !questions.isEmpty(); }
    // The centre of the page's score column, as a fraction of the page width.
    double scoreMarginCenterX(const PageRef& page) const;
    // The question ranges of a student over those pages, in the given order.
    StudentQuestionPlacement studentQuestionPlacement(const Student& student, const QList<PageRef>& pages) const;
};

ZV_DECLARE_CODEC(Project);

} // namespace zv
