#pragma once
// The arrow keys of each work step as functions of the window's lists and selection: each answers
// the new selection, or none when the key changes nothing. Navigation never wraps around.
#include "Zervikon/Model/PageRef.h"
#include "Zervikon/Model/Records.h"
#include "Zervikon/Model/Student.h"
#include "Zervikon/ProjectWindow/GradingHeaderEffects.h"
#include "Zervikon/ProjectWindow/WindowTypes.h"
#include "Zervikon/ProjectWindow/MarkingKey.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>
#include <variant>

namespace zv::WindowNavigation {

// −1 for Left and Up, +1 for Right and Down, 0 for the other keys.
int arrowDelta(MarkingKey key);

// --- Assign step ---
struct AssignmentInputs {
    // The pages of every scan set, set after set.
    QList<PageRef> allPages;
    // The pages the list shows under the search or the issues-only filter; none while it shows all.
    std::optional<QList<PageRef>> visiblePages;
    bool issuesOnly = false;
    bool workbookSort = true;
    // The reference document shown in place of the scan, and its remembered page.
    std::optional<InputKind> reference;
    std::optional<qint64> referencePage;
    // The selected page and the list order that still held it.
    std::optional<PageRef> hiddenPage;
    QList<PageRef> hiddenOrder;
    QSet<PageRef> selectedScanPages;
    qint64 exercisePageCount = 0;
    qint64 solutionPageCount = 0;
    QString search;
    std::optional<PageRef> currentPage;
};
struct AssignmentMove {
    // Within a multi-selection only the active page moves; otherwise the row is selected alone.
    enum class Kind { activePage, scanPage, referencePage };
    Kind kind = Kind::scanPage;
    PageRef page;
    ReferencePageRow reference;
    friend bool operator==(const AssignmentMove&, const AssignmentMove&) = default;
};
// The pages in list order, keeping the place of a page that just dropped out of the issues list.
QList<PageRef> orderedAssignmentPages(const AssignmentInputs& in);
std::optional<AssignmentMove> advanceAssignmentPage(const AssignmentInputs& in, int delta);

// --- Link step ---
struct LinkInputs {
    QList<Question> questions;
    // The students of the list, in its order.
    QList<QUuid> students;
    QString search;
    bool issuesOnly = false;
    // The rows the list shows under the search and filter: of the reference documents, and of the
    // students' sections.
    QList<ReferenceQuestionRow> visibleReferenceRows;
    QList<StudentQuestionRow> visibleStudentRows;
    std::optional<AssignmentQuestionRow> current;
};
std::optional<AssignmentQuestionRow> advanceAssignmentQuestion(const LinkInputs& in, int delta);

// --- Grade step ---
struct GradingInputs {
    QList<Student> students; // the grading workflow's students, in the sidebar's order
    QList<Question> questions;
    std::optional<QUuid> studentID;
    std::optional<QString> questionNumber;
    bool horizontal = true;
    // Whether the grading sidebar shows an answer.
    std::function<bool(const Student&, const Question&)> includes;
    std::optional<GradingBoundaryFeedback> boundary;
    double now = 0; // seconds of system uptime
};
struct GradingMove {
    enum class Kind { nothing, restoreSelection, select, boundary, debounced };
    Kind kind = Kind::nothing;
    QUuid studentID;
    QString questionNumber;
    std::optional<GradingBoundaryFeedback> boundary; // the new event of a bounce
};
inline constexpr double boundaryDebounce = 0.65;
GradingMove advanceGrading(const GradingInputs& in, int delta);

// --- Analysis step ---
struct AnalysisDocumentInputs {
    QList<Student> students;
    QList<Question> questions;
    QString search;
    std::optional<QUuid> studentID;
    std::optional<QString> questionNumber;
};
struct AnalysisDocumentMove {
    bool used = false;
    std::optional<StudentQuestionRow> target;
};
AnalysisDocumentMove advanceAnalysisDocument(const AnalysisDocumentInputs& in, int delta);

struct FeedbackKeyInputs {
    bool sidebarVisible = false;
    QList<Student> students;      // in the analysis order, taking part in grading
    QList<QUuid> shownStudents;   // under the search and issues filter
    std::optional<QUuid> active;
};
struct FeedbackKeyResult {
    enum class Kind { unused, used, select, revoke, accept };
    Kind kind = Kind::unused;
    QUuid studentID;
    QString proposal;
};
FeedbackKeyResult handleFeedbackKey(const FeedbackKeyInputs& in, MarkingKey key);

} // namespace zv::WindowNavigation
