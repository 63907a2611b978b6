/*
 * Checks the rows of an edited student or question list against the project and carries them over
 * to a copy. applying picks the list by kind; applyStudents and applyQuestions first call edits to
 * match rows with existing items, then validate, build the new list and update what depends on it,
 * such as page analyses, the export choice and records kept by question number. A failed check
 * throws EditingError, which abandons the half-changed copy. The old list in the copy is replaced
 * late, because the steps before it still read it.
 */
#include "Zervikon/Lists/AssessmentListEditing_p.h"

#include "Zervikon/Spreadsheet/HeaderVocabulary.h"

#include <limits>

namespace zv::AssessmentListEditing {

using Internal::edits;
using Internal::inDraftOrder;

namespace {

[[noreturn]] void fail(EditingError::Case kind, QString number = {}) { throw EditingError(kind, std::move(number)); }

template <class Item> QList<QUuid> identifiers(const QList<Item>& items)
{
    QList<QUuid> ids;
    ids.reserve(items.size());
    for (const Item& item : items)
        ids.append(item.id);
    return ids;
}

// A name needs a letter and must not read as a statistics or footer row of a spreadsheet.
bool isAcceptableName(const QString& name)
{
    bool letter = false;
    // Goes by whole code points, so that a letter stored as a surrogate pair is recognised. A name
    // such as "12" has no letter and is refused.
    for (const uint c : name.toUcs4())
        if (QChar::isLetter(c) || QChar::category(c) == QChar::Number_Letter) {
            letter = true;
            break;
        }
    return letter && !ExcelSupport::isStatisticsRowName(name);
}

} // namespace

// The runtime_error text is a fixed one; the text for the user comes from description().
EditingError::EditingError(Case kind, QString number)
    : std::runtime_error("assessment list not applied"), kind_(kind), number_(std::move(number))
{
}

QString EditingError::description() const
{
    switch (kind_) {
    case Case::maximumBelowExistingScore:
        return Question::displayLabel(number_) + QStringLiteral(" heeft al een score die hoger is dan dit maximum.");
    case Case::staleList: return QStringLiteral("De lijst is intussen gewijzigd. Open het venster opnieuw.");
    case Case::invalidName: return QStringLiteral("Vul een volledige naam in.");
    case Case::invalidQuestion: return QStringLiteral("Elke opgave heeft een nummer en een geldig puntenmaximum nodig.");
    case Case::duplicateQuestion: return QStringLiteral("De opgavenummers moeten uniek zijn.");
    case Case::maximumOverflow: return QStringLiteral("Het totale aantal punten is te groot.");
    }
    return {};
}

Project applying(const QList<ManualAssessmentDraftRow>& rows, const QString& designation, ManualAssessmentEntryKind kind,
                 const Project& project, const QSet<QUuid>& removedIDs, bool useDraftOrder)
{
    const QString trimmed = designation.trimmed();
    // All work is done on this copy, so an exception from a step below leaves the caller's project
    // untouched.
    Project copy = project;
    std::optional<QString> stored;
    if (!trimmed.isEmpty())
        stored = trimmed;
    if (kind == ManualAssessmentEntryKind::questions) {
        Internal::applyQuestions(rows, removedIDs, useDraftOrder, copy);
        copy.examTitle = stored;
    } else {
        Internal::applyStudents(rows, removedIDs, useDraftOrder, copy);
        copy.className = stored;
    }
    return copy;
}

namespace Internal {

QHash<QUuid, ManualAssessmentDraftRow> edits(const QList<ManualAssessmentDraftRow>& rows,
                                             const QList<QUuid>& existingIDs, const QSet<QUuid>& removedIDs)
{
    // A repeated id among the existing items makes the set smaller than the list and counts as
    // stale, since rows could not be matched to one item.
    const QSet<QUuid> current(existingIDs.cbegin(), existingIDs.cend());
    if (current.size() != existingIDs.size() || !current.contains(removedIDs))
        fail(EditingError::Case::staleList);
    QSet<QUuid> rowIDs;
    rowIDs.reserve(rows.size());
    for (const auto& row : rows)
        rowIDs.insert(row.id);
    if (rowIDs.size() != rows.size())
        fail(EditingError::Case::staleList);
    // A new item takes its row's id, so an id already in use, even that of a removed item, would
    // be ambiguous.
    for (const auto& row : rows)
        if (!row.sourceID && current.contains(row.id))
            fail(EditingError::Case::staleList);
    const QSet<QUuid> kept = current - removedIDs;
    QHash<QUuid, ManualAssessmentDraftRow> recorded;
    recorded.reserve(kept.size());
    for (const auto& row : rows) {
        if (!row.sourceID)
            continue;
        // Refuses a row for a removed or unknown item, and a second row for the same item.
        if (!kept.contains(*row.sourceID) || recorded.contains(*row.sourceID))
            fail(EditingError::Case::staleList);
        recorded.insert(*row.sourceID, row);
    }
    // The recorded keys are all kept ids without repeats, so equal sizes mean that no kept item
    // lacks a row. With 4 items, 1 removed and rows for 2, it is 2 against 3: stale.
    if (recorded.size() != kept.size())
        fail(EditingError::Case::staleList);
    return recorded;
}

void applyStudents(const QList<ManualAssessmentDraftRow>& rows, const QSet<QUuid>& removedIDs, bool useDraftOrder,
                   Project& project)
{
    const auto byID = edits(rows, identifiers(project.students), removedIDs);

    QList<Student> added;
    for (const auto& row : rows)
        if (!row.sourceID) {
            Student s;
            s.id = row.id;
            s.name = row.label();
            added.append(std::move(s));
        }

    QSet<QString> removedNames;
    QList<Student> remaining;
    remaining.reserve(project.students.size());
    for (const Student& s : std::as_const(project.students)) {
        if (removedIDs.contains(s.id))
            removedNames.insert(s.name);
        else
            remaining.append(s);
    }

    bool nameChanged = false;
    for (Student& s : remaining) {
        const auto row = byID.constFind(s.id);
        if (row == byID.cend())
            fail(EditingError::Case::staleList);
        // An untouched name is not validated, so an old name that would fail the test does not
        // block other edits.
        if (s.name == row->value)
            continue;
        const QString name = row->label();
        if (!isAcceptableName(name))
            fail(EditingError::Case::invalidName);
        // The label made from the edited value can equal the stored name; that is not a name
        // change.
        if (name != s.name) {
            s.name = name;
            nameChanged = true;
        }
    }
    // New names are all checked, as there is no earlier value that could excuse them.
    for (const Student& s : std::as_const(added))
        if (!isAcceptableName(s.name))
            fail(EditingError::Case::invalidName);

    // A removed student's name is not stale while a remaining student bears it, be it through a
    // rename in this same edit.
    QSet<QString> staleNames = removedNames;
    for (const Student& s : std::as_const(remaining))
        staleNames.remove(s.name);

    remaining.append(added);
    // This is the order without any moving: kept items first, new ones after. With A, B and new C,
    // rows A, B, C count as not reordered, rows C, A, B as reordered.
    const QList<QUuid> appendedOrder = identifiers(remaining);
    if (useDraftOrder)
        remaining = inDraftOrder(remaining, rows);
    const bool reordered = identifiers(remaining) != appendedOrder;
    project.students = std::move(remaining);

    // Students added at the end do not by themselves switch the export to the generated workbook.
    if (project.workbook && (nameChanged || !removedIDs.isEmpty() || reordered))
        project.useGeneratedWorkbookForExport = true;

    // A mere reordering leaves the analyses alone. Otherwise suggestions are dropped and the name
    // search is reopened on every page, since the names to match against have changed.
    if (nameChanged || !removedIDs.isEmpty() || !added.isEmpty()) {
        for (PageAnalysis& analysis : project.ocr) {
            if (analysis.name && staleNames.contains(*analysis.name))
                analysis.name.reset();
            analysis.suggestedName.reset();
            analysis.suggestedNames.reset();
            analysis.nameSearchComplete = false;
        }
    }
}

void applyQuestions(const QList<ManualAssessmentDraftRow>& rows, const QSet<QUuid>& removedIDs, bool useDraftOrder,
                    Project& project)
{
    const auto byID = edits(rows, identifiers(project.questions), removedIDs);

    QMap<QString, QString> renames;
    QList<Question> result;
    result.reserve(rows.size());
    qsizetype keptCount = 0;
    for (const Question& old : std::as_const(project.questions)) {
        if (removedIDs.contains(old.id))
            continue;
        ++keptCount;
        const auto row = byID.constFind(old.id);
        if (row == byID.cend())
            fail(EditingError::Case::staleList);
        // An untouched number is taken over exactly as stored, without passing through label().
        const QString number = row->value == old.number ? old.number : row->label();
        if (number.isEmpty())
            fail(EditingError::Case::invalidQuestion);
        const auto maximum = row->maximum();
        if (!maximum)
            fail(EditingError::Case::invalidQuestion);
        // Scores are checked only when the maximum goes down. From 10 to 8, a score of 9 is
        // refused and a score of 8 passes. Scores are still filed under the old number, while the
        // error names the new one.
        if (*maximum < old.maxPoints)
            for (const Student& s : std::as_const(project.students))
                if (const auto score = s.scores.constFind(old.number); score != s.scores.cend() && *score > *maximum)
                    fail(EditingError::Case::maximumBelowExistingScore, number);
        // Unchanged numbers are entered too, so the keys are the old numbers of all kept
        // questions; the tests below rely on that.
        renames.insert(old.number, number);
        Question q = old;
        q.number = number;
        q.maxPoints = *maximum;
        q.category = row->category;
        result.append(std::move(q));
    }
    for (const auto& row : rows) {
        if (row.sourceID)
            continue;
        const QString number = row.label();
        const auto maximum = row.maximum();
        if (number.isEmpty() || !maximum)
            fail(EditingError::Case::invalidQuestion);
        Question q;
        q.id = row.id;
        q.number = number;
        q.maxPoints = *maximum;
        q.category = row.category;
        result.append(std::move(q));
    }

    QSet<QString> finalNumbers;
    finalNumbers.reserve(result.size());
    for (const Question& q : std::as_const(result))
        finalNumbers.insert(q.number);
    // The first test finds two questions with the same new number. The second finds kept questions
    // that shared an old number, as they overwrite each other in renames and their records could
    // not be told apart.
    if (finalNumbers.size() != result.size() || renames.size() != keptCount)
        fail(EditingError::Case::duplicateQuestion);

    qint64 total = 0;
    // The sum is tested at each addition, before an overflowed total can be used. A total equal to
    // the largest qint64 is refused as well.
    for (const Question& q : std::as_const(result))
        if (__builtin_add_overflow(total, q.maxPoints, &total) || total == std::numeric_limits<qint64>::max())
            fail(EditingError::Case::maximumOverflow);

    bool renumbered = false;
    for (auto it = renames.cbegin(); it != renames.cend(); ++it)
        renumbered = renumbered || it.key() != it.value();

    const QList<QUuid> appendedOrder = identifiers(result);
    if (useDraftOrder)
        result = inDraftOrder(result, rows);
    const bool reordered = identifiers(result) != appendedOrder;

    if (project.workbook && (renumbered || !removedIDs.isEmpty() || reordered))
        project.useGeneratedWorkbookForExport = true;

    // Comes before remapQuestions, while the records still stand under their old numbers.
    if (renumbered)
        Internal::preserveLegacyAnchors(project, renames);
    // A changed size covers a mere addition: records left under the number of a new question must
    // not pass to it.
    if (renumbered || !removedIDs.isEmpty() || result.size() != project.questions.size()) {
        QSet<QString> removedNumbers;
        // With 1, 2, 3, where 2 is removed and 3 becomes 2, renames holds 1 to 1 and 3 to 2, so
        // only the old 2 counts as removed.
        for (const Question& q : std::as_const(project.questions))
            if (!renames.contains(q.number))
                removedNumbers.insert(q.number);
        Internal::remapQuestions(project, renames, finalNumbers, removedNumbers);
    }

    // Compares by position with the old list, so moving questions of different categories also
    // counts as a change. The loop runs only for equal sizes, which keeps both indices in range.
    bool categoriesChanged = result.size() != project.questions.size();
    for (qsizetype i = 0; !categoriesChanged && i < result.size(); ++i)
        categoriesChanged = result[i].category != project.questions[i].category;
    if (categoriesChanged)
        project.hasExplicitQuestionCategories = true;

    // Comes last, because the remapping and the comparison above need the old questions.
    project.questions = std::move(result);
}

} // namespace Internal
} // namespace zv::AssessmentListEditing
