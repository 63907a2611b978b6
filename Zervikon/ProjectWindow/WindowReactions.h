#pragma once
// The reactions of a project window's body: the values they watch, computed from the window's
// state and the project, and which of them changed between two reaction passes.
#include "Zervikon/Model/InputKind.h"
#include "Zervikon/Model/WorkStep.h"
#include "Zervikon/Model/WorkspaceState.h"
#include "Zervikon/ProjectWindow/InfoPanelSnapshot.h"
#include "Zervikon/ProjectWindow/WindowTypes.h"
#include "Zervikon/Session/BackgroundTasks.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>
#include <optional>

namespace zv {

// The reactions of the window body, in the order they run when several values change at once.
enum class WindowReaction {
    position,            // R1: the captured position of the step
    layout,              // R2
    projectURL,          // R3
    autoInvert,          // R4
    allAssessed,         // R5: the only-ungraded filter switches itself off
    appearance,          // R6
    recognitionActivity, // R7
    spreadsheetActivity, // R8
    studentNames,        // R9
    questionNumbers,     // R10
    automaticWork,       // T1
    analysisSelection,   // R11
    scanFiles,           // R12
    infoSnapshot,        // R13
    blocked,             // R14
    completion,          // R15
    completionEffect,    // T2
    selection,           // R16
    referenceTab,        // R17
    assignmentReference, // R18
    workStep,            // R19
};

// The values the reactions watch, computed from the state and the project.
struct WindowWatch {
    ProjectWorkspaceResume::Position position;
    ProjectWorkspaceResume layout;
    std::optional<QString> projectURL;
    bool autoInvert = true;
    bool allAssessed = false;
    bool darkAppearance = false;
    std::optional<BackgroundTaskActivity> recognitionActivity;
    bool inspectingSpreadsheet = false;
    QSet<QString> studentNames;
    QSet<QString> questionNumbers;
    std::optional<AutomaticLocalWork> automaticWork;
    WorkspacePositionSelection analysisSelection;
    QList<QUuid> scanFiles;
    std::optional<InfoPanelSnapshot> infoSnapshot;
    bool notBlocked = true;
    WorkspaceCompletion completion;
    std::optional<WorkspaceCompletionEvent> completionEffect;
    WorkspacePositionSelection selection;
    ReferenceTab referenceTab = ReferenceTab::solution;
    std::optional<InputKind> assignmentReference;
    WorkStep workStep = WorkStep::assignment;
};

// The reactions whose watched value differs between two passes, in table order.
QList<WindowReaction> changedReactions(const WindowWatch& before, const WindowWatch& after);

} // namespace zv
