#pragma once
// The root record of the project file.
#include "Zervikon/Model/CloudFrameProposal.h"
#include "Zervikon/Model/ProjectExamPaper.h"
#include "Zervikon/Model/ExamPaperField.h"
#include "Zervikon/Model/GradingCorrectionReset.h"
#include "Zervikon/Model/PageAnalysis.h"
#include "Zervikon/Model/Records.h"
#include "Zervikon/Model/ScanFile.h"
#include "Zervikon/Model/Student.h"
#include "Zervikon/Model/GradeTypes.h"
#include "Zervikon/Model/WorkspaceState.h"
#include "Zervikon/Model/ProjectExportOptions.h"
#include "Zervikon/Model/ImportMapping.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QRectF>
#include <QSet>
#include <QString>
#include <optional>

namespace zv {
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

    // --- Project operations ---
    // The method an answer already uses: remembered, else its first glyph mark's, else the
    // project's when it has a point correction; none for an untouched answer.
    std::optional<GradingMethod> establishedGradingMethod(const Student& student, const QString& question) const;
    GradingMethod gradingMethodFor(const Student& student, const QString& question, GradingMethod defaultMethod) const;
    // Remembers another method for one answer and drops its second correction.
    bool changeGradingMethod(GradingMethod method, const QUuid& studentID, const QString& question,
                             GradingMethod defaultMethod);

    bool canExportExcel() const;
    // Every scan's pages, in scan order, then page order.
    QList<PageRef> allPages() const;
    // The students, in roster order, that take part in grading.
    QList<Student> workflowStudents() const;
    struct Counts {
        qint64 completed = 0;
        qint64 total = 0;
        friend bool operator==(const Counts&, const Counts&) = default;
    };
    // Graded answers (scored or not attempted) of the workflow students over all labels.
    Counts assessmentCounts() const;
    // Only a student without pages carries a status.
    bool setAssignmentStatus(std::optional<StudentAssignmentStatus> status, const QUuid& studentID);
    // Resets every answer in the scope that has anything to reset.
    bool resetCorrections(const GradingCorrectionReset& scope);

    // The sheets that belong wholly to one student, in the given order.
    QList<QList<PageRef>> assignedSets(const QList<QList<PageRef>>& sheets) const;
    struct LinkCounts {
        qint64 pages = 0;
        qint64 totalPages = 0;
        qint64 questions = 0;
        qint64 totalQuestions = 0;
        friend bool operator==(const LinkCounts&, const LinkCounts&) = default;
    };

    // The most recently placed comment for the label anywhere in the class.
    std::optional<QString> lastPlacedCorrectionComment(const QString& question) const;
    // For comments without placement dates: the comment of the nearest earlier graded student.
    std::optional<QString> legacyCorrectionComment(const QString& question, const QUuid& studentID,
                                                   const QList<Student>& students) const;
    // The centre of the page's score column, as a fraction of the page width.
    double scoreMarginCenterX(const PageRef& page) const;
};

ZV_DECLARE_CODEC(Project);

} // namespace zv
