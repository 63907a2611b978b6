// Queries and edits over the whole project: grading methods, progress counts, resets, missing
// work and comment reuse; assigned sheets.
#include "Zervikon/Model/Project.h"

#include <QHash>
#include <QVarLengthArray>

namespace zv {

namespace {

// Gives -1 for an unknown id, so callers must test the result before they index with it.
qsizetype indexOfStudent(const QList<Student>& students, const QUuid& id)
{
    for (qsizetype i = 0; i < students.size(); ++i)
        if (students[i].id == id)
            return i;
    return -1;
}

bool hasQuestion(const QList<Question>& questions, const QString& label)
{
    return std::any_of(questions.cbegin(), questions.cend(), [&](const Question& q) { return q.number == label; });
}

// The project's labels, each once, in question order.
QList<QString> distinctLabels(const QList<Question>& questions)
{
    QList<QString> labels;
    // `seen` filters repeats while `labels` keeps the order: 1, 2, 1 gives 1, 2. Otherwise
    // `assessmentCounts` would count one answer twice.
    QSet<QString> seen;
    labels.reserve(questions.size());
    for (const Question& q : questions)
        if (!seen.contains(q.number)) {
            seen.insert(q.number);
            labels.append(q.number);
        }
    return labels;
}

// An unset `noteOnly` counts as false, so only an explicit true keeps a mark from being a glyph
// mark.
bool isGlyphMarkOf(const ErrorMark& m, const QString& label) { return m.questionID == label && !m.noteOnly.value_or(false); }

using Owners = QVarLengthArray<QUuid, 2>;

} // namespace

std::optional<GradingMethod> Project::establishedGradingMethod(const Student& student, const QString& question) const
{
    // The remembered method comes first, so a choice made through `changeGradingMethod` holds even
    // when the answer has marks of the other kind.
    if (student.questionGradingMethods) {
        const auto it = student.questionGradingMethods->constFind(question);
        if (it != student.questionGradingMethods->cend())
            return *it;
    }
    // The first matching mark in list order decides alone. Every kind other than `addition` means
    // deductive.
    for (const ErrorMark& m : student.marks)
        if (isGlyphMarkOf(m, question))
            return m.kind == CorrectionMarkKind::addition ? GradingMethod::additive : GradingMethod::deductive;
    if (!student.hasPointCorrection(question))
        return std::nullopt;
    return resolvedGradingMethod();
}

GradingMethod Project::gradingMethodFor(const Student& student, const QString& question, GradingMethod defaultMethod) const
{
    // The caller's default serves only an answer without an established method; the project's own
    // method is not consulted for it here.
    return establishedGradingMethod(student, question).value_or(defaultMethod);
}

bool Project::changeGradingMethod(GradingMethod method, const QUuid& studentID, const QString& question,
                                  GradingMethod defaultMethod)
{
    const qsizetype i = indexOfStudent(students, studentID);
    if (i < 0 || !hasQuestion(questions, question))
        return false;
    // Compares with the method in force, whether remembered, derived or default. Choosing that
    // same method stores nothing, keeps the second correction and returns false.
    if (gradingMethodFor(students[i], question, defaultMethod) == method)
        return false;
    Student& s = students[i];
    if (s.secondCorrections && s.secondCorrections->contains(question))
        s.secondCorrections->remove(question);
    s.rememberGradingMethod(method, question);
    return true;
}

bool Project::canExportExcel() const
{
    if (hasAssessmentSetup())
        return true;
    // Without students and questions, a non-empty workbook is enough, unless the project is set to
    // export a generated one.
    return workbook && !workbook->isEmpty() && !useGeneratedWorkbookForExport.value_or(false);
}

QList<PageRef> Project::allPages() const
{
    QList<PageRef> pages;
    // Page counts are summed first so the list is allocated once.
    qsizetype total = 0;
    for (const ScanFile& scan : scans)
        total += scan.pageCount();
    pages.reserve(total);
    for (const ScanFile& scan : scans)
        pages.append(scan.pages());
    return pages;
}

QList<Student> Project::workflowStudents() const
{
    QList<Student> result;
    result.reserve(students.size());
    for (const Student& s : students)
        if (s.participatesInGrading())
            result.append(s);
    return result;
}

Project::Counts Project::assessmentCounts() const
{
    const QList<QString> labels = distinctLabels(questions);
    Counts counts;
    for (const Student& s : students) {
        if (!s.participatesInGrading())
            continue;
        // The total grows by all labels for each participant: 20 participants and 5 distinct
        // labels make 100.
        counts.total += labels.size();
        for (const QString& label : labels)
            if (s.scores.contains(label) || s.isNotAttempted(label))
                ++counts.completed;
    }
    return counts;
}

bool Project::setAssignmentStatus(std::optional<StudentAssignmentStatus> status, const QUuid& studentID)
{
    for (qsizetype i = 0; i < students.size(); ++i) {
        // Read through `at()`, which does not detach the implicitly shared list; only a real
        // change below uses the writing `operator[]`.
        const Student& s = students.at(i);
        if (s.id != studentID || !s.pages.isEmpty())
            continue;
        // An unchanged status reports false. This includes clearing a status that was not set,
        // since two empty optionals are equal.
        if (s.assignmentStatus == status)
            return false;
        students[i].assignmentStatus = status;
        return true;
    }
    return false;
}

bool Project::resetCorrections(const GradingCorrectionReset& scope)
{
    // Each part of the scope is a filter that lets everything through when absent; with both
    // absent, every student and question is visited.
    const auto studentID = scope.studentID();
    const auto label = scope.questionNumber();
    bool changed = false;
    for (qsizetype i = 0; i < students.size(); ++i) {
        if (studentID && students.at(i).id != *studentID)
            continue;
        for (const Question& q : std::as_const(questions)) {
            if (label && q.number != *label)
                continue;
            // Tested first so that `changed` reports only real resets and an untouched list is not
            // detached.
            if (students.at(i).hasCorrection(q.number)) {
                students[i].resetCorrection(q.number);
                changed = true;
            }
        }
    }
    return changed;
}

QList<QList<PageRef>> Project::assignedSets(const QList<QList<PageRef>>& sheets) const
{
    // Maps each page to the distinct students that hold it; a page is wholly owned when exactly
    // one id is listed.
    QHash<PageRef, Owners> owners;
    for (const Student& s : students)
        for (const PageRef& page : s.pages) {
            Owners& o = owners[page];
            // A student who lists a page twice must still count as one owner, or the page would
            // look shared.
            if (!o.contains(s.id))
                o.append(s.id);
        }
    QList<QList<PageRef>> assigned;
    for (const auto& sheet : sheets) {
        if (sheet.isEmpty())
            continue;
        // The first page names the only possible owner. With p1 held by A and p2 by A and B, the
        // sheet p1, p2 is dropped because p2 has two owners.
        const auto first = owners.constFind(sheet.first());
        if (first == owners.cend() || first->size() != 1)
            continue;
        const QUuid owner = first->front();
        const bool whole = std::all_of(sheet.cbegin(), sheet.cend(), [&](const PageRef& page) {
            const auto it = owners.constFind(page);
            return it != owners.cend() && it->size() == 1 && it->front() == owner;
        });
        if (whole)
            assigned.append(sheet);
    }
    return assigned;
}

std::optional<QString> Project::lastPlacedCorrectionComment(const QString& question) const
{
    std::optional<QString> best;
    std::optional<Timestamp> bestAt;
    auto consider = [&](const std::optional<QString>& text, const std::optional<Timestamp>& at) {
        // Comments without text or without a placement date never compete.
        if (!text || text->isEmpty() || !at)
            return;
        // Strictly later, so on equal times the comment met first stays: earlier students first,
        // and within a student the score comment, then notes, then marks.
        if (!bestAt || *at > *bestAt) {
            best = text;
            bestAt = at;
        }
    };
    for (const Student& s : students) {
        if (s.scoreComments) {
            const auto it = s.scoreComments->constFind(question);
            if (it != s.scoreComments->cend())
                consider(it->text, it->placedAt);
        }
        if (s.questionNotes)
            for (const ErrorMark& note : *s.questionNotes)
                if (note.questionID == question)
                    consider(note.comment, note.commentPlacedAt);
        for (const ErrorMark& m : s.marks)
            if (isGlyphMarkOf(m, question))
                consider(m.comment, m.commentPlacedAt);
    }
    return best;
}

std::optional<QString> Project::legacyCorrectionComment(const QString& question, const QUuid& studentID,
                                                        const QList<Student>& list) const
{
    // "Earlier" refers to the order of the list passed in, which need not be the project's roster
    // order.
    qsizetype from = indexOfStudent(list, studentID);
    if (from == 0)
        return std::nullopt;
    // A student who is not in the list is treated as standing after its end, so the search covers
    // all of it: with 30 entries it starts at 29.
    if (from < 0)
        from = list.size();
    for (qsizetype i = from - 1; i >= 0; --i) {
        const Student& s = list[i];
        // Students not yet graded on this question are passed over, even when their marks carry
        // comments.
        if (!s.scores.contains(question) && !s.isNotAttempted(question))
            continue;
        // Marks are read from the back, so the last one with a comment wins, and it goes before
        // the score comment. A graded student with neither does not end the search.
        for (auto it = s.marks.crbegin(); it != s.marks.crend(); ++it)
            if (isGlyphMarkOf(*it, question) && it->comment && !it->comment->isEmpty())
                return it->comment;
        if (s.scoreComments) {
            const auto it = s.scoreComments->constFind(question);
            if (it != s.scoreComments->cend() && !it->text.isEmpty())
                return it->text;
        }
    }
    return std::nullopt;
}

} // namespace zv
