#pragma once
// The rows of the assign step's list, top to bottom: the class list and questions, the exercise
// and solution pages, the student work with its sets and pages, and the students without work.
// Each row has a key that stays the same while it stands for the same thing, so a view updates
// only the rows whose content changed. A pure function of the project and the window's inputs;
// AssignListMemo keeps it, and the sets and visibility it comes from, per revision.
#include "Zervikon/AssignStep/AssignScanSets.h"
#include "Zervikon/Model/SavedAssessmentList.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

namespace zv {

struct AssignListRow {
    enum class Kind { heading, editor, importRow, referencePage, setHeading, scanPage, student };
    Kind kind = Kind::heading;
    QString key;
    QString title;
    std::optional<QString> symbol;
    bool enabled = true;
    std::optional<QString> help;
    std::optional<LinkStatus> dot;
    // The accent background, and the light one of the other pages of a batch.
    bool current = false;
    bool markedForBatch = false;
    bool draggable = false;
    // The drop preview on this row: the gap above a set, the outline of a drop into it, the gap
    // after its last page, the insertion line at a page's top or bottom.
    bool gapBefore = false;
    bool outline = false;
    bool gapAfter = false;
    bool lineTop = false;
    bool lineBottom = false;
    // What the row stands for.
    std::optional<PageRef> page;
    std::optional<PageRef> set;
    qint64 number = 0;
    std::optional<ReferencePageRow> reference;
    std::optional<QUuid> student;
    std::optional<QUuid> suggestedStudent;
    std::optional<InputKind> input;
    std::optional<ManualAssessmentEntryKind> editor;
    friend bool operator==(const AssignListRow&, const AssignListRow&) = default;
};

// The window values the list reads besides the project.
struct AssignListInputs {
    WorkStep step = WorkStep::assignment;
    QString search;
    StudentSort sort = StudentSort::workbook;
    // The effective issues-only flag.
    bool issuesOnly = false;
    std::optional<InputKind> reference;
    QSet<PageRef> selected;
    std::optional<PageRef> current;
    std::optional<AssignmentSetDropPreview> preview;
    bool recognitionRunning = false;
    qint64 exercisePages = 0;
    qint64 solutionPages = 0;
    // The shown page of each reference document: visible, else browsed, else 0.
    qint64 exerciseShown = 0;
    qint64 solutionShown = 0;
    std::optional<QString> workbookImportBlocked;
    std::optional<QString> scanImportBlocked;
    std::optional<QString> exerciseImportBlocked;
    std::optional<QString> solutionImportBlocked;
    std::optional<QString> studentsEditorBlocked;
    std::optional<QString> questionsEditorBlocked;
    friend bool operator==(const AssignListInputs&, const AssignListInputs&) = default;
};

struct AssignList {
    QList<AssignListRow> rows;
    // Every set in display order, and the position of each by its id.
    QList<AssignmentScanSet> sets;
    QHash<PageRef, qsizetype> setIndex;
    // All pages set after set; the pages the list shows, in its order.
    QList<PageRef> dragOrder;
    QList<PageRef> visibleOrder;
    // The students without scan pages in the sidebar's order.
    QList<Student> unassigned;
    // The row kept in view.
    std::optional<QString> selectedKey;

    const AssignmentScanSet* setWithID(const PageRef& id) const;
};

namespace AssignListKeys {
QString page(const PageRef& p);
QString set(const PageRef& id);
QString reference(const ReferencePageRow& row);
QString student(const QUuid& id);
} // namespace AssignListKeys

AssignList buildAssignList(const Project& project, const QList<AssignmentScanSet>& sets,
                           const AssignmentScanVisibility& visibility, const AssignListInputs& inputs);

class AssignListMemo {
public:
    const AssignList& list(const Project& project, quint64 revision, const AssignListInputs& inputs);
    // With the document's linking values of the project.
    const AssignList& list(const LinkingValues& linking, quint64 revision, const AssignListInputs& inputs);
    // The number of sets, visibilities and lists computed since construction.
    quint64 computations() const { return computations_; }

private:
    std::optional<quint64> revision_;
    std::optional<StudentSort> setsSort_;
    QList<AssignmentScanSet> sets_;
    std::optional<std::tuple<StudentSort, QString, bool>> visibilityKey_;
    AssignmentScanVisibility visibility_;
    std::optional<AssignListInputs> listInputs_;
    AssignList list_;
    quint64 computations_ = 0;
};

} // namespace zv
