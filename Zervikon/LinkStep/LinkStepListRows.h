#pragma once
// The rows of the link step's list, top to bottom: the class list and questions, the exercise and
// solution with their questions, one section per student, and the student-work import while no
// scan is imported. Each row keeps its key while it stands for the same thing. A pure function of
// the project, the window state and the gates the window reports.
#include "Zervikon/LinkStep/LinkStepLists.h"
#include "Zervikon/Model/SavedAssessmentList.h"

#include <QList>
#include <QString>
#include <optional>

namespace zv {

struct LinkListRow {
    enum class Kind { heading, studentHeading, editor, importRow, question };
    Kind kind = Kind::heading;
    QString key;
    QString title;
    std::optional<QString> symbol;
    // A text at the trailing edge of a student heading ("Toets ontbreekt").
    std::optional<QString> trailing;
    // The green dot "Alle opgaven gekoppeld" of a heading.
    bool allLinked = false;
    std::optional<LinkStatus> dot;
    bool selected = false;
    bool draggable = false;
    bool enabled = true;
    std::optional<QString> help;
    // What the row stands for.
    std::optional<AssignmentQuestionRow> row;
    std::optional<QUuid> student;
    // The document an import row imports, or whose heading it is.
    std::optional<InputKind> input;
    // A heading that shows its document when clicked.
    bool showsDocument = false;
    std::optional<ManualAssessmentEntryKind> editor;
    friend bool operator==(const LinkListRow&, const LinkListRow&) = default;
};

// The gates of the rows that open something, as the window reports them.
struct LinkListGates {
    std::optional<QString> scanImportBlocked;
    std::optional<QString> exerciseImportBlocked;
    std::optional<QString> solutionImportBlocked;
    std::optional<QString> studentsEditorBlocked;
    std::optional<QString> questionsEditorBlocked;
};

namespace LinkStepListRows {

inline const QString assessmentKey = QStringLiteral("section:assessment");
inline const QString scansKey = QStringLiteral("section:scans");
QString key(const AssignmentQuestionRow& row);
QString headingKey(InputKind kind);
QString studentKey(const QUuid& id);

// The window's selection as a row of the list: a question of the shown reference document, else of
// the selected student; none without a question.
std::optional<AssignmentQuestionRow> selection(const WindowState& state);

// The rows for the search of the state and the effective issues-only flag. A selected row that the
// filter hides is simply not there: the list then shows no selection, the window keeps it.
QList<LinkListRow> build(const Project& project, const WindowState& state, bool issuesOnly, const LinkListGates& gates);
QList<LinkListRow> build(const LinkingValues& linking, const WindowState& state, bool issuesOnly,
                         const LinkListGates& gates);

} // namespace LinkStepListRows
} // namespace zv
