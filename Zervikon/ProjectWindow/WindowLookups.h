#pragma once
// What a project window derives from its state record and the project: the selected student and
// question, the method in force, page orders, the page the scan view goes to, who owns it, what
// may be done there, reference placements, progress counts and the info panel's request. Pure
// functions, computed when called; WindowDerivedData keeps the ones a redraw asks for many times.
// Those that read the linking sets or question ranges take them from the document's linking
// values (ProjectDerivedData::linking) in the window; given only a project, they work them out.
#include "Zervikon/Linking/LinkingValues.h"
#include "Zervikon/Model/Project.h"
#include "Zervikon/Model/WorkspaceState.h"
#include "Zervikon/PDF/ExamPaperAnnotation.h"
#include "Zervikon/ProjectWindow/StepReadiness.h"
#include "Zervikon/ProjectWindow/WindowState.h"
#include "Zervikon/Session/BackgroundTasks.h"

#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

namespace zv {
class ProjectDocument;
class WorkspacePDFZoom;
class WorkspacePDFZooms;

namespace WindowLookups {

// --- Selection and pages ---

std::optional<qsizetype> studentIndex(const Project& project, const WindowState& state);
const Student* student(const Project& project, const WindowState& state);
const Question* question(const Project& project, const WindowState& state);
GradingMethod activeGradingMethod(const Project& project, const WindowState& state);
// Every scan page in linking order: the linking groups one after another.
QList<PageRef> orderedScanPages(const Project& project);
QList<PageRef> orderedScanPages(const LinkingValues& linking);
// The selected student's pages in linking order; empty without a student.
QList<PageRef> gradingPages(const Project& project, const WindowState& state);
QList<PageRef> gradingPages(const LinkingValues& linking, const WindowState& state);
// The students that take part in grading, in the order of `studentSort`.
QList<Student> gradingWorkflowStudents(const Project& project, const WindowState& state);

bool assigning(const WindowState& state);
bool marking(const WindowState& state);
bool editingAnalysisPreview(const WindowState& state);
bool browsingReferencePages(const WindowState& state);

// The project file's name without its extension; none while untitled.
std::optional<QString> projectReferenceName(const WindowState& state);
// The same, or "Naamloos".
QString footerReferenceName(const WindowState& state);
QList<ExamPaperAnnotation> paperFooters(const Project& project, const WindowState& state, const QSet<PageRef>& pages);

// --- Recognition activity ---

// What the window's recognition job publishes.
struct RecognitionRun {
    std::optional<ScanRecognitionScope> scope;
    std::optional<QString> progress;
    qint64 completedUnitCount = 0;
    qint64 totalUnitCount = 0;
    bool isStopping = false;
};
std::optional<BackgroundTaskActivity> recognitionActivity(const RecognitionRun& run);
// Registers or refreshes the run's row under the window's activity id; true when the launch
// animation should play (a run the teacher started).
bool trackRecognitionStart(BackgroundTasks& tasks, const WindowState& state, const RecognitionRun& run,
                           std::function<void()> stop, bool automatic);
void finishRecognition(BackgroundTasks& tasks, const WindowState& state, BackgroundTaskOutcome outcome,
                       const std::optional<QString>& detail = std::nullopt);

// --- Pages, owner and permissions ---

// "<STUDENT-UUID or unassigned>.<SCAN-UUID>:<index>,...": the scan view's identity.
QString scanViewIdentity(const QList<PageRef>& pages, const std::optional<QUuid>& student);
// "<step>.<pane>[.<identity>]": the key of a remembered PDF view.
QString pdfViewKey(WorkStep step, const QString& pane, const std::optional<QString>& identity = std::nullopt);

std::optional<PageRef> savedScanPage(const WindowState& state, const PDFViewMap& views, const QList<PageRef>& pages,
                                     const QUuid& student);
std::optional<PageRef> preferredPage(const Project& project, const WindowState& state, const PDFViewMap& views,
                                     const QList<PageRef>& pages);
std::optional<PageRef> preferredPage(const LinkingValues& linking, const WindowState& state, const PDFViewMap& views,
                                     const QList<PageRef>& pages);
std::optional<PageRef> scanTargetPage(const Project& project, const WindowState& state, const PDFViewMap& views);
std::optional<PageRef> scanTargetPage(const LinkingValues& linking, const WindowState& state, const PDFViewMap& views);
std::optional<PageRef> currentPage(const Project& project, const WindowState& state, const PDFViewMap& views);
std::optional<PageRef> currentPage(const LinkingValues& linking, const WindowState& state, const PDFViewMap& views);
const ScanFile* currentScan(const Project& project, const std::optional<PageRef>& page);
const Student* owner(const Project& project, const std::optional<PageRef>& page);
// The recognised text boxes of the pages that have a stored analysis with boxes (an analysis with
// no boxes gives an empty entry, one without them none), in unit page coordinates.
QHash<PageRef, QList<QRectF>> knownText(const Project& project, const QList<PageRef>& pages);

bool canMarkOn(const Project& project, const WindowState& state, const PageRef& page);
bool canMarkOn(const LinkingValues& linking, const WindowState& state, const PageRef& page);
bool canMark(const Project& project, const WindowState& state, const PDFViewMap& views);
bool canMark(const LinkingValues& linking, const WindowState& state, const PDFViewMap& views);
bool canAwardMaximum(const Project& project, const WindowState& state, const PDFViewMap& views);
bool canAwardMaximum(const LinkingValues& linking, const WindowState& state, const PDFViewMap& views);
bool canSetNotAttempted(const Project& project, const WindowState& state);
bool invertsPDFColors(const WindowState& state);

enum class WorkspaceGoal { linking, grading, analysis, discussion };
std::optional<WorkspaceGoal> blockedGoal(const StepReadiness& readiness, WorkStep step);

// The live zoom of one PDF pane, started from the remembered view state; every change is
// remembered on the placement, and `scheduleSave` runs when that changed what is stored.
WorkspacePDFZoom& viewerZoom(WorkspacePDFZooms& zooms, ProjectWindowPlacement& placement, WorkStep step,
                             const QString& pane, const std::optional<QString>& identity, bool persistentNavigation,
                             std::function<void()> scheduleSave);
// The same for a pane of `document`, saving its placement as the zoom changes; the handle lives as
// long as `zooms`. None while the document has no window placement.
std::shared_ptr<WorkspacePDFZoom> sharedViewerZoom(const std::shared_ptr<WorkspacePDFZooms>& zooms,
                                                   ProjectDocument& document, WorkStep step, const QString& pane,
                                                   const std::optional<QString>& identity, bool persistentNavigation);

// --- Reference documents and progress ---

std::optional<QByteArray> referenceData(const Project& project, InputKind kind);
ReferenceRequest referenceRequest(const Project& project, InputKind kind);

struct ReferencePlacement {
    QList<ReferenceFragment> parts;
    bool proposed = false;
    friend bool operator==(const ReferencePlacement&, const ReferencePlacement&) = default;
};
std::optional<ReferencePlacement> referencePlacement(const Project& project, const WindowState& state,
                                                     const Question& question, InputKind kind, qint64 pageCount);
// The page limited to the document's pages; 0 without a page or pages.
qint64 clampedReferencePage(std::optional<qint64> page, qint64 pageCount);
// The reference page to show for the selected question.
qint64 preferredReferencePage(const Project& project, const WindowState& state, InputKind kind);

ProgressCounts linkingProgress(const Project& project, const WindowState& state);
ProgressCounts linkingProgress(const LinkingValues& linking, const WindowState& state);
ProgressCounts workspaceCounts(const Project& project, const WindowState& state, WorkStep step,
                               const StepReadiness& readiness);
ProgressCounts workspaceCounts(const LinkingValues& linking, const WindowState& state, WorkStep step,
                               const StepReadiness& readiness);

// What the info panel shows for the current step and selection.
struct InfoSnapshotRequest {
    enum class Kind { linking, marking, analysis };
    struct Reference {
        QString title;
        qint64 page = 0;
        qint64 pageCount = 0;
        friend bool operator==(const Reference&, const Reference&) = default;
    };
    Kind kind = Kind::linking;
    std::optional<QUuid> student;
    std::optional<QUuid> scan;
    std::optional<PageRef> page;
    std::optional<Reference> reference;
    bool assigningNames = false;
    std::optional<QString> question;
    ProgressCounts progress;
    friend bool operator==(const InfoSnapshotRequest&, const InfoSnapshotRequest&) = default;
};
InfoSnapshotRequest infoSnapshot(const Project& project, const WindowState& state, const PDFViewMap& views);
InfoSnapshotRequest infoSnapshot(const LinkingValues& linking, const WindowState& state, const PDFViewMap& views);

} // namespace WindowLookups
} // namespace zv
