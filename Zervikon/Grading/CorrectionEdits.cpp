/*
 * Applies single edits to a `Project` in place: placing and removing marks, writing comments, and
 * moving strokes, comments, scores and paper labels. Positions are fractions of the page from 0 to
 * 1. The functions that save, add or move something check everything first and write last, so when
 * they return false the project is unchanged. Several collections on a student are optional, and
 * the edits create them on first use. Grading marks go through the shared marking functions, which
 * also receive the question's maximum points.
 */
#include "Zervikon/Grading/CorrectionEdits.h"

#include "Zervikon/Grading/GradingMarks.h"
#include "Zervikon/PDF/CorrectionLayout.h"
#include "Zervikon/PDF/PDFExport.h"

#include <algorithm>
#include <cmath>

namespace zv::CorrectionEdits {

namespace CorrectionEditsFile {

// Has to run before `clampedToPage`: NaN fails both comparisons in `std::clamp` and would pass
// through it into the project.
bool isFinite(QPointF p) { return std::isfinite(p.x()) && std::isfinite(p.y()); }
QPointF clampedToPage(QPointF p) { return {std::clamp(p.x(), 0.0, 1.0), std::clamp(p.y(), 0.0, 1.0)}; }
// The comparison is exact, and an absent point equals nothing, so a first placement always counts
// as a change.
bool samePoint(const std::optional<QPointF>& a, QPointF b) { return a && a->x() == b.x() && a->y() == b.y(); }

qsizetype indexOf(const QList<ErrorMark>& marks, const QUuid& id)
{
    for (qsizetype i = 0; i < marks.size(); ++i)
        if (marks[i].id == id)
            return i;
    return -1;
}

bool validStudent(const Project& project, qsizetype student) { return student >= 0 && student < project.students.size(); }

} // namespace CorrectionEditsFile

using namespace CorrectionEditsFile;

std::optional<QUuid> placeMark(Project& project, qsizetype student, const Question& question, const PageRef& page,
                               QPointF point, GradingMethod method)
{
    if (!validStudent(project, student))
        return std::nullopt;
    ErrorMark mark = ErrorMark::create(question.number, page, point.x(), point.y());
    mark.kind = markKind(method);
    // The id is copied out first because `mark` is moved into the call below.
    const QUuid id = mark.id;
    if (!placeGradingMark(project.students[student], std::move(mark), question.maxPoints, method))
        return std::nullopt;
    return id;
}

// Searches only the students' `marks`, not their question notes or follow-through notes. The
// returned question pointer points into `project.questions`, so it is valid only while that list
// is not changed, and it is null when no question carries the mark's label.
std::optional<MarkLocation> locateMark(const Project& project, const QUuid& mark)
{
    for (qsizetype i = 0; i < project.students.size(); ++i) {
        const QList<ErrorMark>& marks = project.students[i].marks;
        const qsizetype n = indexOf(marks, mark);
        if (n < 0)
            continue;
        MarkLocation location{i, nullptr};
        for (const Question& q : project.questions)
            if (q.number == marks[n].questionID) {
                location.question = &q;
                break;
            }
        return location;
    }
    return std::nullopt;
}

// Removes a mark in one of two ways. With a question, `removeGradingMark` does the work and a
// score placement that has lost its purpose is cleared afterwards. Without one there is no maximum
// to pass on, so the mark and the notes that depend on it are taken out directly.
bool removeMark(Project& project, qsizetype index, const QUuid& markID, const Question* question)
{
    if (!validStudent(project, index))
        return false;
    Student& student = project.students[index];
    const qsizetype n = indexOf(student.marks, markID);
    if (n < 0)
        return false;
    // Copied by value, because the mark it comes from is gone when the label is needed again.
    const QString number = student.marks[n].questionID;
    if (!question) {
        // The curl ordering is migrated while the mark is still in the list, and the removal is
        // recorded once it is out; keep this order around `removeAt`.
        student.migrateCurlOrdering(number);
        student.marks.removeAt(n);
        // Follow-through notes that name this mark as their source strike go with it, so none is
        // left pointing at a missing mark.
        if (student.followThroughNotes)
            student.followThroughNotes->removeIf(
                [&](const ErrorMark& note) { return note.sourceStrikeID && *note.sourceStrikeID == markID; });
        student.recordCurlRemoval(number);
        return true;
    }
    if (!removeGradingMark(student, markID, question->maxPoints))
        return false;
    const bool noteLeft = student.questionNotes &&
                          std::any_of(student.questionNotes->cbegin(), student.questionNotes->cend(),
                                      [&](const ErrorMark& note) { return note.questionID == number; });
    const bool commentLeft = student.scoreComments && student.scoreComments->contains(number);
    // The placement stays as long as the question has a score, a score comment or a question note.
    // Only when all three are gone is it dropped, and the container with it if nothing else
    // remains.
    if (!student.scores.contains(number) && !commentLeft && !noteLeft && student.scorePlacements) {
        student.scorePlacements->remove(number);
        if (student.scorePlacements->isEmpty())
            student.scorePlacements.reset();
    }
    return true;
}

// Looks for the id in question notes, then follow-through notes, then marks, each across all
// students, and edits the first match. Blank text means something different in each case: a note
// of either kind is deleted, while a mark stays and loses only its comment.
bool saveComment(Project& project, const QUuid& markID, const QString& rawText, Timestamp now)
{
    const QString text = rawText.trimmed();
    for (Student& student : project.students) {
        const qsizetype n = student.questionNotes ? indexOf(*student.questionNotes, markID) : -1;
        if (n < 0)
            continue;
        if (text.size() > commentLimit || student.questionNotes->at(n).comment == text)
            return false;
        // A question note exists for its text alone, so clearing the text removes the note. The
        // list is reset when its last note goes.
        if (text.isEmpty()) {
            student.questionNotes->removeAt(n);
            if (student.questionNotes->isEmpty())
                student.questionNotes.reset();
        } else {
            ErrorMark& note = (*student.questionNotes)[n];
            note.comment = text;
            note.commentPlacedAt = now;
        }
        return true;
    }
    for (Student& student : project.students) {
        const qsizetype n = student.followThroughNotes ? indexOf(*student.followThroughNotes, markID) : -1;
        if (n < 0)
            continue;
        // The comparison is skipped for blank text, so clearing a follow-through note always
        // deletes it, even if its comment was already empty.
        if (!text.isEmpty() && student.followThroughNotes->at(n).comment == text)
            return false;
        if (text.isEmpty())
            student.followThroughNotes->removeAt(n);
        else
            (*student.followThroughNotes)[n].comment = text;
        return true;
    }
    for (Student& student : project.students) {
        const qsizetype n = indexOf(student.marks, markID);
        if (n < 0)
            continue;
        ErrorMark& mark = student.marks[n];
        // With blank text the test is whether a comment is present at all, so a stored empty
        // comment is still cleared.
        if (text.isEmpty() ? !mark.comment : mark.comment == text)
            return false;
        if (text.isEmpty()) {
            mark.comment.reset();
            mark.commentPlacedAt.reset();
            mark.commentOrigin.reset();
        } else {
            // `commentOrigin` is left alone, so a comment that was moved keeps its place when its
            // text is edited.
            mark.comment = text;
            mark.commentPlacedAt = now;
        }
        return true;
    }
    return false;
}

// Stores, replaces or clears the comment that belongs to a question's score. It needs awarded
// points, so an ungraded question cannot get one.
bool saveScoreComment(Project& project, qsizetype index, const QString& question, const QString& rawText,
                      Timestamp now)
{
    const QString text = rawText.trimmed();
    if (text.size() > commentLimit || !validStudent(project, index))
        return false;
    Student& student = project.students[index];
    if (!student.awardedPoints(question))
        return false;
    const std::optional<ScoreComment> existing = student.scoreComments && student.scoreComments->contains(question)
                                                     ? std::optional(student.scoreComments->value(question))
                                                     : std::nullopt;
    // An absent comment compares as empty text. Blank text therefore gets past this test only when
    // a comment exists, which is why `scoreComments` can be dereferenced in the removal below.
    if ((existing ? existing->text : QString()) == text)
        return false;
    if (text.isEmpty()) {
        student.scoreComments->remove(question);
    } else {
        // Starting from the existing comment keeps the origin and page set by `moveScoreComment`;
        // only the text and time are replaced.
        ScoreComment comment = existing.value_or(ScoreComment{});
        comment.text = text;
        comment.placedAt = now;
        if (!student.scoreComments)
            student.scoreComments.emplace();
        (*student.scoreComments)[question] = comment;
    }
    if (student.scoreComments && student.scoreComments->isEmpty())
        student.scoreComments.reset();
    return true;
}

// Adds a free-standing note to a question on one of the student's own pages. `near` becomes the
// position of the note itself and `at` the origin of its text; both are clamped, so (1.2, -0.1) is
// stored as (1, 0).
bool addQuestionComment(Project& project, qsizetype index, const QString& question, const PageRef& page, QPointF near,
                        QPointF at, const QString& rawText, Timestamp now)
{
    const QString text = rawText.trimmed();
    if (text.isEmpty() || text.size() > commentLimit || !isFinite(near) || !isFinite(at))
        return false;
    if (std::none_of(project.questions.cbegin(), project.questions.cend(),
                     [&](const Question& q) { return q.number == question; }))
        return false;
    if (!validStudent(project, index) || !project.students[index].pages.contains(page))
        return false;
    near = clampedToPage(near);
    ErrorMark note = ErrorMark::create(question, page, near.x(), near.y());
    note.comment = text;
    note.commentOrigin = clampedToPage(at);
    // Marks the entry as a comment without a grading stroke. It goes into `questionNotes`, apart
    // from `marks`.
    note.noteOnly = true;
    note.commentPlacedAt = now;
    Student& student = project.students[index];
    if (!student.questionNotes)
        student.questionNotes.emplace();
    student.questionNotes->append(note);
    return true;
}

bool moveStroke(Project& project, qsizetype index, const QUuid& markID, QPointF point)
{
    if (!validStudent(project, index) || !isFinite(point))
        return false;
    // Clamping comes before the comparison, so dragging a stroke that lies at x = 1 further out to
    // 1.3 at the same height counts as no change.
    point = clampedToPage(point);
    QList<ErrorMark>& marks = project.students[index].marks;
    const qsizetype n = indexOf(marks, markID);
    if (n < 0 || (marks[n].x == point.x() && marks[n].y == point.y()))
        return false;
    marks[n].x = point.x();
    marks[n].y = point.y();
    return true;
}

// Moves the text of a comment and leaves the mark's own x and y alone. The lists are searched in
// the same order as in `saveComment`, but only for the given student.
bool moveComment(Project& project, qsizetype index, const QUuid& markID, QPointF point,
                 const std::optional<PageRef>& page)
{
    if (!validStudent(project, index) || !isFinite(point))
        return false;
    point = clampedToPage(point);
    Student& student = project.students[index];
    if (page && !student.pages.contains(*page))
        return false;
    const auto move = [&](ErrorMark& mark) {
        mark.commentOrigin = point;
        // Without a page the stored `commentPage` is kept, so a move within one page need not name
        // it.
        if (page)
            mark.commentPage = *page;
        return true;
    };
    if (student.questionNotes) {
        const qsizetype n = indexOf(*student.questionNotes, markID);
        if (n >= 0) {
            const ErrorMark& note = student.questionNotes->at(n);
            // The move is a repeat only if the point is the same and the page, when given, is too.
            // The same point on another page is a real move.
            if (samePoint(note.commentOrigin, point) && (!page || note.commentPage == *page))
                return false;
            return move((*student.questionNotes)[n]);
        }
    }
    if (student.followThroughNotes) {
        const qsizetype n = indexOf(*student.followThroughNotes, markID);
        if (n >= 0)
            return move((*student.followThroughNotes)[n]);
    }
    const qsizetype n = indexOf(student.marks, markID);
    // A mark without a comment has no text to move, and giving it an origin would leave a position
    // with nothing to show.
    if (n < 0 || !student.marks[n].comment)
        return false;
    return move(student.marks[n]);
}

bool moveScoreComment(Project& project, qsizetype index, const QString& question, const PageRef& page, QPointF point)
{
    if (!isFinite(point) || !validStudent(project, index))
        return false;
    point = clampedToPage(point);
    Student& student = project.students[index];
    // The comment must already exist, since the `[]` access below would otherwise insert an empty
    // one.
    if (!student.pages.contains(page) || !student.scoreComments || !student.scoreComments->contains(question))
        return false;
    ScoreComment& comment = (*student.scoreComments)[question];
    if (samePoint(comment.origin, point) && comment.page == page)
        return false;
    comment.origin = point;
    comment.page = page;
    return true;
}

bool moveScore(Project& project, qsizetype index, const QString& question, const PageRef& page, QPointF point,
               std::optional<double> snappedCenterX, const QList<PageRef>& scorePages)
{
    if (!validStudent(project, index) || !isFinite(point))
        return false;
    point = clampedToPage(point);
    Student& student = project.students[index];
    if (!student.awardedPoints(question) || !scorePages.contains(page))
        return false;
    // Written as a negated range test so that NaN is dropped as well. Only the snap is lost; the
    // move itself goes on.
    if (snappedCenterX && !(*snappedCenterX >= 0 && *snappedCenterX <= 1))
        snappedCenterX.reset();
    const ScorePlacement placement{page, point, snappedCenterX};
    // The whole placement is compared, so a new snapped centre at the same point still counts as a
    // change.
    if (student.scorePlacements && student.scorePlacements->contains(question) &&
        *student.scorePlacements->constFind(question) == placement)
        return false;
    if (!student.scorePlacements)
        student.scorePlacements.emplace();
    (*student.scorePlacements)[question] = placement;
    return true;
}

// Stores a label's position for one page, or forgets it when `point` is empty. Only the footer can
// be reset this way; the other kinds need a point and a matching entry in `labels`.
bool movePaperAnnotation(Project& project, qsizetype index, ExamPaperAnnotationKind kind, const PageRef& page,
                         std::optional<QPointF> point, const QList<ExamPaperAnnotation>& labels)
{
    if (!validStudent(project, index))
        return false;
    if (point) {
        if (!isFinite(*point))
            return false;
        point = clampedToPage(*point);
    }
    Student& student = project.students[index];
    if (!project.allPages().contains(page) || !student.pages.contains(page))
        return false;
    if (kind != ExamPaperAnnotationKind::footer) {
        if (!point)
            return false;
        if (std::none_of(labels.cbegin(), labels.cend(),
                         [&](const ExamPaperAnnotation& a) { return a.kind == kind && a.page == page; }))
            return false;
    }
    std::optional<QPointF> stored;
    if (student.examPaperAnnotationCenters) {
        // Read with `constFind`, because `[]` would add an empty page entry during what is only a
        // check.
        const auto onPage = student.examPaperAnnotationCenters->constFind(page);
        if (onPage != student.examPaperAnnotationCenters->cend() && onPage->contains(kind))
            stored = onPage->value(kind);
    }
    // There is nothing to do when no position is stored and none is given, or when the given one
    // equals the stored one.
    if ((!stored && !point) || (stored && point && samePoint(stored, *point)))
        return false;
    if (!student.examPaperAnnotationCenters)
        student.examPaperAnnotationCenters.emplace();
    auto& centers = *student.examPaperAnnotationCenters;
    if (point)
        centers[page][kind] = *point;
    else if (centers.contains(page))
        centers[page].remove(kind);
    // Cleaned from the inside out: an empty page entry goes first, and then the container if that
    // was its last page. The map thus never holds a page without positions after an edit.
    if (centers.contains(page) && centers[page].isEmpty())
        centers.remove(page);
    if (centers.isEmpty())
        student.examPaperAnnotationCenters.reset();
    return true;
}

// Lines up the scores on one page with the `anchor` question. The placements are computed in full
// before anything is written, and an empty outcome leaves the student unchanged.
bool alignScores(Project& project, qsizetype index, const QString& anchor, const PageRef& page,
                 const QList<ScanScoreLabel>& labels)
{
    if (!validStudent(project, index) || !project.students[index].pages.contains(page))
        return false;
    const QList<PDFSupport::ScoreAlignmentPlacement> placements =
        PDFSupport::alignedScorePlacements(labels, anchor, QRectF(QPointF(0, 0), PDFSupport::a4PageSize));
    if (placements.isEmpty())
        return false;
    Student& student = project.students[index];
    if (!student.scorePlacements)
        student.scorePlacements.emplace();
    // A placement with a non-finite value is skipped on its own, and the others are still stored.
    // Existing placements of the same questions are overwritten, including their page.
    for (const PDFSupport::ScoreAlignmentPlacement& p : placements)
        if (isFinite(p.origin) && std::isfinite(p.centerX))
            (*student.scorePlacements)[p.questionID] = ScorePlacement{page, clampedToPage(p.origin), p.centerX};
    return true;
}

} // namespace zv::CorrectionEdits
