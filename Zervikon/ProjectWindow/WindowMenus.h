#pragma once
// The project window's toolbar menus as plain item lists derived from the window's state: the
// import menu with the one gate of every import path, the export menu, the recognition menu, the
// sort menus, and where the in-window overlay places the one open action menu.
#include "Zervikon/Model/SavedAssessmentList.h"
#include "Zervikon/Model/InputKind.h"
#include "Zervikon/Model/WorkStep.h"
#include "Zervikon/ProjectWindow/WindowTypes.h"
#include "Zervikon/Chrome/ActionMenuItem.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace zv {

// Where an action menu's button sits: top = from the content area's top down to the button's
// bottom edge (never below 0), trailing = from the button's trailing edge to the area's.
struct ActionMenuPosition {
    double top = 0;
    double trailing = 8;
    friend bool operator==(const ActionMenuPosition&, const ActionMenuPosition&) = default;
};

// The window's one open action menu; opening another replaces it.
struct AssignmentActionMenu {
    enum class Kind { imports, sort, recognition, grading, setContext };
    Kind kind = Kind::imports;
    ActionMenuPosition position;
    // The items of sort, grading and set context menus; the others are derived when drawn.
    QList<ActionMenuItem> items;
};

namespace WindowMenus {

// What the import gate reads of the window.
struct ImportConditions {
    bool importDialogAvailable = true;
    // The scope of the running recognition, none when none runs.
    std::optional<ScanRecognitionScope> recognitionScope;
};

// A running names run reads the scans and the workbook, a questions run every kind.
bool recognitionUses(ScanRecognitionScope scope, InputKind kind);
std::optional<QString> importUnavailableReason(const ImportConditions& c, InputKind kind);
inline bool canImportProjectFile(const ImportConditions& c, InputKind kind)
{
    return !importUnavailableReason(c, kind).has_value();
}
bool canImportProjectFiles(const ImportConditions& c);
std::optional<QString> assessmentEditorUnavailableReason(const ImportConditions& c, ManualAssessmentEntryKind kind);
// The reason of the disabled import button; none while some kind can be imported.
std::optional<QString> importButtonReason(const ImportConditions& c);

struct ImportMenuActions {
    std::function<void(InputKind)> importFiles;
    std::function<void(ManualAssessmentEntryKind)> openEditor;
};
QList<ActionMenuItem> importMenuItems(const ImportConditions& c, bool hasStudents, bool hasQuestions,
                                      const ImportMenuActions& actions);

struct ExportConditions {
    bool canExportExcel = false;
    bool hasScanPages = false;
    bool canPreviewOverprint = false;
    bool recognitionInProgress = false;
};
struct ExportMenuActions {
    std::function<void()> exportExcel, exportPDF, prepareOverprint;
};
QList<ActionMenuItem> exportMenuItems(const ExportConditions& c, const ExportMenuActions& actions);
// The whole menu is disabled with this reason while a recognition run reports progress.
std::optional<QString> exportMenuReason(const ExportConditions& c);

// Which build the cloud preview item is named for.
enum class CloudBuild { standard, trial, syntheticPilot };

struct RecognitionConditions {
    WorkStep workStep = WorkStep::assignment;
    bool recognitionInProgress = false;
    // Why the scope's local run cannot start (no scans, students, questions, unassigned sets).
    std::optional<QString> unavailableReason;
    bool hasSelectedScanPages = false;
    qsizetype cloudProposalCount = 0;
    std::optional<QString> cloudLinkingUnavailableReason;
    bool hasCloudClient = false;
    bool studentSelected = false;
    CloudBuild build = CloudBuild::standard;
};
struct RecognitionMenuActions {
    // `selectedOnly`: the run covers the selected scan pages instead of the pages still to read.
    std::function<void(ScanRecognitionScope, bool selectedOnly)> recognize;
    std::function<void()> reviewCloudProposals, previewCloud, startCloudForCurrentSet;
};
// Questions in the link step, names otherwise.
ScanRecognitionScope recognitionMenuScope(WorkStep step);
// The common reason of the local items: a run in progress first, then the scope's reason.
std::optional<QString> recognitionReason(const RecognitionConditions& c);
QList<ActionMenuItem> recognitionMenuItems(const RecognitionConditions& c, const RecognitionMenuActions& actions);

// One sort menu: an item per option (checked at the current one) and the extra items after them.
struct SortOption {
    QString title;
    int value = 0;
};
QList<ActionMenuItem> sortMenuItems(const QList<SortOption>& options, int current, std::function<void(int)> choose,
                                    const QList<ActionMenuItem>& extraItems = {});

// Where the overlay draws an open menu inside an area of `width` × `height` points.
struct OverlayPlacement {
    int minimumWidth = 218;
    std::optional<double> maximumHeight;
    bool keepsOpenOnSelection = false;
    double height = 0;   // the menu's height
    double top = 0;      // from the area's top
    double trailing = 8; // from the area's trailing edge
    friend bool operator==(const OverlayPlacement&, const OverlayPlacement&) = default;
};
OverlayPlacement overlayPlacement(AssignmentActionMenu::Kind kind, const ActionMenuPosition& position, double width,
                                  double height, double naturalHeight);

// The two fit commands of a PDF pane's menu, "Passend maken" (`fit(false)`: to the width) and
// "Toon hele pagina" (`fit(true)`), for the scan pane or a reference pane (`reference`).
QList<ActionMenuItem> fitMenuItems(bool reference, bool enabled, bool startsNewGroup, std::function<void(bool)> fit);

} // namespace WindowMenus
} // namespace zv
