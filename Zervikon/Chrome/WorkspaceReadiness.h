#pragma once
// What a project offers the work steps, the rules that decide whether a step can be worked in,
// and what the blocked-step screen of a step that cannot shows.
#include "Zervikon/Model/InputKind.h"
#include "Zervikon/Model/Project.h"
#include "Zervikon/Model/WorkStep.h"

#include <QList>
#include <QSet>
#include <QString>
#include <array>
#include <optional>

namespace zv {

struct WorkspaceReadiness {
    QSet<InputKind> importedFiles;
    bool hasAssessmentSetup = false;
    bool hasDiscussionQuestions = false;
    qint64 assignedSetCount = 0;
    qint64 requiredSetCount = 0;
    qint64 assessedQuestionCount = 0;
    qint64 assessmentCount = 0;

    // The kinds a project must import before questions can be linked, in display order.
    static constexpr std::array requiredFiles{InputKind::solution, InputKind::exercise, InputKind::scan};
    static constexpr int requiredInputCount = 4;

    // `assignmentSets` are the project's linking sheets: all, and those of one single student;
    // `assessments` the graded and the expected answers of the students taking part.
    static WorkspaceReadiness of(const Project& project, Project::Counts assignmentSets, Project::Counts assessments);
    static WorkspaceReadiness of(const Project& project, Project::Counts assignmentSets);

    bool isImported(InputKind kind) const { return importedFiles.contains(kind); }
    int importedFileCount() const { return int(importedFiles.size()); }
    int completedRequirementCount() const;
    // The assign step's progress: the four requirements and the assignment as five equal parts.
    Project::Counts assignmentProgress() const;
    bool canLink() const;
    bool canGrade() const;
    bool canAnalyze() const { return assessedQuestionCount > 0; }
    bool canDiscuss() const;

    friend bool operator==(const WorkspaceReadiness&, const WorkspaceReadiness&) = default;
};

// What a blocked-step screen waits for.
enum class BlockedGoal { linking, grading, analysis, discussion };

// The goal of the step's blocked screen, or none when the step can be worked in.
std::optional<BlockedGoal> blockedGoal(const WorkspaceReadiness& readiness, WorkStep step);

namespace WorkspaceBlocked {

QString title(BlockedGoal goal);
QString explanation(BlockedGoal goal);
QString symbol(BlockedGoal goal);

struct Requirement {
    QString title;
    bool met = false;
    // "Aanwezig" or "Ontbreekt".
    QString status() const;
};

// The checklist of files and lists (goals linking and grading).
struct FilePanel {
    QList<Requirement> rows;
    int completed = 0;
    int total = 0;
    QString count() const; // "3/4"
};
FilePanel filePanel(BlockedGoal goal, const WorkspaceReadiness& readiness);

struct ProgressPanel {
    QString title;
    QString symbol;
    qint64 completed = 0;
    qint64 total = 0;
    bool showsBar = false;
    QString count() const; // "2 van 5"
};
// "Toegewezen sets" (linking, grading) or "Beoordeelde opgaven" (analysis); none for discussion.
std::optional<ProgressPanel> progressPanel(BlockedGoal goal, const WorkspaceReadiness& readiness);
// The three rows of the discussion panel.
QList<Requirement> discussionRequirements(const WorkspaceReadiness& readiness);

// Where the continue button leads, and its title ("Naar Zervikon" or "Naar Toewijzen").
WorkStep continueStep(BlockedGoal goal, const WorkspaceReadiness& readiness);
QString continueTitle(BlockedGoal goal, const WorkspaceReadiness& readiness);

// The file and assignment panels stand side by side from this width on (content width).
inline constexpr double sideBySideMinimumWidth = 245 + 12 + 200;

} // namespace WorkspaceBlocked
} // namespace zv
