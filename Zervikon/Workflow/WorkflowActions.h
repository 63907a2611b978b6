#pragma once
// What the project window's buttons, menus, keys, drops and previews do to the project: scores,
// comments and moves, page assignment, imports, exports, printing and the A3 overprint.
// Each action reads the project from the document when it runs, edits a copy and writes it back
// once (one undo step); a refused action writes nothing. Window state the actions change (the
// failure text, badge events, the import flag) is written into the window's state record, after
// which `stateChanged` runs. Long work (reading and splitting imports, rendering and writing
// exports) runs on the thread pool and reports in the task centre.
#include "Zervikon/Model/GradingCorrectionReset.h"
#include "Zervikon/Model/OverprintCalibration.h"
#include "Zervikon/Model/Project.h"
#include "Zervikon/ProjectWindow/GradingHeaderEffects.h"
#include "Zervikon/ProjectWindow/WindowState.h"
#include "Zervikon/Workflow/AnalysisDocumentPreview.h"
#include "Zervikon/Workflow/PDFExportFiles.h"
#include "Zervikon/Workflow/ProjectImport.h"
#include "Zervikon/Workflow/WorkflowPresenter.h"

#include <QObject>
#include <QPointF>
#include <QSet>
#include <memory>
#include <variant>

namespace zv {
class BackgroundTasks;
class LinkingValues;
class ProjectDocument;

// What the actions need of the window besides its document and state record.
struct WorkflowWindow {
    // The scan page the grade step shows (`ContentView.page`).
    std::function<std::optional<PageRef>()> currentPage = [] { return std::nullopt; };
    // The scope of the running recognition, none when none runs.
    std::function<std::optional<ScanRecognitionScope>()> recognitionScope = [] { return std::nullopt; };
    // Whether an import of this kind may start now (no other import, sheet or blocking recognition).
    std::function<bool(InputKind)> canImportProjectFile = [](InputKind) { return true; };
    // The pages of the explicit A4 print range in project order; none without a range.
    std::function<std::optional<QList<PageRef>>()> selectedA4ExportPages = [] { return std::nullopt; };
    std::function<void()> closeImportMenu = [] {};
    std::function<void()> restoreSelection = [] {};
    // Runs after the actions changed the window's state record.
    std::function<void()> stateChanged = [] {};
    // The clock of placement times.
    std::function<Timestamp()> now;
};

// The offsets lie within ±50 mm and are finite.
bool isValidCalibration(const OverprintCalibration& calibration);

// What the A3 options sheet shows.
struct OverprintSummary {
    QUuid id = QUuid::createUuid();
    qint64 sheetCount = 0;
    qint64 sideCount = 0;
    bool hasOtherPages = false;
};
enum class OverprintScope { testSheet, batch };

// The options sheet's texts and the state of its buttons.
struct OverprintOptionsContent {
    QString title;
    QString counts;
    QString explanation;
    std::optional<QString> otherPagesNote;
    QStringList headers;
    QStringList rowTitles;
    QStringList fieldLabels; // frontX, frontY, backX, backY
    QString advice;
    QString cancelTitle, testSheetTitle, batchTitle;
    bool canExport = false;
    std::optional<QString> disabledReason;
    static OverprintOptionsContent make(const OverprintSummary& summary, const OverprintCalibration& calibration);
};

class WorkflowActions {
public:
    WorkflowActions(ProjectDocument& document, WindowState& state, WorkflowPresenter& presenter, BackgroundTasks& tasks,
                    WorkflowWindow window = {});
    ~WorkflowActions();
    WorkflowActions(const WorkflowActions&) = delete;
    WorkflowActions& operator=(const WorkflowActions&) = delete;

    const Project& project() const;
    // The document's linking values of the project.
    const LinkingValues& linking() const;

    // --- Correction editing ---
    bool confirmAnswer();
    void markNotAttempted();
    bool canResetCorrection() const;
    void resetCorrection();
    void resetSidebarCorrections(const GradingCorrectionReset& scope);
    void switchGradingMethod(GradingMethod method);

    // --- Comments, moves and alignment ---
    void saveComment(const QString& text, const QUuid& markID);
    std::optional<std::pair<QString, QUuid>> correctionCommentToDuplicate() const;
    bool canDuplicateCorrectionComment() const { return correctionCommentToDuplicate().has_value(); }
    void duplicateLastCorrectionComment();
    void saveScoreComment(const QString& text, const QString& question, const QUuid& owner);
    void addQuestionComment(const QString& text, const QString& question, const PageRef& page, QPointF near,
                            QPointF at, const QUuid& owner);
    void saveGeneralComment(const QString& text, const QUuid& studentID);
    void revokeGeneralCommentConfirmation(const QUuid& studentID);
    void moveStroke(const QUuid& markID, QPointF point, const std::optional<QUuid>& owner = std::nullopt);
    void moveComment(const QUuid& markID, QPointF point, const std::optional<PageRef>& page,
                     const std::optional<QUuid>& owner = std::nullopt);
    void moveScoreComment(const QString& question, const PageRef& page, QPointF point, const QUuid& owner);
    void moveScore(const QString& question, const PageRef& page, QPointF point, std::optional<double> snappedCenterX,
                   const std::optional<QUuid>& owner = std::nullopt);
    void movePaperAnnotation(ExamPaperAnnotationKind kind, const PageRef& page, std::optional<QPointF> point,
                             const std::optional<QUuid>& owner = std::nullopt);
    void alignScores(const QString& anchor, const PageRef& page, const std::optional<QUuid>& owner = std::nullopt);

    // --- Page assignment ---
    // Gives the pages to the student on `project`, taking them from their former holders with what
    // hangs on them there and dropping the names read on them; false (and the reason, when there
    // is one) when refused. The assign step, the scan pane's drops and the name pass assign
    // through it.
    static bool assignPages(Project& project, const QList<PageRef>& pages, const QUuid& studentID,
                            QString* failure = nullptr);
    static void removePage(const PageRef& page, Student& student);

    // --- Imports ---
    void importFiles(InputKind kind);
    void importDroppedPDFs(PDFDropOutcome outcome, InputKind kind);
    // Reads, checks and splits on the thread pool, then installs on the UI thread.
    void ingestImportedPDFs(InputKind kind, std::function<QList<ProjectImportFile>()> load);
    // Throws ProjectImportError::recognitionBusy; returns normally when installed or declined.
    void installImportedPDFs(const PreparedPDFImport& prepared, InputKind kind);
    bool confirmReplacement(InputKind kind, const QString& detail);
    static ImportPanelRequest importPanel(InputKind kind);

    // --- Exports and printing ---
    bool confirmIncompleteExport();
    void saveExport(const QString& filename, const QString& mimeType, std::function<QByteArray()> build,
                    qint64 workingBytes = 0);
    void exportExcel();
    void exportPDF();
    // The export items of the A4 export: one per scan file of the selection.
    QList<PDFExportFiles::Item> a4ExportFiles() const;
    void savePDFExports(const QList<PDFExportFiles::Item>& items, const QString& filename);
    void printA4();

    // --- A3 overprint ---
    struct OverprintSource {
        QUuid scanID;
        QList<OverprintSheet> sheets;
    };
    struct OrderedSide {
        OverprintSide side;
        QPointF offsetMM;
    };
    // The scan files with at least one overprint sheet, in project order, with their sheets.
    static QList<OverprintSource> overprintSources(const Project& project, OverprintSheetCache& cache);
    QList<OverprintSource> overprintSources() const;
    static QList<OrderedSide> overprintSideOrder(const QList<OverprintSheet>& sheets,
                                                 const OverprintCalibration& calibration);
    static QList<PageRef> overprintPageRefs(const QUuid& scanID, const QList<OrderedSide>& sides);
    static QList<PDFOverprintSide> overprintPDFSides(const QUuid& scanID, const QList<OrderedSide>& sides,
                                                     const QHash<PageRef, PageCorrections>& corrections,
                                                     const QSet<qint64>& retainedPages);
    QList<PDFExportFiles::Item> overprintExportFiles(OverprintScope scope, const OverprintCalibration& calibration) const;
    void exportOverprint(OverprintScope scope, const OverprintCalibration& calibration);
    void printOverprint(const OverprintCalibration& calibration);
    OverprintSummary overprintSummary() const;
    AnalysisDocumentPreview analysisOverprintPreview(const QUuid& scanID, qint64 pageIndex,
                                                     const OverprintCalibration& calibration = {},
                                                     std::optional<QUuid> navigationID = std::nullopt,
                                                     std::optional<PDFPageFitRequest> pageFitRequest = std::nullopt,
                                                     std::shared_ptr<WorkspacePDFZoom> workspaceZoom = {},
                                                     bool invertsPDFColors = false, bool showsPrintableMargins = false,
                                                     std::function<void(qint64)> onVisiblePageChanged = {}) const;

    // --- Analysis previews ---
    // The student's corrected A4 output, opened at the question's first page; the corrections
    // (with the provisional grade) lie over the bare pages in the project's correction ink.
    AnalysisDocumentPreview analysisDocumentPreview(const Student& student, const std::optional<Question>& question) const;
    AnalysisCorrectionActions analysisCorrectionActions(const std::optional<QUuid>& owner) const;

    // Waits for the work started on the thread pool (tests, closing).
    void waitForBackgroundWork();

private:
    void write(const Project& changed, const QString& actionName = {});
    void setFailure(const QString& text);
    void animateGradingScore(const GradingScoreEffect& effect, const QUuid& student, const QString& question);
    void reportScoreLimit();
    Timestamp now() const;
    // The student an edit with an optional owner acts on; none when it may not act.
    std::optional<qsizetype> actingStudent(const Project& project, const std::optional<QUuid>& owner) const;
    void startPDFImport(InputKind kind, std::function<QList<ProjectImportFile>()> load);
    // Runs the folder or one-file export off the UI thread with a row in the task centre; the work
    // reserves `workingBytes` while it runs, which memory-bounded caches give back meanwhile.
    void runExport(std::function<void(const std::function<void(qsizetype, qsizetype)>&)> work, qint64 workingBytes = 0);
    QList<OverprintSheet> cachedOverprintSheets(const ScanFile& scan) const;

    ProjectDocument& document_;
    WindowState& state_;
    WorkflowPresenter& presenter_;
    BackgroundTasks& tasks_;
    WorkflowWindow window_;
    // Queued results are delivered through it and dropped once the actions are gone.
    std::unique_ptr<QObject> receiver_;
    struct Pending;
    std::shared_ptr<Pending> pending_;
};

} // namespace zv
