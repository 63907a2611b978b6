/*
 * Books an approval for one answer in two stages: it first checks the approval against the draft,
 * the snapshot and the current project, then makes its changes on a copy of the project. apply
 * gets its marks from paperMarks, which touches no project. It takes the note-only marks out of
 * that list, places the rest one by one through the grading rules and compares the resulting score
 * with the approval's points. The copy replaces the current project as the last step, so a throw
 * before it leaves the caller's project as it was.
 */
#include "Zervikon/CloudReview/CloudGradingApplication.h"

#include "Zervikon/Cloud/CloudAssessmentError.h"
#include "Zervikon/Grading/GradingMarks.h"
#include "Zervikon/Model/Project.h"

#include <algorithm>

namespace zv::CloudGradingApplication {

namespace {

// The result points into the project's own list, so it must not be used after that list changes.
// Null when no question has the number.
const Question* questionNumbered(const Project& p, const QString& number)
{
    const auto q = std::find_if(p.questions.cbegin(), p.questions.cend(), [&](const Question& x) { return x.number == number; });
    return q == p.questions.cend() ? nullptr : &*q;
}

Student* studentWithID(Project& p, const QUuid& id)
{
    for (Student& s : p.students)
        if (s.id == id)
            return &s;
    return nullptr;
}

const Student* studentWithID(const Project& p, const QUuid& id)
{
    for (const Student& s : p.students)
        if (s.id == id)
            return &s;
    return nullptr;
}

} // namespace

QList<ErrorMark> paperMarks(const CloudGradingDraft::Approval& approval)
{
    QList<ErrorMark> marks;
    if (approval.notAttempted)
        return marks;
    // One kind holds for the whole answer, so an approval yields additions or deductions, not a
    // mix.
    const CorrectionMarkKind kind = approval.isAdditive ? CorrectionMarkKind::addition : CorrectionMarkKind::deduction;
    // Set to the id of the first strike at the follow-through's place; later strikes there do not
    // replace it. Without such a strike no note is made.
    std::optional<QUuid> trigger;
    for (const CloudGradingDraft::Strike& s : approval.strikes) {
        ErrorMark m = ErrorMark::create(approval.questionNumber, s.page, s.point.x(), s.point.y());
        m.kind = kind;
        m.comment = s.comment;
        if (approval.followThrough && !trigger && s.page == approval.followThrough->page &&
            s.point == approval.followThrough->point)
            trigger = m.id;
        marks.append(m);
    }
    if (approval.followThrough && trigger) {
        // The note sits at the trigger's position and its text a little lower and to the right,
        // within caps: from (0.5, 0.5) the text goes to (0.52, 0.535), while from x 0.95 it is
        // held at 0.9.
        ErrorMark note = ErrorMark::create(approval.questionNumber, approval.followThrough->page,
                                           approval.followThrough->point.x(), approval.followThrough->point.y());
        note.kind = kind;
        note.noteOnly = true;
        note.sourceStrikeID = trigger;
        note.comment = approval.followThrough->steps.join(QLatin1Char('\n'));
        // Under the trigger strike's comment, so the two texts do not cover each other.
        note.commentOrigin = QPointF(std::min(note.x + 0.02, 0.9), std::min(note.y + 0.035, 0.95));
        marks.append(note);
    }
    return marks;
}

void apply(const CloudGradingDraft::Approval& approval, const CloudGradingDraft& draft, const Project& snapshot,
           GradingMethod defaultMethod, Project& current)
{
    const auto changed = [] { return CloudAssessmentError::projectChanged(); };
    // The strike limit keeps a deductive answer from dropping below zero: 4 strikes on a maximum
    // of 3 would give -1 point.
    if (approval.draftID != draft.id || approval.studentID != draft.studentID ||
        approval.questionNumber != draft.questionNumber || approval.maximum != draft.maximum ||
        approval.isAdditive != draft.isAdditive || approval.strikes.size() > approval.maximum)
        throw changed();
    if (approval.notAttempted ? (!draft.suggestsNotAttempted || approval.awardedPoints() != 0)
                              : approval.awardedPoints() != (approval.isAdditive ? approval.strikes.size()
                                                                                 : approval.maximum - approval.strikes.size()))
        throw changed();
    const QString& number = approval.questionNumber;
    // Looked up in the current project, not in the snapshot, so that a maximum edited since the
    // draft was made is noticed.
    const Question* question = questionNumbered(current, number);
    if (!question || question->maxPoints != approval.maximum)
        throw changed();
    // From here on the changes go to this copy. The student pointer below points into it, so it
    // must stay in place until the final move.
    Project working = current;
    Student* student = studentWithID(working, approval.studentID);
    const Student* before = studentWithID(snapshot, approval.studentID);
    // A score, a not-attempted entry or a single mark for this question is enough to refuse, so
    // approving the same answer twice does not count its points twice.
    if (!student || !before || student->scores.contains(number) || student->isNotAttempted(number) ||
        std::any_of(student->marks.cbegin(), student->marks.cend(), [&](const ErrorMark& m) { return m.questionID == number; }))
        throw changed();
    if (snapshot.establishedGradingMethod(*before, number) != current.establishedGradingMethod(*student, number))
        throw changed();

    const GradingMethod method = approval.isAdditive ? GradingMethod::additive : GradingMethod::deductive;
    if (approval.notAttempted) {
        if (!student->notAttempted)
            student->notAttempted.emplace();
        student->notAttempted->insert(number);
    } else {
        QList<ErrorMark> marks = paperMarks(approval);
        QList<ErrorMark> notes;
        // Notes are set aside because they carry no points and must not go through
        // placeGradingMark. The predicate runs once for each mark, so each note is collected once
        // and in order.
        marks.erase(std::remove_if(marks.begin(), marks.end(),
                                   [&](const ErrorMark& m) {
                                       if (!m.noteOnly.value_or(false))
                                           return false;
                                       notes.append(m);
                                       return true;
                                   }),
                    marks.end());
        if (const auto ordered = prepareGradingMarks(*student, marks, number))
            marks = *ordered;
        else
            throw changed();
        for (const ErrorMark& m : marks)
            if (!placeGradingMark(*student, m, approval.maximum, method))
                throw CloudAssessmentError::invalidResponse();
        // A draft without marks still gives its points.
        if (!student->scores.contains(number))
            student->scores.insert(number, approval.awardedPoints());
        // Checks the score that the placed marks really produced. For a deductive answer with
        // maximum 5 and two strikes it must be 3.
        if (student->scores.value(number) != approval.awardedPoints())
            throw CloudAssessmentError::invalidResponse();
        if (!notes.isEmpty()) {
            if (!student->followThroughNotes)
                student->followThroughNotes.emplace();
            student->followThroughNotes->append(notes);
        }
    }
    // Reached for not-attempted answers too, so the method is remembered for the question in both
    // cases.
    student->rememberGradingMethod(method, number);
    Q_UNUSED(defaultMethod);
    current = std::move(working);
}

} // namespace zv::CloudGradingApplication
