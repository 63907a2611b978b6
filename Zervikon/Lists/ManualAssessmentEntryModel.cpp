/*
 * Keeps the draft behind the entry sheet, with its undo steps, save rules and display order. The
 * setters and row operations pass a change to editDraft, which swaps in the new draft, pushes a
 * snapshot command and emits draftChanged; undo and redo come back through restore instead.
 * Sorting stores only a list of row ids, so the draft stays in list order and is saved that way.
 * Saving checks the draft against its state at opening and then hands it to the callback of the
 * project or the library.
 */
#include "Zervikon/Lists/ManualAssessmentEntryModel.h"

#include "Zervikon/Lists/LocalAssessmentLists.h"
#include "Zervikon/Model/Project.h"

#include <QUndoCommand>
#include <QUndoStack>
#include <algorithm>

namespace zv {

// One draft change: undo restores the draft before it, redo the draft after it. A command whose
// sheet is gone does nothing.
class EntryDraftSnapshotCommand : public QUndoCommand {
public:
    EntryDraftSnapshotCommand(ManualAssessmentEntryModel* model, ManualAssessmentEntryModel::Draft before,
                              ManualAssessmentEntryModel::Draft after)
        : model_(model), before_(std::move(before)), after_(std::move(after))
    {
    }
    void undo() override
    {
        if (model_)
            model_->restore(before_);
    }
    void redo() override
    {
        // The change itself is already in the draft when the command is pushed.
        if (pushed_ && model_)
            model_->restore(after_);
        pushed_ = true;
    }

private:
    // Turns null when the model is destroyed, because the undo stack may outlive it.
    QPointer<ManualAssessmentEntryModel> model_;
    ManualAssessmentEntryModel::Draft before_;
    ManualAssessmentEntryModel::Draft after_;
    // QUndoStack::push calls redo at once. While this is false that first call restores nothing,
    // which avoids a second draftChanged for the same edit.
    bool pushed_ = false;
};

namespace {

using Kind = ManualAssessmentEntryKind;

QList<QUuid> rowIDs(const QList<ManualAssessmentDraftRow>& rows)
{
    QList<QUuid> ids;
    ids.reserve(rows.size());
    for (const auto& r : rows)
        ids.append(r.id);
    return ids;
}

// Gives -1 when no row has the id; callers must test for that before indexing.
qsizetype indexOf(const QList<ManualAssessmentDraftRow>& rows, const QUuid& id)
{
    for (qsizetype i = 0; i < rows.size(); ++i)
        if (rows[i].id == id)
            return i;
    return -1;
}

} // namespace

QList<ManualAssessmentDraftRow> ManualAssessmentEntryModel::projectRows(const Project& project, ManualAssessmentEntryKind kind)
{
    QList<Row> rows;
    if (kind == Kind::students) {
        rows.reserve(project.students.size());
        for (const Student& s : project.students)
            rows.append(Row(s.id, s.name));
    } else {
        rows.reserve(project.questions.size());
        for (const Question& q : project.questions)
            rows.append(Row(q.id, q.number, QString::number(q.maxPoints), q.category));
    }
    return rows;
}

QString ManualAssessmentEntryModel::projectDesignation(const Project& project, ManualAssessmentEntryKind kind)
{
    return (kind == Kind::students ? project.className : project.examTitle).value_or(QString());
}

QSet<QUuid> ManualAssessmentEntryModel::protectedRowIDs(const Project& project, ManualAssessmentEntryKind kind)
{
    QSet<QUuid> ids;
    if (kind == Kind::students) {
        // A not-attempted set that exists but is empty does not protect the pupil.
        for (const Student& s : project.students)
            if (!s.pages.isEmpty() || !s.scores.isEmpty() || !s.marks.isEmpty() ||
                (s.notAttempted && !s.notAttempted->isEmpty()) || s.confirmedGeneralComment())
                ids.insert(s.id);
        return ids;
    }
    for (const Question& q : project.questions) {
        bool used = q.exercisePage || q.solutionPage || q.exerciseRegions || q.solutionRegions || q.exerciseParts ||
                    q.solutionParts;
        // Pupils are searched only while no use has been found. Their work is looked up by
        // question number, whereas the result holds question ids.
        for (qsizetype i = 0; !used && i < project.students.size(); ++i) {
            const Student& s = project.students[i];
            used = s.hasCorrection(q.number) || s.questionPages.contains(q.number) ||
                   (s.questionAnchors && s.questionAnchors->contains(q.number)) ||
                   (s.questionBoundaryOverrides && s.questionBoundaryOverrides->contains(q.number));
        }
        if (used)
            ids.insert(q.id);
    }
    return ids;
}

ManualAssessmentEntryModel::ManualAssessmentEntryModel(ManualAssessmentEntryKind kind, const QString& designation,
                                                       QList<Row> existingRows, QSet<QUuid> protectedRowIDs,
                                                       ProjectSave onSave, QObject* parent)
    : QObject(parent), kind_(kind), existingRows_(std::move(existingRows)), protectedRowIDs_(std::move(protectedRowIDs)),
      projectSave_(std::move(onSave)), originalDesignation_(designation.trimmed())
{
    // The draft keeps the designation as given while the original is stored trimmed, and
    // hasChanges trims the draft's side before comparing. The rows are copied from the member
    // because the parameter has already been moved from.
    draft_.designation = designation;
    draft_.rows = existingRows_;
}

// The rows come from existingRows, not from the entries of the list. No protected ids are set
// here, so removesProtectedRows stays false for a library list.
ManualAssessmentEntryModel::ManualAssessmentEntryModel(const SavedAssessmentList& list, bool isNew,
                                                       QList<Row> existingRows, LibrarySave onSave, QObject* parent)
    : QObject(parent), kind_(list.kind), library_(true), isNew_(isNew), existingRows_(std::move(existingRows)),
      librarySave_(std::move(onSave)), originalDesignation_(list.designation.trimmed()),
      originalListName_(list.name.trimmed())
{
    draft_.listName = list.name;
    draft_.designation = list.designation;
    draft_.rows = existingRows_;
}

bool ManualAssessmentEntryModel::hasPendingText() const { return !draft_.pastedText.trimmed().isEmpty(); }

bool ManualAssessmentEntryModel::hasChanges() const
{
    // Rows are compared in full, ids and order included, so a moved row counts as a change, and so
    // does a removed row that is typed in again. Pasted text still waiting does not count.
    return draft_.rows != existingRows_ || draft_.designation.trimmed() != originalDesignation_ ||
           draft_.listName.trimmed() != originalListName_;
}

bool ManualAssessmentEntryModel::canSaveList() const
{
    if (!library_)
        return hasChanges();
    if (draft_.listName.trimmed().isEmpty())
        return false;
    // A new list may be saved untouched once it has a name and rows, an existing one only after a
    // change.
    return isNew_ || hasChanges();
}

// The first reason that applies is shown, so pasted text that is still waiting hides marked rows.
std::optional<QString> ManualAssessmentEntryModel::saveDisabledReason(bool hasIssues) const
{
    if (hasPendingText())
        return QStringLiteral("Zet de geplakte tekst eerst in de lijst.");
    if (hasIssues)
        return QStringLiteral("Controleer de gemarkeerde rijen.");
    // A project list that had rows at opening may be emptied. A library list, or a project list
    // that began empty, needs at least one row.
    if (library_ || existingRows_.isEmpty()) {
        if (draft_.rows.isEmpty())
            return kind_ == Kind::questions ? QStringLiteral("Voeg eerst opgaven toe.")
                                            : QStringLiteral("Voeg eerst leerlingen toe.");
        if (library_ && draft_.listName.trimmed().isEmpty())
            return QStringLiteral("Vul een lijstnaam in.");
    }
    if (canSaveList())
        return std::nullopt;
    return QStringLiteral("Er zijn geen wijzigingen om te bewaren.");
}

bool ManualAssessmentEntryModel::removesProtectedRows() const { return draft_.removedIDs.intersects(protectedRowIDs_); }

// Repeats the conditions behind the disabled button, so a direct call is refused as well. It does
// not ask about protected rows; the caller has to check removesProtectedRows before calling.
bool ManualAssessmentEntryModel::save()
{
    if ((library_ || existingRows_.isEmpty()) && draft_.rows.isEmpty())
        return false;
    if (!canSaveList() || hasPendingText())
        return false;
    if (!issues().isEmpty())
        return false;
    if (library_) {
        // An earlier error is cleared only when this save succeeds, and a refusal above leaves it
        // standing. A StorageError brings its own text, other standard exceptions get the general
        // one.
        try {
            if (librarySave_)
                librarySave_(draft_.listName.trimmed(), draft_.designation.trimmed(), draft_.rows);
            saveError_.reset();
        } catch (const LocalAssessmentLists::StorageError& e) {
            saveError_ = e.description();
            return false;
        } catch (const std::exception&) {
            saveError_ = QStringLiteral("De lijst kon niet worden bewaard.");
            return false;
        }
        return true;
    }
    // Exceptions from the project's callback are not caught here and reach the caller.
    if (projectSave_)
        projectSave_(draft_.designation.trimmed(), draft_.rows, draft_.removedIDs, draft_.reorderedRows);
    return true;
}

// Takes a snapshot of the order. Later edits do not move rows until this runs again, so a row
// stays in place while its name is being typed.
void ManualAssessmentEntryModel::applySort(const Sort& sort)
{
    sort_ = sort;
    if (sort.kind == Sort::Kind::listOrder) {
        sortedRowIDs_.clear();
        return;
    }
    QList<Row> rows = draft_.rows;
    if (sort.kind == Sort::Kind::questionNumber) {
        std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
            const int c = StudentSorting::compareNames(a.label(), b.label());
            // Both directions compare strictly, as std::stable_sort requires; "not less" would
            // break that for equal numbers. Ties keep list order either way.
            return sort.ascending ? c < 0 : c > 0;
        });
    } else {
        std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
            return StudentSorting::precedes(sort.student, a.label(), b.label());
        });
    }
    sortedRowIDs_ = rowIDs(rows);
}

QList<ManualAssessmentEntryModel::SortOption> ManualAssessmentEntryModel::sortOptions() const
{
    const QString listOrder = QStringLiteral("Lijstvolgorde");
    if (kind_ == Kind::questions)
        return {{listOrder, Sort::listOrder()},
                {QStringLiteral("Opgavenummer oplopend"), Sort::byQuestionNumber(true)},
                {QStringLiteral("Opgavenummer aflopend"), Sort::byQuestionNumber(false)}};
    QList<SortOption> options;
    for (const auto& [title, s] : StudentSorting::options(listOrder))
        options.append({title, s == StudentSort::workbook ? Sort::listOrder() : Sort::byStudent(s)});
    return options;
}

QString ManualAssessmentEntryModel::sortButtonTitle() const
{
    return kind_ == Kind::students ? QStringLiteral("Sorteer leerlingen") : QStringLiteral("Sorteer opgaven");
}

QList<ManualAssessmentDraftRow> ManualAssessmentEntryModel::displayedRows() const
{
    if (sort_.kind == Sort::Kind::listOrder)
        return draft_.rows;
    QHash<QUuid, qsizetype> index;
    for (qsizetype i = 0; i < draft_.rows.size(); ++i)
        index.insert(draft_.rows[i].id, i);
    QList<Row> shown;
    shown.reserve(draft_.rows.size());
    QSet<QUuid> taken;
    // Ids whose row has been removed are skipped, and rows added since the sort follow at the end.
    // With rows 1, 2, 3 and snapshot 3, 1 the result is 3, 1, 2.
    for (const QUuid& id : sortedRowIDs_)
        if (const auto it = index.constFind(id); it != index.cend() && !taken.contains(id)) {
            shown.append(draft_.rows[*it]);
            taken.insert(id);
        }
    for (const Row& r : draft_.rows)
        if (!taken.contains(r.id))
            shown.append(r);
    return shown;
}

void ManualAssessmentEntryModel::editDraft(const std::function<void(Draft&)>& change)
{
    // The change works on a copy, so an edit that alters nothing leaves no undo step and emits no
    // signal.
    Draft changed = draft_;
    change(changed);
    if (changed == draft_)
        return;
    // The new draft must be in place before the push, because the command takes it as its "after"
    // state and its first redo relies on it. Without an undo stack the edit still applies but
    // cannot be undone.
    Draft before = std::exchange(draft_, std::move(changed));
    if (undoStack_)
        undoStack_->push(new EntryDraftSnapshotCommand(this, std::move(before), draft_));
    Q_EMIT draftChanged();
}

// Assigns the draft directly, since going through editDraft would push a new command during undo
// or redo.
void ManualAssessmentEntryModel::restore(const Draft& draft)
{
    // Focus on a row the restored draft lacks is dropped. The name, designation and paste fields
    // belong to no row and keep theirs.
    if (focus_ && (focus_->kind == Field::Kind::value || focus_->kind == Field::Kind::maximum) &&
        indexOf(draft.rows, focus_->row) < 0)
        focus_.reset();
    // Must be compared before the draft is overwritten.
    const bool sameRows = rowIDs(draft_.rows) == rowIDs(draft.rows);
    draft_ = draft;
    // With the same rows and a focused field the old order stays, so undoing a typed change does
    // not move the row away from the cursor.
    if (sort_.kind != Sort::Kind::listOrder && (!sameRows || !focus_))
        applySort(sort_);
    Q_EMIT draftChanged();
}

void ManualAssessmentEntryModel::setListName(const QString& text)
{
    editDraft([&](Draft& d) { d.listName = text; });
}

void ManualAssessmentEntryModel::setDesignation(const QString& text)
{
    editDraft([&](Draft& d) { d.designation = text; });
}

void ManualAssessmentEntryModel::setPastedText(const QString& text)
{
    editDraft([&](Draft& d) { d.pastedText = text; });
}

void ManualAssessmentEntryModel::setRowValue(const QUuid& row, const QString& text)
{
    // An unknown id has to stop here, as the index inside the change would be -1.
    if (indexOf(draft_.rows, row) >= 0)
        editDraft([&](Draft& d) { d.rows[indexOf(d.rows, row)].value = text; });
}

void ManualAssessmentEntryModel::setRowMaximum(const QUuid& row, const QString& text)
{
    if (indexOf(draft_.rows, row) >= 0)
        editDraft([&](Draft& d) { d.rows[indexOf(d.rows, row)].maximumText = text; });
}

void ManualAssessmentEntryModel::setRowCategory(const QUuid& row, const std::optional<QString>& category)
{
    if (indexOf(draft_.rows, row) >= 0)
        editDraft([&](Draft& d) { d.rows[indexOf(d.rows, row)].category = category; });
}

QUuid ManualAssessmentEntryModel::addRow()
{
    // The id is made before the edit, so it can be returned, and redo brings the row back under
    // the same id.
    const Row row;
    editDraft([&](Draft& d) { d.rows.append(row); });
    return row.id;
}

void ManualAssessmentEntryModel::removeRow(const QUuid& row)
{
    const qsizetype i = indexOf(draft_.rows, row);
    if (i < 0)
        return;
    editDraft([&](Draft& d) {
        // Only rows with a source are recorded as removed; a row added in this draft just
        // disappears. The id is read before removeAt shifts the rows. The set is part of the
        // draft, so undo takes the id out again.
        if (d.rows[i].sourceID)
            d.removedIDs.insert(*d.rows[i].sourceID);
        d.rows.removeAt(i);
    });
}

void ManualAssessmentEntryModel::insertPastedRows()
{
    // One edit for both steps, so a single undo removes the rows and brings the text back. Unlike
    // appendList this keeps duplicates, which issues() then marks.
    editDraft([&](Draft& d) {
        d.rows.append(Row::pasted(d.pastedText, kind_));
        d.pastedText.clear();
    });
}

bool ManualAssessmentEntryModel::appendList(const SavedAssessmentList& list)
{
    if (list.kind != kind_)
        return false;
    QSet<QString> keys;
    keys.reserve(draft_.rows.size() + list.entries.size());
    for (const Row& r : std::as_const(draft_.rows))
        keys.insert(r.comparisonKey(kind_));
    QList<Row> taken;
    for (const auto& entry : list.entries) {
        Row row = Row::fromEntry(entry);
        const QString key = row.comparisonKey(kind_);
        if (keys.contains(key))
            continue;
        // Adding the key also catches repeats within the list itself. For a draft with question
        // "1a", a list of "1A", "2", "2" adds one row, "2".
        keys.insert(key);
        taken.append(std::move(row));
    }
    // Worked out before the edit, because the draft's designation is filled afterwards and the
    // return value still needs the answer.
    const bool takesDesignation = draft_.designation.trimmed().isEmpty() && !list.designation.isEmpty();
    editDraft([&](Draft& d) {
        if (takesDesignation)
            d.designation = list.designation;
        d.rows.append(taken);
    });
    // Set after draftChanged has gone out, so read it once this call has returned. It is cleared
    // when no rows were added, even if the designation was taken.
    scrollTarget_ = taken.isEmpty() ? std::nullopt : std::optional(taken.first().id);
    return !taken.isEmpty() || takesDesignation;
}

bool ManualAssessmentEntryModel::canReorder() const
{
    // Under a sort, the shown positions do not match the list positions a move works with.
    return sort_.kind == Sort::Kind::listOrder && draft_.rows.size() >= 2;
}

void ManualAssessmentEntryModel::moveRow(const QUuid& row, const QUuid& target, bool after)
{
    if (!canReorder() || row == target)
        return;
    const qsizetype from = indexOf(draft_.rows, row);
    qsizetype to = indexOf(draft_.rows, target);
    if (from < 0 || to < 0)
        return;
    // From here "to" is a gap between rows, counted while the moved row is still in the list. The
    // gaps directly before and after that row leave it where it is.
    if (after)
        ++to;
    if (to == from || to == from + 1)
        return;
    editDraft([&](Draft& d) {
        const Row moved = d.rows.takeAt(from);
        // Taking the row out shifts later gaps down by one. For rows 1, 2, 3, 4, moving 1 after 3
        // gives from 0 and to 3, so it goes in at 2: 2, 3, 1, 4. Moving 4 before 2 inserts at 1
        // unchanged: 1, 4, 2, 3.
        d.rows.insert(to > from ? to - 1 : to, moved);
        // Passed to the project's save as useDraftOrder. It stays set if the row is moved back by
        // hand; undoing the move resets it.
        d.reorderedRows = true;
    });
}

std::optional<QUuid> ManualAssessmentEntryModel::adjacentRow(const QUuid& row, int direction) const
{
    if (!canReorder())
        return std::nullopt;
    const qsizetype i = indexOf(draft_.rows, row);
    if (i < 0)
        return std::nullopt;
    // A negative direction looks up the list and a positive one down. Past either end there is no
    // row to return.
    const qsizetype k = i + direction;
    if (k < 0 || k >= draft_.rows.size())
        return std::nullopt;
    return draft_.rows[k].id;
}

QString ManualAssessmentEntryModel::gripHelp() const
{
    return sort_.kind == Sort::Kind::listOrder ? QStringLiteral("Sleep om te verplaatsen")
                                               : QStringLiteral("Kies Lijstvolgorde om rijen te verslepen.");
}

QString ManualAssessmentEntryModel::dragLabel(const Row& row)
{
    const QString label = row.label();
    return label.isEmpty() ? QStringLiteral("Rij") : label;
}

} // namespace zv
