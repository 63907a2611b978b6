#pragma once
// The state and logic of the manual entry sheet, without widgets: the draft the teacher edits,
// change detection, why saving is refused, the save, the display sort, appending a saved list,
// and every draft change as one snapshot undo step.
#include "Zervikon/Lists/ManualAssessmentDraftRow.h"
#include "Zervikon/Model/StudentSort.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUndoStack>
#include <functional>
#include <optional>

namespace zv {
struct Project;

class ManualAssessmentEntryModel : public QObject {
    Q_OBJECT
public:
    using Row = ManualAssessmentDraftRow;

    struct Draft {
        QString listName;
        QString designation;
        QList<Row> rows;
        QString pastedText;
        QSet<QUuid> removedIDs;
        bool reorderedRows = false;
        friend bool operator==(const Draft&, const Draft&) = default;
    };

    // The displayed order; rows are only ever saved in list order.
    struct Sort {
        enum class Kind { student, questionNumber, listOrder };
        Kind kind = Kind::listOrder;
        StudentSort student = StudentSort::givenName;
        bool ascending = true;
        static Sort listOrder() { return {}; }
        static Sort byStudent(StudentSort s) { return {Kind::student, s, true}; }
        static Sort byQuestionNumber(bool ascending) { return {Kind::questionNumber, StudentSort::givenName, ascending}; }
        friend bool operator==(const Sort& a, const Sort& b)
        {
            return a.kind == b.kind && (a.kind != Kind::student || a.student == b.student) &&
                   (a.kind != Kind::questionNumber || a.ascending == b.ascending);
        }
    };

    struct Field {
        enum class Kind { value, maximum, listName, designation, paste };
        Kind kind = Kind::value;
        QUuid row; // value and maximum
        friend bool operator==(const Field&, const Field&) = default;
    };

    // The sort menu: title and sort, in order.
    struct SortOption {
        QString title;
        Sort sort;
    };

    // The project's save: trimmed designation, the rows in list order, removed source ids, whether
    // rows were moved by hand.
    using ProjectSave = std::function<void(const QString& designation, const QList<Row>& rows,
                                           const QSet<QUuid>& removedIDs, bool useDraftOrder)>;
    // The library's save: trimmed name and designation and the rows; throws on failure.
    using LibrarySave = std::function<void(const QString& name, const QString& designation, const QList<Row>& rows)>;

    // For a project's list.
    ManualAssessmentEntryModel(ManualAssessmentEntryKind kind, const QString& designation, QList<Row> existingRows,
                               QSet<QUuid> protectedRowIDs, ProjectSave onSave, QObject* parent = nullptr);
    // For a saved list of the library.
    ManualAssessmentEntryModel(const SavedAssessmentList& list, bool isNew, QList<Row> existingRows, LibrarySave onSave,
                               QObject* parent = nullptr);

    // What the project window opens the sheet with: one row per pupil or question in project
    // order, the class name or test title, and the rows whose removal loses work (pupils with
    // pages, scores, marks, not-attempted entries or a general comment; questions with a frame on
    // the exercise or solution PDF or with any pupil's correction, linked page, anchor or region).
    static QList<Row> projectRows(const Project& project, ManualAssessmentEntryKind kind);
    static QString projectDesignation(const Project& project, ManualAssessmentEntryKind kind);
    static QSet<QUuid> protectedRowIDs(const Project& project, ManualAssessmentEntryKind kind);

    ManualAssessmentEntryKind kind() const { return kind_; }
    bool isLibrary() const { return library_; }
    bool isNewList() const { return isNew_; }
    const QList<Row>& existingRows() const { return existingRows_; }
    const QSet<QUuid>& protectedRowIDs() const { return protectedRowIDs_; }
    const Draft& draft() const { return draft_; }

    bool hasPendingText() const;
    bool hasChanges() const;
    bool canSaveList() const;
    QHash<QUuid, Row::Issue> issues() const { return Row::issues(draft_.rows, kind_, existingRows_); }
    // Why the save button is disabled; none when it may be enabled.
    std::optional<QString> saveDisabledReason(bool hasIssues) const;
    // Whether saving removes a row whose removal needs the teacher's confirmation first.
    bool removesProtectedRows() const;
    // Hands the draft on when saving is allowed; false when refused. A library save that throws
    // leaves its message in saveError().
    bool save();
    const std::optional<QString>& saveError() const { return saveError_; }
    void clearSaveError() { saveError_.reset(); }

    // --- Display order
    const Sort& sort() const { return sort_; }
    void applySort(const Sort& sort);
    const QList<QUuid>& sortedRowIDs() const { return sortedRowIDs_; }
    QList<SortOption> sortOptions() const;
    // "Sorteer leerlingen" / "Sorteer opgaven".
    QString sortButtonTitle() const;
    // The rows as shown: the sort snapshot's rows, then the rows not in it, in list order.
    QList<Row> displayedRows() const;

    // --- Focus and scrolling, set by the sheet
    const std::optional<Field>& focus() const { return focus_; }
    void setFocus(std::optional<Field> field) { focus_ = field; }
    const std::optional<QUuid>& scrollTarget() const { return scrollTarget_; }

    // --- Draft changes; each that changes the draft is one undo step.
    void setUndoStack(QUndoStack* stack) { undoStack_ = stack; }
    void editDraft(const std::function<void(Draft&)>& change);
    void setListName(const QString& text);
    void setDesignation(const QString& text);
    void setPastedText(const QString& text);
    // Row edits find their row by id; an edit of a row that is gone is dropped.
    void setRowValue(const QUuid& row, const QString& text);
    void setRowMaximum(const QUuid& row, const QString& text);
    void setRowCategory(const QUuid& row, const std::optional<QString>& category);
    // Appends an empty row; returns its id.
    QUuid addRow();
    void removeRow(const QUuid& row);
    // "Zet in lijst": the pasted rows appended and the paste text emptied, in one change.
    void insertPastedRows();
    // Appends the entries of a saved list of this kind that the draft lacks (and its designation
    // when the draft has none); whether anything was taken.
    bool appendList(const SavedAssessmentList& list);

    // --- Reordering, in list order only
    bool canReorder() const;
    void moveRow(const QUuid& row, const QUuid& target, bool after);
    std::optional<QUuid> adjacentRow(const QUuid& row, int direction) const;
    // The grip's help text.
    QString gripHelp() const;
    // The label a dragged row shows: its label, or "Rij" when that is empty.
    static QString dragLabel(const Row& row);

Q_SIGNALS:
    void draftChanged();

private:
    friend class EntryDraftSnapshotCommand;
    void restore(const Draft& draft);

    ManualAssessmentEntryKind kind_;
    bool library_ = false;
    bool isNew_ = false;
    QList<Row> existingRows_;
    QSet<QUuid> protectedRowIDs_;
    ProjectSave projectSave_;
    LibrarySave librarySave_;
    QString originalDesignation_;
    QString originalListName_;
    Draft draft_;
    Sort sort_;
    QList<QUuid> sortedRowIDs_;
    std::optional<Field> focus_;
    std::optional<QUuid> scrollTarget_;
    std::optional<QString> saveError_;
    QPointer<QUndoStack> undoStack_;
};

} // namespace zv
