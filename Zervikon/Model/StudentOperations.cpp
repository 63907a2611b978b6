// Assignment, participation, score texts and resets of one pupil's record.
#include "Zervikon/Model/Student.h"

namespace zv {

namespace {

// Looks before removing, because remove() detaches a map that is shared with a copy even when the
// key is absent, and sameData() would then take an unchanged field for a changed one. A map that
// loses its last key stays present but empty.
template <class K, class V> void removeKey(std::optional<QMap<K, V>>& map, const K& key)
{
    if (map && map->contains(key))
        map->remove(key);
}

void removeMarksOf(QList<ErrorMark>& marks, const QString& question)
{
    // The search uses const iterators, so a list without marks of this question is not written to
    // and keeps sharing its data with copies.
    const bool any = std::any_of(marks.cbegin(), marks.cend(), [&](const ErrorMark& m) { return m.questionID == question; });
    if (any)
        marks.removeIf([&](const ErrorMark& m) { return m.questionID == question; });
}

bool hasMarkOf(const QList<ErrorMark>& marks, const QString& question)
{
    return std::any_of(marks.cbegin(), marks.cend(), [&](const ErrorMark& m) { return m.questionID == question; });
}

} // namespace

Student Student::create(QString name)
{
    Student s;
    s.id = QUuid::createUuid();
    s.name = std::move(name);
    return s;
}

// An empty list leaves the status alone, but does not bring back one that was cleared earlier: a
// pupil marked missing who gets pages and then loses them is still to be assigned, not missing.
void Student::setPages(QList<PageRef> newPages)
{
    pages = std::move(newPages);
    if (!pages.isEmpty())
        assignmentStatus.reset();
}

std::optional<StudentAssignmentStatus> Student::assignmentDisposition() const
{
    if (!pages.isEmpty())
        return std::nullopt;
    return assignmentStatus;
}

// An absent status means still to be assigned, and that counts as taking part. Without pages, a
// status other than missing excludes the pupil.
bool Student::participatesInGrading() const
{
    return !pages.isEmpty() || !assignmentStatus || *assignmentStatus == StudentAssignmentStatus::missing;
}

// An absent status compares unequal to missing, so a pupil who is still to be assigned takes part
// in grading but needs no linking yet.
bool Student::requiresQuestionLinking() const
{
    return !pages.isEmpty() || assignmentStatus == StudentAssignmentStatus::missing;
}

std::optional<QString> Student::assignmentStatusForExport() const
{
    if (!pages.isEmpty())
        return std::nullopt;
    if (assignmentStatus)
        return title(*assignmentStatus);
    return QStringLiteral("Nog toe te wijzen");
}

// The not-attempted mark is tested before the score, as in scoreText(). The result 0 therefore
// covers both a real 0 and a question that was not attempted; callers that must tell them apart
// need isNotAttempted() or scoreText().
std::optional<qint64> Student::awardedPoints(const QString& question) const
{
    if (isNotAttempted(question))
        return 0;
    const auto it = scores.constFind(question);
    if (it == scores.cend())
        return std::nullopt;
    return *it;
}

std::optional<QString> Student::scoreText(const QString& question) const
{
    if (isNotAttempted(question))
        return QStringLiteral("N");
    const auto it = scores.constFind(question);
    if (it == scores.cend())
        return std::nullopt;
    return QString::number(*it);
}

bool Student::isNotAttempted(const QString& question) const
{
    return notAttempted && notAttempted->contains(question);
}

bool Student::isMissingWork(const QString& question) const
{
    return isNotAttempted(question) && missingWorkQuestions && missingWorkQuestions->contains(question);
}

bool Student::isFullyGraded(const QList<Question>& questions) const
{
    // all_of is true for an empty range, so without this test a pupil would count as fully graded
    // when there are no questions.
    if (questions.isEmpty())
        return false;
    return std::all_of(questions.cbegin(), questions.cend(), [&](const Question& q) {
        return isNotAttempted(q.number) || scores.contains(q.number);
    });
}

bool Student::hasPointCorrection(const QString& question) const
{
    return isNotAttempted(question) || scores.contains(question) || hasMarkOf(marks, question);
}

bool Student::hasGradingGlyph(const QString& question) const
{
    return std::any_of(marks.cbegin(), marks.cend(),
                       [&](const ErrorMark& m) { return m.questionID == question && m.drawsCorrectionGlyph(); });
}

// Looks at more than hasPointCorrection(), which ignores placements, score comments and both note
// lists. An answer that has only a stored proposal or second correction still gives false,
// although resetCorrection() removes those too.
bool Student::hasCorrection(const QString& question) const
{
    return isNotAttempted(question) || scores.contains(question) ||
           (scorePlacements && scorePlacements->contains(question)) ||
           (scoreComments && scoreComments->contains(question)) || hasMarkOf(marks, question) ||
           (followThroughNotes && hasMarkOf(*followThroughNotes, question)) ||
           (questionNotes && hasMarkOf(*questionNotes, question));
}

QList<ErrorMark> Student::paperMarks() const
{
    // Without note lists the result shares its data with marks and nothing is copied. A list that
    // is present but empty takes the longer path, with the same result.
    if (!followThroughNotes && !questionNotes)
        return marks;
    QList<ErrorMark> all;
    all.reserve(marks.size() + (followThroughNotes ? followThroughNotes->size() : 0) +
                (questionNotes ? questionNotes->size() : 0));
    all.append(marks);
    if (followThroughNotes)
        all.append(*followThroughNotes);
    if (questionNotes)
        all.append(*questionNotes);
    return all;
}

std::optional<QString> Student::confirmedGeneralComment() const
{
    if (!generalComment)
        return std::nullopt;
    // The comment is returned untrimmed: " Goed " keeps its spaces, while a text of only spaces
    // and line breaks gives none.
    const bool hasText = std::any_of(generalComment->cbegin(), generalComment->cend(), [](QChar c) { return !c.isSpace(); });
    return hasText ? generalComment : std::nullopt;
}

QMap<QString, qint64> Student::feedbackScoreSnapshot(const QList<Question>& questions) const
{
    QMap<QString, qint64> snapshot;
    for (const Question& q : questions) {
        // Uses -1 where awardedPoints() gives 0, so that a change from not attempted to a real
        // score of 0 shows as a difference between two snapshots.
        if (isNotAttempted(q.number))
            snapshot.insert(q.number, -1);
        else if (const auto it = scores.constFind(q.number); it != scores.cend())
            snapshot.insert(q.number, *it);
        else
            snapshot.remove(q.number);
    }
    return snapshot;
}

void Student::rememberGradingMethod(GradingMethod method, const QString& question)
{
    if (!questionGradingMethods)
        questionGradingMethods.emplace();
    questionGradingMethods->insert(question, method);
}

// Both question sets are cleared together, since isMissingWork() needs the question in each of
// them. The removals check for the question first, so tables that do not hold it are left
// untouched.
void Student::resetCorrection(const QString& question)
{
    if (scores.contains(question))
        scores.remove(question);
    if (notAttempted && notAttempted->contains(question))
        notAttempted->remove(question);
    if (missingWorkQuestions && missingWorkQuestions->contains(question))
        missingWorkQuestions->remove(question);
    removeMarksOf(marks, question);
    // After the marks are gone, so the numbering sees that no addition tick is left.
    recordCurlRemoval(question);
    // The note lists can go after the numbering step because ticks are looked for in marks only.
    if (followThroughNotes)
        removeMarksOf(*followThroughNotes, question);
    if (questionNotes)
        removeMarksOf(*questionNotes, question);
    removeKey(scorePlacements, question);
    removeKey(scoreComments, question);
    removeKey(secondCorrections, question);
    removeKey(automaticGradingProposals, question);
}

void Student::clearMissingWork(const QString& question)
{
    if (isMissingWork(question))
        resetCorrection(question);
}

// setPages() does not call this. It tests the current page list, so it has an effect only after
// the pages have been emptied.
void Student::clearMissingWorkIfUnassigned()
{
    if (!pages.isEmpty() || !missingWorkQuestions)
        return;
    // Loops over a copy, because each reset removes the question from missingWorkQuestions. The
    // reference passed down also points into the copy, so it stays valid through the remaining
    // steps of resetCorrection().
    const QSet<QString> numbers = *missingWorkQuestions;
    for (const QString& number : numbers)
        clearMissingWork(number);
}

} // namespace zv
