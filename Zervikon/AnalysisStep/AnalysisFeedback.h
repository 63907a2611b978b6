#pragma once
// The general-comment list of the analysis step: each student's comment state, the filter, the
// bottom control, and what saving or revoking a comment does to the project.
#include "Zervikon/AnalysisStep/StudentFeedbackJobStatus.h"
#include "Zervikon/Model/Project.h"
#include "Zervikon/ProjectWindow/WindowState.h"

#include <QColor>
#include <QList>
#include <QString>
#include <optional>

namespace zv::AnalysisFeedback {

enum class CommentState { confirmed, proposal, missing };

CommentState commentState(const Student& student);
// "Opmerking bevestigd", "Voorstel. Druk op Return om te bevestigen.", "Geen opmerking".
QString statusText(CommentState state);
// System green, orange and red.
QColor statusColor(CommentState state);
// The text under the name: the confirmed comment, the proposal, or "Geen opmerking".
QString shownText(const Student& student);
// The text the editor opens with: the confirmed comment, else the proposal.
std::optional<QString> editableText(const Student& student);

// The students shown: in the given order, confirmed ones left out under issues-only, names matching
// the search.
QList<Student> filteredStudents(const QList<Student>& students, const QString& search, bool issuesOnly);

// The participating students in the analysis order.
QList<Student> listedStudents(const Project& project, const WindowState& state);
bool canFilterIssues(const Project& project);
bool effectiveIssuesOnly(const Project& project, const WindowState& state);
// The filter is on while no comment needs review: it is to be switched off.
bool issuesFilterNeedsSwitchingOff(const Project& project, const WindowState& state);
// Switches the filter off once no comment needs review; true when it did.
bool switchOffIssuesFilter(const Project& project, WindowState& state);
// The student the list highlights: the stored choice when it is a workflow student, else the first listed.
std::optional<QUuid> activeStudent(const Project& project, const WindowState& state);

struct BottomControl {
    bool completion = false;        // "Alle opmerkingen bevestigd" instead of the generate button
    bool enabled = false;           // the generate button
    std::optional<QString> reason;  // the generate button's reason while disabled
};
BottomControl bottomControl(const Project& project, const StudentFeedbackJobStatus& job);

} // namespace zv::AnalysisFeedback
