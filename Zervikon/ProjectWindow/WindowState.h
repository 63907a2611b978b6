#pragma once
// The state record of one project window: where the project comes from, what each work step has
// selected, how the panes are laid out, what is pending, what automatic work has tried, the
// window's caches and its view of the app-wide preferences. A plain value: the window body holds
// one and redraws what reads a field it writes; every derived value is a function of it and the
// project (WindowLookups.h), never stored here.
#include "Zervikon/Grading/GradingSidebarContent.h"
#include "Zervikon/Model/SavedAssessmentList.h"
#include "Zervikon/Model/OverprintCalibration.h"
#include "Zervikon/Model/PageRef.h"
#include "Zervikon/Model/Records.h"
#include "Zervikon/Model/StudentSort.h"
#include "Zervikon/Model/WorkStep.h"
#include "Zervikon/Model/WorkspaceState.h"
#include "Zervikon/PDF/ReferenceLocation.h"
#include "Zervikon/ProjectWindow/GradingHeaderEffects.h"
#include "Zervikon/ProjectWindow/WindowTypes.h"
#include "Zervikon/Chrome/SidebarRangeSelection.h"

#include <QMap>
#include <QSet>
#include <QString>
#include <QUuid>
#include <memory>
#include <optional>

namespace zv {
class Preferences;
class ProjectSession;
class ProjectWindowPlacement;

inline size_t qHash(const AnalysisOverprintPage& p, size_t seed = 0) noexcept
{
    return qHashMulti(seed, p.scanID, p.pageIndex);
}

// The app-wide preferences the window reads, with their keys and defaults.
struct WindowPreferences {
    static inline const QString invertLightPDFColorsKey = QStringLiteral("InvertPDFDisplayInLightAppearance");
    static inline const QString footerTemplateKey = QStringLiteral("ExamPaperFooterTemplate");
    static QString defaultFooterTemplate();

    bool invertLightPDFColors = false;
    bool autoInvertPDFInDarkMode = true;
    bool separateAnalysisProgress = false;
    GradingMethod defaultGradingMethod = GradingMethod::deductive;
    bool numberGradingCurls = false;
    QString footerTemplate = defaultFooterTemplate();
    bool automaticallyStartsLocalRecognition = false;

    // The values in force: a key that is absent or holds a value of another type (for the method:
    // a text that names no method) reads as its default.
    static WindowPreferences read(const Preferences& defaults);
    // Whether the window reads the preference of this key.
    static bool isWindowKey(const QString& key);
    friend bool operator==(const WindowPreferences&, const WindowPreferences&) = default;
};

// The selected scan page and the last scan-list order that still held it.
struct AssignmentHiddenPageOrder {
    PageRef page;
    QList<PageRef> order;
    friend bool operator==(const AssignmentHiddenPageOrder&, const AssignmentHiddenPageOrder&) = default;
};

struct WindowState {
    static constexpr double gradingHeaderHeight = 56;

    // Environment and identity.
    std::optional<QString> projectURL;
    bool darkAppearance = false;
    bool reduceMotion = false;

    // Selection and navigation.
    std::optional<QUuid> studentID;
    std::optional<QString> questionNumber;
    std::optional<PageRef> scanPage;
    QSet<PageRef> selectedScanPages;
    std::optional<PageRef> scanRangeAnchor;
    std::optional<PageRef> gradingScanPage;
    std::optional<PageRef> visibleScanPage;
    QUuid scanNavigationID = QUuid::createUuid();
    std::optional<InputKind> assignmentReference;
    QMap<InputKind, qint64> referenceBrowsePages;
    QMap<InputKind, qint64> referenceVisiblePages;
    QUuid referenceLinkNavigationID = QUuid::createUuid();
    qint64 exercisePage = 0;
    qint64 solutionPage = 0;
    std::optional<VisibleAnalysisPage> visibleAnalysisPage;
    std::optional<QUuid> analysisStudentID;
    std::optional<QString> analysisQuestionNumber;
    std::optional<QUuid> feedbackStudentID;
    std::optional<AnalysisOverprintPage> analysisOverprintPage;
    std::optional<AnalysisOverprintPage> visibleOverprintPage;
    QUuid overprintNavigationID = QUuid::createUuid();

    // Work step, modes and tabs. `toolbarStep` is the step the toolbar shows; during a step
    // change it leads `workStep`.
    bool horizontal = true;
    WorkStep workStep = WorkStep::assignment;
    WorkStep toolbarStep = WorkStep::assignment;
    std::optional<WorkStep> workflowReset;
    AnalysisWorkspaceMode analysisMode = AnalysisWorkspaceMode::statistics;
    ReferenceTab referenceTab = ReferenceTab::solution;
    DiscussionDocument discussionDocument = DiscussionDocument::solution;

    // Sidebar, search, sort and filters.
    bool sidebarVisible = true;
    std::optional<double> sidebarWidth;
    QString assignmentSearch;
    StudentSort assignmentStudentSort = StudentSort::workbook;
    bool assignmentIssuesOnly = false;
    bool linkingIssuesOnly = false;
    std::optional<AssignmentHiddenPageOrder> assignmentHiddenPageOrder;
    QString gradingSearch;
    bool gradingOnlyUngraded = false;
    StudentSort studentSort = StudentSort::workbook;
    QString analysisSearch;
    StudentSort analysisSort = StudentSort::workbook;
    QString feedbackSearch;
    bool feedbackIssuesOnly = false;
    QString analysisOverprintSearch;
    AnalysisOverprintSort analysisOverprintSort = AnalysisOverprintSort::importOrder;
    DiscussionSort discussionSort = DiscussionSort::testOrder;
    QString discussionSearch;

    // Splits, fit requests and display.
    std::optional<QUuid> exerciseFitRequest;
    std::optional<QUuid> solutionFitRequest;
    bool linkingPDFSplit = false;
    bool markingPDFSplit = true;
    bool discussionPDFSplit = true;
    bool showPrintableMargins = false;
    double comparisonSplitFraction = 0.5;
    double referenceSplitFraction = 0.5;
    std::optional<bool> darkPDFInversionOverride;

    // Print ranges and overprint.
    OverprintCalibration overprintCalibration;
    SidebarRangeSelection<GradingSidebarSelection> a4PrintRange;
    SidebarRangeSelection<AnalysisOverprintPage> a3PrintRange;

    // Hints and pending confirmations.
    std::optional<ScanNameHint> scanNameHint;
    std::optional<AssignmentSetDropPreview> assignmentSetDropPreview;
    std::optional<BookletToRemove> bookletToRemove;
    std::optional<FileToRemove> fileToRemove;
    std::optional<PageToRemove> pageToRemove;
    std::optional<QString> failure;

    // Sheets and imports.
    std::optional<ManualAssessmentEntryKind> manualAssessmentEntry;
    bool importingProjectPDFs = false;
    bool inspectingSpreadsheet = false;
    bool showsCloudLinkingReview = false;
    // The other sheets that are up, each with the identity of the value it shows.
    QMap<WindowSheet, QString> sheetRequests;

    // Restore bookkeeping.
    ProjectWorkspaceResume workspaceResume;
    bool didRestoreWorkspace = false;
    std::optional<WorkspacePositionSelection> restoredWorkspaceSelection;
    std::optional<PageRef> restoredScanPage;
    QMap<InputKind, qint64> restoredReferencePages;
    std::optional<qint64> restoredAnalysisPage;
    std::optional<WorkspacePositionSelection> restoredAnalysisSelection;

    // Caches: objects shared by every copy of the record, filled while the window draws.
    std::shared_ptr<ReferencePageCounts> referencePageCounts = std::make_shared<ReferencePageCounts>();
    std::shared_ptr<OverprintSheetCache> overprintSheetCache = std::make_shared<OverprintSheetCache>();
    QMap<QString, QList<ReferenceLocation>> exerciseSections;
    QMap<QString, QList<ReferenceLocation>> solutionSections;
    QMap<InputKind, ReferenceRequest> completedReferenceRequests;

    // Automatic work.
    QMap<ScanRecognitionScope, QSet<PageRef>> automaticScanAttempts;
    QMap<InputKind, ReferenceRequest> automaticReferenceAttempts;
    QMap<QUuid, QMap<QString, qint64>> automaticFeedbackAttempts;
    std::optional<QUuid> queuedQwenRecognition;

    // Effects and badges.
    std::optional<WorkspaceCompletionEvent> completionEffect;
    std::optional<GradingBadgeEvent> gradingBadgeEvent;
    std::optional<GradingBoundaryFeedback> gradingBoundaryFeedback;
    std::optional<QUuid> questionGuidePulse;

    // Background task identities of this window.
    QUuid recognitionActivityID = QUuid::createUuid();
    QUuid spreadsheetActivityID = QUuid::createUuid();

    // The app-wide preferences as the window last read them.
    WindowPreferences preferences;
};

// Legacy keys that stand in for layout values a stored position lacks; read, never written.
namespace LegacyLayoutKeys {
inline const QString splitInLinking = QStringLiteral("SplitPDFViewInLinking");
inline const QString splitInMarking = QStringLiteral("SplitPDFViewInMarking");
inline const QString comparisonSplitFraction = QStringLiteral("ComparisonSplitFraction");
} // namespace LegacyLayoutKeys

// What a project window is built from.
struct WindowSeed {
    ProjectWindowPlacement& placement;
    std::optional<QString> projectURL;
    ProjectSession* session = nullptr;
    const Preferences& defaults;
};

// The stored position a window resumes from: the placement's record (after it took over the
// local state of the path), else the one the session remembers for the path.
std::optional<ProjectWorkspaceResume> storedWorkspaceResume(ProjectWindowPlacement& placement,
                                                            const std::optional<QString>& projectURL,
                                                            ProjectSession* session);

// A new window's record: initial values, the step and layout seeded from the stored position
// (legacy keys where it lacks a value), the preferences read. Takes over the local state of the
// path on the placement; reads nothing of the project.
WindowState makeWindowState(const WindowSeed& seed);

// The step's and the layout's values of a stored position applied to a record, as a new window
// seeds them.
void seedLayout(WindowState& state, const std::optional<ProjectWorkspaceResume>& record, const Preferences& defaults);

// All four offsets finite and within -50 to 50 mm.
bool isValid(const OverprintCalibration& calibration);

} // namespace zv
